// UrlEncodeUtf8 and Utf8ToAnsi. The encoding holds only its safe bytes and decodes back to the
// bytes it encoded; the decoding of any bytes is a GBK text without NUL that is no longer than
// its input, and every character of it comes back from a second round unchanged.
#include "text/Utf8.h"
#include "web/Encodings.h"

#include "support/Check.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace pellorin;
using fuzz::Hex;

namespace {

bool IsLiteral(unsigned char byte)
{
    return byte == '-' || byte == '.' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z');
}

int HexValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Undoes the percent-encoding; false when the text holds anything but safe bytes and %XX.
bool PercentDecode(std::string_view encoded, std::string& out)
{
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        if (byte != '%') {
            if (!IsLiteral(byte))
                return false;
            out.push_back(encoded[i]);
            continue;
        }
        if (i + 2 >= encoded.size())
            return false;
        const int high = HexValue(encoded[i + 1]);
        const int low = HexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

void CheckUrlEncode(std::string_view text, bool keepLiteral, bool toUtf8)
{
    const std::string details =
        "text " + Hex(text) + " keepLiteral " + std::to_string(keepLiteral) + " toUtf8 " + std::to_string(toUtf8);
    const std::string encoded = web::UrlEncodeUtf8(text, keepLiteral, toUtf8);
    const std::string source = toUtf8 ? web::AnsiToUtf8(text) : std::string(text.substr(0, text.find('\0')));
    std::string decoded;
    FUZZ_CHECK(PercentDecode(encoded, decoded), details + "\nencoded " + encoded);
    FUZZ_CHECK(decoded == source, details + "\nencoded " + encoded);
    if (!keepLiteral)
        FUZZ_CHECK(encoded.size() == 3 * source.size(), details + "\nencoded " + encoded);
    if (toUtf8)
        FUZZ_CHECK(text::utf8::CountIllFormed(source) == 0, details);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto flags = input.ConsumeIntegral<std::uint8_t>();
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    CheckUrlEncode(bytes, flags & 1, flags & 2);

    const std::string details = "bytes " + Hex(bytes);
    const std::string gbk = web::Utf8ToAnsi(bytes);
    FUZZ_CHECK(gbk.find('\0') == std::string::npos, details + "\ngbk " + Hex(gbk));
    FUZZ_CHECK(gbk.size() <= bytes.size(), details + "\ngbk " + Hex(gbk));
    // Through UTF-8 and back: a text that GBK wrote comes back as it is.
    const std::string again = web::Utf8ToAnsi(web::AnsiToUtf8(gbk));
    FUZZ_CHECK(again == gbk, details + "\ngbk " + Hex(gbk) + "\nagain " + Hex(again));
    return 0;
}
