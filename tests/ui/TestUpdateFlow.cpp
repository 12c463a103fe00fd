// The update check and the update window against a loopback notice server, download page and
// file server: the question and the messages, the download with its progress, its end, its
// failures and the user's close.
#include "fake_engine/FakeEngine.h"
#include "ui/Dialogs.h"
#include "ui/UpdateCheck.h"
#include "ui/UpdateWindow.h"
#include "update/FetchNoticeText.h"
#include "update/UpdateDownload.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pellorin::ui {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using namespace std::chrono_literals;

constexpr std::size_t kFileBytes = 300'000;
const QString kQuestion = QStringLiteral(u"软件有更新了,开始下载最新版本?");
const QString kUpToDate = QStringLiteral(u"软件已是最新的了，无需更新");
const QString kNoInformation = QStringLiteral(u"无法获取更新信息，请稍后再试");
const QString kCompleted = QStringLiteral(u"新版本已经下载完毕，位置在当前目录，请删除旧版！");

QStringList EntriesOf(const QString& folder)
{
    // Lists every entry, hidden and system ones included, but not "." and "..", so an empty list
    // means the folder holds nothing at all, not even a leftover partial file.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Calls look at the update window every 10 ms while it is open, until it returns true.
class UpdateWindowWatcher {
public:
    // The timer starts at once and belongs to the watcher, so the watcher must outlive the check
    // it watches. Its ticks only run while an event loop turns, such as inside a signal spy's wait
    // or a window's own loop.
    explicit UpdateWindowWatcher(std::function<bool(UpdateWindow&)> look)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, look = std::move(look)] {
            // Looks only at visible top-level UpdateWindow widgets; other windows, and an update
            // window not yet shown or already hidden, are passed over.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<UpdateWindow*>(widget);
                if (window != nullptr && window->isVisible() && look(*window)) {
                    // Stopping before returning means a look that closes the window, or reports
                    // true, is never called again.
                    m_timer.stop();
                    return;
                }
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Windows of these tests are shown and laid out but never painted: Qt paints through threads
// of its own, which ThreadSanitizer cannot follow in this Qt, and these tests are about the
// download's threads. The filter looks at an event only once it knows the object is a widget:
// the download's news are events its thread posts to a non-widget, made under a lock that only
// their delivery takes, so reading them here would be a race to ThreadSanitizer.
class NeverDrawn : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Polish reaches a window before it is first shown, so its updates are off before any
        // paint. Qt's disabling of updates on a window also covers its children, which is why only
        // windows are touched.
        if (object->isWidgetType() && event->type() == QEvent::Polish && static_cast<QWidget*>(object)->isWindow())
            static_cast<QWidget*>(object)->setUpdatesEnabled(false);
        // Returning false lets every event, Polish included, go on to its object as usual.
        return false;
    }
};

class UpdateFlowTest : public ::testing::Test {
protected:
    UpdateFlowTest()
    {
        // The filter goes in before mainWindow is shown, so mainWindow's own Polish already passes
        // through it.
        QApplication::instance()->installEventFilter(&neverDrawn);
        mainWindow.show();
    }
    ~UpdateFlowTest() override { QApplication::instance()->removeEventFilter(&neverDrawn); }

    // Built afresh for each check, so noticeHost and programFolder are read at that moment; a test
    // may change either before calling Check. The program's ways to open a file and end itself
    // only record into opened and ends.
    UpdateSettings Settings()
    {
        UpdateSettings settings;
        settings.noticeAddress = update::NoticeAddress(noticeHost);
        settings.programFolder = programFolder;
        settings.downloadFolder = downloads.path();
        settings.openFile = [this](const QString& path) { opened.push_back(path); };
        settings.endProgram = [this] { ++ends; };
        return settings;
    }

    void SetNotice(const std::string& body, int status = 200)
    {
        // Replaces whatever the notice path answered before; a status other than the default 200
        // serves the same body as an error page.
        engine.SetPathBehaviour(std::string(update::kNoticePath), Behaviour{.status = status, .body = body});
    }

