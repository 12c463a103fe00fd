/*
 * Builds the opening tags and the inner title and source rows of result blocks in the shape the
 * engine serves today, as HTML strings that the page builders concatenate and close with their own
 * "</div>". Each argument is pasted in as given, with no escaping, so callers pass mu and href
 * already escaped for an attribute, as block 7's "&amp;" is.
 */
#include "fake_engine/TodayShape.h"

namespace pellorin::fake {

std::string OrganicTag(int id, std::string_view mu)
{
    // Every organic block gets the same srcid and data-op; only id and mu differ between them.
    return "<div class=\"result c-container xpath-log new-pmd\" srcid=\"1599\" id=\"" + std::to_string(id) +
        "\" tpl=\"www_index\" mu=\"" + std::string(mu) + "\" data-op=\"{'y':'F7DEF1B7'}\">";
}

std::string CardTag(int id, std::string_view srcid, std::string_view tpl, std::string_view mu)
{
    return "<div class=\"result-op c-container new-pmd\" srcid=\"" + std::string(srcid) + "\" id=\"" +
        std::to_string(id) + "\" tpl=\"" + std::string(tpl) + "\" mu=\"" + std::string(mu) + "\">";
}

std::string Title(const std::string& href, std::string_view text)
{
    return "<div class=\"c-title t\"><h3><a href=\"" + href + "\" target=\"_blank\">" + std::string(text) +
        "</a></h3></div>";
}

std::string Source(std::string_view shown)
{
    return "<div class=\"c-row source_1Vdff\"><span class=\"c-color-gray\">" + std::string(shown) + "</span></div>";
}

} // namespace pellorin::fake
