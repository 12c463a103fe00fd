#include "lists/KeywordImport.h"

#include "lists/ResultsTable.h"
#include "regex/RegexObject.h"
#include "text/GbkText.h"

#include <string>

namespace pellorin::lists {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Only the space character, as the keyword box's own trimming does: tabs, line breaks and
// full-width spaces stay.
std::string_view TrimOuterSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One CR LF at the beginning and one at the end go first, once each.
std::string_view WithoutOuterLineBreaks(std::string_view text)
{
    if (text.starts_with(kLineBreak))
        text.remove_prefix(kLineBreak.size());
    if (text.ends_with(kLineBreak))
        text.remove_suffix(kLineBreak.size());
    return text;
}

// What the pattern engine's \s matches: ASCII white space only.
constexpr bool IsWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

Text RemoveBlankLines(std::string_view text)
{
    text = WithoutOuterLineBreaks(text);
    Text kept;
    kept.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += text::CharLengthAt(text, pos)) {
        if (text[pos] != '\n')
            continue;
        // White space is single-byte, so the run steps byte by byte; a lead byte ends it.
        std::size_t runEnd = pos + 1;
        std::size_t lastCr = std::string_view::npos;
        while (runEnd < text.size() && IsWhiteSpace(text[runEnd])) {
            if (text[runEnd] == '\r')
                lastCr = runEnd;
            ++runEnd;
        }
        if (lastCr == std::string_view::npos) {
            // Every LF inside the run sees the same run's rest, without a CR either.
            pos = runEnd - 1;
            continue;
        }
        kept.append(text.substr(copied, pos - copied));
        copied = lastCr + 1;
        pos = lastCr;
    }
    kept.append(text.substr(copied));
    return kept;
}

Text RemoveBlankLinesByRegex(std::string_view text)
{
    text = WithoutOuterLineBreaks(text);
    regex::RegexObject regex;
    regex.Search("\\n\\s*\\r", text);
    return regex.ReplaceMatches("");
}

std::vector<Text> KeywordPieces(std::string_view keywordText)
{
    const Text cleaned = RemoveBlankLines(keywordText);
    const std::string_view rest = TrimOuterSpaces(cleaned);

    // One pass over the characters: a search per line would read the whole rest of the text
    // each time under a sanitizer's memmem, a million times for a million lines.
    std::vector<Text> pieces;
    std::size_t begin = 0;
    for (std::size_t pos = 0; pos < rest.size(); pos += text::CharLengthAt(rest, pos)) {
        if (rest[pos] == '\r' && pos + 1 < rest.size() && rest[pos + 1] == '\n') {
            pieces.emplace_back(rest.substr(begin, pos - begin));
            begin = pos + kLineBreak.size();
            ++pos; // onto the LF, which the step passes
        }
    }
    if (begin < rest.size())
        pieces.emplace_back(rest.substr(begin));
    return pieces;
}

void ImportKeywords(ResultsTable& table, std::string_view keywordText)
{
    table.Clear();
    std::vector<Text> pieces = KeywordPieces(keywordText);
    table.ReserveRows(static_cast<int>(pieces.size()));
    for (std::size_t i = 0; i < pieces.size(); ++i)
        table.AppendRow({std::to_string(i + 1), std::move(pieces[i])});
}

} // namespace pellorin::lists
