// The memory of a run whose engine answers 50 MB for every fifth keyword, 8 tasks at once: the
// body limit keeps each answer below 8 MiB, so the peak stays near 8 x 16 MiB above the start,
// whatever the number of keywords; what a run leaves behind is its rows.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "tasks/TaskPool.h"
#include "web/Encodings.h"

#include "support/HeapInUse.h"
#include "support/RunFixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using namespace pellorin;

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FaultRunMemory(benchmark::State& state)
{
    const int keywords = static_cast<int>(state.range(0));
    fake::FakeEngine engine;
    text::Text fifty;
    for (int i = 0; i < 50; ++i) {
        const text::Text keyword = "kw" + std::to_string(i);
        fifty += keyword + "\r\n";
        const std::string rawWd = web::UrlEncodeUtf8(keyword, true, true);
        engine.SetPage(rawWd, fake::BuildResultPage(fake::MakeLinkedEntries(engine, {"site.example"}, 10, rawWd), "q"));
        if (i % 5 == 0) {
            fake::Behaviour huge;
            huge.generatedBodyBytes = 50u << 20;
            engine.SetKeywordBehaviour(rawWd, huge);
        }
    }

    const double residentBefore = PeakResidentMiB();
    std::size_t heapLeft = 0;
    for (auto _ : state) {
        run::RunPlan plan = test::TestPlan(engine.BaseUrl());
        for (int i = 0; i < keywords / 50; ++i)
            plan.keywords += fifty;
        plan.threads = 8;
        test::TestRun t(0);
        const std::size_t before = test::HeapInUse();
        t.run.Start(plan);
        engine.ClearRequests();
        heapLeft = test::HeapInUse() - before;
    }
    state.counters["peak_resident_MiB"] = PeakResidentMiB();
    state.counters["peak_growth_MiB"] = PeakResidentMiB() - residentBefore;
    state.counters["heap_left_B_per_keyword"] = static_cast<double>(heapLeft) / keywords;
}
BENCHMARK(BM_FaultRunMemory)->Arg(200)->Arg(800)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
