/*
 * Carries out one HTTP request with libcurl: Fetch sets up an easy handle from the HttpRequest,
 * runs it through PerformCancellable, and maps a failing CURLcode to an ErrorKind. The OnBody and
 * OnHeader callbacks share a Transfer record with Fetch. It counts the body, announces the body's
 * length once, and notes a limit breach or a refused piece, so that KindOf can tell those apart
 * from plain write errors. The header list, the error buffer and the Transfer live on Fetch's
 * stack while PerformCancellable runs the transfer to its end.
 */
#include "web/HttpClient.h"

#include "tasks/CancelToken.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pellorin::web {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What arrives while the request runs.
struct Transfer {
    const HttpRequest& request;
    CURL* easy;
    HttpResult& result;
    // Bytes of the final body so far; this never rises above request.maxBodyBytes.
    std::size_t received = 0;
    bool lengthAnnounced = false;
    bool tooLarge = false;
    bool refused = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The test is written as a subtraction so that it cannot overflow, because received never
    // exceeds the limit. With a limit of 100, 90 bytes received and a 20-byte piece, 20 > 10 and
    // the piece is refused.
    if (bytes > transfer->request.maxBodyBytes - transfer->received) {
        transfer->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    transfer->received += bytes;
    if (!transfer->lengthAnnounced) {
        // Redirect answers never reach this point, so the length is the final response's.
        transfer->lengthAnnounced = true;
        // The value stays -1 when libcurl knows no length, and then nothing is announced.
        curl_off_t length = -1;
        if (transfer->request.announceLength &&
            curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            transfer->request.announceLength(static_cast<std::int64_t>(length));
    }
    if (!transfer->request.receiveBody) {
        transfer->result.body.append(data, bytes);
        return bytes;
    }
    // A refused piece also ends the transfer through a write error; the refused flag lets KindOf
    // report BodyRefused instead of Network.
    if (!transfer->request.receiveBody(std::string_view(data, bytes))) {
        transfer->refused = true;
        return 0;
    }
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    // Header lines arrive with their line ends. Once those are stripped, the blank line that ends
    // a header block is left out below.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // Every response of a redirect chain (and any interim 1xx answer) passes through here;
    // only the last one counts.
    std::vector<std::string>& lines = transfer->result.headerLines;
    if (line.starts_with("HTTP/"))
        lines.clear();
    if (!line.empty())
        lines.emplace_back(line);
    return bytes;
}

std::unique_ptr<curl_slist, HeaderListDeleter> HeaderList(const std::vector<std::string>& lines)
{
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
        // When the append returns null, list keeps its earlier lines, so only that one line goes
        // missing.
        if (curl_slist* longer = curl_slist_append(list, line.c_str()))
            list = longer;
    };
    for (const std::string& line : lines) {
        if (!line.empty())
            append(line);
    }
    append("Expect:"); // no "Expect: 100-continue" of libcurl's own before a body
    return std::unique_ptr<curl_slist, HeaderListDeleter>(list);
}

// Runs one prepared easy handle to its end. It waits on a multi handle of its own, so that a
// cancel from another thread wakes the wait at once instead of after curl's next time-out.
// A cancelled transfer gives CURLE_ABORTED_BY_CALLBACK.
CURLcode PerformCancellable(CURL* easy, tasks::CancelToken* cancel)
{
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
        return CURLE_FAILED_INIT;

    // This value remains when the loop leaves for a cancel or a multi error. KindOf then classes a
    // multi error without a cancel as Network.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    {
        CURLM* wakeable = multi.get();
        // A cancel from another thread wakes curl_multi_poll at once. The registration is
        // destroyed at the end of this block, before the handle is removed.
        const tasks::CancelRegistration registration(cancel, [wakeable] { curl_multi_wakeup(wakeable); });
        for (int running = 1;;) {
            // The token is checked before each perform, so a cancel that came before the call, or
            // during a poll, ends the loop before more data moves.
            if (cancel && cancel->IsCancelled())
                break;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
                break;
            if (running == 0) {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                    if (message->msg == CURLMSG_DONE)
                        result = message->data.result;
                }
                break;
            }
            // The wait lasts at most a second even without a wake-up, so the cancel flag is
            // rechecked at least that often.
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }
    }
    curl_multi_remove_handle(multi.get(), easy);
    return result;
}

// These are the libcurl codes that are reported as ErrorKind::Tls.
bool IsTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

ErrorKind KindOf(CURLcode code, const Transfer& transfer, bool givenProxy)
{
    // Cancellation is checked first, because a cancelled transfer can end with different codes,
    // from an aborted loop to a write error.
    if (transfer.request.cancel && transfer.request.cancel->IsCancelled())
        return ErrorKind::Cancelled;
    // CURLE_FILESIZE_EXCEEDED comes from an announced length checked against
    // CURLOPT_MAXFILESIZE_LARGE. tooLarge comes from OnBody's own count.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return ErrorKind::TooLarge;
    if (transfer.refused)
        return ErrorKind::BodyRefused;
    // Only a proxy answers a tunnel request, so a refused tunnel is the proxy's failure whoever
    // chose it; a refused connection is the proxy's only when this request named the proxy (one
    // of the environment's may not apply to this host).
    long tunnelStatus = 0;
    // The value stays 0 when no tunnel was requested, so this test only matters for a CONNECT.
    curl_easy_getinfo(transfer.easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_PROXY || tunnelStatus >= 300 ||
        (givenProxy && code == CURLE_COULDNT_CONNECT))
        return ErrorKind::Proxy;
    if (code == CURLE_OPERATION_TIMEDOUT)
        return ErrorKind::Timeout;
    if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST)
        return ErrorKind::Connect;
    if (IsTlsFailure(code))
        return ErrorKind::Tls;
    if (code == CURLE_HTTP_RETURNED_ERROR)
        return ErrorKind::HttpStatus;
    return ErrorKind::Network;
}

