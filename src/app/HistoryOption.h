#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

namespace pellorin::app {

// What the window's arguments say of the rank history.
struct HistoryOption {
    bool keep = true;           // false with "--no-history", which wins
    // "--history FILE", "--store URL|FILE" (the last one given; a postgresql:// address is the shared
    // store, kept as given); empty: the store saved in the settings, or the default file.
    std::filesystem::path file;
};

// Reads the history options among the window's arguments (the first is the program). A file
// named by a relative path is read against startFolder, the folder the program was started
// from, as the command line reads it: the window changes its current folder to its own at start.
HistoryOption HistoryOptionOf(const QStringList& arguments, const QString& startFolder);

} // namespace pellorin::app
