#pragma once

// What pellorin-cli's commands share: its messages on standard error, reading the inputs a run
// starts from (sites, keywords, proxies), and writing a report.
#include "cli/CliOptions.h"
#include "cli/InputText.h"
#include "proxy/ProxyAddress.h"
#include "run/RunPlan.h"

#include <string>
#include <string_view>
#include <vector>

namespace pellorin::cli {

inline constexpr std::string_view kProgramName = "pellorin-cli";

bool WriteAll(int fd, std::string_view bytes);
// "pellorin-cli: line" on standard error; Warn adds "warning: ".
void Say(std::string_view line);
void Warn(std::string_view line);

// Bad usage or input: one line on standard error.
struct InputError {
    std::string message;
};

// The inputs of a run, read and checked; each throws an InputError that names the file and line.
std::string DisplayName(const std::string& file);
std::string LineOf(const std::string& file, int line);
InputText ReadText(const std::string& file);
Text SingleSite(const std::string& argument);
Text SiteListText(const std::string& file);
Text KeywordText(const std::string& file);
// The proxies of the file; a line that is not one is named and left out.
std::vector<proxy::ProxyAddress> ProxiesOf(const std::string& file);
// Checked before the run, so that its results never wait on a folder that is not there: a
// missing folder is made (a scheduled check's first day on a fresh account).
void CheckOutputFile(const std::string& file);
run::RunPlan MakePlan(const CliOptions& options);

bool WritesToFile(const CliOptions& options);
// The report to --output (replacing the file whole) or standard output; an exit status.
int WriteReport(const CliOptions& options, std::string_view report);

} // namespace pellorin::cli
