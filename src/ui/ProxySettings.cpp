#include "ui/ProxySettings.h"

#include "proxy/ProxyList.h"

#include <QSettings>

namespace pellorin::ui {

namespace {

const QString kListKey = QStringLiteral("proxies/list");
const QString kEnabledKey = QStringLiteral("proxies/enabled");

} // namespace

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
    settings.setValue(kListKey, proxies.list);
    settings.setValue(kEnabledKey, proxies.enabled);
    settings.sync();
}

} // namespace pellorin::ui
