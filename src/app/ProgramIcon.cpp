#include "app/ProgramIcon.h"

#include <QString>

namespace pellorin::app {

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {48, 128, 256}) {
        const QString side = QString::number(size);
        icon.addFile(
            u":/icons/hicolor/" % side % u'x' % side % u"/apps/" % kProgramIconName % u".png", QSize(size, size));
    }
    return icon;
}

} // namespace pellorin::app
