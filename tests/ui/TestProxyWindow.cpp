// The proxy dialog: its settings kept from one start to the next, a bad line named at OK, and
// its test of every proxy through real proxy servers in front of the fake engine.
#include "fake_engine/FakeEngine.h"
#include "tasks/TaskPool.h"
#include "proxy/ProxyList.h"
#include "query/FetchPageText.h"
#include "ui/Dialogs.h"
#include "ui/FailureTexts.h"
#include "ui/MainWindow.h"
#include "ui/ProxyListTexts.h"
#include "ui/ProxyWindow.h"
#include "ui/RunTexts.h"

#include "support/ProxyServers.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellorin::ui {
namespace {

using test::ProxyLogin;
using test::ProxyServer;

template<class Widget>
Widget* Find(const QWidget& window, const char16_t* name)
{
    return window.findChild<Widget*>(QString::fromUtf16(name));
}

TEST(ProxyWindow, ShowsTheSettingsAndNamesBadLinesAtOkKeepingThemAsTyped)
{
    PresetDialogs dialogs;
    const QString typed = QStringLiteral("http://me:hunter2@127.0.0.1:8888\nsocks5://127.0.0.1\n");
    ProxyWindow window(nullptr, dialogs, "http://127.0.0.1:1", ProxySettings{typed, true});
    ASSERT_NE(Find<QPlainTextEdit>(window, u"编辑框_代理列表"), nullptr);
    EXPECT_EQ(Find<QPlainTextEdit>(window, u"编辑框_代理列表")->toPlainText(), typed);
    EXPECT_TRUE(Find<QCheckBox>(window, u"选择框_使用代理")->isChecked());
    EXPECT_FALSE(Find<QPlainTextEdit>(window, u"编辑框_代理列表")->toolTip().isEmpty());

    Find<QPushButton>(window, u"按钮_确定")->click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_TRUE(dialogs.Messages()[0].text.contains(QStringLiteral(u"第 2 行：没有端口：请写作 主机:端口"))) << dialogs.Messages()[0].text.toStdString();
    EXPECT_EQ(window.Settings().list, typed);
    ASSERT_EQ(window.Settings().Proxies().size(), 1u);
    EXPECT_TRUE((ProxySettings{typed, false}.Proxies().empty())); // off: direct
}

TEST(ProxyWindow, SettingsAreKeptFromOneStartToTheNext)
{
    const ProxySettings saved{QStringLiteral("# mine\nsocks5h://u:p@127.0.0.1:1080"), true};
    const QString file = ProgramSettings()->fileName();
    QFile::remove(file);
    SaveProxySettings(*ProgramSettings(), saved);
    // It holds passwords: nobody but its owner reads it, from its first write on.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ::chmod(QFile::encodeName(file).constData(), 0644); // as an older version left it
    SaveProxySettings(*ProgramSettings(), saved);
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const ProxySettings loaded = LoadProxySettings(*ProgramSettings());
    EXPECT_EQ(loaded.list, saved.list);
    EXPECT_TRUE(loaded.enabled);

    PresetDialogs dialogs;
    tasks::TaskPool pool;
    MainWindow window(pool, dialogs, "http://127.0.0.1:1");
    EXPECT_EQ(window.Proxies().list, saved.list);
    SaveProxySettings(*ProgramSettings(), ProxySettings{});
}

TEST(ProxyWindow, TestsEveryProxyAgainstTheEngineAndShowsThemMasked)
{
    fake::FakeEngine engine;
    ProxyServer good(ProxyServer::Kind::Microsocks, "127.0.0.2");
    ProxyServer guarded(ProxyServer::Kind::Tinyproxy, "127.0.0.3", ProxyLogin{"me", "s3cret"});
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    const QString list = QString::fromStdString(
        good.Url() + "\n" + guarded.Url("http", ProxyLogin{"me", "hunter2"}) + "\n" + closed + "\nnot a proxy\n");
    PresetDialogs dialogs;
    ProxyWindow window(nullptr, dialogs, engine.BaseUrl(), ProxySettings{list, true});
    QSignalSpy finished(&window, &ProxyWindow::TestFinished);
    Find<QPushButton>(window, u"按钮_测试代理")->click();
    ASSERT_TRUE(finished.wait(60'000));

    const QStringList lines = Find<QPlainTextEdit>(window, u"编辑框_测试结果")->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(u"第 4 行不是代理"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(good.Url()) + QStringLiteral(u"  可用"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("http://me:***@127.0.0.1:") + QString::number(guarded.Port()) +
            QStringLiteral(u"  不可用：代理服务器拒绝了用户名或密码"));
    EXPECT_EQ(lines[3], QString::fromStdString(closed) + QStringLiteral(u"  不可用：代理服务器出错：无法经它建立连接"));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("hunter2")));
}

TEST(ProxyWindow, ARefusedPasswordIsToldAsSuchForAnHttpsEngineToo)
{
    // The proxy refuses the tunnel before anything reaches the engine: a plain one will do.
    fake::FakeEngine engine;
    ProxyServer guarded(ProxyServer::Kind::Tinyproxy, "127.0.0.2", ProxyLogin{"me", "s3cret"});
    ProxyServer guardedSocks(ProxyServer::Kind::Microsocks, "127.0.0.3", ProxyLogin{"me", "s3cret"});
    const QString list = QString::fromStdString(guarded.Url("http", ProxyLogin{"me", "hunter2"}) + "\n" +
        guardedSocks.Url("socks5h", ProxyLogin{"me", "hunter2"}));
    PresetDialogs dialogs;
    ProxyWindow window(nullptr, dialogs, "https://127.0.0.1:" + std::to_string(engine.Port()), ProxySettings{list, true});
    QSignalSpy finished(&window, &ProxyWindow::TestFinished);
    Find<QPushButton>(window, u"按钮_测试代理")->click();
    ASSERT_TRUE(finished.wait(60'000));

    const QStringList lines = Find<QPlainTextEdit>(window, u"编辑框_测试结果")->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral(u"  不可用：代理服务器拒绝了用户名或密码"))) << line.toStdString();
    EXPECT_TRUE(engine.Requests().empty());
}

TEST(ProxyWindow, TheStatusSaysSoWhenEveryProxyHasFailedAndTheKeywordsFailAtOnce)
{
    fake::FakeEngine engine;
    engine.SetGenerateUnknown(true);
    const std::string dead = "socks5://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    SaveProxySettings(*ProgramSettings(), ProxySettings{QString::fromStdString(dead), true});
    tasks::TaskPool pool;
    PresetDialogs dialogs;
    MainWindow window(pool, dialogs, engine.BaseUrl(), [](const QString&) {});
    SaveProxySettings(*ProgramSettings(), ProxySettings{});
    Find<QLineEdit>(window, u"编辑框_网站域名")->setText(QStringLiteral("example.com"));
    Find<QLineEdit>(window, u"编辑框_间隔时间")->setText(QStringLiteral("0"));
    Find<QCheckBox>(window, u"选择框_着陆页")->setChecked(false);
    Find<QPlainTextEdit>(window, u"编辑框_关键词")->setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf"));
    const QLabel* status = Find<QLabel>(window, u"标签_状态");
    QStringList shown; // the status as it stood during the run
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shown.append(status->text()); });
    watch.start(5);
    const auto start = std::chrono::steady_clock::now();
    Find<QPushButton>(window, u"按钮_开始查询")->click(); // returns when the run is complete
    watch.stop();

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25)); // no rest waited out
    EXPECT_TRUE(shown.filter(NoUsableProxyNote()).size() > 0) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(engine.Requests().empty());
    EXPECT_EQ(FailureReasonText(outcome::FailureReason::NoUsableProxy), QStringLiteral(u"没有可用的代理"));
}

