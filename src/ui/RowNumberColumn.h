#pragma once

class QTableView;

namespace pellorin::ui {

// The least width of a list's row-number column (序号), its first: the design's.
inline constexpr int kLeastRowNumberWidth = 40;

// Keeps the row-number column of the view wide enough to show the largest row number of its
// list whole ("100000", not "10…"), and never narrower than kLeastRowNumberWidth, as rows
// come and go. The view must have its model.
void KeepRowNumbersWhole(QTableView& view);

} // namespace pellorin::ui
