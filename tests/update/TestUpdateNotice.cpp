// The notice page's markers, the version rule, and the download page's link.
#include "update/UpdateNotice.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::update {
namespace {

using test::Gbk;

// One notice page and the verdict expected when it is compared with installed version 2.1.
struct VersionCase {
    const char* name;
    const char* page; // UTF-8; made GBK
    VersionVerdict verdict;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> { };

// Only ordinary and full-width spaces around the value are trimmed; a value that trims to nothing
// gives Unknown rather than Different.
TEST_P(VersionTest, ComparesTheTrimmedVersionsByteForByte)
{
    EXPECT_EQ(CompareVersions("2.1", Gbk(GetParam().page)), GetParam().verdict);
}

// The last argument names each instance after its case, so a failure reads, for example,
// Cases/VersionTest.TabIsNotTrimmed.
INSTANTIATE_TEST_SUITE_P(Cases, VersionTest,
    ::testing::Values(VersionCase{"Equal", "<p>最新版本：2.1-</p>", VersionVerdict::Same},
        VersionCase{"SpacesAround", "最新版本： 2.1 -", VersionVerdict::Same},
        VersionCase{"FullWidthSpaces", "最新版本：　2.1　-", VersionVerdict::Same},
        VersionCase{"Newer", "最新版本：2.2-", VersionVerdict::Different},
        VersionCase{"Older", "最新版本：2.0-", VersionVerdict::Different},
        VersionCase{"TabIsNotTrimmed", "最新版本：2.1\t-", VersionVerdict::Different},
        VersionCase{"LineBreakIsNotTrimmed", "最新版本：2.1\r\n-", VersionVerdict::Different},
        VersionCase{"OnlyTheFirstMarkerCounts", "最新版本：2.1-最新版本：2.2-", VersionVerdict::Same},
        VersionCase{"ADashBeforeTheMarkerPlaysNoPart", "a-b 最新版本：2.2-", VersionVerdict::Different},
        VersionCase{"ValueRunsToTheFirstDash", "最新版本：2.1-beta-", VersionVerdict::Same},
        VersionCase{"EmptyPage", "", VersionVerdict::Unknown},
        VersionCase{"NoMarker", "<html>文件名：x.rar-</html>", VersionVerdict::Unknown},
        VersionCase{"NoDashBehindTheMarker", "最新版本：2.2", VersionVerdict::Unknown},
        VersionCase{"BlankVersion", "最新版本：  -", VersionVerdict::Unknown},
        VersionCase{"HalfWidthColonIsNoMarker", "最新版本:2.2-", VersionVerdict::Unknown}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(UpdateNotice, DownloadPageAddressDecodesAmpersandsAndEndsAtTheFirstDash)
{
    const struct {
        const char* notice;
        std::optional<Text> address;
    } cases[] = {
        {"下载地址：http://pan.example/s?a=1&amp;b=2&amp;c=3-", Text("http://pan.example/s?a=1&b=2&c=3")},
        {"下载地址：http://my-pan.example/s-", Text("http://my")},
        {"下载地址：http://pan.example/?q=&amp;amp;-", Text("http://pan.example/?q=&amp;")},
        {"下载地址：-", Text()},
        {"最新版本：2.2-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadPageAddress(Gbk(c.notice)), c.address) << c.notice;
}

TEST(UpdateNotice, DirectLinkIsCutFromTheEscapedFieldAndUnescaped)
{
    // The field must appear in its escaped form, dlink\":\" with the value closed by \"; the
    // unescaped JSON form and a value without its closing quote both give nullopt.
    EXPECT_EQ(DirectLink(R"({"x":1,"dlink\":\"a:\\/\\/b\\/c.rar\",\"size\":3})"), Text("a://b/c.rar"));
    EXPECT_EQ(DirectLink(R"(dlink\":\"http:\\/\\/d.example\\/f?x=1&y=2\")"), Text("http://d.example/f?x=1&y=2"));
    EXPECT_EQ(DirectLink(R"(dlink\":\"\")"), Text());
    EXPECT_EQ(DirectLink(R"("dlink":"http://d.example/f")"), std::nullopt);
    EXPECT_EQ(DirectLink(R"(dlink\":\"http:\\/\\/d.example)"), std::nullopt);
    EXPECT_EQ(DirectLink(""), std::nullopt);
}

TEST(UpdateNotice, UnescapingRepeatsUntilNoEscapedSlashIsLeft)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(a\\/b)", "a/b"},
        {R"(\\\\/)", "/"}, // the "/" made of the last three characters completes another escape
        {R"(\\\/)", R"(\/)"},
        {R"(\/)", R"(\/)"},
        {R"(a\\b/)", R"(a\\b/)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnescapeLink(c.in), c.out) << c.in;
    // A GBK character whose second byte is a backslash is no backslash.
    const Text trail = Gbk("乗") + "\\/";
    // The GBK bytes of the character are 0x81 0x5C, so the text has a 0x5C that belongs to the
    // character just before the escape.
    ASSERT_EQ(trail, "\x81\x5C\x5C/");
    EXPECT_EQ(UnescapeLink(trail), trail);
}

TEST(UpdateNotice, FileNameIsOnlyEverAPlainName)
{
    const struct {
        const char* published; // UTF-8; made GBK
        const char16_t* name;  // null: refused
    } cases[] = {
        {"新版.rar", u"新版.rar"},
        {"KorrimPellorin 2.2.zip", u"KorrimPellorin 2.2.zip"},
        {"新乗.rar", u"新乗.rar"}, // a GBK trail byte 0x5C is no backslash
        {"..rar", u"..rar"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"../新版.rar", nullptr},
        {"sub/新版.rar", nullptr},
        {"/etc/passwd", nullptr},
        {"..\\新版.rar", nullptr},
        {"C:\\Tools\\新版.rar", nullptr},
    };
    for (const auto& c : cases) {
        // Takes GBK bytes and returns the name decoded to QString, or nullopt when any separator,
        // drive prefix or dot name makes it more than a plain name.
        const std::optional<QString> name = PlainFileName(Gbk(c.published));
        if (c.name == nullptr)
            EXPECT_EQ(name, std::nullopt) << c.published;
        else
            EXPECT_EQ(name, QString::fromUtf16(c.name)) << c.published;
    }
    // PublishedFileName returns the raw GBK bytes and needs the closing "-"; without it the name
    // is nullopt.
    EXPECT_EQ(PublishedFileName(Gbk("文件名：新版.rar-")), Gbk("新版.rar"));
    EXPECT_EQ(PublishedFileName(Gbk("文件名：新版.rar")), std::nullopt);
}

} // namespace
} // namespace pellorin::update
