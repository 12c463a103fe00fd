/*
 * Checks the URL helpers against fixed strings, with no server involved. One table of addresses is
 * split into host, host with port, port, path and scheme, covering a missing scheme, mixed case,
 * empty and malformed ports, and hosts whose letters also occur in the scheme. A second table
 * decides which command-line arguments yield a search base and what that base keeps.
 */
#include "web/Url.h"

#include <gtest/gtest.h>

namespace pellorin::web {
namespace {

TEST(Url, SplitsIntoHostPortAndPath)
{
    // The scheme is optional and case-insensitive, and the host is lowercased; the port defaults
    // to 80 or 443, an empty port gives 0, and digits stop at the first non-digit, so "80ab" reads
    // as 80.
    struct Case {
        const char* url;
        const char* host;
        const char* hostWithPort;
        int port;
        const char* path;
        bool https;
    } cases[] = {
        {"http://host.test/s?wd=x&rn=100", "host.test", "host.test", 80, "/s?wd=x&rn=100", false},
        {"HTTPS://Host.Test:81/a/b?c", "host.test", "host.test:81", 81, "/a/b?c", true},
        {"https://host.test", "host.test", "host.test", 443, "/", true},
        {"host.test/x", "host.test", "host.test", 80, "/x", false},
        {"http://127.0.0.1:8080/link?url=abc", "127.0.0.1", "127.0.0.1:8080", 8080, "/link?url=abc", false},
        {"http://host.test:/x", "host.test", "host.test:", 0, "/x", false},
        {"http://host.test:80ab/x", "host.test", "host.test:80ab", 80, "/x", false},
        {"http://Host.Test?q=1", "host.test?q=1", "host.test?q=1", 80, "/", false},
        {"https://host.test/?next=http://other.test/", "host.test", "host.test", 443, "/?next=http://other.test/",
            true},
        {"", "", "", 80, "/", false},
        // Hosts that also stand in the scheme: the path is read from where the host begins.
        {"http://h/x", "h", "h", 80, "/x", false},
        {"HTTPS://S:8/p", "s", "s:8", 8, "/p", true},
        {"x http://tp/y", "tp", "tp", 80, "/y", false},
        // A port of absurd length is read up to a cap, within an int.
        {"http://h:99999999999999999999/x", "h", "h:99999999999999999999", 1'000'000'000, "/x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(UrlHost(c.url, true), c.hostWithPort) << c.url;
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
        EXPECT_EQ(IsHttpsUrl(c.url), c.https) << c.url;
    }
}

TEST(Url, SearchBaseFromAnArgument)
{
    // A base keeps the argument's case but loses every trailing slash; anything without an http or
    // https scheme, both slashes and a host gives nullopt.
    const struct {
        const char* argument;
        std::optional<std::string> base;
    } cases[] = {
        {"https://www.baidu.com", "https://www.baidu.com"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"}, // else the search path would start "//s?"
        {"http://127.0.0.1:8080///", "http://127.0.0.1:8080"},
        {"HTTP://Mirror.Test/base/", "HTTP://Mirror.Test/base"},
        {"HtTpS://m.test", "HtTpS://m.test"},
        {"www.baidu.com", std::nullopt},
        {"ftp://m.test", std::nullopt},
        {"http://", std::nullopt},
        {"https:///", std::nullopt},
        {"http:/m.test", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SearchBaseFromArgument(c.argument), c.base) << c.argument;
}

} // namespace
} // namespace pellorin::web