TEST(ProxyWindow, TellsWhyAProxyFailedInChinese)
{
    struct Case {
        const char* name;
        std::string_view reason;
        const char16_t* shown;
    };
    const Case cases[] = {
        {"password refused", query::kProxyRefusedLogin, u"代理服务器拒绝了用户名或密码"},
        {"no connection", query::kNoConnectionThroughProxy, u"代理服务器出错：无法经它建立连接"},
        {"engine out of its reach", query::kProxyCannotReachServer, u"代理服务器出错：它无法连接到搜索引擎"},
        {"words of another kind", "proxy said no", u"代理服务器出错"},
        {"no words", "", u"代理服务器出错"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProxyFailureText(c.reason), QString::fromUtf16(c.shown)) << c.name;

    // The end of a run: each troubled proxy masked, with what happened to it.
    proxy::ProxyTrouble failed{"http://me:***@127.0.0.1:8080", 3, 0, std::string(query::kProxyRefusedLogin)};
    proxy::ProxyTrouble blocked{"socks5://127.0.0.2:1080", 0, 2, ""};
    proxy::ProxyTrouble both{"http://127.0.0.3:3128", 1, 1, std::string(query::kNoConnectionThroughProxy)};
    EXPECT_EQ(TroubledProxiesText({failed, blocked, both}),
        QStringLiteral(u"http://me:***@127.0.0.1:8080：失败 3 次（代理服务器拒绝了用户名或密码）\n"
                       u"socks5://127.0.0.2:1080：收到安全验证页面 2 次\n"
                       u"http://127.0.0.3:3128：失败 1 次（代理服务器出错：无法经它建立连接），收到安全验证页面 1 次"));
}

TEST(ProxyWindow, TellsWhyALineIsNoProxyInChinese)
{
    // The line's own words go into the text; the credentials never do.
    const proxy::ProxyList list = proxy::ParseProxyList(
        "ftp://u:hunter2@h:21\nhttp://u:hunter2@h!st:80\nhttp://u:hunter2@h:80a\n127.0.0.1:1\n127.0.0.1:1\n"
        "http://u:hunter2@h\nhttp://alice:hunter2\n");
    ASSERT_EQ(list.problems.size(), 6u);
    const char16_t* const expected[] = {
        u"不认识的协议“ftp”：请用 http、https、socks5 或 socks5h",
        u"主机名“h!st”中有主机名不能有的字符",
        u"端口“80a”不是 1 到 65535 之间的数字",
        u"与第 4 行是同一个代理",
        u"没有端口：请写作 主机:端口",
        u"端口不是 1 到 65535 之间的数字（用户名和密码之后应写 @主机:端口）", // never the password
    };
    for (std::size_t i = 0; i < list.problems.size(); ++i)
        EXPECT_EQ(AddressProblemText(list.problems[i].problem), QString::fromUtf16(expected[i])) << i;
    for (int fault = 1; fault <= static_cast<int>(proxy::AddressFault::SameProxyAsEarlierLine); ++fault) {
        const QString text = AddressProblemText({static_cast<proxy::AddressFault>(fault), "x"});
        EXPECT_FALSE(text.isEmpty()) << fault;
        EXPECT_NE(text, QStringLiteral(u"不是代理地址")) << fault; // every fault has words of its own
    }
}

TEST(ProxyWindow, TheEndOfAWindowRunNamesTheFailedProxyAndSaysWhyInChinese)
{
    fake::FakeEngine engine;
    engine.SetGenerateUnknown(true);
    ProxyServer good(ProxyServer::Kind::Microsocks, "127.0.0.2");
    const std::string port = std::to_string(test::ClosedLoopbackPort());
    SaveProxySettings(*ProgramSettings(),
        ProxySettings{QString::fromStdString("http://me:hunter2@127.0.0.1:" + port + "\n" + good.Url()), true});
    tasks::TaskPool pool;
    PresetDialogs dialogs;
    MainWindow window(pool, dialogs, engine.BaseUrl(), [](const QString&) {});
    SaveProxySettings(*ProgramSettings(), ProxySettings{});
    Find<QLineEdit>(window, u"编辑框_网站域名")->setText(QStringLiteral("example.com"));
    Find<QLineEdit>(window, u"编辑框_间隔时间")->setText(QStringLiteral("0"));
    Find<QCheckBox>(window, u"选择框_着陆页")->setChecked(false);
    Find<QPlainTextEdit>(window, u"编辑框_关键词")->setPlainText(QStringLiteral("a"));
    Find<QPushButton>(window, u"按钮_开始查询")->click(); // returns when the run is complete

    const QLabel* status = Find<QLabel>(window, u"标签_状态");
    const QString masked = QStringLiteral("http://me:***@127.0.0.1:") + QString::fromStdString(port);
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(u"出错的代理：") + masked)) << status->text().toStdString();
    EXPECT_EQ(status->toolTip(), masked + QStringLiteral(u"：失败 1 次（代理服务器出错：无法经它建立连接）"));
}

