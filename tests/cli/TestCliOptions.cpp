/*
 * Tests ParseCommandLine, which turns the arguments after the program name into an action (run,
 * help, version, history or fail), together with the run's options, the history query or a
 * one-line error. The cases fix the defaults, the getopt-like spellings of short and long options,
 * and the parsing of back-off and verification wait. They also cover the precedence of help and
 * version, the exact text of each usage error, and the history subcommand with its import form.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

namespace pellorin::cli {
namespace {

using Action = ParsedCommandLine::Action;
using Args = std::vector<std::string>;

// With only a site given, every other option keeps its default. That is one thread, 300 ms between
// requests and no smart wait. When blocked, the run waits, backing off first 300000 ms and at most
// 3600000 ms. Landing pages are on, the engine address has no trailing slash, and output is UTF-8
// CSV with no output file and no quiet mode. Keywords come from "-", standard input.
TEST(CliOptions, DefaultsAreTheWindowsOwn)
{
    const ParsedCommandLine parsed = ParseCommandLine({"--site", "a.example"});
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    const CliOptions& o = parsed.options;
    EXPECT_EQ(o.site, "a.example");
    EXPECT_FALSE(o.sitesFile);
    EXPECT_EQ(o.threads, 1);
    EXPECT_EQ(o.intervalMs, 300);
    EXPECT_FALSE(o.smartWait);
    EXPECT_EQ(o.onBlocked, OnBlocked::Wait);
    EXPECT_EQ(o.backOffMs, 300'000);
    EXPECT_EQ(o.longestBackOffMs, 3'600'000);
    EXPECT_TRUE(o.landingPages);
    EXPECT_EQ(o.engine, "https://www.baidu.com");
    EXPECT_EQ(o.format, OutputFormat::Csv);
    EXPECT_EQ(o.encoding, CsvEncoding::Utf8);
    EXPECT_FALSE(o.outputFile);
    EXPECT_FALSE(o.quiet);
    EXPECT_EQ(o.keywordsFile, "-");
}

TEST(CliOptions, EverySpellingOfTheOptions)
{
    // All four lists mean the same run. The first two use separate values, the third "=" with a
    // format in capitals and the keywords file before the last option. The fourth glues values to
    // short options: "-qfjson" is -q followed by -f json, and "--" ends the options before the
    // file.
    const Args spellings[] = {
        {"-m", "sites.txt", "-t", "4", "-i", "0", "-w", "50,3", "--no-landing", "-e", "http://127.0.0.1:8080/", "-f",
            "json", "-o", "out.json", "-q", "kw.txt"},
        {"--sites", "sites.txt", "--threads", "4", "--interval", "0", "--smart-wait", "50,3", "--no-landing",
            "--engine", "http://127.0.0.1:8080", "--format", "json", "--output", "out.json", "--quiet", "kw.txt"},
        {"--sites=sites.txt", "--threads=4", "--interval=0", "--smart-wait=50,3", "--no-landing",
            "--engine=http://127.0.0.1:8080", "--format=JSON", "--output=out.json", "kw.txt", "--quiet"},
        {"-msites.txt", "-t4", "-i0", "-w50,3", "--no-landing", "-ehttp://127.0.0.1:8080", "-qfjson", "-oout.json",
            "--", "kw.txt"},
    };
    for (const Args& args : spellings) {
        const ParsedCommandLine parsed = ParseCommandLine(args);
        ASSERT_EQ(parsed.action, Action::Run) << args[0] << ": " << parsed.error;
        const CliOptions& o = parsed.options;
        EXPECT_EQ(o.sitesFile, "sites.txt") << args[0];
        EXPECT_EQ(o.threads, 4) << args[0];
        EXPECT_EQ(o.intervalMs, 0) << args[0];
        // "50,3" is read as requests then minutes, the N,M form the --smart-wait error text names.
        EXPECT_EQ(o.smartWait, (SmartWait{50, 3})) << args[0];
        EXPECT_FALSE(o.landingPages) << args[0];
        EXPECT_EQ(o.engine, "http://127.0.0.1:8080") << args[0]; // a trailing slash would double in the search path
        EXPECT_EQ(o.format, OutputFormat::Json) << args[0];
        EXPECT_EQ(o.outputFile, "out.json") << args[0];
        EXPECT_TRUE(o.quiet) << args[0];
        EXPECT_EQ(o.keywordsFile, "kw.txt") << args[0];
    }
}

TEST(CliOptions, VerificationWaitAndBackOff)
{
    // --backoff takes seconds, fractions allowed, so "0.25" gives 250 ms. With one number, the
    // longest back-off stays 3600000 ms unless the first is larger: 60 gives 60000 and 3600000,
    // while 7200 sets both to 7200000. Values of --on-blocked ignore case, as "WAIT" shows.
    const struct {
        Args args;
        OnBlocked onBlocked;
        long long first, longest;
    } cases[] = {
        {{"--on-blocked", "skip"}, OnBlocked::Skip, 300'000, 3'600'000},
        {{"--on-blocked=WAIT", "--backoff", "60"}, OnBlocked::Wait, 60'000, 3'600'000},
        {{"--backoff=0.25,1.5"}, OnBlocked::Wait, 250, 1'500},
        {{"--backoff", "7200"}, OnBlocked::Wait, 7'200'000, 7'200'000}, // no ceiling below the first
        {{"--backoff", "10,10"}, OnBlocked::Wait, 10'000, 10'000},
    };
    for (const auto& c : cases) {
        // Each case's options follow a site, since without one the run fails with the no-site
        // error.
        Args args = {"-s", "a"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ParsedCommandLine parsed = ParseCommandLine(args);
        ASSERT_EQ(parsed.action, Action::Run) << c.args[0] << ": " << parsed.error;
        EXPECT_EQ(parsed.options.onBlocked, c.onBlocked) << c.args[0];
        EXPECT_EQ(parsed.options.backOffMs, c.first) << c.args[0];
        EXPECT_EQ(parsed.options.longestBackOffMs, c.longest) << c.args[0];
    }
}

TEST(CliOptions, SmallCases)
{
    // A dash is standard input; after "--" a name may start with one; the last repeat wins.
    EXPECT_EQ(ParseCommandLine({"-s", "a", "-"}).options.keywordsFile, "-");
    // With the sites from standard input, the keywords file must be named, here kw.txt.
    EXPECT_EQ(ParseCommandLine({"-m", "-", "kw.txt"}).options.sitesFile, "-");
    EXPECT_EQ(ParseCommandLine({"-s", "a", "--", "-kw"}).options.keywordsFile, "-kw");
    EXPECT_EQ(ParseCommandLine({"-t", "2", "-s", "a", "-t", "3"}).options.threads, 3);
    // Encoding names ignore case: "GBK" and "utf-8" both parse.
    EXPECT_EQ(ParseCommandLine({"-s", "a", "--encoding", "GBK"}).options.encoding, CsvEncoding::Gbk);
    // UTF-8 encoding with JSON is accepted; only gbk with JSON is refused, as a failure case below
    // shows.
    EXPECT_EQ(ParseCommandLine({"-s", "a", "-f", "json", "--encoding", "utf-8"}).action, Action::Run);
    // A value may start with a dash, as getopt takes it.
    EXPECT_EQ(ParseCommandLine({"-s", "-odd.example"}).options.site, "-odd.example");
    // Names and sites keep their bytes, also those that are no UTF-8 (a GBK file name).
    const std::string gbkName = "\xC4\xE3\xBA\xC3.txt";
    EXPECT_EQ(ParseCommandLine({"-s", "a", gbkName}).options.keywordsFile, gbkName);
    EXPECT_EQ(ParseCommandLine({"--site=\xC4\xE3.example\xFF"}).options.site, "\xC4\xE3.example\xFF");
    // Help and version need no site, and win over errors of the run's options.
    EXPECT_EQ(ParseCommandLine({"-h"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::Version);
    // In the cluster "-qV", the version action wins over quiet.
    EXPECT_EQ(ParseCommandLine({"-qV"}).action, Action::Version);
    // Help wins even with two keyword files, which alone is a usage error.
    EXPECT_EQ(ParseCommandLine({"a.txt", "--help", "b.txt"}).action, Action::Help);
}

// Errors are compared by exact text. An unknown long option is named without its "=value", and in
// a cluster only the bad letter is named. "-qs" fails because s, last in the cluster, has no value
// left, while "-Vq=1" fails on q, so version does not win over such errors. Unknown options are
// reported before bad values even when the bad value comes first, and a bad engine is reported
// before a bad thread count given after it.
TEST(CliOptions, BadUsageSaysWhatInOneLine)
{
    // Numbers must be plain digits: a leading space, "--5" and "1.5" are not numbers, while "-5"
    // is read and then refused as below 1. Threads run from 1 to 1000 and interval from 0 to
    // 1000000000. An interval too long for any integer is still reported as above the limit.
    const struct {
        Args args;
        std::string error;
    } cases[] = {
        {{"-s", "a", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-s", "a", "--frobnicate=1"}, "unknown option '--frobnicate'"},
        {{"-s", "a", "-x"}, "unknown option '-x'"},
        {{"-s", "a", "-qx"}, "unknown option '-x'"},
        {{"-s", "a", "--x"}, "unknown option '--x'"},
        {{"-s", "a", "-qs"}, "option '-s' needs a value"},
        {{"-s", "a", "-Vq=1"}, "option '-q' takes no value"},
        {{"-s", "a", "--no-landing=no"}, "option '--no-landing' takes no value"},
        {{"-s", "a", "-t", "x", "--bogus"}, "unknown option '--bogus'"},
        {{"-s", "a", "-e", "ftp://x", "-t", "x"}, "--engine: 'ftp://x' is not an http:// or https:// address"},
        {{"-s"}, "option '-s' needs a value"},
        {{"-s", "a", "--threads"}, "option '--threads' needs a value"},
        {{"-s", "a", "--quiet=yes"}, "option '--quiet' takes no value"},
        {{}, "no site: give --site DOMAIN or --sites FILE"},
        {{"-s", "a", "-m", "f"}, "give --site or --sites, not both"},
        {{"--site="}, "--site: the site is empty"},
        {{"-s", ""}, "--site: the site is empty"},
        {{"-m", ""}, "--sites: the file name is empty"},
        {{"-s", "a", "-t", "four"}, "--threads: 'four' is not a number"},
        {{"-s", "a", "-t", "-5"}, "--threads: '-5' is below 1"},
        {{"-s", "a", "-i", "-1"}, "--interval: '-1' is below 0"},
        {{"-s", "a", "-t", "--5"}, "--threads: '--5' is not a number"},
        {{"-s", "a", "-t", " 4"}, "--threads: ' 4' is not a number"},
        {{"-s", "a", "-t", "0"}, "--threads: '0' is below 1"},
        {{"-s", "a", "-t", "1001"}, "--threads: '1001' is above 1000"},
        {{"-s", "a", "-i", "1.5"}, "--interval: '1.5' is not a number"},
        {{"-s", "a", "-i", "99999999999999999999999"}, "--interval: '99999999999999999999999' is above 1000000000"},
        {{"-s", "a", "-w", "50"}, "--smart-wait: '50' is not N,M (requests, minutes)"},
        {{"-s", "a", "-w", "0,3"}, "--smart-wait: '0' is below 1"},
        {{"-s", "a", "-w", "5,x"}, "--smart-wait: 'x' is not a number"},
        {{"-s", "a", "--on-blocked", "retry"}, "--on-blocked: 'retry' is neither wait nor skip"},
        {{"-s", "a", "--backoff", "x"}, "--backoff: 'x' is not SECONDS or SECONDS,MAX_SECONDS"},
        {{"-s", "a", "--backoff", "1.2345"}, "--backoff: '1.2345' is not SECONDS or SECONDS,MAX_SECONDS"},
        {{"-s", "a", "--backoff", "-1"}, "--backoff: '-1' is not SECONDS or SECONDS,MAX_SECONDS"},
        {{"-s", "a", "--backoff", "60,"}, "--backoff: '60,' is not SECONDS or SECONDS,MAX_SECONDS"},
        {{"-s", "a", "--backoff", "60,30"}, "--backoff: the longest back-off is shorter than the first"},
        {{"-s", "a", "-e", "www.baidu.com"}, "--engine: 'www.baidu.com' is not an http:// or https:// address"},
        {{"-s", "a", "-e", "http://"}, "--engine: 'http://' is not an http:// or https:// address"},
        {{"-s", "a", "-f", "xml"}, "--format: unknown format 'xml' (csv or json)"},
        {{"-s", "a", "--encoding", "latin1"}, "--encoding: unknown encoding 'latin1' (utf-8 or gbk)"},
        {{"-s", "a", "-f", "json", "--encoding", "gbk"}, "--encoding gbk is for CSV output; JSON is always UTF-8"},
        {{"-s", "a", "-o", ""}, "--output: the file name is empty"},
        {{"-s", "a", "one.txt", "two.txt"}, "more than one keywords file: 'one.txt' and 'two.txt'"},
        {{"-s", "a", ""}, "the keywords file name is empty"},
        {{"-m", "-"}, "the sites and the keywords cannot both come from standard input"},
        {{"-m", "-", "-"}, "the sites and the keywords cannot both come from standard input"},
    };
    // "-m -" alone fails too: the keywords file defaults to "-", so both lists would read standard
    // input.
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.args);
        EXPECT_EQ(parsed.action, Action::Fail) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

} // namespace
} // namespace pellorin::cli

namespace pellorin::cli {
namespace {

TEST(CliOptions, TheHistoryOptionsAndCommand)
{
    // In a run, --history and --no-history are both kept as given: the file stays and noHistory is
    // set, one not clearing the other.
    const ParsedCommandLine run = ParseCommandLine({"--site", "a.example", "--history", "h.sqlite", "--no-history"});
    ASSERT_EQ(run.action, ParsedCommandLine::Action::Run) << run.error;
    EXPECT_EQ(run.options.historyFile, "h.sqlite");
    EXPECT_TRUE(run.options.noHistory);

    // "history" as the first argument selects the history action. --site, --keyword and --since
    // fill the query, while -f and --history still fill the shared options. --since becomes Unix
    // seconds at the start of that day in UTC.
    const ParsedCommandLine series = ParseCommandLine(
        {"history", "--site", "a.example", "--keyword", "手机", "--since", "2026-12-10", "-f", "json", "--history=h"});
    ASSERT_EQ(series.action, ParsedCommandLine::Action::History) << series.error;
    EXPECT_EQ(series.history.site, "a.example");
    EXPECT_EQ(series.history.keyword, "手机");
    EXPECT_EQ(series.history.since, 1796860800); // 2026-12-10T00:00:00Z
    EXPECT_FALSE(series.history.checks);
    EXPECT_EQ(series.options.format, OutputFormat::Json);
    EXPECT_EQ(series.options.historyFile, "h");

    // --checks alone is enough; without it, history needs --site, as a failure below shows.
    const ParsedCommandLine checks = ParseCommandLine({"history", "--checks"});
    ASSERT_EQ(checks.action, ParsedCommandLine::Action::History) << checks.error;
    EXPECT_TRUE(checks.history.checks);

    // --store is --history by another name: the last one given counts, an address or a file.
    const ParsedCommandLine shared =
        ParseCommandLine({"--site", "a.example", "--history", "h.sqlite", "--store=postgresql:///ranks?host=/run/pg"});
    ASSERT_EQ(shared.action, ParsedCommandLine::Action::Run) << shared.error;
    EXPECT_EQ(shared.options.historyFile, "postgresql:///ranks?host=/run/pg");
    EXPECT_EQ(ParseCommandLine({"history", "--checks", "--store", "h.sqlite"}).options.historyFile, "h.sqlite");

    // "history import" copies the file given by --from into the store given by --store. Both are
    // required, and it takes no filters, no --checks and no file argument.
    const ParsedCommandLine import =
        ParseCommandLine({"history", "import", "--from", "mine.sqlite", "--store", "postgresql://db.example/ranks"});
    ASSERT_EQ(import.action, ParsedCommandLine::Action::History) << import.error;
    EXPECT_TRUE(import.history.import);
    EXPECT_EQ(import.history.importFrom, "mine.sqlite");
    EXPECT_EQ(import.options.historyFile, "postgresql://db.example/ranks");

    const struct {
        std::vector<std::string> args;
        const char* error;
    } failures[] = {
        {{"history", "import", "--store", "postgresql:///r"}, "history import: give --from FILE, the history file to copy"},
        {{"history", "import", "--from", "h.sqlite"}, "history import: give --store URL, the shared store to copy into"},
        {{"history", "import", "--from", "h", "--store", "postgresql:///r", "x"},
            "history import takes no file: 'x' (give --from FILE)"},
        {{"history", "import", "--from", "h", "--store", "postgresql:///r", "--checks"},
            "history import copies every check: no --site, --keyword, --since or --checks"},
        {{"history", "--checks", "--from", "h"}, "--from is for 'pellorin-cli history import'"},
        {{"--site", "a.example", "--from", "h"}, "--from is for 'pellorin-cli history import'"},
        {{"--site", "a.example", "--store", ""}, "--store: the address is empty"},
        {{"history"}, "history: give --site DOMAIN, or --checks"},
        {{"history", "--site", "a.example", "kw.txt"}, "history takes no file: 'kw.txt'"},
        {{"history", "--site", "a.example", "--since", "2026-02-30"}, "--since: '2026-02-30' is not a date YYYY-MM-DD"},
        {{"history", "--site", "a.example", "--since", "12/10/2026"}, "--since: '12/10/2026' is not a date YYYY-MM-DD"},
        {{"history", "--checks", "--no-history"}, "history: --no-history leaves no history to show"},
        {{"--site", "a.example", "--keyword", "k"}, "--keyword is for 'pellorin-cli history'"},
        {{"--site", "a.example", "--history", ""}, "--history: the file name is empty"},
    };
    // --since is checked against the calendar, so a day past the month's end fails just like
    // another date layout. --from and --keyword outside their commands fail, and so does history
    // with --no-history.
    for (const auto& f : failures) {
        const ParsedCommandLine parsed = ParseCommandLine(f.args);
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Fail) << f.error;
        EXPECT_EQ(parsed.error, f.error);
    }
}

} // namespace
} // namespace pellorin::cli
