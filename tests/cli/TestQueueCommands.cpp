// The shared queue through pellorin-cli itself, on a PostgreSQL server of the test's own and the
// fake engine: workers drain a submitted run, one of them killed in the middle of a keyword, the
// server restarted under another; follow's report holds every keyword once, with the ranks of a
// local run.
#include "cli/CliProcess.h"
#include "fake_engine/FakeEngine.h"
#include "fake_engine/KeywordPages.h"

#include "support/PostgresServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace pellorin::test {
namespace {

using fake::FakeEngine;
using namespace std::chrono_literals;

const std::vector<std::string> kKeywords = {"手机", "平板电脑", "笔记本", "耳机", "相机", "手表", "音箱", "键盘"};

class QueueCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        store = server->FreshDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
        engine.SetGenerateUnknown(true);
        keywordsFile = std::filesystem::temp_directory_path() / ("pellorin-queue-kw-" + std::to_string(::getpid()));
        std::ofstream out(keywordsFile);
        for (const std::string& keyword : kKeywords)
            out << keyword << "\n";
    }
    void TearDown() override { std::filesystem::remove(keywordsFile); }

    std::string Store() const { return store; }

    std::vector<std::string> Worker(std::vector<std::string> extra = {}) const
    {
        std::vector<std::string> arguments = {"worker", "--store", Store(), "-e", engine.BaseUrl(), "-i", "0", "-q"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    std::string Submit() const
    {
        const CliRun submitted = RunCli({"submit", "--store", Store(), "--site", "example.com", keywordsFile.string()});
        EXPECT_EQ(submitted.exitCode, 0) << submitted.err;
        EXPECT_TRUE(std::regex_match(submitted.out, std::regex("[0-9]+\n"))) << submitted.out;
        return submitted.out.substr(0, submitted.out.size() - 1);
    }

    // The keyword and rank of each row of a CSV report, in order.
    static std::vector<std::string> Rows(const std::string& csv)
    {
        std::vector<std::string> rows;
        std::istringstream lines(csv);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                rows.push_back(line.substr(0, line.rfind(',')));
        }
        return rows;
    }

    std::string LocalReport() const
    {
        const CliRun local = RunCli({"--site", "example.com", "-e", engine.BaseUrl(), "-i", "0", "-q", "--no-history",
            keywordsFile.string()});
        EXPECT_EQ(local.exitCode, 0) << local.err;
        return local.out;
    }

    static inline std::unique_ptr<PostgresServer> server;
    std::string store; // a database of the test's own
    FakeEngine engine;
    std::filesystem::path keywordsFile;
};

// Two workers drain a run; the first is killed while it holds a keyword whose request hangs: its
// jobs wait for their lease, then the other takes them. The report is the local run's, and the
// history holds every keyword once.
TEST_F(QueueCommandsTest, AKilledWorkersJobsGoToTheOtherAfterItsLease)
{
    const std::string run = Submit();
    const std::string hanging = "/s?wd=" + fake::RawWdOf(kKeywords[0]) + "&rn=100";
    engine.SetPathBehaviour(hanging, fake::Behaviour{.hang = true}, /*requests=*/1);

    std::promise<pid_t> firstStarted;
    CliRun killed;
    std::thread first([&] {
        killed = RunCli(Worker({"--lease", "5", "-i", "200"}), {}, [&](pid_t pid) { firstStarted.set_value(pid); });
    });
    const pid_t firstPid = firstStarted.get_future().get();
    ASSERT_TRUE(engine.WaitForRequests(1, 30s)); // the first worker hangs in its first keyword
    CliRun other;
    std::thread second([&] { other = RunCli(Worker({"--until-idle", "-i", "200"})); });
    ASSERT_TRUE(engine.WaitForRequests(3, 30s)); // the second is at work
    ::kill(firstPid, SIGKILL);
    first.join();
    second.join();
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_EQ(other.exitCode, 0) << other.err;

    const CliRun followed = RunCli({"follow", run, "--store", Store(), "-q"});
    EXPECT_EQ(followed.exitCode, 0) << followed.err;
    EXPECT_EQ(Rows(followed.out), Rows(LocalReport()));
    EXPECT_EQ(Rows(followed.out).size(), kKeywords.size());

    const CliRun runs = RunCli({"runs", "--store", Store(), "-f", "json"});
    EXPECT_NE(runs.out.find("\"run\":" + run + ","), std::string::npos) << runs.out;
    EXPECT_NE(runs.out.find("\"done\":8,\"failed\":0,\"state\":\"finished\""), std::string::npos) << runs.out;

    // The shared history holds every keyword once, under the run's check, which is finished.
    const CliRun history = RunCli({"history", "--site", "example.com", "--store", Store()});
    EXPECT_EQ(history.exitCode, 0) << history.err;
    std::set<std::string> keywords;
    std::size_t points = 0;
    std::istringstream lines(history.out);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        ++points;
        keywords.insert(line.substr(line.find(',') + 1, line.find(',', line.find(',') + 1) - line.find(',') - 1));
    }
    EXPECT_EQ(points, kKeywords.size()) << history.out;
    EXPECT_EQ(keywords.size(), kKeywords.size()) << history.out;
    const CliRun checks = RunCli({"history", "--checks", "--store", Store(), "-f", "json"});
    EXPECT_NE(checks.out.find("\"end\":\"finished\""), std::string::npos) << checks.out;
    EXPECT_NE(checks.out.find("\"results\":8"), std::string::npos) << checks.out;
}

