#include "query/KeywordPages.h"

#include "query/QueryEnvironment.h"
#include "query/PageStatus.h"
#include "tasks/TaskControl.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pellorin::query {

namespace {

constexpr std::chrono::milliseconds kAfterPageRead{200};

// A request that failed because of its proxy goes again through the next usable one, this
// many times in all. Once every proxy of the run is failing, the pool ends the tries sooner: a
// request then tries each proxy whose rest is over once at most, and waits for no rest.
constexpr int kMostProxyTries = 8;

} // namespace

KeywordPages::KeywordPages(
    Text keyword, bool followRedirects, QueryEnvironment& environment, tasks::TaskControl& control)
    : m_keyword(std::move(keyword))
    , m_followRedirects(followRedirects)
    , m_environment(environment)
    , m_control(control)
{
}

KeywordPages::~KeywordPages() = default;

bool KeywordPages::ReadFirst()
{
    return Read(SearchUrl(m_environment.SearchBase(), m_keyword), {});
}

long long KeywordPages::NextPageNumber() const
{
    return m_page ? m_page->NextPageNumber().value_or(m_resultsRead) : 0;
}

bool KeywordPages::HasFurther() const
{
    // A link back to a page read already, or to one past the top 100, is not followed.
    const long long next = NextPageNumber();
    return m_page && !m_failure && m_status == PageStatus::Results && m_page->BlockCount() > 0 &&
        m_page->HasNextPage() && m_resultsRead < kResultsWanted && next > m_pn && next < kResultsWanted;
}

bool KeywordPages::ReadNext()
{
    if (!m_environment.BeforeFurtherRequest(m_control) || !m_control.Checkpoint())
        return false;
    const long long pn = NextPageNumber();
    return Read(SearchUrl(m_environment.SearchBase(), m_keyword) + "&pn=" + std::to_string(pn), {pn, m_resultsRead});
}

SiteRank KeywordPages::RankOf(std::string_view site) const
{
    SiteRank rank = m_page->RankOf(site);
    if (!IsFirst() && rank.number > kResultsWanted)
        rank.present = false;
    return rank;
}

bool KeywordPages::Read(std::string url, PagePlace place)
{
    // Each request takes the run's next route; one that failed because of its proxy goes again
    // through the next.
    std::vector<std::size_t> tried;
    for (int tries = 1;; ++tries) {
        std::optional<query::Route> route = m_environment.TakeRoute(m_control, tried);
        if (!route || !m_control.Checkpoint())
            return false;
        if (route->noUsableProxy) {
            // No proxy left to try: the page fails for want of one, whatever the last try brought.
            m_fetched = FetchedPage{};
            m_fetched.noUsableProxy = true;
            m_route = query::Route{};
            break;
        }
        m_route = std::move(*route);
        m_fetched = FetchResultPage(url, m_followRedirects, m_control, m_environment.RequestTimeout(), m_route.proxy);
        if (m_route.IsDirect() || m_fetched.proxyFailure.empty() || m_control.IsAbandoned())
            break;
        m_environment.RouteEnded(m_route, RouteEnd::ProxyFailed, m_fetched.proxyFailure);
        tried.push_back(static_cast<std::size_t>(m_route.proxyIndex));
        if (tries == kMostProxyTries)
            break;
    }
    // The body goes into the page as read: half a megabyte not copied once more.
    m_page = std::make_unique<const ResultPage>(std::move(m_fetched.text), place);
    m_status = ClassifyPage(*m_page, m_fetched.redirect);
    if (!m_route.IsDirect() && m_fetched.proxyFailure.empty())
        m_environment.RouteEnded(m_route, m_status == PageStatus::Blocked ? RouteEnd::Blocked : RouteEnd::Carried, {});
    m_pn = place.pn;
    ++m_pagesRead;
    if (m_pagesRead == 1) {
        m_resultsRead = m_page->BlockCount();
    } else if (m_status == PageStatus::Results) {
        // A block the page shares with the one before (the same engine number) counts once.
        const std::vector<long long>& numbers = m_page->BlockNumbers();
        if (!numbers.empty())
            m_resultsRead = std::max(m_resultsRead, *std::max_element(numbers.begin(), numbers.end()));
    } else if (IsMissingResultPage(m_status)) {
        m_failure = Outcome();
    }
    return m_control.Delay(kAfterPageRead);
}

PageOutcome KeywordPages::Outcome() const
{
    if (m_status != PageStatus::Failed)
        return m_status;
    return {m_status, m_fetched.noUsableProxy ? FailureReason::NoUsableProxy : FailureReasonOf(m_fetched.error)};
}

} // namespace pellorin::query
