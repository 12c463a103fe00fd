#include "query/SiteQueries.h"

#include "query/FetchPageText.h"
#include "query/LandingPageResolver.h"
#include "query/PageStatus.h"
#include "query/QueryEnvironment.h"
#include "query/ResultPage.h"
#include "tasks/TaskControl.h"

namespace pellorin::query {

namespace {

constexpr std::chrono::milliseconds kAfterPageRead{200};

FetchedPage FetchKeywordPage(
    const Text& keyword, bool followRedirects, QueryEnvironment& environment, tasks::TaskControl& control)
{
    return FetchResultPage(
        SearchUrl(environment.SearchBase(), keyword), followRedirects, control, environment.RequestTimeout());
}

bool WritePageStatus(int row, const ResultPage& page, const FetchedPage& fetched, QueryEnvironment& environment,
    tasks::TaskControl& control)
{
    const PageStatus status = ClassifyPage(page, fetched.redirect);
    const PageOutcome outcome(
        status, status == PageStatus::Failed ? FailureReasonOf(fetched.error) : FailureReason::None);
    return control.Write([&] { environment.SetPageStatus(row, outcome); });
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
        const FetchedPage fetched = FetchKeywordPage(keyword, /*followRedirects=*/false, environment, control);
        const ResultPage page(fetched.text);
        if (!control.Delay(kAfterPageRead))
            return;
        if (!WritePageStatus(row, page, fetched, environment, control))
            return;

        const SiteRank rank = page.RankOf(environment.SiteDomain());
        if (!setCell(kRankColumn, rank.RankText()))
            return;
        if (!rank.present || !environment.LandingPagesWanted()) {
            setCell(kLandingColumn, Text(kNoLanding));
            return;
        }
        if (rank.rank == 0) {
            setCell(kLandingColumn, Text()); // mentioned before the first block: no block has id 0, now or later
            return;
        }

        const ResultTarget target = page.TargetOfRank(rank);
        if (!target.ownAddress.empty()) {
            setCell(kLandingColumn, target.ownAddress); // the block names its address: nothing to ask
            return;
        }
        if (target.link.empty())
            continue; // the page may come back whole next time
        const Text landing = LandingPageResolver(target.link, control);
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
    const FetchedPage fetched = FetchKeywordPage(keyword, /*followRedirects=*/true, environment, control);
    const ResultPage page(fetched.text);
    if (!control.Delay(kAfterPageRead))
        return;

    const int row = rowNumber - 1;
    if (!WritePageStatus(row, page, fetched, environment, control))
        return;
    for (std::size_t k = 0; k < sites->size(); ++k) {
        const std::string rank = page.RankOf((*sites)[k]).RankText();
        const int column = static_cast<int>(k) + 2;
        if (!control.Write([&] { environment.SetCell(row, column, rank); }))
            return;
    }
}

} // namespace pellorin::query
