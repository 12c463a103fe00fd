#pragma once

#include "run/RunPlan.h"

#include <memory>
#include <vector>

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::run {

// The report list a run fills, kept by its front end (the window shows it in a view).
class RunReport {
public:
    virtual ~RunReport() = default;

    // Makes the list of the plan's mode ready and returns it: a multi-site list gets exactly its
    // first two columns and one column per site of the plan, then the rows are rebuilt from the
    // plan's keywords. Called once the tasks of an earlier run write nothing more. The list
    // must stay until the run's tasks have ended.
    virtual lists::ResultsTable& Prepare(const RunPlan& plan) = 0;
};

// The two report lists of a front end without views: the command line's, the tests'.
class ReportLists final : public RunReport {
public:
    ReportLists();

    lists::ResultsTable& Prepare(const RunPlan& plan) override;

    lists::ResultsTable& Table(RunMode mode);
    const lists::ResultsTable& Table(RunMode mode) const;

private:
    std::unique_ptr<lists::ResultsTable> m_singleSite;
    std::unique_ptr<lists::ResultsTable> m_multiSite;
};

// The column titles of the report lists (GBK).
const std::vector<Text>& SingleSiteColumnTitles();
const std::vector<Text>& MultiSiteColumnTitles(); // before the sites' columns

// Replaces the sites' columns of a multi-site list: its two first columns, then one per site.
void SetSiteColumns(lists::ResultsTable& table, const query::SiteList& sites);

} // namespace pellorin::run
