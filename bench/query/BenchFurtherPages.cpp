// Requests per keyword when the engine serves fewer results a page than asked: page sizes 100,
// 50, 20 and 10, the site at rank 5, at rank 45, or absent, with a first page as long as the step
// or 3 results longer (as the engine's often are). "requests" must equal "least", the fewest the
// paging rule allows: the pages up to the site's, or up to 100 results when absent.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "query/SiteQueries.h"
#include "tasks/TaskControl.h"
#include "web/Encodings.h"

#include "support/RecordingEnvironment.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pellorin;

void BM_RequestsPerKeyword(benchmark::State& state)
{
    const auto pageSize = static_cast<std::size_t>(state.range(0));
    const auto position = static_cast<std::size_t>(state.range(1)); // 0: absent
    const auto firstExtra = static_cast<std::size_t>(state.range(2));
    fake::FakeEngine engine;
    engine.SetPageSize(pageSize, firstExtra);
    std::vector<std::string> domains(150, "other.example");
    if (position > 0)
        domains[position - 1] = "site.example";
    const std::string keyword = "kw";
    engine.SetResults(web::UrlEncodeUtf8(keyword, true, true), fake::MakeLinkedEntries(engine, domains, 150));

    std::size_t requests = 0;
    for (auto _ : state) {
        engine.ClearRequests();
        test::RecordingEnvironment environment(engine.BaseUrl(), "site.example", /*landing=*/false);
        tasks::TaskControl control;
        query::SingleSiteQuery(1, keyword, environment, control);
        requests = engine.Requests().size();
    }
    const std::size_t reach = position > 0 ? position : 100;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["least"] = static_cast<double>(reach <= pageSize + firstExtra ? 1 : (reach + pageSize - 1) / pageSize);
}
BENCHMARK(BM_RequestsPerKeyword)
    ->ArgNames({"page_size", "rank", "first_extra"})
    ->ArgsProduct({{100, 50, 20, 10}, {5, 45, 0}, {0, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
