#include "text/TextSearch.h"

#include "text/AsciiCase.h"
#include "text/GbkCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellorin::text {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

constexpr bool IsAsciiLetter(unsigned char byte)
{
    return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
}

// How often a byte stands in a result page, roughly (lower is rarer): the searcher looks
// for the two rarest bytes of the needle first, so that it stops at few false candidates.
constexpr int CommonnessOf(unsigned char byte)
{
    if (byte == ' ' || byte >= 0x80) // blanks of the markup, every byte of Chinese text
        return 6;
    if (byte == '"' || byte == '=' || byte == '<' || byte == '>' || byte == '/')
        return 5;
    if (std::string_view("etaoinsrlc").find(static_cast<char>(byte)) != std::string_view::npos)
        return 4;
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '\n' || byte == '\r' || byte == '\t' ||
        byte == '.' || byte == '-' || byte == '_' || byte == ':' || byte == ';' || byte == '&')
        return 3;
    if (byte >= 'A' && byte <= 'Z') // seldom in markup; a folding letter is rated by its lower case
        return 2;
    return 1;
}

constexpr auto kCommonness = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = static_cast<unsigned char>(CommonnessOf(static_cast<unsigned char>(byte)));
    return table;
}();

// Tells whether positions are character boundaries, given a position known to be one.
// Positions asked must not decrease, which keeps the total work linear.
class BoundaryTracker {
public:
    BoundaryTracker(const unsigned char* text, std::size_t knownBoundary)
        : m_text(text)
        , m_known(knownBoundary)
    {
    }

    void AddKnown(std::size_t boundary) { m_known = std::max(m_known, boundary); }

    bool IsBoundary(std::size_t pos)
    {
        // A byte below 0x80 always ends a character (it is never a lead byte), so the
        // position behind it is a boundary; from there, lead bytes pair up.
        std::size_t run = pos;
        while (run > m_known && m_text[run - 1] >= 0x80)
            --run;
        const bool boundary = (pos - run) % 2 == 0;
        m_known = boundary ? pos : pos - 1;
        return boundary;
    }

private:
    const unsigned char* m_text;
    std::size_t m_known;
};

// Sixteen bytes compared at once (GCC and clang vector extensions: SSE2 or NEON where the
// machine has them, plain code elsewhere).
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlockSize = sizeof(Block);

Block LoadBlock(const unsigned char* at)
{
    Block block;
    std::memcpy(&block, at, sizeof block);
    return block;
}

Block Splat(unsigned char byte)
{
    Block block{};
    for (std::size_t i = 0; i < kBlockSize; ++i)
        block[i] = byte;
    return block;
}

// Bit i set where byte i of a comparison's result is set.
template<typename Compared>
std::uint32_t BitsOf(Compared compared)
{
#if defined(__SSE2__)
    return static_cast<std::uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(compared)));
#else
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i)
        bits |= (compared[i] ? 1u : 0u) << i;
    return bits;
#endif
}

// One byte of the needle the search looks for first: the text byte, with the case bit set
// where the needle's letter folds, equals value.
struct Probe {
    std::size_t offset = 0;
    unsigned char value = 0;
    unsigned char caseBit = 0;

    bool At(const unsigned char* candidate) const { return (candidate[offset] | caseBit) == value; }
};

// Finds a needle at character boundaries, byte for byte except that without caseSensitive
// ASCII letters standing as characters of their own in the needle match in either case. It
// keeps nothing but views and a few numbers: one is made for each search.
//
// Candidates are the places where two rare bytes of the needle stand at their distance,
// sixteen places at a time; only those are compared in full and checked for a boundary.
class LiteralSearcher {
public:
    LiteralSearcher(std::string_view text, std::string_view needle, bool caseSensitive)
        : m_text(reinterpret_cast<const unsigned char*>(text.data()))
        , m_size(text.size())
        , m_needle(reinterpret_cast<const unsigned char*>(needle.data()))
        , m_length(needle.size())
        , m_fold(!caseSensitive)
        , m_boundaries(m_text, 0)
    {
        ChooseProbes();
    }

    // The first match at or after from, which must be a character boundary.
    std::size_t Next(std::size_t from)
    {
        m_boundaries.AddKnown(from);
        for (std::size_t candidate = from;; ++candidate) {
            candidate = NextCandidate(candidate);
            if (candidate == kNone)
                return kNone;
            if (m_boundaries.IsBoundary(candidate))
                return candidate;
        }
    }

private:
    // Every byte of the needle as a probe, in order: a letter that stands as a character of
    // its own folds when the search ignores case.
    template<typename Visit>
    void ForEachProbe(Visit visit) const
    {
        for (std::size_t i = 0; i < m_length;) {
            const std::size_t length = m_needle[i] >= 0x80 && i + 1 < m_length ? 2 : 1;
            for (std::size_t k = i; k < i + length; ++k) {
                const unsigned char caseBit = length == 1 && m_fold && IsAsciiLetter(m_needle[k]) ? 0x20 : 0;
                visit(Probe{k, static_cast<unsigned char>(m_needle[k] | caseBit), caseBit});
            }
            i += length;
        }
    }

