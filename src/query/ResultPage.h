#pragma once

#include "text/GbkText.h"

#include <optional>
#include <string>
#include <vector>

namespace pellorin::query {

using text::Text;

// Where the search engine answers. It has served search over HTTPS since 2015; its plain
// HTTP answer is a redirect, which a single-site query does not follow.
inline constexpr std::string_view kDefaultSearchBase = "https://www.baidu.com";

// The search address for a keyword on a search base such as kDefaultSearchBase.
std::string SearchUrl(std::string_view searchBase, std::string_view keyword);

// Where a site stands on a result page.
struct SiteRank {
    bool present = false;  // the site occurs in the results region (letter case ignored)
    long long place = 0;   // result blocks of the page up to the site's first mention (letter case ignored)
    long long number = 0;  // the rank among all the keyword's results: the place on a first page
    std::string_view head; // the page from the first result to that mention; valid while its page lives

    // "-" when absent, else the rank among all the keyword's results, in decimal.
    std::string RankText() const { return present ? std::to_string(number) : "-"; }
};

// Where a result page stands among the pages of its keyword.
struct PagePlace {
    long long pn = 0;            // the engine's pn parameter of the page: 0 for the first page
    long long resultsBefore = 0; // the distinct results read on the keyword's earlier pages
};

// Where a ranked result leads, as its block tells.
struct ResultTarget {
    Text ownAddress; // the block's own address (its mu attribute): the landing page itself
    Text link;       // else the block's link, to be resolved; "" when none can be cut
};

// Whether the engine's own address stands in a block's mu only to fill it, leading nowhere:
// the host nourl.ubs.baidu.com, or a card's host of the form <number>.<card name>.baidu.com.
bool IsPlaceholderAddress(std::string_view address);

// The text with the HTML character references of an attribute value decoded (&amp; &lt; &gt;
// &quot; &#39; and numeric references of ASCII characters); anything else stays as written.
Text DecodeAttributeValue(std::string_view value);

// A decoded result page, read for the rank of one site after another.
//
// The engine's pages have changed shape over the years, and the reading holds for the old
// and the new alike. Emphasis tags go first, since the engine bolds the query's words inside
// a displayed address (www.<b>key668.cn</b>). The results start at the first result block of
// the left column (content_left) when the page has one: the right-hand column comes before it
// in the source of today's pages, and its blocks are no results. They end at the result count
// ("<span class="nums"") of the classic pages; today's pages show their count above the
// results, so there the region ends at the first of the sections that follow the results
// (related searches, pager, bottom, foot), or at the end of the page.
//
// Today's pages open with the engine's AI answer: a block that quotes other sites and links
// them. It keeps its place in the numbering, but what it holds is no result: its content
// never makes a site present nor ends a head, and is read only to tell whether it cites a site.
// The engine's ads (elements whose class holds EC_result: numbered from 3001 at the top, without
// a number between the results) are no results either, and take no place at all: they are cut
// from the page as read.
//
// A page past the first of a keyword knows its place among the keyword's pages. The engine
// numbers its blocks across pages (the page at pn=30 holds ids 31 to 40, whatever the first
// page held), so where a further page's block ids run past its pn, a block's number is its id;
// elsewhere the place counts on from the results read before.
class ResultPage {
public:
    explicit ResultPage(Text page, PagePlace place = {});
    ResultPage(const ResultPage&) = delete; // the ranks it gives out point into it
    ResultPage& operator=(const ResultPage&) = delete;

    SiteRank RankOf(std::string_view site) const;

    // Where the result block of this rank leads: the block whose own opening tag (the one
    // carrying srcid) carries the id of the rank among all results, or else the block at the
    // rank's place on the page. Its mu attribute, decoded, is its own address unless it is
    // a placeholder; else its link is the first href (with or without blanks around "=")
    // between its opening tag and the next "target=" in the head.
    ResultTarget TargetOfRank(const SiteRank& rank) const;

    // Whether the results region holds a result block.
    bool HasResultBlocks() const;
    // The result blocks of the results region (the engine's cards among them, the pager's
    // block not).
    long long BlockCount() const { return m_blockCount; }
    // Whether the pager (<div id="page") holds a link whose text is 下一页.
    bool HasNextPage() const { return m_nextPage.has_value(); }
    // The pn of that link's address (decoded), when it has one.
    std::optional<long long> NextPageNumber() const { return m_nextPage.value_or(std::nullopt); }

    // The numbers of the page's blocks among the keyword's results, in page order.
    const std::vector<long long>& BlockNumbers() const { return m_blockNumbers; }

    // Whether the page has the engine's AI answer, and whether that answer names the site
    // (letter case ignored).
    bool HasAiAnswer() const { return m_hasAiAnswer; }
    bool AiAnswerCites(std::string_view site) const;

    // The page as read: decoded, emphasis tags removed.
    std::string_view Page() const { return m_page; }

private:
    // The opening tag of the block at a position (1-based) of a block marker.
    std::string_view BlockTagAt(long long markerAt) const;
    void ReadBlocks(PagePlace place);
    std::optional<std::optional<long long>> ReadNextPage() const;

    Text m_aiAnswer; // what the AI answer holds; set before m_page is made
    bool m_hasAiAnswer = false;
    const Text m_page;
    const long long m_searchFrom;    // where the search for the first result starts (1-based)
    const long long m_resultsStart;  // the first result's class attribute (1-based), or kNotFound
    const std::string_view m_region; // from the first result to the end of the results
    long long m_blockCount = 0;
    std::vector<long long> m_blockNumbers;
    long long m_numberBeforeBlocks = 0; // the number of a mention before the first block
    bool m_numberedById = true;         // the page's block ids are the engine's numbering
    std::optional<std::optional<long long>> m_nextPage; // a 下一页 link, and its pn
};

} // namespace pellorin::query
