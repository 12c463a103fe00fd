// RemoveBlankLines, the direct form the keyword import uses, against its regex form.
#include "lists/KeywordImport.h"

#include "support/Check.h"

using namespace pellorin;
using fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string direct = lists::RemoveBlankLines(text);
    const std::string byRegex = lists::RemoveBlankLinesByRegex(text);
    FUZZ_CHECK(direct == byRegex, "text " + Hex(text) + "\ndirect " + Hex(direct) + "\nregex " + Hex(byRegex));
    return 0;
}
