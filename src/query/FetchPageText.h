#pragma once

#include "web/WebAccess.h"

#include <string_view>

namespace pellorin::tasks {
class TaskControl;
}

namespace pellorin::query {

using text::Text;

// WebAccess, then the body decoded from UTF-8 to a GBK text; empty when the request failed.
Text FetchPageText(web::WebRequest& request);

// What the search request of a keyword brought back.
struct FetchedPage {
    Text text;     // the body of the last answer, decoded; empty when no bytes came
    Text redirect; // where the last answer redirected to, when it was a redirect left unfollowed
    web::ErrorKind error = web::ErrorKind::None; // how the last request ended
    std::string proxyFailure; // why the proxy failed the request, without password; empty: it did not
    bool noUsableProxy = false; // every proxy of the run was failing: the request was never sent
};

// Why a request sent through a proxy failed because of the proxy, in words without the
// password; empty when it did not (no proxy, or an answer from the server). The words are
// one of the three below: the command line shows them as they are, the window in its own.
std::string ProxyFailureOf(const web::WebRequest& request);
inline constexpr std::string_view kProxyRefusedLogin = "the proxy refused the user name or password";
inline constexpr std::string_view kNoConnectionThroughProxy = "no connection through the proxy";
inline constexpr std::string_view kProxyCannotReachServer = "the proxy could not reach the server";

// How many redirects a followed search request takes before it counts as failed.
inline constexpr int kMostRedirects = web::kMostRedirects;

// Asks for the result page at url, through FetchPageText. With followRedirects the answers
// that redirect are followed, except one that leads to the engine's verification page: that
// page is never requested, the redirect itself is the answer (the engine is limiting this
// address, and the verification page could only say so again).
// Each request may take timeout in all, and goes through proxy (libcurl's address; empty: direct).
FetchedPage FetchResultPage(std::string url, bool followRedirects, tasks::TaskControl& control,
    std::chrono::milliseconds timeout, const std::string& proxy = {});

} // namespace pellorin::query
