// The reading of response headers: HeaderValue, the header-line step (ReadResponseHeaders) and
// MergeCookies. Whatever the headers and the caller's cookies hold, the merged cookie text is
// entries without spaces joined by "; " and holds no deleted entry. Unless the response itself
// set a name twice (both are kept, as sent), no name stands twice and merging again changes
// nothing (but for an empty last entry, which a cut drops).
#include "text/Trim.h"
#include "web/Cookies.h"

#include "support/Check.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <set>

using namespace pellorin;
using fuzz::Hex;

namespace {

bool HasSpace(std::string_view entry)
{
    return text::RemoveAllSpaces(entry) != entry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::string cookies = input.ConsumeRandomLengthString(512);
    std::string location = input.ConsumeRandomLengthString(64);
    const std::string rawHeaders = input.ConsumeRemainingBytesAsString();
    const std::string details = "raw " + Hex(rawHeaders) + "\ncookies " + Hex(cookies) + "\nlocation " + Hex(location);

    for (const std::string& line : web::SplitKeepingEmpty(rawHeaders, "\r\n")) {
        const std::string value = web::HeaderValue(line);
        FUZZ_CHECK(value == text::TrimSpaces(value), details);
        FUZZ_CHECK(value.empty() || line.find(':') != std::string::npos, details);
    }

    std::string newCookies;
    web::ReadResponseHeaders(rawHeaders, location, newCookies, cookies);
    FUZZ_CHECK(!HasSpace(newCookies), details);
    FUZZ_CHECK(!location.empty() || rawHeaders.empty(), details); // the raw text stands in for a missing one

    std::set<std::string> newNames;
    bool newNamesUnique = true;
    for (const std::string& entry : web::SplitKeepingEmpty(newCookies, ";"))
        newNamesUnique = newNames.insert(web::CookieName(entry)).second && newNamesUnique;

    const std::string merged = details + "\nmerged " + Hex(cookies);
    std::set<std::string> names;
    for (const std::string& entry : web::SplitKeepingEmpty(cookies, "; ")) {
        FUZZ_CHECK(!HasSpace(entry) && entry.find(';') == std::string::npos, merged);
        FUZZ_CHECK(!entry.ends_with("=deleted"), merged);
        const bool unique = names.insert(web::CookieName(entry)).second;
        FUZZ_CHECK(unique || !newNamesUnique, merged);
    }

    if (newNamesUnique) {
        std::string again = cookies;
        std::string none;
        web::MergeCookies(again, none);
        const std::string expected = cookies.ends_with("; ") ? cookies.substr(0, cookies.size() - 2) : cookies;
        FUZZ_CHECK(again == expected, merged + "\nagain " + Hex(again));
    }
    return 0;
}
