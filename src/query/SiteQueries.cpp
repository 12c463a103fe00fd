#include "query/SiteQueries.h"

#include "query/FetchPageText.h"
#include "query/LandingPageResolver.h"
#include "query/PageStatus.h"
#include "query/QueryEnvironment.h"
#include "query/ResultPage.h"
#include "tasks/TaskControl.h"

#include <optional>

namespace pellorin::query {

namespace {

constexpr std::chrono::milliseconds kAfterPageRead{200};

// A request that failed because of its proxy goes again through the next usable one, this
// many times in all; the rests between make the tries of a dead list minutes apart.
constexpr int kMostProxyTries = 8;

struct RoutedPage {
    FetchedPage page;
    Route route;
};

// The search request of a keyword, through the run's next route. Nothing when the task was
// abandoned while it waited for a route.
std::optional<RoutedPage> FetchKeywordPage(
    const Text& keyword, bool followRedirects, QueryEnvironment& environment, tasks::TaskControl& control)
{
    for (int tries = 1;; ++tries) {
        std::optional<Route> route = environment.TakeRoute(control);
        if (!route || !control.Checkpoint())
            return std::nullopt;
        FetchedPage page = FetchResultPage(SearchUrl(environment.SearchBase(), keyword), followRedirects, control,
            environment.RequestTimeout(), route->proxy);
        if (route->IsDirect() || page.proxyFailure.empty() || control.IsAbandoned())
            return RoutedPage{std::move(page), std::move(*route)};
        environment.RouteEnded(*route, RouteEnd::ProxyFailed, page.proxyFailure);
        if (tries == kMostProxyTries)
            return RoutedPage{std::move(page), std::move(*route)};
    }
}

// Tells the run how the request through a proxy ended, once the page is read.
void TellRouteEnd(QueryEnvironment& environment, const RoutedPage& routed, PageStatus status)
{
    if (routed.route.IsDirect() || !routed.page.proxyFailure.empty())
        return; // direct, or the failure is told already
    environment.RouteEnded(routed.route, status == PageStatus::Blocked ? RouteEnd::Blocked : RouteEnd::Carried, {});
}

bool WritePageStatus(int row, const ResultPage& page, const RoutedPage& routed, QueryEnvironment& environment,
    tasks::TaskControl& control)
{
    const PageStatus status = ClassifyPage(page, routed.page.redirect);
    TellRouteEnd(environment, routed, status);
    const PageOutcome outcome(
        status, status == PageStatus::Failed ? FailureReasonOf(routed.page.error) : FailureReason::None);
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
        const std::optional<RoutedPage> routed =
            FetchKeywordPage(keyword, /*followRedirects=*/false, environment, control);
        if (!routed)
            return;
        const ResultPage page(routed->page.text);
        if (!control.Delay(kAfterPageRead))
            return;
        if (!WritePageStatus(row, page, *routed, environment, control))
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
        const Text landing = LandingPageResolver(target.link, control, routed->route.proxy);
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
    const std::optional<RoutedPage> routed = FetchKeywordPage(keyword, /*followRedirects=*/true, environment, control);
    if (!routed)
        return;
    const ResultPage page(routed->page.text);
    if (!control.Delay(kAfterPageRead))
        return;

    const int row = rowNumber - 1;
    if (!WritePageStatus(row, page, *routed, environment, control))
        return;
    for (std::size_t k = 0; k < sites->size(); ++k) {
        const std::string rank = page.RankOf((*sites)[k]).RankText();
        const int column = static_cast<int>(k) + 2;
        if (!control.Write([&] { environment.SetCell(row, column, rank); }))
            return;
    }
}

} // namespace pellorin::query
