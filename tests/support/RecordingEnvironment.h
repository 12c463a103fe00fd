#pragma once

#include "query/QueryEnvironment.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pellorin::test {

// A run's side of the query tasks for tests: settings that tests change at will, and every
// cell write and page status recorded.
class RecordingEnvironment : public query::QueryEnvironment {
public:
    explicit RecordingEnvironment(std::string searchBase, text::Text domain = {}, bool landing = false)
        : m_searchBase(std::move(searchBase))
        , m_domain(std::move(domain))
        , m_landing(landing)
    {
    }

    text::Text SiteDomain() override
    {
        std::lock_guard lock(m_mutex);
        return m_domain;
    }
    bool LandingPagesWanted() override
    {
        std::lock_guard lock(m_mutex);
        return m_landing;
    }
    std::string SearchBase() override { return m_searchBase; }
    void SetCell(int row, int column, const text::Text& text) override
    {
        std::lock_guard lock(m_mutex);
        m_cells[{row, column}] = text;
        ++m_writes;
    }

    text::Text WrittenCell(int row, int column) override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_cells.find({row, column});
        return it == m_cells.end() ? text::Text() : it->second;
    }

    void SetPageStatus(int row, query::PageOutcome page) override
    {
        std::lock_guard lock(m_mutex);
        m_pages[row] = page;
    }

    void SetDomain(text::Text domain)
    {
        std::lock_guard lock(m_mutex);
        m_domain = std::move(domain);
    }
    void SetLanding(bool landing)
    {
        std::lock_guard lock(m_mutex);
        m_landing = landing;
    }
    std::chrono::milliseconds RequestTimeout() override
    {
        std::lock_guard lock(m_mutex);
        return m_timeout;
    }
    void SetRequestTimeout(std::chrono::milliseconds timeout)
    {
        std::lock_guard lock(m_mutex);
        m_timeout = timeout;
    }
    bool BeforeFurtherRequest(tasks::TaskControl&) override
    {
        std::lock_guard lock(m_mutex);
        ++m_furtherRequests;
        return !m_refuseFurther;
    }
    void SetAiCitations(int row, const std::vector<bool>& cited) override
    {
        std::lock_guard lock(m_mutex);
        m_aiCitations[row] = cited;
    }
    // Answers further requests with a stop from now on.
    void RefuseFurtherRequests()
    {
        std::lock_guard lock(m_mutex);
        m_refuseFurther = true;
    }
    // How often a task asked for a further page.
    int FurtherRequests() const
    {
        std::lock_guard lock(m_mutex);
        return m_furtherRequests;
    }
    // The AI citations a task recorded for the row; none when it recorded none.
    std::optional<std::vector<bool>> AiCitationsOf(int row) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_aiCitations.find(row);
        return found == m_aiCitations.end() ? std::nullopt : std::optional(found->second);
    }
    // The text of a cell, or "<unset>" when no task wrote it.
    text::Text Cell(int row, int column) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_cells.find({row, column});
        return found == m_cells.end() ? "<unset>" : found->second;
    }
    // The page status a task recorded for the row; Unread when none did.
    query::PageStatus PageStatusOf(int row) const { return PageOutcomeOf(row).status; }
    query::PageOutcome PageOutcomeOf(int row) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_pages.find(row);
        return found == m_pages.end() ? query::PageOutcome() : found->second;
    }
    // Cell writes; page statuses do not count.
    int Writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    mutable std::mutex m_mutex;
    const std::string m_searchBase;
    text::Text m_domain;
    bool m_landing;
    std::chrono::milliseconds m_timeout = QueryEnvironment::RequestTimeout();
    std::map<std::pair<int, int>, text::Text> m_cells;
    std::map<int, query::PageOutcome> m_pages;
    std::map<int, std::vector<bool>> m_aiCitations;
    int m_writes = 0;
    int m_furtherRequests = 0;
    bool m_refuseFurther = false;
};

} // namespace pellorin::test
