#pragma once

#include "history/HistoryRecords.h"
#include "lists/ResultsTable.h"

#include <QAbstractTableModel>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace pellorin::ui {

// The tooltip of a rank "-" of a keyword with this page status: why there is no rank, and for
// a failed request why it failed; empty when the status needs no word (a result page, a page
// that found nothing).
QString MissingPageTip(outcome::PageStatus status, outcome::FailureReason reason = outcome::FailureReason::None);

// The view's side of one ResultsTable, on the window thread.
//
// Cell writes from task threads reach the view in batches: the table's first change after a
// take posts one call to this thread, which starts a short timer; when it fires, the changed
// rows are taken and reported with one dataChanged per contiguous range. So a burst of
// thousands of writes costs the window thread a few signals, and its events stay responsive.
//
// Once a table has a model, its rows and columns change only through the model's methods
// (window thread), so that the views hear of them. The table must outlive the model.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // How long changes gather before the view hears of them.
    static constexpr std::chrono::milliseconds kDeliveryDelay{15};
    // Past this many separate ranges one report covers them all: scattered writes must not
    // turn into thousands of signals.
    static constexpr std::size_t kMostRanges = 64;
    // A view shows at most this many bytes of a cell or a column title, then "…": laying out a
    // text of megabytes (a pasted 10 MB line) took seconds at every repaint. The table keeps
    // the whole text.
    static constexpr std::size_t kLongestShownBytes = 4096;

    explicit ResultsModel(lists::ResultsTable& table, QObject* parent = nullptr);
    ~ResultsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The table's structure changes, with the signals views need.
    void ResetRows();
    // Rebuilds the rows at once (the keyword import): rebuild gets the table, views reset.
    void RebuildRows(const std::function<void(lists::ResultsTable&)>& rebuild);
    int AppendRow(std::vector<text::Text> cells);
    bool InsertColumn(int position, text::Text title, int width);
    bool RemoveColumn(int position);

    lists::ResultsTable& Table() { return m_table; }

    // The columns that hold ranks. A "-" there of a keyword that got no result page carries
    // a tooltip saying why; without this, no cell has one.
    void SetRankColumns(std::function<bool(int column)> isRankColumn) { m_isRankColumn = std::move(isRankColumn); }

    // What the rank history knows of a rank cell: the rank of its keyword and site in the latest
    // earlier check. With it, a rank column's tooltip tells that rank and the change
    // ("上次：12（2026-12-10），↑3"), and the rank is green when it moved up, red when down.
    using PreviousRankOf = std::function<std::optional<history::PreviousRank>(int row, int column)>;
    void SetPreviousRanks(PreviousRankOf previous) { m_previous = std::move(previous); }
    // The colours of a rank that moved up and down.
    static QColor MovedUpColour();
    static QColor MovedDownColour();

private:
    Q_INVOKABLE void OnTableChanged();
    void DeliverChanges();

    lists::ResultsTable& m_table;
    std::function<bool(int)> m_isRankColumn;
    PreviousRankOf m_previous;
    QTimer m_deliveryTimer;
    std::mutex m_posting; // see OnTableChanged()
};

} // namespace pellorin::ui
