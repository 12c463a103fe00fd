#pragma once

#include "update/FetchNoticeText.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace pellorin::tasks {
class JobThread;
}

namespace pellorin::update {

// Why a download of the new version did not complete. An abandoned download reports nothing.
enum class DownloadError {
    None,
    NoNotice,    // the notice page could not be read
    NoLink,      // no download page address, no readable download page, or no link on it
    BadFileName, // the published file name is not a plain file name
    HttpStatus,  // the file's server answered with an error status
    Network,     // the connection failed or broke off
    Write,       // the file could not be written or put in place
};

// A readable name of the error, for logs and test output.
std::string_view DownloadErrorName(DownloadError error);

// Where the new version is published.
struct DownloadSource {
    std::string noticeAddress;
    web::Timeouts pageTimeouts = kPageTimeouts; // for the notice and the download page, not the file
};

// The program's download component: fetches the new version into a folder on a thread of
// its own. It reads the notice page for the download page's address and the file name, the
// download page for the direct link, then downloads the file under a temporary name in the
// target folder and renames it when it is complete, so that a broken download leaves no
// file under the published name and replaces no existing one. Its notifications arrive on
// the thread it lives on (the window thread).
class UpdateDownload : public QObject {
    Q_OBJECT

public:
    explicit UpdateDownload(QObject* parent = nullptr);
    // Abandons a download under way.
    ~UpdateDownload() override;

    // Abandons an earlier download, then starts this one.
    void Start(DownloadSource source, const QString& folder);
    // Ends the download under way at once and removes its partial file; no notification of
    // it arrives afterwards.
    void Abandon();
    bool IsBusy() const;
    // The bytes of the file received so far; may be read at any time.
    std::int64_t DoneBytes() const { return m_done.load(std::memory_order_relaxed); }

Q_SIGNALS:
    // The direct link was found and the file's transfer begins.
    void Downloading(const QString& fileName);
    // The file's length, when its server announces it.
    void TotalLength(qint64 bytes);
    // The file is complete under its published name in the target folder.
    void Completed(const QString& path);
    // The download ended without a file; detail says what the error concerns.
    void Failed(pellorin::update::DownloadError error, const QString& detail);

private:
    tasks::JobThread* m_job;
    std::atomic<std::int64_t> m_done{0};
};

} // namespace pellorin::update
