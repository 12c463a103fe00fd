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

// Either an address or the reason why the text is not one. The reason never repeats the
// credentials of the text.
struct ProxyAddressParse {
    std::optional<ProxyAddress> address;
    std::string reason;
};

// Reads "scheme://user:password@host:port". The scheme may be left out (http); the port may
// not. The user name and password may be percent-encoded (%40 for "@"); the last "@" ends
// them, so a password with a bare "@" still reads. Spaces around the text are ignored.
ProxyAddressParse ParseProxyAddress(std::string_view text);

} // namespace pellorin::proxy
