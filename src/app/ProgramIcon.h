#pragma once

#include <QIcon>
#include <QStringView>

namespace pellorin::app {

// The name the icon and the menu entry are installed under (hicolor theme, applications/).
inline constexpr QStringView kProgramIconName = u"korrim-pellorin";

// The program's icon for its windows, from the pictures built into the program, so that a
// program run from the build folder shows it as an installed one does.
QIcon ProgramIcon();

} // namespace pellorin::app
