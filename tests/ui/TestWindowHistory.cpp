// The rank history in the window: runs recorded, the change in the rank cells, the history window.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "history/SqliteHistoryStore.h"
#include "tasks/TaskPool.h"
#include "ui/Dialogs.h"
#include "ui/HistoryTexts.h"
#include "ui/HistoryWindow.h"
#include "ui/MainWindow.h"
#include "web/Encodings.h"

#include "history/HistoryFixtures.h"
#include "support/Gbk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>

namespace pellorin::ui {
namespace {

using history::test::TemporaryFolder;

// The preset answers, and a look at the window each time a message box would open.
class WatchedDialogs final : public Dialogs {
public:
    // Calls the test's hook before the preset answers, so the hook sees the window exactly as it
    // is when the box would open. The preset still records the question and gives the stored
    // answer.
    int Message(const QString& text, MessageButtons buttons) override
    {
        // The hook is optional: an empty std::function would throw std::bad_function_call if
        // called, so it only runs when a test has set it.
        if (onMessage)
            onMessage(text);
        return m_preset.Message(text, buttons);
    }
    SaveFileChoice SaveFile(const SaveFileRequest& request) override { return m_preset.SaveFile(request); }
    // Exposes the preset's record, so tests can count how many boxes opened and read their texts.
    const std::vector<PresetDialogs::MessageQuestion>& Messages() const { return m_preset.Messages(); }

    // Set by a test to look at the window at each message. It runs on the window thread, inside
    // Message, before the answer is returned.
    std::function<void(const QString&)> onMessage;

private:
    PresetDialogs m_preset;
};

// The window asks for site.example over three keywords, which become rows 0, 1 and 2 in the order
// 手机, 平板, 电视. The interval is 0 and landing pages are off, so runs stay quick.
class WindowHistoryTest : public ::testing::Test {
protected:
    WindowHistoryTest()
    {
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_网站域名"))->setText(QStringLiteral("site.example"));
        window.findChild<QLineEdit*>(QStringLiteral("编辑框_间隔时间"))->setText(QStringLiteral("0"));
        window.findChild<QCheckBox*>(QStringLiteral("选择框_着陆页"))->setChecked(false);
        window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_关键词"))->setPlainText(QStringLiteral("手机\n平板\n电视"));
    }

    // Each keyword's page has the site at the rank given (0: nowhere).
    void Serve(int phone, int tablet, int tv)
    {
        // Each keyword is paired with its rank argument. The order here matches the rows the tests
        // read.
        const std::pair<const char*, int> pages[] = {{"手机", phone}, {"平板", tablet}, {"电视", tv}};
        for (const auto& [keyword, rank] : pages) {
            // There are five entries, all other.example. A rank r replaces index r-1: Serve(4, …)
            // puts site.example fifth from the start of index 0, at index 3. Rank 0 leaves the
            // site off the page, and rank must stay within 0..5 or the index goes out of range.
            std::vector<std::string> domains(5, "other.example");
            if (rank > 0)
                domains[static_cast<std::size_t>(rank - 1)] = "site.example";
            // Each page is keyed by the URL-encoded GBK form of its keyword, so the engine serves
            // it for the request the window sends for that keyword.
            engine.SetPage(web::UrlEncodeUtf8(test::Gbk(keyword), true, true),
                fake::BuildResultPage(fake::MakeLinkedEntries(engine, domains, 5, keyword), "q"));
        }
    }
    void RunOnce()
    {
        window.findChild<QPushButton*>(QStringLiteral("按钮_开始查询"))->click(); // returns when the run is complete
        // The click has returned, but the store reads below must see this run. Waiting for the
        // history writes keeps store.Checks() and store.Series() from racing the recording.
        window.History().WaitUntilWritten();
    }
    // Reads one role of the rank column in the single-site list. The QVariant is invalid when the
    // model gives nothing for that role.
    QVariant Cell(int row, int role)
    {
        const ResultsModel& model = window.List(MainWindow::kSingleSiteList);
        return model.data(model.index(row, query::kRankColumn), role);
    }

