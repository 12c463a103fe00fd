/*
 * Formats rank history values for the window: rank changes with arrows, page status words, local
 * dates, the previous-rank tooltip and the message shown when the history cannot be used.
 * PreviousRankTip combines the date and change helpers.
 */
#include "ui/HistoryTexts.h"

#include "ui/QtText.h"

#include <QDateTime>

namespace pellorin::ui {

QString ChangeText(std::optional<int> change)
{
    if (!change)
        return {};
    // Up arrow for a positive change, e.g. 3 gives "↑3".
    if (*change > 0)
        return QStringLiteral("↑%1").arg(*change);
    // Negated so the arrow carries the direction: -5 gives "↓5".
    if (*change < 0)
        return QStringLiteral("↓%1").arg(-*change);
    return QStringLiteral("=");
}

QString PageStatusText(std::string_view word)
{
    if (word == "ok")
        return QStringLiteral("结果页");
    if (word == "none")
        return QStringLiteral("没有找到");
    if (word == "blocked")
        return QStringLiteral("安全验证页");
    if (word == "failed")
        return QStringLiteral("请求失败");
    if (word == "unrecognised")
        return QStringLiteral("无法识别");
    // An unknown word is shown as it stands, its bytes read as Latin-1.
    return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size()));
}

QString LocalDate(history::UtcSeconds time)
{
    // fromSecsSinceEpoch yields local time, so the date is in the viewer's time zone.
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd"));
}

QString LocalDateTime(history::UtcSeconds time)
{
    return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString PreviousRankTip(const history::PreviousRank& previous, std::string_view currentRank)
{
    QString tip = QStringLiteral("上次：") + ToQString(previous.rank) + QStringLiteral("（") + LocalDate(previous.time)
        + QStringLiteral("）");
    // When RankChange gives no number, ChangeText is empty and the tooltip ends after the date.
    const QString change = ChangeText(history::RankChange(previous.rank, currentRank));
    if (!change.isEmpty())
        tip += QStringLiteral("，") + change;
    return tip;
}

QString HistoryProblemText(const QString& detail, bool whileRecording)
{
    // The prefix tells whether recording stopped midway or never started for this run.
    return (whileRecording ? QStringLiteral("排名历史已停止记录：") : QStringLiteral("排名历史无法使用，本次不记录："))
        + detail;
}

} // namespace pellorin::ui
