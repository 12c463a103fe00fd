#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pellorin::fuzz {

// Bytes as hex pairs, so that a failure names its input exactly.
inline std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        if (!out.empty())
            out.push_back(' ');
        out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kDigits[static_cast<unsigned char>(c) & 0x0F]);
    }
    return out;
}

// A broken property is a crash for libFuzzer: it keeps the input and stops.
[[noreturn]] inline void Fail(const char* file, int line, const char* condition, const std::string& details)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, condition, details.c_str());
    std::abort();
}

} // namespace pellorin::fuzz

#define FUZZ_CHECK(condition, details)                                                                                 \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::pellorin::fuzz::Fail(__FILE__, __LINE__, #condition, (details));                                         \
    } while (false)