    // The rarest byte first (a folding letter rated by its lower case); then the rarest of the
    // others, one of another value where there is one (two equal bytes tell little more than one).
    void ChooseProbes()
    {
        int best = std::numeric_limits<int>::max();
        ForEachProbe([&](const Probe& probe) {
            if (kCommonness[probe.value] < best) {
                best = kCommonness[probe.value];
                m_first = probe;
            }
        });
        m_second = m_first;
        best = std::numeric_limits<int>::max();
        ForEachProbe([&](const Probe& probe) {
            const int rank = kCommonness[probe.value] * 2 + (probe.value == m_first.value ? 1 : 0);
            if (probe.offset != m_first.offset && rank < best) {
                best = rank;
                m_second = probe;
            }
        });
    }

    // The first place at or after from where the bytes match, boundary or not.
    std::size_t NextCandidate(std::size_t from) const
    {
        if (from > m_size || m_size - from < m_length)
            return kNone;
        const std::size_t last = m_size - m_length; // the last place the needle fits
        std::size_t pos = from;
        if (last - pos + 1 >= 2 * kBlockSize) {
            const Block firstValue = Splat(m_first.value), firstCase = Splat(m_first.caseBit);
            const Block secondValue = Splat(m_second.value), secondCase = Splat(m_second.caseBit);
            auto hitsAt = [&](std::size_t at) {
                return BitsOf(((LoadBlock(m_text + at + m_first.offset) | firstCase) == firstValue) &
                    ((LoadBlock(m_text + at + m_second.offset) | secondCase) == secondValue));
            };
            for (; last - pos + 1 >= 2 * kBlockSize; pos += 2 * kBlockSize) {
                for (std::uint32_t hits = hitsAt(pos) | hitsAt(pos + kBlockSize) << kBlockSize; hits != 0;
                     hits &= hits - 1) {
                    const std::size_t candidate = pos + static_cast<std::size_t>(std::countr_zero(hits));
                    if (MatchesAt(m_text + candidate))
                        return candidate;
                }
            }
        }
        for (; pos <= last; ++pos) {
            if (m_first.At(m_text + pos) && m_second.At(m_text + pos) && MatchesAt(m_text + pos))
                return pos;
        }
        return kNone;
    }

    bool MatchesAt(const unsigned char* candidate) const
    {
        for (std::size_t i = 0; i < m_length;) {
            const unsigned char byte = m_needle[i];
            if (byte >= 0x80) { // a two-byte character (or a lone lead byte at the end): no case
                if (candidate[i] != byte || (i + 1 < m_length && candidate[i + 1] != m_needle[i + 1]))
                    return false;
                i += 2;
                continue;
            }
            if ((m_fold && IsAsciiLetter(byte)) ? (candidate[i] | 0x20) != (byte | 0x20) : candidate[i] != byte)
                return false;
            ++i;
        }
        return true;
    }

    const unsigned char* m_text;
    std::size_t m_size;
    const unsigned char* m_needle;
    std::size_t m_length;
    bool m_fold;
    Probe m_first;
    Probe m_second;
    BoundaryTracker m_boundaries;
};

// What the regular-expression engine sees in a literal beyond its bytes.
struct LiteralUnits {
    bool hasCasedPair = false;     // a two-byte character with another case (Α, α)
    bool endsWithLoneLead = false; // matches only at the very end of a text
};

LiteralUnits ReadLiteral(std::string_view literal, bool caseSensitive)
{
    const GbkCodec& codec = GbkCodec::Instance();
    LiteralUnits units;
    for (std::size_t pos = 0; pos < literal.size();) {
        const std::size_t length = CharLengthAt(literal, pos);
        const auto lead = static_cast<unsigned char>(literal[pos]);
        if (length == 2) {
            const auto code = static_cast<std::uint16_t>((lead << 8) | static_cast<unsigned char>(literal[pos + 1]));
            if (!caseSensitive && codec.DecodePair(lead, literal[pos + 1]) != 0 && codec.HasCaseVariants(code))
                units.hasCasedPair = true;
        } else if (IsLeadByte(literal[pos])) {
            units.endsWithLoneLead = true;
        }
        pos += length;
    }
    return units;
}

