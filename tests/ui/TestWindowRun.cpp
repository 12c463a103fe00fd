// A run and an export from the window's own buttons, against the fake engine.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "tasks/TaskPool.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/RunTexts.h"
#include "ui/StatusParts.h"
#include "web/Encodings.h"

#include "support/Gbk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace pellorin::ui {
namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    // Reads in binary, so the CRLF row ends of the export are compared byte for byte.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(WindowRun, StartButtonRunsTheQueriesAndTheListExports)
{
    fake::FakeEngine engine;
    const std::vector<std::string> domains = {"a.example", "site.example"};
    // Only 手机 has a page, listing a.example then site.example, which gives rank 2. 平板 gets no
    // page, so its rank is "-".
    engine.SetPage(web::UrlEncodeUtf8(test::Gbk("手机"), true, true),
        fake::BuildResultPage(fake::MakeLinkedEntries(engine, domains, 2, "1"), "q"));

    tasks::TaskPool pool;
    PresetDialogs dialogs;
    MainWindow window(pool, dialogs, engine.BaseUrl(), [](const QString&) {});
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_网站域名"))->setText(QStringLiteral("site.example"));
    window.findChild<QLineEdit*>(QStringLiteral("编辑框_间隔时间"))->setText(QStringLiteral("0"));
    window.findChild<QCheckBox*>(QStringLiteral("选择框_着陆页"))->setChecked(false);
    window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_关键词"))->setPlainText(QStringLiteral("手机\n平板"));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("按钮_开始查询"));
    start->click(); // returns when the run is complete

    lists::ResultsTable& list = window.List(MainWindow::kSingleSiteList).Table();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Cell(0, 2), "2");
    EXPECT_EQ(list.Cell(1, 2), "-"); // no page for this keyword
    EXPECT_EQ(start->text(), QStringLiteral("开始查询"));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("标签_状态"))->text(),
        QStringLiteral("查询已完成！，1 个关键词未取得结果页（可能被限制）"));
    // The "-" of the keyword without a page says why where the user looks; the rank does not.
    const ResultsModel& model = window.List(MainWindow::kSingleSiteList);
    // The tooltip sits on the "-" of the failed keyword only. The ranked row and the keyword
    // column carry none.
    EXPECT_EQ(model.data(model.index(1, 2), Qt::ToolTipRole).toString(),
        QStringLiteral("请求失败，没有收到结果页：这个 - 不表示没有排名（原因：服务器返回的内容为空）"));
    EXPECT_FALSE(model.data(model.index(0, 2), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.data(model.index(1, 1), Qt::ToolTipRole).isValid());
    EXPECT_EQ(window.StatusLine().PartText(3), QStringLiteral("1"));  // TOP80
    EXPECT_EQ(window.StatusLine().PartText(17), QStringLiteral("2")); // keywords

    // The folder name includes the process id, so parallel test processes do not share it. It is
    // removed at the end.
    const auto folder = std::filesystem::temp_directory_path() / ("pellorin-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "ranks.csv";
    // The save choice and the OK answer are preset before the export button is clicked, since each
    // opens a dialog.
    dialogs.PresetSaveChoice({true, QString::fromStdString(file.string())});
    dialogs.PresetMessageAnswer(kAnswerOk);
    window.findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
    const std::string bytes = ReadFile(file);
    EXPECT_TRUE(bytes.starts_with(test::Gbk("--由KorrimPellorin生成，"))) << bytes;
    // The file is GBK with CRLF between lines and none after the last row. A row without a URL
    // holds a single space.
    EXPECT_TRUE(bytes.ends_with(test::Gbk("序号,关键词,排名,URL\r\n1,手机,2, \r\n2,平板,-, "))) << bytes;
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("导出成功"));

    // A folder that does not exist makes the export fail. It reports a second message beginning
    // with the failure prefix.
    dialogs.PresetSaveChoice({true, QString::fromStdString((folder / "missing" / "x.csv").string())});
    dialogs.PresetMessageAnswer(kAnswerOk);
    window.findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
    ASSERT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_TRUE(dialogs.Messages()[1].text.startsWith(QStringLiteral("导出失败：")))
        << dialogs.Messages()[1].text.toStdString();
    std::filesystem::remove_all(folder);
}

using namespace std::chrono_literals;

// A window over the fake engine, set for quick runs of site.example without landing pages.
class WindowRunTest : public ::testing::Test {
protected:
    // The thread starter is a parameter so a subclass can limit threads. Members are built in
    // declaration order (engine, pool, dialogs, window), which the initializer list follows.
    explicit WindowRunTest(tasks::ThreadStarter starter = tasks::StartSystemThread)
        : pool(std::move(starter))
        , window(pool, dialogs, engine.BaseUrl(), [](const QString&) {})
    {
        // Keywords without a set page still get one, so runs of a, b and c fill every row.
        engine.SetGenerateUnknown(true);
        Find<QLineEdit>(u"编辑框_网站域名")->setText(QStringLiteral("example.com"));
        Find<QLineEdit>(u"编辑框_间隔时间")->setText(QStringLiteral("0"));
        Find<QCheckBox>(u"选择框_着陆页")->setChecked(false);
        Find<QPlainTextEdit>(u"编辑框_关键词")->setPlainText(QStringLiteral("a\nb\nc"));
    }

