// The window program.
#include "app/HistoryOption.h"
#include "app/Program.h"
#include "app/ProgramIcon.h"
#include "shared/OpenHistoryStore.h"
#include "query/ResultPage.h"
#include "ui/Desktop.h"
#include "ui/Dialogs.h"
#include "ui/HistoryTexts.h"
#include "ui/MainWindow.h"
#include "ui/ProxySettings.h"
#include "ui/SharedStoreSettings.h"
#include "ui/UpdateCheck.h"
#include "update/FetchNoticeText.h"
#include "web/Url.h"
#include "web/WebAccess.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// The search base: the engine's own, or the one given by "--engine URL" (a mirror, or the
// project's fake engine), read as the command line reads it; nothing when that is no http or
// https address. The program reads no other argument.
std::optional<std::string> SearchBase(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--engine"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::string(pellorin::query::kDefaultSearchBase);
    const std::optional<std::string> base = pellorin::web::SearchBaseFromArgument(arguments[at + 1].toStdString());
    if (!base) {
        std::fprintf(stderr, "pellorin: --engine: '%s' is not an http:// or https:// address\n",
            arguments[at + 1].toLocal8Bit().constData());
    }
    return base;
}

// Where the rank history is kept: the store given by "--history FILE" or "--store URL|FILE" (a file
// read against the folder the program was started from), else the shared store saved by the menu
// item "共享数据库…", else "" for the default file; none with "--no-history" (which wins).
std::optional<std::string> StoreAddress(const QStringList& arguments, const QString& startFolder)
{
    const pellorin::app::HistoryOption option = pellorin::app::HistoryOptionOf(arguments, startFolder);
    if (!option.keep)
        return std::nullopt;
    if (option.file.empty())
        return pellorin::ui::LoadSharedStore(*pellorin::ui::ProgramSettings()).toStdString();
    return option.file.string();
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
    const QString startFolder = QDir::currentPath(); // where the user's relative paths start
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    const std::optional<std::string> searchBase = SearchBase(QCoreApplication::arguments());
    if (!searchBase)
        return 2;

    pellorin::ui::QtDialogs dialogs;
    // Before the program: the window records into it until it goes.
    // A history that cannot be used is told once; the runs go on.
    const std::optional<std::string> store = StoreAddress(QCoreApplication::arguments(), startFolder);
    pellorin::history::OpenedHistory history = store ? pellorin::shared::OpenHistory(*store) : pellorin::history::OpenedHistory();
    int exitCode = 0;
    {
        pellorin::app::Program program(dialogs, *searchBase, UpdateSettings());
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [&program] { program.CleanUp(); });
        pellorin::ui::MainWindow& window = program.CreateMainWindow();
        window.SetHistory(history.store.get(),
            history.problem ? pellorin::ui::HistoryProblemText(QString::fromLocal8Bit(history.problem->what()), false)
                            : QString());
        window.SetSharedQueueAddress(store.value_or(std::string()));
        window.show();
        exitCode = QApplication::exec();
        program.CleanUp();
    }
    return exitCode;
}
