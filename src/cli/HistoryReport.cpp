/*
 * Renders the history store's keyword series and its list of checks either as one line of JSON or
 * as a CSV table with CR LF line ends. Both functions first branch on the format. The JSON branch
 * builds the text by hand and passes every GBK text through JsonString, so the result is UTF-8.
 * The CSV branch quotes cells with CsvCell and converts the finished table once, through Encoded,
 * at the end. UtcTime gives every timestamp the same UTC form in both formats.
 */
#include "cli/HistoryReport.h"

#include "cli/JsonReport.h"
#include "history/SeriesSummary.h"
#include "lists/CsvCell.h"
#include "text/GbkCodec.h"

#include <ctime>

namespace pellorin::cli {

namespace {

using lists::CsvCell;

// Only a CSV asked for in GBK keeps its bytes as they are; any other case, a UTF-8 CSV included,
// converts the whole GBK text in one call.
std::string Encoded(const std::string& gbk, OutputFormat format, CsvEncoding encoding)
{
    return format == OutputFormat::Csv && encoding == CsvEncoding::Gbk ? gbk : text::GbkToUtf8(gbk);
}

std::string_view EndWord(history::CheckEnd end)
{
    // The return after the switch also covers a value that matches none of the cases.
    switch (end) {
    case history::CheckEnd::Finished:
        return "finished";
    case history::CheckEnd::Stopped:
        return "stopped";
    case history::CheckEnd::Unfinished:
        break;
    }
    return "unfinished";
}

} // namespace

std::string UtcTime(history::UtcSeconds time)
{
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm utc{};
    // gmtime_r fills the caller's struct rather than shared static storage; a time such as
    // 1797091200 gives the 20 characters "2026-12-12T16:00:00Z", well within the buffer.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string HistoryReport(
    std::string_view site, const std::vector<history::KeywordSeries>& series, OutputFormat format, CsvEncoding encoding)
{
    if (format == OutputFormat::Json) {
        std::string out = "{\"site\":" + JsonString(site) + ",\"series\":[";
        for (std::size_t s = 0; s < series.size(); ++s) {
            // A comma goes only before the second and later series, so an empty list gives
            // "series":[].
            out += s ? ",{\"keyword\":" : "{\"keyword\":";
            out += JsonString(series[s].keyword) + ",\"points\":[";
            for (std::size_t p = 0; p < series[s].points.size(); ++p) {
                const history::SeriesPoint& point = series[s].points[p];
                out += p ? ",{\"time\":\"" : "{\"time\":\"";
                // rank is written as a JSON string, not a number, so cells that are not numbers
                // stay representable.
                out += UtcTime(point.time) + "\",\"rank\":" + JsonString(point.rank)
                    + ",\"url\":" + JsonString(point.landingPage) + ",\"page\":" + JsonString(point.page) + '}';
            }
            out += "]}";
        }
        return out + "]}\n";
    }
    std::string csv = "site,keyword,time,rank,change,url,page\r\n";
    for (const history::KeywordSeries& one : series) {
        // changes[p] is read for each point, so Changes must give at least as many entries as the
        // series has points.
        const std::vector<std::optional<int>> changes = history::Changes(one);
        for (std::size_t p = 0; p < one.points.size(); ++p) {
            const history::SeriesPoint& point = one.points[p];
            csv += CsvCell(site) + ',' + CsvCell(one.keyword) + ',' + UtcTime(point.time) + ',' + CsvCell(point.rank)
                + ',' + lists::CsvChangeCell(changes[p]) + ',' + CsvCell(point.landingPage) + ',' + point.page + "\r\n";
        }
    }
    return Encoded(csv, format, encoding);
}

std::string ChecksReport(const std::vector<history::Check>& checks, OutputFormat format, CsvEncoding encoding)
{
    if (format == OutputFormat::Json) {
        std::string out = "{\"checks\":[";
        for (std::size_t c = 0; c < checks.size(); ++c) {
            const history::Check& check = checks[c];
            out += c ? ",{" : "{";
            // A check that never ended gets a bare null; an ended one gets its time in quotes.
            out += "\"id\":" + std::to_string(check.id) + ",\"started\":\"" + UtcTime(check.started) + "\",\"ended\":"
                + (check.ended ? '"' + UtcTime(*check.ended) + '"' : std::string("null")) + ",\"end\":\""
                + std::string(EndWord(check.end)) + "\",\"mode\":\""
                + (check.mode == history::CheckMode::MultiSite ? "multi" : "single") + "\",\"sites\":[";
            for (std::size_t s = 0; s < check.sites.size(); ++s)
                out += (s ? "," : "") + JsonString(check.sites[s]);
            out += "],\"results\":" + std::to_string(check.results) + '}';
        }
        return out + "]}\n";
    }
    std::string csv = "id,started,ended,end,mode,sites,results\r\n";
    for (const history::Check& check : checks) {
        std::string sites;
        for (std::size_t s = 0; s < check.sites.size(); ++s)
            sites += (s ? " " : "") + check.sites[s];
        // In CSV a check that never ended leaves the ended cell empty.
        csv += std::to_string(check.id) + ',' + UtcTime(check.started) + ',' + (check.ended ? UtcTime(*check.ended) : "")
            + ',' + std::string(EndWord(check.end)) + ',' + (check.mode == history::CheckMode::MultiSite ? "multi" : "single")
            + ',' + CsvCell(sites) + ',' + std::to_string(check.results) + "\r\n";
    }
    return Encoded(csv, format, encoding);
}

} // namespace pellorin::cli
