// How soon a run ends after its last row: one keyword at interval 0 without landing pages,
// against the fake engine, from the window's start button and from pellorin-cli's whole
// program. The window keeps its pool a second after a single-site run; the command line has
// no such pause and ends a few milliseconds after its last row (the figure to hold: under
// 0.3 s). The moment of the last row is when its task's thread ends, seen through the pool's
// thread starter.
#include "cli/CommandLineProgram.h"
#include "fake_engine/FakeEngine.h"
#include "tasks/TaskPool.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace pellorin;
using Clock = std::chrono::steady_clock;

// Starts threads as the system does and notes when the last of their bodies ended.
struct EndStamps {
    std::atomic<Clock::rep> lastEnd{0};

    tasks::ThreadStarter Starter()
    {
        return [this](std::function<void()> body) -> std::optional<std::thread> {
            return tasks::StartSystemThread([this, body = std::move(body)] {
                body();
                lastEnd = Clock::now().time_since_epoch().count();
            });
        };
    }
    double SecondsSinceLastEnd(Clock::time_point end) const
    {
        return std::chrono::duration<double>(end - Clock::time_point(Clock::duration(lastEnd.load()))).count();
    }
};

void Report(benchmark::State& state, double run, double afterLastRow)
{
    state.counters["run_s"] = run;
    state.counters["after_last_row_s"] = afterLastRow;
}

void BM_OneKeywordFromTheWindow(benchmark::State& state)
{
    fake::FakeEngine engine;
    engine.SetGenerateUnknown(true);
    EndStamps stamps;
    tasks::TaskPool pool(stamps.Starter());
    ui::PresetDialogs dialogs;
    ui::MainWindow window(pool, dialogs, engine.BaseUrl(), [](const QString&) {});
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_网站域名"))->setText(QStringLiteral("example.com"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_间隔时间"))->setText(QStringLiteral("0"));
    window.findChild<QCheckBox*>(QStringLiteral("选择框_着陆页"))->setChecked(false);
    window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_关键词"))->setPlainText(QStringLiteral("手机"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("按钮_开始查询"));
    double run = 0, afterLastRow = 0;
    for (auto _ : state) {
        const auto began = Clock::now();
        start->click(); // returns when the run has ended
        const auto ended = Clock::now();
        run = std::chrono::duration<double>(ended - began).count();
        afterLastRow = stamps.SecondsSinceLastEnd(ended);
    }
    Report(state, run, afterLastRow);
}
BENCHMARK(BM_OneKeywordFromTheWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OneKeywordFromTheCommandLine(benchmark::State& state)
{
    fake::FakeEngine engine;
    engine.SetGenerateUnknown(true);
    const auto folder = std::filesystem::temp_directory_path() / ("pellorin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "keywords.txt") << "手机\n";
    EndStamps stamps;
    double run = 0, afterLastRow = 0;
    for (auto _ : state) {
        const auto began = Clock::now();
        const int status = cli::RunCommandLine({"--site", "example.com", "--engine", engine.BaseUrl(), "-i", "0",
                                                   "--no-landing", "-q", "-o", (folder / "out.csv").string(),
                                                   (folder / "keywords.txt").string()},
            stamps.Starter());
        const auto ended = Clock::now();
        if (status != cli::kExitCompleted)
            state.SkipWithError("pellorin-cli did not complete");
        run = std::chrono::duration<double>(ended - began).count();
        afterLastRow = stamps.SecondsSinceLastEnd(ended);
    }
    Report(state, run, afterLastRow);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OneKeywordFromTheCommandLine)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
