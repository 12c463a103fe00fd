/*
 * Renders a run's report as JSON, single-site or multi-site, or as the window's CSV export.
 */
#include "cli/Report.h"

#include "cli/JsonReport.h"
#include "lists/CsvExport.h"
#include "text/GbkCodec.h"

namespace pellorin::cli {

std::string RenderReport(const lists::ResultsTable& table, bool multiSite, std::string_view site,
    const query::SiteList& sites, OutputFormat format, CsvEncoding encoding, const PreviousRankOf& previous)
{
    if (format == OutputFormat::Json)
        return multiSite ? MultiSiteJson(table, sites, previous) : SingleSiteJson(table, site, previous);
    const std::string csv = lists::ExportText(table, multiSite, sites, lists::kExportHomePage);
    // The export comes out as GBK bytes; only the UTF-8 choice passes it through text::GbkToUtf8.
    return encoding == CsvEncoding::Gbk ? csv : text::GbkToUtf8(csv);
}

} // namespace pellorin::cli