    // Members are built in declaration order. The engine and the store exist before the window
    // that uses engine.BaseUrl(), and they outlive it on destruction.
    fake::FakeEngine engine;
    TemporaryFolder folder;
    history::SqliteHistoryStore store{folder / "history.sqlite"};
    tasks::TaskPool pool;
    WatchedDialogs dialogs;
    MainWindow window{pool, dialogs, engine.BaseUrl(), [](const QString&) {}};
};

TEST_F(WindowHistoryTest, TheRankCellTellsThePreviousCheckAndTheChange)
{
    window.SetHistory(&store);
    Serve(4, 2, 0);
    RunOnce();
    // The first run has no earlier check, so the rank cell carries neither a tooltip nor a colour.
    EXPECT_FALSE(Cell(0, Qt::ToolTipRole).isValid()); // nothing before the first run
    EXPECT_FALSE(Cell(0, Qt::ForegroundRole).isValid());

    // The second run moves 手机 from 4 to 1 and 平板 from 2 to 5. 电视 goes from no rank to 3.
    Serve(1, 5, 3);
    RunOnce();
    const history::CheckId first = store.Checks().at(0).id;
    // The date in the tooltips is the time of the first check, taken from the first point of 手机's
    // series.
    const QString date = LocalDate(store.Series("site.example", std::string_view(test::Gbk("手机"))).at(0).points.at(0).time);
    ASSERT_EQ(store.Checks().size(), 2u);
    EXPECT_NE(first, store.Checks().at(1).id);

    // For 4 → 1 the tooltip shows the previous rank and its date, then ↑ with 4 - 1 = 3, and the
    // cell takes the moved-up colour.
    EXPECT_EQ(Cell(0, Qt::ToolTipRole).toString(), QStringLiteral("上次：4（%1），↑3").arg(date));
    EXPECT_EQ(Cell(0, Qt::ForegroundRole).value<QColor>(), ResultsModel::MovedUpColour());
    // For 2 → 5 the cell shows ↓ with 5 - 2 = 3 and takes the moved-down colour.
    EXPECT_EQ(Cell(1, Qt::ToolTipRole).toString(), QStringLiteral("上次：2（%1），↓3").arg(date));
    EXPECT_EQ(Cell(1, Qt::ForegroundRole).value<QColor>(), ResultsModel::MovedDownColour());
    EXPECT_EQ(Cell(2, Qt::ToolTipRole).toString(), QStringLiteral("上次：-（%1）").arg(date)); // no arrow, no colour
    EXPECT_FALSE(Cell(2, Qt::ForegroundRole).isValid());
    // The list's four columns stay as they were.
    EXPECT_EQ(window.List(MainWindow::kSingleSiteList).columnCount(), 4);
}

// Across three runs 手机 ranks 4, 1 and 2. That gives a best of 1, a last change of 1 → 2 shown as
// ↓1, and three checks. The window opens on the site of the last run with 手机, its first keyword,
// selected.
TEST_F(WindowHistoryTest, TheMenuItemOpensTheHistoryOfTheLastRunsSite)
{
    window.SetHistory(&store);
    Serve(4, 2, 0);
    RunOnce();
    Serve(1, 0, 3);
    RunOnce();
    Serve(2, 0, 0);
    RunOnce();

    auto* item = window.findChild<QAction*>(QStringLiteral("action_history"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("排名历史"));
    item->trigger();
    HistoryWindow* history = window.HistoryView();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_EQ(history->findChild<QComboBox*>(QStringLiteral("组合框_网站"))->currentText(), QStringLiteral("site.example"));
    ASSERT_TRUE(history->Shown());
    EXPECT_EQ(history->Shown()->keyword, test::Gbk("手机"));
    EXPECT_EQ(history->findChild<QTableWidget*>(QStringLiteral("表格_查询记录"))->rowCount(), 3);
    EXPECT_EQ(history->findChild<QLabel*>(QStringLiteral("标签_摘要"))->text(),
        QStringLiteral("最佳排名：1　　最近变化：↓1　　查询次数：3"));
}

TEST_F(WindowHistoryTest, AHistoryThatCannotBeOpenedIsToldOnceAndTheRunGoesOn)
{
    // With no store, the window is given the problem text instead. processEvents lets the message
    // box, which opens later rather than inside SetHistory, appear before it is counted.
    window.SetHistory(nullptr, HistoryProblemText(QStringLiteral("damaged.sqlite: not a history file"), false));
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("排名历史无法使用，本次不记录：damaged.sqlite: not a history file"));
    // The status label repeats the text of the message box.
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("标签_状态"))->text(), dialogs.Messages()[0].text);