// A second run of the same keywords: its report tells each keyword's rank in the first.
TEST_F(QueueCommandsTest, FollowTellsTheChangeSinceTheLastRun)
{
    Submit();
    EXPECT_EQ(RunCli(Worker({"--until-idle"})).exitCode, 0);
    const std::string second = Submit();
    EXPECT_EQ(RunCli(Worker({"--until-idle"})).exitCode, 0);
    const CliRun followed = RunCli({"follow", second, "--store", Store(), "-q", "-f", "json"});
    EXPECT_EQ(followed.exitCode, 0) << followed.err;
    EXPECT_NE(followed.out.find("\"keyword\":\"手机\",\"rank\":\"15\""), std::string::npos) << followed.out;
    EXPECT_NE(followed.out.find("\"previous\":\"15\",\"change\":0"), std::string::npos) << followed.out;
    EXPECT_EQ(followed.out.find("\"previous\":null"), std::string::npos) << followed.out;
}

// The server restarted while a worker is at work: it reconnects and finishes.
TEST_F(QueueCommandsTest, AWorkerReconnectsAfterTheServerRestarted)
{
    const std::string run = Submit();
    const CliRun worker = RunCli(Worker({"--until-idle", "-i", "300"}), {}, [&](pid_t) {
        ASSERT_TRUE(engine.WaitForRequests(2, 30s));
        server->Stop();
        server->Start();
    });
    EXPECT_EQ(worker.exitCode, 0) << worker.err;
    const CliRun followed = RunCli({"follow", run, "--store", Store(), "-q"});
    EXPECT_EQ(Rows(followed.out), Rows(LocalReport())) << followed.err;
}

TEST_F(QueueCommandsTest, ACancelledRunEndsItsWorkersAndItsFollower)
{
    const std::string run = Submit();
    EXPECT_EQ(RunCli({"cancel", run, "--store", Store()}).exitCode, 0);
    EXPECT_EQ(RunCli(Worker({"--until-idle"})).exitCode, 0);
    EXPECT_TRUE(engine.Requests().empty());
    const CliRun followed = RunCli({"follow", run, "--store", Store(), "-q"});
    EXPECT_EQ(followed.exitCode, 0);
    EXPECT_NE(followed.err.find("cancelled"), std::string::npos) << followed.err;
    const CliRun missing = RunCli({"cancel", "999999", "--store", Store()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no run 999999"), std::string::npos) << missing.err;
}

TEST_F(QueueCommandsTest, BadStoresEndAtTheStart)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {"wrong password", {"runs", "--store", server->Url(PostgresServer::kUser, "not-the-password")},
            "password authentication failed"},
        {"no server", {"worker", "--store", "postgresql://u:hidden@/db?host=/nonexistent-pellorin"}, "postgresql://u:***@"},
        {"not PostgreSQL", {"runs", "--store", "/tmp/history.sqlite"}, "postgresql:// address"},
        {"no store", {"worker"}, "give --store"},
        {"no run number", {"follow", "--store", Store()}, "give the run's number"},
        {"sites for a worker", {"worker", "--store", Store(), "--site", "a.example"}, "submit"},
    };
    for (const Case& c : cases) {
        const CliRun result = RunCli(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.name;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(result.err.find("not-the-password"), std::string::npos) << c.name;
        EXPECT_EQ(result.err.find("hidden"), std::string::npos) << c.name;
    }
}

} // namespace
} // namespace pellorin::test
