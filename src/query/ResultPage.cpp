#include "query/ResultPage.h"

#include "text/AsciiCase.h"
#include "text/GbkCodec.h"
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
constexpr std::array<std::string_view, 5> kAfterResults = {"<div id=\"rs\"", "<div id=\"rs_new\"",
    "<div id=\"page\"", "<div id=\"content_bottom\"", "<div id=\"foot\""};
constexpr std::string_view kPager = "<div id=\"page\"";
constexpr std::string_view kBlockMarker = " srcid=\"";
constexpr std::string_view kOwnAddress = " mu=\"";
constexpr std::string_view kTemplate = " tpl=\"";
// What an AI answer leaves of itself in the page as read: a block marker with the answer's id,
// so that the numbering stays the engine's, and nothing a site could be found in.
constexpr std::string_view kAiAnswerStub = "<div class=\"result-op\" srcid=\"\"";
// The class name of the engine's ads.
constexpr std::string_view kAdClass = "EC_result";
constexpr std::string_view kPageNumber = "pn=";

const Text& NextPageText()
{
    static const Text text = text::Utf8ToGbk("下一页", /*composeMarks=*/false);
    return text;
}

// The opening tag around a position (0-based) inside it: from the '<' before to the '>'
// behind ('<' and '>' never occur inside a GBK character).
std::string_view TagAround(std::string_view page, std::size_t inside)
{
    const std::size_t open = page.rfind('<', inside);
    const std::size_t from = open == std::string_view::npos ? 0 : open;
    const std::size_t close = page.find('>', inside);
    return page.substr(from, close == std::string_view::npos ? std::string_view::npos : close + 1 - from);
}

// The value of an attribute (name with its leading blank and its =", as in " id=\"") of a tag;
// "" when the tag has none.
std::string_view AttributeOf(std::string_view tag, std::string_view name)
{
    return text::TextBetweenView(tag, name, "\"", 1, /*caseSensitive=*/true);
}