    Serve(4, 2, 0);
    RunOnce();
    // The run still fills the list: 手机 was served at rank 4.
    EXPECT_EQ(window.List(MainWindow::kSingleSiteList).Table().Cell(0, query::kRankColumn), "4");
    // A second pass of the event loop opens no further box, so the problem is told once per
    // SetHistory.
    QApplication::processEvents();
    EXPECT_EQ(dialogs.Messages().size(), 1u); // told once
    // The fixture's store was never handed to the window, so it stays empty.
    EXPECT_TRUE(store.Checks().empty());
}

// The run goes on past the failure, and no modal box holds it: the status says it during the
// run, the message box comes once the run has ended.
TEST_F(WindowHistoryTest, AFullDiskStopsTheRecordingWithAMessageAfterTheRun)
{
    // This scoped store sets the file up and closes it, before the file is reopened with a page
    // limit.
    const auto path = folder / "small.sqlite";
    { history::SqliteHistoryStore make(path); }
    // A file with no room to grow: the check fits in its pages, a keyword of 5,000 bytes does not.
    history::SqliteHistoryStore small(path, {.busyTimeoutMs = 1000, .maxPageCount = 1});
    window.SetHistory(&small);
    // The 5,000-byte keyword becomes row 0, so recording fails at the first write. Rows 1 to 3 are
    // 手机, 平板 and 电视.
    window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_关键词"))
        ->setPlainText(QString(5000, u'k') + QStringLiteral("\n手机\n平板\n电视"));
    // One thread and a non-zero interval spread the four keywords over time. The status can then
    // be caught by dataChanged while rows are still being filled.
    window.findChild<QComboBox*>(QStringLiteral("组合框_线程数量"))->setCurrentText(QStringLiteral("1"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_间隔时间"))->setText(QStringLiteral("300"));
    const lists::ResultsTable& table = window.List(MainWindow::kSingleSiteList).Table();
    auto* status = window.findChild<QLabel*>(QStringLiteral("标签_状态"));
    int rowsDoneAtMessage = -1;
    // Counts the rows already read, that is not Unread, at the moment the box would open. A count
    // of 4 means the box waited for every keyword.
    dialogs.onMessage = [&](const QString&) {
        rowsDoneAtMessage = 0;
        for (int row = 0; row < table.RowCount(); ++row)
            rowsDoneAtMessage += table.PageStatusOf(row) == query::PageStatus::Unread ? 0 : 1;
    };
    bool statusTold = false; // seen in the status while the run went on
    // Each change to the list samples the status label. Once the stop text is seen, the flag stays
    // true.
    QObject::connect(&window.List(MainWindow::kSingleSiteList), &QAbstractItemModel::dataChanged, status, [&] {
        statusTold = statusTold || status->text().startsWith(QStringLiteral("排名历史已停止记录："));
    });
    Serve(4, 2, 0);
    RunOnce();
    // Row 3 is 电视, served with no rank, so it shows "-". Row 1 is 手机 at 4, which shows the rows
    // after the failure were still queried.
    EXPECT_EQ(table.Cell(3, query::kRankColumn), "-"); // the run went on
    EXPECT_EQ(table.Cell(1, query::kRankColumn), "4");
    EXPECT_TRUE(statusTold);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(rowsDoneAtMessage, 4);
    EXPECT_TRUE(dialogs.Messages()[0].text.startsWith(QStringLiteral("排名历史已停止记录："))) << dialogs.Messages()[0].text.toStdString();
}

} // namespace
} // namespace pellorin::ui
