// The proxy dialog: its settings kept from one start to the next, a bad line named at OK, and
// its test of every proxy through real proxy servers in front of the fake engine.
#include "fake_engine/FakeEngine.h"
#include "tasks/TaskPool.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/ProxyWindow.h"

#include "support/ProxyServers.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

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
    EXPECT_TRUE(dialogs.Messages()[0].text.contains(QStringLiteral(u"第 2 行：no port"))) << dialogs.Messages()[0].text.toStdString();
    EXPECT_EQ(window.Settings().list, typed);
    ASSERT_EQ(window.Settings().Proxies().size(), 1u);
    EXPECT_TRUE((ProxySettings{typed, false}.Proxies().empty())); // off: direct
}

TEST(ProxyWindow, SettingsAreKeptFromOneStartToTheNext)
{
    const ProxySettings saved{QStringLiteral("# mine\nsocks5h://u:p@127.0.0.1:1080"), true};
    SaveProxySettings(*ProgramSettings(), saved);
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
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("http://me:***@127.0.0.1:") + QString::number(guarded.Port()) +
        QStringLiteral(u"  不可用")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QString::fromStdString(closed) + QStringLiteral(u"  不可用"))) << lines[3].toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("hunter2")));
}

TEST(ProxyWindow, ClosingDuringATestEndsIt)
{
    // A proxy that accepts and never answers: the test would wait for its time-out.
    fake::FakeEngine engine;
    fake::Behaviour hang;
    hang.hang = true;
    engine.SetPathBehaviour("/", hang);
    ProxyServer proxy(ProxyServer::Kind::Tinyproxy, "127.0.0.2");
    PresetDialogs dialogs;
    auto window = std::make_unique<ProxyWindow>(
        nullptr, dialogs, engine.BaseUrl(), ProxySettings{QString::fromStdString(proxy.Url()), true});
    Find<QPushButton>(*window, u"按钮_测试代理")->click();
    ASSERT_TRUE(engine.WaitForRequests(1, std::chrono::seconds(30)));
    EXPECT_TRUE(window->Testing());
    window.reset(); // cancels the request under way and joins the test's thread
}

} // namespace
} // namespace pellorin::ui
