#include "history/SqliteHistoryStore.h"
#include "ui/Dialogs.h"
#include "ui/HistoryTexts.h"
#include "ui/HistoryWindow.h"
#include "ui/QtText.h"

#include "history/HistoryFixtures.h"

#include <QAbstractItemModelTester>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace pellorin::ui {
namespace {

using history::test::Row;
using history::test::SingleSiteCheck;
using history::test::TemporaryFolder;

// Three checks of two sites: the keyword "phone" of a.example goes 8, -, 5 (the "-" a blocked page).
class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto record = [&](const char* site, history::UtcSeconds time, std::vector<history::Result> rows) {
            history::CheckId id = store.RecordCheck(SingleSiteCheck(site, time));
            store.RecordResults(id, rows);
            store.EndCheck(id, time + 60, history::CheckEnd::Finished);
        };
        record("a.example", kDay,
            {Row("a.example", "phone", "8", kDay, "http://a.example/p"), Row("a.example", "tablet", "-", kDay)});
        record("b.example", 2 * kDay, {Row("b.example", "watch", "1", 2 * kDay)});
        record("a.example", 3 * kDay, {Row("a.example", "phone", "-", 3 * kDay, "", "blocked")});
        record("a.example", 4 * kDay, {Row("a.example", "phone", "5", 4 * kDay, "http://a.example/q")});
    }

    template<class T>
    T* Find(const char* name)
    {
        T* child = window.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    static constexpr history::UtcSeconds kDay = 1'796'000'000; // a day of 2026
    TemporaryFolder folder;
    history::SqliteHistoryStore store{folder / "history.sqlite"};
    PresetDialogs dialogs;
    HistoryWindow window{nullptr, dialogs, &store};
};

TEST_F(HistoryWindowTest, ShowsTheSiteOfTheLastRunWithItsFirstKeyword)
{
    window.ShowSite("a.example");
    auto* sites = Find<QComboBox>("组合框_网站");
    EXPECT_EQ(sites->count(), 2);
    EXPECT_EQ(sites->currentText(), QStringLiteral("a.example"));
    auto* keywords = Find<QListView>("列表_关键词");
    QAbstractItemModelTester tester(keywords->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(keywords->model()->rowCount(), 2);
    EXPECT_EQ(keywords->model()->index(0, 0).data().toString(), QStringLiteral("phone"));

    ASSERT_TRUE(window.Shown());
    EXPECT_EQ(window.Shown()->keyword, "phone");
    auto* table = Find<QTableWidget>("表格_查询记录");
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("5")); // newest first
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("http://a.example/q"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("-"));
    EXPECT_EQ(table->item(1, 3)->text(), PageStatusText("blocked"));
    EXPECT_EQ(table->item(2, 0)->text(), LocalDateTime(kDay));
    // Best rank 5; the last change is against the last check with the engine's answer: the blocked
    // page in between says nothing of the site (8, then 5).
    EXPECT_EQ(Find<QLabel>("标签_摘要")->text(), QStringLiteral("最佳排名：5　　最近变化：↑3　　查询次数：3"));
}

TEST_F(HistoryWindowTest, TheChartLeavesAGapWhereACheckHadNoRank)
{
    window.ShowSite("a.example");
    QChart* chart = Find<QChartView>("图表_排名")->chart();
    int lines = 0;
    for (QAbstractSeries* series : chart->series())
        if (auto* line = qobject_cast<QLineSeries*>(series); line && series->type() == QAbstractSeries::SeriesTypeLine) {
            ++lines;
            EXPECT_EQ(line->count(), 1); // 8, then (gap), then 5: two pieces of one point each
            for (const QPointF& point : line->points())
                EXPECT_GE(point.y(), 1.0); // never a rank of 0
        }
    EXPECT_EQ(lines, 2);
}