// Only a proxy answers the tunnel request, so its 401 is the proxy's as much as its 407.
bool ProxyRefusedLogin(CURL* easy, ErrorKind error)
{
    // A refused login is only looked for once KindOf has already blamed the proxy.
    if (error != ErrorKind::Proxy)
        return false;
    long tunnelStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    long socksError = CURLPX_OK;
    curl_easy_getinfo(easy, CURLINFO_PROXY_ERROR, &socksError);
    return tunnelStatus == 407 || tunnelStatus == 401 || socksError == CURLPX_USER_REJECTED;
}

void SetMethodAndBody(CURL* easy, const HttpRequest& request)
{
    // CURLOPT_POSTFIELDS does not copy the data, so request.body must stay unchanged until the
    // transfer ends.
    if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
        // Setting POSTFIELDS makes the request a POST; any other verb replaces the method name and
        // keeps the body.
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // HEAD needs NOBODY, so that libcurl does not wait for a body that never comes.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

} // namespace

std::string_view ErrorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None:
        return "none";
    case ErrorKind::Timeout:
        return "time-out";
    case ErrorKind::Connect:
        return "no connection";
    case ErrorKind::Proxy:
        return "proxy failure";
    case ErrorKind::Tls:
        return "TLS failure";
    case ErrorKind::TooLarge:
        return "body too large";
    case ErrorKind::Cancelled:
        return "cancelled";
    case ErrorKind::HttpStatus:
        return "HTTP error status";
    case ErrorKind::BodyRefused:
        return "body refused by its receiver";
    case ErrorKind::Network:
        return "network failure";
    }
    // This is reached only for a value outside the listed enumerators.
    return "unknown";
}

void InitializeWebAccess()
{
    static std::once_flag once;
    // call_once makes concurrent first calls from several threads run curl_global_init just once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResult Fetch(const HttpRequest& request)
{
    InitializeWebAccess();
    HttpResult result;
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        result.error = ErrorKind::Network;
        result.detail = "the HTTP client could not start";
        return result;
    }
    CURL* handle = easy.get();
    // libcurl writes its message here while the transfer runs. An empty buffer after a failure
    // falls back to curl_easy_strerror.
    char errorText[CURL_ERROR_SIZE] = {};
    const auto headerList = HeaderList(request.headerLines);
    Transfer transfer{request, handle, result};

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // This keeps a path such as "/a/../b" as written, instead of letting libcurl remove the dot
    // segments.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    // Only http and https are allowed, for the first request and for every redirect, so a Location
    // cannot lead to another scheme.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // This keeps libcurl from using signals for its time-outs, as is required when several threads
    // run transfers at once.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    if (!request.userAgent.empty())
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str()); // a User-Agent line wins
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, static_cast<long>(kMostRedirects));
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, request.errorStatusFails ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeouts.total.count()));
    // A stall of N seconds means less than one byte per second for N seconds; a stall of 0 leaves
    // the low-speed check off.
    if (request.timeouts.stall.count() > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.timeouts.stall.count()));
    }
    if (request.proxy) // without one, libcurl reads the environment's
        curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy->c_str());
    if (!request.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, request.caFile.c_str());
    // A longer body that has no announced length is caught by OnBody's count instead.
    if (request.maxBodyBytes != kNoBodyLimit) // refuses an announced length at once
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    SetMethodAndBody(handle, request);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);

    // This blocks until the transfer ends, fails or is cancelled; request.cancel may be null.
    const CURLcode code = PerformCancellable(handle, request.cancel);
    // The status is read on failure too, so an HttpStatus result still carries it, for example
    // 404.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    if (code == CURLE_OK) {
        // libcurl resolves a relative Location against the request as it would when following it.
        char* redirect = nullptr;
        // Only a final response that is itself a redirect has such an address.
        if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
            result.redirectUrl = redirect;
        return result;
    }
    // A proxy counts as named only when it is a non-empty string; "" means a direct connection.
    result.error = KindOf(code, transfer, request.proxy && !request.proxy->empty());
    result.proxyRefusedLogin = ProxyRefusedLogin(handle, result.error);
    // Any body gathered before the failure is dropped, so every failed result has an empty body.
    result.body.clear();
    // These cases get a detail of the client's own, since libcurl's text would only call them a
    // write error or an abort.
    if (transfer.tooLarge)
        result.detail = "the body is longer than " + std::to_string(request.maxBodyBytes) + " bytes";
    else if (result.error == ErrorKind::Cancelled)
        result.detail = "cancelled";
    else
        result.detail = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
    return result;
}

} // namespace pellorin::web