// The decimal number a text holds whole; 0 for anything else.
long long NumberOf(std::string_view digits)
{
    if (digits.empty() || digits.size() > 12)
        return 0;
    long long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

Text TemplateOf(std::string_view tag)
{
    return text::TextBetween(tag, kTemplate, "\"", 1, /*caseSensitive=*/true);
}

bool IsAiAnswerTag(std::string_view tag)
{
    const Text name = TemplateOf(tag);
    return name == "new_baikan_index" || name.starts_with("ai_");
}

bool IsPagerTag(std::string_view tag)
{
    return TemplateOf(tag) == "app/page";
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The element that an opening tag at tagStart opens, up to the end of its closing tag, counting
// the elements of the same name nested in it; npos when it is never closed.
std::size_t ElementEnd(std::string_view page, std::size_t tagStart, std::size_t tagEnd)
{
    std::size_t nameEnd = tagStart + 1;
    while (nameEnd < tagEnd && !IsBlank(page[nameEnd]) && page[nameEnd] != '>' && page[nameEnd] != '/')
        ++nameEnd;
    const std::string name(page.substr(tagStart + 1, nameEnd - tagStart - 1));
    if (name.empty())
        return std::string_view::npos;
    int depth = 1;
    for (std::size_t at = page.find('<', tagEnd); at != std::string_view::npos; at = page.find('<', at + 1)) {
        const bool closing = at + 1 < page.size() && page[at + 1] == '/';
        const std::size_t nameAt = at + (closing ? 2 : 1);
        if (page.size() - nameAt <= name.size() || page.compare(nameAt, name.size(), name) != 0)
            continue;
        const char after = page[nameAt + name.size()];
        if (after != '>' && !IsBlank(after) && after != '/')
            continue;
        depth += closing ? -1 : 1;
        if (depth == 0) {
            const std::size_t close = page.find('>', nameAt);
            return close == std::string_view::npos ? page.size() : close + 1;
        }
    }
    return std::string_view::npos;
}

// The emphasis tag (<b>, </b>, <em>, </em>, in any letter case) that starts at pos: its
// length, or 0. '<' never occurs inside a GBK character, so a byte scan finds only tags.
std::size_t EmphasisTagAt(std::string_view page, std::size_t pos)
{
    std::size_t at = pos + 1;
    if (at < page.size() && page[at] == '/')
        ++at;
    for (const std::string_view name : {std::string_view("b>"), std::string_view("em>")}) {
        if (page.size() - at >= name.size() &&
            std::equal(name.begin(), name.end(), page.begin() + static_cast<std::ptrdiff_t>(at),
                [](char n, char c) { return n == text::AsciiLower(c); }))
            return at + name.size() - pos;
    }
    return 0;
}

// The page with its emphasis tags taken out, in place: the page is read as it came, without
// a copy of half a megabyte.
Text WithoutEmphasis(Text&& page)
{
    std::size_t kept = page.find('<');
    if (kept == Text::npos)
        return std::move(page);
    for (std::size_t at = kept; at < page.size();) {
        const std::size_t length = page[at] == '<' ? EmphasisTagAt(page, at) : 0;
        if (length != 0) {
            at += length;
            continue;
        }
        const std::size_t next = page.find('<', at + 1);
        const std::size_t end = next == Text::npos ? page.size() : next;
        if (kept != at) // moved forward over what was taken out; what is still to read lies behind
            std::copy(page.begin() + static_cast<std::ptrdiff_t>(at), page.begin() + static_cast<std::ptrdiff_t>(end),
                page.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += end - at;
        at = end;
    }
    page.resize(kept);
    return std::move(page);
}

long long SearchStart(std::string_view page)
{
    const long long leftColumn = text::FindText(page, kLeftColumn, 0, /*caseSensitive=*/true);
    return leftColumn == text::kNotFound ? 0 : leftColumn;
}

// Where the results end (1-based), searched from a position: the result count, else the
// first of the sections that follow the results, else one past the page's end.
long long ResultsEnd(std::string_view page, long long from)
{
    long long end = text::FindText(page, kResultsEnd, from, /*caseSensitive=*/true);
    if (end == text::kNotFound) {
        end = static_cast<long long>(page.size()) + 1;
        for (const std::string_view marker : kAfterResults) {
            const long long at = text::FindText(page, marker, from, /*caseSensitive=*/true);
            if (at != text::kNotFound)
                end = std::min(end, at);
        }
    }
    return end;
}

std::string_view ResultsRegion(std::string_view page, long long resultsStart)
{
    if (resultsStart == text::kNotFound)
        return {};
    const long long from = resultsStart + static_cast<long long>(kResultsStart.size());
    const long long end = ResultsEnd(page, from);
    return page.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(end - from));
}

// The page without the engine's ads of its results column: every element whose class holds
// EC_result, from its opening tag to its closing one (an ad never closed runs to the next block).
Text WithoutAds(Text page)
{
    const std::size_t searchFrom = static_cast<std::size_t>(std::max<long long>(SearchStart(page), 1) - 1);
    std::size_t at = page.find(kAdClass, searchFrom);
    if (at == Text::npos)
        return page;
    Text out;
    out.reserve(page.size());
    std::size_t copied = 0;
    for (; at != Text::npos; at = page.find(kAdClass, std::max(at + 1, copied))) {
        // Inside the class attribute of an opening tag: a '<' before with no '>' between.
        const std::size_t open = page.rfind('<', at);
        if (open == Text::npos || open < copied || page.find('>', open) < at)
            continue;
        const std::size_t tagEnd = page.find('>', at);
        if (tagEnd == Text::npos)
            break;
        const std::string_view tag = std::string_view(page).substr(open, tagEnd + 1 - open);
        const std::string_view classes = AttributeOf(tag, " class=\"");
        const std::size_t inTag = at - open;
        const std::size_t classAt = classes.data() ? static_cast<std::size_t>(classes.data() - tag.data()) : 0;
        if (!classes.data() || inTag < classAt || inTag >= classAt + classes.size())
            continue;
        std::size_t end = ElementEnd(page, open, tagEnd + 1);
        if (end == std::string_view::npos) {
            const long long next = text::FindText(page, kBlockMarker, static_cast<long long>(tagEnd) + 2, false);
            end = next == text::kNotFound ? static_cast<std::size_t>(ResultsEnd(page, static_cast<long long>(tagEnd) + 2) - 1)
                                          : static_cast<std::size_t>(TagAround(page, static_cast<std::size_t>(next - 1)).data() - page.data());
            end = std::max(end, tagEnd + 1);
        }
        out.append(page, copied, open - copied);
        copied = end;
    }
    if (copied == 0)
        return page;
    out.append(page, copied);
    return out;
}

// The page with every AI answer's block cut down to its stub; what the answers held goes to
// aiAnswer. A block runs from its opening tag to the next block's, or to the end of the results.
Text WithoutAiAnswers(Text page, Text& aiAnswer, bool& hasAiAnswer)
{
    const long long resultsStart = text::FindText(page, kResultsStart, SearchStart(page), /*caseSensitive=*/true);
    if (resultsStart == text::kNotFound)
        return page;
    Text out;
    std::size_t copied = 0;
    long long marker = text::FindText(page, kBlockMarker, resultsStart, /*caseSensitive=*/false);
    while (marker != text::kNotFound) {
        const std::string_view tag = TagAround(page, static_cast<std::size_t>(marker - 1));
        const long long next =
            text::FindText(page, kBlockMarker, marker + static_cast<long long>(kBlockMarker.size()), false);
        if (!IsAiAnswerTag(tag)) {
            marker = next;
            continue;
        }
        const std::size_t tagStart = static_cast<std::size_t>(tag.data() - page.data());
        const std::size_t contentStart = tagStart + tag.size();
        std::size_t contentEnd = static_cast<std::size_t>(ResultsEnd(page, static_cast<long long>(contentStart) + 1) - 1);
        if (next != text::kNotFound) {
            const std::string_view nextTag = TagAround(page, static_cast<std::size_t>(next - 1));
            contentEnd = std::min(contentEnd, static_cast<std::size_t>(nextTag.data() - page.data()));
        }
        contentEnd = std::clamp(contentEnd, contentStart, page.size());
        hasAiAnswer = true;
        aiAnswer.append(page, contentStart, contentEnd - contentStart);
        out.append(page, copied, tagStart - copied);
        out += kAiAnswerStub;
        if (const std::string_view id = AttributeOf(tag, " id=\""); NumberOf(id) > 0)
            out.append(" id=\"").append(id).append("\"");
        out += '>';
        copied = contentEnd;
        marker = next;
        while (marker != text::kNotFound && static_cast<std::size_t>(marker - 1) < copied)
            marker = text::FindText(page, kBlockMarker, marker + static_cast<long long>(kBlockMarker.size()), false);
    }
    if (copied == 0)
        return page;
    out.append(page, copied);
    return out;
}

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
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

bool IsPlaceholderAddress(std::string_view address)
{
    const std::size_t scheme = address.find("://");
    std::string_view host = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#:"));
    const Text lower = text::AsciiLowered(host);
    if (lower == "nourl.ubs.baidu.com")
        return true;
    constexpr std::string_view kEngine = ".baidu.com";
    if (!lower.ends_with(kEngine))
        return false;
    const std::string_view labels = std::string_view(lower).substr(0, lower.size() - kEngine.size());
    const std::size_t dot = labels.find('.');
    return dot != std::string_view::npos && IsDigits(labels.substr(0, dot)) && dot + 1 < labels.size() &&
        labels.find('.', dot + 1) == std::string_view::npos;
}

Text DecodeAttributeValue(std::string_view value)
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    Text out;
    out.reserve(value.size());
    std::size_t copied = 0;
    for (std::size_t at = value.find('&'); at != std::string_view::npos; at = value.find('&', at + 1)) {
        const std::size_t semicolon = value.find(';', at + 1);
        if (semicolon == std::string_view::npos || semicolon - at > 8)
            continue;
        const std::string_view name = value.substr(at + 1, semicolon - at - 1);
        int decoded = -1;
        for (const auto& [entity, c] : kNamed) {
            if (name == entity)
                decoded = c;
        }
        if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            int number = 0;
            bool valid = !digits.empty();
            for (const char c : digits) {
                const int digit = c >= '0' && c <= '9' ? c - '0'
                    : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                     : -1;
                valid = valid && digit >= 0 && number < 0x80;
                number = number * (hex ? 16 : 10) + std::max(digit, 0);
            }
            // Only ASCII: a GBK text holds other characters as two bytes of its own.
            if (valid && number > 0 && number < 0x80)
                decoded = number;
        }
        if (decoded < 0)
            continue;
        out.append(value.substr(copied, at - copied));
        out.push_back(static_cast<char>(decoded));
        copied = semicolon + 1;
        at = semicolon;
    }
    out.append(value.substr(copied));
    return out;
}

