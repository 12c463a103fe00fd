/*
 * Carries out the shared-queue commands: submitting a run, working on queued keywords, following a
 * run to its report, listing runs and cancelling one. RunQueueCommand opens the WorkQueue from the
 * store string, dispatches on the command kind, and turns a QueueError or HistoryError from any
 * command into a message and kExitUsage. Work and Follow both depend on the Qt event loop: an
 * InterruptSignal stops the worker in Work and breaks off the one-second polling in Follow. Follow
 * rebuilds a ResultsTable from the jobs' outcomes, so its report has the same shape as a local
 * run's, with previous ranks taken from the shared history.
 */
#include "cli/QueueCommands.h"

#include "cli/CommandLineProgram.h"
#include "cli/HistoryReport.h"
#include "cli/InterruptSignal.h"
#include "cli/JsonReport.h"
#include "cli/ProgressDisplay.h"
#include "cli/Report.h"
#include "cli/RunInputs.h"
#include "lists/CsvCell.h"
#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"
#include "postgres/PgError.h"
#include "shared/OpenHistoryStore.h"
#include "shared/OpenWorkQueue.h"
#include "run/RunReport.h"
#include "run/RunWaits.h"
#include "text/GbkCodec.h"
#include "worker/QueueWorker.h"
#include "worker/RowOutcome.h"

#include <csignal>
#include <unistd.h>

namespace pellorin::cli {

namespace {

using queue::RunSummary;

std::string StateWord(const RunSummary& run)
{
    // A cancelled run reads "cancelled" even if all its jobs ended.
    return run.cancelled ? "cancelled" : run.Finished() ? "finished" : "open";
}

std::string RunsReport(const std::vector<RunSummary>& runs, OutputFormat format)
{
    std::string out;
    if (format == OutputFormat::Json) {
        out = "[";
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const RunSummary& r = runs[k];
            // Each run goes on its own line after a space; an empty list prints "[]".
            out += k ? ",\n " : "\n ";
            out += "{\"run\":" + std::to_string(r.id) + ",\"submitted\":\"" + UtcTime(r.submitted) + "\",\"sites\":[";
            for (std::size_t s = 0; s < r.request.sites.size(); ++s)
                out += (s ? "," : "") + JsonString(r.request.sites[s]);
            out += "],\"keywords\":" + std::to_string(r.keywords) + ",\"waiting\":" + std::to_string(r.waiting) +
                ",\"held\":" + std::to_string(r.held) + ",\"done\":" + std::to_string(r.done) +
                ",\"failed\":" + std::to_string(r.failed) + ",\"state\":\"" + StateWord(r) + "\"}";
        }
        return out + (runs.empty() ? "]\n" : "\n]\n");
    }
    // Any format but JSON gives this CSV, with LF line ends and UTF-8 sites; the CSV encoding
    // option is not consulted.
    out = "run,submitted,sites,keywords,waiting,held,done,failed,state\n";
    for (const RunSummary& r : runs) {
        std::string sites;
        for (std::size_t s = 0; s < r.request.sites.size(); ++s)
            sites += (s ? " " : "") + text::GbkToUtf8(r.request.sites[s]);
        out += std::to_string(r.id) + "," + UtcTime(r.submitted) + "," + lists::CsvCell(sites) + "," +
            std::to_string(r.keywords) + "," + std::to_string(r.waiting) + "," + std::to_string(r.held) + "," +
            std::to_string(r.done) + "," + std::to_string(r.failed) + "," + StateWord(r) + "\n";
    }
    return out;
}

int Submit(queue::WorkQueue& queue, const CliOptions& options)
{
    run::RunPlan plan;
    try {
        // MakePlan reports bad input by throwing InputError, which becomes a usage exit.
        plan = MakePlan(options);
    } catch (const InputError& error) {
        Say(error.message);
        return kExitUsage;
    }
    queue::RunRequest request;
    request.multiSite = plan.IsMultiSite();
    // A single-site run is stored as a one-element site list, so request.sites always names the
    // sites.
    request.sites = plan.IsMultiSite() ? *plan.sites : std::vector<Text>{plan.site};
    request.landingPages = plan.landingPages;
    const queue::RunId run = queue.Submit(request, lists::KeywordPieces(plan.keywords));
    // Only the new run's id goes to standard output; failing to write it gives kExitOutputFailed.
    return WriteAll(STDOUT_FILENO, std::to_string(run) + "\n") ? kExitCompleted : kExitOutputFailed;
}

// Tells on standard error what the worker does: each keyword as it ends, rests and a store away.
class WorkerLines final : public worker::WorkerObserver {
public:
    explicit WorkerLines(bool quiet)
        : m_quiet(quiet)
    {
    }

