#pragma once

#include "query/SiteQueries.h"
#include "text/GbkText.h"

#include <string>
#include <string_view>

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::cli {

using text::Text;

// The JSON report of a single-site run, UTF-8, one line:
// {"mode":"single","site":…,"rows":[{"n":1,"keyword":…,"rank":…,"url":…,"page":…},…],"stats":{"top1":…,…,"total":…}}.
// rank and url are the cell texts of the report list, so url is " " when there is no landing
// page to show and "" when resolution gave nothing; page is what kind of page the keyword got
// ("ok", "none", "blocked", "failed", "unrecognised"; null when it was never queried); stats
// are the run's rank counts.
std::string SingleSiteJson(const lists::ResultsTable& table, std::string_view site);

// The JSON report of a multi-site run:
// {"mode":"multi","sites":[…],"rows":[{"n":1,"keyword":…,"ranks":[…],"page":…},…]}, one rank cell per site, in the
// order of sites.
std::string MultiSiteJson(const lists::ResultsTable& table, const query::SiteList& sites);

// A GBK text as a JSON string literal, quotes included.
std::string JsonString(std::string_view gbk);

} // namespace pellorin::cli
