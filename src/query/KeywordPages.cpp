#include "query/KeywordPages.h"

#include "query/QueryEnvironment.h"
#include "query/PageStatus.h"
#include "tasks/TaskControl.h"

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
    return Read(SearchUrl(m_environment.SearchBase(), m_keyword));
}

bool KeywordPages::HasFurther() const
{
    return m_page && m_page->BlockCount() > 0 && m_page->BlockCount() < kResultsWanted && m_page->HasNextPage() &&
        m_resultsRead < kResultsWanted;
}

bool KeywordPages::ReadNext()
{
    if (!m_environment.BeforeFurtherRequest(m_control) || !m_control.Checkpoint())
        return false;
    return Read(SearchUrl(m_environment.SearchBase(), m_keyword) + "&pn=" + std::to_string(m_resultsRead));
}

bool KeywordPages::Read(std::string url)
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
    m_page = std::make_unique<const ResultPage>(m_fetched.text, m_resultsRead);
    if (!m_route.IsDirect() && m_fetched.proxyFailure.empty()) {
        const bool blocked = ClassifyPage(*m_page, m_fetched.redirect) == PageStatus::Blocked;
        m_environment.RouteEnded(m_route, blocked ? RouteEnd::Blocked : RouteEnd::Carried, {});
    }
    m_resultsRead += m_page->BlockCount();
    ++m_pagesRead;
    return m_control.Delay(kAfterPageRead);
}

} // namespace pellorin::query
