#include "proxy/ProxyAddress.h"

#include <array>
#include <charconv>

namespace pellorin::proxy {

namespace {

constexpr std::array kSchemes{
    std::pair{ProxyScheme::Http, std::string_view("http")},
    std::pair{ProxyScheme::Https, std::string_view("https")},
    std::pair{ProxyScheme::Socks5, std::string_view("socks5")},
    std::pair{ProxyScheme::Socks5Hostname, std::string_view("socks5h")},
};

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> PercentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::string PercentEncoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

bool IsHostCharacter(char c)
{
    return IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Character(char c)
{
    return HexValue(c) >= 0 || c == ':' || c == '.';
}

std::string HostForUrl(const std::string& host)
{
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

ProxyAddressParse Refused(std::string reason)
{
    return ProxyAddressParse{std::nullopt, std::move(reason)};
}

// Reads "host:port" or "[v6]:port" into address; the reason when it cannot.
std::string ReadHostAndPort(std::string_view text, ProxyAddress& address)
{
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    if (text.find_first_of("/?#") != std::string_view::npos)
        return "a proxy address ends after its port: no path";

    std::string_view host;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return "an IPv6 address without its closing \"]\"";
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        for (const char c : host) {
            if (!IsIpv6Character(c))
                return "\"" + std::string(host) + "\" is not an IPv6 address";
        }
    } else {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
            return "write an IPv6 address in brackets: [address]:port";
        host = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        for (const char c : host) {
            if (!IsHostCharacter(c))
                return "the host \"" + std::string(host) + "\" has a character no host name has";
        }
    }
    if (host.empty())
        return "no host";
    if (!rest.starts_with(':'))
        return "no port: write host:port";
    const std::string_view digits = rest.substr(1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
        return "the port \"" + std::string(digits.substr(0, 16)) + "\" is not a number from 1 to 65535";
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(port);
    return {};
}

} // namespace

std::string_view SchemeName(ProxyScheme scheme)
{
    for (const auto& [value, name] : kSchemes) {
        if (value == scheme)
            return name;
    }
    return "http";
}

std::string ProxyAddress::Masked() const
{
    std::string shown = std::string(SchemeName(scheme)) + "://";
    if (HasCredentials())
        shown += PercentEncoded(user) + (password.empty() ? "@" : ":***@");
    return shown + HostForUrl(host) + ":" + std::to_string(port);
}

std::string ProxyAddress::CurlUrl() const
{
    std::string url = std::string(SchemeName(scheme)) + "://";
    if (HasCredentials())
        url += PercentEncoded(user) + ":" + PercentEncoded(password) + "@";
    return url + HostForUrl(host) + ":" + std::to_string(port);
}

bool ProxyAddress::SameProxyAs(const ProxyAddress& other) const
{
    return scheme == other.scheme && port == other.port && EqualIgnoringAsciiCase(host, other.host);
}

ProxyAddressParse ParseProxyAddress(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty())
        return Refused("empty");
    for (const char c : text) {
        if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Refused("a space or control character inside the address (write it as %20 in a password)");
    }

    ProxyAddress address;
    const auto separator = text.find("://");
    if (separator != std::string_view::npos) {
        const std::string_view scheme = text.substr(0, separator);
        bool known = false;
        for (const auto& [value, name] : kSchemes) {
            if (EqualIgnoringAsciiCase(scheme, name)) {
                address.scheme = value;
                known = true;
            }
        }
        if (!known) {
            bool word = !scheme.empty() && scheme.size() <= 16;
            for (const char c : scheme)
                word = word && IsAsciiAlnum(c);
            return Refused(word ? "unknown scheme \"" + std::string(scheme) + "\": use http, https, socks5 or socks5h"
                                : std::string("not a proxy address: write scheme://host:port"));
        }
        text.remove_prefix(separator + 3);
    }

    // The last "@" ends the credentials: a host has no "@", a typed password may.
    const auto at = text.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view credentials = text.substr(0, at);
        const auto colon = credentials.find(':');
        const auto user = PercentDecoded(credentials.substr(0, colon));
        const auto password =
            PercentDecoded(colon == std::string_view::npos ? std::string_view() : credentials.substr(colon + 1));
        if (!user || !password)
            return Refused("a \"%\" in the user name or password that is not followed by two hex digits");
        if (user->empty())
            return Refused("a password without a user name");
        address.user = *user;
        address.password = *password;
        text.remove_prefix(at + 1);
    }

    if (std::string reason = ReadHostAndPort(text, address); !reason.empty())
        return Refused(std::move(reason));
    return ProxyAddressParse{std::move(address), {}};
}

} // namespace pellorin::proxy
