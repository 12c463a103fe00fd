#pragma once

#include "text/GbkText.h"

#include <vector>

namespace pellorin::lists {

class ResultsTable;
using text::Text;

// Removes the lines that are empty or hold only white space between two lines with text
// (and one CR LF at each end of the whole text), so that the keyword box's blank lines give
// no rows. Lines are separated by CR LF. Every LF that stands as a character of its own
// (not as the second byte of a GBK character) and is followed by a run of white space
// (space, tab, CR, LF, VT, FF) holding a CR loses itself and that run up to its last CR.
// Linear in the text's length, whatever it holds.
Text RemoveBlankLines(std::string_view text);

// The same through a RegexObject, replacing the matches of "\n\s*\r" with nothing: the way
// the rule was first written down. RemoveBlankLines must always agree with it where the
// engine succeeds; a pattern engine gives up (and this returns "") on texts whose matching
// takes too many steps, which a long keyword list can well be.
Text RemoveBlankLinesByRegex(std::string_view text);

// The keywords of the keyword box's text (lines separated by CR LF): blank lines removed,
// spaces at the very beginning and end of the whole text removed, the rest cut at every
// CR LF on character boundaries. A trailing CR LF adds no empty keyword.
std::vector<Text> KeywordPieces(std::string_view keywordText);

// Rebuilds the rows of a report list from the keyword box's text: row r holds r + 1 and
// keyword r + 1; its other cells are empty.
void ImportKeywords(ResultsTable& table, std::string_view keywordText);

} // namespace pellorin::lists
