#include "query/SiteQueries.h"

#include "query/KeywordPages.h"
#include "query/LandingPageResolver.h"
#include "query/PageStatus.h"
#include "query/QueryEnvironment.h"
#include "query/ResultPage.h"
#include "tasks/TaskControl.h"

#include <algorithm>
#include <optional>

namespace pellorin::query {

namespace {

// The status of the row is that of the keyword's first page; an AI answer is looked for there.
bool WriteFirstPage(int row, const KeywordPages& pages, const std::vector<Text>& sites, QueryEnvironment& environment,
    tasks::TaskControl& control)
{
    const ResultPage& page = pages.Page();
    const PageOutcome outcome = pages.Outcome();
    if (!control.Write([&] { environment.SetPageStatus(row, outcome); }))
        return false;
    if (!page.HasAiAnswer())
        return true;
    std::vector<bool> cited;
    cited.reserve(sites.size());
    for (const Text& site : sites)
        cited.push_back(page.AiAnswerCites(site));
    return control.Write([&] { environment.SetAiCitations(row, cited); });
}

// Whether a cell holds a rank: a number, not "-" nor empty.
bool IsRankText(std::string_view cell)
{
    return !cell.empty() && std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void SingleSiteQuery(int rowNumber, const Text& keyword, QueryEnvironment& environment, tasks::TaskControl& control)
{
    const int row = rowNumber - 1;
    auto setCell = [&](int column, const Text& text) {
        return control.Write([&] { environment.SetCell(row, column, text); });
    };

    for (int attempt = 1; attempt <= kLandingAttempts; ++attempt) {
        if (!control.Checkpoint())
            return;
        KeywordPages pages(keyword, /*followRedirects=*/false, environment, control);
        if (!pages.ReadFirst())
            return;
        // The settings the user may change during a run are read through the guarded write
        // too: an abandoned task reads nothing of a window that may be gone.
        Text domain;
        if (!control.Write([&] { domain = environment.SiteDomain(); }))
            return;
        if (!WriteFirstPage(row, pages, {domain}, environment, control))
            return;
        SiteRank rank = pages.RankOf(domain);
        while (!rank.present && pages.HasFurther()) {
            if (!pages.ReadNext())
                return;
            rank = pages.RankOf(domain);
        }
        // A later page that brought no results leaves the rank unknown, not absent: the row
        // takes that page's status, as if its first page had failed so.
        if (!rank.present && pages.Failure() && !control.Write([&] { environment.SetPageStatus(row, *pages.Failure()); }))
            return;

        if (!setCell(kRankColumn, rank.RankText()))
            return;
        bool landingPages = false;
        if (rank.present && !control.Write([&] { landingPages = environment.LandingPagesWanted(); }))
            return;
        if (!rank.present || !landingPages) {
            setCell(kLandingColumn, Text(kNoLanding));
            return;
        }
        if (rank.place == 0) {
            setCell(kLandingColumn, Text()); // mentioned before the first block: no block has id 0, now or later
            return;
        }

        // Read from the page where the site was found.
        const ResultTarget target = pages.Page().TargetOfRank(rank);
        if (!target.ownAddress.empty()) {
            setCell(kLandingColumn, target.ownAddress); // the block names its address: nothing to ask
            return;
        }
        if (target.link.empty())
            continue; // the page may come back whole next time
        const Text landing = LandingPageResolver(target.link, control, pages.Route().proxy);
        setCell(kLandingColumn, landing);
        return;
    }
    setCell(kLandingColumn, Text());
}

void MultiSiteQuery(int rowNumber, const Text& keyword, std::shared_ptr<const SiteList> sites,
    QueryEnvironment& environment, tasks::TaskControl& control)
{
    if (!control.Checkpoint())
        return;
    KeywordPages pages(keyword, /*followRedirects=*/true, environment, control);
    if (!pages.ReadFirst())
        return;
    const int row = rowNumber - 1;
    if (!WriteFirstPage(row, pages, *sites, environment, control))
        return;

    // A row asked again (its last attempt ended on a page without results) keeps the ranks that
    // attempt found: only the other sites are looked for.
    std::vector<Text> ranks(sites->size(), "-");
    std::size_t found = 0;
    if (!control.Write([&] {
            for (std::size_t k = 0; k < sites->size(); ++k) {
                Text earlier = environment.WrittenCell(row, static_cast<int>(k) + 2);
                if (IsRankText(earlier)) {
                    ranks[k] = std::move(earlier);
                    ++found;
                }
            }
        }))
        return;
    for (;;) {
        for (std::size_t k = 0; k < sites->size(); ++k) {
            if (ranks[k] != "-")
                continue;
            const SiteRank rank = pages.RankOf((*sites)[k]);
            if (rank.present) {
                ranks[k] = rank.RankText();
                ++found;
            }
        }
        if (found == sites->size() || !pages.HasFurther())
            break;
        if (!pages.ReadNext())
            return;
    }
    if (found < sites->size() && pages.Failure() &&
        !control.Write([&] { environment.SetPageStatus(row, *pages.Failure()); }))
        return;
    for (std::size_t k = 0; k < sites->size(); ++k) {
        const int column = static_cast<int>(k) + 2;
        if (!control.Write([&] { environment.SetCell(row, column, ranks[k]); }))
            return;
    }
}

} // namespace pellorin::query
