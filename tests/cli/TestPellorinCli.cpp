// The pellorin-cli executable against the fake engine.
#include "cli/CliProcess.h"
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "web/Encodings.h"

#include "ProgramVersion.h"
#include "shared/TestDatabases.h"
#include "support/Gbk.h"
#include "support/ProxyServers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace pellorin::test {
namespace {

namespace fs = std::filesystem;
using fake::FakeEngine;
using fake::ResultEntry;
using namespace std::chrono_literals;

std::string RawWd(std::string_view keywordUtf8)
{
    return web::UrlEncodeUtf8(Gbk(keywordUtf8), true, true);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A folder of its own for the files of one test, removed at its end.
class TempFolder {
public:
    TempFolder()
        : m_path(fs::temp_directory_path() /
              ("pellorin-cli-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_path / name, std::ios::binary) << bytes;
        return (m_path / name).string();
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Three keywords on the engine: 手机 ranks site.example 2nd with a landing page, 平板 does not
// have it, 电视 has it 1st behind a link that leads nowhere. a.example stands first on 手机 only.
class CliRunTest : public ::testing::Test {
protected:
    CliRunTest()
    {
        auto entry = [&](const std::string& domain, const std::string& id) {
            return ResultEntry{"www." + domain + "/page", engine.BaseUrl() + "/link?url=" + id};
        };
        engine.SetLink("m1", "http://www.site.example/landing/m1");
        engine.SetPage(
            RawWd("手机"), fake::BuildResultPage({entry("a.example", "a1"), entry("site.example", "m1")}, "q"));
        engine.SetPage(RawWd("平板"), fake::BuildResultPage({entry("other.example", "o1")}, "q"));
        engine.SetPage(RawWd("电视"), fake::BuildResultPage({entry("site.example", "nowhere")}, "q"));
    }

    // Against the fake engine, recording in this test's own history file.
    std::vector<std::string> Args(std::vector<std::string> more) const
    {
        std::vector<std::string> args = {"-e", engine.BaseUrl(), "-i", "0", "--history", history};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    FakeEngine engine;
    TempFolder folder;
    const std::string keywords = folder.Write("kw.txt", "手机\n平板\n电视\n");
    const std::string history = folder / "history.sqlite";
};

std::string CsvHead()
{
    return "--由KorrimPellorin生成，https://korrim.example/\r\n\r\n";
}

TEST_F(CliRunTest, SingleSiteCsvIsTheWindowsExportInEitherEncoding)
{
    const std::string csv = CsvHead() +
        "序号,关键词,排名,URL\r\n1,手机,2,http://www.site.example/landing/m1\r\n"
        "2,平板,-, \r\n3,电视,1,";
    const CliRun gbk = RunCli(Args({"-s", "site.example", "--encoding", "gbk", keywords}));
    EXPECT_EQ(gbk.exitCode, 0) << gbk.err;
    EXPECT_EQ(Hex(gbk.out), Hex(Gbk(csv)));
    EXPECT_EQ(gbk.err, ""); // no terminal, no progress

    const CliRun utf8 = RunCli(Args({"--site=site.example", keywords}));
    EXPECT_EQ(utf8.exitCode, 0) << utf8.err;
    EXPECT_EQ(utf8.out, csv);
}

TEST_F(CliRunTest, SingleSiteJsonHoldsTheCellsAndTheCounts)
{
    const std::string stats =
        R"("stats":{"top1":1,"top3":2,"top5":2,"top10":2,"top30":2,"top50":2,"top80":2,"top100":2,"total":3}})";
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string json;
    } cases[] = {
        {"LandingPages", {},
            R"({"mode":"single","site":"site.example","rows":[)"
            R"({"n":1,"keyword":"手机","rank":"2","url":"http://www.site.example/landing/m1","page":"ok","previous":null,"change":null},)"
            R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"ok","previous":null,"change":null},)"
            R"({"n":3,"keyword":"电视","rank":"1","url":"","page":"ok","previous":null,"change":null}],)" +
                stats + "\n"},
        // The second run of the test: the first one's ranks are the previous ones.
        {"NoLanding", {"--no-landing"},
            R"({"mode":"single","site":"site.example","rows":[{"n":1,"keyword":"手机","rank":"2","url":" ","page":"ok","previous":"2","change":0},)"
            R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"ok","previous":"-","change":null},)"
            R"({"n":3,"keyword":"电视","rank":"1","url":" ","page":"ok","previous":"1","change":0}],)" +
                stats + "\n"},
    };
    for (const auto& c : cases) {
        const std::string output = folder / (std::string(c.name) + ".json");
        std::vector<std::string> args = Args({"-s", "site.example", "-f", "json", "-o", output, keywords});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.exitCode, 0) << c.name << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(ReadFile(output), c.json) << c.name;
    }
}

