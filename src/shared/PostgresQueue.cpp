/*
 * Keeps a work queue in the tables queue_runs and queue_jobs and writes finished jobs into the
 * shared history. Submit records a run, opens a history check for it and copies in one waiting job
 * per keyword. Workers take jobs with Claim under a lease that Heartbeat extends, then end them
 * with Complete, Retry or GiveBack, or all at once with WorkerGone; Cancel stops a run. A job that
 * is done or fails for good writes its rows into the run's check in the same transaction, and the
 * check ends when no job of the run is left. Every member runs through Reconnecting, which turns a
 * PgError into a QueueError.
 */
#include "shared/PostgresQueue.h"

#include "postgres/PgConnection.h"
#include "shared/PostgresHistorySchema.h"
#include "shared/PostgresHistoryStore.h"
#include "shared/QueueSchema.h"

#include <algorithm>

namespace pellorin::shared {

using postgres::PgConnection;
using postgres::PgError;
using postgres::PgParam;
using postgres::PgResult;
using postgres::PgTransaction;
using queue::JoinLines;
using queue::SplitLines;

namespace {

// Codes stored in queue_jobs.state. The SQL text below writes them as literals, so state IN (0, 1)
// means waiting or held.
constexpr int kWaiting = 0;
constexpr int kHeld = 1;
constexpr int kDone = 2;
constexpr int kFailed = 3;
constexpr int kCancelled = 4;

// Text that PostgreSQL casts to an interval: 30 seconds of duration gives "30 seconds".
std::string Seconds(std::chrono::seconds duration)
{
    return std::to_string(duration.count()) + " seconds";
}

// ai_cited is stored as one character per flag, so {true, false, true} is "101".
std::string CitedText(const std::vector<bool>& cited)
{
    std::string text;
    for (const bool c : cited)
        text += c ? '1' : '0';
    return text;
}

// Any character other than '1' reads as false, and the length of the text gives the number of
// flags.
std::vector<bool> CitedOf(const std::string& text)
{
    std::vector<bool> cited;
    for (const char c : text)
        cited.push_back(c == '1');
    return cited;
}

// The outcome columns of a job row, from column first on: page, reason, ranks, landing, ai_cited.
std::optional<JobOutcome> OutcomeOf(const PgResult& rows, int row, int first)
{
    // A null page means no outcome was stored; the other columns read as empty when null.
    if (rows.IsNull(row, first))
        return std::nullopt;
    JobOutcome outcome;
    outcome.page = rows.Text(row, first);
    outcome.reason = rows.IsNull(row, first + 1) ? "" : rows.Text(row, first + 1);
    // Ranks are stored as one joined text and split back into one cell per site.
    outcome.ranks = rows.IsNull(row, first + 2) ? std::vector<Text>{} : SplitLines(rows.Bytes(row, first + 2));
    outcome.landing = rows.IsNull(row, first + 3) ? Text() : rows.Bytes(row, first + 3);
    outcome.aiCited = rows.IsNull(row, first + 4) ? std::vector<bool>{} : CitedOf(rows.Text(row, first + 4));
    return outcome;
}

RunRequest RequestOf(const PgResult& rows, int row, int first)
{
    RunRequest request;
    // Booleans come back in text form, 't' or 'f', so anything other than "t" reads as false.
    request.multiSite = rows.Text(row, first) == "t";
    request.sites = SplitLines(rows.Bytes(row, first + 1));
    request.landingPages = rows.Text(row, first + 2) == "t";
    return request;
}

// The server's clock, in seconds.
history::UtcSeconds ServerNow(PgConnection& db)
{
    // Times taken here match now() in the queue's statements, since both come from the server's
    // clock.
    return db.Execute("SELECT extract(epoch FROM now())::bigint").Int(0, 0);
}

// A job's final outcome into the shared history, in the caller's transaction: a row for each site
// of its run, under the run's check. The check ends once no job of the run is left to do.
void RecordInHistory(PgConnection& db, JobId job, const JobOutcome& outcome)
{
    // Column 4 is now(), taken once and used both as each result's finished time and as the
    // check's end time.
    const PgResult run = db.Execute(
        "SELECT r.check_id, r.multi_site, r.sites, j.keyword, extract(epoch FROM now())::bigint, r.id "
        "FROM queue_jobs j JOIN queue_runs r ON r.id = j.run_id WHERE j.id = $1",
        {static_cast<std::int64_t>(job)});
    // Nothing is written when the job is unknown or its run has no check.
    if (run.Rows() == 0 || run.IsNull(0, 0))
        return;
    const history::CheckId check = run.Int(0, 0);
    const bool multiSite = run.Text(0, 1) == "t";
    const std::vector<Text> sites = SplitLines(run.Bytes(0, 2));
    std::vector<history::Result> results;
    for (std::size_t k = 0; k < sites.size(); ++k) {
        history::Result result;
        result.keyword = run.Bytes(0, 3);
        result.site = sites[k];
        // Ranks line up with the run's sites by index, so a site past the end of outcome.ranks
        // gets "-".
        result.rank = k < outcome.ranks.size() ? outcome.ranks[k] : Text("-");
        // Only single-site runs keep the landing page; multi-site results store an empty one.
        result.landingPage = multiSite ? Text() : outcome.landing;
        result.page = outcome.page;
        result.finished = run.Int(0, 4);
        results.push_back(std::move(result));
    }
    RecordResultsIn(db, check, results);
    // The completed job is already state 2 or 3 in this transaction, so it does not count. The
    // check ends as Finished only when no other job of the run still waits or is held.
    const PgResult left = db.Execute("SELECT EXISTS (SELECT 1 FROM queue_jobs WHERE run_id = $1 AND state IN (0, 1))",
        {static_cast<std::int64_t>(run.Int(0, 5))});
    if (left.Text(0, 0) != "t")
        EndCheckIn(db, check, run.Int(0, 4), history::CheckEnd::Finished);
}

} // namespace

// The history tables are made or upgraded too, because jobs write their results into them.
PostgresQueue::PostgresQueue(const std::string& url)
    : m_connection(std::make_unique<PgConnection>(url, "pellorin-queue"))
{
    // Migrating history first, then the queue, both take the same advisory lock inside their own
    // transactions.
    MigratePostgresHistory(*m_connection);
    MigrateQueue(*m_connection);
}

PostgresQueue::~PostgresQueue() = default;

template <typename Work>
auto PostgresQueue::Reconnecting(Work work)
{
    // Every statement here is a transaction of its own, so nothing of a lost one was kept half.
    try {
        // Connection failures are retried inside the connection's Reconnecting before any error
        // reaches this handler.
        return m_connection->Reconnecting(work);
    } catch (const PgError& error) {
        // Lost or Unreached becomes Away, and any other kind becomes Refused.
        const bool away = error.kind() == PgError::Kind::Lost || error.kind() == PgError::Kind::Unreached;
        throw queue::QueueError(away ? queue::QueueError::Kind::Away : queue::QueueError::Kind::Refused,
            postgres::WithoutPassword(error.what()));
    }
}

RunId PostgresQueue::Submit(const RunRequest& request, const std::vector<Text>& keywords)
{
    // The run, its check and its jobs commit together, so no run is ever seen without its check or
    // jobs.
    return Reconnecting([&](PgConnection& db) {
        PgTransaction transaction(db);
        const PgResult run = db.Execute(
            "INSERT INTO queue_runs(multi_site, sites, landing, keywords) VALUES ($1, $2, $3, $4) RETURNING id",
            {request.multiSite, PgParam::Bytes(JoinLines(request.sites)), request.landingPages,
                static_cast<std::int64_t>(keywords.size())});
        // The run id is known before the check is recorded, so it can go into the check's
        // settings.
        const RunId id = run.Int(0, 0);
        // The run is a check of the shared history, whose rows its jobs write as they are done.
        history::Check check;
        // started comes from the server's clock, like the queue's other times.
        check.started = ServerNow(db);
        check.mode = request.multiSite ? history::CheckMode::MultiSite : history::CheckMode::SingleSite;
        check.sites = request.sites;
        // For example, run 12 without landing pages gets the settings "queue run 12, no landing
        // pages".
        check.settings = "queue run " + std::to_string(id) + (request.landingPages ? "" : ", no landing pages");
        // The check is recorded with RecordCheckIn inside this transaction, and its id is linked
        // to the run.
        db.Execute("UPDATE queue_runs SET check_id = $2 WHERE id = $1",
            {static_cast<std::int64_t>(id), static_cast<std::int64_t>(RecordCheckIn(db, check))});
        // COPY puts 200,000 jobs in within seconds, where an INSERT a job would take minutes.
        std::string rows;
        // Reserves about 32 bytes per job row before the text is built.
        rows.reserve(keywords.size() * 32);
        const std::string runText = std::to_string(id);
        for (std::size_t k = 0; k < keywords.size(); ++k) {
            rows += runText;
            rows += '\t';
            // Positions are 1-based and follow the order of keywords; Claim takes lower positions
            // first.
            rows += std::to_string(k + 1);
            rows += '\t';
            postgres::AppendCopyBytea(rows, keywords[k]);
            rows += '\n';
        }
        // All jobs of the run go in with one COPY.
        db.CopyIn("COPY queue_jobs(run_id, position, keyword) FROM STDIN", rows);
        transaction.Commit();
        return id;
    });
}

// Returns at most count jobs, and fewer or none when no job is due.
std::vector<ClaimedJob> PostgresQueue::Claim(const std::string& worker, int count, std::chrono::seconds lease)
{
    return Reconnecting([&](PgConnection& db) {
        std::vector<ClaimedJob> jobs;
        PgTransaction transaction(db);
        // Jobs whose worker's lease ran out wait again (their attempt counted when they were claimed).
        db.Execute("UPDATE queue_jobs SET state = 0, worker = NULL, lease_until = NULL "
                   "WHERE state = 1 AND lease_until < now()");
        // Claiming also records that the worker is alive and extends its lease.
        db.Execute("INSERT INTO queue_workers(name, seen, lease_until) VALUES ($1, now(), now() + $2::interval) "
                   "ON CONFLICT (name) DO UPDATE SET seen = now(), lease_until = EXCLUDED.lease_until",
            {PgParam::Text(worker), PgParam::Text(Seconds(lease))});
        // SKIP LOCKED lets workers claiming at the same moment pass over rows another transaction
        // has locked, instead of waiting or taking the same job. MATERIALIZED picks the ids once.
        // Jobs of cancelled runs and jobs whose run_after is still ahead are left, and ordering by
        // position makes runs advance side by side.
        const PgResult rows = db.Execute(
            "WITH picked AS MATERIALIZED ("
            "  SELECT j.id FROM queue_jobs j JOIN queue_runs r ON r.id = j.run_id"
            "  WHERE j.state = 0 AND j.run_after <= now() AND r.cancelled IS NULL"
            "  ORDER BY j.position, j.id LIMIT $1 FOR UPDATE OF j SKIP LOCKED) "
            "UPDATE queue_jobs j SET state = 1, worker = $2, lease_until = now() + $3::interval, "
            "  attempts = j.attempts + 1 "
            "FROM picked, queue_runs r WHERE j.id = picked.id AND r.id = j.run_id "
            "RETURNING j.id, j.run_id, j.position, j.keyword, j.attempts, r.multi_site, r.sites, r.landing",
            {count, PgParam::Text(worker), PgParam::Text(Seconds(lease))});
        // The claims are committed before the rows are turned into jobs; the rows were already
        // returned by the UPDATE.
        transaction.Commit();
        for (int row = 0; row < rows.Rows(); ++row) {
            jobs.push_back({rows.Int(row, 0), rows.Int(row, 1), static_cast<int>(rows.Int(row, 2)), rows.Bytes(row, 3),
                static_cast<int>(rows.Int(row, 4)), RequestOf(rows, row, 5)});
        }
        // UPDATE ... RETURNING gives rows in no set order, so jobs are sorted by position, then
        // id.
        std::sort(jobs.begin(), jobs.end(),
            [](const ClaimedJob& a, const ClaimedJob& b) { return std::pair(a.position, a.id) < std::pair(b.position, b.id); });
        return jobs;
    });
}

// Extends, in one transaction, the lease of every job the worker holds and the lease of its own
// row.
void PostgresQueue::Heartbeat(const std::string& worker, std::chrono::seconds lease)
{
    Reconnecting([&](PgConnection& db) {
        PgTransaction transaction(db);
        db.Execute("UPDATE queue_jobs SET lease_until = now() + $2::interval WHERE state = 1 AND worker = $1",
            {PgParam::Text(worker), PgParam::Text(Seconds(lease))});
        db.Execute("INSERT INTO queue_workers(name, seen, lease_until) VALUES ($1, now(), now() + $2::interval) "
                   "ON CONFLICT (name) DO UPDATE SET seen = now(), lease_until = EXCLUDED.lease_until",
            {PgParam::Text(worker), PgParam::Text(Seconds(lease))});
        transaction.Commit();
        return 0;
    });
}

bool PostgresQueue::Complete(JobId job, const JobOutcome& outcome)
{
    return Reconnecting([&](PgConnection& db) {
        // The job and its rows in the history in one transaction: both or neither, and only for the
        // first completion.
        PgTransaction transaction(db);
        // The condition does not name the worker, so whichever completion of a waiting or held job
        // comes first counts.
        const PgResult done = db.Execute(
            "UPDATE queue_jobs SET state = 2, finished = now(), worker = NULL, lease_until = NULL, page = $2, "
            "  reason = $3, ranks = $4, landing = $5, ai_cited = $6 "
            "WHERE id = $1 AND state IN (0, 1)",
            {static_cast<std::int64_t>(job), PgParam::Text(outcome.page), PgParam::Text(outcome.reason),
                PgParam::Bytes(JoinLines(outcome.ranks)), PgParam::Bytes(outcome.landing),
                outcome.aiCited.empty() ? PgParam(std::nullopt) : PgParam::Text(CitedText(outcome.aiCited))});
        // Affected is 0 when the job was already done, failed or cancelled; then nothing reaches
        // the history and false is returned.
        const bool first = done.Affected() == 1;
        if (first)
            RecordInHistory(db, job, outcome);
        transaction.Commit();
        return first;
    });
}

// Only the worker holding the job can retry it. Once attempts reaches mostAttempts, the job fails
// for good: state 3 with finished set. Otherwise it waits again until delay has passed, with
// finished null. With mostAttempts 3, the third Claim raised attempts to 3, so the third Retry
// fails the job.
void PostgresQueue::Retry(
    JobId job, const std::string& worker, const JobOutcome& outcome, std::chrono::seconds delay, int mostAttempts)
{
    Reconnecting([&](PgConnection& db) {
        PgTransaction transaction(db);
        // The outcome columns are written even when the job waits again, so a waiting job can hold
        // an earlier attempt's outcome.
        const PgResult retried = db.Execute("UPDATE queue_jobs SET worker = NULL, lease_until = NULL, "
                                            "  state = CASE WHEN attempts >= $3 THEN 3 ELSE 0 END, "
                                            "  run_after = now() + $4::interval, "
                                            "  finished = CASE WHEN attempts >= $3 THEN now() END, "
                                            "  page = $5, reason = $6, ranks = $7, landing = $8, ai_cited = $9 "
                                            "WHERE id = $1 AND state = 1 AND worker = $2 RETURNING state",
            {static_cast<std::int64_t>(job), PgParam::Text(worker), mostAttempts, PgParam::Text(Seconds(delay)),
                PgParam::Text(outcome.page), PgParam::Text(outcome.reason), PgParam::Bytes(JoinLines(outcome.ranks)),
                PgParam::Bytes(outcome.landing),
                outcome.aiCited.empty() ? PgParam(std::nullopt) : PgParam::Text(CitedText(outcome.aiCited))});
        // Failed for good: its last outcome is the keyword's row in the history.
        if (retried.Rows() == 1 && retried.Int(0, 0) == kFailed)
            RecordInHistory(db, job, outcome);
        transaction.Commit();
        return 0;
    });
}

// Gives jobs back without counting the attempt: Claim added one, and this takes it off. Only jobs
// the worker still holds are touched.
void PostgresQueue::GiveBack(const std::vector<JobId>& jobs, const std::string& worker)
{
    if (jobs.empty())
        return;
    // The ids are sent as a PostgreSQL array literal, for example {5,9,12}.
    std::string ids = "{";
    for (std::size_t k = 0; k < jobs.size(); ++k)
        ids += (k ? "," : "") + std::to_string(jobs[k]);
    ids += "}";
    Reconnecting([&](PgConnection& db) {
        // A single statement, so no explicit transaction is opened.
        db.Execute("UPDATE queue_jobs SET state = 0, worker = NULL, lease_until = NULL, attempts = attempts - 1 "
                   "WHERE id = ANY($1::bigint[]) AND state = 1 AND worker = $2",
            {PgParam::Text(ids), PgParam::Text(worker)});
        return 0;
    });
}

// Every job the worker holds waits again with its attempt taken off, and the worker's row is
// deleted, both in one transaction.
void PostgresQueue::WorkerGone(const std::string& worker)
{
    Reconnecting([&](PgConnection& db) {
        PgTransaction transaction(db);
        db.Execute("UPDATE queue_jobs SET state = 0, worker = NULL, lease_until = NULL, attempts = attempts - 1 "
                   "WHERE state = 1 AND worker = $1",
            {PgParam::Text(worker)});
        db.Execute("DELETE FROM queue_workers WHERE name = $1", {PgParam::Text(worker)});
        transaction.Commit();
        return 0;
    });
}

bool PostgresQueue::Cancel(RunId run)
{
    return Reconnecting([&](PgConnection& db) {
        PgTransaction transaction(db);
        // coalesce keeps the time of the first cancel when Cancel is called again.
        const PgResult found = db.Execute(
            "UPDATE queue_runs SET cancelled = coalesce(cancelled, now()) WHERE id = $1 RETURNING check_id",
            {static_cast<std::int64_t>(run)});
        // Waiting and held jobs become cancelled; done and failed jobs keep their state and their
        // rows in the history.
        const PgResult dropped = db.Execute("UPDATE queue_jobs SET state = 4, worker = NULL, lease_until = NULL "
                                            "WHERE run_id = $1 AND state IN (0, 1)",
            {static_cast<std::int64_t>(run)});
        // Its check ends as a stopped one, unless every keyword was done before.
        if (found.Rows() == 1 && !found.IsNull(0, 0) && dropped.Affected() > 0)
            EndCheckIn(db, found.Int(0, 0), ServerNow(db), history::CheckEnd::Stopped);
        transaction.Commit();
        // Tells whether the run exists, so cancelling a run a second time still returns true.
        return found.Affected() == 1;
    });
}

// where is pasted into the SQL and must use $1 exactly when run is given. The LEFT JOIN keeps runs
// with no jobs, whose counts come out 0, and cancelled jobs are counted in none of the four
// states.
std::vector<RunSummary> PostgresQueue::Summaries(const char* where, std::optional<RunId> run)
{
    return Reconnecting([&](PgConnection& db) {
        // Column order must match RequestOf, which reads multi_site, sites and landing from column
        // 2 on.
        const std::string sql = std::string(
            "SELECT r.id, extract(epoch FROM r.submitted)::bigint, r.multi_site, r.sites, r.landing, "
            "  r.cancelled IS NOT NULL, r.keywords, "
            "  count(*) FILTER (WHERE j.state = 0), count(*) FILTER (WHERE j.state = 1), "
            "  count(*) FILTER (WHERE j.state = 2), count(*) FILTER (WHERE j.state = 3), r.check_id "
            "FROM queue_runs r LEFT JOIN queue_jobs j ON j.run_id = r.id ")
            + where + " GROUP BY r.id ORDER BY r.id";
        // No parameter is bound when run is absent, since the statement then has no $1.
        const PgResult rows = run ? db.Execute(sql, {static_cast<std::int64_t>(*run)}) : db.Execute(sql);
        std::vector<RunSummary> runs;
        for (int row = 0; row < rows.Rows(); ++row) {
            RunSummary s;
            s.id = rows.Int(row, 0);
            s.submitted = rows.Int(row, 1);
            s.request = RequestOf(rows, row, 2);
            s.cancelled = rows.Text(row, 5) == "t";
            s.keywords = static_cast<int>(rows.Int(row, 6));
            s.waiting = static_cast<int>(rows.Int(row, 7));
            s.held = static_cast<int>(rows.Int(row, 8));
            s.done = static_cast<int>(rows.Int(row, 9));
            s.failed = static_cast<int>(rows.Int(row, 10));
            if (!rows.IsNull(row, 11))
                s.check = rows.Int(row, 11);
            runs.push_back(std::move(s));
        }
        return runs;
    });
}

std::vector<RunSummary> PostgresQueue::Runs()
{
    return Summaries("", std::nullopt);
}

// At most one summary can match an id, so the first one is the run.
std::optional<RunSummary> PostgresQueue::Run(RunId run)
{
    std::vector<RunSummary> runs = Summaries("WHERE r.id = $1", run);
    if (runs.empty())
        return std::nullopt;
    return std::move(runs.front());
}

std::vector<JobState> PostgresQueue::Jobs(RunId run)
{
    return Reconnecting([&](PgConnection& db) {
        const PgResult rows = db.Execute("SELECT position, keyword, state, attempts, page, reason, ranks, landing, ai_cited "
                                         "FROM queue_jobs WHERE run_id = $1 ORDER BY position",
            {static_cast<std::int64_t>(run)});
        std::vector<JobState> jobs;
        for (int row = 0; row < rows.Rows(); ++row) {
            JobState job;
            job.position = static_cast<int>(rows.Int(row, 0));
            job.keyword = rows.Bytes(row, 1);
            // Any code outside 0 to 3, 4 included, reads as Cancelled.
            switch (rows.Int(row, 2)) {
            case kWaiting:
                job.state = JobState::State::Waiting;
                break;
            case kHeld:
                job.state = JobState::State::Held;
                break;
            case kDone:
                job.state = JobState::State::Done;
                break;
            case kFailed:
                job.state = JobState::State::Failed;
                break;
            case kCancelled:
            default:
                job.state = JobState::State::Cancelled;
                break;
            }
            job.attempts = static_cast<int>(rows.Int(row, 3));
            // Outcomes are shown only for done and failed jobs. A waiting job may still hold an
            // outcome from an earlier Retry.
            if (job.state == JobState::State::Done || job.state == JobState::State::Failed)
                job.outcome = OutcomeOf(rows, row, 4);
            jobs.push_back(std::move(job));
        }
        return jobs;
    });
}

// sinceMicros counts microseconds since the epoch. Because the test is >=, a job that finished
// exactly at sinceMicros is returned again, and jobs are ordered by finish time, then position.
std::vector<FinishedJob> PostgresQueue::FinishedSince(RunId run, std::int64_t sinceMicros)
{
    return Reconnecting([&](PgConnection& db) {
        // Only done (2) and failed (3) jobs are read; cancelled jobs have no finish time here.
        const PgResult rows = db.Execute(
            "SELECT position, page, reason, ranks, landing, ai_cited, "
            "  (extract(epoch FROM finished) * 1000000)::bigint "
            "FROM queue_jobs WHERE run_id = $1 AND state IN (2, 3) AND finished >= to_timestamp($2::double precision / 1e6) "
            "ORDER BY finished, position",
            {static_cast<std::int64_t>(run), static_cast<std::int64_t>(sinceMicros)});
        std::vector<FinishedJob> jobs;
        for (int row = 0; row < rows.Rows(); ++row) {
            FinishedJob job;
            job.position = static_cast<int>(rows.Int(row, 0));
            // A finished row with a null page gives an empty outcome rather than none.
            job.outcome = OutcomeOf(rows, row, 1).value_or(JobOutcome{});
            job.finishedMicros = rows.Int(row, 6);
            jobs.push_back(std::move(job));
        }
        return jobs;
    });
}

// True when a run that is not cancelled has a waiting job, due or not yet due by run_after, or a
// held job whose lease has not run out.
bool PostgresQueue::HasWork()
{
    return Reconnecting([&](PgConnection& db) {
        // A held job past its lease is not counted, even before Claim sets it waiting again.
        const PgResult rows = db.Execute(
            "SELECT EXISTS (SELECT 1 FROM queue_jobs j JOIN queue_runs r ON r.id = j.run_id "
            "  WHERE r.cancelled IS NULL AND (j.state = 0 OR (j.state = 1 AND j.lease_until >= now())))");
        return rows.Text(0, 0) == "t";
    });
}

} // namespace pellorin::shared
