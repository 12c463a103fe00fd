/*
 * A modal dialog drives one UpdateDownload. Run starts it and enters exec, and the download's
 * signals set the state text, start the progress timer and end the dialog through Finish; reject
 * covers the user's close. m_finished makes only the first of completion, failure, close or an
 * outside end act, and whichever acts sets m_outcome.
 */
#include "ui/UpdateWindow.h"

#include "ui/Dialogs.h"
#include "update/Progress.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace pellorin::ui {

namespace {

constexpr int kTickMilliseconds = 200;

// In the program folder the message names no path; elsewhere it includes the folder in native
// separators.
QString CompletionMessage(const update::TargetFolder& folder)
{
    if (folder.isProgramFolder)
        return QStringLiteral(u"新版本已经下载完毕，位置在当前目录，请删除旧版！");
    return QStringLiteral(u"新版本已经下载完毕，位置在") + QDir::toNativeSeparators(folder.path) +
        QStringLiteral(u"，请删除旧版！");
}

} // namespace

// Only the bad name, status, network and write kinds add detail. None, and any value outside the
// enum, fall through to the generic text.
QString DownloadFailureMessage(update::DownloadError error, const QString& detail)
{
    using update::DownloadError;
    switch (error) {
    case DownloadError::NoNotice:
        return QStringLiteral(u"无法获取更新信息，请稍后再试");
    case DownloadError::NoLink:
        return QStringLiteral(u"无法获取下载地址，请稍后再试");
    case DownloadError::BadFileName:
        return QStringLiteral(u"更新信息中的文件名不能使用：") + detail;
    case DownloadError::HttpStatus:
        return QStringLiteral(u"下载失败，服务器返回错误状态：") + detail;
    case DownloadError::Network:
        return QStringLiteral(u"下载失败，网络错误：") + detail;
    case DownloadError::Write:
        return QStringLiteral(u"下载失败，无法写入文件：") + detail;
    case DownloadError::None:
        break;
    }
    return QStringLiteral(u"下载失败");
}

UpdateWindow::UpdateWindow(update::UpdateDownload& download, Dialogs& dialogs, Setup setup, QWidget* parent)
    : QDialog(parent)
    , m_download(download)
    , m_dialogs(dialogs)
    , m_setup(std::move(setup))
    , m_stateLabel(new QLabel(this))
    , m_percentLabel(new QLabel(this))
    , m_progressBar(new QProgressBar(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("UpdateWindow"));
    setWindowTitle(QStringLiteral(u"正在给力更新中..."));
    setWindowModality(Qt::ApplicationModal);
    move(50, 50);
    resize(370, 99);

    m_stateLabel->setObjectName(QStringLiteral(u"标签1"));
    m_stateLabel->setGeometry(112, 40, 160, 24);
    m_stateLabel->setText(QStringLiteral(u"正在获取下载地址"));
    m_progressBar->setObjectName(QStringLiteral(u"进度条1"));
    m_progressBar->setGeometry(0, 8, 360, 24);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false); // the percentage label lies over it
    m_percentLabel->setObjectName(QStringLiteral(u"透明标签1"));
    m_percentLabel->setGeometry(168, 8, 40, 24);
    m_percentLabel->setAlignment(Qt::AlignCenter);
    // Mouse events pass through the label to the bar beneath it.
    m_percentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The bar was created after the label, so the label is raised to be drawn over it.
    m_percentLabel->raise();
    m_timer->setObjectName(QStringLiteral(u"时钟1"));
    m_timer->setInterval(kTickMilliseconds);

    connect(m_timer, &QTimer::timeout, this, &UpdateWindow::ShowProgress);
    connect(&m_download, &update::UpdateDownload::Downloading, this, &UpdateWindow::OnDownloading);
    // Until the length arrives m_totalBytes stays 0, and ShowProgress then shows empty text and
    // position 0.
    connect(&m_download, &update::UpdateDownload::TotalLength, this, [this](qint64 bytes) { m_totalBytes = bytes; });
    connect(&m_download, &update::UpdateDownload::Completed, this, &UpdateWindow::OnCompleted);
    connect(&m_download, &update::UpdateDownload::Failed, this, &UpdateWindow::OnFailed);
}

UpdateWindow::~UpdateWindow()
{
    if (!m_finished)
        m_download.Abandon();
}

UpdateWindow::Outcome UpdateWindow::Run()
{
    m_download.Start(m_setup.source, m_setup.folder.path);
    exec();
    // exec can return without any of the handlers having run; the download is then abandoned and
    // the outcome stays Closed.
    if (!m_finished) {
        // The event loop was ended from elsewhere (the program is ending): as a close.
        m_download.Abandon();
        m_finished = true;
    }
    return m_outcome;
}

void UpdateWindow::ShowProgress()
{
    const std::int64_t done = m_download.DoneBytes();
    m_percentLabel->setText(QString::fromStdString(update::PercentText(done, m_totalBytes)));
    m_progressBar->setValue(update::ProgressPosition(done, m_totalBytes));
}

// A close after the download has ended keeps the outcome already set.
void UpdateWindow::reject()
{
    if (!m_finished) {
        m_download.Abandon();
        m_finished = true;
        m_outcome = Outcome::Closed;
    }
    QDialog::reject();
}

void UpdateWindow::OnDownloading()
{
    // The timer runs only once the file itself is being fetched, not while the pages are read.
    m_timer->start();
    m_stateLabel->setText(QStringLiteral(u"正在下载..."));
}

void UpdateWindow::OnCompleted(const QString& path)
{
    // A signal that arrives after the window has already ended is ignored.
    if (m_finished)
        return;
    m_finished = true;
    m_timer->stop();
    // One last update, so the bar shows the final count behind the message.
    ShowProgress();
    m_dialogs.Message(CompletionMessage(m_setup.folder), MessageButtons::Ok);
    if (m_setup.openFile)
        m_setup.openFile(path);
    Finish(Outcome::Completed);
}

void UpdateWindow::OnFailed(update::DownloadError error, const QString& detail)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer->stop();
    m_dialogs.Message(DownloadFailureMessage(error, detail), MessageButtons::Ok);
    Finish(Outcome::Failed);
}

void UpdateWindow::Finish(Outcome outcome)
{
    m_outcome = outcome;
    // QDialog::done does not go through reject, so the outcome set here is kept; Failed ends exec
    // as Rejected.
    QDialog::done(outcome == Outcome::Completed ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace pellorin::ui
