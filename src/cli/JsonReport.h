#pragma once

#include "query/SiteQueries.h"
#include "text/GbkText.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::cli {

using text::Text;

// The rank cell of a row's keyword and a site (by its index; 0 in a single-site run) in the latest
// earlier check of the history; none when there is none, or no history is kept.
using PreviousRankOf = std::function<std::optional<Text>(int row, int site)>;

// Every row also tells "previous", that earlier rank cell (or null), and "change", previous minus
// rank when both are numbers (8 then 5 gives 3: the site moved up), else null; as lists in site
// order in a multi-site report. Both are null throughout without previous.
//
// The JSON report of a single-site run, UTF-8, one line:
// {"mode":"single","site":…,"rows":[{"n":1,"keyword":…,"rank":…,"url":…,"page":…},…],"stats":{"top1":…,…,"total":…}}.
// rank and url are the cell texts of the report list, so url is " " when there is no landing
// page to show and "" when resolution gave nothing; page is what kind of page the keyword got
// ("ok", "none", "blocked", "failed", "unrecognised"; null when it was never queried); stats
// are the run's rank counts.
std::string SingleSiteJson(const lists::ResultsTable& table, std::string_view site, const PreviousRankOf& previous = {});

// The JSON report of a multi-site run:
// {"mode":"multi","sites":[…],"rows":[{"n":1,"keyword":…,"ranks":[…],"page":…},…]}, one rank cell per site, in the
// order of sites.
std::string MultiSiteJson(
    const lists::ResultsTable& table, const query::SiteList& sites, const PreviousRankOf& previous = {});

// A GBK text as a JSON string literal, quotes included.
std::string JsonString(std::string_view gbk);

} // namespace pellorin::cli
