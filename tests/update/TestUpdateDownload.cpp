// The download component against a loopback notice server, download page and file server:
// the file arrives under a temporary name and takes the published one only when complete.
#include "fake_engine/FakeEngine.h"
#include "update/FetchNoticeText.h"
#include "update/TargetFolder.h"
#include "update/UpdateDownload.h"

#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace pellorin::update {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using namespace std::chrono_literals;

constexpr std::size_t kFileBytes = 300'000;

// What the component reported, in order.
struct Reports {
    // Each Downloading signal's file name, one entry per signal; a successful run expects exactly
    // one entry, holding the published name.
    std::vector<QString> downloading;
    // Each TotalLength signal's byte count; a successful run expects exactly one entry, equal to
    // kFileBytes.
    std::vector<qint64> totals;
    // Set by the Completed handler and, like failed, set at most once per run, because each end
    // handler fails the test if an end was already recorded.
    std::optional<QString> completed;
    std::optional<std::pair<DownloadError, QString>> failed;

    // RunToEnd polls this, so a run counts as over at whichever end signal comes first.
    bool Ended() const { return completed || failed; }
};

// Each test gets a fresh fake server, temporary target folder and download component, wired to
// record every signal into reports.
class UpdateDownloadTest : public ::testing::Test {
protected:
    UpdateDownloadTest()
    {
        QObject::connect(&download, &UpdateDownload::Downloading,
            [this](const QString& name) { reports.downloading.push_back(name); });
        QObject::connect(
            &download, &UpdateDownload::TotalLength, [this](qint64 bytes) { reports.totals.push_back(bytes); });
        QObject::connect(&download, &UpdateDownload::Completed, [this](const QString& path) {
            // A second end signal of either kind in one run fails here, so each run may report
            // only one outcome.
            EXPECT_FALSE(reports.Ended());
            reports.completed = path;
        });
        QObject::connect(&download, &UpdateDownload::Failed, [this](DownloadError error, const QString& detail) {
            EXPECT_FALSE(reports.Ended());
            reports.failed = {error, detail};
        });
    }

    // The notice names the download page (its "&" written "&amp;") and the file name; the
    // page holds the escaped link to the file.
    void Publish(const std::string& fileName, Behaviour file = Behaviour{.generatedBodyBytes = kFileBytes})
    {
        const std::string base = engine.BaseUrl();
        const std::string escapedBase = "http:\\\\/\\\\/127.0.0.1:" + std::to_string(engine.Port());
        // The notice ends each value with "-" and writes the page address with "&amp;"; the first
        // test's Targets check shows the component sent it with a plain "&".
        engine.SetPathBehaviour(std::string(kNoticePath),
            Behaviour{.body = "<p>最新版本：2.2-</p><p>下载地址：" + base + "/share?id=7&amp;k=x-</p><p>文件名：" +
                    fileName + "-</p>"});
        // Registered under the decoded query with a plain "&", the same text the first test
        // expects in the request targets.
        engine.SetPathBehaviour("/share?id=7&k=x",
            Behaviour{.body = "<script>var f={\"name\":\"x\",\"dlink\\\":\\\"" + escapedBase +
                    "\\\\/files\\\\/new.rar\\\",\\\"size\\\":1};</script>"});
        // The file's URL is fixed; fileName changes only the name the notice publishes, which
        // becomes the name on disk.
        engine.SetPathBehaviour("/files/new.rar", std::move(file));
    }

