#include "ui/RowNumberColumn.h"

#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace pellorin::ui {

namespace {

// The width the last row's number needs: rows are numbered from 1 in their order, so it is the
// largest. A cell's text stands between margins of the style's focus frame plus one pixel each
// side, and the grid line takes a pixel of the column.
int RowNumberWidth(const QTableView& view)
{
    const QAbstractItemModel& model = *view.model();
    const int rows = model.rowCount();
    if (rows == 0)
        return kLeastRowNumberWidth;
    const QString largest = model.index(rows - 1, 0).data().toString();
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const int grid = view.showGrid() ? 1 : 0;
    return std::max(kLeastRowNumberWidth, view.fontMetrics().horizontalAdvance(largest) + 2 * margin + grid + 1);
}

void FitRowNumberColumn(QTableView& view)
{
    const int width = RowNumberWidth(view);
    if (view.columnWidth(0) != width)
        view.setColumnWidth(0, width);
}

} // namespace

void KeepRowNumbersWhole(QTableView& view)
{
    QAbstractItemModel* model = view.model();
    const auto fit = [&view] { FitRowNumberColumn(view); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &view, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, &view, fit);
    fit();
}

} // namespace pellorin::ui
