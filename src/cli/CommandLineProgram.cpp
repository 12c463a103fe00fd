#include "cli/CommandLineProgram.h"

#include "cli/CliOptions.h"
#include "cli/CommandLineFront.h"
#include "cli/HistoryReport.h"
#include "cli/InputText.h"
#include "cli/InterruptSignal.h"
#include "cli/ProgressDisplay.h"
#include "cli/QueueCommands.h"
#include "cli/RunInputs.h"
#include "cli/Report.h"
#include "files/ReplacingFile.h"
#include "files/WriteAll.h"
#include "shared/HistoryImport.h"
#include "shared/OpenHistoryStore.h"
#include "proxy/ProxyList.h"
#include "tasks/TaskPool.h"
#include "text/GbkCodec.h"

#include "ProgramVersion.h"
#include "run/QueryRun.h"
#include "run/RunHistory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace pellorin::cli {

namespace {

// The proxies that failed or were blocked, named masked, at the end of a run.
void TellTroubledProxies(const run::RunSummary& summary)
{
    for (const proxy::ProxyTrouble& trouble : summary.troubledProxies) {
        std::string line = "proxy " + trouble.address + ":";
        if (trouble.failures > 0)
            line += " failed " + std::to_string(trouble.failures) + (trouble.failures == 1 ? " time" : " times") +
                " (" + trouble.lastFailure + ")";
        if (trouble.blocks > 0)
            line += std::string(trouble.failures > 0 ? "," : "") + " got the verification page " +
                std::to_string(trouble.blocks) + (trouble.blocks == 1 ? " time" : " times");
        Warn(line);
    }
}

// Tells on standard error, as it happens, when every proxy of the run has failed and when one
// carries a request again. Over the progress line when it is shown, which is redrawn after.
class ProxyNotices final : public run::RunObserver {
public:
    explicit ProxyNotices(bool overProgressLine)
        : m_lineStart(overProgressLine ? "\r\x1b[K" : "")
    {
    }