TEST_F(CliRunTest, MultiSiteRunsHaveAColumnPerSite)
{
    const std::string sites = folder.Write("sites.txt", "a.example\r\nsite.example\n");

    const CliRun csv = RunCli(Args({"--sites", sites, "--encoding", "gbk", "-t", "2", keywords}));
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(Hex(csv.out),
        Hex(Gbk(CsvHead() +
            "序号,关键词,a.example,site.example,\r\n1,手机,1,2,\r\n"
            "2,平板,-,-,\r\n3,电视,-,1,\r\n")));

    const CliRun json = RunCli(Args({"-m", sites, "-f", "json", keywords}));
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out,
        R"({"mode":"multi","sites":["a.example","site.example"],"rows":[)"
        // The CSV run before was recorded: its ranks are the previous ones.
        R"({"n":1,"keyword":"手机","ranks":["1","2"],"page":"ok","previous":["1","2"],"change":[0,0]},)"
        R"({"n":2,"keyword":"平板","ranks":["-","-"],"page":"ok","previous":["-","-"],"change":[null,null]},)"
        R"({"n":3,"keyword":"电视","ranks":["-","1"],"page":"ok","previous":["-","1"],"change":[null,0]}]})"
        "\n");
}

TEST_F(CliRunTest, KeywordsFromStandardInputLoseTheirBlankLinesAsInTheWindow)
{
    // CR LF and LF, blank and white-space lines, and a keyword GBK cannot hold all of.
    const std::string input = "\r\n手机\r\n\r\n  \t\n平板😀\n\n";
    for (const std::vector<std::string>& tail : {std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
        // --no-history wins over the --history of Args(): no previous ranks, however often it runs.
        std::vector<std::string> args = Args({"-s", "site.example", "-f", "json", "--no-landing", "--no-history"});
        args.insert(args.end(), tail.begin(), tail.end());
        const CliRun run = RunCli(args, input);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(R"("rows":[{"n":1,"keyword":"手机","rank":"2","url":" ","page":"ok","previous":null,"change":null},)"
                               R"({"n":2,"keyword":"平板?","rank":"-","url":" ","page":"failed","reason":"empty","previous":null,"change":null}])"),
            std::string::npos)
            << run.out;
        EXPECT_EQ(run.err,
            "pellorin-cli: warning: standard input: line 5: characters that GBK cannot hold are "
            "searched as \"?\"\n");
    }
    EXPECT_FALSE(fs::exists(history));

    // GBK bytes are taken as they are.
    const CliRun gbk = RunCli(Args({"-s", "site.example", "-f", "json", "--no-landing"}), Gbk("手机\n平板\n"));
    EXPECT_EQ(gbk.exitCode, 0) << gbk.err;
    EXPECT_NE(gbk.out.find(R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"ok","previous":null,"change":null})"),
        std::string::npos)
        << gbk.out;
}

TEST_F(CliRunTest, SubmissionsArePacedAsTheWindowPacesThem)
{
    const CliRun run = RunCli(Args({"-s", "site.example", "-i", "300", "--no-landing", keywords}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<fake::RecordedRequest> requests = engine.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // 200 ms and the interval between submissions; a request reaches the engine a few
    // milliseconds after its submission, so the bound leaves room for that alone.
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].arrived - requests[i - 1].arrived, 450ms) << i;
}

