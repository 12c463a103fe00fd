// The window with input nobody should give it: a million keywords, a 10 MB line, NUL bytes and
// broken text, a thousand sites, absurd thread counts and intervals. Nothing crashes or hangs,
// nothing is lost, and the user hears of what they must change.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "lists/ResultsTable.h"
#include "tasks/TaskPool.h"
#include "ui/Dialogs.h"
#include "ui/KeywordBox.h"
#include "ui/MainWindow.h"
#include "ui/SiteListWindow.h"
#include "web/Encodings.h"

#include "support/Gbk.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace pellorin::ui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Gbk;

class WindowBadInputTest : public ::testing::Test {
protected:
    WindowBadInputTest()
        : window(pool, dialogs, engine.BaseUrl(), [](const QString&) {})
    {
        engine.SetGenerateUnknown(true); // 100 results over the demo domains for any keyword
        Find<QLineEdit>(u"编辑框_网站域名")->setText(QStringLiteral("example.com"));
        Find<QCheckBox>(u"选择框_着陆页")->setChecked(false);
        Find<QLineEdit>(u"编辑框_间隔时间")->setText(QStringLiteral("0"));
    }

    template<class Widget>
    Widget* Find(const char16_t* name)
    {
        return window.findChild<Widget*>(QString::fromUtf16(name));
    }

    KeywordBox& Box() { return *Find<KeywordBox>(u"编辑框_关键词"); }
    lists::ResultsTable& Table(int list = MainWindow::kSingleSiteList) { return window.List(list).Table(); }
    void Click(const char16_t* button) { Find<QPushButton>(button)->click(); }

    void Paste(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        Box().paste();
        QApplication::clipboard()->clear();
    }

