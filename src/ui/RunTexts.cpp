#include "ui/RunTexts.h"

namespace pellorin::ui {

QString StartCaption(run::RunState state)
{
    switch (state) {
    case run::RunState::Running:
    case run::RunState::SmartWait:
        return QStringLiteral(u"暂停查询");
    case run::RunState::Paused:
    case run::RunState::BackingOff: // the run paused itself: the button resumes it early
        return QStringLiteral(u"恢复查询");
    case run::RunState::Idle:
    case run::RunState::Stopping:
        break;
    }
    return QStringLiteral(u"开始查询");
}

QString RunningStatus()
{
    return QStringLiteral(u"状态：正在给力查询中,请稍等...(如网速太慢会导致结果显示不全)");
}

QString NoUsableProxyNote()
{
    return QStringLiteral(u"没有可用的代理：所有代理都已失败，其余关键词记为失败，直到有代理恢复");
}

QString SmartWaitStatus(const QString& minutes)
{
    return QStringLiteral(u"状态：为防止频繁查询被百度限制，正在等待") + minutes +
        QStringLiteral(u"分钟后，软件会继续自动查询,请稍候...");
}

QString BackOffStatus(long long minutes)
{
    return QStringLiteral(u"状态：搜索引擎要求验证，已自动暂停，%1 分钟后继续……").arg(minutes);
}

long long MinutesLeft(std::chrono::milliseconds left)
{
    constexpr long long kMinute = 60'000;
    return left.count() <= 0 ? 0 : (left.count() + kMinute - 1) / kMinute;
}

QString FinishingStatus()
{
    return QStringLiteral(u"查询即将完成...");
}

QString CompletionStatus(const run::RunSummary& summary)
{
    if (summary.unqueried > 0) {
        // The message box says why; the status counts every keyword left without a page.
        return QStringLiteral(u"查询未全部完成！，%1 个关键词未取得结果页").arg(summary.WithoutResultPage());
    }
    QString status = QStringLiteral(u"查询已完成！");
    // A "-" of a keyword without a result page says nothing about the site: the user must hear
    // that such keywords were left unanswered, most often because the engine limits the address.
    if (const int missing = summary.pages.Missing(); missing > 0)
        status += QStringLiteral(u"，%1 个关键词未取得结果页（可能被限制）").arg(missing);
    return status;
}

QString RefusalText(run::Refusal reason)
{
    switch (reason) {
    case run::Refusal::NoSite:
        break;
    case run::Refusal::NoKeywords:
        return QStringLiteral(u"请先输入要查询的关键词");
    }
    return QStringLiteral(u"请填入正确的网站域名");
}

QString UnqueriedMessage(int keywords)
{
    return QStringLiteral(u"有 %1 个关键词未能查询（无法创建查询线程）。").arg(keywords);
}

} // namespace pellorin::ui
