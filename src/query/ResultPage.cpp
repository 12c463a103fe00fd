#include "query/ResultPage.h"

#include "text/TextSearch.h"
#include "web/Encodings.h"

#include <algorithm>
#include <array>

namespace pellorin::query {

namespace {

constexpr std::string_view kLeftColumn = "<div id=\"content_left\"";
constexpr std::string_view kResultsStart = "class=\"result";
constexpr std::string_view kResultsEnd = "<span class=\"nums\"";
// What follows the results on pages without a count behind them.
constexpr std::array<std::string_view, 4> kAfterResults = {
    "<div id=\"rs\"", "<div id=\"page\"", "<div id=\"content_bottom\"", "<div id=\"foot\""};
constexpr std::string_view kBlockMarker = " srcid=\"";
constexpr std::string_view kOwnAddress = " mu=\"";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The emphasis tag (<b>, </b>, <em>, </em>, in any letter case) that starts at pos: its
// length, or 0. '<' never occurs inside a GBK character, so a byte scan finds only tags.
std::size_t EmphasisTagAt(std::string_view page, std::size_t pos)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    std::size_t at = pos + 1;
    if (at < page.size() && page[at] == '/')
        ++at;
    for (const std::string_view name : {std::string_view("b>"), std::string_view("em>")}) {
        if (page.size() - at >= name.size() &&
            std::equal(name.begin(), name.end(), page.begin() + static_cast<std::ptrdiff_t>(at),
                [&](char n, char c) { return n == lower(c); }))
            return at + name.size() - pos;
    }
    return 0;
}

Text WithoutEmphasis(std::string_view page)
{
    Text out;
    out.reserve(page.size());
    std::size_t copied = 0;
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (const std::size_t length = EmphasisTagAt(page, at)) {
            out.append(page.substr(copied, at - copied));
            copied = at + length;
            at = copied - 1;
        }
    }
    out.append(page.substr(copied));
    return out;
}

long long SearchStart(std::string_view page)
{
    const long long leftColumn = text::FindText(page, kLeftColumn, 0, /*caseSensitive=*/true);
    return leftColumn == text::kNotFound ? 0 : leftColumn;
}

std::string_view ResultsRegion(std::string_view page, long long resultsStart)
{
    if (resultsStart == text::kNotFound)
        return {};
    const long long from = resultsStart + static_cast<long long>(kResultsStart.size());
    long long end = text::FindText(page, kResultsEnd, from, /*caseSensitive=*/true);
    if (end == text::kNotFound) {
        end = static_cast<long long>(page.size()) + 1;
        for (const std::string_view marker : kAfterResults) {
            const long long at = text::FindText(page, marker, from, /*caseSensitive=*/true);
            if (at != text::kNotFound)
                end = std::min(end, at);
        }
    }
    return page.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(end - from));
}

// The value of the first href attribute of a piece of a tag, written href="…" or with blanks
// around the "=" (href = "…"); "" when there is none.
Text FirstHref(std::string_view piece)
{
    constexpr std::string_view kName = "href";
    for (long long at = text::FindText(piece, kName, 0, /*caseSensitive=*/true); at != text::kNotFound;
         at = text::FindText(piece, kName, at + 1, /*caseSensitive=*/true)) {
        std::size_t i = static_cast<std::size_t>(at - 1) + kName.size();
        while (i < piece.size() && IsBlank(piece[i]))
            ++i;
        if (i == piece.size() || piece[i] != '=')
            continue;
        ++i;
        while (i < piece.size() && IsBlank(piece[i]))
            ++i;
        if (i == piece.size() || piece[i] != '"')
            continue;
        const std::size_t close = piece.find('"', i + 1);
        return close == std::string_view::npos ? Text() : Text(piece.substr(i + 1, close - i - 1));
    }
    return {};
}

} // namespace

std::string SearchUrl(std::string_view searchBase, std::string_view keyword)
{
    return std::string(searchBase) + "/s?wd=" + web::UrlEncodeUtf8(keyword, true, true) + "&rn=100";
}

ResultPage::ResultPage(std::string_view page)
    : m_page(WithoutEmphasis(page))
    , m_searchFrom(SearchStart(m_page))
    , m_resultsStart(text::FindText(m_page, kResultsStart, m_searchFrom, /*caseSensitive=*/true))
    , m_region(ResultsRegion(m_page, m_resultsStart))
{
}

SiteRank ResultPage::RankOf(std::string_view site) const
{
    SiteRank result;
    // Domain names have no letter case: the head ends at the site's first mention in any
    // case, by the same rule as presence.
    if (m_resultsStart != text::kNotFound) {
        const long long from = m_resultsStart + static_cast<long long>(kResultsStart.size());
        const long long at = text::FindText(m_page, site, from, /*caseSensitive=*/false);
        if (at != text::kNotFound && at > from)
            result.head = std::string_view(m_page).substr(static_cast<std::size_t>(from - 1),
                static_cast<std::size_t>(at - from));
    }
    result.rank = text::CountLiteral(result.head, kBlockMarker, /*caseSensitive=*/false);
    result.present = text::FindText(m_region, site, 0, /*caseSensitive=*/false) != text::kNotFound;
    return result;
}

ResultTarget ResultPage::TargetOfRank(const SiteRank& rank) const
{
    ResultTarget target;
    const std::string id = " id=\"" + std::to_string(rank.rank) + "\"";
    // The opening tag is read in the page, not in the head: a site mentioned in the mu
    // attribute itself ends the head inside it.
    const long long at =
        m_resultsStart == text::kNotFound ? text::kNotFound : text::FindText(m_page, id, m_resultsStart, true);
    if (at != text::kNotFound) {
        const std::string_view rest = std::string_view(m_page).substr(static_cast<std::size_t>(at - 1) + id.size());
        target.ownAddress = text::TextBetween(rest.substr(0, rest.find('>')), kOwnAddress, "\"", 1, true);
        if (!target.ownAddress.empty())
            return target;
    }
    target.link = FirstHref(text::TextBetweenView(rank.head, id, "target=", 0, /*caseSensitive=*/true));
    return target;
}

bool ResultPage::HasResultBlocks() const
{
    return text::FindText(m_region, kBlockMarker, 0, /*caseSensitive=*/false) != text::kNotFound;
}

} // namespace pellorin::query