std::string SearchUrl(std::string_view searchBase, std::string_view keyword)
{
    return std::string(searchBase) + "/s?wd=" + web::UrlEncodeUtf8(keyword, true, true) + "&rn=100";
}

ResultPage::ResultPage(Text page, PagePlace place)
    : m_page(WithoutAiAnswers(WithoutAds(WithoutEmphasis(std::move(page))), m_aiAnswer, m_hasAiAnswer))
    , m_searchFrom(SearchStart(m_page))
    , m_resultsStart(text::FindText(m_page, kResultsStart, m_searchFrom, /*caseSensitive=*/true))
    , m_region(ResultsRegion(m_page, m_resultsStart))
{
    ReadBlocks(place);
    m_nextPage = ReadNextPage();
}

void ResultPage::ReadBlocks(PagePlace place)
{
    std::vector<long long> ids; // the engine's id of each block, 0 where it has none
    for (long long at = text::FindText(m_region, kBlockMarker, 0, false); at != text::kNotFound;
         at = text::FindText(m_region, kBlockMarker, at + static_cast<long long>(kBlockMarker.size()), false)) {
        const std::size_t inPage =
            static_cast<std::size_t>(m_region.data() - m_page.data()) + static_cast<std::size_t>(at - 1);
        const std::string_view tag = TagAround(m_page, inPage);
        m_blockCount += !IsPagerTag(tag);
        ids.push_back(NumberOf(AttributeOf(tag, " id=\"")));
    }
    // A first page counts its own blocks; a further page whose ids run past its pn numbers them
    // as the engine does, a block without an id following the one before.
    m_numberedById = place.pn == 0 ||
        std::any_of(ids.begin(), ids.end(), [&](long long id) { return id > place.pn; });
    const bool byId = place.pn > 0 && m_numberedById;
    m_numberBeforeBlocks = place.pn == 0 ? 0 : place.resultsBefore;
    m_blockNumbers.reserve(ids.size());
    for (std::size_t k = 0; k < ids.size(); ++k) {
        long long number = place.resultsBefore + static_cast<long long>(k) + 1;
        if (place.pn == 0)
            number = static_cast<long long>(k) + 1;
        else if (byId)
            number = ids[k] > 0 ? ids[k] : (k == 0 ? place.pn : m_blockNumbers.back()) + 1;
        m_blockNumbers.push_back(number);
    }
}