    void OnJobEnded(const queue::ClaimedJob& job, const queue::JobOutcome& outcome, bool final) override
    {
        if (m_quiet)
            return;
        std::string ranks;
        // Each rank cell gets a leading space, one per site in a multi-site run.
        for (const Text& rank : outcome.ranks)
            ranks += " " + text::GbkToUtf8(rank);
        Say("run " + std::to_string(job.run) + " #" + std::to_string(job.position) + " " +
            text::GbkToUtf8(job.keyword) + ":" + ranks + " (" + outcome.page +
            (outcome.reason.empty() ? "" : ", " + outcome.reason) + (final ? ")" : "; again later)"));
    }
    void OnResting(std::chrono::milliseconds length) override
    {
        // The rest is rounded up to whole seconds: 1500 ms shows as 2 s.
        Say("the engine asked for verification: resting " + std::to_string((length.count() + 999) / 1000) +
            " s; the keyword goes to another worker");
    }
    void OnStoreAway(const std::string& message) override
    {
        Warn("the shared database is away (" + message + "); trying again");
    }
    void OnStoreBack() override { Say("the shared database is back"); }

private:
    const bool m_quiet;
};

std::string WorkerName()
{
    // The zeroed buffer and the length one short of it keep a NUL at the end even if the name is
    // truncated.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The host name and process id together tell apart workers on the same host.
    return std::string(host) + ":" + std::to_string(::getpid());
}

int Work(queue::WorkQueue& queue, const ParsedCommandLine& parsed, tasks::ThreadStarter startThread)
{
    const CliOptions& options = parsed.options;
    worker::WorkerSettings settings;
    try {
        if (options.proxiesFile)
            settings.proxies = ProxiesOf(*options.proxiesFile);
    } catch (const InputError& error) {
        Say(error.message);
        return kExitUsage;
    }
    settings.name = WorkerName();
    settings.searchBase = options.engine;
    settings.threads = options.threads;
    settings.interval = std::chrono::milliseconds(options.intervalMs);
    // A back-off is set only when blocking is to be waited out; otherwise settings keep their
    // default.
    if (options.onBlocked == OnBlocked::Wait)
        settings.backOff = run::BlockedBackOff{
            std::chrono::milliseconds(options.backOffMs), std::chrono::milliseconds(options.longestBackOffMs)};
    settings.lease = std::chrono::seconds(parsed.queue.leaseSeconds);
    settings.untilIdle = parsed.queue.untilIdle;

    WorkerLines lines(options.quiet);
    run::EventLoopWaits waits;
    tasks::TaskPool pool(std::move(startThread));
    // The worker refers to queue, settings, pool, waits and lines, all declared before it so they
    // outlive it.
    worker::QueueWorker worker(queue, settings, pool, waits, lines);
    // Ctrl-C, SIGTERM and SIGHUP: nothing more is claimed, what is held goes back, and it ends.
    const InterruptSignal interrupt([&worker] { worker.Stop(); });
    worker.Run();
    return ExitOfStopSignal();
}

int Follow(queue::WorkQueue& queue, const ParsedCommandLine& parsed)
{
    const CliOptions& options = parsed.options;
    std::optional<RunSummary> run = queue.Run(parsed.queue.run);
    if (!run) {
        Say("no run " + std::to_string(parsed.queue.run));
        return kExitUsage;
    }
    // The output file is checked before any waiting, so a bad path fails at once rather than after
    // the run.
    if (WritesToFile(options)) {
        try {
            CheckOutputFile(*options.outputFile);
        } catch (const InputError& error) {
            Say(error.message);
            return kExitUsage;
        }
    }
    run::EventLoopWaits waits;
    bool stopped = false;
    const InterruptSignal interrupt([&] {
        stopped = true;
        // Interrupting the waits ends the current Delay, so the loop sees stopped without waiting
        // out the second.
        waits.Interrupt();
    });
    {
        const bool showProgress = !options.quiet && ::isatty(STDERR_FILENO) == 1;
        // The display lives in this block, so its destructor draws the last line and its line
        // break before any report or warning is written.
        ProgressDisplay progress(STDERR_FILENO, showProgress, [&run] {
            RunProgress p;
            // Failed jobs count as done, since they will not be queried again.
            p.done = run->done + run->failed;
            p.total = run->keywords;
            return p;
        });
        while (!run->Finished() && !stopped) {
            waits.Delay(1000);
            // A poll that returns nothing keeps the last summary, and the loop tries again a
            // second later.
            if (auto now = queue.Run(parsed.queue.run))
                run = std::move(now);
        }
    }
    if (stopped)
        return ExitOfStopSignal();

    // The report of a local run with the same keywords, filled from the jobs' outcomes.
    const std::vector<queue::JobState> jobs = queue.Jobs(run->id);
    run::RunPlan plan;
    plan.mode = run->request.multiSite ? run::RunMode::MultiSite : run::RunMode::SingleSite;
    if (run->request.multiSite)
        plan.sites = std::make_shared<const query::SiteList>(run->request.sites);
    else
        plan.site = run->request.sites.empty() ? Text() : run->request.sites.front();
    // The keywords are joined by CR LF, the same form as command-line input text.
    for (const queue::JobState& job : jobs)
        plan.keywords += job.keyword + "\r\n";
    run::ReportLists lists;
    lists::ResultsTable& table = lists.Prepare(plan);
    // The bound on both sizes keeps the index inside the table if the job and row counts differ; a
    // job without an outcome leaves its row unread.
    for (std::size_t k = 0; k < jobs.size() && static_cast<int>(k) < table.RowCount(); ++k) {
        if (jobs[k].outcome)
            worker::WriteRow(table, static_cast<int>(k), run->request.multiSite, *jobs[k].outcome);
    }
    // Each row's previous rank: the keyword's last answered check before this run's, in the shared
    // history the workers wrote.
    std::vector<std::vector<std::optional<history::PreviousRank>>> previousRanks;
    // Without a check id, previousRanks stays empty and every previous value is null.
    if (run->check) {
        const std::unique_ptr<history::HistoryStore> history = shared::OpenHistoryStore(parsed.queue.store);
        std::vector<Text> keywords;
        for (int row = 0; row < table.RowCount(); ++row)
            keywords.push_back(table.Cell(row, 1));
        for (const Text& site : run->request.sites)
            previousRanks.push_back(history->Previous(site, keywords, *run->check));
    }
    const PreviousRankOf previous = [&](int row, int site) -> std::optional<Text> {
        // Any site or row out of range, or without a recorded rank, gives no previous value.
        if (site < 0 || static_cast<std::size_t>(site) >= previousRanks.size())
            return std::nullopt;
        const auto& ranks = previousRanks[static_cast<std::size_t>(site)];
        if (row < 0 || static_cast<std::size_t>(row) >= ranks.size() || !ranks[static_cast<std::size_t>(row)])
            return std::nullopt;
        return ranks[static_cast<std::size_t>(row)]->rank;
    };
    const std::string report = RenderReport(table, run->request.multiSite, plan.site,
        plan.sites ? *plan.sites : query::SiteList(), options.format, options.encoding, previous);
    // A cancelled run still gets its report; the warning tells the reader that it is partial.
    if (run->cancelled)
        Warn("run " + std::to_string(run->id) + " was cancelled: its report holds the keywords done before");
    return WriteReport(options, report);
}

} // namespace

