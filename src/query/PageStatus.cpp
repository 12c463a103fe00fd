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

FailureReason FailureReasonOf(web::ErrorKind error)
{
    switch (error) {
    case web::ErrorKind::None:
        return FailureReason::Empty;
    case web::ErrorKind::Timeout:
        return FailureReason::Timeout;
    case web::ErrorKind::Connect:
        return FailureReason::Connect;
    case web::ErrorKind::Proxy:
        return FailureReason::Proxy;
    case web::ErrorKind::Tls:
        return FailureReason::Tls;
    case web::ErrorKind::TooLarge:
        return FailureReason::TooLarge;
    case web::ErrorKind::Cancelled:
    case web::ErrorKind::HttpStatus:
    case web::ErrorKind::BodyRefused:
    case web::ErrorKind::Network:
        break;
    }
    return FailureReason::Network;
}

} // namespace pellorin::query
