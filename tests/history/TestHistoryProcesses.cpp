/*
 * Runs the history writer program as separate processes to check a SQLite history file shared
 * between processes: two writers filling one new file at once, and a writer killed after its rows
 * are committed. Writer starts the helper with pipes on its standard input and output, lets a test
 * read its first output line, wait for it or kill it, and on destruction kills and reaps it unless
 * it was already waited for.
 */
#include "history/SqliteHistoryStore.h"

#include "history/HistoryFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellorin::history {
namespace {

using test::TemporaryFolder;

// The helper program, started with its standard input and output on pipes of ours.
class Writer {
public:
    explicit Writer(std::vector<std::string> arguments)
    {
        int in[2], out[2];
        // Close-on-exec keeps every pipe end out of the child except the two dup2 copies, so the
        // child sees end of input once the test closes its writing end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        arguments.insert(arguments.begin(), HISTORY_WRITER);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, HISTORY_WRITER, &actions, nullptr, argv.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    ~Writer()
    {
        ::close(m_stdin);
        ::close(m_stdout);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Its standard output up to the end of the first line (blocks until it comes or the program ends).
    std::string ReadLine()
    {
        std::string line;
        char byte;
        while (::read(m_stdout, &byte, 1) == 1 && byte != '\n')
            line += byte;
        return line;
    }
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Marks the child as reaped so the destructor neither kills nor waits on a pid that may be
        // reused.
        m_pid = -1;
        return status;
    }
    void Kill() { ::kill(m_pid, SIGKILL); }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

TEST(HistoryProcesses, TwoProgramsWriteTheSameFileAtOnce)
{
    TemporaryFolder folder;
    const std::string path = (folder / "history.sqlite").string();
    constexpr int kRows = 300;
    // Both start on a file that does not exist yet: one makes it, the other waits its turn.
    Writer one({path, "one.example", std::to_string(kRows)});
    Writer two({path, "two.example", std::to_string(kRows)});
    // Both run at once; each must exit with 0, and the file must then hold two finished checks of
    // 300 rows, one per site.
    int statusOne = one.Wait();
    int statusTwo = two.Wait();
    EXPECT_TRUE(WIFEXITED(statusOne) && WEXITSTATUS(statusOne) == 0) << statusOne;
    EXPECT_TRUE(WIFEXITED(statusTwo) && WEXITSTATUS(statusTwo) == 0) << statusTwo;

    SqliteHistoryStore store(path);
    auto checks = store.Checks();
    ASSERT_EQ(checks.size(), 2u);
    for (const Check& check : checks) {
        EXPECT_EQ(check.results, kRows);
        EXPECT_EQ(check.end, CheckEnd::Finished);
        EXPECT_EQ(store.Keywords(check.sites.at(0)).size(), static_cast<std::size_t>(kRows));
    }
}

TEST(HistoryProcesses, AProgramKilledHalfWayLeavesEveryRowItHadWritten)
{
    TemporaryFolder folder;
    const std::string path = (folder / "history.sqlite").string();
    {
        Writer writer({path, "killed.example", "500", "--hold"});
        // The helper prints written only after its rows are committed, so the kill comes after
        // them.
        ASSERT_EQ(writer.ReadLine(), "written");
        writer.Kill();
        int status = writer.Wait();
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    SqliteHistoryStore store(path);
    auto check = store.LastCheckOfSite("killed.example");
    ASSERT_TRUE(check);
    // No end was recorded before the kill, so the check reads Unfinished, still with all 500 rows.
    EXPECT_EQ(check->end, CheckEnd::Unfinished);
    EXPECT_EQ(check->results, 500);
    EXPECT_EQ(store.Series("killed.example", std::nullopt).size(), 500u);
}

} // namespace
} // namespace pellorin::history
