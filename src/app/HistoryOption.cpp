#include "app/HistoryOption.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>

namespace pellorin::app {

HistoryOption HistoryOptionOf(const QStringList& arguments, const QString& startFolder)
{
    const QCommandLineOption history(QStringLiteral("history"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption store(QStringLiteral("store"), QString(), QStringLiteral("URL"));
    const QCommandLineOption noHistory(QStringLiteral("no-history"));
    // Known so that its address is never read as an option of its own.
    const QCommandLineOption engine(QStringLiteral("engine"), QString(), QStringLiteral("URL"));
    QCommandLineParser parser;
    parser.addOptions({history, store, noHistory, engine});
    // Arguments the window does not know (Qt's own, say) are no error to it: the parse goes on
    // past them, and the options above are read all the same.
    (void)parser.parse(arguments);

    HistoryOption option;
    if (parser.isSet(noHistory)) {
        option.keep = false;
        return option;
    }
    // The last of --history and --store given: the parser tells the values of each, not their order.
    QString file;
    for (const QString& name : parser.optionNames()) {
        if (name == history.names().first())
            file = parser.value(history);
        else if (name == store.names().first())
            file = parser.value(store);
    }
    if (file.startsWith(QStringLiteral("postgresql://")) || file.startsWith(QStringLiteral("postgres://")))
        option.file = file.toStdString();
    else if (!file.isEmpty())
        option.file = QFile::encodeName(QDir::cleanPath(QDir(startFolder).absoluteFilePath(file))).toStdString();
    return option;
}

} // namespace pellorin::app
