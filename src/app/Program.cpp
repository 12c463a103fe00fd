#include "app/Program.h"

#include "ui/MainWindow.h"

#include "ProgramVersion.h"

namespace pellorin::app {

Program::Program(ui::Dialogs& dialogs, std::string searchBase, ui::UpdateSettings update)
    : m_dialogs(dialogs)
    , m_searchBase(std::move(searchBase))
    , m_updateSettings(std::move(update))
{
    m_download = std::make_unique<update::UpdateDownload>();
    m_journal.emplace_back("download component");
    m_siteList = std::make_shared<const query::SiteList>();
    m_journal.emplace_back("site list");
    m_pool = std::make_unique<tasks::TaskPool>();
    m_journal.emplace_back("task pool");
}

Program::~Program()
{
    CleanUp();
}

ui::MainWindow& Program::CreateMainWindow()
{
    m_mainWindow = std::make_unique<ui::MainWindow>(*m_pool, m_dialogs, m_searchBase);
    m_journal.emplace_back("main window");
    OnMainWindowCreated();
    return *m_mainWindow;
}

void Program::OnMainWindowCreated()
{
    m_runningVersion = std::string(kProgramVersion);
    m_journal.emplace_back("running version");
    m_updateCheck = std::make_unique<ui::UpdateCheck>(
        m_runningVersion, *m_download, m_dialogs, m_updateSettings, m_mainWindow.get());
    QObject::connect(m_mainWindow.get(), &ui::MainWindow::UpdateRequested, m_updateCheck.get(),
        [check = m_updateCheck.get()] { check->Run(false); });
    m_updateCheck->Run(true);
    m_journal.emplace_back("update check");
}

void Program::CleanUp()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    // Closing the window stops the pool; the window goes first so that no handler outlives it.
    if (m_mainWindow)
        m_pool->Stop();
    m_mainWindow.reset();
    m_runningVersion.clear();
    m_journal.emplace_back("clean-up: running version");
    m_updateCheck.reset(); // a read of the notice under way ends
    m_journal.emplace_back("clean-up: update check");
    m_download.reset(); // a download under way ends, and its partial file goes
    m_journal.emplace_back("clean-up: download component");
    m_siteList.reset();
    m_journal.emplace_back("clean-up: site list");
    m_pool.reset();
    m_journal.emplace_back("clean-up: task pool");
}

} // namespace pellorin::app
