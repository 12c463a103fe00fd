#include "ui/ProxySettings.h"

#include "proxy/ProxyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace pellorin::ui {

namespace {

const QString kListKey = QStringLiteral("proxies/list");
const QString kEnabledKey = QStringLiteral("proxies/enabled");

} // namespace

void KeepForOwnerOnly(const QString& path)
{
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        file.open(QIODevice::WriteOnly, kOwnerOnly); // empty: QSettings reads it as no settings
        file.close();
    }
    file.setPermissions(kOwnerOnly);
}

std::vector<proxy::ProxyAddress> ProxySettings::Proxies() const
{
    if (!enabled)
        return {};
    return proxy::ParseProxyList(list.toUtf8().toStdString()).proxies;
}

std::unique_ptr<QSettings> ProgramSettings()
{
    return std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, QStringLiteral("KorrimPellorin"), QStringLiteral("pellorin"));
}

ProxySettings LoadProxySettings(QSettings& settings)
{
    ProxySettings proxies;
    proxies.list = settings.value(kListKey).toString();
    proxies.enabled = settings.value(kEnabledKey, false).toBool();
    return proxies;
}

void SaveProxySettings(QSettings& settings, const ProxySettings& proxies)
{
    // The list may hold passwords: the file is its owner's alone. Made so before the first
    // write, since QSettings replaces the file by one that keeps the permissions of the old.
    KeepForOwnerOnly(settings.fileName());
    settings.setValue(kListKey, proxies.list);
    settings.setValue(kEnabledKey, proxies.enabled);
    settings.sync();
    KeepForOwnerOnly(settings.fileName());
}

} // namespace pellorin::ui