std::optional<std::optional<long long>> ResultPage::ReadNextPage() const
{
    const long long pager = text::FindText(m_page, kPager, m_searchFrom, /*caseSensitive=*/true);
    if (pager == text::kNotFound)
        return std::nullopt;
    for (long long at = text::FindText(m_page, NextPageText(), pager, true); at != text::kNotFound;
         at = text::FindText(m_page, NextPageText(), at + 1, true)) {
        // A link's text: an <a ...> opened before it and not closed since.
        const std::string_view before =
            std::string_view(m_page).substr(static_cast<std::size_t>(pager - 1), static_cast<std::size_t>(at - pager));
        const std::size_t open = before.rfind("<a");
        const std::size_t close = before.rfind("</a");
        if (open == std::string_view::npos || open + 2 >= before.size() ||
            !(before[open + 2] == '>' || IsBlank(before[open + 2])) ||
            (close != std::string_view::npos && close > open))
            continue;
        const std::string_view link = before.substr(open, before.find('>', open) - open);
        const Text address = DecodeAttributeValue(FirstHref(link));
        // The pn parameter of the link's query.
        const std::size_t query = address.find('?');
        for (std::size_t p = query == Text::npos ? Text::npos : address.find(kPageNumber, query);
             p != Text::npos; p = address.find(kPageNumber, p + 1)) {
            if (address[p - 1] != '?' && address[p - 1] != '&')
                continue;
            const std::size_t end = std::min(address.find('&', p), address.find('#', p));
            const std::string_view digits =
                std::string_view(address).substr(p + kPageNumber.size(), end == Text::npos ? Text::npos : end - p - kPageNumber.size());
            if (const long long number = NumberOf(digits); number > 0 || digits == "0")
                return std::optional<long long>(number);
            break;
        }
        return std::optional<long long>();
    }
    return std::nullopt;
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
    result.place = text::CountLiteral(result.head, kBlockMarker, /*caseSensitive=*/false);
    result.present = text::FindText(m_region, site, 0, /*caseSensitive=*/false) != text::kNotFound;
    if (result.place == 0)
        result.number = m_numberBeforeBlocks;
    else if (static_cast<std::size_t>(result.place) <= m_blockNumbers.size())
        result.number = m_blockNumbers[static_cast<std::size_t>(result.place) - 1];
    else // a mention past the results: the site is absent, the count goes on
        result.number = (m_blockNumbers.empty() ? m_numberBeforeBlocks : m_blockNumbers.back()) + result.place -
            static_cast<long long>(m_blockNumbers.size());
    return result;
}

