// The update notice and the download page, as the maker's server (or anyone between) may send
// them: no input crashes the reading, a published file name is only ever a plain name inside
// the target folder, and the link's unescaping leaves no escape behind.
#include "update/UpdateNotice.h"

#include "support/Check.h"

#include <QDir>

using namespace pellorin;
using fuzz::Hex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string details = "text " + Hex(text);

    const update::VersionVerdict verdict = update::CompareVersions("2.1", text);
    if (verdict != update::VersionVerdict::Unknown)
        FUZZ_CHECK(update::MarkedValue(text, update::kVersionMarker).has_value(), details);

    if (const auto address = update::DownloadPageAddress(text))
        FUZZ_CHECK(address->size() <= text.size(), details);

    const std::string decoded = update::DecodeAmpersands(text);
    FUZZ_CHECK(decoded.size() <= text.size(), details);

    // Every escape is gone, so a second pass changes nothing.
    const std::string unescaped = update::UnescapeLink(text);
    FUZZ_CHECK(unescaped.size() <= text.size(), details);
    FUZZ_CHECK(update::UnescapeLink(unescaped) == unescaped, details + "\nunescaped " + Hex(unescaped));
    if (const auto link = update::DirectLink(text))
        FUZZ_CHECK(update::UnescapeLink(*link) == *link, details);

    for (const std::optional<std::string>& name : {update::PublishedFileName(text), std::optional<std::string>(text)}) {
        if (!name)
            continue;
        const std::optional<QString> plain = update::PlainFileName(*name);
        if (!plain)
            continue;
        const std::string shown = details + "\nname " + plain->toStdString();
        FUZZ_CHECK(!plain->isEmpty() && *plain != QStringLiteral(".") && *plain != QStringLiteral(".."), shown);
        FUZZ_CHECK(!plain->contains(u'/') && !plain->contains(u'\\') && !plain->contains(QChar(0)), shown);
        // The download joins folder and name with a "/", as here.
        const QString target = QStringLiteral("/target/folder");
        FUZZ_CHECK(QDir::cleanPath(target + u'/' + *plain).startsWith(target + u'/'), shown);
    }
    return 0;
}
