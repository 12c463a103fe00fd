/*
 * Keeps a report list as one flat vector of cells, row after row, plus one page outcome per row
 * and AI citations for some rows, all under m_mutex. Column changes rebuild that vector through
 * Relayout. Cell, page and citation writes call MarkChangedLocked, which sets the row's bit and
 * tells whether the listener is still to hear of it. Notify then calls the listener under
 * m_listenerMutex after m_mutex is released, and TakeChangedRows turns the bits into ranges and
 * rearms the notification.
 */
#include "lists/ResultsTable.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace pellorin::lists {

void ResultsTable::Clear()
{
    std::lock_guard lock(m_mutex);
    m_rowCount = 0;
    // A list of tens of thousands of rows gives its memory back between runs.
    std::vector<Text>().swap(m_cells);
    std::vector<outcome::PageOutcome>().swap(m_pages);
    m_aiCitations.clear();
    std::vector<std::uint64_t>().swap(m_changed);
    // m_notified stays as it is: a listener already told is told again only after the next take.
    m_firstChanged = INT_MAX;
    m_lastChanged = -1;
}

int ResultsTable::AppendRow(std::vector<Text> cells)
{
    std::lock_guard lock(m_mutex);
    // Keeps m_cells at exactly rows × columns entries, which every index computation relies on.
    cells.resize(m_columns.size());
    for (Text& cell : cells)
        m_cells.push_back(std::move(cell));
    m_pages.emplace_back();
    const int row = m_rowCount++;
    // One word per 64 rows, rounded up: 65 rows need (65 + 63) / 64 = 2 words; the new words start
    // at zero.
    m_changed.resize((static_cast<std::size_t>(m_rowCount) + 63) / 64);
    return row;
}

void ResultsTable::ReserveRows(int rows)
{
    std::lock_guard lock(m_mutex);
    // Reserves for the current column count, so a call made before the columns exist reserves no
    // cells; a negative count reserves nothing.
    m_cells.reserve(static_cast<std::size_t>(std::max(rows, 0)) * m_columns.size());
    m_pages.reserve(static_cast<std::size_t>(std::max(rows, 0)));
}

template<class Map>
void ResultsTable::Relayout(int newColumns, Map map)
{
    const int oldColumns = ColumnCountLocked();
    // Every cell of the new layout starts as ""; the column being inserted stays so. The old count
    // is read before m_columns changes, which is why callers edit m_columns only after this call.
    std::vector<Text> cells(static_cast<std::size_t>(m_rowCount) * newColumns);
    for (std::size_t row = 0; row < static_cast<std::size_t>(m_rowCount); ++row) {
        for (int column = 0; column < oldColumns; ++column) {
            const int target = map(column);
            if (target >= 0)
                cells[row * newColumns + target] = std::move(m_cells[row * oldColumns + column]);
        }
    }
    m_cells = std::move(cells);
}

bool ResultsTable::InsertColumn(int position, Text title, int width)
{
    std::lock_guard lock(m_mutex);
    if (position < 0 || position > ColumnCountLocked())
        return false;
    // Inserting at 1 into 3 columns maps old 0 to 0, 1 to 2 and 2 to 3, leaving new column 1
    // empty.
    Relayout(ColumnCountLocked() + 1, [position](int column) { return column < position ? column : column + 1; });
    m_columns.insert(m_columns.begin() + position, Column{std::move(title), width});
    return true;
}

bool ResultsTable::RemoveColumn(int position)
{
    std::lock_guard lock(m_mutex);
    if (position < 0 || position >= ColumnCountLocked())
        return false;
    Relayout(ColumnCountLocked() - 1, [position](int column) {
        // Removing 1 from 3 columns maps 0 to 0, drops 1 and moves 2 to 1.
        return column < position ? column : column == position ? -1 : column - 1;
    });
    m_columns.erase(m_columns.begin() + position);
    return true;
}

bool ResultsTable::MarkChangedLocked(int row)
{
    // Row 70 sets bit 6 of word 1. Callers have checked that the row is in range.
    m_changed[row / 64] |= std::uint64_t{1} << (row % 64);
    m_firstChanged = std::min(m_firstChanged, row);
    m_lastChanged = std::max(m_lastChanged, row);
    // Only the first mark since the last take returns true.
    return !std::exchange(m_notified, true);
}

void ResultsTable::Notify()
{
    std::lock_guard lock(m_listenerMutex);
    if (m_listener)
        m_listener();
}

void ResultsTable::SetCell(int row, int column, Text text)
{
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        if (!IsCell(row, column))
            return;
        Text& cell = m_cells[static_cast<std::size_t>(row) * m_columns.size() + column];
        // Writing an equal text returns before marking, so it neither marks the row nor notifies.
        if (cell == text)
            return;
        cell = std::move(text);
        notify = MarkChangedLocked(row);
    }
    // The listener runs after m_mutex is released, so it can read the table without blocking on a
    // lock its own thread holds.
    if (notify)
        Notify();
}

Text ResultsTable::Cell(int row, int column) const
{
    std::lock_guard lock(m_mutex);
    return IsCell(row, column) ? m_cells[static_cast<std::size_t>(row) * m_columns.size() + column] : Text();
}

