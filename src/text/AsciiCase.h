#pragma once

#include "text/GbkText.h"

namespace pellorin::text {

// ASCII letters only, whatever the locale: every byte above 0x7F (GBK's lead and trail
// bytes among them) stays as it is.
constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

constexpr unsigned char AsciiLower(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte | 0x20) : byte;
}

Text AsciiLowered(std::string_view text);

bool EqualsAsciiCaseless(std::string_view a, std::string_view b);

} // namespace pellorin::text
