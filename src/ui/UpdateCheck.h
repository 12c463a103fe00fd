#pragma once

#include "text/GbkText.h"
#include "ui/UpdateWindow.h"
#include "update/FetchNoticeText.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace pellorin::tasks {
class JobThread;
}

namespace pellorin::update {
class UpdateDownload;
}

namespace pellorin::ui {

class Dialogs;

// Where the update flow looks and what it does at its end.
struct UpdateSettings {
    std::string noticeAddress;             // the whole address of the notice page
    web::Timeouts noticeTimeouts = update::kPageTimeouts; // short: a dead network answers quickly
    QString programFolder;                 // the new version goes here when it is writable,
    QString downloadFolder;                // else here
    UpdateWindow::FileOpener openFile;     // empty: the desktop's default action
    std::function<void()> endProgram;      // empty: ends the program's event loop
};

// The comparison of the running version with the published one, at start (quiet) and from
// the menu. The notice page is read on a thread of its own, so that neither the start nor
// the window waits for the network; the questions come on the window thread when it is
// read. A published version that differs leads to the question; on Yes the update window
// downloads it, and the program ends when the file is complete or the user closes that
// window, and goes on when the download failed. From the menu, an unchanged version and an
// unreadable notice each get a message; at start, nothing.
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    UpdateCheck(std::string runningVersion, update::UpdateDownload& download, Dialogs& dialogs, UpdateSettings settings,
        QWidget* mainWindow);
    // Abandons a read of the notice under way.
    ~UpdateCheck() override;

    // Starts a check; while one is under way a second one joins it, and one from the menu
    // makes it speak.
    void Run(bool quiet);
    bool IsChecking() const { return m_checking; }

Q_SIGNALS:
    // A check has ended, whatever it showed.
    void Finished();

private:
    void OnNotice(const text::Text& notice, bool quiet);
    void OfferDownload();

    const std::string m_runningVersion;
    update::UpdateDownload& m_download;
    Dialogs& m_dialogs;
    UpdateSettings m_settings;
    QPointer<QWidget> m_mainWindow;
    tasks::JobThread* m_reader;
    bool m_checking = false;
    bool m_quiet = true;
};

} // namespace pellorin::ui
