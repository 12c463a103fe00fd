// The shared queue on a PostgreSQL server of the benchmark's own:
// - what it adds to each keyword (claim, heartbeat, write), against the 0.5 s a keyword costs
//   one address at the default pace (300 ms interval and 200 ms a submission);
// - 200,000 keywords submitted, and claims a second with all of them waiting;
// - two pellorin-cli workers of two addresses (proxies) each draining a run of 40 keywords at an
//   interval of 500 ms, against a quarter of one address's bound (40 x 0.7 s / 4 = 7 s).
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "shared/PostgresQueue.h"
#include "web/Encodings.h"

#include "support/PostgresServer.h"
#include "support/ProxyServers.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>

// Runs every benchmark against one test::PostgresServer that Server() starts on first use and
// keeps for the whole process, each benchmark taking a fresh database from it by name so it never
// sees another's jobs. The first three benchmarks call Submit, Claim, Heartbeat and Complete on a
// PostgresQueue in the benchmark's own thread. The last submits through the same class, then
// starts pellorin-cli processes with posix_spawn and waits for them to exit, so the database is
// the only state the benchmark and the workers share. The environ declaration is what the children
// inherit as their environment.
extern char** environ;

namespace {

using namespace pellorin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

test::PostgresServer& Server()
{
    // A function-local static, built once on the first call and torn down at exit, so the server's
    // start-up cost is paid once.
    static test::PostgresServer server;
    return server;
}

std::string FreshDatabase(const std::string& name)
{
    return Server().FreshDatabase(name);
}

std::vector<text::Text> Keywords(int count)
{
    std::vector<text::Text> keywords;
    keywords.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        keywords.push_back("kw" + std::to_string(k));
    return keywords;
}

const queue::RunRequest kRequest{false, {"site.example"}, true};
const queue::JobOutcome kOutcome{"ok", "", {"7"}, "http://site.example/landing/7", {}};

void BM_QueueCostPerKeyword(benchmark::State& state)
{
    shared::PostgresQueue queue(FreshDatabase("cost"));
    // Iterations(500) fixes max_iterations at 500, so exactly one job is submitted per iteration
    // and each Claim below finds one; jobs.at(0) throws if none came back.
    queue.Submit(kRequest, Keywords(static_cast<int>(state.max_iterations)));
    const auto start = Clock::now();
    for (auto _ : state) {
        const auto jobs = queue.Claim("w", 1, 120s);
        queue.Heartbeat("w", 120s);
        queue.Complete(jobs.at(0).id, kOutcome);
    }
    // The whole loop is timed and then divided, so each keyword's figure includes all three round
    // trips. For example, 500 iterations in 1.5 s give 3 ms, or a share of 0.006 of the 500 ms
    // pacing.
    const double keywordMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["keyword_ms"] = keywordMs;
    state.counters["share_of_pacing"] = keywordMs / 500.0;
}
BENCHMARK(BM_QueueCostPerKeyword)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_Submit200000Keywords(benchmark::State& state)
{
    const std::vector<text::Text> keywords = Keywords(200'000);
    for (auto _ : state) {
        // Only Submit is timed; creating the database is not.
        state.PauseTiming();
        shared::PostgresQueue queue(FreshDatabase("submit"));
        state.ResumeTiming();
        queue.Submit(kRequest, keywords);
    }
}
BENCHMARK(BM_Submit200000Keywords)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ClaimsWith200000Waiting(benchmark::State& state)
{
    shared::PostgresQueue queue(FreshDatabase("claims"));
    queue.Submit(kRequest, Keywords(200'000));
    queue.Submit(kRequest, Keywords(1'000)); // a second run, whose places interleave with the first's
    // At most 4 jobs a claim over 2000 iterations is 8,000 of the 201,000 submitted, so the queue
    // stays full throughout.
    for (auto _ : state)
        benchmark::DoNotOptimize(queue.Claim("w", 4, 120s));
    // kIsRate divides the iteration count by the elapsed seconds, giving claims per second.
    state.counters["claims_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClaimsWith200000Waiting)->Iterations(2000)->Unit(benchmark::kMillisecond);

pid_t Spawn(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // arguments[0] becomes argv[0] only; the program run is always the PELLORIN_CLI path.
    if (::posix_spawn(&pid, PELLORIN_CLI, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

void BM_TwoWorkersOfTwoAddresses(benchmark::State& state)
{
    constexpr int kKeywords = 40;
    constexpr std::chrono::milliseconds kInterval{500};
    fake::FakeEngine engine;
    std::vector<text::Text> keywords;
    for (int i = 0; i < kKeywords; ++i) {
        const text::Text keyword = "kw" + std::to_string(i);
        keywords.push_back(keyword);
        const std::string rawWd = web::UrlEncodeUtf8(keyword, true, true);
        engine.SetPage(rawWd, fake::BuildResultPage(fake::MakeLinkedEntries(engine, {"site.example"}, 10, rawWd), "q"));
    }
    test::ProxyServer a(test::ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    test::ProxyServer b(test::ProxyServer::Kind::Tinyproxy, "127.0.0.3");
    test::ProxyServer c(test::ProxyServer::Kind::Microsocks, "127.0.0.4");
    test::ProxyServer d(test::ProxyServer::Kind::Microsocks, "127.0.0.5");
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string first = (folder / "pellorin-bench-proxies-1").string();
    const std::string second = (folder / "pellorin-bench-proxies-2").string();
    std::ofstream(first) << a.Url() << "\n" << c.Url() << "\n";
    std::ofstream(second) << b.Url() << "\n" << d.Url("socks5h") << "\n";

    double seconds = 0;
    for (auto _ : state) {
        const std::string store = FreshDatabase("workers");
        {
            shared::PostgresQueue queue(store);
            queue.Submit(kRequest, keywords);
        }
        const auto start = Clock::now();
        std::vector<pid_t> workers;
        // One worker per proxy file, each given two addresses and two threads ("-t 2");
        // "--until-idle" makes it exit once no job is left.
        for (const std::string& proxies : {first, second}) {
            workers.push_back(Spawn({"pellorin-cli", "worker", "--store", store, "-e", engine.BaseUrl(), "-i",
                std::to_string(kInterval.count()), "-t", "2", "--proxies", proxies, "--until-idle", "-q"}));
        }
        for (const pid_t pid : workers) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        engine.ClearRequests();
    }
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    // 40 × (0.2 + 0.5) / 4 = 7 s, the same bound as with four proxies in one process.
    const double quarterOfOneAddress = kKeywords * (0.2 + std::chrono::duration<double>(kInterval).count()) / 4;
    state.counters["wall_s"] = seconds;
    state.counters["quarter_bound_s"] = quarterOfOneAddress;
    state.counters["times_quarter_bound"] = seconds / quarterOfOneAddress;
}
BENCHMARK(BM_TwoWorkersOfTwoAddresses)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
