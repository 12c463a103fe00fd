/*
 * Keeps the shared store's address under one settings key, restricts the settings file to its
 * owner around each save, and masks the address's password for display.
 */
#include "ui/SharedStoreSettings.h"

#include "postgres/PgError.h"
#include "ui/ProxySettings.h"

#include <QSettings>

namespace pellorin::ui {

namespace {

const QString kStoreKey = QStringLiteral("history/store");

} // namespace

QString LoadSharedStore(QSettings& settings)
{
    return settings.value(kStoreKey).toString();
}

void SaveSharedStore(QSettings& settings, const QString& address)
{
    // The file is restricted both before the address is written and after sync, which may write
    // the file anew.
    KeepForOwnerOnly(settings.fileName());
    settings.setValue(kStoreKey, address);
    settings.sync();
    KeepForOwnerOnly(settings.fileName());
}

QString MaskedStoreAddress(const QString& address)
{
    return QString::fromStdString(postgres::WithoutPassword(address.toStdString()));
}

} // namespace pellorin::ui
