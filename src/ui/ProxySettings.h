#pragma once

#include "proxy/ProxyAddress.h"

#include <QString>

#include <memory>
#include <vector>

class QSettings;

namespace pellorin::ui {

// The window's proxy list, kept from one start of the program to the next. The list is kept as
// the user typed it, passwords included: the settings file is the user's own, readable and
// writable by the user alone (0600) once a list has been saved.
struct ProxySettings {
    QString list; // one proxy a line, as typed
    bool enabled = false;

    // The proxies a run goes through: none when the list is off; lines that are not proxies left out.
    std::vector<proxy::ProxyAddress> Proxies() const;
};

// The program's settings file (an INI file in the user's configuration folder).
std::unique_ptr<QSettings> ProgramSettings();

// Makes the settings file, and its folder, when missing, readable and writable by its owner only:
// before a first write of a password, since QSettings replaces the file by one that keeps the
// permissions of the old, and after it.
void KeepForOwnerOnly(const QString& path);

ProxySettings LoadProxySettings(QSettings& settings);
void SaveProxySettings(QSettings& settings, const ProxySettings& proxies);

} // namespace pellorin::ui