std::string_view ResultPage::BlockTagAt(long long markerAt) const
{
    return TagAround(m_page, static_cast<std::size_t>(markerAt - 1));
}

ResultTarget ResultPage::TargetOfRank(const SiteRank& rank) const
{
    ResultTarget target;
    if (m_resultsStart == text::kNotFound)
        return target;
    // The block is found by its own opening tag: elements inside a block (the AI answer's
    // entries among them) carry ids of their own, which may equal a later block's. Where the
    // page's ids are not the engine's numbering (a further page numbered from 1 again), only
    // the place counts.
    const std::string id = " id=\"" + std::to_string(rank.number) + "\"";
    std::string_view byId, byPlace;
    long long place = 0;
    for (long long at = text::FindText(m_page, kBlockMarker, m_resultsStart, false); at != text::kNotFound;
         at = text::FindText(m_page, kBlockMarker, at + static_cast<long long>(kBlockMarker.size()), false)) {
        const std::string_view tag = BlockTagAt(at);
        if (++place == rank.place)
            byPlace = tag;
        if (m_numberedById && text::FindText(tag, id, 0, /*caseSensitive=*/true) != text::kNotFound) {
            byId = tag;
            break;
        }
        if (!m_numberedById && byPlace.data())
            break;
    }
    const std::string_view tag = byId.data() ? byId : byPlace;
    if (!tag.data())
        return target;
    // The opening tag is read in the page, not in the head: a site mentioned in the mu
    // attribute itself ends the head inside it.
    target.ownAddress = DecodeAttributeValue(text::TextBetweenView(tag, kOwnAddress, "\"", 1, true));
    if (IsPlaceholderAddress(target.ownAddress))
        target.ownAddress.clear();
    if (!target.ownAddress.empty())
        return target;
    // The link is cut in the head, from the block's tag on (the head itself starts inside the
    // first block's tag).
    if (!rank.head.data())
        return target;
    const std::ptrdiff_t tagInHead = std::max<std::ptrdiff_t>(tag.data() - rank.head.data(), 0);
    if (tagInHead >= static_cast<std::ptrdiff_t>(rank.head.size()))
        return target;
    const std::string_view block = rank.head.substr(static_cast<std::size_t>(tagInHead));
    const long long targetAt = text::FindText(block, "target=", 0, /*caseSensitive=*/true);
    if (targetAt != text::kNotFound)
        target.link = FirstHref(block.substr(0, static_cast<std::size_t>(targetAt - 1)));
    return target;
}

bool ResultPage::HasResultBlocks() const
{
    return text::FindText(m_region, kBlockMarker, 0, /*caseSensitive=*/false) != text::kNotFound;
}

bool ResultPage::AiAnswerCites(std::string_view site) const
{
    return m_hasAiAnswer && text::FindText(m_aiAnswer, site, 0, /*caseSensitive=*/false) != text::kNotFound;
}

} // namespace pellorin::query
