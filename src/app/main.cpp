// The window program.
#include "app/Program.h"
#include "app/ProgramIcon.h"
#include "history/SqliteHistoryStore.h"
#include "query/ResultPage.h"
#include "ui/Desktop.h"
#include "ui/Dialogs.h"
#include "ui/HistoryTexts.h"
#include "ui/MainWindow.h"
#include "ui/UpdateCheck.h"
#include "update/FetchNoticeText.h"
#include "web/WebAccess.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The search base: the engine's own, or the one given by "--engine URL" (a mirror, or the
// project's fake engine).
std::string SearchBase(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--engine"));
    if (at >= 0 && at + 1 < arguments.size())
        return arguments[at + 1].toStdString();
    return std::string(pellorin::query::kDefaultSearchBase);
}

// The rank history: the default file, the one given by "--history FILE", or none with
// "--no-history" (which wins). A file that cannot be used is told once; the runs go on.
pellorin::history::OpenedHistory History(const QStringList& arguments)
{
    if (arguments.contains(QStringLiteral("--no-history")))
        return {};
    const qsizetype at = arguments.indexOf(QStringLiteral("--history"));
    std::filesystem::path path;
    if (at >= 0 && at + 1 < arguments.size())
        path = arguments[at + 1].toStdString();
    return pellorin::history::OpenHistory(path);
}

// The maker's notice page; the new version goes next to the program, or where the user's
// downloads go when the program's folder is not writable.
pellorin::ui::UpdateSettings UpdateSettings()
{
    pellorin::ui::UpdateSettings settings;
    settings.noticeAddress = pellorin::update::NoticeAddress();
    settings.programFolder = pellorin::ui::ProgramDirectory();
    settings.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return settings;
}

} // namespace

int main(int argc, char** argv)
{
    pellorin::web::InitializeWebAccess(); // before any thread starts
    QApplication application(argc, argv);
    QApplication::setWindowIcon(pellorin::app::ProgramIcon());
    // Lets the desktop match the windows to the installed menu entry, and so to its icon.
    QGuiApplication::setDesktopFileName(pellorin::app::kProgramIconName.toString());
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    pellorin::ui::QtDialogs dialogs;
    // Before the program: the window records into it until it goes.
    pellorin::history::OpenedHistory history = History(QCoreApplication::arguments());
    int exitCode = 0;
    {
        pellorin::app::Program program(dialogs, SearchBase(QCoreApplication::arguments()), UpdateSettings());
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [&program] { program.CleanUp(); });
        pellorin::ui::MainWindow& window = program.CreateMainWindow();
        window.SetHistory(history.store.get(),
            history.problem ? pellorin::ui::HistoryProblemText(QString::fromLocal8Bit(history.problem->what()), false)
                            : QString());
        window.show();
        exitCode = QApplication::exec();
        program.CleanUp();
    }
    return exitCode;
}