    void OnNoUsableProxy(bool none) override
    {
        WriteAll(STDERR_FILENO, m_lineStart);
        if (none)
            Warn("no usable proxy: every proxy has failed; the keywords still to come fail "
                 "(reason \"no-usable-proxy\") until a proxy carries a request again");
        else
            Say("a proxy carries requests again: the run goes on through it");
    }

private:
    const std::string_view m_lineStart;
};

std::string RefusalMessage(run::Refusal refusal)
{
    switch (refusal) {
    case run::Refusal::NoSite:
        return "no site to rank";
    case run::Refusal::NoKeywords:
        return "no keywords";
    }
    return "the run did not start";
}

int Run(const CliOptions& options, tasks::ThreadStarter startThread)
{
    run::RunPlan plan;
    try {
        plan = MakePlan(options);
        if (WritesToFile(options))
            CheckOutputFile(*options.outputFile);
    } catch (const InputError& error) {
        Say(error.message);
        return kExitUsage;
    }

    // Every run is recorded unless --no-history; a history file that cannot be used is told, and
    // the run goes on without it. A shared store that cannot be reached ends the program before the
    // run: the team would miss the run in its history.
    history::OpenedHistory historyFile;
    if (!options.noHistory) {
        historyFile = shared::OpenHistory(options.historyFile.value_or(std::string()));
        if (historyFile.problem && historyFile.problem->kind() == history::HistoryError::Kind::Unreached) {
            Say("history: " + std::string(historyFile.problem->what()));
            return kExitUsage;
        }
        if (historyFile.problem)
            Say("history: " + std::string(historyFile.problem->what()) + "; this run is not recorded");
    }

    CommandLineFront front;
    run::RunHistory history(front, front.Report());
    history.SetStore(historyFile.store.get());
    run::EventLoopWaits waits;
    tasks::TaskPool pool(std::move(startThread)); // after the front: every task thread has ended before its lists go
    run::QueryRun run(history, history, pool, waits);
    const bool showProgress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
    ProxyNotices proxyNotices(showProgress);
    run.AddObserver(proxyNotices);
    // Ctrl-C, SIGTERM and SIGHUP are the stop button: the run ends as a stopped run does, its
    // rows are written and its check is marked stopped in the history.
    const InterruptSignal interrupt([&run] { run.Stop(); });
    {
        ProgressDisplay progress(STDERR_FILENO, showProgress, [&front] { return front.Progress(); });
        run.Start(plan); // returns when every task of the run has ended
    }
    if (const std::optional<run::Refusal> refusal = front.Refusal()) {
        Say(RefusalMessage(*refusal));
        return kExitUsage;
    }
    if (front.Summary())
        TellTroubledProxies(*front.Summary());

    history.WaitUntilWritten(); // the previous ranks are read, and the rows kept
    if (const auto error = history.Error())
        Say("history stopped: " + std::string(error->what()) + "; the rows recorded before stay");
    const PreviousRankOf previous = [&history](int row, int site) -> std::optional<Text> {
        if (auto rank = history.Previous(row, site))
            return rank->rank;
        return std::nullopt;
    };
    const std::string report = RenderReport(front.Table(), plan.IsMultiSite(), plan.site, run.LastSiteList(),
        options.format, options.encoding, previous);
    const int written = WriteReport(options, report);
    if (written != kExitCompleted)
        return written;
    if (const int stopped = ExitOfStopSignal(); stopped != kExitCompleted)
        return stopped;
    if (const int unqueried = front.Summary() ? front.Summary()->unqueried : 0; unqueried > 0) {
        Say(std::to_string(unqueried) + (unqueried == 1 ? " keyword was" : " keywords were") +
            " not queried: no thread could be started for them");
        return kExitNotAllQueried;
    }
    return kExitCompleted;
}

// pellorin-cli history: a site's series, or the checks, from the history file.
int ShowHistory(const CliOptions& options, const HistoryQuery& query)
{
    std::vector<history::KeywordSeries> series;
    std::vector<history::Check> checks;
    Text site;
    try {
        site = query.site ? SingleSite(*query.site) : Text();
    } catch (const InputError& error) {
        Say(error.message);
        return kExitUsage;
    }
    try {
        // No history file yet: an empty history, and no file made for it.
        if (const auto store = shared::OpenHistoryStoreToRead(options.historyFile.value_or(std::string()))) {
            if (query.checks)
                checks = store->Checks();
            else if (query.keyword)
                series = store->Series(site, std::string_view(text::Utf8ToGbk(*query.keyword, false)), query.since);
            else
                series = store->Series(site, std::nullopt, query.since);
        }
    } catch (const history::HistoryError& error) {
        Say("history: " + std::string(error.what()));
        return kExitUsage;
    }
    const std::string report = query.checks
        ? ChecksReport(checks, options.format, options.encoding)
        : HistoryReport(site, series, options.format, options.encoding);
    return WriteReport(options, report);
}

// pellorin-cli history import: the checks of a history file copied into the shared store, once.
int ImportHistory(const CliOptions& options, const HistoryQuery& query)
{
    try {
        const shared::ImportCounts counts = shared::ImportHistoryFile(*query.importFrom, *options.historyFile);
        Say("history import: " + std::to_string(counts.checks) + " checks with " + std::to_string(counts.results) +
            " results copied; " + std::to_string(counts.already) + " checks were there already");
    } catch (const history::HistoryError& error) {
        Say("history import: " + std::string(error.what()));
        return kExitUsage;
    }
    return kExitCompleted;
}

} // namespace

int ExitOfStopSignal()
{
    switch (InterruptSignal::ReceivedSignal()) {
    case SIGINT:
        return kExitInterrupted;
    case SIGTERM:
        return kExitTerminated;
    case SIGHUP:
        return kExitHungUp;
    default:
        return kExitCompleted;
    }
}

int RunCommandLine(const std::vector<std::string>& arguments, tasks::ThreadStarter startThread)
{
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        return WriteAll(STDOUT_FILENO, UsageText()) ? kExitCompleted : kExitOutputFailed;
    case ParsedCommandLine::Action::Version: {
        const std::string line = std::string(kProgramName) + " " + std::string(kProgramVersion) + "\n";
        return WriteAll(STDOUT_FILENO, line) ? kExitCompleted : kExitOutputFailed;
    }
    case ParsedCommandLine::Action::Fail:
        Say(parsed.error + " (see --help)");
        return kExitUsage;
    case ParsedCommandLine::Action::History:
        if (parsed.history.import)
            return ImportHistory(parsed.options, parsed.history);
        return ShowHistory(parsed.options, parsed.history);
    case ParsedCommandLine::Action::Queue:
        return RunQueueCommand(parsed, std::move(startThread));
    case ParsedCommandLine::Action::Run:
        break;
    }
    return Run(parsed.options, std::move(startThread));
}

} // namespace pellorin::cli
