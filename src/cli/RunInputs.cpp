/*
 * Reads and checks what a run starts from and writes its report, telling every problem on standard
 * error under the program's name. Bad input throws an InputError naming the file and line, while
 * lines that can be dropped or kept with a loss only draw a warning. MakePlan gathers the site or
 * site list, keywords, proxies and timing options into a run::RunPlan; WriteReport then puts the
 * rendered report in a file or on standard output and returns the exit status.
 */
#include "cli/RunInputs.h"

#include "cli/CommandLineProgram.h"
#include "files/ReplacingFile.h"
#include "files/WriteAll.h"
#include "proxy/ProxyList.h"
#include "tasks/TaskPool.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace pellorin::cli {

bool WriteAll(int fd, std::string_view bytes)
{
    // Reduces the errno-or-zero result of files::WriteAll to a success flag.
    return files::WriteAll(fd, bytes) == 0;
}

void Say(std::string_view line)
{
    // A failure to write the message itself is ignored: there is nowhere left to tell it.
    WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + std::string(line) + "\n");
}

void Warn(std::string_view line)
{
    Say("warning: " + std::string(line));
}

std::string DisplayName(const std::string& file)
{
    return file == "-" ? "standard input" : file;
}

std::string LineOf(const std::string& file, int line)
{
    return DisplayName(file) + ": line " + std::to_string(line);
}

InputText ReadText(const std::string& file)
{
    std::string error;
    const std::optional<std::string> bytes = ReadInputFile(file, error);
    if (!bytes)
        throw InputError{DisplayName(file) + ": " + error};
    InputText input = DecodeInputText(*bytes);
    // firstNulLine is 0 when the text holds no NUL; otherwise it is the line with the first one.
    if (input.firstNulLine > 0)
        throw InputError{LineOf(file, input.firstNulLine) + " holds a NUL byte: not a text file (UTF-16?)"};
    return input;
}

Text SingleSite(const std::string& argument)
{
    const InputText input = DecodeInputText(argument);
    // A site is a single line: a NUL or a CRLF in the argument rejects it.
    if (input.firstNulLine > 0 || input.text.find("\r\n") != Text::npos)
        throw InputError{"--site: the site holds a line break"};
    if (!input.linesNotInGbk.empty())
        throw InputError{"--site: the site holds characters that GBK cannot hold"};
    return input.text;
}

Text SiteListText(const std::string& file)
{
    const InputText input = ReadText(file);
    if (!input.linesNotInGbk.empty())
        throw InputError{
            LineOf(file, input.linesNotInGbk.front()) + ": the site holds characters that GBK cannot hold"};
    // Cut only to check the sites; the text is returned whole and MakePlan cuts it again.
    const query::SiteList sites = run::CutSiteList(input.text);
    if (sites.empty())
        throw InputError{DisplayName(file) + ": no sites"};
    // Cut as the window cuts its site list: an empty line is a site column of its own.
    for (std::size_t k = 0; k < sites.size(); ++k) {
        // k counts from 0, so site k is reported on line k + 1.
        if (sites[k].empty())
            Warn(LineOf(file, static_cast<int>(k) + 1) + ": empty site");
    }
    return input.text;
}

Text KeywordText(const std::string& file)
{
    const InputText input = ReadText(file);
    // Unlike a site, a keyword line with characters outside GBK is kept, with a warning for each
    // such line.
    for (const int line : input.linesNotInGbk)
        Warn(LineOf(file, line) + ": characters that GBK cannot hold are searched as \"?\"");
    if (input.text.empty())
        throw InputError{DisplayName(file) + ": no keywords"};
    return input.text;
}

// The proxies of the file; a line that is not one is named and left out.
std::vector<proxy::ProxyAddress> ProxiesOf(const std::string& file)
{
    std::string error;
    const std::optional<std::string> bytes = ReadInputFile(file, error);
    if (!bytes)
        throw InputError{DisplayName(file) + ": " + error};
    proxy::ProxyList list = proxy::ParseProxyList(*bytes);
    for (const proxy::ProxyListProblem& problem : list.problems)
        Warn(LineOf(file, problem.line) + ": " + problem.reason + "; the line is left out");
    if (list.proxies.empty())
        throw InputError{DisplayName(file) + ": no proxies"};
    return std::move(list.proxies);
}

// Checked before the run, so that its results never wait on a folder that is not there: a
// missing folder is made (a scheduled check's first day on a fresh account).
void CheckOutputFile(const std::string& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path(file);
    if (fs::is_directory(path, error))
        throw InputError{"--output: " + file + " is a folder"};
    // A bare name such as "report.csv" has an empty parent, which stands for the current folder.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        // The second is_directory catches the case where create_directories reported no error yet
        // no folder stands at the path.
        if (error || !fs::is_directory(folder, error))
            throw InputError{"--output: cannot make the folder " + folder.string() + ": " +
                (error ? error.message() : std::string("a file of that name is in the way"))};
    }
    // Creating the report's file needs write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw InputError{"--output: " + folder.string() + ": " + std::system_category().message(errno)};
}

run::RunPlan MakePlan(const CliOptions& options)
{
    run::RunPlan plan;
    if (options.sitesFile) {
        plan.mode = run::RunMode::MultiSite;
        plan.sites = std::make_shared<const query::SiteList>(run::CutSiteList(SiteListText(*options.sitesFile)));
    } else {
        // Without a sites file, options.site is dereferenced, so it must hold a value.
        plan.site = SingleSite(*options.site);
    }
    plan.keywords = KeywordText(options.keywordsFile);
    // Held to 1..TaskPool::kMaxThreadCount: a count of 0 or below runs on one thread.
    plan.threads = std::clamp(options.threads, 1, tasks::TaskPool::kMaxThreadCount);
    plan.interval = std::chrono::milliseconds(options.intervalMs);
    if (options.smartWait)
        plan.smartWait = run::SmartWait{options.smartWait->every, options.smartWait->minutes};
    if (options.onBlocked == OnBlocked::Wait)
        plan.backOff = run::BlockedBackOff{
            std::chrono::milliseconds(options.backOffMs), std::chrono::milliseconds(options.longestBackOffMs)};
    plan.landingPages = options.landingPages;
    plan.searchBase = options.engine;
    if (options.proxiesFile)
        plan.proxies = ProxiesOf(*options.proxiesFile);
    // No end pause: the program ends with its run.
    return plan;
}

bool WritesToFile(const CliOptions& options)
{
    return options.outputFile && *options.outputFile != "-";
}

int WriteReport(const CliOptions& options, std::string_view report)
{
    if (WritesToFile(options)) {
        const std::optional<std::string> failure = files::WriteFileReplacing(*options.outputFile, report);
        if (!failure)
            return kExitCompleted;
        // The report still reaches standard output, but the status is kExitOutputFailed whether or
        // not that write succeeds.
        Say("cannot write " + *options.outputFile + ": " + *failure + "; the report follows on standard output");
        WriteAll(STDOUT_FILENO, report);
        return kExitOutputFailed;
    }
    if (!WriteAll(STDOUT_FILENO, report)) {
        Say("cannot write the report to standard output: " + std::system_category().message(errno));
        return kExitOutputFailed;
    }
    return kExitCompleted;
}

} // namespace pellorin::cli
