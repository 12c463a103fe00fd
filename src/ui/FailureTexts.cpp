/*
 * Turns failure causes into the Chinese messages the window shows. FailureReasonText maps each
 * request failure reason, ProxyFailureText recognises the proxy failure words defined in query and
 * otherwise falls back to the generic proxy message, and TroubledProxiesText builds a multi-line
 * summary, one proxy a line, from both counts.
 */
#include "ui/FailureTexts.h"

#include "query/FetchPageText.h"

#include <QStringList>

namespace pellorin::ui {

QString FailureReasonText(outcome::FailureReason reason)
{
    // No default branch, so every enumerator is listed; None leaves the switch and yields an empty
    // string.
    switch (reason) {
    case outcome::FailureReason::Timeout:
        return QStringLiteral("请求超时");
    case outcome::FailureReason::Connect:
        return QStringLiteral("无法连接到服务器");
    case outcome::FailureReason::Tls:
        return QStringLiteral("安全连接（TLS）失败");
    case outcome::FailureReason::TooLarge:
        return QStringLiteral("返回的页面过大");
    case outcome::FailureReason::Empty:
        return QStringLiteral("服务器返回的内容为空");
    case outcome::FailureReason::Proxy:
        return QStringLiteral("代理服务器出错");
    case outcome::FailureReason::Network:
        return QStringLiteral("网络出错");
    case outcome::FailureReason::NoUsableProxy:
        return QStringLiteral("没有可用的代理");
    case outcome::FailureReason::None:
        break;
    }
    return {};
}

QString ProxyFailureText(std::string_view reason)
{
    if (reason == query::kProxyRefusedLogin)
        return QStringLiteral("代理服务器拒绝了用户名或密码");
    if (reason == query::kNoConnectionThroughProxy)
        return QStringLiteral("代理服务器出错：无法经它建立连接");
    if (reason == query::kProxyCannotReachServer)
        return QStringLiteral("代理服务器出错：它无法连接到搜索引擎");
    // Any other word, including an empty one, becomes the generic proxy error text.
    return FailureReasonText(outcome::FailureReason::Proxy);
}

QString TroubledProxiesText(const std::vector<proxy::ProxyTrouble>& troubled)
{
    QStringList lines;
    for (const proxy::ProxyTrouble& trouble : troubled) {
        QStringList parts;
        // A part appears only for a count above zero: failures 2 and blocks 1 give "address：失败 2
        // 次（reason），收到安全验证页面 1 次", and both zero leave nothing after the colon.
        if (trouble.failures > 0)
            parts.append(
                QStringLiteral("失败 %1 次（").arg(trouble.failures) + ProxyFailureText(trouble.lastFailure) + u'）');
        if (trouble.blocks > 0)
            parts.append(QStringLiteral("收到安全验证页面 %1 次").arg(trouble.blocks));
        lines.append(QString::fromStdString(trouble.address) + QStringLiteral("：") + parts.join(QStringLiteral("，")));
    }
    // An empty list gives an empty string.
    return lines.join(u'\n');
}

} // namespace pellorin::ui
