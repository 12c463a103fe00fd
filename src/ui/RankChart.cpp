#include "ui/RankChart.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>

namespace pellorin::ui {

QChart* MakeRankChart(const history::KeywordSeries& series)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    auto* timeAxis = new QDateTimeAxis;
    timeAxis->setFormat(QStringLiteral("MM-dd"));
    auto* rankAxis = new QValueAxis;
    rankAxis->setReverse(true); // rank 1 on top
    rankAxis->setLabelFormat(QStringLiteral("%d"));
    rankAxis->setTitleText(QStringLiteral("排名"));
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(rankAxis, Qt::AlignLeft);

    const QColor colour(0x1f, 0x6f, 0xc5);
    auto* points = new QScatterSeries;
    points->setMarkerSize(7);
    points->setColor(colour);
    points->setBorderColor(colour);
    int worst = 1;
    qint64 first = 0, last = 0;
    QLineSeries* line = nullptr;
    auto addSeries = [&](QAbstractSeries* added) {
        chart->addSeries(added);
        added->attachAxis(timeAxis);
        added->attachAxis(rankAxis);
    };
    for (const history::SeriesPoint& point : series.points) {
        const qint64 ms = point.time * 1000;
        first = first ? std::min(first, ms) : ms;
        last = std::max(last, ms);
        auto rank = history::RankNumber(point.rank);
        if (!rank) {
            line = nullptr; // a gap: the next rank starts a new piece of line
            continue;
        }
        worst = std::max(worst, *rank);
        if (!line) {
            line = new QLineSeries;
            line->setPen(QPen(colour, 2));
            addSeries(line);
        }
        line->append(static_cast<qreal>(ms), *rank);
        points->append(static_cast<qreal>(ms), *rank);
    }
    addSeries(points);
    if (first == last) { // one day on the axis at least
        first -= 12 * 3600 * 1000;
        last += 12 * 3600 * 1000;
    }
    timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    // A tick a day for a short series, so that no date is written twice; at most eight.
    const qint64 days = (last - first) / (24 * 3600 * 1000);
    timeAxis->setTickCount(static_cast<int>(std::clamp<qint64>(days + 1, 2, 8)));
    // Six ticks on whole ranks from 1, so that every label is the rank its line stands for.
    const int step = (std::max(10, worst + 1) - 1 + 4) / 5;
    rankAxis->setRange(1, 1 + 5 * step);
    rankAxis->setTickCount(6);
    return chart;
}

} // namespace pellorin::ui
