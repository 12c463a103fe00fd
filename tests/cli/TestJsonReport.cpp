#include "cli/JsonReport.h"
#include "lists/ResultsTable.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::cli {
namespace {

using test::Gbk;

// A report list of the given columns and rows.
struct Table : lists::ResultsTable {
    Table(int columns, const std::vector<std::vector<Text>>& rows, const std::vector<outcome::PageOutcome>& pages = {})
    {
        for (int column = 0; column < columns; ++column)
            InsertColumn(column, "c");
        for (const auto& row : rows)
            AppendRow(row);
        for (int row = 0; row < static_cast<int>(pages.size()); ++row)
            SetPageStatus(row, pages[row]);
    }
};

TEST(JsonReport, SingleSiteRowsHoldTheCellTextsAndTheCounts)
{
    // Ranked with a landing page, absent (" ") behind a verification page, ranked but resolution
    // gave nothing (""), never queried.
    using outcome::PageStatus;
    const Table table(4,
        {{"1", Gbk("手机"), "3", "http://www.site.example/a"}, {"2", Gbk("平板"), "-", " "}, {"3", "tv", "1", ""},
            {"4", "pc", "", ""}},
        {PageStatus::Results, PageStatus::Blocked, PageStatus::Results});
    // The history had 手机 at 5 (up 2 since), 平板 at 4 (now "-": no number to compare), tv never.
    const PreviousRankOf previous = [](int row, int site) -> std::optional<Text> {
        EXPECT_EQ(site, 0);
        return row == 0 ? std::optional<Text>("5") : row == 1 ? std::optional<Text>("4") : std::nullopt;
    };
    EXPECT_EQ(SingleSiteJson(table, "site.example", previous),
        R"({"mode":"single","site":"site.example","rows":[)"
        R"({"n":1,"keyword":"手机","rank":"3","url":"http://www.site.example/a","page":"ok","previous":"5","change":2},)"
        R"({"n":2,"keyword":"平板","rank":"-","url":" ","page":"blocked","previous":"4","change":null},)"
        R"({"n":3,"keyword":"tv","rank":"1","url":"","page":"ok","previous":null,"change":null},)"
        R"({"n":4,"keyword":"pc","rank":"","url":"","page":null,"previous":null,"change":null}],)"
        R"("stats":{"top1":1,"top3":2,"top5":2,"top10":2,"top30":2,"top50":2,"top80":2,"top100":2,"total":4}})"
        "\n");
    // Without a history, both are null.
    EXPECT_NE(SingleSiteJson(table, "site.example").find(R"("page":"ok","previous":null,"change":null},)"),
        std::string::npos);
}

TEST(JsonReport, MultiSiteRowsHoldOneRankPerSite)
{
    const Table table(4, {{"1", "a", "-", "5"}, {"2", "b", "-", "-"}, {"3", "c", "-", "-"}, {"4", "d", "-", "-"}},
        {outcome::PageStatus::Results, outcome::PageStatus::NoResults,
            {outcome::PageStatus::Failed, outcome::FailureReason::Timeout}, outcome::PageStatus::Unrecognised});
    // The history had a at 8 for the second site, b at "-" for the first.
    const PreviousRankOf previous = [](int row, int site) -> std::optional<Text> {
        if (row == 0 && site == 1)
            return "8";
        if (row == 1 && site == 0)
            return "-";
        return std::nullopt;
    };
    EXPECT_EQ(MultiSiteJson(table, {"a.example", Gbk("中文.example")}, previous),
        R"({"mode":"multi","sites":["a.example","中文.example"],"rows":[)"
        R"({"n":1,"keyword":"a","ranks":["-","5"],"page":"ok","previous":[null,"8"],"change":[null,3]},)"
        R"({"n":2,"keyword":"b","ranks":["-","-"],"page":"none","previous":["-",null],"change":[null,null]},)"
        R"({"n":3,"keyword":"c","ranks":["-","-"],"page":"failed","reason":"timeout","previous":[null,null],"change":[null,null]},)"
        R"({"n":4,"keyword":"d","ranks":["-","-"],"page":"unrecognised","previous":[null,null],"change":[null,null]}]})"
        "\n");
}

// Only rows whose page had an AI answer say whether it cites the site: the other rows stay as
// they were.
TEST(JsonReport, AiCitationsOnRowsWithAnAiAnswerOnly)
{
    using outcome::PageStatus;
    Table single(4, {{"1", "a", "3", " "}, {"2", "b", "-", " "}, {"3", "c", "1", " "}},
        {PageStatus::Results, PageStatus::Results, PageStatus::Results});
    single.SetAiCitations(0, {true});
    single.SetAiCitations(1, {false});
    EXPECT_EQ(SingleSiteJson(single, "s"),
        R"({"mode":"single","site":"s","rows":[)"
        R"({"n":1,"keyword":"a","rank":"3","url":" ","page":"ok","previous":null,"change":null,"ai_cited":true},)"
        R"({"n":2,"keyword":"b","rank":"-","url":" ","page":"ok","previous":null,"change":null,"ai_cited":false},)"
        R"({"n":3,"keyword":"c","rank":"1","url":" ","page":"ok","previous":null,"change":null}],)"
        R"("stats":{"top1":1,"top3":2,"top5":2,"top10":2,"top30":2,"top50":2,"top80":2,"top100":2,"total":3}})"
        "\n");

    Table multi(4, {{"1", "a", "-", "5"}, {"2", "b", "-", "-"}}, {PageStatus::Results, PageStatus::Results});
    multi.SetAiCitations(0, {true, false});
    EXPECT_EQ(MultiSiteJson(multi, {"a.example", "b.example"}),
        R"({"mode":"multi","sites":["a.example","b.example"],"rows":[)"
        R"({"n":1,"keyword":"a","ranks":["-","5"],"page":"ok","previous":[null,null],"change":[null,null],)"
        R"("ai_cited":[true,false]},)"
        R"({"n":2,"keyword":"b","ranks":["-","-"],"page":"ok","previous":[null,null],"change":[null,null]}]})"
        "\n");
}

TEST(JsonReport, AFailedRequestTellsWhyAndNoOtherRowHasAReason)
{
    using outcome::FailureReason;
    using outcome::PageStatus;
    const struct {
        outcome::PageOutcome page;
        std::string members;
    } cases[] = {
        {{PageStatus::Failed, FailureReason::Timeout}, R"("page":"failed","reason":"timeout")"},
        {{PageStatus::Failed, FailureReason::Connect}, R"("page":"failed","reason":"connect")"},
        {{PageStatus::Failed, FailureReason::Tls}, R"("page":"failed","reason":"tls")"},
        {{PageStatus::Failed, FailureReason::TooLarge}, R"("page":"failed","reason":"too-large")"},
        {{PageStatus::Failed, FailureReason::Empty}, R"("page":"failed","reason":"empty")"},
        {{PageStatus::Failed, FailureReason::Proxy}, R"("page":"failed","reason":"proxy")"},
        {{PageStatus::Failed, FailureReason::Network}, R"("page":"failed","reason":"network")"},
        {{PageStatus::Failed, FailureReason::NoUsableProxy}, R"("page":"failed","reason":"no-usable-proxy")"},
        {PageStatus::Blocked, R"("page":"blocked")"},
        {PageStatus::Results, R"("page":"ok")"},
    };
    for (const auto& c : cases) {
        const Table table(4, {{"1", "k", "-", ""}}, {c.page});
        const std::string row = R"({"n":1,"keyword":"k","rank":"-","url":"",)" + c.members + R"(,"previous":null,"change":null})";
        const std::string json = SingleSiteJson(table, "s");
        EXPECT_NE(json.find(R"("rows":[)" + row + "]"), std::string::npos) << json;
    }
}

TEST(JsonReport, EmptyReports)
{
    EXPECT_EQ(SingleSiteJson(Table(4, {}), "s"),
        R"({"mode":"single","site":"s","rows":[],"stats":{"top1":0,"top3":0,"top5":0,"top10":0,"top30":0,)"
        R"("top50":0,"top80":0,"top100":0,"total":0}})"
        "\n");
    EXPECT_EQ(MultiSiteJson(Table(2, {{"1", "k"}}), {}),
        R"({"mode":"multi","sites":[],"rows":[{"n":1,"keyword":"k","ranks":[],"page":null,"previous":[],"change":[]}]})"
        "\n");
}

TEST(JsonReport, StringsAreEscapedAndUtf8)
{
    const struct {
        Text gbk;
        std::string json;
    } cases[] = {
        {"plain", R"("plain")"},
        {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        {"tab\there\r\nnext\x01", R"("tab\u0009here\u000d\u000anext\u0001")"},
        {Gbk("关键词"), R"("关键词")"},
        {"\x81", R"("?")"}, // a lone lead byte decodes to "?", and the output stays valid UTF-8
        {"/<>&'", R"("/<>&'")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.gbk), c.json) << c.json;
}

} // namespace
} // namespace pellorin::cli
