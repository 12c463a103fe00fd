#pragma once

#include "cli/CliOptions.h"
#include "cli/JsonReport.h"
#include "query/SiteQueries.h"

#include <string>
#include <string_view>

namespace pellorin::lists {
class ResultsTable;
}

namespace pellorin::cli {

// The bytes of the run's report: the window's CSV export (as its GBK bytes, or as UTF-8), or
// the JSON report (with each row's previous rank and change). site is the single site (GBK),
// sites the multi-site run's list.
std::string RenderReport(const lists::ResultsTable& table, bool multiSite, std::string_view site,
    const query::SiteList& sites, OutputFormat format, CsvEncoding encoding, const PreviousRankOf& previous = {});

} // namespace pellorin::cli
