#pragma once

#include "update/TargetFolder.h"
#include "update/UpdateDownload.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

namespace pellorin::ui {

class Dialogs;

// The window of the download of a new version: "正在获取下载地址" while the download
// component reads the notice and the download page, then "正在下载..." with the percentage
// and the bar, brought up to date every 200 ms. When the file is complete it says where the
// file is, opens it and closes; when the download fails it says why and closes; the user may
// close it at any moment, which abandons the download.
class UpdateWindow : public QDialog {
    Q_OBJECT

public:
    enum class Outcome { Completed, Closed, Failed };
    using FileOpener = std::function<void(const QString& path)>;

    struct Setup {
        update::DownloadSource source;
        update::TargetFolder folder;
        FileOpener openFile; // the desktop's default action for the downloaded file
    };

    UpdateWindow(update::UpdateDownload& download, Dialogs& dialogs, Setup setup, QWidget* parent = nullptr);
    // Abandons a download that has not ended.
    ~UpdateWindow() override;

    // Starts the download and shows the window modally until it closes.
    Outcome Run();

    // One tick of the progress timer: the percentage and the bar from the bytes done so far.
    void ShowProgress();

public Q_SLOTS:
    // The user's close (the close button, Escape): abandons the download.
    void reject() override;

private:
    void OnDownloading();
    void OnCompleted(const QString& path);
    void OnFailed(update::DownloadError error, const QString& detail);
    void Finish(Outcome outcome);

    update::UpdateDownload& m_download;
    Dialogs& m_dialogs;
    Setup m_setup;
    QLabel* m_stateLabel;
    QLabel* m_percentLabel;
    QProgressBar* m_progressBar;
    QTimer* m_timer;
    std::int64_t m_totalBytes = 0;
    bool m_finished = false;
    Outcome m_outcome = Outcome::Closed;
};

// The message of a download that failed.
QString DownloadFailureMessage(update::DownloadError error, const QString& detail);

} // namespace pellorin::ui
