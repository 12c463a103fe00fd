#pragma once

#include "lists/CsvExport.h"

#include <QStringView>

#include <array>
#include <string_view>

namespace pellorin::ui {

// The maker's site, in one place for every window that links to it.
inline constexpr QStringView kMakerSite = u"https://korrim.example/";

// The export's first line, which the command line writes too, names the same site.
constexpr bool SameAsciiText(QStringView wide, std::string_view narrow)
{
    if (wide.size() != static_cast<qsizetype>(narrow.size()))
        return false;
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        if (wide[static_cast<qsizetype>(i)].unicode() != static_cast<char16_t>(narrow[i]))
            return false;
    }
    return true;
}
static_assert(SameAsciiText(kMakerSite, lists::kExportHomePage));
// The page for feedback and the update notes.
inline constexpr QStringView kFeedbackPage = u"https://korrim.example/1097/";
// Shown after "如：" next to the main window's domain box.
inline constexpr QStringView kExampleDomain = u"korrim.example";

// The site-list box's text at start, one domain a line. As a GBK text the lines are joined by
// CR LF, as the box's text always is.
inline constexpr std::array<QStringView, 4> kExampleSites = {
    u"www.qq.com", u"www.163.com", u"www.sina.com.cn", u"www.sohu.com"};

} // namespace pellorin::ui
