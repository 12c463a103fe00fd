#pragma once

#include "query/FetchPageText.h"
#include "query/PageStatus.h"
#include "query/QueryEnvironment.h"
#include "query/ResultPage.h"

#include <memory>
#include <optional>
#include <string_view>

namespace pellorin::tasks {
class TaskControl;
}

namespace pellorin::query {

// How many results of a keyword a query reads at most: the top 100.
inline constexpr long long kResultsWanted = 100;

// The result pages of one keyword, read one after the other. The search asks for 100 results
// on one page, but the engine may serve fewer; then the next page is asked for, with the pn of
// the pager's own 下一页 link (the engine steps pn by its page size, which need not be the
// number of blocks a page shows), or the results read so far when the link has none. Pages are
// read while the one in hand shows a next page and covers fewer than the top 100 results; a
// result past them is no rank. Each further page is one more request, paced by the run.
//
// A further page that brings no results (the verification page, a failed request, a page that
// is no result page) ends the reading: the keyword's pages then failed, with that page's status.
class KeywordPages {
public:
    KeywordPages(Text keyword, bool followRedirects, QueryEnvironment& environment, tasks::TaskControl& control);
    ~KeywordPages();

    // Reads the first page. False when the task must end.
    bool ReadFirst();
    // Whether a further page is to be read: the last page was a result page that shows a next
    // page, and the top 100 results are not all read.
    bool HasFurther() const;
    // Reads the next page, after the run's pacing. False when the task must end.
    bool ReadNext();

    // Where a site stands on the page read last; on a further page, a result past the top 100
    // leaves the site absent.
    SiteRank RankOf(std::string_view site) const;
    // What the page read last came to: its status and, for a failed request, why.
    PageOutcome Outcome() const;
    // What ended the reading early: the outcome of a further page that brought no results.
    const std::optional<PageOutcome>& Failure() const { return m_failure; }

    // The page read last.
    const ResultPage& Page() const { return *m_page; }
    // The way the page read last came: its proxy carries the landing-page request too.
    const query::Route& Route() const { return m_route; }
    bool IsFirst() const { return m_pagesRead == 1; }

private:
    bool Read(std::string url, PagePlace place);
    long long NextPageNumber() const;

    const Text m_keyword;
    const bool m_followRedirects;
    QueryEnvironment& m_environment;
    tasks::TaskControl& m_control;
    FetchedPage m_fetched; // what the last request brought back; its text moves into m_page
    query::Route m_route;
    std::unique_ptr<const ResultPage> m_page;
    PageStatus m_status = PageStatus::Unread; // the page read last
    std::optional<PageOutcome> m_failure;
    long long m_pn = 0;          // the page read last
    long long m_resultsRead = 0; // the highest result number read so far
    int m_pagesRead = 0;
};

} // namespace pellorin::query
