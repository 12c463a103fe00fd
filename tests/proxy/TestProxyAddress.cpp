#include "proxy/ProxyAddress.h"

#include <gtest/gtest.h>

namespace pellorin::proxy {
namespace {

TEST(ProxyAddress, ReadsEverySchemeWithAndWithoutCredentials)
{
    struct Case {
        const char* name;
        const char* text;
        ProxyScheme scheme;
        const char* host;
        std::uint16_t port;
        const char* user;
        const char* password;
        const char* masked;
        const char* curl;
    } cases[] = {
        {"http", "http://127.0.0.1:8888", ProxyScheme::Http, "127.0.0.1", 8888, "", "", "http://127.0.0.1:8888",
            "http://127.0.0.1:8888"},
        {"no scheme is http", "proxy.test:3128", ProxyScheme::Http, "proxy.test", 3128, "", "",
            "http://proxy.test:3128", "http://proxy.test:3128"},
        {"https", "https://proxy.test:443/", ProxyScheme::Https, "proxy.test", 443, "", "", "https://proxy.test:443",
            "https://proxy.test:443"},
        {"socks5 with credentials", "socks5://user:secret@10.0.0.1:1080", ProxyScheme::Socks5, "10.0.0.1", 1080,
            "user", "secret", "socks5://user:***@10.0.0.1:1080", "socks5://user:secret@10.0.0.1:1080"},
        {"socks5h, scheme in capitals", "SOCKS5H://a:b@Proxy.Test:1", ProxyScheme::Socks5Hostname, "Proxy.Test", 1,
            "a", "b", "socks5h://a:***@Proxy.Test:1", "socks5h://a:b@Proxy.Test:1"},
        {"spaces around", "  \thttp://h:80 \t", ProxyScheme::Http, "h", 80, "", "", "http://h:80", "http://h:80"},
        {"user without password", "http://user@h:80", ProxyScheme::Http, "h", 80, "user", "", "http://user@h:80",
            "http://user:@h:80"},
        {"a bare @ and : in the password", "http://u:p@ss:w@h:80", ProxyScheme::Http, "h", 80, "u", "p@ss:w",
            "http://u:***@h:80", "http://u:p%40ss%3Aw@h:80"},
        {"percent-encoded credentials", "http://me%40home:a%2Fb%25@h:80", ProxyScheme::Http, "h", 80, "me@home",
            "a/b%", "http://me%40home:***@h:80", "http://me%40home:a%2Fb%25@h:80"},
        {"non-ASCII password bytes", "http://u:\xC3\xA9@h:80", ProxyScheme::Http, "h", 80, "u", "\xC3\xA9",
            "http://u:***@h:80", "http://u:%C3%A9@h:80"},
        {"IPv6 in brackets", "socks5://[::1]:1080", ProxyScheme::Socks5, "::1", 1080, "", "", "socks5://[::1]:1080",
            "socks5://[::1]:1080"},
        {"highest port", "h:65535", ProxyScheme::Http, "h", 65535, "", "", "http://h:65535", "http://h:65535"},
    };
    for (const Case& c : cases) {
        const ProxyAddressParse parsed = ParseProxyAddress(c.text);
        ASSERT_TRUE(parsed.address) << c.name << ": " << parsed.reason;
        EXPECT_EQ(parsed.address->scheme, c.scheme) << c.name;
        EXPECT_EQ(parsed.address->host, c.host) << c.name;
        EXPECT_EQ(parsed.address->port, c.port) << c.name;
        EXPECT_EQ(parsed.address->user, c.user) << c.name;
        EXPECT_EQ(parsed.address->password, c.password) << c.name;
        EXPECT_EQ(parsed.address->Masked(), c.masked) << c.name;
        EXPECT_EQ(parsed.address->CurlUrl(), c.curl) << c.name;
    }
}

TEST(ProxyAddress, RefusesWhatIsNotAProxyAndSaysWhyWithoutThePassword)
{
    struct Case {
        const char* name;
        const char* text;
        const char* reason; // a part of the reason
        AddressFault fault;
    } cases[] = {
        {"empty", "   ", "empty", AddressFault::Empty},
        {"unknown scheme", "socks4://h:1080", "unknown scheme \"socks4\"", AddressFault::UnknownScheme},
        {"ftp", "ftp://u:hunter2@h:21", "unknown scheme \"ftp\"", AddressFault::UnknownScheme},
        {"scheme made of symbols", "h:t:t:p://x", "not a proxy address", AddressFault::NotAnAddress},
        {"no port", "http://u:hunter2@h", "no port", AddressFault::NoPort},
        {"no port after the colon", "http://h:", "is not a number", AddressFault::BadPort},
        {"port zero", "http://u:hunter2@h:0", "\"0\" is not a number from 1 to 65535", AddressFault::BadPort},
        {"port too large", "http://u:hunter2@h:65536", "\"65536\" is not a number from 1 to 65535",
            AddressFault::BadPort},
        {"port with letters", "http://u:hunter2@h:80a", "\"80a\" is not a number", AddressFault::BadPort},
        // Without an "@" the port as written may be a password whose host was left out.
        {"user and password without a host", "http://alice:hunter2", "is not a number", AddressFault::BadPort},
        {"the same without a scheme", "alice:hunter2", "before \"@host:port\"", AddressFault::BadPort},
        {"socks5 user and password without a host", "socks5://alice:hunter", "is not a number", AddressFault::BadPort},
        {"signed port", "http://h:+80", "is not a number", AddressFault::BadPort},
        {"no host", "http://u:hunter2@:80", "no host", AddressFault::NoHost},
        {"path", "http://h:80/proxy.pac", "no path", AddressFault::HasPath},
        {"query", "http://h:80?x", "no path", AddressFault::HasPath},
        {"space inside", "http://u:hunter 2@h:80", "a space", AddressFault::SpaceOrControl},
        {"control character", "http://h\x01:80", "control character", AddressFault::SpaceOrControl},
        {"bad percent escape", "http://u:hunter2%zz@h:80", "two hex digits", AddressFault::BadPercent},
        {"percent at the end", "http://u:hunter2%@h:80", "two hex digits", AddressFault::BadPercent},
        {"password without user", "http://:hunter2@h:80", "without a user name", AddressFault::PasswordWithoutUser},
        {"host with a bad character", "http://u:hunter2@h!st:80", "\"h!st\"", AddressFault::BadHostCharacter},
        {"IPv6 without brackets", "http://::1:80", "in brackets", AddressFault::Ipv6WithoutBrackets},
        {"IPv6 without its end", "http://[::1:80", "closing", AddressFault::UnclosedIpv6},
        {"not IPv6 in brackets", "http://[h.test]:80", "not an IPv6 address", AddressFault::NotIpv6},
        {"IPv6 without port", "http://[::1]", "no port", AddressFault::NoPort},
    };
    for (const Case& c : cases) {
        const ProxyAddressParse parsed = ParseProxyAddress(c.text);
        EXPECT_FALSE(parsed.address) << c.name;
        EXPECT_NE(parsed.reason.find(c.reason), std::string::npos) << c.name << ": " << parsed.reason;
        EXPECT_EQ(parsed.reason.find("hunter"), std::string::npos) << c.name << ": " << parsed.reason;
        EXPECT_EQ(parsed.problem.fault, c.fault) << c.name;
        EXPECT_EQ(parsed.problem.detail.find("hunter"), std::string::npos) << c.name << ": " << parsed.problem.detail;
    }
}

TEST(ProxyAddress, TheSameProxyIsSchemeHostAndPortWhateverTheCredentials)
{
    const auto address = [](const char* text) { return *ParseProxyAddress(text).address; };
    EXPECT_TRUE(address("http://a:b@Proxy.Test:80").SameProxyAs(address("proxy.test:80")));
    EXPECT_FALSE(address("http://h:80").SameProxyAs(address("http://h:81")));
    EXPECT_FALSE(address("socks5://h:80").SameProxyAs(address("socks5h://h:80")));
    EXPECT_FALSE(address("http://h:80").SameProxyAs(address("http://g:80")));
}

} // namespace
} // namespace pellorin::proxy
