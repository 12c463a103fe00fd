#pragma once

#include "query/FetchPageText.h"
#include "query/QueryEnvironment.h"
#include "query/ResultPage.h"

#include <memory>

namespace pellorin::tasks {
class TaskControl;
}

namespace pellorin::query {

// How many results of a keyword a query reads at most: the top 100.
inline constexpr long long kResultsWanted = 100;

// The result pages of one keyword, read one after the other. The search asks for 100 results
// on one page, but the engine may serve fewer; then the next page is asked for (the same
// search with &pn=<results read so far>), as long as the page shows one and fewer than 100
// results have been read. Each further page is one more request, paced by the run.
class KeywordPages {
public:
    KeywordPages(Text keyword, bool followRedirects, QueryEnvironment& environment, tasks::TaskControl& control);
    ~KeywordPages();

    // Reads the first page. False when the task must end.
    bool ReadFirst();
    // Whether a further page is to be read: the last page held fewer than 100 blocks and shows
    // a next page, and fewer than 100 results have been read.
    bool HasFurther() const;
    // Reads the next page, after the run's pacing. False when the task must end.
    bool ReadNext();

    // The page read last, and what its request brought back.
    const ResultPage& Page() const { return *m_page; }
    const FetchedPage& Fetched() const { return m_fetched; }
    // The way the page read last came: its proxy carries the landing-page request too.
    const query::Route& Route() const { return m_route; }
    bool IsFirst() const { return m_pagesRead == 1; }

private:
    bool Read(std::string url);

    const Text m_keyword;
    const bool m_followRedirects;
    QueryEnvironment& m_environment;
    tasks::TaskControl& m_control;
    FetchedPage m_fetched;
    query::Route m_route;
    std::unique_ptr<const ResultPage> m_page;
    long long m_resultsRead = 0;
    int m_pagesRead = 0;
};

} // namespace pellorin::query
