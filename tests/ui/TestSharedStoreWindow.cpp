// The shared store dialog: its address kept from one start to the next with the password never
// shown, its connection test against a PostgreSQL server of the test's own, and the window's
// history moving to the store chosen.
#include "history/HistoryStore.h"
#include "shared/OpenHistoryStore.h"
#include "tasks/TaskPool.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/ProxySettings.h"
#include "ui/SharedStoreSettings.h"
#include "ui/SharedStoreWindow.h"

#include "shared/TestDatabases.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pellorin::ui {
namespace {

using shared::test::PostgresServer;
using shared::test::Server;

template <class Widget>
Widget* Find(const QWidget& window, const char16_t* name)
{
    return window.findChild<Widget*>(QString::fromUtf16(name));
}

TEST(SharedStoreWindow, TheAddressIsKeptForItsOwnerAndShownWithoutItsPassword)
{
    const QString saved = QStringLiteral("postgresql://team:hunter2@db.example:5432/ranks");
    const QString file = ProgramSettings()->fileName();
    QFile::remove(file);
    SaveSharedStore(*ProgramSettings(), saved);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(LoadSharedStore(*ProgramSettings()), saved);

    SharedStoreWindow window(nullptr, saved);
    QLineEdit* field = Find<QLineEdit>(window, u"编辑框_数据库地址");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("postgresql://team:***@db.example:5432/ranks"));
    EXPECT_EQ(window.Address(), saved); // left as shown: the saved address, password and all
    field->setText(QStringLiteral(" postgresql://team:new@db.example/ranks "));
    EXPECT_EQ(window.Address(), QStringLiteral("postgresql://team:new@db.example/ranks"));
    field->clear();
    EXPECT_EQ(window.Address(), QString()); // the history file of this computer

    SaveSharedStore(*ProgramSettings(), QString());
    EXPECT_EQ(LoadSharedStore(*ProgramSettings()), QString());
}

TEST(SharedStoreWindow, TestsTheConnectionOnAThreadOfItsOwnAndSaysWhyNot)
{
    const std::string good = shared::test::FreshDatabase();
    const struct {
        std::string address;
        const char16_t* says;
    } cases[] = {
        {good, u"连接成功"},
        {Server().Url(PostgresServer::kUser, "wrong-s3cret"), u"连接失败：服务器拒绝登录：用户名或密码不对"},
        {Server().Url(PostgresServer::kUser, PostgresServer::kPassword, "nowhere"), u"连接失败：连不上服务器，或没有这个数据库"},
        {"postgresql://u:s3cret@[bad", u"连接失败：地址格式不对"},
        {"/home/me/history.sqlite", u"连接失败：不是 PostgreSQL 地址"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        SharedStoreWindow window(nullptr, QString());
        Find<QLineEdit>(window, u"编辑框_数据库地址")->setText(QString::fromStdString(c.address));
        QSignalSpy finished(&window, &SharedStoreWindow::TestFinished);
        Find<QPushButton>(window, u"按钮_测试连接")->click();
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_TRUE(window.TestResult().startsWith(QString::fromUtf16(c.says))) << window.TestResult().toStdString();
        EXPECT_FALSE(window.TestResult().contains(QStringLiteral("s3cret"))) << window.TestResult().toStdString();
    }
}

TEST(SharedStoreWindow, ItsOkMovesTheWindowsHistoryToTheStoreChosen)
{
    const std::string url = shared::test::FreshDatabase();
    {
        auto store = shared::OpenHistoryStore(url);
        history::Check check;
        check.started = 100;
        check.sites = {"team.example"};
        store->RecordCheck(check);
    }
    PresetDialogs dialogs;
    tasks::TaskPool pool;
    MainWindow window(pool, dialogs, "http://127.0.0.1:1");
    EXPECT_EQ(window.History().Store(), nullptr);
    window.ShowHistory();
    ASSERT_NE(window.HistoryView(), nullptr);

    // The dialog is modal: typed into and confirmed once it shows.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<SharedStoreWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Find<QLineEdit>(*dialog, u"编辑框_数据库地址")->setText(QString::fromStdString(url));
        Find<QPushButton>(*dialog, u"按钮_确定")->click();
    });
    QSignalSpy switched(&window, &MainWindow::HistorySwitched);
    window.ShowSharedStoreSettings();
    ASSERT_TRUE(switched.wait(30000));
    EXPECT_EQ(LoadSharedStore(*ProgramSettings()), QString::fromStdString(url));
    ASSERT_NE(window.History().Store(), nullptr);
    EXPECT_EQ(window.History().Store()->Sites(), std::vector<history::Text>{"team.example"});
    EXPECT_EQ(window.HistoryView(), nullptr); // made again, with the new store, when next opened
    EXPECT_TRUE(dialogs.Messages().empty());
    SaveSharedStore(*ProgramSettings(), QString());
}

} // namespace
} // namespace pellorin::ui
