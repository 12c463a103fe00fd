#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellorin::lists {

// Appends a CSV cell of GBK bytes: in double quotes, its double quotes doubled, when it holds a
// comma, a double quote, CR or LF; as it is otherwise. Every CSV file the program writes (the
// report list, the history's exports) writes its cells through here.
void AppendCsvCell(std::string& out, std::string_view cell);

// The same cell as a string of its own.
std::string CsvCell(std::string_view cell);

// A change of rank as a CSV cell, in GBK: "↑3" (moved up), "↓2" (moved down), "0" for no change
// (never a lone "=", which a spreadsheet reads as the start of a formula), empty when there is
// none to tell.
std::string CsvChangeCell(std::optional<int> change);

} // namespace pellorin::lists
