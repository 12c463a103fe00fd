#include "query/FetchPageText.h"

#include "query/PageStatus.h"
#include "tasks/TaskControl.h"
#include "text/AsciiCase.h"
#include "web/Cookies.h"
#include "web/Encodings.h"

#include <algorithm>

namespace pellorin::query {

namespace {

// Whether a 5xx answer is the proxy's own error page rather than the server's, relayed: an HTTP
// proxy that cannot reach the server answers a plain request itself. Only tinyproxy's pages are
// told apart, by its Server line: it relays a server's answers with the server's own Server line
// (and a Via line), so that line names tinyproxy on its own pages only. A 5xx answer through
// another proxy stays the server's: without such a mark, resting the proxy and asking the next
// could as well be for the engine's own failure.
bool IsProxyErrorPage(std::string_view head, std::string_view status)
{
    if (status.size() != 3 || status[0] != '5')
        return false;
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        const std::string_view line = head.substr(start, end - start);
        if (text::EqualsAsciiCaseless(line.substr(0, 7), "server:"))
            return text::AsciiLowered(web::HeaderValue(line)).starts_with("tinyproxy");
        start = end + 2;
    }
    return false;
}

} // namespace

Text FetchPageText(web::WebRequest& request)
{
    return web::Utf8ToAnsi(web::WebAccess(request));
}

std::string ProxyFailureOf(const web::WebRequest& request)
{
    if (!request.proxy || request.proxy->empty())
        return {};
    // 407 asks for the proxy's password; an HTTP proxy given a wrong one may answer 401 instead
    // (tinyproxy does), and the engine itself never asks for a password. For an https:// address
    // the proxy says so to the tunnel request, a SOCKS5 proxy at its login.
    const std::string_view head(request.rawHeaders);
    const std::string_view status = head.size() >= 12 ? head.substr(9, 3) : std::string_view();
    if (request.proxyRefusedLogin || status == "407" || status == "401")
        return std::string(kProxyRefusedLogin);
    // No connection to the proxy, or a tunnel or SOCKS connection it refused. A time-out is the
    // engine's slowness as much as the proxy's: no reason to rest it and ask another.
    if (request.error == web::ErrorKind::Proxy)
        return std::string(kNoConnectionThroughProxy);
    // As a tunnel it refuses would be, for an https:// address.
    if (IsProxyErrorPage(head, status))
        return std::string(kProxyCannotReachServer);
    return {};
}

FetchedPage FetchResultPage(std::string url, bool followRedirects, tasks::TaskControl& control,
    std::chrono::milliseconds timeout, const std::string& proxy)
{
    // Redirects are followed here rather than by the HTTP client, which would follow every one.
    FetchedPage fetched;
    for (int redirects = 0;; ++redirects) {
        web::WebRequest request;
        request.url = std::move(url);
        request.noRedirect = true;
        request.proxy = proxy;
        request.cancel = control.CancelToken();
        request.timeout = timeout;
        fetched.text = FetchPageText(request);
        fetched.redirect = std::move(request.redirectUrl);
        fetched.error = request.error;
        fetched.proxyFailure = ProxyFailureOf(request);
        if (!fetched.proxyFailure.empty()) {
            fetched.text.clear(); // the proxy's own page, not the engine's
            fetched.redirect.clear();
            return fetched;
        }
        if (!followRedirects || fetched.redirect.empty() || IsVerificationAddress(fetched.redirect))
            return fetched;
        if (redirects == kMostRedirects) {
            fetched.text.clear(); // as the client would give up
            fetched.error = web::ErrorKind::Network;
            return fetched;
        }
        url = fetched.redirect;
    }
}

} // namespace pellorin::query
