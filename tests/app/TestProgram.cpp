/*
 * Tests the program object, which builds and owns the download component, site list, task pool,
 * main window and update check, and clears them on CleanUp. Each test runs a fake engine on
 * loopback as the notice server. The tests check the start-up and clean-up order in the journal,
 * that a second CleanUp does nothing, and that CleanUp ends a notice read or a download still
 * under way and leaves no file behind.
 */
#include "app/Program.h"
#include "fake_engine/FakeEngine.h"
#include "ui/MainWindow.h"
#include "update/FetchNoticeText.h"

#include "ProgramVersion.h"

#include <QAction>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace pellorin::app {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using namespace std::chrono_literals;

// Update settings that never leave loopback and never end the test's program.
ui::UpdateSettings LoopbackUpdate(const std::string& host, int* ends = nullptr)
{
    ui::UpdateSettings settings;
    settings.noticeAddress = update::NoticeAddress(host);
    settings.openFile = [](const QString&) {};
    // endProgram only counts when a counter is given, so a test can assert the update check never
    // asked to end the program.
    settings.endProgram = [ends] {
        if (ends)
            ++*ends;
    };
    return settings;
}

TEST(Program, StartsAndEndsInOrderOnce)
{
    FakeEngine notices;
    ui::PresetDialogs dialogs;
    Program program(dialogs, "http://127.0.0.1:9", LoopbackUpdate(notices.BaseUrl()));
    // The running version stays empty until the main window is created.
    EXPECT_EQ(program.RunningVersion(), "");
    program.CreateMainWindow();
    EXPECT_EQ(program.RunningVersion(), kProgramVersion);
    program.Pool()->Create(2);
    program.CleanUp();
    // The second CleanUp adds nothing to the journal. Clean-up does not simply reverse start-up:
    // the running version and update check go first, the task pool last.
    program.CleanUp();
    EXPECT_EQ(program.Journal(),
        (std::vector<std::string>{"download component", "site list", "task pool", "main window", "running version",
            "update check", "clean-up: running version", "clean-up: update check", "clean-up: download component",
            "clean-up: site list", "clean-up: task pool"}));
    EXPECT_EQ(program.Pool(), nullptr);
    EXPECT_EQ(program.Download(), nullptr);
}

TEST(Program, StartDoesNotWaitForTheNoticePageAndTheEndAbandonsItsRead)
{
    FakeEngine notices;
    // The hanging notice path keeps the check's request open, so the test can see CleanUp end a
    // read that never got an answer.
    notices.SetPathBehaviour(std::string(update::kNoticePath), Behaviour{.hang = true});
    ui::PresetDialogs dialogs;
    Program program(dialogs, "http://127.0.0.1:9", LoopbackUpdate(notices.BaseUrl()));
    program.CreateMainWindow(); // returns with the notice page unanswered
    ASSERT_TRUE(notices.WaitForRequests(1, 10s));
    EXPECT_TRUE(program.UpdateChecker()->IsChecking());
    EXPECT_FALSE(notices.WaitForEnded(1, 0ms));
    program.CleanUp();
    EXPECT_TRUE(notices.WaitForEnded(1, 10s));
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST(Program, WithoutNetworkTheStartShowsNothingAndTheMenuSaysSo)
{
    std::string deadHost;
    {
        FakeEngine gone;
        deadHost = gone.BaseUrl(); // nothing listens there once it is gone
    }
    ui::PresetDialogs dialogs;
    int ends = 0;
    Program program(dialogs, "http://127.0.0.1:9", LoopbackUpdate(deadHost, &ends));
    ui::MainWindow& window = program.CreateMainWindow();
    QSignalSpy finished(program.UpdateChecker(), &ui::UpdateCheck::Finished);
    // The start-up check fails without a dialog. A check from the menu action reports the failure
    // in one message and still does not end the program.
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_TRUE(dialogs.Messages().empty());

    window.findChild<QAction*>(QStringLiteral("action_update"))->trigger();
    ASSERT_TRUE(finished.wait(10'000));
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral(u"无法获取更新信息，请稍后再试"));
    EXPECT_EQ(ends, 0);
}

TEST(Program, TheEndAbandonsADownloadUnderWay)
{
    FakeEngine server;
    const std::string base = server.BaseUrl();
    server.SetPathBehaviour(std::string(update::kNoticePath),
        Behaviour{.body = "最新版本：2.1-下载地址：" + base + "/share-文件名：new.rar-"});
    // The file trickles out in 1000-byte chunks every 50 ms out of 1,000,000 bytes, so the
    // download is still running when CleanUp comes.
    server.SetPathBehaviour(
        "/files/new.rar", Behaviour{.dripChunkBytes = 1000, .dripInterval = 50ms, .generatedBodyBytes = 1'000'000});
    server.SetPathBehaviour("/share", Behaviour{.body = "dlink\\\":\\\"" + base + "\\\\/files\\\\/new.rar\\\""});
    QTemporaryDir folder;
    ui::PresetDialogs dialogs;
    Program program(dialogs, "http://127.0.0.1:9", LoopbackUpdate(base));
    program.CreateMainWindow();
    program.Download()->Start({update::NoticeAddress(base), {}}, folder.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.Download()->DoneBytes() > 0; }, 20'000));
    program.CleanUp();
    // CleanUp removes the partial file too: no entry may remain, hidden or system ones included.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // The download's notice, page and file, and the start's check when its request got out:
    // every connection went.
    const std::size_t requests = server.Requests().size();
    EXPECT_GE(requests, 3u);
    EXPECT_TRUE(server.WaitForEnded(requests, 10s));
}

} // namespace
} // namespace pellorin::app
