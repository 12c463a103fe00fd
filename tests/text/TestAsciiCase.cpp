#include "text/AsciiCase.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::text {
namespace {

TEST(AsciiCase, LowersAsciiLettersOnly)
{
    // "ＡＢ" (full-width) is A3 C1 A3 C2: its bytes are letters in Latin-1, never here.
    const std::string fullWidth = test::Gbk("ＡＢ");
    EXPECT_EQ(AsciiLowered("WWW.Example.COM/@[`{"), "www.example.com/@[`{");
    EXPECT_EQ(AsciiLowered(fullWidth + "Z"), fullWidth + "z");
    EXPECT_EQ(AsciiLowered(""), "");
}

TEST(AsciiCase, ComparesWithoutLetterCase)
{
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"GBK", "gbk", true},
        {"utf-8", "UTF-8", true},
        {"", "", true},
        {"gbk", "gb", false},
        {"gb", "gbk", false},
        {"[", "{", false}, // 0x5B and 0x7B differ by 0x20 but are no letters
        {"\xC1", "\xE1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EqualsAsciiCaseless(c.a, c.b), c.equal) << test::Hex(c.a) << " " << c.b;
}

} // namespace
} // namespace pellorin::text