TEST(ProxyWindow, ClosingDuringATestEndsIt)
{
    // An engine that never answers through the proxy: the test would wait for its time-out.
    fake::FakeEngine engine;
    fake::Behaviour hang;
    hang.hang = true;
    engine.SetPathBehaviour("/", hang);
    ProxyServer proxy(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    const std::string closed = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort());
    const QString list = QString::fromStdString(proxy.Url() + "\n" + closed); // the second would fail at once
    PresetDialogs dialogs;
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "cancel" : "gone");
        const std::size_t asked = engine.Requests().size();
        auto window = std::make_unique<ProxyWindow>(nullptr, dialogs, engine.BaseUrl(), ProxySettings{list, true});
        Find<QPushButton>(*window, u"按钮_测试代理")->click();
        ASSERT_TRUE(engine.WaitForRequests(asked + 1, std::chrono::seconds(30)));
        EXPECT_TRUE(window->Testing());
        if (byCancel) {
            window->reject(); // the dialog stays, its test ends: the request under way and the proxies after it
            EXPECT_FALSE(window->Testing());
            QCoreApplication::processEvents();
            EXPECT_TRUE(Find<QPlainTextEdit>(*window, u"编辑框_测试结果")->toPlainText().isEmpty())
                << Find<QPlainTextEdit>(*window, u"编辑框_测试结果")->toPlainText().toStdString();
        }
        window.reset(); // cancels the request under way and joins the test's thread
    }
}

} // namespace
} // namespace pellorin::ui
