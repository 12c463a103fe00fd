/*
 * Builds the single-site and multi-site run reports as one line of UTF-8 JSON from a ResultsTable.
 * JsonObject writes its opening brace on construction and its closing brace in its destructor, and
 * it places a comma before every key after the first, so each helper's scope yields one object.
 * AppendArray does the same for arrays driven by an index callback. Each row comes from
 * AppendSingleSiteRow or AppendMultiSiteRow, which read the cells, the page outcome, the AI
 * citations and, through the PreviousRankOf callback, the earlier rank from which change is
 * derived.
 */
#include "cli/JsonReport.h"

#include "history/HistoryRecords.h"
#include "lists/ResultsTable.h"
#include "text/GbkCodec.h"

#include "run/RankStatistics.h"

namespace pellorin::cli {

namespace {

constexpr int kKeywordColumn = 1;
// In a multi-site table site i's rank cell is column kFirstSiteColumn + i, so site 0 is column 2.
constexpr int kFirstSiteColumn = 2;

// Writes the members of one JSON object, commas included.
class JsonObject {
public:
    explicit JsonObject(std::string& out)
        : m_out(out)
    {
        m_out += '{';
    }
    // The closing brace is written only at destruction, so the object must go out of scope before
    // anything else is appended to the same string.
    ~JsonObject() { m_out += '}'; }
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;