    template<class Widget>
    Widget* Find(const char16_t* name)
    {
        // Converts the UTF-16 literal to a QString, because the widgets' object names are not
        // ASCII.
        return window.findChild<Widget*>(QString::fromUtf16(name));
    }
    QString Caption() { return Find<QPushButton>(u"按钮_开始查询")->text(); }
    QString Status() { return Find<QLabel>(u"标签_状态")->text(); }
    void Click(const char16_t* button) { Find<QPushButton>(button)->click(); }

    // Runs action on the window thread once done() holds, checking every 10 ms.
    void When(std::function<bool()> done, std::function<void()> action)
    {
        // The timer is owned by the window, so it is freed with it. It is stopped before the
        // action, so the action runs once even if done() stays true.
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

// When row 0 has a rank, the run is under way. Clicking with no domain only shows the message and
// leaves 暂停查询. With the domain back, a click pauses (恢复查询), and 100 ms later a click resumes
// (暂停查询).
TEST_F(WindowRunTest, TheStartButtonChecksItsInputsAtEveryClickThenPausesAndResumes)
{
    std::vector<QString> captions;
    When([this] { return !window.List(MainWindow::kSingleSiteList).Table().Cell(0, 2).empty(); },
        [this, &captions] {
            captions.push_back(Caption());
            // Without a domain even a pause click only shows the message.
            Find<QLineEdit>(u"编辑框_网站域名")->setText(QString());
            // Answers the domain message that the empty field causes.
            dialogs.PresetMessageAnswer(kAnswerOk);
            Click(u"按钮_开始查询");
            captions.push_back(Caption());
            Find<QLineEdit>(u"编辑框_网站域名")->setText(QStringLiteral("example.com"));
            Click(u"按钮_开始查询"); // pause
            captions.push_back(Caption());
            QTimer::singleShot(100ms, &window, [this, &captions] {
                Click(u"按钮_开始查询"); // resume
                captions.push_back(Caption());
            });
        });
    Click(u"按钮_开始查询"); // returns when the run is complete
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("暂停查询"), QStringLiteral("暂停查询"),
                            QStringLiteral("恢复查询"), QStringLiteral("暂停查询")}));
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("请填入正确的网站域名"));
    EXPECT_EQ(Caption(), QStringLiteral("开始查询"));
    EXPECT_EQ(Status(), QStringLiteral("查询已完成！"));
    // After the pause and resume, every keyword still got its rank.
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(window.List(MainWindow::kSingleSiteList).Table().Cell(row, 2).empty()) << row;
}

TEST_F(WindowRunTest, ASmartWaitShowsItsMinutesAsTypedAndStopEndsIt)
{
    // One keyword per batch, then a wait of "3 " minutes. The status shows the minutes exactly as
    // typed, trailing space included.
    Find<QCheckBox>(u"选择框_查询条数")->setChecked(true);
    Find<QLineEdit>(u"编辑框_查询条数")->setText(QStringLiteral("1"));
    Find<QLineEdit>(u"编辑框_查询条数间隔")->setText(QStringLiteral("3 "));
    QString shown;
    When([this] { return Status().contains(QStringLiteral("等待")); },
        [this, &shown] {
            shown = Status();
            // Stop during the wait ends the run, and the start click then returns.
            Click(u"按钮_停止");
        });
    Click(u"按钮_开始查询"); // returns when the run is stopped
    EXPECT_EQ(shown, QStringLiteral("状态：为防止频繁查询被百度限制，正在等待3 分钟后，软件会继续自动查询,请稍候..."));
    EXPECT_EQ(Caption(), QStringLiteral("开始查询"));
}

