#pragma once

#include <string>
#include <string_view>

namespace pellorin::fake {

// The pieces of a result page in the shape the engine serves today, for the pages built of them.

// An organic result's opening tag: its id in the engine's numbering and its real address (mu).
std::string OrganicTag(int id, std::string_view mu);
// One of the engine's cards: its own srcid and template, and its address (often a placeholder).
std::string CardTag(int id, std::string_view srcid, std::string_view tpl, std::string_view mu);
// A block's title, linking to href.
std::string Title(const std::string& href, std::string_view text);
// The source line under a title: a site name or a domain, as the engine shows it.
std::string Source(std::string_view shown);

} // namespace pellorin::fake
