/*
 * Decides what kind of page a search brought, and why a request that brought no page failed.
 * ClassifyPage checks the redirect address first, then the page in order: empty means failed,
 * result blocks beat any text, then the no-results phrase, then verification marks.
 * FailureReasonOf maps transport errors onto failure reasons.
 */
#include "query/PageStatus.h"

#include "query/ResultPage.h"
#include "text/GbkCodec.h"
#include "text/TextSearch.h"

#include <algorithm>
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

bool IsVerificationAddress(std::string_view address)
{
    static constexpr std::array<std::string_view, 2> kHosts = {"wappass.baidu.com", "seccaptcha.baidu.com"};
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t scheme = address.find("://");
    const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t pathStart = std::min(address.find('/', hostStart), address.size());
    std::string_view host = address.substr(hostStart, pathStart - hostStart);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host = host.substr(at + 1);
    host = host.substr(0, host.find(':'));
    const std::string_view path = address.substr(pathStart);
    for (const std::string_view name : kHosts) {
        // FindText positions start at 1, so a match at 1 with equal sizes means the whole host is
        // the name. A host such as x.wappass.baidu.com does not match here.
        const bool isHost = host.size() == name.size() && text::FindText(host, name, 0, /*caseSensitive=*/false) == 1;
        if (isHost || text::FindText(path, name, 0, /*caseSensitive=*/false) != text::kNotFound)
            return true;
    }
    return text::FindText(path, "antispider", 0, /*caseSensitive=*/false) != text::kNotFound;
}

PageStatus ClassifyPage(const ResultPage& page, std::string_view redirect)
{
    if (IsVerificationAddress(redirect))
        return PageStatus::Blocked;
    if (page.Page().empty())
        return PageStatus::Failed;
    // Result blocks outweigh everything else: a result page may well mention antispider.
    if (page.HasResultBlocks())
        return PageStatus::Results;
    // Checked before the verification marks, so a no-results page that mentions antispider still
    // counts as NoResults.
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
        // A cancel, an HTTP status error, a refused body and a general network error all end as
        // Network.
        break;
    }
    return FailureReason::Network;
}

} // namespace pellorin::query
