#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellorin::proxy {

enum class ProxyScheme {
    Http,          // http://: plain requests in absolute form, CONNECT for https
    Https,         // https://: the same, over TLS to the proxy
    Socks5,        // socks5://: the client resolves the host name
    Socks5Hostname // socks5h://: the proxy resolves the host name
};

// One proxy as the user wrote it, taken apart. The password is kept for the connection only:
// whatever is shown or written anywhere uses Masked().
struct ProxyAddress {
    ProxyScheme scheme = ProxyScheme::Http;
    std::string host; // a name, an IPv4 address or an IPv6 address without brackets
    std::uint16_t port = 0;
    std::string user;     // decoded; empty: no credentials
    std::string password; // decoded

    bool HasCredentials() const { return !user.empty(); }

    // "socks5://user:***@host:1080": the address to show in the status, the log, a message or
    // an export. Never holds the password, not even its length.
    std::string Masked() const;

    // The address for libcurl's proxy option, credentials percent-encoded.
    std::string CurlUrl() const;

    // Two lines naming the same proxy: scheme, host (ASCII case ignored) and port. The
    // credentials are not part of the proxy's identity.
    bool SameProxyAs(const ProxyAddress& other) const;
};

std::string_view SchemeName(ProxyScheme scheme);

// What is wrong with a line that is not a proxy address. Each front end words it in its own
// language; AddressProblem::detail carries the value a wording names.
enum class AddressFault {
    None,
    Empty,
    SpaceOrControl,          // a space or control character inside the address
    UnknownScheme,           // detail: the scheme
    NotAnAddress,            // "://" after something that is no scheme name
    BadPercent,              // a "%" in the credentials without two hex digits
    PasswordWithoutUser,
    HasPath,                 // something after the port
    UnclosedIpv6,            // "[" without "]"
    NotIpv6,                 // detail: what stands in the brackets
    Ipv6WithoutBrackets,
    BadHostCharacter,        // detail: the host
    NoHost,
    NoPort,
    BadPort,                 // detail: the port as written (at most 16 characters), only after credentials
    SameProxyAsEarlierLine,  // detail: the earlier line's number
};

struct AddressProblem {
    AddressFault fault = AddressFault::None;
    std::string detail; // never the credentials of the text

    friend bool operator==(const AddressProblem&, const AddressProblem&) = default;
};

// The problem in English words, as the command line says it: "no port: write host:port".
std::string DescribeProblem(const AddressProblem& problem);

// Either an address or the reason why the text is not one. The reason never repeats the
// credentials of the text.
struct ProxyAddressParse {
    std::optional<ProxyAddress> address;
    AddressProblem problem;
    std::string reason; // DescribeProblem(problem)
};

// Reads "scheme://user:password@host:port". The scheme may be left out (http); the port may
// not. The user name and password may be percent-encoded (%40 for "@"); the last "@" ends
// them, so a password with a bare "@" still reads. Spaces around the text are ignored.
ProxyAddressParse ParseProxyAddress(std::string_view text);

} // namespace pellorin::proxy
