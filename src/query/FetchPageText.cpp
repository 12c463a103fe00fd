#include "query/FetchPageText.h"

#include "query/PageStatus.h"
#include "tasks/TaskControl.h"
#include "web/Encodings.h"

namespace pellorin::query {

Text FetchPageText(web::WebRequest& request)
{
    return web::Utf8ToAnsi(web::WebAccess(request));
}

std::string ProxyFailureOf(const web::WebRequest& request)
{
    if (!request.proxy || request.proxy->empty())
        return {};
    // 407 asks for the proxy's password; an HTTP proxy given a wrong one may answer 401 instead
    // (tinyproxy does), and the engine itself never asks for a password.
    const std::string_view head(request.rawHeaders);
    const std::string_view status = head.size() >= 12 ? head.substr(9, 3) : std::string_view();
    if (status == "407" || status == "401")
        return std::string(kProxyRefusedLogin);
    // No connection to the proxy, or a tunnel or SOCKS connection it refused. A time-out is the
    // engine's slowness as much as the proxy's: no reason to rest it and ask another.
    if (request.error == web::ErrorKind::Proxy)
        return std::string(kNoConnectionThroughProxy);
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