TEST_F(CliRunTest, BadUsageOrInputExitsWithTwoAndOneLine)
{
    const std::string empty = folder.Write("empty.txt", "");
    const std::string utf16 = folder.Write("utf16.txt", std::string("\xFF\xFEk\0w\0", 6));
    const std::string inTheWay = folder.Write("in-the-way", "x");
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string error;
    } cases[] = {
        {{"-s", "site.example", "--bogus", keywords}, "", "unknown option '--bogus' (see --help)"},
        {{keywords}, "", "no site: give --site DOMAIN or --sites FILE (see --help)"},
        {{"-s", "", keywords}, "", "--site: the site is empty (see --help)"},
        {{"-s", "site.example", "-t", "x", keywords}, "", "--threads: 'x' is not a number (see --help)"},
        {{"-s", "site.example", "-f", "xml", keywords}, "",
            "--format: unknown format 'xml' (csv or json) (see --help)"},
        {{"-s", "site.example", folder / "missing.txt"}, "", folder / "missing.txt" + ": No such file or directory"},
        {{"-s", "site.example", folder / ""}, "", folder / "" + ": Is a directory"},
        {{"-s", "site.example", empty}, "", empty + ": no keywords"},
        {{"-s", "site.example"}, "", "standard input: no keywords"},
        {{"-s", "site.example", utf16}, "", utf16 + ": line 1 holds a NUL byte: not a text file (UTF-16?)"},
        {{"-m", folder / "none.txt", keywords}, "", folder / "none.txt" + ": No such file or directory"},
        {{"-m", empty, keywords}, "", empty + ": no sites"},
        {{"-s", "site😀.example", keywords}, "", "--site: the site holds characters that GBK cannot hold"},
        // A missing folder is made; a file in its place is told.
        {{"-s", "site.example", "-o", inTheWay + "/out.csv", keywords}, "",
            "--output: cannot make the folder " + inTheWay + ": Not a directory"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(Args(c.args), c.input);
        EXPECT_EQ(run.exitCode, 2) << c.error;
        EXPECT_EQ(run.err, "pellorin-cli: " + c.error + "\n");
        EXPECT_EQ(run.out, "") << c.error;
    }
    EXPECT_TRUE(engine.Requests().empty()); // refused before the run
}

