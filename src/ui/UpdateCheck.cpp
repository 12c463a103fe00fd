/*
 * Compares the running version with a published notice, which is read on a job thread and judged
 * on the window thread through the call that job posts. Run starts at most one read at a time. It
 * shares m_checking and m_quiet with OnNotice, the posted handler. OnNotice shows the verdict's
 * dialogs and may hand over to OfferDownload, which runs an UpdateWindow modally and then ends the
 * program unless the download failed. OnNotice clears m_checking and emits Finished once its
 * dialogs, and OfferDownload if it ran, have returned.
 */
#include "ui/UpdateCheck.h"

#include "tasks/JobThread.h"
#include "ui/Desktop.h"
#include "ui/Dialogs.h"
#include "update/FetchNoticeText.h"
#include "update/UpdateNotice.h"

namespace pellorin::ui {

UpdateCheck::UpdateCheck(std::string runningVersion, update::UpdateDownload& download, Dialogs& dialogs,
    UpdateSettings settings, QWidget* mainWindow)
    : m_runningVersion(std::move(runningVersion))
    , m_download(download)
    , m_dialogs(dialogs)
    , m_settings(std::move(settings))
    , m_mainWindow(mainWindow)
    , m_reader(new tasks::JobThread(this))
{
    // Empty callbacks get the desktop defaults here, so OfferDownload can call endProgram without
    // checking it.
    if (!m_settings.openFile)
        m_settings.openFile = [](const QString& path) { OpenFile(path); };
    if (!m_settings.endProgram)
        m_settings.endProgram = [] { EndProgram(); };
}

UpdateCheck::~UpdateCheck()
{
    // The posted call captures this, so the read must be stopped before the members it uses go
    // away.
    m_reader->Abandon();
}

void UpdateCheck::Run(bool quiet)
{
    // Joining: the check speaks if any caller asked it to. For example, a quiet start followed by
    // Run(false) from the menu leaves m_quiet false.
    if (m_checking) {
        m_quiet = m_quiet && quiet;
        return;
    }
    m_checking = true;
    m_quiet = quiet;
    // The address and timeouts are copied into the job, so the thread never reads m_settings.
    m_reader->Start([this, address = m_settings.noticeAddress, timeouts = m_settings.noticeTimeouts](
                        tasks::CancelToken& cancel, const tasks::JobThread::Post& post) {
        text::Text notice = update::FetchNoticeText(address, timeouts, &cancel);
        // m_quiet is read when this call runs on the window thread, not when the read began, so a
        // Run(false) that joined in the meantime takes effect.
        post([this, notice = std::move(notice)] { OnNotice(notice, m_quiet); });
    });
}

void UpdateCheck::OnNotice(const text::Text& notice, bool quiet)
{
    switch (update::CompareVersions(m_runningVersion, notice)) {
    case update::VersionVerdict::Unknown:
        if (!quiet)
            m_dialogs.Message(QStringLiteral(u"无法获取更新信息，请稍后再试"), MessageButtons::Ok);
        break;
    case update::VersionVerdict::Same:
        if (!quiet)
            m_dialogs.Message(QStringLiteral(u"软件已是最新的了，无需更新"), MessageButtons::Ok);
        break;
    // A different version is asked about even in a quiet check.
    case update::VersionVerdict::Different:
        if (m_dialogs.Message(QStringLiteral(u"软件有更新了,开始下载最新版本?"), MessageButtons::YesNo) == kAnswerYes)
            OfferDownload();
        break;
    }
    // Cleared only after the dialogs, so a Run made while one of them is open changes m_quiet and
    // starts nothing.
    m_checking = false;
    Q_EMIT Finished();
}

void UpdateCheck::OfferDownload()
{
    UpdateWindow::Setup setup;
    setup.source = {m_settings.noticeAddress, m_settings.noticeTimeouts};
    setup.folder = update::ChooseTargetFolder(m_settings.programFolder, m_settings.downloadFolder);
    setup.openFile = m_settings.openFile;
    UpdateWindow::Outcome outcome;
    {
        // The window is scoped so that it is destroyed, abandoning any download that has not
        // ended, before the program is told to end.
        UpdateWindow window(m_download, m_dialogs, std::move(setup), m_mainWindow);
        outcome = window.Run();
    }
    // A failed download was explained; the program goes on as before the question.
    if (outcome == UpdateWindow::Outcome::Failed)
        return;
    // m_mainWindow is a QPointer, so a main window already destroyed reads as null and is skipped.
    if (m_mainWindow)
        m_mainWindow->hide();
    m_settings.endProgram();
}

} // namespace pellorin::ui
