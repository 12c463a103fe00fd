#include "cli/CliProcess.h"

#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellorin::test {

namespace {

constexpr int kTimeoutMs = 60'000;

} // namespace

CliRun RunCli(
    const std::vector<std::string>& arguments, const std::string& input, const std::function<void(pid_t)>& whileRunning)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.start(QStringLiteral(PELLORIN_CLI), list);
    CliRun run;
    if (!process.waitForStarted(kTimeoutMs)) {
        run.err = "did not start: " + process.errorString().toStdString();
        return run;
    }
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (whileRunning)
        whileRunning(static_cast<pid_t>(process.processId()));
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished(kTimeoutMs);
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

CliRun RunCliOnTerminal(const std::vector<std::string>& arguments)
{
    CliRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slaveName[128];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        run.err = "no pseudo terminal";
        return run;
    }
    // Held open here too, so that reading the master side never meets a terminal without a slave.
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, slaveName, O_RDWR | O_NOCTTY, 0);
    std::vector<std::string> argv0 = {PELLORIN_CLI};
    argv0.insert(argv0.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv0)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, PELLORIN_CLI, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);

    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        bool exited = false;
        int status = 0;
        for (;;) {
            pollfd readable{master, POLLIN, 0};
            // Once the program has ended, only what is still buffered is read.
            if (::poll(&readable, 1, exited ? 0 : 100) > 0 && (readable.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t got = ::read(master, buffer, sizeof buffer);
                if (got > 0) {
                    run.err.append(buffer, static_cast<std::size_t>(got));
                    continue;
                }
            }
            if (exited)
                break;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
        }
        if (exited && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    } else {
        run.err = "did not start";
    }
    if (slave >= 0)
        ::close(slave);
    ::close(master);
    return run;
}

} // namespace pellorin::test
