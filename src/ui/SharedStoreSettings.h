#pragma once

#include <QString>

class QSettings;

namespace pellorin::ui {

// The shared store of the rank history the window uses (a postgresql:// address, password and
// all), kept in the program's settings file, which is its owner's alone once it is saved; empty:
// the history file of this computer.
QString LoadSharedStore(QSettings& settings);
void SaveSharedStore(QSettings& settings, const QString& address);

// The address as the window shows it: its password masked.
QString MaskedStoreAddress(const QString& address);

} // namespace pellorin::ui
