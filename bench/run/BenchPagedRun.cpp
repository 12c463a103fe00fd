// A run's wall time when every keyword takes further result pages: 20 keywords, 4 threads, an
// interval of 100 ms, an engine that serves 20 results a page and the site at rank 45 (three
// requests a keyword). The bound is the run's own pacing (200 ms and the interval a row), then
// the last keyword's three pages (200 ms after each, the interval before each further one),
// then the second the run waits before it stops the pool. The ratio shows what paging adds.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "tasks/TaskPool.h"
#include "web/Encodings.h"

#include "run/QueryRun.h"
#include "support/RunFixtures.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pellorin;
using Clock = std::chrono::steady_clock;

void BM_PagedRun(benchmark::State& state)
{
    constexpr int kKeywords = 20;
    constexpr double kInterval = 0.1;
    fake::FakeEngine engine;
    engine.SetPageSize(20);
    text::Text keywords;
    for (int i = 0; i < kKeywords; ++i) {
        const std::string keyword = "kw" + std::to_string(i);
        keywords += keyword + "\r\n";
        std::vector<std::string> domains(60, "other.example");
        domains[44] = "site.example";
        engine.SetResults(web::UrlEncodeUtf8(keyword, true, true),
            fake::MakeLinkedEntries(engine, domains, 60, std::to_string(i)));
    }
    run::RunPlan plan = test::TestPlan(engine.BaseUrl(), keywords);
    plan.interval = std::chrono::milliseconds(100);

    double seconds = 0;
    std::size_t requests = 0;
    for (auto _ : state) {
        engine.ClearRequests();
        test::TestRun t(/*longestWait=*/1'000'000); // real waits
        const auto began = Clock::now();
        t.run.Start(plan); // returns when the run is complete
        seconds = std::chrono::duration<double>(Clock::now() - began).count();
        requests = engine.Requests().size();
    }
    const double bound = kKeywords * (0.2 + kInterval) + 3 * 0.2 + 2 * kInterval + 1.0;
    state.counters["run_s"] = seconds;
    state.counters["bound_s"] = bound;
    state.counters["ratio"] = seconds / bound;
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_PagedRun)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
