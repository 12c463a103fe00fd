#include "query/KeywordPages.h"

#include "query/QueryEnvironment.h"
#include "tasks/TaskControl.h"

namespace pellorin::query {

namespace {

constexpr std::chrono::milliseconds kAfterPageRead{200};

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
    m_fetched = FetchResultPage(std::move(url), m_followRedirects, m_control, m_environment.RequestTimeout());
    m_page = std::make_unique<const ResultPage>(m_fetched.text, m_resultsRead);
    m_resultsRead += m_page->BlockCount();
    ++m_pagesRead;
    return m_control.Delay(kAfterPageRead);
}

} // namespace pellorin::query
