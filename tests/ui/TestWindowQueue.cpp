// A run handed from the window to the shared queue, on a PostgreSQL server of the test's own: the
// check box shows only with a shared store, the list fills with what the workers write (a timer
// plays them), and 停止 cancels the run in the queue.
#include "shared/PostgresQueue.h"
#include "tasks/TaskPool.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/StatusParts.h"

#include "support/PostgresServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace pellorin::ui {
namespace {

using namespace std::chrono_literals;
using test::PostgresServer;

// One PostgreSQL server serves the whole suite, and each test gets its own database. The window's
// engine address is one the test does not serve, so the list can fill only from the queue.
class WindowQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override
    {
        // The database is named after the current test, so no test sees another's runs or jobs.
        url = server->FreshDatabase(::testing::UnitTest::GetInstance()->current_test_info()->name());
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_网站域名"))->setText(QStringLiteral("site.example"));
        window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_关键词"))->setPlainText(QStringLiteral("手机\n平板"));
    }

    static inline std::unique_ptr<PostgresServer> server;
    std::string url;
    tasks::TaskPool pool;
    PresetDialogs dialogs;
    MainWindow window{pool, dialogs, "http://127.0.0.1:1", [](const QString&) {}};
    // Looked up right after the window is built: these members come after window in declaration
    // order.
    QCheckBox* box = window.findChild<QCheckBox*>(QStringLiteral("复选框_交给共享队列"));
    QPushButton* start = window.findChild<QPushButton*>(QStringLiteral("按钮_开始查询"));
};

TEST_F(WindowQueueTest, TheListFillsWithTheSharedResults)
{
    ASSERT_NE(box, nullptr);
    // The hand-off box stays hidden until a shared store address is set. A file path does not make
    // it appear.
    EXPECT_FALSE(box->isVisibleTo(&window));
    window.SetSharedQueueAddress("/tmp/history.sqlite"); // a file is no shared store
    EXPECT_FALSE(box->isVisibleTo(&window));
    window.SetSharedQueueAddress(url);
    EXPECT_TRUE(box->isVisibleTo(&window));
    box->setChecked(true);

    // The workers, while the window follows the run.
    shared::PostgresQueue workers(url);
    QTimer work;
    // Every 50 ms the timer claims up to five jobs for worker "w" with a 60 s lease. Position 1,
    // which becomes row 0, completes with rank 3 and a URL. Every other position is reported
    // blocked.
    QObject::connect(&work, &QTimer::timeout, [&] {
        for (const queue::ClaimedJob& job : workers.Claim("w", 5, 60s)) {
            workers.Complete(job.id,
                job.position == 1 ? queue::JobOutcome{"ok", "", {"3"}, "http://site.example/3", {}}
                                  : queue::JobOutcome{"blocked", "", {"-"}, " ", {}});
        }
    });
    work.start(50);
    // The timer keeps firing while this click waits, since it supplies the results the run waits
    // for.
    start->click(); // returns when every keyword is done

    lists::ResultsTable& list = window.List(MainWindow::kSingleSiteList).Table();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Cell(0, 2), "3");
    EXPECT_EQ(list.Cell(0, 3), "http://site.example/3");
    EXPECT_EQ(list.PageStatusOf(1), query::PageStatus::Blocked);
    EXPECT_EQ(start->text(), QStringLiteral("开始查询"));
    // The one blocked keyword is counted in the status after the completion text.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("标签_状态"))->text(),
        QStringLiteral("查询已完成！，1 个关键词未取得结果页（可能被限制）"));
    EXPECT_EQ(window.StatusLine().PartText(13), QStringLiteral("1")); // TOP3
    EXPECT_EQ(window.StatusLine().PartText(17), QStringLiteral("2")); // keywords
    // Once every keyword is in, the window stops following the run, and the queue holds exactly
    // one run.
    EXPECT_FALSE(window.IsFollowingQueuedRun());
    EXPECT_EQ(workers.Runs().size(), 1u);
}

TEST_F(WindowQueueTest, StopCancelsTheRunInTheQueue)
{
    window.SetSharedQueueAddress(url);
    box->setChecked(true);
    auto* stop = window.findChild<QPushButton*>(QStringLiteral("按钮_停止"));
    // No workers run here, so the run cannot end by itself. The stop click, fired 300 ms into the
    // blocking start click, ends it and marks the run cancelled in the queue.
    QTimer::singleShot(300, stop, &QPushButton::click);
    start->click();
    shared::PostgresQueue queue(url);
    const auto runs = queue.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].cancelled);
    EXPECT_EQ(start->text(), QStringLiteral("开始查询"));
}

TEST_F(WindowQueueTest, AStoreThatCannotBeReachedIsTold)
{
    // This socket directory does not exist, so the connection fails. The password in the address
    // must not reach the message text.
    window.SetSharedQueueAddress("postgresql://u:hidden@/db?host=/nonexistent-pellorin");
    box->setChecked(true);
    // The failure opens one box, which the preset answers with OK.
    dialogs.PresetMessageAnswer(kAnswerOk);
    start->click();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("标签_状态"))->text(), QStringLiteral("无法连接共享数据库，查询没有开始。"));
    // No run began, so the list stays empty.
    EXPECT_EQ(window.List(MainWindow::kSingleSiteList).Table().RowCount(), 0);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(dialogs.Messages()[0].text.startsWith(QStringLiteral("无法连接共享数据库："))) << dialogs.Messages()[0].text.toStdString();
    EXPECT_FALSE(dialogs.Messages()[0].text.contains(QStringLiteral("hidden")));
}

} // namespace
} // namespace pellorin::ui
