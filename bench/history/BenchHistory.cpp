// What keeping the history costs: a run of 100,000 keywords for one site recorded as it goes
// (the cost on the thread that hands rows over, and the file's growth), and a keyword's series
// read back over 1,000 checks. Goals: under 1 s on the handing thread for the whole run, at most
// 15 MB of file per 100,000 results, a series in under 50 ms.
#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

using namespace pellorin::history;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Folder {
public:
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "pellorin-bench-history-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~Folder() { fs::remove_all(m_path); }
    fs::path File() const { return m_path / "history.sqlite"; }

private:
    fs::path m_path;
};

Check CheckOf(const std::string& site, UtcSeconds started)
{
    Check check;
    check.started = started;
    check.searchBase = "http://www.baidu.com/s?wd=";
    check.sites = {site};
    check.settings = "threads=8 interval=0";
    return check;
}

// A row as a real run gives it: most keywords ranked somewhere with a landing page, some not.
Result RowOf(int keyword, int check, UtcSeconds finished)
{
    const int rank = (keyword * 7 + check) % 120;
    Result row;
    row.keyword = "keyword " + std::to_string(keyword) + " \xca\xd6\xbb\xfa"; // GBK bytes as the core holds them
    row.site = "www.example.com";
    if (rank < 100) {
        row.rank = std::to_string(rank + 1);
        row.landingPage = "http://www.example.com/product/" + std::to_string(keyword % 5000) + ".html";
    } else {
        row.rank = "-";
    }
    row.page = "ok";
    row.finished = finished;
    return row;
}

// The time the calling thread itself spent, whatever else the machine was doing.
double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::uintmax_t FileBytes(const fs::path& file)
{
    std::uintmax_t bytes = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code error;
        auto size = fs::file_size(file.string() + suffix, error);
        if (!error)
            bytes += size;
    }
    return bytes;
}

// Two runs of 100,000 rows: the first adds the keywords, the second is what each later day costs.
void BM_RecordRunOf100000Keywords(benchmark::State& state)
{
    constexpr int kKeywords = 100000;
    for (auto _ : state) {
        Folder folder;
        double handingSeconds[2] = {}, handingCpu[2] = {}, writtenSeconds[2] = {};
        std::uintmax_t bytes[3] = {};
        for (int run = 0; run < 2; ++run) {
            {
                SqliteHistoryStore store(folder.File());
                std::vector<Result> rows; // as the run's cells would give them
                for (int k = 0; k < kKeywords; ++k)
                    rows.push_back(RowOf(k, run, 1000 * run + k / 100));
                const auto began = Clock::now();
                const double cpuBefore = ThreadCpuSeconds();
                HistoryRecorder recorder(store, CheckOf("www.example.com", 1000 * run));
                for (Result& row : rows)
                    recorder.Add(std::move(row));
                recorder.Finish(CheckEnd::Finished, 1000 * run + 999);
                handingSeconds[run] = std::chrono::duration<double>(Clock::now() - began).count();
                handingCpu[run] = ThreadCpuSeconds() - cpuBefore;
                recorder.WaitUntilWritten();
                writtenSeconds[run] = std::chrono::duration<double>(Clock::now() - began).count();
                if (recorder.Error())
                    state.SkipWithError(recorder.Error()->what());
            } // the last connection closed: the log is folded into the file
            bytes[run + 1] = FileBytes(folder.File());
        }
        state.counters["handing_s_run1"] = handingSeconds[0];
        state.counters["handing_s_run2"] = handingSeconds[1];
        state.counters["handing_cpu_s_run1"] = handingCpu[0];
        state.counters["handing_cpu_s_run2"] = handingCpu[1];
        state.counters["written_s_run1"] = writtenSeconds[0];
        state.counters["written_s_run2"] = writtenSeconds[1];
        state.counters["MB_run1"] = static_cast<double>(bytes[1] - bytes[0]) / 1e6;
        state.counters["MB_run2"] = static_cast<double>(bytes[2] - bytes[1]) / 1e6;
    }
}
BENCHMARK(BM_RecordRunOf100000Keywords)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1,000 daily checks of 100 keywords; the series of one keyword over all of them.
void BM_SeriesOverAThousandChecks(benchmark::State& state)
{
    constexpr int kChecks = 1000, kKeywords = 100;
    Folder folder;
    SqliteHistoryStore store(folder.File());
    for (int check = 0; check < kChecks; ++check) {
        CheckId id = store.RecordCheck(CheckOf("www.example.com", check * 86400));
        std::vector<Result> rows;
        for (int k = 0; k < kKeywords; ++k)
            rows.push_back(RowOf(k, check, check * 86400 + k));
        store.RecordResults(id, rows);
    }
    const std::string keyword = RowOf(42, 0, 0).keyword;
    for (auto _ : state) {
        auto series = store.Series("www.example.com", std::string_view(keyword));
        if (series.size() != 1 || series[0].points.size() != kChecks)
            state.SkipWithError("a point is missing");
        benchmark::DoNotOptimize(series);
    }
}
BENCHMARK(BM_SeriesOverAThousandChecks)->Unit(benchmark::kMillisecond);

// The previous ranks of a whole run at once, as a front asks for them at its start.
void BM_PreviousRanksOf100000Keywords(benchmark::State& state)
{
    constexpr int kKeywords = 100000;
    Folder folder;
    SqliteHistoryStore store(folder.File());
    std::vector<Result> rows;
    std::vector<Text> keywords;
    for (int k = 0; k < kKeywords; ++k) {
        rows.push_back(RowOf(k, 0, k));
        keywords.push_back(rows.back().keyword);
    }
    store.RecordResults(store.RecordCheck(CheckOf("www.example.com", 0)), rows);
    for (auto _ : state) {
        auto previous = store.Previous("www.example.com", keywords, std::numeric_limits<CheckId>::max());
        benchmark::DoNotOptimize(previous);
    }
}
BENCHMARK(BM_PreviousRanksOf100000Keywords)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