int RunQueueCommand(const ParsedCommandLine& parsed, tasks::ThreadStarter startThread)
{
    const QueueCommand& command = parsed.queue;
    std::unique_ptr<queue::WorkQueue> queue;
    try {
        queue = shared::OpenWorkQueue(command.store);
    } catch (const queue::QueueError& error) {
        // The store string is shown without its password.
        Say("the shared database " + postgres::WithoutPassword(command.store) + ": " + error.what());
        return kExitUsage;
    }
    try {
        switch (command.kind) {
        case QueueCommand::Kind::Submit:
            return Submit(*queue, parsed.options);
        case QueueCommand::Kind::Worker:
            return Work(*queue, parsed, std::move(startThread));
        case QueueCommand::Kind::Follow:
            return Follow(*queue, parsed);
        case QueueCommand::Kind::Runs:
            // The runs list goes through WriteReport, so the output-file option applies to it too.
            return WriteReport(parsed.options, RunsReport(queue->Runs(), parsed.options.format));
        case QueueCommand::Kind::Cancel:
            if (queue->Cancel(command.run))
                return kExitCompleted;
            Say("no run " + std::to_string(command.run));
            return kExitUsage;
        }
    } catch (const queue::QueueError& error) {
        Say("the shared database: " + std::string(error.what()));
        return kExitUsage;
    } catch (const history::HistoryError& error) {
        Say("the shared history: " + std::string(error.what()));
        return kExitUsage;
    }
    // Reached only when the command kind matches none of the cases.
    return kExitUsage;
}

} // namespace pellorin::cli
