#include "web/WebAccess.h"

#include "web/Cookies.h"
#include "web/HeaderBlock.h"
#include "web/Url.h"

#include <vector>

namespace pellorin::web {

namespace {

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty())
            joined += "\r\n";
        joined += line;
    }
    return joined.substr(0, joined.find('\0'));
}

} // namespace

ByteArray WebAccess(WebRequest& request)
{
    const bool https = IsHttpsUrl(request.url);
    const Text host = UrlHost(request.url);
    if (host.empty()) {
        request.error = ErrorKind::Network; // the request cannot be opened: nothing else is changed
        return {};
    }

    HttpRequest http;
    http.url = (https ? "https://" : "http://") + host + ":" + std::to_string(UrlPort(request.url)) + UrlPath(request.url);
    http.userAgent = UserAgentOf(request.headers); // a User-Agent line of the block wins
    CompleteHeaderBlock(request.headers, request.url, request.cookies);
    for (Text& line : SplitKeepingEmpty(request.headers, "\r\n"))
        http.headerLines.push_back(std::move(line));
    if (request.method != 0) {
        if (request.postBytes.empty())
            request.postBytes = request.postText;
        http.method = request.method == 1 ? "POST" : "GET";
        http.body = request.postBytes;
    }
    http.followRedirects = !request.noRedirect;
    http.errorStatusFails = false; // the engine's pages count whatever their status
    // An empty proxy means direct, as does none; the environment's proxy is not used either.
    // A proxy given with its scheme carries every request, https ones through a tunnel; one
    // given as "host:port" is an HTTP proxy for http URLs only.
    const bool withScheme = request.proxy && request.proxy->find("://") != Text::npos;
    const bool viaProxy = request.proxy && !request.proxy->empty() && (withScheme || !https);
    http.proxy = !viaProxy ? std::string() : withScheme ? *request.proxy : "http://" + *request.proxy;
    http.timeouts.connect = request.connectTimeout;
    http.timeouts.total = request.timeout;
    http.caFile = request.caFile;
    http.maxBodyBytes = request.maxBodyBytes;
    http.cancel = request.cancel;

    HttpResult result = Fetch(http);
    request.error = result.error;
    request.proxyRefusedLogin = result.proxyRefusedLogin;
    const bool succeeded = result.Succeeded();
    request.rawHeaders = succeeded ? JoinLines(result.headerLines) : Text();
    request.redirectUrl = std::move(result.redirectUrl);
    ReadResponseHeaders(request.rawHeaders, request.location, request.newCookies, request.cookies);
    return std::move(result.body);
}

} // namespace pellorin::web
