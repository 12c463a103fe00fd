#pragma once

#include "text/GbkText.h"
#include "web/HttpClient.h"

#include <chrono>
#include <optional>

namespace pellorin::web {

using text::Text;

// A byte array: may hold NUL bytes (bodies).
using ByteArray = std::string;

// The largest body a request takes unless it says otherwise; a larger answer is a failed
// request. Result pages are well below a megabyte, and a server that sends 50 MB of garbage
// must not cost every task that much memory.
inline constexpr std::size_t kMaxBodyBytes = 8u << 20;

// One HTTP or HTTPS request. The fields carry the request's arguments; those marked in/out
// or out are filled in by WebAccess.
struct WebRequest {
    Text url;                  // in: http or https URL; without a scheme, http
    int method = 0;            // in: 1 is POST, anything else GET; not 0: a body is sent
    Text postText;             // in: the body as text, when postBytes is empty
    Text cookies;              // in/out: sent in a Cookie line; comes back merged with newCookies
    Text newCookies;           // out: the cookies the response set
    Text headers;              // in/out: extra header lines joined by CRLF; comes back as the block sent
    Text location;             // out: the redirect target, else the raw response headers
    bool noRedirect = false;   // in: true: a redirect answer is returned, not followed
    ByteArray postBytes;       // in/out: the body as bytes; takes postText when empty
    std::optional<Text> proxy; // in: "host:port" of an HTTP proxy for http URLs, or a proxy's URL
                               // ("socks5://user:password@host:port") for every URL; empty or absent: direct
    Text rawHeaders;           // out: status line and header lines of the final response, joined by CRLF
    Text redirectUrl;          // out: where a redirect answer that was not followed points, made absolute; else empty
    ErrorKind error = ErrorKind::None; // out: how the request ended (an error status is no failure here)
    bool proxyRefusedLogin = false;    // out: the proxy refused the credentials of a tunnel or a SOCKS5 login

    // How the request is carried out, not what it asks.
    tasks::CancelToken* cancel = nullptr; // another thread may end the request through it
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds timeout{30'000}; // the whole request
    std::string caFile;                        // extra trusted certificates (PEM); empty: the system's
    std::size_t maxBodyBytes = kMaxBodyBytes;  // a longer body fails the request
};

// Carries out the request on the calling thread through Fetch and returns the response body:
// empty when the request failed, was cancelled or had no body. Any number of threads may call it.
ByteArray WebAccess(WebRequest& request);

} // namespace pellorin::web
