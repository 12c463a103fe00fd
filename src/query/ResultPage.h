#pragma once

#include "text/GbkText.h"

#include <string>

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
    long long rank = 0;    // result blocks up to the site's first mention (letter case ignored)
    std::string_view head; // the page from the first result to that mention; valid while its page lives

    // "-" when absent, else the rank in decimal.
    std::string RankText() const { return present ? std::to_string(rank) : "-"; }
};

// Where a ranked result leads, as its block tells.
struct ResultTarget {
    Text ownAddress; // the block's own address (its mu attribute): the landing page itself
    Text link;       // else the block's link, to be resolved; "" when none can be cut
};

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
class ResultPage {
public:
    explicit ResultPage(std::string_view page);
    ResultPage(const ResultPage&) = delete; // the ranks it gives out point into it
    ResultPage& operator=(const ResultPage&) = delete;

    SiteRank RankOf(std::string_view site) const;

    // Where the result block of this rank leads: the block whose opening tag carries
    // id="rank". Its mu attribute is its own address; else its link is the first href (with
    // or without blanks around "=") between that id and the next "target=" in the head.
    ResultTarget TargetOfRank(const SiteRank& rank) const;

    // Whether the results region holds a result block.
    bool HasResultBlocks() const;

    // The page as read: decoded, emphasis tags removed.
    std::string_view Page() const { return m_page; }

private:
    const Text m_page;
    const long long m_searchFrom;    // where the search for the first result starts (1-based)
    const long long m_resultsStart;  // the first result's class attribute (1-based), or kNotFound
    const std::string_view m_region; // from the first result to the end of the results
};

} // namespace pellorin::query