    // Runs action on the window thread once done() holds, checking every 10 ms.
    void When(std::function<bool()> done, std::function<void()> action)
    {
        auto* timer = new QTimer(&window);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, done = std::move(done), action = std::move(action)] {
            if (!done())
                return;
            timer->stop();
            action();
        });
        timer->start(10ms);
    }

    fake::FakeEngine engine;
    tasks::TaskPool pool;
    PresetDialogs dialogs;
    MainWindow window;
};

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST_F(WindowBadInputTest, AMillionPastedKeywordsBecomeAMillionRows)
{
    QString lines;
    lines.reserve(9'000'000);
    for (int i = 1; i <= 1'000'000; ++i)
        lines += u'k' + QString::number(i) + u'\n';
    Paste(lines);
    Click(u"按钮_导入关键词");

    lists::ResultsTable& table = Table();
    ASSERT_EQ(table.RowCount(), 1'000'000);
    EXPECT_EQ(table.Cell(0, 1), "k1");
    EXPECT_EQ(table.Cell(999'999, 0), "1000000");
    EXPECT_EQ(table.Cell(999'999, 1), "k1000000");
    EXPECT_EQ(window.List(MainWindow::kSingleSiteList).rowCount(), 1'000'000);
}

TEST_F(WindowBadInputTest, ALineOfMegabytesIsRefusedWithAMessageAndShownCutInTheList)
{
    Box().setPlainText(QStringLiteral("kw"));
    dialogs.PresetMessageAnswer(kAnswerOk);
    Paste(QString(10'000'000, u'词'));
    EXPECT_EQ(Box().toPlainText(), QStringLiteral("kw")); // nothing pasted, nothing lost
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(dialogs.Messages()[0].text.startsWith(QStringLiteral(u"粘贴的文本中有一行长达 10000000 个字符")))
        << dialogs.Messages()[0].text.left(80).toStdString();
    EXPECT_EQ(dialogs.Unanswered(), 0);

    // A cell that long (a 10 MB keyword from a file) is shown cut, and exported whole.
    Click(u"按钮_导入关键词");
    const std::string huge(10'000'000, 'x');
    Table().SetCell(0, 1, huge);
    const QString shown = window.List(MainWindow::kSingleSiteList).index(0, 1).data().toString();
    EXPECT_EQ(shown.size(), static_cast<qsizetype>(ResultsModel::kLongestShownBytes) + 1);
    EXPECT_TRUE(shown.endsWith(u'…'));

    const auto file = std::filesystem::temp_directory_path() / ("pellorin-huge-" + std::to_string(getpid()) + ".csv");
    dialogs.PresetSaveChoice({true, QString::fromStdString(file.string())});
    dialogs.PresetMessageAnswer(kAnswerOk);
    Click(u"按钮2");
    EXPECT_NE(ReadFile(file).find("1," + huge + ","), std::string::npos);
    std::filesystem::remove(file);
}

TEST_F(WindowBadInputTest, NulBytesAndBrokenTextAreKeptAndQueried)
{
    // A NUL ends the keyword for the search (a text ends at its first NUL); a lone surrogate is
    // no character GBK holds and becomes "?".
    QString text = QStringLiteral(u"手机");
    text += QChar(u'\0');
    text += QStringLiteral(u"x\n");
    text += QChar(0xD800);
    text += QStringLiteral(u"y\n平板");
    Box().setPlainText(text);
    Find<QPushButton>(u"按钮_开始查询")->click(); // returns when the run is complete

    lists::ResultsTable& table = Table();
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.Cell(0, 1), Gbk("手机") + std::string(1, '\0') + "x");
    EXPECT_EQ(table.Cell(1, 1), "?y");
    for (int row = 0; row < 3; ++row) {
        const std::string rank = table.Cell(row, 2);
        EXPECT_TRUE(rank == "-" || (!rank.empty() && std::isdigit(static_cast<unsigned char>(rank[0])))) << row;
    }
    bool sawCutKeyword = false;
    for (const auto& request : engine.Requests())
        sawCutKeyword |= request.target == "/s?wd=" + web::UrlEncodeUtf8(Gbk("手机"), true, true) + "&rn=100";
    EXPECT_TRUE(sawCutKeyword);
}

TEST_F(WindowBadInputTest, TypedThreadCountsAndIntervalsRunOrStopAtOnce)
{
    Box().setPlainText(QStringLiteral("a\nb\nc"));
    auto* start = Find<QPushButton>(u"按钮_开始查询");
    struct Case {
        const char16_t* threads;
        const char16_t* interval;
        int usedThreads;
        bool stopAfterFirstRow;
    } cases[] = {
        {u"0", u"abc", 1, false},
        {u"-5", u"0", 1, false},
        {u"100000", u"0", tasks::TaskPool::kMaxThreadCount, false},
        {u"99999999999", u"99999999999", tasks::TaskPool::kMaxThreadCount, true},
    };
    for (const Case& c : cases) {
        const std::string name =
            QString::fromUtf16(c.threads).toStdString() + "/" + QString::fromUtf16(c.interval).toStdString();
        Find<QComboBox>(u"组合框_线程数量")->setCurrentText(QString::fromUtf16(c.threads));
        Find<QLineEdit>(u"编辑框_间隔时间")->setText(QString::fromUtf16(c.interval));
        if (c.stopAfterFirstRow) {
            // Years between two submissions: the window goes on working, and stop ends the run at once.
            When([this] { return !Table().Cell(0, 2).empty(); }, [this] { Click(u"按钮_停止"); });
        }
        const auto began = Clock::now();
        start->click(); // returns when the run is complete or stopped
        EXPECT_LT(Clock::now() - began, 30s) << name;
        EXPECT_EQ(pool.ThreadCount(), c.usedThreads) << name;
        EXPECT_EQ(start->text(), QStringLiteral(u"开始查询")) << name;
        EXPECT_FALSE(Table().Cell(0, 2).empty()) << name;
        if (!c.stopAfterFirstRow) {
            for (int row = 0; row < 3; ++row)
                EXPECT_FALSE(Table().Cell(row, 2).empty()) << name << " row " << row;
        }
    }
}

TEST_F(WindowBadInputTest, AThousandSitesOverTheRowsOfALargeList)
{
    QString sites = QStringLiteral("example.com");
    for (int i = 1; i < 1000; ++i)
        sites += QStringLiteral("\nsite%1.example").arg(i);
    Find<QCheckBox>(u"选择框_是否多站点")->click();
    SiteListWindow& siteList = *window.SiteList();
    siteList.findChild<QPlainTextEdit*>(QStringLiteral(u"编辑框_多网站域名"))->setPlainText(sites);
    siteList.findChild<QPushButton*>(QStringLiteral(u"按钮1"))->click();

    // The rows of an earlier import stand while the run builds its thousand columns.
    QString keywords;
    for (int i = 0; i < 5000; ++i)
        keywords += QStringLiteral("kw%1\n").arg(i);
    Box().setPlainText(keywords);
    Click(u"按钮_导入关键词");
    lists::ResultsTable& table = Table(MainWindow::kMultiSiteList);
    ASSERT_EQ(table.RowCount(), 5000);

    When([&table] { return !table.Cell(1, 1001).empty(); }, [this] { Click(u"按钮_停止"); });
    Click(u"按钮_开始查询");

    ASSERT_EQ(table.ColumnCount(), 1002);
    EXPECT_EQ(table.ColumnTitle(2), "example.com");
    EXPECT_EQ(table.ColumnTitle(1001), "site999.example");
    EXPECT_EQ(table.RowCount(), 5000);
    EXPECT_EQ(table.Cell(0, 1), "kw0");
    EXPECT_NE(table.Cell(0, 2), "-"); // example.com is among every demo page's results
    for (int column = 3; column < 1002; ++column)
        EXPECT_EQ(table.Cell(0, column), "-") << column;
}

// Closing the window ends the program even while a run waits: between two submissions an
// interval of years, or paused.
class ClosingDuringARunTest : public WindowBadInputTest, public ::testing::WithParamInterface<bool> { };

TEST_P(ClosingDuringARunTest, EndsTheProgram)
{
    const bool paused = GetParam();
    Box().setPlainText(QStringLiteral("a\nb\nc"));
    Find<QLineEdit>(u"编辑框_间隔时间")->setText(paused ? QStringLiteral("0") : QStringLiteral("99999999999"));

    // Should the program not end, nothing else would end this test.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, 60s, [&] { return done; })) {
            std::fprintf(stderr, "The program did not end after its window closed.\n");
            std::_Exit(1);
        }
    });

    QTimer::singleShot(0, &window, [this] { Click(u"按钮_开始查询"); });
    When([this] { return !Table().Cell(0, 2).empty(); },
        [this, paused] {
            if (paused)
                Click(u"按钮_开始查询"); // the caption reads 暂停查询
            window.close();
        });
    const auto began = Clock::now();
    QApplication::exec(); // the window's close ends it
    EXPECT_LT(Clock::now() - began, 30s);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
}

INSTANTIATE_TEST_SUITE_P(Waits, ClosingDuringARunTest, testing::Values(false, true),
    [](const auto& testCase) { return testCase.param ? "Paused" : "LongInterval"; });

} // namespace
} // namespace pellorin::ui
