#pragma once

#include "text/GbkText.h"

#include <QString>

#include <optional>
#include <string_view>

namespace pellorin::update {

using text::Text;

// The notice page's markers, as GBK texts. Each is followed by its value and a "-".
inline constexpr std::string_view kVersionMarker = "\xD7\xEE\xD0\xC2\xB0\xE6\xB1\xBE\xA3\xBA"; // 最新版本：
inline constexpr std::string_view kAddressMarker = "\xCF\xC2\xD4\xD8\xB5\xD8\xD6\xB7\xA3\xBA"; // 下载地址：
inline constexpr std::string_view kFileNameMarker = "\xCE\xC4\xBC\xFE\xC3\xFB\xA3\xBA";        // 文件名：

// The download page holds the direct link as an escaped JSON string: dlink\":\"…\".
inline constexpr std::string_view kLinkLeftMarker = R"(dlink\":\")";
inline constexpr std::string_view kLinkRightMarker = R"(\")";

// The value behind the first marker, up to the first "-" behind it; nothing when the marker,
// or the "-" behind it, is missing.
std::optional<Text> MarkedValue(std::string_view text, std::string_view marker);

// How the running version stands to the one the notice publishes.
enum class VersionVerdict {
    Unknown,   // no notice, no version marker, no "-" behind it, or a blank version
    Same,      // equal once both are trimmed of spaces (not of tabs or line breaks)
    Different, // any other published version: an older or a malformed one too
};
VersionVerdict CompareVersions(std::string_view runningVersion, std::string_view noticeText);

// Every "&amp;" replaced by "&", in one pass from left to right.
Text DecodeAmpersands(std::string_view text);
// Every escaped slash (backslash, backslash, slash) made a plain one, as often as one remains.
Text UnescapeLink(std::string_view link);

// The download page's address from the notice, its "&amp;" decoded; nothing without one.
std::optional<Text> DownloadPageAddress(std::string_view noticeText);
// The direct link from the download page, unescaped; nothing when the page has none.
std::optional<Text> DirectLink(std::string_view downloadPageText);
// The published file name as it stands on the notice; nothing without one.
std::optional<Text> PublishedFileName(std::string_view noticeText);

// The published name as a file name of this system, or nothing when it is not a plain name:
// empty, ".", "..", or holding "/" or "\", any of which could lead out of the target folder.
std::optional<QString> PlainFileName(std::string_view publishedName);

} // namespace pellorin::update