    // Version 2.2 as the file name, on a download page behind an address with "&amp;".
    void Publish(const std::string& fileName, Behaviour file = Behaviour{.generatedBodyBytes = kFileBytes})
    {
        const std::string base = engine.BaseUrl();
        // Each value in the notice ends at "-". The page address carries "&amp;", and the check
        // must turn it into "&" for its request to reach the path set below.
        SetNotice(
            "<p>最新版本：2.2-</p><p>下载地址：" + base + "/share?id=7&amp;k=x-</p><p>文件名：" + fileName + "-</p>");
        // The page answers with a dlink whose quotes and slashes are backslash-escaped; it points
        // back at this engine's own port and /files/new.rar.
        engine.SetPathBehaviour("/share?id=7&k=x",
            Behaviour{.body = "{\"dlink\\\":\\\"http:\\\\/\\\\/127.0.0.1:" + std::to_string(engine.Port()) +
                    "\\\\/files\\\\/new.rar\\\"}"});
        engine.SetPathBehaviour("/files/new.rar", std::move(file));
    }

    // One check, run to its end: the question, the window and the messages included.
    void Check(bool quiet)
    {
        // Version "2.1" is the running version; the notice decides whether a newer one exists. The
        // check shares this fixture's download, dialogs and main window, so their state is what
        // the test looks at afterwards.
        UpdateCheck check("2.1", download, dialogs, Settings(), &mainWindow);
        QSignalSpy finished(&check, &UpdateCheck::Finished);
        check.Run(quiet);
        // The wait runs the event loop for up to 30 s, and the watchers, the question and the
        // update window all run inside it. A failure here returns only from Check, not from the
        // calling test.
        ASSERT_TRUE(finished.wait(30'000));
    }

    std::vector<QString> Messages() const
    {
        std::vector<QString> texts;
        for (const auto& message : dialogs.Messages())
            texts.push_back(message.text);
        return texts;
    }

    // Order matters: neverDrawn is built before mainWindow and destroyed after it. engine must
    // come before noticeHost, and programDir before programFolder, because each second member is
    // initialised from the first.
    NeverDrawn neverDrawn;
    FakeEngine engine;
    std::string noticeHost = engine.BaseUrl();
    QTemporaryDir programDir;
    QTemporaryDir downloads;
    QString programFolder = programDir.path();
    PresetDialogs dialogs;
    update::UpdateDownload download;
    QWidget mainWindow;
    std::vector<QString> opened;
    int ends = 0;
};

struct CheckCase {
    const char* name;
    const char* notice; // null: no server answers
    // HTTP status of the notice page; ignored when notice is null.
    int status;
    // True for the check at start-up, false for the one from the menu, going by the case names.
    bool quiet;
    // Exactly these texts, in this order, or none.
    std::vector<QString> messages;
};

class UpdateCheckTest : public UpdateFlowTest, public ::testing::WithParamInterface<CheckCase> { };

TEST_P(UpdateCheckTest, AsksOnlyWhenAPublishedVersionDiffers)
{
    const CheckCase& c = GetParam();
    if (c.notice != nullptr) {
        SetNotice(c.notice, c.status);
    } else {
        // gone lives only to the end of this block, so its address names a port with nothing
        // behind it by the time Check reads noticeHost.
        FakeEngine gone;
        noticeHost = gone.BaseUrl(); // nothing listens there once it is gone
    }
    Check(c.quiet); // a question is answered No: nothing more happens
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(mainWindow.isVisible());
    // One request, the notice's: the No to any question means no page or file is fetched.
    EXPECT_EQ(engine.Requests().size(), c.notice != nullptr ? 1u : 0u); // no download without a Yes
}

// Any difference from "2.1", older as well, asks the question. Spaces around the version are
// ignored but a tab is not, so TabAtStart asks. Every failure is silent at start-up and reported
// from the menu. The name lambda makes each case's name its gtest name, so names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateCheckTest,
    ::testing::Values(CheckCase{"EqualAtStart", "最新版本：2.1-", 200, true, {}},
        CheckCase{"EqualFromTheMenu", "最新版本：2.1-", 200, false, {kUpToDate}},
        CheckCase{"SpacedAtStart", "最新版本： 2.1 -", 200, true, {}},
        CheckCase{"SpacedFromTheMenu", "最新版本： 2.1 -", 200, false, {kUpToDate}},
        CheckCase{"NewerAtStart", "最新版本：2.2-", 200, true, {kQuestion}},
        CheckCase{"NewerFromTheMenu", "最新版本：2.2-", 200, false, {kQuestion}},
        CheckCase{"OlderAtStart", "最新版本：2.0-", 200, true, {kQuestion}},
        CheckCase{"TabAtStart", "最新版本：2.1\t-", 200, true, {kQuestion}},
        CheckCase{"MissingMarkerAtStart", "<html>改版中</html>", 200, true, {}},
        CheckCase{"MissingMarkerFromTheMenu", "<html>改版中</html>", 200, false, {kNoInformation}},
        CheckCase{"ErrorPageAtStart", "最新版本：2.2-", 404, true, {}},
        CheckCase{"ErrorPageFromTheMenu", "最新版本：2.2-", 404, false, {kNoInformation}},
        CheckCase{"NoAnswerAtStart", nullptr, 0, true, {}},
        CheckCase{"NoAnswerFromTheMenu", nullptr, 0, false, {kNoInformation}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(UpdateFlowTest, ACheckUnderWayJoinsTheNextAndTheMenuMakesItSpeak)
{
    // The 300 ms delay keeps the first run's request in flight when the second Run call comes in.
    engine.SetPathBehaviour(std::string(update::kNoticePath), Behaviour{.body = "最新版本：2.1-", .delay = 300ms});
    UpdateCheck check("2.1", download, dialogs, Settings(), &mainWindow);
    QSignalSpy finished(&check, &UpdateCheck::Finished);
    check.Run(true);
    check.Run(false);
    ASSERT_TRUE(finished.wait(30'000));
    EXPECT_EQ(Messages(), std::vector<QString>{kUpToDate});
    // The second Run joins the first rather than fetching again, yet its non-quiet request still
    // makes the up-to-date message appear.
    EXPECT_EQ(engine.Requests().size(), 1u);
    EXPECT_FALSE(check.IsChecking());
}

TEST_F(UpdateFlowTest, CompletedDownloadIsAnnouncedOpenedAndEndsTheProgram)
{
    // Twenty pieces 30 ms apart, so that the window shows its progress meanwhile.
    Publish("新版.rar",
        Behaviour{.dripChunkBytes = kFileBytes / 20, .dripInterval = 30ms, .generatedBodyBytes = kFileBytes});
    // Preset answers are used in order: Yes to the question, then Ok to the completion message.
    dialogs.PresetMessageAnswer(kAnswerYes);
    dialogs.PresetMessageAnswer(kAnswerOk);
    QStringList states;
    QStringList percentages;
    // Records each new state text and each new non-empty percentage, skipping repeats. Returning
    // false keeps it watching until the window is gone.
    UpdateWindowWatcher watcher([&](UpdateWindow& window) {
        const QString state = window.findChild<QLabel*>(QStringLiteral(u"标签1"))->text();
        const QString percent = window.findChild<QLabel*>(QStringLiteral(u"透明标签1"))->text();
        if (states.isEmpty() || states.back() != state)
            states.push_back(state);
        if (!percent.isEmpty() && (percentages.isEmpty() || percentages.back() != percent))
            percentages.push_back(percent);
        return false;
    });
    Check(true);
    const QString file = QDir(programFolder).filePath(QStringLiteral(u"新版.rar"));
    EXPECT_EQ(Messages(), (std::vector<QString>{kQuestion, kCompleted}));
    EXPECT_EQ(opened, std::vector<QString>{file});
    EXPECT_EQ(QFileInfo(file).size(), static_cast<qint64>(kFileBytes));
    // Only the finished file remains: nothing temporary is left beside it.
    EXPECT_EQ(EntriesOf(programFolder), QStringList{QStringLiteral(u"新版.rar")});
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the update window closed
    EXPECT_EQ(dialogs.Unanswered(), 0);
    EXPECT_EQ(states.back(), QStringLiteral(u"正在下载...")) << states.join(u',').toStdString();
    ASSERT_FALSE(percentages.isEmpty());
    // Every percentage seen is one to three digits, a percent sign and a space, for example "45%
    // ".
    for (const QString& percent : percentages)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}% $")).match(percent).hasMatch())
            << percent.toStdString();
}

TEST_F(UpdateFlowTest, WhenTheProgramsFolderIsNotWritableTheFileGoesToTheDownloadFolderAndTheMessageSaysSo)
{
    // This subfolder is never created, so the program's folder cannot take the file and the
    // download folder is used instead.
    programFolder = QDir(programDir.path()).filePath(QStringLiteral("read-only"));
    Publish("新版.rar");
    dialogs.PresetMessageAnswer(kAnswerYes);
    dialogs.PresetMessageAnswer(kAnswerOk);
    Check(false);
    const QString file = QDir(downloads.path()).filePath(QStringLiteral(u"新版.rar"));
    EXPECT_EQ(Messages(),
        (std::vector<QString>{kQuestion,
            QStringLiteral(u"新版本已经下载完毕，位置在") + QDir::toNativeSeparators(downloads.path()) +
                QStringLiteral(u"，请删除旧版！")}));
    EXPECT_EQ(opened, std::vector<QString>{file});
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(ends, 1);
}

TEST_F(UpdateFlowTest, FailedDownloadsAreExplainedAndTheProgramGoesOn)
{
    const struct {
        const char* name;
        std::string fileName;
        Behaviour file;
        QString message;
    } cases[] = {
        {"RefusedFileName", "../escaped.rar", Behaviour{.generatedBodyBytes = kFileBytes},
            QStringLiteral(u"更新信息中的文件名不能使用：../escaped.rar")},
        {"FileNotFound", "新版.rar", Behaviour{.status = 404}, QStringLiteral(u"下载失败，服务器返回错误状态：404")},
        {"ConnectionBrokeOff", "新版.rar", Behaviour{.headers = {{"Content-Length", "900000"}}, .body = "part"},
            QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh PresetDialogs per case keeps earlier messages and answers from leaking in.
        // opened and ends are not reset, so they must stay empty and zero through every case.
        dialogs = PresetDialogs();
        Publish(c.fileName, c.file);
        dialogs.PresetMessageAnswer(kAnswerYes);
        dialogs.PresetMessageAnswer(kAnswerOk);
        Check(true);
        const std::vector<QString> messages = Messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0], kQuestion);
        if (c.message.isEmpty())
            EXPECT_TRUE(messages[1].startsWith(QStringLiteral(u"下载失败，网络错误："))) << messages[1].toStdString();
        else
            EXPECT_EQ(messages[1], c.message);
        EXPECT_EQ(ends, 0);
        EXPECT_TRUE(mainWindow.isVisible());
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(EntriesOf(programFolder).isEmpty()) << EntriesOf(programFolder).join(u' ').toStdString();
        // The "../" name must not have put a file in the parent of the program folder either.
        EXPECT_FALSE(QFileInfo::exists(QDir(programFolder).filePath(QStringLiteral("../escaped.rar"))));
    }
}

TEST_F(UpdateFlowTest, ClosingTheWindowDuringTheDownloadAbandonsItAndEndsTheProgram)
{
    // About a minute of dripping, unless the close ends it.
    Publish("新版.rar", Behaviour{.dripChunkBytes = 1000, .dripInterval = 20ms, .generatedBodyBytes = 3'000'000});
    dialogs.PresetMessageAnswer(kAnswerYes);
    QString percent;
    int position = -1;
    UpdateWindowWatcher watcher([&](UpdateWindow& window) {
        percent = window.findChild<QLabel*>(QStringLiteral(u"透明标签1"))->text();
        position = window.findChild<QProgressBar*>(QStringLiteral(u"进度条1"))->value();
        // The percentage label stays empty until the window's timer has shown progress once.
        if (percent.isEmpty())
            return false; // until a tick has shown the percentage
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral(u"标签1"))->text(), QStringLiteral(u"正在下载..."));
        window.close();
        return true;
    });
    Check(true);
    // One or two digits only, so the close came before 100%.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,2}% $")).match(percent).hasMatch()) << percent.toStdString();
    EXPECT_GE(position, 0);
    EXPECT_LT(position, 100);
    EXPECT_EQ(Messages(), std::vector<QString>{kQuestion}); // no message on a close
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_TRUE(opened.empty());
    // The abandoned download is no longer busy once the check has finished.
    EXPECT_FALSE(download.IsBusy());
    EXPECT_TRUE(engine.WaitForEnded(4, 10s)); // the file's connection went too
    EXPECT_TRUE(EntriesOf(programFolder).isEmpty()) << EntriesOf(programFolder).join(u' ').toStdString();
}

TEST_F(UpdateFlowTest, WindowStandsAsDesignedWhileItReadsTheAddress)
{
    // The notice never answers, so the window stays in its first state, reading the address, for
    // as long as the test needs.
    engine.SetPathBehaviour(std::string(update::kNoticePath), Behaviour{.hang = true});
    UpdateWindow window(download, dialogs,
        {{update::NoticeAddress(engine.BaseUrl()), {}}, {programFolder, true},
            [this](const QString& path) { opened.push_back(path); }},
        &mainWindow);
    bool seen = false;
    UpdateWindowWatcher watcher([&](UpdateWindow& shown) {
        if (engine.Requests().empty())
            return false; // closed once the notice is being read
        seen = true;
        EXPECT_EQ(shown.windowTitle(), QStringLiteral(u"正在给力更新中..."));
        // The window has a fixed 370 by 99 size and its controls sit at fixed places, all checked
        // exactly.
        EXPECT_EQ(shown.size(), QSize(370, 99));
        EXPECT_TRUE(shown.isModal());
        const struct {
            const char16_t* name;
            QRect place;
        } controls[] = {
            {u"标签1", {112, 40, 160, 24}}, {u"透明标签1", {168, 8, 40, 24}}, {u"进度条1", {0, 8, 360, 24}}};
        for (const auto& control : controls) {
            const QWidget* widget = shown.findChild<QWidget*>(QString::fromUtf16(control.name));
            EXPECT_NE(widget, nullptr);
            if (widget != nullptr) {
                EXPECT_EQ(widget->geometry(), control.place) << QString::fromUtf16(control.name).toStdString();
            }
        }
        EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral(u"标签1"))->text(), QStringLiteral(u"正在获取下载地址"));
        EXPECT_EQ(shown.findChild<QLabel*>(QStringLiteral(u"透明标签1"))->text(), QString());
        EXPECT_EQ(shown.findChild<QProgressBar*>(QStringLiteral(u"进度条1"))->value(), 0);
        // The window's progress timer ticks every 200 ms.
        EXPECT_EQ(shown.findChild<QTimer*>(QStringLiteral(u"时钟1"))->interval(), 200);
        shown.close();
        return true;
    });
    // Run returns once the watcher closes the window, and reports the close as its outcome.
    EXPECT_EQ(window.Run(), UpdateWindow::Outcome::Closed);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(engine.WaitForEnded(1, 10s)); // the close ended the read of the notice
    // A close during the read shows no message.
    EXPECT_TRUE(dialogs.Messages().empty());
}

} // namespace
} // namespace pellorin::ui
