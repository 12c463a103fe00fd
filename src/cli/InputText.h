#pragma once

#include "text/GbkText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellorin::cli {

using text::Text;

// A text given to the command line (the keywords, the sites), as the GBK text the window's
// box would hold for it.
struct InputText {
    Text text; // GBK, lines joined by CR LF
    // 1-based lines that held characters GBK cannot hold; each became "?", as in the window.
    std::vector<int> linesNotInGbk;
    int firstNulLine = 0; // 1-based line of the first NUL byte (no text file has one); 0: none
};

// Reads UTF-8 (a leading byte-order mark dropped), or GBK when the bytes are not valid UTF-8.
// LF and CR LF both end a line; other bytes are kept as they are.
InputText DecodeInputText(std::string_view bytes);

// The whole of a file, or of standard input for "-". On failure, nothing, and the system's
// reason in error.
std::optional<std::string> ReadInputFile(const std::string& name, std::string& error);

} // namespace pellorin::cli
