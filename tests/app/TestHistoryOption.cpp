// The window's history options, read as the command line reads them.
#include "app/HistoryOption.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellorin::app {
namespace {

// Each case gives the arguments after the program name, whether history is kept, and its file.
// Relative names resolve against the start folder, so "../h.sqlite" from "/start/here" becomes
// "/start/h.sqlite". A --store value with a scheme passes through unresolved. A missing or empty
// value leaves the file empty and history on. --no-history given after a file turns keeping off
// and empties the file.
TEST(HistoryOption, ReadsTheFileAgainstTheStartFolder)
{
    struct Case {
        const char* name;
        std::vector<const char*> arguments; // after the program
        bool keep;
        std::filesystem::path file;
    } cases[] = {
        {"None", {}, true, {}},
        {"Relative", {"--history", "h.sqlite"}, true, "/start/here/h.sqlite"},
        {"RelativeWithEquals", {"--history=../h.sqlite"}, true, "/start/h.sqlite"},
        {"Absolute", {"--history", "/data/h.sqlite"}, true, "/data/h.sqlite"},
        {"TheLastCounts", {"--history=a.sqlite", "--history", "b.sqlite"}, true, "/start/here/b.sqlite"},
        {"AmongOtherArguments", {"--engine", "http://127.0.0.1:1/s", "-x", "--history", "h.sqlite"}, true,
            "/start/here/h.sqlite"},
        {"NoValueIsTheDefault", {"--history"}, true, {}},
        {"EmptyIsTheDefault", {"--history="}, true, {}},
        {"NoHistoryWins", {"--history", "h.sqlite", "--no-history"}, false, {}},
        {"AGbkName", {"--history=历史.sqlite"}, true, "/start/here/历史.sqlite"},
        {"StoreIsAFileToo", {"--store", "h.sqlite"}, true, "/start/here/h.sqlite"},
        {"StoreAddressAsGiven", {"--store=postgresql://u:p@db.example/ranks"}, true, "postgresql://u:p@db.example/ranks"},
        {"TheLastOfBothCounts", {"--store", "postgres:///r?host=/s", "--history", "h.sqlite"}, true, "/start/here/h.sqlite"},
        {"TheLastOfBothCountsAgain", {"--history", "h.sqlite", "--store", "postgres:///r?host=/s"}, true,
            "postgres:///r?host=/s"},
        {"NoHistoryWinsOverStore", {"--store", "postgres:///r", "--no-history"}, false, {}},
    };
    for (const Case& c : cases) {
        // The program name goes first, since the cases list only what follows it.
        QStringList arguments{QStringLiteral("pellorin")};
        for (const char* argument : c.arguments)
            arguments.append(QString::fromUtf8(argument));
        const HistoryOption option = HistoryOptionOf(arguments, QStringLiteral("/start/here"));
        // Each case's name goes into failure messages, so the failing row can be told apart in the
        // loop.
        EXPECT_EQ(option.keep, c.keep) << c.name;
        EXPECT_EQ(option.file, c.file) << c.name;
    }
}

} // namespace
} // namespace pellorin::app