TEST(PellorinCli, HelpAndVersion)
{
    const CliRun help = RunCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: pellorin-cli (--site DOMAIN | --sites FILE) [options] [KEYWORDS_FILE]\n"));
    EXPECT_NE(help.out.find("  -w, --smart-wait N,M "), std::string::npos);
    EXPECT_NE(help.out.find("3 some keywords were not queried"), std::string::npos);
    const CliRun version = RunCli({"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "pellorin-cli " PELLORIN_VERSION "\n");
}

// Ctrl-C, a service manager's SIGTERM and a lost terminal's SIGHUP all stop the run as the stop
// button does: the rows as they stand, the check kept as stopped, the shell's status of the signal.
TEST_F(CliRunTest, ASignalStopsTheRunWritesTheRowsAsTheyStandAndEndsTheCheck)
{
    fake::Behaviour hang;
    hang.hang = true;
    engine.SetKeywordBehaviour(RawWd("平板"), hang);
    const struct {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        engine.ClearRequests();
        const auto start = std::chrono::steady_clock::now();
        const CliRun run =
            RunCli(Args({"-s", "site.example", "-f", "json", "--no-landing", keywords}), "", [&](pid_t pid) {
                ASSERT_TRUE(engine.WaitForRequests(2, 20s)); // 手机 answered, 平板 hanging
                ::kill(pid, c.signal);
            });
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out,
            R"({"mode":"single","site":"site.example","rows":[)"
            R"({"n":1,"keyword":"手机","rank":"2","url":" ","page":"ok","previous":)"
            + std::string(c.signal == SIGINT ? "null" : "\"2\"") + R"(,"change":)"
            + std::string(c.signal == SIGINT ? "null" : "0") + R"(},)"
            R"({"n":2,"keyword":"平板","rank":"","url":"","page":null,"previous":null,"change":null},)"
            R"({"n":3,"keyword":"电视","rank":"","url":"","page":null,"previous":null,"change":null}],)"
            R"("stats":{"top1":0,"top3":1,"top5":1,"top10":1,"top30":1,"top50":1,"top80":1,"top100":1,"total":3}})"
            "\n");
        EXPECT_EQ(engine.Requests().size(), 2u); // 电视 was never asked
    }
    const CliRun checks = RunCli({"history", "--checks", "-f", "json", "--history", history});
    EXPECT_EQ(checks.exitCode, 0) << checks.err;
    const auto count = [&](const std::string& part) {
        std::size_t found = 0;
        for (std::size_t at = checks.out.find(part); at != std::string::npos; at = checks.out.find(part, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count(R"("id":)"), 3u) << checks.out;
    EXPECT_EQ(count(R"("end":"stopped")"), 3u) << checks.out; // none left unfinished
}

// A scheduled check's first day on a fresh account: the folders of its files are not there yet.
TEST_F(CliRunTest, TheFoldersOfTheReportAndTheHistoryAreMadeWhenMissing)
{
    const std::string report = folder / "new/deeper/report.json";
    const std::string newHistory = folder / "data/KorrimPellorin/history.sqlite";
    const CliRun run = RunCli({"-e", engine.BaseUrl(), "-i", "0", "--history", newHistory, "-s", "site.example", "-f",
        "json", "-o", report, "--no-landing", keywords});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(ReadFile(report).find(R"("keyword":"手机","rank":"2")"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(newHistory));

    // A file where the history's folder should be: told, and the run goes on unrecorded.
    const std::string inTheWay = folder.Write("in-the-way", "x");
    const CliRun noHistory = RunCli({"-e", engine.BaseUrl(), "-i", "0", "--history", inTheWay + "/history.sqlite",
        "-s", "site.example", "--no-landing", keywords});
    EXPECT_EQ(noHistory.exitCode, 0);
    EXPECT_NE(noHistory.err.find(": cannot make the folder " + inTheWay + ": Not a directory"), std::string::npos)
        << noHistory.err;
    EXPECT_NE(noHistory.err.find("this run is not recorded"), std::string::npos) << noHistory.err;
}

TEST_F(CliRunTest, ProgressShowsOnATerminalOnly)
{
    const std::string output = folder / "out.csv";
    const CliRun shown = RunCliOnTerminal(Args({"-s", "site.example", "-o", output, keywords}));
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("\r[########################]  3/3  ranked 2  blocked 0  0:0"), std::string::npos)
        << shown.err;
    EXPECT_TRUE(shown.err.ends_with("\r\n")) << shown.err; // the terminal's line break behind the last bar
    EXPECT_FALSE(ReadFile(output).empty());

    const CliRun quiet = RunCliOnTerminal(Args({"-q", "-s", "site.example", "-o", output, keywords}));
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

TEST_F(CliRunTest, VerificationPagesAreToldInTheRowsAndCountedInTheProgress)
{
    fake::Behaviour verification;
    verification.body =
        "<html><head><title>verify</title></head><body>"
        "<script src=\"https://wappass.baidu.com/static/machine/js/api/mkd.js\"></script></body></html>";
    engine.SetKeywordBehaviour(RawWd("平板"), verification);

    const CliRun json =
        RunCli(Args({"-s", "site.example", "-f", "json", "--no-landing", "--on-blocked", "skip", keywords}));
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find(R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"blocked","previous":null,"change":null})"),
        std::string::npos)
        << json.out;
    EXPECT_EQ(engine.Requests().size(), 3u); // skipped: asked once

    const CliRun shown =
        RunCliOnTerminal(Args({"-s", "site.example", "-o", folder / "out.csv", "--on-blocked=skip", keywords}));
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("3/3  ranked 2  blocked 1  "), std::string::npos) << shown.err;

    // Waiting (the default): always blocked, the keyword is asked three more times, each after a
    // back-off, and its row tells the last attempt.
    engine.ClearRequests();
    const CliRun waited = RunCli(Args({"-s", "site.example", "-f", "json", "--no-landing", "--backoff", "0.1,0.2", keywords}));
    EXPECT_EQ(waited.exitCode, 0) << waited.err;
    EXPECT_NE(waited.out.find(R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"blocked",)"),
        std::string::npos)
        << waited.out;
    EXPECT_EQ(engine.Requests().size(), 6u);
}

TEST_F(CliRunTest, AKeywordBlockedOnceIsAskedAgainAfterTheBackOffShownInTheProgress)
{
    engine.SetVerification(RawWd("平板"), 1, fake::Verification::Redirect);
    const CliRun shown = RunCliOnTerminal(
        Args({"-s", "site.example", "-f", "json", "-o", folder / "out.json", "--no-landing", "--backoff", "1", keywords}));
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("verification: backing off 0:01"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("3/3  ranked 2  blocked 0  "), std::string::npos) << shown.err;
    const std::string json = ReadFile(folder / "out.json");
    EXPECT_NE(json.find(R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"ok")"), std::string::npos) << json;
    EXPECT_EQ(json.find("blocked"), std::string::npos) << json;
    EXPECT_EQ(engine.Requests().size(), 4u);
}

TEST_F(CliRunTest, ProxiesCarryTheRunAndThoseThatFailedAreNamedWithoutTheirPassword)
{
    ProxyServer good(ProxyServer::Kind::Microsocks, "127.0.0.2");
    ProxyServer guarded(ProxyServer::Kind::Tinyproxy, "127.0.0.3", ProxyLogin{"me", "s3cret"});
    const std::string proxies = folder.Write("proxies.txt",
        "# the office's\n" + guarded.Url("http", ProxyLogin{"me", "hunter2"}) + "\n\n" + good.Url() +
            "\nftp://x:1\nhttp://alice:hunter3\n"); // the last: user and password, the host left out

    const CliRun run = RunCliOnTerminal(Args({"-s", "site.example", "-o", folder / "out.csv", "--proxies", proxies, keywords}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("proxies.txt: line 5: unknown scheme \"ftp\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("3/3  ranked 2  blocked 0  "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("  proxies 1/2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("pellorin-cli: warning: proxy http://me:***@127.0.0.1:" + std::to_string(guarded.Port()) +
                  ": failed 1 time (the proxy refused the user name or password)"),
        std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("proxies.txt: line 6: the port is not a number"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("hunter"), std::string::npos) << run.err;
    for (const auto& request : engine.Requests())
        EXPECT_EQ(request.peer, "127.0.0.2") << request.target;

    const CliRun none = RunCli(Args({"-s", "site.example", "--proxies", folder.Write("empty.txt", "# none\n"), keywords}));
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("empty.txt: no proxies"), std::string::npos) << none.err;
}

// No proxy of the list works: the run says so on standard error as it happens, and does not
// wait out the proxies' rests; each keyword fails for want of a proxy.
TEST_F(CliRunTest, AListOfProxiesNoneOfWhichWorksFailsTheKeywordsAtOnceAndSaysSo)
{
    ProxyServer guarded(ProxyServer::Kind::Tinyproxy, "127.0.0.2", ProxyLogin{"me", "s3cret"});
    const std::string proxies = folder.Write("proxies.txt",
        guarded.Url("http", ProxyLogin{"me", "hunter2"}) + "\nsocks5://127.0.0.1:" +
            std::to_string(ClosedLoopbackPort()) + "\n");
    const auto start = std::chrono::steady_clock::now();
    const CliRun run = RunCli(Args({"-s", "site.example", "-f", "json", "--proxies", proxies, keywords}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 25s); // no rest of a failed proxy waited out
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("pellorin-cli: warning: no usable proxy: every proxy has failed"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    for (const char* keyword : {"手机", "平板", "电视"})
        EXPECT_NE(run.out.find(std::string(R"("keyword":")") + keyword +
                      R"(","rank":"-","url":" ","page":"failed","reason":"no-usable-proxy")"),
            std::string::npos)
            << run.out;
    EXPECT_TRUE(engine.Requests().empty());
}

// Times of the history as "T": they are when the test ran.
std::string WithoutTimes(const std::string& text)
{
    return std::regex_replace(text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"), "T");
}

TEST_F(CliRunTest, EveryRunIsRecordedAndTheHistoryCommandPrintsIt)
{
    ASSERT_EQ(RunCli(Args({"-s", "site.example", "-f", "json", "--no-landing", keywords})).exitCode, 0);
    // 手机 moves up to 1, 电视 drops out.
    engine.SetPage(RawWd("手机"), fake::BuildResultPage({{"www.site.example/page", engine.BaseUrl() + "/link?url=m1"}}, "q"));
    engine.SetPage(RawWd("电视"), fake::BuildResultPage({{"www.other.example/page", engine.BaseUrl() + "/link?url=o"}}, "q"));
    // The same site in other letters: the same history.
    const CliRun second = RunCli(Args({"-s", "Site.EXAMPLE", "-f", "json", "--no-landing", keywords}));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find(R"("rows":[{"n":1,"keyword":"手机","rank":"1","url":" ","page":"ok","previous":"2","change":1},)"
                              R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"ok","previous":"-","change":null},)"
                              R"({"n":3,"keyword":"电视","rank":"-","url":" ","page":"ok","previous":"1","change":null}])"),
        std::string::npos)
        << second.out;

    const CliRun series = RunCli({"history", "--site", "site.example", "--history", history, "-f", "json"});
    EXPECT_EQ(series.exitCode, 0) << series.err;
    EXPECT_EQ(WithoutTimes(series.out),
        R"({"site":"site.example","series":[)"
        R"({"keyword":"手机","points":[{"time":"T","rank":"2","url":"","page":"ok"},{"time":"T","rank":"1","url":"","page":"ok"}]},)"
        R"({"keyword":"平板","points":[{"time":"T","rank":"-","url":"","page":"ok"},{"time":"T","rank":"-","url":"","page":"ok"}]},)"
        R"({"keyword":"电视","points":[{"time":"T","rank":"1","url":"","page":"ok"},{"time":"T","rank":"-","url":"","page":"ok"}]}]})"
        "\n");

    const CliRun one = RunCli({"history", "--site", "SITE.example", "--keyword", "手机", "--history", history});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(WithoutTimes(one.out), "site,keyword,time,rank,change,url,page\r\n"
                                     "SITE.example,手机,T,2,,,ok\r\nSITE.example,手机,T,1,↑1,,ok\r\n");

    const CliRun later = RunCli({"history", "--site", "site.example", "--since", "2999-01-01", "--history", history, "-f", "json"});
    EXPECT_EQ(later.out, "{\"site\":\"site.example\",\"series\":[]}\n");

    const CliRun checks = RunCli({"history", "--checks", "--history", history, "-f", "json"});
    EXPECT_EQ(checks.exitCode, 0) << checks.err;
    EXPECT_EQ(WithoutTimes(checks.out),
        R"({"checks":[{"id":1,"started":"T","ended":"T","end":"finished","mode":"single","sites":["site.example"],"results":3},)"
        R"({"id":2,"started":"T","ended":"T","end":"finished","mode":"single","sites":["site.example"],"results":3}]})"
        "\n");

    // No history file yet: an empty history, and no file made for it.
    const CliRun none = RunCli({"history", "--site", "site.example", "--history", folder / "none.sqlite", "-f", "json"});
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, "{\"site\":\"site.example\",\"series\":[]}\n");
    EXPECT_FALSE(fs::exists(folder / "none.sqlite"));
}

TEST_F(CliRunTest, AHistoryFileThatCannotBeUsedIsToldAndTheRunGoesOn)
{
    const std::string damaged = folder.Write("damaged.sqlite", "not a history file\n");
    std::vector<std::string> args = Args({"-s", "site.example", "-f", "json", "--no-landing", keywords});
    args.insert(args.end(), {"--history", damaged}); // the last --history counts
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "pellorin-cli: history: " + damaged
            + ": not a history file, or a damaged one (reading the history: file is not a database); this run is not "
                         "recorded\n");
    EXPECT_NE(run.out.find(R"("previous":null,"change":null)"), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(damaged), "not a history file\n");

    const CliRun shown = RunCli({"history", "--checks", "--history", damaged});
    EXPECT_EQ(shown.exitCode, 2);
    EXPECT_EQ(shown.out, "");
    EXPECT_NE(shown.err.find("file is not a database"), std::string::npos) << shown.err;
}

// The shared store on a PostgreSQL server of the test's own, as a team uses it: runs of two
// members recorded in one history, each seeing the other's previous ranks.
TEST_F(CliRunTest, RunsOnTheSharedStoreSeeEachOthersRanks)
{
    const std::string store = shared::test::FreshDatabase();
    auto shared = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"-e", engine.BaseUrl(), "-i", "0", "--store", store};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const CliRun first = RunCli(shared({"-s", "site.example", "-f", "json", "--no-landing", keywords}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    engine.SetPage(RawWd("手机"), fake::BuildResultPage({{"www.site.example/page", engine.BaseUrl() + "/link?url=m1"}}, "q"));
    const CliRun second = RunCli(shared({"-s", "SITE.example", "-f", "json", "--no-landing", keywords}));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find(R"({"n":1,"keyword":"手机","rank":"1","url":" ","page":"ok","previous":"2","change":1})"),
        std::string::npos)
        << second.out;

    const CliRun checks = RunCli({"history", "--checks", "--store", store, "-f", "json"});
    EXPECT_EQ(checks.exitCode, 0) << checks.err;
    EXPECT_EQ(WithoutTimes(checks.out),
        R"({"checks":[{"id":1,"started":"T","ended":"T","end":"finished","mode":"single","sites":["site.example"],"results":3},)"
        R"({"id":2,"started":"T","ended":"T","end":"finished","mode":"single","sites":["site.example"],"results":3}]})"
        "\n");
    const CliRun one = RunCli({"history", "--site", "site.EXAMPLE", "--keyword", "手机", "--store", store});
    EXPECT_EQ(WithoutTimes(one.out), "site,keyword,time,rank,change,url,page\r\n"
                                     "site.EXAMPLE,手机,T,2,,,ok\r\nsite.EXAMPLE,手机,T,1,↑1,,ok\r\n");

    // A member's own history file joins the shared one, once.
    ASSERT_EQ(RunCli(Args({"-s", "site.example", "--no-landing", keywords})).exitCode, 0);
    const CliRun imported = RunCli({"history", "import", "--from", history, "--store", store});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.err, "pellorin-cli: history import: 1 checks with 3 results copied; 0 checks were there already\n");
    const CliRun again = RunCli({"history", "import", "--from", history, "--store", store});
    EXPECT_EQ(again.err, "pellorin-cli: history import: 0 checks with 0 results copied; 1 checks were there already\n");
    const CliRun all = RunCli({"history", "--checks", "--store", store});
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 4) << all.out; // a header and three checks
}

// A shared store that cannot be used ends the program at its start with one line that never shows
// the password: a run kept out of the team's history would be missed there.
TEST_F(CliRunTest, ASharedStoreThatCannotBeUsedEndsTheProgramAtStart)
{
    using test::PostgresServer;
    const std::string wrongPassword = shared::test::Server().Url(PostgresServer::kUser, "not-the-s3cret");
    const std::string noServer = "postgresql://pellorin:s3cret-for-tests@/pellorin?host=" + (folder / "nowhere");
    for (const std::string& store : {wrongPassword, noServer, std::string("postgresql://pellorin:s3cret@[bad")}) {
        SCOPED_TRACE(store);
        for (const std::vector<std::string>& args :
            {std::vector<std::string>{"-e", engine.BaseUrl(), "-i", "0", "--store", store, "-s", "site.example", keywords},
                {"history", "--checks", "--store", store}}) {
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_TRUE(run.err.starts_with("pellorin-cli: history: shared history postgresql://pellorin:***@")) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
        }
    }
    EXPECT_TRUE(engine.Requests().empty());
}

} // namespace
} // namespace pellorin::test
