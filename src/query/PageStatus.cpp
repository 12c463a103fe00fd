#include "query/PageStatus.h"

#include "query/ResultPage.h"
#include "text/GbkCodec.h"
#include "text/TextSearch.h"

#include <array>

namespace pellorin::query {

namespace {

// What the engine writes on a page that found nothing.
const text::Text& NoResultsText()
{
    static const text::Text text = text::Utf8ToGbk("很抱歉，没有找到", /*composeMarks=*/false);
    return text;
}

} // namespace

std::string_view PageStatusWord(PageStatus status)
{
    switch (status) {
    case PageStatus::Results:
        return "ok";
    case PageStatus::NoResults:
        return "none";
    case PageStatus::Blocked:
        return "blocked";
    case PageStatus::Failed:
        return "failed";
    case PageStatus::Unrecognised:
        return "unrecognised";
    case PageStatus::Unread:
        break;
    }
    return {};
}

bool MentionsVerification(std::string_view text)
{
    static const std::array<text::Text, 3> marks = {
        "wappass.baidu.com", text::Utf8ToGbk("百度安全验证", /*composeMarks=*/false), "antispider"};
    for (const text::Text& mark : marks) {
        if (text::FindText(text, mark, 0, /*caseSensitive=*/false) != text::kNotFound)
            return true;
    }
    return false;
}

PageStatus ClassifyPage(const ResultPage& page, std::string_view redirect)
{
    if (MentionsVerification(redirect))
        return PageStatus::Blocked;
    if (page.Page().empty())
        return PageStatus::Failed;
    // Result blocks outweigh everything else: a result page may well mention antispider.
    if (page.HasResultBlocks())
        return PageStatus::Results;
    if (text::FindText(page.Page(), NoResultsText(), 0, /*caseSensitive=*/true) != text::kNotFound)
        return PageStatus::NoResults;
    if (MentionsVerification(page.Page()))
        return PageStatus::Blocked;
    return PageStatus::Unrecognised;
}

} // namespace pellorin::query
