#include "cli/InputText.h"
#include "lists/KeywordImport.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pellorin::cli {
namespace {

using test::Gbk;
using test::Hex;

TEST(InputText, BecomesTheTextOfTheWindowsBox)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string text; // UTF-8 here, GBK in the result
        std::vector<int> linesNotInGbk;
    } cases[] = {
        {"Empty", "", "", {}},
        {"LineFeeds", "手机\n平板\n", "手机\r\n平板\r\n", {}},
        {"CrLf", "手机\r\n平板", "手机\r\n平板", {}},
        {"Mixed", "a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n", {}},
        {"LoneCrStays", "a\rb", "a\rb", {}},
        {"ByteOrderMarkGoes", "\xEF\xBB\xBF手机\n", "手机\r\n", {}},
        {"BlankLinesStayForTheImport", "\n\n  \n", "\r\n\r\n  \r\n", {}},
        // An emoji and a Hangul syllable have no GBK code; a question mark of the line's own is no warning.
        {"NotInGbk", "ok?\nsmile😀\n\n한\n", "ok?\r\nsmile?\r\n\r\n?\r\n", {2, 4}},
    };
    for (const auto& c : cases) {
        const InputText input = DecodeInputText(c.bytes);
        EXPECT_EQ(Hex(input.text), Hex(Gbk(c.text))) << c.name;
        EXPECT_EQ(input.linesNotInGbk, c.linesNotInGbk) << c.name;
        EXPECT_EQ(input.firstNulLine, 0) << c.name;
    }
}

TEST(InputText, BytesThatAreNotUtf8AreTakenAsGbk)
{
    const std::string gbk = Gbk("手机\n平板\r\n");
    const InputText input = DecodeInputText(gbk);
    EXPECT_EQ(Hex(input.text), Hex(Gbk("手机\r\n平板\r\n")));
    EXPECT_TRUE(input.linesNotInGbk.empty());
}

TEST(InputText, NulBytesAreFound)
{
    EXPECT_EQ(DecodeInputText(std::string("a\nb\0c\n", 6)).firstNulLine, 2);
    // UTF-16 with its byte-order mark: not UTF-8, and NUL bytes from the first line on.
    EXPECT_EQ(DecodeInputText(std::string("\xFF\xFE"
                                          "a\0\n\0",
                                  6))
                  .firstNulLine,
        1);
}

TEST(InputText, KeywordsThenFollowTheWindowsImportRules)
{
    // The same blank lines vanish whichever line ends the file has.
    const std::vector<Text> fromLf = lists::KeywordPieces(DecodeInputText("\n\nkw1\n\n \t\n  kw2  \n\n").text);
    const std::vector<Text> fromCrLf =
        lists::KeywordPieces(DecodeInputText("\r\n\r\nkw1\r\n\r\n \t\r\n  kw2  \r\n\r\n").text);
    EXPECT_EQ(fromLf, fromCrLf);
    EXPECT_EQ(fromLf, (std::vector<Text>{"", "kw1", "  kw2  "}));
}

TEST(InputText, ReadingFiles)
{
    const auto folder = std::filesystem::temp_directory_path() / ("pellorin-input-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "kw.txt", std::ios::binary) << "a\nb";

    std::string error;
    EXPECT_EQ(ReadInputFile((folder / "kw.txt").string(), error), "a\nb");
    EXPECT_FALSE(ReadInputFile((folder / "missing.txt").string(), error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(ReadInputFile(folder.string(), error));
    EXPECT_EQ(error, "Is a directory");
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace pellorin::cli
