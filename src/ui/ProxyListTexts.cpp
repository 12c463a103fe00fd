/*
 * Turns the fault found in one line of the proxy list into the Chinese sentence that the proxy
 * dialog shows. Where the sentence names something the user typed, or an earlier line, it fills in
 * the fault's detail.
 */
#include "ui/ProxyListTexts.h"

namespace pellorin::ui {

QString AddressProblemText(const proxy::AddressProblem& problem)
{
    using proxy::AddressFault;
    // The detail is what the user typed (the list is UTF-8), never the credentials.
    const QString detail = QString::fromStdString(problem.detail);
    // The fault None gives an empty text. Every other fault gives a sentence, and some of them
    // insert the detail with %1.
    switch (problem.fault) {
    case AddressFault::None:
        return {};
    case AddressFault::Empty:
        return QStringLiteral(u"地址为空");
    case AddressFault::SpaceOrControl:
        return QStringLiteral(u"地址中有空格或控制字符（密码中的空格请写作 %20）");
    case AddressFault::UnknownScheme:
        return QStringLiteral(u"不认识的协议“%1”：请用 http、https、socks5 或 socks5h").arg(detail);
    case AddressFault::NotAnAddress:
        return QStringLiteral(u"不是代理地址：请写作 协议://主机:端口");
    case AddressFault::BadPercent:
        return QStringLiteral(u"用户名或密码中的“%”后面不是两位十六进制数字");
    case AddressFault::PasswordWithoutUser:
        return QStringLiteral(u"有密码而没有用户名");
    case AddressFault::HasPath:
        return QStringLiteral(u"代理地址到端口为止，后面不能有路径");
    case AddressFault::UnclosedIpv6:
        return QStringLiteral(u"IPv6 地址缺少结尾的“]”");
    case AddressFault::NotIpv6:
        return QStringLiteral(u"“%1”不是 IPv6 地址").arg(detail);
    case AddressFault::Ipv6WithoutBrackets:
        return QStringLiteral(u"IPv6 地址请写在方括号中：[地址]:端口");
    case AddressFault::BadHostCharacter:
        return QStringLiteral(u"主机名“%1”中有主机名不能有的字符").arg(detail);
    case AddressFault::NoHost:
        return QStringLiteral(u"没有主机名");
    case AddressFault::NoPort:
        return QStringLiteral(u"没有端口：请写作 主机:端口");
    case AddressFault::BadPort:
        // An empty detail gets the longer sentence. It adds that the port comes after "@主机:端口"
        // when a user name and password come before it.
        if (detail.isEmpty())
            return QStringLiteral(u"端口不是 1 到 65535 之间的数字（用户名和密码之后应写 @主机:端口）");
        return QStringLiteral(u"端口“%1”不是 1 到 65535 之间的数字").arg(detail);
    // Here the detail carries the earlier line's number. A detail of "3", for example, gives "与第 3
    // 行是同一个代理".
    case AddressFault::SameProxyAsEarlierLine:
        return QStringLiteral(u"与第 %1 行是同一个代理").arg(detail);
    }
    // This return is reached only for a fault value that no case names. It gives the general
    // "不是代理地址".
    return QStringLiteral(u"不是代理地址");
}

} // namespace pellorin::ui
