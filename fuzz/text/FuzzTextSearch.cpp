// FindText, TextBetween and CountLiteral against the plain reference forms, and CountLiteral
// against its route through the regular-expression engine. Input: a flag byte, then the texts
// separated by a backslash and another byte (FuzzedDataProvider's random-length strings).
#include "regex/LiteralCount.h"
#include "text/TextSearch.h"

#include "support/Check.h"
#include "support/NaiveText.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace pellorin;
using fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    const bool caseSensitive = flags & 1;
    const long long start = static_cast<long long>(input.ConsumeIntegralInRange<int>(-2, 64));
    const std::string text = input.ConsumeRandomLengthString(4096);
    const std::string needle = input.ConsumeRandomLengthString(64);
    const std::string right = input.ConsumeRemainingBytesAsString();
    const std::string details = "text " + Hex(text) + "\nneedle " + Hex(needle) + "\nright " + Hex(right) + "\nstart " +
        std::to_string(start) + " caseSensitive " + std::to_string(caseSensitive);

    const long long found = text::FindText(text, needle, start, caseSensitive);
    FUZZ_CHECK(found == fuzz::naive::Find(text, needle, start, caseSensitive), details);

    const std::string between = text::TextBetween(text, needle, right, start, caseSensitive);
    FUZZ_CHECK(between == fuzz::naive::Between(text, needle, right, start, caseSensitive), details);

    const long long count = text::CountLiteral(text, needle, caseSensitive);
    FUZZ_CHECK(count == fuzz::naive::Count(text, needle, caseSensitive), details);
    if (!needle.empty())
        FUZZ_CHECK(count == regex::CountLiteralByRegex(text, needle, caseSensitive), details);
    return 0;
}