    void RunToEnd(const QString& target)
    {
        // The notice's address is built from the server's base, and the first request each run
        // makes is to kNoticePath.
        download.Start({NoticeAddress(engine.BaseUrl())}, target);
        // Waits up to 20 seconds while processing events; a timeout only records a failure here,
        // so the tests' later asserts on reports still run.
        EXPECT_TRUE(QTest::qWaitFor([this] { return reports.Ended(); }, 20'000));
    }

    // Every entry of the target folder, hidden ones too.
    QStringList Entries() const
    {
        // Hidden is needed because the partial file lives under a name beginning with ".", as the
        // abandon test checks; NoDotAndDotDot drops "." and "..".
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    std::vector<std::string> Targets() const
    {
        // The request targets the fake server saw, in arrival order, across all runs since the
        // last ClearRequests.
        std::vector<std::string> targets;
        for (const auto& request : engine.Requests())
            targets.push_back(request.target);
        return targets;
    }

    // Members are destroyed in reverse order, so the component goes first, before the folder and
    // the server it may still be using.
    FakeEngine engine;
    QTemporaryDir folder;
    UpdateDownload download;
    Reports reports;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, so a size or content check fails instead
    // of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(UpdateDownloadTest, CompletesUnderThePublishedNameInTheTargetFolder)
{
    Publish("新版.rar");
    RunToEnd(folder.path());
    // The streamed message is evaluated only when the assertion fails, so failed is dereferenced
    // only when it holds a value.
    ASSERT_FALSE(reports.failed) << DownloadErrorName(reports.failed->first) << reports.failed->second.toStdString();
    const QString expected = QDir(folder.path()).filePath(QStringLiteral(u"新版.rar"));
    EXPECT_EQ(reports.completed, expected);
    EXPECT_EQ(reports.downloading, std::vector<QString>{QStringLiteral(u"新版.rar")});
    EXPECT_EQ(reports.totals, std::vector<qint64>{kFileBytes});
    // DoneBytes counts every byte received, so it must equal the whole generated body.
    EXPECT_EQ(download.DoneBytes(), static_cast<std::int64_t>(kFileBytes));
    EXPECT_EQ(ReadAll(expected).size(), static_cast<qsizetype>(kFileBytes));
    // Only the published name remains: the temporary file was renamed into place and nothing else
    // was left.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral(u"新版.rar")});
    // The page's address went out with "&", and the link unescaped.
    EXPECT_EQ(Targets(), (std::vector<std::string>{std::string(kNoticePath), "/share?id=7&k=x", "/files/new.rar"}));
}

TEST_F(UpdateDownloadTest, AnExistingFileIsReplacedOnlyByACompleteDownload)
{
    const QString path = QDir(folder.path()).filePath(QStringLiteral(u"新版.rar"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Content that a failed download must leave untouched.
        old.write("old version");
    }
    // The server announces more than it sends, then closes: a broken download.
    Publish("新版.rar", Behaviour{.headers = {{"Content-Length", "900000"}}, .generatedBodyBytes = kFileBytes});
    RunToEnd(folder.path());
    ASSERT_TRUE(reports.failed);
    // A body that stops short of its announced length counts as a network failure, not a write
    // failure.
    EXPECT_EQ(reports.failed->first, DownloadError::Network) << reports.failed->second.toStdString();
    EXPECT_EQ(ReadAll(path), QByteArray("old version"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral(u"新版.rar")}); // no partial file left behind

    // Clears the first run's records so the end check in the handlers starts fresh; the same
    // component is started a second time.
    reports = {};
    // Re-publishing restores a normal file body of kFileBytes, replacing the broken behaviour on
    // the same path.
    Publish("新版.rar");
    RunToEnd(folder.path());
    ASSERT_EQ(reports.completed, path);
    EXPECT_EQ(ReadAll(path).size(), static_cast<qsizetype>(kFileBytes));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral(u"新版.rar")});
}

TEST_F(UpdateDownloadTest, FileNamesThatAreNotPlainAreRefusedBeforeAnythingIsFetched)
{
    QDir parent(folder.path());
    // Downloads go into a subfolder, so a name that climbs out with ".." would land in the test's
    // folder, where Entries would show it.
    ASSERT_TRUE(parent.mkdir(QStringLiteral("target")));
    const QString target = parent.filePath(QStringLiteral("target"));
    // Empty, dot names, forward and back slash separators, and an absolute path; each must be
    // refused.
    for (const char* name : {"", ".", "..", "../escaped.rar", "sub/new.rar", "..\\escaped.rar", "/tmp/new.rar"}) {
        SCOPED_TRACE(name);
        reports = {};
        // Cleared each round so Targets shows only this round's requests.
        engine.ClearRequests();
        Publish(name);
        RunToEnd(target);
        ASSERT_TRUE(reports.failed);
        EXPECT_EQ(reports.failed->first, DownloadError::BadFileName);
        // The failure's detail is the refused name exactly as published.
        EXPECT_EQ(reports.failed->second, QString::fromUtf8(name));
        EXPECT_TRUE(reports.downloading.empty());
        // Only the notice was fetched: the name is checked before the download page or the file is
        // requested.
        EXPECT_EQ(Targets(), std::vector<std::string>{std::string(kNoticePath)});
        EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("target")});
    }
}

TEST_F(UpdateDownloadTest, FailuresAreReportedAndLeaveNoFile)
{
    const std::string notice = std::string(kNoticePath);
    // One way to break a run per case, applied after Publish so it overrides one of the three
    // paths just set; the next round's Publish sets all three again, so no break carries over.
    const struct {
        const char* name;
        std::function<void(FakeEngine&)> breakIt;
        DownloadError error;
        QString folder; // empty: the test's folder
    } cases[] = {
        {"NoticeUnreadable", [&](FakeEngine& e) { e.SetPathBehaviour(notice, Behaviour{.status = 404}); },
            DownloadError::NoNotice, QString()},
        {"NoAddressOnTheNotice",
            [&](FakeEngine& e) { e.SetPathBehaviour(notice, Behaviour{.body = "最新版本：2.2-文件名：新版.rar-"}); },
            DownloadError::NoLink, QString()},
        {"DownloadPageMissing", [](FakeEngine& e) { e.SetPathBehaviour("/share?id=7&k=x", Behaviour{.status = 404}); },
            DownloadError::NoLink, QString()},
        {"NoLinkOnThePage",
            [](FakeEngine& e) { e.SetPathBehaviour("/share?id=7&k=x", Behaviour{.body = "<html>gone</html>"}); },
            DownloadError::NoLink, QString()},
        {"FileNotFound", [](FakeEngine& e) { e.SetPathBehaviour("/files/new.rar", Behaviour{.status = 404}); },
            DownloadError::HttpStatus, QString()},
        {"ConnectionReset", [](FakeEngine& e) { e.SetPathBehaviour("/files/new.rar", Behaviour{.reset = true}); },
            DownloadError::Network, QString()},
        {"FolderMissing", [](FakeEngine&) {}, DownloadError::Write, QStringLiteral("/nonexistent/pellorin-folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports = {};
        Publish("新版.rar");
        c.breakIt(engine);
        // FolderMissing downloads to a path that does not exist, while Entries still checks the
        // test's own folder, which must stay empty.
        RunToEnd(c.folder.isEmpty() ? folder.path() : c.folder);
        ASSERT_TRUE(reports.failed);
        EXPECT_EQ(reports.failed->first, c.error)
            << DownloadErrorName(reports.failed->first) << ": " << reports.failed->second.toStdString();
        EXPECT_FALSE(reports.completed);
        // No temporary or final file remains after any failure.
        EXPECT_TRUE(Entries().isEmpty()) << Entries().join(u' ').toStdString();
    }
    // Pins the text of one error name, since the failure messages above print it.
    EXPECT_EQ(DownloadErrorName(DownloadError::HttpStatus), "HTTP error status");
}

TEST_F(UpdateDownloadTest, AWriteErrorPartWayIsReportedAndLeavesNoFile)
{
    Publish("新版.rar");
    {
        // The limit is a third of the file, 300,000 / 3 = 100,000 bytes, and lives only for the
        // run, so the write fails partway and the checks below run without it.
        const test::FileSizeLimit limit(kFileBytes / 3);
        RunToEnd(folder.path());
    }
    ASSERT_TRUE(reports.failed);
    EXPECT_EQ(reports.failed->first, DownloadError::Write) << reports.failed->second.toStdString();
    // The detail begins with the final path and ": ", though the bytes were being written under a
    // temporary name.
    EXPECT_TRUE(reports.failed->second.startsWith(QDir(folder.path()).filePath(QStringLiteral(u"新版.rar")) + u": "))
        << reports.failed->second.toStdString();
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(u' ').toStdString();
}

TEST_F(UpdateDownloadTest, StatusOfAFailedFileRequestIsTheDetail)
{
    Publish("新版.rar", Behaviour{.status = 503});
    RunToEnd(folder.path());
    ASSERT_TRUE(reports.failed);
    EXPECT_EQ(reports.failed->first, DownloadError::HttpStatus);
    // For a refused file request, the detail is the bare status number.
    EXPECT_EQ(reports.failed->second, QStringLiteral("503"));
}

TEST_F(UpdateDownloadTest, AbandonEndsTheTransferAtOnceAndLeavesNothing)
{
    // About a minute of dripping, unless the abandon works.
    Publish("新版.rar", Behaviour{.dripChunkBytes = 1000, .dripInterval = 50ms, .generatedBodyBytes = 1'000'000});
    download.Start({NoticeAddress(engine.BaseUrl())}, folder.path());
    // Waits for the first bytes so the partial file exists before the abandon.
    ASSERT_TRUE(QTest::qWaitFor([this] { return download.DoneBytes() > 0; }, 20'000));
    ASSERT_EQ(Entries().size(), 1); // the partial file, under its temporary name
    // The temporary name starts with a dot, which is why Entries lists hidden files.
    EXPECT_TRUE(Entries()[0].startsWith(u'.'));
    download.Abandon();
    // Checked at once, with no event processing, so the abandon takes effect synchronously.
    EXPECT_FALSE(download.IsBusy());
    // Three ended connections: the notice, the page and the file, the last cut by the abandon.
    EXPECT_TRUE(engine.WaitForEnded(3, 10s)); // the connection went
    QTest::qWait(100);                        // news already posted must not arrive
    EXPECT_FALSE(reports.Ended());
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(u' ').toStdString();
}

TEST(TargetFolder, TheProgramsFolderWhenWritableElseTheDownloadFolder)
{
    QTemporaryDir program;
    // This path is never created; only the returned string is compared.
    const QString downloads = QStringLiteral("/home/user/Downloads");
    const TargetFolder writable = ChooseTargetFolder(program.path(), downloads);
    EXPECT_EQ(writable.path, program.path());
    EXPECT_TRUE(writable.isProgramFolder);
    const QString missing = QDir(program.path()).filePath(QStringLiteral("gone"));
    // A program folder that does not exist falls back to the downloads path.
    const TargetFolder fallback = ChooseTargetFolder(missing, downloads);
    EXPECT_EQ(fallback.path, downloads);
    EXPECT_FALSE(fallback.isProgramFolder);
    // An empty program path is never taken as the program's folder.
    EXPECT_FALSE(ChooseTargetFolder(QString(), downloads).isProgramFolder);
}

} // namespace
} // namespace pellorin::update
