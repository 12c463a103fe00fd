/*
 * Fetches a new version on a job thread. Download reads the notice, checks the published file
 * name, reads the download page and takes the direct link from it. FetchFile then writes the file
 * through a ReplacingFile. Reporter turns each step's news into a posted call that emits the
 * UpdateDownload's signal on the window thread. m_done is an atomic byte count that the job adds
 * to and Start resets. Once the cancel token is set, the steps Download checks it after end
 * without any report.
 */
#include "update/UpdateDownload.h"

#include "files/ReplacingFile.h"
#include "tasks/JobThread.h"
#include "text/GbkCodec.h"
#include "update/FetchNoticeText.h"
#include "update/UpdateNotice.h"

#include <QDir>
#include <QFile>

namespace pellorin::update {

namespace {

// Stalls and connections of the file itself: a large file may take long, a dead one must not.
constexpr std::chrono::milliseconds kFileConnectTimeout{10'000};
// A file that receives nothing for 60 seconds fails; there is no limit on its total time.
constexpr std::chrono::seconds kFileStallTime{60};

// Decodes GBK bytes for display, through UTF-16.
QString FromGbk(std::string_view gbk)
{
    const std::u16string utf16 = text::GbkToUtf16(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

QString SystemError(int error)
{
    return QString::fromStdString(files::ErrorText(error));
}

// What the download job reports, on the window thread.
class Reporter {
public:
    // Only a reference to post is kept, so a Reporter must not outlive the job call that owns
    // post.
    Reporter(UpdateDownload& download, const tasks::JobThread::Post& post)
        : m_download(download)
        , m_post(post)
    {
    }
    void Downloading(QString fileName)
    {
        // Each call captures copies of its values and a pointer to the download, because it runs
        // later, on the window thread.
        m_post([download = &m_download, fileName] { Q_EMIT download->Downloading(fileName); });
    }
    void TotalLength(std::int64_t bytes)
    {
        m_post([download = &m_download, bytes] { Q_EMIT download->TotalLength(bytes); });
    }
    void Completed(QString path)
    {
        m_post([download = &m_download, path] { Q_EMIT download->Completed(path); });
    }
    void Failed(DownloadError error, QString detail)
    {
        m_post([download = &m_download, error, detail] { Q_EMIT download->Failed(error, detail); });
    }

private:
    UpdateDownload& m_download;
    const tasks::JobThread::Post& m_post;
};

struct FileResult {
    DownloadError error = DownloadError::None;
    QString detail; // the failure's, or the complete file's path
};

// Downloads the link into folder/fileName through a temporary file, which is gone by the
// time this returns unless it became the complete file.
FileResult FetchFile(const std::string& link, const std::string& folder, const QString& fileName,
    tasks::CancelToken& cancel, std::atomic<std::int64_t>& done, Reporter& report)
{
    // An empty folder is a write failure with no detail.
    if (folder.empty())
        return {DownloadError::Write, QString()};
    // The name is encoded to the local 8-bit form for the file system, then decoded back for the
    // messages.
    const std::string finalPath = folder + "/" + QFile::encodeName(fileName).toStdString();
    const QString shownPath = QFile::decodeName(QByteArray::fromStdString(finalPath));
    // Opened before any request, so a folder that cannot be written fails without network traffic.
    files::ReplacingFile file(finalPath);
    if (!file.IsOpen())
        return {DownloadError::Write, shownPath + u": " + SystemError(file.Error())};
    // Reported only once the file is open, which is when the window starts its progress timer.
    report.Downloading(fileName);

    web::HttpRequest request = UpdateRequest(link, &cancel);
    request.timeouts = {.connect = kFileConnectTimeout, .total = std::chrono::milliseconds(0), .stall = kFileStallTime};
    // A false return refuses the piece, which the BodyRefused case below reports with the file's
    // error.
    request.receiveBody = [&](std::string_view piece) {
        if (!file.Write(piece))
            return false;
        // Relaxed order is enough, because the count is only shown as progress.
        done.fetch_add(static_cast<std::int64_t>(piece.size()), std::memory_order_relaxed);
        return true;
    };
    request.announceLength = [&](std::int64_t bytes) { report.TotalLength(bytes); };
    const web::HttpResult result = web::Fetch(request);

    switch (result.error) {
    case web::ErrorKind::None:
        if (!file.Commit())
            return {DownloadError::Write, shownPath + u": " + SystemError(file.Error())};
        return {DownloadError::None, shownPath};
    case web::ErrorKind::Cancelled:
        // A cancel returns no error and no path; Download checks the token before reporting, so
        // this result never becomes Completed.
        return {DownloadError::None, QString()}; // not reported
    case web::ErrorKind::HttpStatus:
        return {DownloadError::HttpStatus, QString::number(result.status)};
    case web::ErrorKind::BodyRefused:
        return {DownloadError::Write, shownPath + u": " + SystemError(file.Error())};
    default:
        break;
    }
    return {DownloadError::Network, QString::fromStdString(result.detail)};
}

void Download(const DownloadSource& source, const std::string& folder, tasks::CancelToken& cancel,
    std::atomic<std::int64_t>& done, Reporter& report)
{
    const Text notice = FetchNoticeText(source.noticeAddress, source.pageTimeouts, &cancel);
    // The cancel is checked before the empty test, because a cancelled read also gives empty text,
    // and a cancel is never reported.
    if (cancel.IsCancelled())
        return;
    if (notice.empty())
        return report.Failed(DownloadError::NoNotice, QString::fromStdString(source.noticeAddress));

    // A missing name becomes empty text, and PlainFileName decides whether it is refused. A
    // refused name is reported in its decoded form.
    const Text publishedName = PublishedFileName(notice).value_or(Text());
    const std::optional<QString> fileName = PlainFileName(publishedName);
    if (!fileName)
        return report.Failed(DownloadError::BadFileName, FromGbk(publishedName));

    const Text address = DownloadPageAddress(notice).value_or(Text());
    // Without an address the page stays empty, DirectLink finds nothing, and the failure is NoLink
    // with that, possibly empty, address.
    const Text page = address.empty() ? Text() : FetchNoticeText(address, source.pageTimeouts, &cancel);
    if (cancel.IsCancelled())
        return;
    const Text link = DirectLink(page).value_or(Text());
    if (link.empty())
        return report.Failed(DownloadError::NoLink, FromGbk(address));

    const FileResult result = FetchFile(link, folder, *fileName, cancel, done, report);
    if (cancel.IsCancelled())
        return;
    if (result.error == DownloadError::None)
        report.Completed(result.detail);
    else
        report.Failed(result.error, result.detail);
}

} // namespace

std::string_view DownloadErrorName(DownloadError error)
{
    switch (error) {
    case DownloadError::None:
        return "none";
    case DownloadError::NoNotice:
        return "notice page unreadable";
    case DownloadError::NoLink:
        return "no download link";
    case DownloadError::BadFileName:
        return "published file name refused";
    case DownloadError::HttpStatus:
        return "HTTP error status";
    case DownloadError::Network:
        return "network failure";
    case DownloadError::Write:
        return "write error";
    }
    return "unknown";
}

UpdateDownload::UpdateDownload(QObject* parent)
    : QObject(parent)
    , m_job(new tasks::JobThread(this))
{
}

UpdateDownload::~UpdateDownload()
{
    Abandon();
}

void UpdateDownload::Start(DownloadSource source, const QString& folder)
{
    // Any earlier job is stopped first, so at most one download runs.
    Abandon();
    // Reset before the new job, so the window's bar starts from zero.
    m_done.store(0, std::memory_order_relaxed);
    // cleanPath drops a trailing slash, so "/home/u/Downloads/" becomes "/home/u/Downloads" and
    // FetchFile's "/" gives a single separator.
    std::string folderPath = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
    m_job->Start([this, source = std::move(source), folderPath = std::move(folderPath)](
                     tasks::CancelToken& cancel, const tasks::JobThread::Post& post) {
        // The Reporter lives on the job thread's stack, inside the call that owns post, which
        // keeps its reference valid.
        Reporter report(*this, post);
        Download(source, folderPath, cancel, m_done, report);
    });
}

void UpdateDownload::Abandon()
{
    m_job->Abandon();
}

bool UpdateDownload::IsBusy() const
{
    return m_job->IsBusy();
}

} // namespace pellorin::update
