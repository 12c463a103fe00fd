#include "ui/ResultsModel.h"

#include "query/SiteQueries.h"
#include "ui/FailureTexts.h"
#include "ui/HistoryTexts.h"
#include "ui/QtText.h"

#include <QColor>

#include <QMetaObject>

namespace pellorin::ui {

namespace {

// The text a view shows, with "…" when it is the start of a longer one.
QString Shown(std::string_view gbk, bool cut)
{
    QString shown = ToQString(gbk);
    if (cut)
        shown += u'…';
    return shown;
}

} // namespace

ResultsModel::ResultsModel(lists::ResultsTable& table, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
{
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setInterval(kDeliveryDelay);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &ResultsModel::DeliverChanges);
    // A new view reads every cell anyway: earlier changes need no report.
    m_table.TakeChangedRows();
    // Runs on a task thread: posting is all it may do with this object. By name: the member-pointer form can
    // leave the task thread freeing Qt's call object after this thread ran it, past any lock.
    m_table.SetChangeListener([this] {
        std::lock_guard lock(m_posting);
        QMetaObject::invokeMethod(this, "OnTableChanged", Qt::QueuedConnection);
    });
}

ResultsModel::~ResultsModel()
{
    // Waits for a listener call under way; the QObject then drops the calls already posted.
    m_table.SetChangeListener({});
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.RowCount();
}

int ResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.ColumnCount();
}

QString MissingPageTip(outcome::PageStatus status, outcome::FailureReason reason)
{
    using outcome::PageStatus;
    switch (status) {
    case PageStatus::Blocked:
        return QStringLiteral("百度返回了安全验证页面：本机的查询可能被暂时限制，这个 - 不表示没有排名");
    case PageStatus::Failed:
        if (const QString why = FailureReasonText(reason); !why.isEmpty())
            return QStringLiteral("请求失败，没有收到结果页：这个 - 不表示没有排名（原因：") + why + u'）';
        return QStringLiteral("请求失败，没有收到结果页：这个 - 不表示没有排名");
    case PageStatus::Unrecognised:
        return QStringLiteral("收到的页面不是百度的结果页：这个 - 不表示没有排名");
    case PageStatus::Unread:
    case PageStatus::Results:
    case PageStatus::NoResults:
        break;
    }
    return {};
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    if (role == Qt::DisplayRole) {
        bool cut = false;
        const text::Text start = m_table.CellStart(index.row(), index.column(), kLongestShownBytes, &cut);
        return Shown(start, cut);
    }
    if ((role != Qt::ToolTipRole && role != Qt::ForegroundRole) || !m_isRankColumn || !m_isRankColumn(index.column()))
        return {};
    const text::Text rank = m_table.Cell(index.row(), index.column());
    const auto previous = m_previous ? m_previous(index.row(), index.column()) : std::nullopt;
    if (role == Qt::ForegroundRole) {
        const auto change = previous ? history::RankChange(previous->rank, rank) : std::nullopt;
        if (change && *change > 0)
            return MovedUpColour();
        if (change && *change < 0)
            return MovedDownColour();
        return {};
    }
    QStringList tips;
    if (rank == "-") {
        const outcome::PageOutcome page = m_table.PageOutcomeOf(index.row());
        if (QString tip = MissingPageTip(page.status, page.reason); !tip.isEmpty())
            tips.push_back(tip);
    }
    // A cell not filled yet has no change to tell.
    if (previous && !rank.empty())
        tips.push_back(PreviousRankTip(*previous, rank));
    // Rank columns start at the same column in both lists: the single site's, the first site's.
    if (m_table.AiCites(index.row(), index.column() - query::kRankColumn))
        tips.push_back(QStringLiteral("百度AI回答引用了本站"));
    if (tips.isEmpty())
        return {};
    return tips.join(u'\n');
}

QColor ResultsModel::MovedUpColour()
{
    return QColor(0x00, 0x80, 0x00);
}

QColor ResultsModel::MovedDownColour()
{
    return QColor(0xc0, 0x00, 0x00);
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role != Qt::DisplayRole || section < 0 || section >= m_table.ColumnCount())
        return {};
    const text::Text title = m_table.ColumnTitle(section); // a site as typed, of any length
    std::size_t end = 0;
    while (end < title.size() && end + text::CharLengthAt(title, end) <= kLongestShownBytes)
        end += text::CharLengthAt(title, end);
    return Shown(std::string_view(title).substr(0, end), end < title.size());
}

void ResultsModel::RebuildRows(const std::function<void(lists::ResultsTable&)>& rebuild)
{
    beginResetModel();
    rebuild(m_table);
    m_table.TakeChangedRows();
    endResetModel();
}

void ResultsModel::ResetRows()
{
    beginResetModel();
    m_table.Clear();
    endResetModel();
}

int ResultsModel::AppendRow(std::vector<text::Text> cells)
{
    const int row = m_table.RowCount();
    beginInsertRows({}, row, row);
    m_table.AppendRow(std::move(cells));
    endInsertRows();
    return row;
}

bool ResultsModel::InsertColumn(int position, text::Text title)
{
    if (position < 0 || position > m_table.ColumnCount())
        return false;
    beginInsertColumns({}, position, position);
    m_table.InsertColumn(position, std::move(title));
    endInsertColumns();
    return true;
}

bool ResultsModel::RemoveColumn(int position)
{
    if (position < 0 || position >= m_table.ColumnCount())
        return false;
    beginRemoveColumns({}, position, position);
    m_table.RemoveColumn(position);
    endRemoveColumns();
    return true;
}

void ResultsModel::OnTableChanged()
{
    // Shows ThreadSanitizer that the post on the task thread came first: the call's memory is freed on this
    // thread afterwards, and Qt orders the two through futexes it cannot see. Taken once per burst.
    {
        std::lock_guard lock(m_posting);
    }
    if (!m_deliveryTimer.isActive())
        m_deliveryTimer.start();
}

void ResultsModel::DeliverChanges()
{
    // A row changes by its cells and by its page status, which gives its tooltips.
    static const QList<int> kChangedRoles = {Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole};
    const std::vector<lists::RowRange> ranges = m_table.TakeChangedRows();
    const int lastColumn = m_table.ColumnCount() - 1;
    if (lastColumn < 0)
        return;
    if (ranges.size() > kMostRanges) {
        Q_EMIT dataChanged(index(ranges.front().first, 0), index(ranges.back().last, lastColumn), kChangedRoles);
        return;
    }
    for (const lists::RowRange& range : ranges)
        Q_EMIT dataChanged(index(range.first, 0), index(range.last, lastColumn), kChangedRoles);
}

} // namespace pellorin::ui
