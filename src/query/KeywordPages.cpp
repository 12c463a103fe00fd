#include "query/KeywordPages.h"

#include "query/QueryEnvironment.h"
#include "query/PageStatus.h"
#include "tasks/TaskControl.h"

namespace pellorin::query {

namespace {

constexpr std::chrono::milliseconds kAfterPageRead{200};

// A request that failed because of its proxy goes again through the next usable one, this
// many times in all; the rests between make the tries of a dead list minutes apart.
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
    for (int tries = 1;; ++tries) {
        std::optional<query::Route> route = m_environment.TakeRoute(m_control);
        if (!route || !m_control.Checkpoint())
            return false;
        m_route = std::move(*route);
        m_fetched = FetchResultPage(url, m_followRedirects, m_control, m_environment.RequestTimeout(), m_route.proxy);
        if (m_route.IsDirect() || m_fetched.proxyFailure.empty() || m_control.IsAbandoned())
            break;
        m_environment.RouteEnded(m_route, RouteEnd::ProxyFailed, m_fetched.proxyFailure);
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
