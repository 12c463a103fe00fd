#include "query/SiteQueries.h"

#include "query/KeywordPages.h"
#include "query/LandingPageResolver.h"
#include "query/PageStatus.h"
#include "query/QueryEnvironment.h"
#include "query/ResultPage.h"
#include "tasks/TaskControl.h"

#include <optional>

namespace pellorin::query {

namespace {

// The status of the row is that of the keyword's first page; an AI answer is looked for there.
bool WriteFirstPage(int row, const KeywordPages& pages, const std::vector<Text>& sites, QueryEnvironment& environment,
    tasks::TaskControl& control)
{
    const ResultPage& page = pages.Page();
    const FetchedPage& fetched = pages.Fetched();
    const PageStatus status = ClassifyPage(page, fetched.redirect);
    FailureReason reason = FailureReason::None;
    if (status == PageStatus::Failed)
        reason = fetched.noUsableProxy ? FailureReason::NoUsableProxy : FailureReasonOf(fetched.error);
    const PageOutcome outcome(status, reason);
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
        SiteRank rank = pages.Page().RankOf(domain);
        while (!rank.present && pages.HasFurther()) {
            if (!pages.ReadNext())
                return;
            rank = pages.Page().RankOf(domain);
        }

        if (!setCell(kRankColumn, rank.RankText()))
            return;
        bool landingPages = false;
        if (rank.present && !control.Write([&] { landingPages = environment.LandingPagesWanted(); }))
            return;
        if (!rank.present || !landingPages) {
            setCell(kLandingColumn, Text(kNoLanding));
            return;
        }
        if (rank.rank == 0) {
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

    std::vector<std::string> ranks(sites->size(), "-");
    std::size_t found = 0;
    for (;;) {
        for (std::size_t k = 0; k < sites->size(); ++k) {
            if (ranks[k] != "-")
                continue;
            const SiteRank rank = pages.Page().RankOf((*sites)[k]);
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
    for (std::size_t k = 0; k < sites->size(); ++k) {
        const int column = static_cast<int>(k) + 2;
        if (!control.Write([&] { environment.SetCell(row, column, ranks[k]); }))
            return;
    }
}

} // namespace pellorin::query
