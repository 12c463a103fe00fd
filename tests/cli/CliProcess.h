#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pellorin::test {

// One run of the pellorin-cli executable.
struct CliRun {
    int exitCode = -1; // -1: did not exit normally (killed, or timed out and killed)
    std::string out, err;
};

// Runs pellorin-cli with the arguments and input on standard input; whileRunning(pid) is called
// once the program has started. Ends it after a minute at the latest.
CliRun RunCli(const std::vector<std::string>& arguments, const std::string& input = {},
    const std::function<void(pid_t)>& whileRunning = {});

// Runs pellorin-cli with standard error on a pseudo terminal (standard input and output on
// /dev/null), and returns what the terminal received.
CliRun RunCliOnTerminal(const std::vector<std::string>& arguments);

} // namespace pellorin::test
