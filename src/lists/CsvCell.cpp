#include "lists/CsvCell.h"

#include <cstdlib>

namespace pellorin::lists {

namespace {

// "↑" and "↓" in GBK.
constexpr std::string_view kUpArrow = "\xA1\xFC";
constexpr std::string_view kDownArrow = "\xA1\xFD";

} // namespace

// Byte tests are safe on GBK: the second byte of a character is 0x40 or more, never one of these.
void AppendCsvCell(std::string& out, std::string_view cell)
{
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string CsvCell(std::string_view cell)
{
    std::string out;
    AppendCsvCell(out, cell);
    return out;
}

std::string CsvChangeCell(std::optional<int> change)
{
    if (!change)
        return {};
    if (*change == 0)
        return "0";
    return std::string(*change > 0 ? kUpArrow : kDownArrow) + std::to_string(std::abs(*change));
}

} // namespace pellorin::lists
