#pragma once

#include <QString>

namespace pellorin::update {

// Where the new version is saved: the program's folder when it is a folder this user may
// write in, else the user's download folder.
struct TargetFolder {
    QString path;
    bool isProgramFolder = false;
};

TargetFolder ChooseTargetFolder(const QString& programFolder, const QString& downloadFolder);

} // namespace pellorin::update
