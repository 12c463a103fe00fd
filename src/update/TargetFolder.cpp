/*
 * Prefers the program's folder when it is an existing, writable folder, and otherwise falls back
 * to the download folder.
 */
#include "update/TargetFolder.h"

#include <QFileInfo>

namespace pellorin::update {

TargetFolder ChooseTargetFolder(const QString& programFolder, const QString& downloadFolder)
{
    const QFileInfo program(programFolder);
    // The download folder is returned unchecked, even when empty.
    if (!programFolder.isEmpty() && program.isDir() && program.isWritable())
        return {programFolder, true};
    return {downloadFolder, false};
}

} // namespace pellorin::update