// The engine asks for verification at the first request of "a": the window backs off, shows the
// minutes left, and its resume button ends the back-off early; the keyword is asked again.
// A first back-off typed longer than the label's 60 minutes waits 60.
TEST_F(WindowRunTest, AVerificationPageMakesTheRunBackOffUntilResumed)
{
    EXPECT_TRUE(Find<QCheckBox>(u"选择框_验证等待")->isChecked()); // on by default
    // A typed 2 waits 2 minutes. A value past the label's limit waits 60.
    const struct {
        const char16_t* typed;
        const char16_t* shown;
    } cases[] = {
        {u"2", u"状态：搜索引擎要求验证，已自动暂停，2 分钟后继续……"},
        {u"99999999999", u"状态：搜索引擎要求验证，已自动暂停，60 分钟后继续……"},
    };
    for (const auto& c : cases) {
        Find<QLineEdit>(u"编辑框_验证等待分钟")->setText(QString::fromUtf16(c.typed));
        // Requests are cleared in each case, so the count below belongs to that run alone. "a"
        // meets verification on its first request only.
        engine.ClearRequests();
        engine.SetVerification("a", 1);
        QString shown;
        QString caption;
        // The action runs once the run reports BackingOff. The click there resumes it early
        // instead of waiting out the minutes.
        When([this] { return window.Run().State() == run::RunState::BackingOff; },
            [this, &shown, &caption] {
                shown = Status();
                caption = Caption();
                Click(u"按钮_开始查询"); // resume: the back-off ends now
            });
        Click(u"按钮_开始查询"); // returns when the run is complete
        EXPECT_EQ(shown, QString::fromUtf16(c.shown));
        EXPECT_EQ(caption, QStringLiteral("恢复查询"));
        EXPECT_EQ(Status(), QStringLiteral("查询已完成！"));
        EXPECT_EQ(window.List(MainWindow::kSingleSiteList).Table().PageStatusOf(0), query::PageStatus::Results);
        // a, b and c are each asked once, and "a" once more after the back-off: 4 requests.
        EXPECT_EQ(engine.Requests().size(), 4u); // "a" twice
    }
}

TEST_F(WindowRunTest, StopEndsABackOffAndWithoutTheBoxABlockedKeywordKeepsItsDash)
{
    // Every request for "a" gets verification. Stop during the back-off ends the run without
    // asking "a" again.
    engine.SetVerification("a", fake::FakeEngine::kEveryRequest);
    When([this] { return window.Run().State() == run::RunState::BackingOff; }, [this] { Click(u"按钮_停止"); });
    Click(u"按钮_开始查询"); // returns when the run is stopped
    EXPECT_EQ(Caption(), QStringLiteral("开始查询"));
    const auto requests = engine.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                  [](const fake::RecordedRequest& r) { return r.target.starts_with("/s?wd=a&"); }),
        1); // not asked again
    // Once the run has stopped, the status no longer shows the back-off text.
    EXPECT_FALSE(Status().contains(QStringLiteral("验证"))) << Status().toStdString();

    engine.ClearRequests();
    // With the box off, verification is not waited out: "a" stays Blocked with its "-". Only the
    // three first requests are made, and the status counts one keyword without a page.
    Find<QCheckBox>(u"选择框_验证等待")->setChecked(false);
    Click(u"按钮_开始查询"); // returns when the run is complete
    EXPECT_EQ(Status(), QStringLiteral("查询已完成！，1 个关键词未取得结果页（可能被限制）"));
    EXPECT_EQ(window.List(MainWindow::kSingleSiteList).Table().PageStatusOf(0), query::PageStatus::Blocked);
    EXPECT_EQ(engine.Requests().size(), 3u);
}

TEST(RunTexts, TheBackOffCountsWholeMinutesDown)
{
    const struct {
        std::chrono::milliseconds left;
        long long minutes;
    } cases[] = {{300s, 5}, {299s, 5}, {241s, 5}, {240s, 4}, {1ms, 1}, {0ms, 0}, {-5ms, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MinutesLeft(c.left), c.minutes) << c.left.count();
    EXPECT_EQ(BackOffStatus(5), QStringLiteral("状态：搜索引擎要求验证，已自动暂停，5 分钟后继续……"));
}

// A pool whose system gives one thread, and no more.
class WindowWithoutThreadsTest : public WindowRunTest {
protected:
    WindowWithoutThreadsTest()
        : WindowRunTest([started = std::make_shared<int>(0)](std::function<void()> body) -> std::optional<std::thread> {
            if ((*started)++ >= 1)
                return std::nullopt;
            return std::thread(std::move(body));
        })
    {
    }
};

// Only one thread starts, so only "a" is queried and b and c are left unread. The status calls the
// run incomplete, and one box counts the 2 keywords. The keyword part still counts all 3.
TEST_F(WindowWithoutThreadsTest, KeywordsNeverQueriedAreToldNotCalledComplete)
{
    dialogs.PresetMessageAnswer(kAnswerOk);
    Click(u"按钮_开始查询"); // returns when the run has ended
    EXPECT_EQ(Status(), QStringLiteral("查询未全部完成！，2 个关键词未取得结果页"));
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].text, QStringLiteral("有 2 个关键词未能查询（无法创建查询线程）。"));
    EXPECT_EQ(Caption(), QStringLiteral("开始查询"));
    const lists::ResultsTable& list = window.List(MainWindow::kSingleSiteList).Table();
    EXPECT_FALSE(list.Cell(0, 2).empty());
    EXPECT_TRUE(list.Cell(1, 2).empty());
    EXPECT_EQ(window.StatusLine().PartText(17), QStringLiteral("3")); // keywords
}

} // namespace
} // namespace pellorin::ui
