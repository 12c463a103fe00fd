// The command line's whole program in this process, where a test can refuse it threads.
#include "cli/CommandLineProgram.h"
#include "fake_engine/FakeEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pellorin::cli {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(CommandLineProgram, KeywordsThatCouldNotBeQueriedExitWithThree)
{
    fake::FakeEngine engine;
    engine.SetGenerateUnknown(true);
    const fs::path folder = fs::temp_directory_path() / ("pellorin-cli-threads-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "keywords.txt") << "a\nb\nc\n";

    // The system gives the first task its thread, then no more.
    auto started = std::make_shared<int>(0);
    const int status = RunCommandLine({"-s", "example.com", "-e", engine.BaseUrl(), "-i", "0", "--no-landing", "-q",
                                          "-f", "json", "-o", (folder / "out.json").string(), "--history",
                                          (folder / "history.sqlite").string(), (folder / "keywords.txt").string()},
        [started](std::function<void()> body) -> std::optional<std::thread> {
            if ((*started)++ >= 1)
                return std::nullopt;
            return std::thread(std::move(body));
        });
    EXPECT_EQ(status, kExitNotAllQueried);
    // The report is written all the same: the rows never queried have no page.
    const std::string report = ReadFile(folder / "out.json");
    EXPECT_NE(report.find(R"({"n":1,"keyword":"a","rank":")"), std::string::npos) << report;
    EXPECT_NE(report.find(R"({"n":2,"keyword":"b","rank":"","url":"","page":null,"previous":null,"change":null})"), std::string::npos) << report;
    EXPECT_EQ(engine.Requests().size(), 1u);
    fs::remove_all(folder);
}

} // namespace
} // namespace pellorin::cli