// Compares the characters of the literal with those of the text at pos, letters in either
// case; the slow path for literals holding GBK letters with case.
bool CaselessUnitsMatch(std::string_view text, std::size_t pos, std::string_view literal)
{
    const GbkCodec& codec = GbkCodec::Instance();
    std::size_t at = 0;
    while (at < literal.size()) {
        if (pos >= text.size())
            return false;
        const std::size_t length = CharLengthAt(literal, at);
        if (CharLengthAt(text, pos) != length)
            return false;
        const auto a = static_cast<unsigned char>(literal[at]);
        const auto b = static_cast<unsigned char>(text[pos]);
        if (length == 1) {
            if (AsciiLower(a) != AsciiLower(b))
                return false;
        } else {
            const auto a2 = static_cast<unsigned char>(literal[at + 1]);
            const auto b2 = static_cast<unsigned char>(text[pos + 1]);
            const bool bothDecode = codec.DecodePair(a, a2) != 0 && codec.DecodePair(b, b2) != 0;
            const auto codeA = static_cast<std::uint16_t>((a << 8) | a2);
            const auto codeB = static_cast<std::uint16_t>((b << 8) | b2);
            if (codeA != codeB && !(bothDecode && codec.CaselessKey(codeA) == codec.CaselessKey(codeB)))
                return false;
        }
        at += length;
        pos += length;
    }
    return true;
}

long long CountCaselessUnits(std::string_view text, std::string_view literal)
{
    long long count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (CaselessUnitsMatch(text, pos, literal)) {
            ++count;
            pos += literal.size();
        } else {
            pos += CharLengthAt(text, pos);
        }
    }
    return count;
}

long long CountCharacters(std::string_view text)
{
    long long count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += CharLengthAt(text, pos))
        ++count;
    return count;
}

// The marker as searched: itself, or its expansion kept in storage when it holds the quote
// notation (most markers do not, and are searched without a copy).
std::string_view ExpandedMarker(std::string_view marker, Text& storage)
{
    if (marker.find('#') == std::string_view::npos)
        return marker;
    storage = ExpandQuoteNotation(marker);
    return storage;
}

} // namespace

long long FindText(std::string_view text, std::string_view needle, long long start, bool caseSensitive)
{
    const std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from >= text.size())
        return kNotFound;
    if (needle.empty())
        return 1;

    // Only letters that stand as characters of their own fold: the trail byte of a GBK
    // character may lie in the ASCII letter range, and 0x8C44 is no other case of 0x8C64.
    LiteralSearcher searcher(text, needle, caseSensitive);
    const std::size_t found = searcher.Next(from);
    return found == kNone ? kNotFound : static_cast<long long>(found) + 1;
}

std::string_view TextBetweenView(
    std::string_view text, std::string_view left, std::string_view right, long long start, bool caseSensitive)
{
    Text leftStorage, rightStorage;
    const std::string_view leftMarker = ExpandedMarker(left, leftStorage);
    const std::string_view rightMarker = ExpandedMarker(right, rightStorage);

    long long p = FindText(text, leftMarker, start <= 1 ? 1 : start, caseSensitive);
    if (p != kNotFound)
        p += static_cast<long long>(leftMarker.size());
    const long long q = FindText(text, rightMarker, p, caseSensitive);
    if (p == kNotFound || q == kNotFound || q - p <= 0)
        return {};
    return text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(q - p));
}

Text TextBetween(
    std::string_view text, std::string_view left, std::string_view right, long long start, bool caseSensitive)
{
    return Text(TextBetweenView(text, left, right, start, caseSensitive));
}

long long CountLiteral(std::string_view text, std::string_view literal, bool caseSensitive)
{
    if (literal.empty()) // the engine's empty pattern matches before every character and at the end
        return CountCharacters(text) + 1;

    const LiteralUnits units = ReadLiteral(literal, caseSensitive);
    if (units.hasCasedPair)
        return CountCaselessUnits(text, literal);

    LiteralSearcher searcher(text, literal, caseSensitive);
    long long count = 0;
    for (std::size_t pos = searcher.Next(0); pos != kNone;) {
        if (units.endsWithLoneLead && pos + literal.size() != text.size()) {
            // Only the last character of a text can be a lone lead byte.
            pos = searcher.Next(pos + CharLengthAt(text, pos));
            continue;
        }
        ++count;
        pos = searcher.Next(pos + literal.size());
    }
    return count;
}

Text ExpandQuoteNotation(std::string_view marker)
{
    static constexpr std::string_view kQuoteNotation = "#\xD2\xFD\xBA\xC5"; // "#引号" in GBK
    Text expanded;
    expanded.reserve(marker.size());
    for (std::size_t pos = 0; pos < marker.size();) {
        if (marker.substr(pos, kQuoteNotation.size()) == kQuoteNotation) {
            expanded.push_back('"');
            pos += kQuoteNotation.size();
        } else {
            expanded.push_back(marker[pos++]);
        }
    }
    return expanded;
}

} // namespace pellorin::text
