/*
 * Reads the notice page and the download page, both GBK texts. MarkedValue takes the value between
 * a marker and the next "-", and the other functions build on it: they compare versions, decode
 * the download page's address, take the file name, and unescape the direct link. text::FindText
 * counts positions from 1 here, which is why every substr first subtracts 1 from a position.
 */
#include "update/UpdateNotice.h"

#include "text/GbkCodec.h"
#include "text/TextSearch.h"
#include "text/Trim.h"

#include <vector>

namespace pellorin::update {

std::optional<Text> MarkedValue(std::string_view text, std::string_view marker)
{
    const long long at = text::FindText(text, marker, 1, /*caseSensitive=*/true);
    if (at == text::kNotFound)
        return std::nullopt;
    const long long from = at + static_cast<long long>(marker.size());
    const long long dash = text::FindText(text, "-", from, /*caseSensitive=*/true);
    if (dash == text::kNotFound)
        return std::nullopt;
    // For the text "ab:1.2-x" and the marker "ab:", the marker is found at 1, from is 4 and the
    // dash is at 7. The value is then substr(3, 3), which is "1.2". A dash right after the marker
    // gives an empty value.
    return Text(text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(dash - from)));
}

VersionVerdict CompareVersions(std::string_view runningVersion, std::string_view noticeText)
{
    const std::optional<Text> published = MarkedValue(noticeText, kVersionMarker);
    if (!published)
        return VersionVerdict::Unknown;
    const Text version = text::TrimSpaces(*published);
    // A blank value says nothing about a new version: a page being edited, not a release.
    if (version.empty())
        return VersionVerdict::Unknown;
    // Only spaces are trimmed, so " 1.2" and "1.2" are Same. Any other value that is not blank is
    // Different, whether it is older or newer.
    return version == text::TrimSpaces(runningVersion) ? VersionVerdict::Same : VersionVerdict::Different;
}

Text DecodeAmpersands(std::string_view text)
{
    static constexpr std::string_view kEntity = "&amp;";
    Text out;
    out.reserve(text.size());
    long long from = 1;
    // The search resumes after each replaced entity, so "a&amp;amp;b" becomes "a&amp;b" and not
    // "a&b".
    for (long long at = text::FindText(text, kEntity, from, true); at != text::kNotFound;
         at = text::FindText(text, kEntity, from, true)) {
        out.append(text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(at - from)));
        out.push_back('&');
        from = at + static_cast<long long>(kEntity.size());
    }
    // This appends the tail after the last entity. Nothing is appended when the text ends with an
    // entity.
    if (static_cast<std::size_t>(from - 1) < text.size())
        out.append(text.substr(static_cast<std::size_t>(from - 1)));
    return out;
}

Text UnescapeLink(std::string_view link)
{
    // Replacing "\\/" by "/" until none is left gives the same text in whatever order the
    // replacements are made (no two occurrences can overlap). Left to right: each new "/" may
    // complete an escape with the two backslashes before it.
    Text out;
    out.reserve(link.size());
    std::vector<bool> single; // per character of out: whether it is a one-byte character
    // Only three one-byte characters can form the escape, so a backslash byte inside a multi-byte
    // character never counts.
    auto endsWithEscape = [&] {
        const std::size_t n = single.size();
        return n >= 3 && single[n - 1] && single[n - 2] && single[n - 3] && out.ends_with("\\\\/");
    };
    for (std::size_t pos = 0; pos < link.size();) {
        const std::size_t length = text::CharLengthAt(link, pos);
        out.append(link.substr(pos, length));
        single.push_back(length == 1);
        pos += length;
        // The loop repeats because each new slash may complete another escape. Four backslashes
        // and a slash first become two backslashes and a slash, and then a single slash.
        while (endsWithEscape()) {
            out.resize(out.size() - 3);
            single.resize(single.size() - 3);
            out.push_back('/');
            single.push_back(true);
        }
    }
    return out;
}

std::optional<Text> DownloadPageAddress(std::string_view noticeText)
{
    const std::optional<Text> address = MarkedValue(noticeText, kAddressMarker);
    if (!address)
        return std::nullopt;
    return DecodeAmpersands(*address);
}

std::optional<Text> DirectLink(std::string_view downloadPageText)
{
    const long long at = text::FindText(downloadPageText, kLinkLeftMarker, 1, true);
    if (at == text::kNotFound)
        return std::nullopt;
    const long long from = at + static_cast<long long>(kLinkLeftMarker.size());
    // The link ends at the first escaped quote behind the left marker.
    const long long end = text::FindText(downloadPageText, kLinkRightMarker, from, true);
    if (end == text::kNotFound)
        return std::nullopt;
    return UnescapeLink(
        downloadPageText.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(end - from)));
}

std::optional<Text> PublishedFileName(std::string_view noticeText)
{
    return MarkedValue(noticeText, kFileNameMarker);
}

std::optional<QString> PlainFileName(std::string_view publishedName)
{
    const std::u16string utf16 = text::GbkToUtf16(publishedName);
    const QString name = QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
    // The checks run on the decoded name, so a separator or NUL is caught as the character the GBK
    // bytes decode to.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(QChar(u'\0')))
        return std::nullopt;
    return name;
}

} // namespace pellorin::update
