/*
 * Runs a GET through curl's easy interface. HttpGet configures a handle and runs it through
 * PerformCancellable, with the OnBody callback forwarding each piece of the body to the
 * BodyReceiver. The callback also passes the announced length, once, to the LengthReceiver.
 * Afterwards the curl code and the cancel token are mapped to a TransferError.
 */
#include "update/HttpTransfer.h"

#include "web/CancelToken.h"
#include "web/CurlTransfer.h"
#include "web/WebAccess.h"

#include "ProgramVersion.h"

#include <curl/curl.h>

#include <memory>

namespace pellorin::update {

namespace {

// The state OnBody reaches through CURLOPT_WRITEDATA; it refers to HttpGet's arguments, so it is
// valid only during that call.
struct Receiving {
    CURL* easy;
    const BodyReceiver& receive;
    const LengthReceiver& announceLength;
    bool lengthAnnounced = false;
};

// curl hands size * count bytes. Returning any other count, here 0, makes curl stop with
// CURLE_WRITE_ERROR, which HttpGet reports as Write.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* receiving = static_cast<Receiving*>(user);
    const size_t bytes = size * count;
    if (!receiving->lengthAnnounced) {
        // Redirect answers never reach this point, so the length is the final response's.
        receiving->lengthAnnounced = true;
        // curl gives -1 when the response states no length; then the length is never announced.
        curl_off_t length = -1;
        if (receiving->announceLength &&
            curl_easy_getinfo(receiving->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            receiving->announceLength(static_cast<std::int64_t>(length));
    }
    return receiving->receive(std::string_view(data, bytes)) ? bytes : 0;
}

} // namespace

std::string_view TransferErrorName(TransferError error)
{
    switch (error) {
    case TransferError::None:
        return "none";
    case TransferError::Cancelled:
        return "cancelled";
    case TransferError::Network:
        return "network failure";
    case TransferError::HttpStatus:
        return "HTTP error status";
    case TransferError::Write:
        return "write error";
    }
    return "unknown";
}

TransferResult HttpGet(const std::string& url, const TransferOptions& options, const BodyReceiver& receive,
    const LengthReceiver& announceLength)
{
    web::InitializeWebAccess();
    TransferResult result;
    const web::CurlEasy easy(curl_easy_init());
    // A handle that cannot be created is reported as Network, with no request made.
    if (!easy) {
        result.error = TransferError::Network;
        result.detail = "the HTTP client could not start";
        return result;
    }
    CURL* handle = easy.get();
    // Zeroed so the empty test at the end can tell whether curl wrote a message.
    char errorText[CURL_ERROR_SIZE] = {};
    Receiving receiving{handle, receive, announceLength};

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Only http and https, both for the first URL and for any redirect target.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    // With this set, a status of 400 or more ends the transfer with CURLE_HTTP_RETURNED_ERROR
    // before any body is written.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for its timeouts, which a transfer on a non-main thread needs.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // An empty string disables the proxy, including one named in the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, ""); // as the rank queries: never the environment's proxy
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "KorrimPellorin/" PELLORIN_VERSION);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // A value of 0 means no limit to curl, for both time-outs.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // Less than 1 byte per second over stallTime seconds aborts the transfer as a time-out, which
    // is reported as Network.
    if (options.stallTime.count() > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stallTime.count()));
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiving);

    const CURLcode code = web::PerformCancellable(handle, options.cancel);
    // The status is read even after a failure; without a response it stays 0.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    if (code == CURLE_OK)
        return result;
    // The cancel is checked first, so a cancelled transfer counts as Cancelled whatever code curl
    // returned.
    if (options.cancel && options.cancel->IsCancelled())
        result.error = TransferError::Cancelled;
    else if (code == CURLE_HTTP_RETURNED_ERROR)
        result.error = TransferError::HttpStatus;
    else if (code == CURLE_WRITE_ERROR)
        result.error = TransferError::Write;
    else
        result.error = TransferError::Network;
    // curl's own message is preferred; otherwise the generic text for the code is used.
    result.detail = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
    return result;
}

} // namespace pellorin::update
