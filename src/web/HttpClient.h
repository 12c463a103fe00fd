#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellorin::tasks {
class CancelToken;
}

namespace pellorin::web {

// How a request ended.
enum class ErrorKind : std::uint8_t {
    None,
    Timeout,     // the connection, the whole request or a stalled body took too long
    Connect,     // no connection to the server: the name did not resolve, or the server refused
    Proxy,       // the proxy failed: its name did not resolve, it refused, or it refused the tunnel
    Tls,         // the secure connection failed: a handshake, a certificate
    TooLarge,    // the body is longer than the request's limit
    Cancelled,   // the cancel token ended it
    HttpStatus,  // a status of 400 or more, for a request that counts it a failure
    BodyRefused, // the request's body receiver refused a piece
    Network,     // any other failure: a reset, a cut-off body, an address the client refuses
};

// A readable name of the kind, for logs, messages and test output.
std::string_view ErrorKindName(ErrorKind kind);

// A body limit that is none.
inline constexpr std::size_t kNoBodyLimit = std::numeric_limits<std::size_t>::max();

// How long a request may take.
struct Timeouts {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds total{30'000}; // the whole request; 0: no limit
    std::chrono::seconds stall{0};           // more than 0: a body that brings nothing for that long fails
};

// One HTTP or HTTPS request: what is asked and how it is carried out.
struct HttpRequest {
    std::string url;             // an http or https URL, sent as it is (no dot segments removed)
    std::string method = "GET";  // with a body, "POST" or another verb that carries it
    std::optional<std::string> body;
    std::string userAgent;       // empty: no User-Agent line of the client's own
    // Extra lines, sent in their order after Host and User-Agent. A line of the same name replaces
    // the client's own (User-Agent, Accept); "Name:" with no value removes it. The client never
    // sends "Expect: 100-continue".
    std::vector<std::string> headerLines;
    bool followRedirects = true; // up to kMostRedirects; otherwise a redirect answer is the result
    bool errorStatusFails = true; // a status of 400 or more is ErrorKind::HttpStatus, without body
    // std::nullopt: the environment's proxy, as other programs of the system use it (http_proxy,
    // https_proxy, all_proxy, no_proxy); "": direct; otherwise the proxy's URL ("http://host:port").
    std::optional<std::string> proxy;
    Timeouts timeouts;
    std::size_t maxBodyBytes = kNoBodyLimit; // a longer body fails the request as TooLarge
    std::string caFile;                      // extra trusted certificates (PEM); empty: the system's
    tasks::CancelToken* cancel = nullptr;    // another thread may end the request through it

    // When set, the body goes here piece by piece instead of into the result; false refuses the
    // piece and fails the request as BodyRefused.
    std::function<bool(std::string_view piece)> receiveBody;
    // Called once, before the first piece, when the final response announces its length.
    std::function<void(std::int64_t bytes)> announceLength;
};

// How many redirects a followed request takes before it fails.
inline constexpr int kMostRedirects = 10;

struct HttpResult {
    ErrorKind error = ErrorKind::None;
    long status = 0; // the final response's status; 0 without one
    // The final response's status line and header lines, without line ends. Every response of
    // a redirect chain, and an interim 1xx answer, replaces the earlier lines.
    std::vector<std::string> headerLines;
    std::string body;        // empty when the request failed or the body went to receiveBody
    std::string redirectUrl; // where a redirect answer that was not followed points, made absolute
    std::string detail;      // what went wrong, in the client's words; empty on success
    // The proxy refused the user name or password: it answered the tunnel request (CONNECT) with
    // 407 or 401, or a SOCKS5 proxy rejected the login. A plain request through an HTTP proxy
    // gets the proxy's 407 (or 401) as its answer instead.
    bool proxyRefusedLogin = false;

    bool Succeeded() const { return error == ErrorKind::None; }
};

// Carries out the request on the calling thread. Any number of threads may call it at once.
HttpResult Fetch(const HttpRequest& request);

// Sets up the HTTP client for the whole program. Call once from main() before any thread
// starts; Fetch calls it too, for callers that did not.
void InitializeWebAccess();

} // namespace pellorin::web
