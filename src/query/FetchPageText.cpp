#include "query/FetchPageText.h"

#include "query/PageStatus.h"
#include "tasks/TaskControl.h"
#include "web/Encodings.h"

namespace pellorin::query {

Text FetchPageText(web::WebRequest& request)
{
    return web::Utf8ToAnsi(web::WebAccess(request));
}

FetchedPage FetchResultPage(
    std::string url, bool followRedirects, tasks::TaskControl& control, std::chrono::milliseconds timeout)
{
    // Redirects are followed here rather than by the HTTP client, which would follow every one.
    FetchedPage fetched;
    for (int redirects = 0;; ++redirects) {
        web::WebRequest request;
        request.url = std::move(url);
        request.noRedirect = true;
        request.proxy = "";
        request.cancel = control.CancelToken();
        request.timeout = timeout;
        fetched.text = FetchPageText(request);
        fetched.redirect = std::move(request.redirectUrl);
        fetched.error = request.error;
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