    void Text(std::string_view key, std::string_view gbk) { Key(key) += JsonString(gbk); }
    void Number(std::string_view key, long long value) { Key(key) += std::to_string(value); }
    // The caller writes the value (an array or an object) right after.
    std::string& Key(std::string_view key)
    {
        // The first member gets no comma: Number("a",1) then Number("b",2) gives {"a":1,"b":2}.
        if (!m_empty)
            m_out += ',';
        m_empty = false;
        m_out += '"';
        m_out += key;
        m_out += "\":";
        // The returned string is the same out that the object writes to, and the caller's value
        // must be complete before the next Key call.
        return m_out;
    }

private:
    std::string& m_out;
    bool m_empty = true;
};

// A JSON array of what item(i) writes for i in [0, count).
template<class Item>
void AppendArray(std::string& out, int count, Item item)
{
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        item(i);
    }
    out += ']';
}

// What kind of page the row's keyword got; null for a row that was never queried (a run
// stopped before it). A failed request also tells why.
void AppendPageStatus(JsonObject& object, const lists::ResultsTable& table, int row)
{
    const outcome::PageOutcome page = table.PageOutcomeOf(row);
    // A row that was never queried gets a bare null rather than a status word.
    object.Key("page") += page.status == outcome::PageStatus::Unread ? std::string("null")
                                                                     : JsonString(outcome::PageStatusWord(page.status));
    // A reason is added only for a failed page whose reason is known.
    if (page.status == outcome::PageStatus::Failed && page.reason != outcome::FailureReason::None)
        object.Text("reason", outcome::FailureReasonWord(page.reason));
}

// Whether the engine's AI answer cites the sites: only on rows whose page had one, so that the
// other rows read as before.
void AppendAiCitations(JsonObject& object, const lists::ResultsTable& table, int row, bool single)
{
    const std::optional<std::vector<bool>> cited = table.AiCitationsOf(row);
    if (!cited)
        return;
    auto word = [](bool value) { return value ? "true" : "false"; };
    if (single) {
        // A single-site report gives one boolean from the first entry; an empty list counts as not
        // cited.
        object.Key("ai_cited") += word(!cited->empty() && cited->front());
        return;
    }
    std::string& out = object.Key("ai_cited");
    // The array follows the length of the citation list, not the site count of the run.
    AppendArray(out, static_cast<int>(cited->size()), [&](int site) { out += word((*cited)[static_cast<std::size_t>(site)]); });
}

// The previous rank cell of a row and site, or null.
std::string PreviousValue(const PreviousRankOf& previous, int row, int site)
{
    // An empty callback is never called; without one every previous value is null.
    const std::optional<Text> rank = previous ? previous(row, site) : std::nullopt;
    return rank ? JsonString(*rank) : std::string("null");
}

// Previous minus rank when both are numbers, or null.
std::string ChangeValue(const PreviousRankOf& previous, int row, int site, std::string_view rank)
{
    const std::optional<Text> before = previous ? previous(row, site) : std::nullopt;
    // RankChange gives previous minus current, so before "8" and rank "5" give 3; a cell that is
    // not a number gives null.
    const std::optional<int> change = before ? history::RankChange(*before, rank) : std::nullopt;
    return change ? std::to_string(*change) : std::string("null");
}

void AppendSingleSiteRow(std::string& out, const lists::ResultsTable& table, int row, const PreviousRankOf& previous)
{
    JsonObject object(out);
    // n is the 1-based row number.
    object.Number("n", row + 1);
    object.Text("keyword", table.Cell(row, kKeywordColumn));
    // The rank cell is kept so that change is derived from the same text that was written.
    const Text rank = table.Cell(row, query::kRankColumn);
    object.Text("rank", rank);
    object.Text("url", table.Cell(row, query::kLandingColumn));
    AppendPageStatus(object, table, row);
    object.Key("previous") += PreviousValue(previous, row, 0);
    object.Key("change") += ChangeValue(previous, row, 0, rank);
    AppendAiCitations(object, table, row, /*single=*/true);
}

void AppendMultiSiteRow(
    std::string& out, const lists::ResultsTable& table, int row, int siteCount, const PreviousRankOf& previous)
{
    JsonObject object(out);
    object.Number("n", row + 1);
    object.Text("keyword", table.Cell(row, kKeywordColumn));
    AppendArray(
        object.Key("ranks"), siteCount, [&](int site) { out += JsonString(table.Cell(row, kFirstSiteColumn + site)); });
    AppendPageStatus(object, table, row);
    AppendArray(object.Key("previous"), siteCount, [&](int site) { out += PreviousValue(previous, row, site); });
    AppendArray(object.Key("change"), siteCount, [&](int site) {
        out += ChangeValue(previous, row, site, table.Cell(row, kFirstSiteColumn + site));
    });
    AppendAiCitations(object, table, row, /*single=*/false);
}

void AppendStatistics(std::string& out, const run::RankStatistics& counts)
{
    JsonObject object(out);
    object.Number("top1", counts.top1);
    object.Number("top3", counts.top3);
    object.Number("top5", counts.top5);
    object.Number("top10", counts.top10);
    object.Number("top30", counts.top30);
    object.Number("top50", counts.top50);
    object.Number("top80", counts.top80);
    object.Number("top100", counts.top100);
    object.Number("total", counts.total);
}

} // namespace

std::string JsonString(std::string_view gbk)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string utf8 = text::GbkToUtf8(gbk);
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string SingleSiteJson(const lists::ResultsTable& table, std::string_view site, const PreviousRankOf& previous)
{
    std::string out;
    {
        JsonObject report(out);
        report.Text("mode", "single");
        report.Text("site", site);
        AppendArray(report.Key("rows"), table.RowCount(), [&](int row) { AppendSingleSiteRow(out, table, row, previous); });
        // Only the single-site report carries rank statistics, counted over the whole table.
        AppendStatistics(report.Key("stats"), run::CountRanks(table));
    }
    out += '\n';
    return out;
}

std::string MultiSiteJson(
    const lists::ResultsTable& table, const query::SiteList& sites, const PreviousRankOf& previous)
{
    const int siteCount = static_cast<int>(sites.size());
    std::string out;
    {
        JsonObject report(out);
        report.Text("mode", "multi");
        AppendArray(report.Key("sites"), siteCount,
            [&](int site) { out += JsonString(sites[static_cast<std::size_t>(site)]); });
        AppendArray(
            report.Key("rows"), table.RowCount(), [&](int row) { AppendMultiSiteRow(out, table, row, siteCount, previous); });
    }
    out += '\n';
    return out;
}

} // namespace pellorin::cli
