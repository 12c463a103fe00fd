#include "worker/RowOutcome.h"

#include "lists/ResultsTable.h"
#include "outcome/PageStatus.h"
#include "query/SiteQueries.h"

#include <array>

namespace pellorin::worker {

using text::Text;

namespace {

constexpr int kFirstSiteColumn = 2;

std::optional<outcome::PageStatus> StatusOfWord(std::string_view word)
{
    using outcome::PageStatus;
    for (const PageStatus status : {PageStatus::Results, PageStatus::NoResults, PageStatus::Blocked, PageStatus::Failed,
             PageStatus::Unrecognised}) {
        if (outcome::PageStatusWord(status) == word)
            return status;
    }
    return std::nullopt;
}

outcome::FailureReason ReasonOfWord(std::string_view word)
{
    using outcome::FailureReason;
    for (const FailureReason reason : {FailureReason::Timeout, FailureReason::Connect, FailureReason::Tls,
             FailureReason::TooLarge, FailureReason::Empty, FailureReason::Proxy, FailureReason::NoUsableProxy,
             FailureReason::Network}) {
        if (outcome::FailureReasonWord(reason) == word)
            return reason;
    }
    return FailureReason::None;
}

} // namespace

queue::JobOutcome RowOutcome(const lists::ResultsTable& table, int row, bool multiSite, std::size_t sites)
{
    queue::JobOutcome outcome;
    const outcome::PageOutcome page = table.PageOutcomeOf(row);
    outcome.page = std::string(outcome::PageStatusWord(page.status));
    outcome.reason = std::string(outcome::FailureReasonWord(page.reason));
    if (multiSite) {
        for (std::size_t k = 0; k < sites; ++k)
            outcome.ranks.push_back(table.Cell(row, kFirstSiteColumn + static_cast<int>(k)));
    } else {
        outcome.ranks.push_back(table.Cell(row, query::kRankColumn));
        outcome.landing = table.Cell(row, query::kLandingColumn);
    }
    if (const auto cited = table.AiCitationsOf(row))
        outcome.aiCited = *cited;
    return outcome;
}

void WriteRow(lists::ResultsTable& table, int row, bool multiSite, const queue::JobOutcome& outcome)
{
    if (const auto status = StatusOfWord(outcome.page))
        table.SetPageStatus(row, outcome::PageOutcome(*status, ReasonOfWord(outcome.reason)));
    if (multiSite) {
        for (std::size_t k = 0; k < outcome.ranks.size(); ++k)
            table.SetCell(row, kFirstSiteColumn + static_cast<int>(k), outcome.ranks[k]);
    } else {
        table.SetCell(row, query::kRankColumn, outcome.ranks.empty() ? Text("-") : outcome.ranks.front());
        table.SetCell(row, query::kLandingColumn, outcome.landing);
    }
    if (!outcome.aiCited.empty())
        table.SetAiCitations(row, outcome.aiCited);
}

} // namespace pellorin::worker
