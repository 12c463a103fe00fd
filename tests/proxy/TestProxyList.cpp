#include "proxy/ProxyList.h"

#include <gtest/gtest.h>

namespace pellorin::proxy {
namespace {

std::vector<std::string> Masked(const ProxyList& list)
{
    std::vector<std::string> masked;
    for (const ProxyAddress& address : list.proxies)
        masked.push_back(address.Masked());
    return masked;
}

TEST(ProxyList, KeepsTheGoodLinesInOrderAndNamesEachBadLine)
{
    const ProxyList list = ParseProxyList("\xEF\xBB\xBF# office proxies\r\n"
                                          "http://127.0.0.1:8888\r\n"
                                          "\r\n"
                                          "   \t\n"
                                          "  # socks below\n"
                                          "socks5://u:hunter2@127.0.0.2:1080\n"
                                          "ftp://127.0.0.3:21\n"
                                          "127.0.0.4\n"
                                          "HTTP://127.0.0.1:8888\n"
                                          "socks5h://127.0.0.5:1080"); // no line end at the end
    EXPECT_EQ(Masked(list), (std::vector<std::string>{"http://127.0.0.1:8888", "socks5://u:***@127.0.0.2:1080",
                                "socks5h://127.0.0.5:1080"}));
    ASSERT_EQ(list.problems.size(), 3u);
    EXPECT_EQ(list.problems[0].line, 7);
    EXPECT_EQ(list.problems[1].line, 8);
    EXPECT_EQ(list.problems[2].line, 9);
    EXPECT_EQ(list.problems[2].reason, "the same proxy as line 2");
    EXPECT_EQ(DescribeProblems(list.problems),
        "line 7: unknown scheme \"ftp\": use http, https, socks5 or socks5h\n"
        "line 8: no port: write host:port\n"
        "line 9: the same proxy as line 2");
}

TEST(ProxyList, NothingToUseIsAnEmptyList)
{
    for (const char* text : {"", "\n\n", "# only a comment\n", "\xEF\xBB\xBF"}) {
        const ProxyList list = ParseProxyList(text);
        EXPECT_TRUE(list.proxies.empty()) << text;
        EXPECT_TRUE(list.problems.empty()) << text;
    }
}

TEST(ProxyList, FindsARepeatAtTheEndOfALongList)
{
    std::string text;
    for (int i = 0; i < 10'000; ++i)
        text += "http://10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":3128\n";
    text += "http://10.0.0.0:3128\n";
    const ProxyList list = ParseProxyList(text);
    EXPECT_EQ(list.proxies.size(), 10'000u);
    ASSERT_EQ(list.problems.size(), 1u);
    EXPECT_EQ(list.problems[0].line, 10'001);
}

} // namespace
} // namespace pellorin::proxy
