#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellorin::cli {

enum class OutputFormat { Csv, Json };
enum class CsvEncoding { Utf8, Gbk };

// After every `every` requests, wait `minutes` minutes.
struct SmartWait {
    long long every = 0;
    long long minutes = 0;

    friend bool operator==(const SmartWait&, const SmartWait&) = default;
};

// What a run does when the engine answers with its verification page: back off and ask the
// keyword again, or keep its "-" and go on.
enum class OnBlocked { Wait, Skip };

// What the command line asks for. Texts are as given (UTF-8 on this platform); the files
// are not opened here.
struct CliOptions {
    std::optional<std::string> site;      // --site
    std::optional<std::string> sitesFile; // --sites
    std::optional<std::string> proxiesFile; // --proxies
    int threads = 1;
    long long intervalMs = 300;
    std::optional<SmartWait> smartWait;
    OnBlocked onBlocked = OnBlocked::Wait;  // --on-blocked
    long long backOffMs = 300'000;          // --backoff: the first back-off ...
    long long longestBackOffMs = 3'600'000; // ... and its ceiling
    bool landingPages = true;
    std::string engine;
    OutputFormat format = OutputFormat::Csv;
    std::optional<std::string> outputFile; // absent or "-": standard output
    CsvEncoding encoding = CsvEncoding::Utf8;
    bool quiet = false;
    std::string keywordsFile = "-"; // "-": standard input
    // The rank history: the default file, --history FILE or --store URL|FILE (the last one given: a
    // postgresql:// address is the shared store), or nothing with --no-history (which wins).
    std::optional<std::string> historyFile;
    bool noHistory = false;
};

// What "pellorin-cli history" asks of the rank history.
struct HistoryQuery {
    std::optional<std::string> site;    // --site: the site whose series to print
    std::optional<std::string> keyword; // --keyword: that keyword's only
    long long since = 0;                // --since YYYY-MM-DD, as UTC seconds of that day's start
    bool checks = false;                // --checks: the checks instead of a series
    bool import = false;                // "history import": copy a history file into the shared store
    std::optional<std::string> importFrom; // --from FILE: the file to copy
};

// What the commands of the shared queue ask ("pellorin-cli submit|worker|follow|runs|cancel").
struct QueueCommand {
    enum class Kind { Submit, Worker, Follow, Runs, Cancel };
    Kind kind = Kind::Runs;
    std::string store;         // --store: the shared database's postgresql:// address
    long long run = 0;         // RUN of follow and cancel
    long long leaseSeconds = 120; // --lease: how long a worker's claim holds without its heartbeat
    bool untilIdle = false;    // --until-idle
};

struct ParsedCommandLine {
    enum class Action { Run, History, Queue, Help, Version, Fail };
    Action action = Action::Fail;
    CliOptions options;
    HistoryQuery history; // for History
    QueueCommand queue;   // for Queue
    std::string error; // one line, for Fail
};

// Reads the arguments after the program name, split by QCommandLineParser. Long options take
// their value as the next argument or after "="; short options as the next argument or glued
// on ("-t4"), and short flags may be grouped ("-qV"). "--" ends the options; "-" alone is the
// keywords file standard input. A repeated option keeps its last value. The texts keep their
// bytes as given. A first argument "history" asks for the rank history instead of a run.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The --help text.
std::string UsageText();

} // namespace pellorin::cli