void ResultsTable::SetPageStatus(int row, outcome::PageOutcome page)
{
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        if (row < 0 || row >= m_rowCount || m_pages[static_cast<std::size_t>(row)] == page)
            return;
        m_pages[static_cast<std::size_t>(row)] = page;
        notify = MarkChangedLocked(row);
    }
    if (notify)
        Notify();
}

outcome::PageStatus ResultsTable::PageStatusOf(int row) const
{
    std::lock_guard lock(m_mutex);
    return row >= 0 && row < m_rowCount ? m_pages[static_cast<std::size_t>(row)].status : outcome::PageStatus::Unread;
}

void ResultsTable::SetAiCitations(int row, std::vector<bool> cited)
{
    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        if (row < 0 || row >= m_rowCount)
            return;
        // A row seen for the first time is a change even when every flag is false; an existing
        // entry changes only when the vector differs.
        const auto [at, added] = m_aiCitations.try_emplace(row, cited);
        if (!added && at->second == cited)
            return;
        at->second = std::move(cited);
        notify = MarkChangedLocked(row);
    }
    if (notify)
        Notify();
}

std::optional<std::vector<bool>> ResultsTable::AiCitationsOf(int row) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_aiCitations.find(row);
    return found == m_aiCitations.end() ? std::nullopt : std::optional(found->second);
}

bool ResultsTable::AiCites(int row, int site) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_aiCitations.find(row);
    // A row without citations, or a site outside its vector, gives false.
    return found != m_aiCitations.end() && site >= 0 && static_cast<std::size_t>(site) < found->second.size() &&
        found->second[static_cast<std::size_t>(site)];
}

outcome::PageOutcome ResultsTable::PageOutcomeOf(int row) const
{
    std::lock_guard lock(m_mutex);
    return row >= 0 && row < m_rowCount ? m_pages[static_cast<std::size_t>(row)] : outcome::PageOutcome();
}

outcome::PageStatusCounts ResultsTable::CountPageStatuses() const
{
    outcome::PageStatusCounts counts;
    std::lock_guard lock(m_mutex);
    for (const outcome::PageOutcome& page : m_pages)
        counts.Add(page.status);
    return counts;
}

Text ResultsTable::CellStart(int row, int column, std::size_t maxBytes, bool* cut) const
{
    std::lock_guard lock(m_mutex);
    if (cut)
        *cut = false;
    if (!IsCell(row, column))
        return {};
    const Text& cell = m_cells[static_cast<std::size_t>(row) * m_columns.size() + column];
    if (cell.size() <= maxBytes)
        return cell;
    std::size_t end = 0;
    // Steps whole characters while the next one still fits: "a" followed by two two-byte
    // characters, with maxBytes 3, gives end 1, then 3, then stops because 5 > 3.
    while (end < cell.size() && end + text::CharLengthAt(cell, end) <= maxBytes)
        end += text::CharLengthAt(cell, end);
    if (cut)
        *cut = true;
    return cell.substr(0, end);
}

int ResultsTable::RowCount() const
{
    std::lock_guard lock(m_mutex);
    return m_rowCount;
}

int ResultsTable::ColumnCount() const
{
    std::lock_guard lock(m_mutex);
    return ColumnCountLocked();
}

Text ResultsTable::ColumnTitle(int column) const
{
    std::lock_guard lock(m_mutex);
    return column >= 0 && column < ColumnCountLocked() ? m_columns[column].title : Text();
}

int ResultsTable::ColumnWidth(int column) const
{
    std::lock_guard lock(m_mutex);
    return column >= 0 && column < ColumnCountLocked() ? m_columns[column].width : 0;
}

std::vector<RowRange> ResultsTable::TakeChangedRows()
{
    std::vector<RowRange> ranges;
    std::lock_guard lock(m_mutex);
    // Cleared first, so the next write after this take notifies again.
    m_notified = false;
    if (m_lastChanged < 0)
        return ranges;
    for (int word = m_firstChanged / 64; word <= m_lastChanged / 64; ++word) {
        // Each word is read and zeroed in one step.
        std::uint64_t bits = std::exchange(m_changed[word], 0);
        while (bits != 0) {
            // With bits 0b111000 in word 0: zeros 3, ones 3, giving the range 3..5.
            const int zeros = std::countr_zero(bits);
            const int ones = std::countr_one(bits >> zeros);
            const int first = word * 64 + zeros;
            // A run ending at bit 63 joins one that starts at bit 0 of the next word.
            if (!ranges.empty() && ranges.back().last + 1 == first)
                ranges.back().last = first + ones - 1; // a run that goes on in the next word
            else
                ranges.push_back({first, first + ones - 1});
            // Drops the bits just handled; the test skips a 64-bit shift, which is undefined for a
            // 64-bit value.
            bits = zeros + ones >= 64 ? 0 : bits & (~std::uint64_t{0} << (zeros + ones));
        }
    }
    m_firstChanged = INT_MAX;
    m_lastChanged = -1;
    return ranges;
}

void ResultsTable::SetChangeListener(std::function<void()> listener)
{
    {
        std::lock_guard lock(m_listenerMutex);
        m_listener = std::move(listener);
    }
    // Reset after the swap, so the new listener hears of the first change even when the old one
    // had already been told.
    std::lock_guard lock(m_mutex);
    m_notified = false;
}

} // namespace pellorin::lists
