#include "cli/CliProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellorin::test {

namespace {

// posix_spawn, not fork: the test process has the fake engine's threads, and a fork of a
// threaded process is not supported under ThreadSanitizer.
pid_t Spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions)
{
    std::vector<std::string> all = {PELLORIN_CLI};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, PELLORIN_CLI, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Reads the descriptors into their strings until each has ended, then reaps the child;
// kills it when that takes more than a minute. Returns the exit code, -1 when none.
int Collect(pid_t pid, std::vector<std::pair<int, std::string*>> sources, bool stopAtExit)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    bool reaped = false;
    while (!sources.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> fds;
        for (const auto& source : sources)
            fds.push_back({source.first, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR)
            break;
        for (std::size_t i = fds.size(); i-- > 0;) {
            if (fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sources[i].second->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        // A terminal's master side never ends while this process holds its slave: once the
        // child is gone, nothing more is coming.
        if (stopAtExit && !reaped && ::waitpid(pid, &status, WNOHANG) == pid)
            reaped = true;
        if (reaped && std::all_of(fds.begin(), fds.end(), [](const pollfd& fd) { return fd.revents == 0; }))
            break;
    }
    const bool timedOut = std::chrono::steady_clock::now() >= deadline;
    for (const auto& source : sources)
        ::close(source.first);
    if (!reaped) {
        if (timedOut)
            ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0); // its output has ended: it is ending
    }
    return WIFEXITED(status) && !timedOut ? WEXITSTATUS(status) : -1;
}

} // namespace

CliRun RunCli(
    const std::vector<std::string>& arguments, const std::string& input, const std::function<void(pid_t)>& whileRunning)
{
    CliRun run;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        run.err = "no pipes";
        return run;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const pid_t pid = Spawn(arguments, actions);
    for (const int fd : {in[0], out[1], err[1]})
        ::close(fd);
    if (pid < 0) {
        for (const int fd : {in[1], out[0], err[0]})
            ::close(fd);
        run.err = "did not start";
        return run;
    }

    // The inputs of these tests are far below a pipe's buffer.
    for (std::string_view rest = input; !rest.empty();) {
        const ssize_t written = ::write(in[1], rest.data(), rest.size());
        if (written <= 0 && errno != EINTR)
            break;
        rest.remove_prefix(written > 0 ? static_cast<std::size_t>(written) : 0);
    }
    ::close(in[1]);
    if (whileRunning)
        whileRunning(pid);
    run.exitCode = Collect(pid, {{out[0], &run.out}, {err[0], &run.err}}, /*stopAtExit=*/false);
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
    const pid_t pid = Spawn(arguments, actions);
    if (pid >= 0)
        run.exitCode = Collect(pid, {{master, &run.err}}, /*stopAtExit=*/true);
    else
        ::close(master);
    if (slave >= 0)
        ::close(slave);
    return run;
}

} // namespace pellorin::test