TEST_F(HistoryWindowTest, AnotherSiteAndAFilteredKeyword)
{
    window.ShowSite("B.Example"); // the same site as b.example
    auto* sites = Find<QComboBox>("组合框_网站");
    EXPECT_EQ(sites->currentText(), QStringLiteral("b.example"));
    window.ShowSite("unknown.example"); // the first site in the store
    EXPECT_EQ(sites->currentText(), QStringLiteral("a.example"));
    Find<QLineEdit>("编辑框_筛选关键词")->setText(QStringLiteral("TAB"));
    auto* keywords = Find<QListView>("列表_关键词");
    ASSERT_EQ(keywords->model()->rowCount(), 1);
    keywords->setCurrentIndex(keywords->model()->index(0, 0));
    ASSERT_TRUE(window.Shown());
    EXPECT_EQ(window.Shown()->keyword, "tablet");

    sites->setCurrentIndex(1); // the filter stays: no keyword of b.example has "tab"
    EXPECT_FALSE(window.Shown());
    Find<QLineEdit>("编辑框_筛选关键词")->clear();
    keywords->setCurrentIndex(keywords->model()->index(0, 0));
    ASSERT_TRUE(window.Shown());
    EXPECT_EQ(window.Shown()->keyword, "watch");
    EXPECT_EQ(Find<QTableWidget>("表格_查询记录")->rowCount(), 1);
}

TEST_F(HistoryWindowTest, ExportsTheKeywordsHistoryAsCsv)
{
    // A fifth check: no change (never a lone "=", a formula to a spreadsheet), a landing page quoted.
    const history::CheckId fifth = store.RecordCheck(SingleSiteCheck("a.example", 5 * kDay));
    store.RecordResults(
        fifth, std::vector<history::Result>{Row("a.example", "phone", "5", 5 * kDay, "http://a.example/q?x=1,2")});
    window.ShowSite("a.example");
    const auto path = folder / "phone.csv";
    dialogs.PresetSaveChoice({true, QString::fromStdString(path.string())});
    Find<QPushButton>("按钮_导出历史")->click();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("导出成功"));
    const std::string expected = FromQString(QStringLiteral("网站,关键词,时间,排名,变化,着陆页,页面状态\r\n")
        + QStringLiteral("a.example,phone,%1,8,,http://a.example/p,结果页\r\n").arg(LocalDateTime(kDay))
        + QStringLiteral("a.example,phone,%1,-,,,安全验证页\r\n").arg(LocalDateTime(3 * kDay))
        + QStringLiteral("a.example,phone,%1,5,↑3,http://a.example/q,结果页\r\n").arg(LocalDateTime(4 * kDay))
        + QStringLiteral("a.example,phone,%1,5,0,\"http://a.example/q?x=1,2\",结果页\r\n").arg(LocalDateTime(5 * kDay)));
    EXPECT_EQ(history::test::ReadBytes(path), expected);
}

TEST(HistoryWindow, WithoutAHistorySaysSo)
{
    PresetDialogs dialogs;
    HistoryWindow window(nullptr, dialogs, nullptr);
    window.ShowSite("a.example");
    EXPECT_FALSE(window.Shown());
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("标签_摘要"))->text().isEmpty());
    EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("按钮_导出历史"))->isEnabled());
}

TEST(HistoryTexts, ChangesAndThePreviousRankTip)
{
    EXPECT_EQ(ChangeText(3), QStringLiteral("↑3"));
    EXPECT_EQ(ChangeText(-2), QStringLiteral("↓2"));
    EXPECT_EQ(ChangeText(0), QStringLiteral("="));
    EXPECT_EQ(ChangeText(std::nullopt), QString());
    const history::PreviousRank twelve{"12", 1'796'000'000, 1};
    const QString date = LocalDate(twelve.time);
    EXPECT_EQ(PreviousRankTip(twelve, "9"), QStringLiteral("上次：12（%1），↑3").arg(date));
    EXPECT_EQ(PreviousRankTip(twelve, "15"), QStringLiteral("上次：12（%1），↓3").arg(date));
    EXPECT_EQ(PreviousRankTip(twelve, "-"), QStringLiteral("上次：12（%1）").arg(date));
    EXPECT_EQ(PreviousRankTip({"-", twelve.time, 1}, "4"), QStringLiteral("上次：-（%1）").arg(date));
}

} // namespace
} // namespace pellorin::ui
