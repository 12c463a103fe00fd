// The iconv conversion the update flow reads its pages with: the whole input or nothing.
#include "text/Charset.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::text {
namespace {

using test::Gbk;

const std::string kNoticeUtf8 = "<p>最新版本：2.2-</p><p>下载地址：http://pan.example/s?a=1&amp;b=2-</p>";

TEST(ConvertCharset, ConvertsTheWholeInputOrNothing)
{
    EXPECT_EQ(ConvertCharset(kNoticeUtf8, "UTF-8", "GB18030"), Gbk(kNoticeUtf8));
    EXPECT_EQ(ConvertCharset("", "UTF-8", "GB18030"), "");
    EXPECT_EQ(ConvertCharset("ok \xFF ok", "UTF-8", "GB18030"), "");  // invalid byte
    EXPECT_EQ(ConvertCharset("ok \xE6\x9C", "UTF-8", "GB18030"), ""); // cut-off sequence
    EXPECT_EQ(ConvertCharset("ok", "UTF-8", "NO-SUCH-CHARSET"), "");
    // Beyond GBK, GB18030 has four-byte codes: the text keeps them rather than losing them.
    EXPECT_EQ(ConvertCharset("\xF0\x9F\x98\x80", "UTF-8", "GB18030"), "\x94\x39\xFC\x36");
    const std::string big(1 << 20, 'a');
    EXPECT_EQ(ConvertCharset(big, "UTF-8", "UTF-16LE").size(), big.size() * 2); // the output grows
}

} // namespace
} // namespace pellorin::text
