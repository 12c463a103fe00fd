#pragma once

// Plain reference forms of the text rules, written for clarity, not speed: they step a GBK text
// one character at a time from where the search starts and compare byte by byte.
#include "text/GbkCodec.h"
#include "text/GbkText.h"

#include <string>
#include <string_view>

namespace pellorin::fuzz::naive {

using text::CharLengthAt;

inline unsigned char AsciiLower(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? byte | 0x20 : byte;
}

// Byte for byte, except that a needle's ASCII letter standing as a character of its own matches
// in either case when not caseSensitive; the trail byte of a two-byte character never folds.
inline bool BytesMatchAt(std::string_view text, std::size_t pos, std::string_view needle, bool caseSensitive)
{
    if (text.size() - pos < needle.size())
        return false;
    for (std::size_t i = 0; i < needle.size();) {
        const std::size_t length = CharLengthAt(needle, i);
        for (std::size_t k = i; k < i + length; ++k) {
            const auto a = static_cast<unsigned char>(text[pos + k]);
            const auto b = static_cast<unsigned char>(needle[k]);
            const bool fold = !caseSensitive && length == 1;
            if (fold ? AsciiLower(a) != AsciiLower(b) : a != b)
                return false;
        }
        i += length;
    }
    return true;
}

inline long long Find(std::string_view text, std::string_view needle, long long start, bool caseSensitive)
{
    const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from >= text.size())
        return -1;
    if (needle.empty())
        return 1;
    for (std::size_t pos = from; pos < text.size(); pos += CharLengthAt(text, pos)) {
        if (BytesMatchAt(text, pos, needle, caseSensitive))
            return static_cast<long long>(pos) + 1;
    }
    return -1;
}

inline std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!from.empty() && text.substr(pos, from.size()) == from) {
            out += to;
            pos += from.size();
        } else {
            out += text[pos++];
        }
    }
    return out;
}

inline std::string Between(
    std::string_view text, std::string_view left, std::string_view right, long long start, bool caseSensitive)
{
    const std::string quoteNotation = "#\xD2\xFD\xBA\xC5"; // "#引号"
    const std::string l = ReplaceAll(left, quoteNotation, "\"");
    const std::string r = ReplaceAll(right, quoteNotation, "\"");
    long long p = Find(text, l, start <= 1 ? 1 : start, caseSensitive);
    if (p != -1)
        p += static_cast<long long>(l.size());
    const long long q = Find(text, r, p, caseSensitive);
    if (p == -1 || q == -1 || q - p <= 0)
        return {};
    return std::string(text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(q - p)));
}

// Whether the characters of literal equal those of text at pos: letters in either case when not
// caseSensitive, ASCII and GBK's own (Α and α) alike.
inline bool CharactersMatchAt(std::string_view text, std::size_t pos, std::string_view literal, bool caseSensitive)
{
    const text::GbkCodec& codec = text::GbkCodec::Instance();
    for (std::size_t at = 0; at < literal.size();) {
        if (pos >= text.size())
            return false;
        const std::size_t length = CharLengthAt(literal, at);
        if (CharLengthAt(text, pos) != length)
            return false;
        if (text.substr(pos, length) != literal.substr(at, length)) {
            if (caseSensitive)
                return false;
            const auto a = static_cast<unsigned char>(literal[at]);
            const auto b = static_cast<unsigned char>(text[pos]);
            if (length == 1) {
                if (AsciiLower(a) != AsciiLower(b))
                    return false;
            } else {
                const auto a2 = static_cast<unsigned char>(literal[at + 1]);
                const auto b2 = static_cast<unsigned char>(text[pos + 1]);
                if (codec.DecodePair(a, a2) == 0 || codec.DecodePair(b, b2) == 0)
                    return false;
                if (codec.CaselessKey(static_cast<std::uint16_t>((a << 8) | a2)) !=
                    codec.CaselessKey(static_cast<std::uint16_t>((b << 8) | b2)))
                    return false;
            }
        }
        at += length;
        pos += length;
    }
    return true;
}

inline long long Count(std::string_view text, std::string_view literal, bool caseSensitive)
{
    long long count = 0;
    if (literal.empty()) {
        for (std::size_t pos = 0; pos < text.size(); pos += CharLengthAt(text, pos))
            ++count;
        return count + 1;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        if (CharactersMatchAt(text, pos, literal, caseSensitive)) {
            ++count;
            pos += literal.size();
        } else {
            pos += CharLengthAt(text, pos);
        }
    }
    return count;
}

} // namespace pellorin::fuzz::naive
