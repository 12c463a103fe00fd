#include "proxy/ProxyAddress.h"

#include "text/AsciiCase.h"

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

using text::AsciiLower;
using text::EqualsAsciiCaseless;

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

ProxyAddressParse Refused(AddressFault fault, std::string_view detail = {})
{
    AddressProblem problem{fault, std::string(detail)};
    std::string reason = DescribeProblem(problem);
    return ProxyAddressParse{std::nullopt, std::move(problem), std::move(reason)};
}

// Reads "host:port" or "[v6]:port" into address; the problem when it cannot.
AddressProblem ReadHostAndPort(std::string_view text, ProxyAddress& address)
{
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    if (text.find_first_of("/?#") != std::string_view::npos)
        return {AddressFault::HasPath, {}};

    std::string_view host;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return {AddressFault::UnclosedIpv6, {}};
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        for (const char c : host) {
            if (!IsIpv6Character(c))
                return {AddressFault::NotIpv6, std::string(host)};
        }
    } else {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)
            return {AddressFault::Ipv6WithoutBrackets, {}};
        host = text.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
        for (const char c : host) {
            if (!IsHostCharacter(c))
                return {AddressFault::BadHostCharacter, std::string(host)};
        }
    }
    if (host.empty())
        return {AddressFault::NoHost, {}};
    if (!rest.starts_with(':'))
        return {AddressFault::NoPort, {}};
    const std::string_view digits = rest.substr(1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
        return {AddressFault::BadPort, std::string(digits.substr(0, 16))};
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(port);
    return {};
}

} // namespace

std::string DescribeProblem(const AddressProblem& problem)
{
    const std::string& detail = problem.detail;
    switch (problem.fault) {
    case AddressFault::None:
        return {};
    case AddressFault::Empty:
        return "empty";
    case AddressFault::SpaceOrControl:
        return "a space or control character inside the address (write it as %20 in a password)";
    case AddressFault::UnknownScheme:
        return "unknown scheme \"" + detail + "\": use http, https, socks5 or socks5h";
    case AddressFault::NotAnAddress:
        return "not a proxy address: write scheme://host:port";
    case AddressFault::BadPercent:
        return "a \"%\" in the user name or password that is not followed by two hex digits";
    case AddressFault::PasswordWithoutUser:
        return "a password without a user name";
    case AddressFault::HasPath:
        return "a proxy address ends after its port: no path";
    case AddressFault::UnclosedIpv6:
        return "an IPv6 address without its closing \"]\"";
    case AddressFault::NotIpv6:
        return "\"" + detail + "\" is not an IPv6 address";
    case AddressFault::Ipv6WithoutBrackets:
        return "write an IPv6 address in brackets: [address]:port";
    case AddressFault::BadHostCharacter:
        return "the host \"" + detail + "\" has a character no host name has";
    case AddressFault::NoHost:
        return "no host";
    case AddressFault::NoPort:
        return "no port: write host:port";
    case AddressFault::BadPort:
        if (detail.empty())
            return "the port is not a number from 1 to 65535 (a user name and password go before \"@host:port\")";
        return "the port \"" + detail + "\" is not a number from 1 to 65535";
    case AddressFault::SameProxyAsEarlierLine:
        return "the same proxy as line " + detail;
    }
    return "not a proxy address";
}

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
    return scheme == other.scheme && port == other.port && EqualsAsciiCaseless(host, other.host);
}

ProxyAddressParse ParseProxyAddress(std::string_view text)
{
    text = Trimmed(text);
    if (text.empty())
        return Refused(AddressFault::Empty);
    for (const char c : text) {
        if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Refused(AddressFault::SpaceOrControl);
    }

    ProxyAddress address;
    const auto separator = text.find("://");
    if (separator != std::string_view::npos) {
        const std::string_view scheme = text.substr(0, separator);
        bool known = false;
        for (const auto& [value, name] : kSchemes) {
            if (EqualsAsciiCaseless(scheme, name)) {
                address.scheme = value;
                known = true;
            }
        }
        if (!known) {
            bool word = !scheme.empty() && scheme.size() <= 16;
            for (const char c : scheme)
                word = word && IsAsciiAlnum(c);
            return word ? Refused(AddressFault::UnknownScheme, scheme) : Refused(AddressFault::NotAnAddress);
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
            return Refused(AddressFault::BadPercent);
        if (user->empty())
            return Refused(AddressFault::PasswordWithoutUser);
        address.user = *user;
        address.password = *password;
        text.remove_prefix(at + 1);
    }

    if (AddressProblem problem = ReadHostAndPort(text, address); problem.fault != AddressFault::None) {
        // Without an "@", "user:password" reads as host and port: the port as written may be
        // the password, and is never repeated.
        if (problem.fault == AddressFault::BadPort && at == std::string_view::npos)
            problem.detail.clear();
        return Refused(problem.fault, problem.detail);
    }
    return ProxyAddressParse{std::move(address), {}, {}};
}

} // namespace pellorin::proxy
