// Whole runs against the fake engine, with a front end that records what the window would show.
#include "fake_engine/FakeEngine.h"
#include "fake_engine/ResultPage.h"
#include "lists/KeywordImport.h"
#include "lists/ResultsTable.h"
#include "query/QueryEnvironment.h"
#include "tasks/TaskPool.h"
#include "web/Encodings.h"

#include "run/QueryRun.h"
#include "support/Gbk.h"
#include "support/RunFixtures.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace pellorin::run {
namespace {

using fake::Behaviour;
using fake::FakeEngine;
using test::FakeFront;
using test::Gbk;
using test::RecordingWaits;
using namespace std::chrono_literals;

std::string RawWd(const Text& keyword)
{
    return web::UrlEncodeUtf8(keyword, true, true);
}

// Keywords 1..count; the site stands in block (i % 6) + 1 of keyword i's page, or nowhere when
// i % 6 is 5.
Text ServeKeywords(FakeEngine& engine, int count, std::vector<std::string>& expectedRanks)
{
    Text keywords;
    for (int i = 0; i < count; ++i) {
        const Text keyword = Gbk("词") + std::to_string(i);
        keywords += keyword + "\r\n";
        std::vector<std::string> domains(6, "other.example");
        if (i % 6 < 5)
            domains[static_cast<std::size_t>(i % 6)] = "site.example";
        engine.SetPage(
            RawWd(keyword), fake::BuildResultPage(fake::MakeLinkedEntries(engine, domains, 6, std::to_string(i)), "q"));
        expectedRanks.push_back(i % 6 < 5 ? std::to_string(i % 6 + 1) : "-");
    }
    return keywords;
}

TEST(QueryRun, SingleSiteRunFillsEveryRowThenCountsTheRanks)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    FakeFront front(engine.BaseUrl());
    front.keywords = ServeKeywords(engine, 20, ranks);
    tasks::TaskPool pool;
    RecordingWaits waits;
    QueryRun run(front, pool, waits);
    run.OnStartClicked();

    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(front.singleTable.Cell(row, 2), ranks[static_cast<std::size_t>(row)]) << row;
    EXPECT_EQ(front.caption, StartCaption::Start);
    EXPECT_TRUE(front.red);
    EXPECT_EQ(front.statuses.back(), Gbk("查询已完成！"));
    EXPECT_EQ(front.shownList, 1);
    // Ranks 1, 2, 3, 4, 5, - in turn over the 20 rows.
    EXPECT_EQ(front.parts[15], "4");  // TOP1
    EXPECT_EQ(front.parts[13], "11"); // TOP3
    EXPECT_EQ(front.parts[11], "17"); // TOP5
    EXPECT_EQ(front.parts[1], "17");  // TOP100
    EXPECT_EQ(front.parts[17], "20"); // total
    EXPECT_TRUE(pool.IsHalted());
}

TEST(QueryRun, MultiSiteRunBuildsItsColumnsFromTheConfirmedList)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    FakeFront front(engine.BaseUrl());
    front.multiSite = true;
    front.keywords = ServeKeywords(engine, 6, ranks);
    front.siteListBox = "edited";
    front.siteList = "absent.example\r\nsite.example\r\n\r\nother.example";
    tasks::TaskPool pool;
    RecordingWaits waits;
    QueryRun run(front, pool, waits);
    run.OnStartClicked();

    ASSERT_EQ(front.multiTable.ColumnCount(), 6);
    EXPECT_EQ(front.multiTable.ColumnTitle(2), "absent.example");
    EXPECT_EQ(front.multiTable.ColumnTitle(4), "");
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(front.multiTable.Cell(row, 2), "-") << row;
        EXPECT_EQ(front.multiTable.Cell(row, 3), ranks[static_cast<std::size_t>(row)]) << row;
        EXPECT_EQ(front.multiTable.Cell(row, 4), "0") << row; // the empty site text
    }
    EXPECT_EQ(front.shownList, 2);
    EXPECT_TRUE(front.parts.empty()); // no statistics for a multi-site run

    // A run with fewer sites leaves exactly its own columns.
    front.siteList = "site.example";
    run.OnStartClicked();
    EXPECT_EQ(front.multiTable.ColumnCount(), 3);
    EXPECT_EQ(front.multiTable.ColumnTitle(2), "site.example");
}

TEST(QueryRun, InputChecksComeFirst)
{
    struct Case {
        const char* name;
        bool multiSite;
        Text domain, siteListBox, keywords;
        std::string message;
    } cases[] = {
        {"NoDomain", false, "", "", "k", "请填入正确的网站域名"},
        {"NoSiteList", true, "", "", "k", "请填入正确的网站域名"},
        {"NoKeywords", false, "site.example", "", "", "请先输入要查询的关键词"},
    };
    for (const Case& c : cases) {
        FakeFront front("http://127.0.0.1:9");
        front.multiSite = c.multiSite;
        front.domain = c.domain;
        front.siteListBox = c.siteListBox;
        front.keywords = c.keywords;
        front.caption = StartCaption::Pause; // even a pause click only shows the message
        tasks::TaskPool pool;
        RecordingWaits waits;
        QueryRun run(front, pool, waits);
        run.OnStartClicked();
        ASSERT_EQ(front.messages.size(), 1u) << c.name;
        EXPECT_EQ(front.messages[0], Gbk(c.message)) << c.name;
        EXPECT_EQ(front.caption, StartCaption::Pause) << c.name;
        EXPECT_FALSE(pool.IsHalted()) << c.name;
    }
}

TEST(QueryRun, PauseAndResumeLoseNoRow)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    FakeFront front(engine.BaseUrl());
    front.keywords = ServeKeywords(engine, 12, ranks);
    front.threads = "2";
    tasks::TaskPool pool;
    RecordingWaits waits;
    QueryRun run(front, pool, waits);
    bool paused = false;
    waits.onDelay = [&](std::size_t count) {
        if (count == 6 && !paused) {
            paused = true;
            run.OnStartClicked(); // pause
            EXPECT_EQ(front.caption, StartCaption::Resume);
            QTimer::singleShot(200ms, [&] { run.OnStartClicked(); }); // resume
        }
    };
    run.OnStartClicked();
    EXPECT_TRUE(paused);
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(front.singleTable.Cell(row, 2), ranks[static_cast<std::size_t>(row)]) << row;
}

TEST(QueryRun, StopDuringASubmitWaitEndsTheRun)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    FakeFront front(engine.BaseUrl());
    front.keywords = ServeKeywords(engine, 5, ranks);
    Behaviour hang;
    hang.hang = true;
    engine.SetKeywordBehaviour(RawWd(Gbk("词0")), hang);
    front.threads = "1";
    tasks::TaskPool pool;
    RecordingWaits waits;
    QueryRun run(front, pool, waits);
    QTimer::singleShot(300ms, [&] { run.OnStopClicked(); });
    const auto start = std::chrono::steady_clock::now();
    run.OnStartClicked();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(front.caption, StartCaption::Start);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(front.singleTable.Cell(row, 2), "") << row; // the hanging task was abandoned, the rest never ran
}

TEST(QueryRun, SmartWaitComesAfterRowsNMinusOneThen2NMinusOne)
{
    FakeEngine engine;
    std::vector<std::string> ranks;
    FakeFront front(engine.BaseUrl());
    front.keywords = ServeKeywords(engine, 9, ranks);
    front.smartWait = true;
    front.smartEvery = "3";
    front.smartMinutes = "2";
    front.interval = "7";
    tasks::TaskPool pool;
    RecordingWaits waits;
    QueryRun run(front, pool, waits);
    run.OnStartClicked();

    // Per row: 200, the interval, and after rows 2, 5 and 8 the smart wait; then the end's 1000.
    std::vector<long long> expected;
    for (int row = 1; row <= 9; ++row) {
        expected.push_back(200);
        expected.push_back(7);
        if ((row + 1) % 3 == 0)
            expected.push_back(120000);
    }
    expected.push_back(1000);
    EXPECT_EQ(waits.delays, expected);
    const Text smartStatus = Gbk("状态：为防止频繁查询被百度限制，正在等待2分钟后，软件会继续自动查询,请稍候...");
    EXPECT_EQ(std::count(front.statuses.begin(), front.statuses.end(), smartStatus), 3);
}

// On an engine that serves 20 results a page, a site at rank 45 takes three requests: the two
// further ones each wait the run's interval first and count toward the smart wait's N.
TEST(QueryRun, FurtherPagesArePacedAndCounted)
{
    FakeEngine engine;
    engine.SetPageSize(20);
    FakeFront front(engine.BaseUrl());
    for (int i = 0; i < 3; ++i) {
        const Text keyword = Gbk("页") + std::to_string(i);
        front.keywords += keyword + "\r\n";
        std::vector<std::string> domains(60, "other.example");
        domains[44] = "site.example";
        engine.SetResults(RawWd(keyword), fake::MakeLinkedEntries(engine, domains, 60, std::to_string(i)));
    }
    front.threads = "1";
    front.interval = "100";
    front.smartWait = true;
    front.smartEvery = "3";
    tasks::TaskPool pool;
    RecordingWaits waits;
    // Each row's pages are all asked for before the run counts its requests for the smart wait.
    waits.onDelay = [&](std::size_t) {
        if (waits.delays.back() == 200) {
            const auto rows = std::count(waits.delays.begin(), waits.delays.end(), 200LL);
            EXPECT_TRUE(engine.WaitForRequests(static_cast<std::size_t>(rows) * 3, 10s));
        }
    };
    QueryRun run(front, pool, waits);
    run.OnStartClicked();

    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(front.singleTable.Cell(row, 2), "45") << row;
    // Requests 3, 6 and 9 (rows and further pages) each end a round on a multiple of 3, less one:
    // a smart wait after every row, where the rows alone would give one.
    const Text smartStatus = Gbk("状态：为防止频繁查询被百度限制，正在等待3分钟后，软件会继续自动查询,请稍候...");
    EXPECT_EQ(std::count(front.statuses.begin(), front.statuses.end(), smartStatus), 3);
    const std::vector<fake::RecordedRequest> requests = engine.Requests();
    ASSERT_EQ(requests.size(), 9u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (i % 3 == 0)
            continue; // a row's first page: paced by the run's loop
        EXPECT_GE(requests[i].arrived - requests[i - 1].ended, 100ms) << requests[i].target;
    }
}

TEST(QueryRun, NoUsableKeywordMeansNoTaskAndZeroCounts)
{
    FakeFront front("http://127.0.0.1:9");
    front.keywords = "\r\n\r\n";
    tasks::TaskPool pool;
    RecordingWaits waits;
    QueryRun run(front, pool, waits);
    run.OnStartClicked();
    EXPECT_EQ(front.singleTable.RowCount(), 0);
    EXPECT_EQ(front.parts[17], "0");
    EXPECT_EQ(front.statuses.back(), Gbk("查询已完成！"));
}

TEST(QueryRun, EndTellsHowManyKeywordsGotNoResultPage)
{
    for (const bool multiSite : {false, true}) {
        FakeEngine engine;
        std::vector<std::string> ranks;
        FakeFront front(engine.BaseUrl());
        front.multiSite = multiSite;
        front.siteListBox = front.siteList = "site.example";
        // Row 1 has its page, row 2 none (an empty answer), row 3 is sent to the verification
        // page, row 4 finds nothing.
        front.keywords = ServeKeywords(engine, 1, ranks) + Gbk("空") + "\r\n" + Gbk("限") + "\r\n" + Gbk("无");
        Behaviour verification;
        verification.status = 302;
        verification.headers = {{"Location", "/wappass.baidu.com/static/captcha/tuxing.html"}};
        engine.SetKeywordBehaviour(RawWd(Gbk("限")), verification);
        engine.SetPage(RawWd(Gbk("无")), "<div class=\"nors\"><p>很抱歉，没有找到与“无”相关的网页。</p></div>");
        tasks::TaskPool pool;
        RecordingWaits waits;
        QueryRun run(front, pool, waits);
        run.OnStartClicked();

        const lists::ResultsTable& table = front.ListTable(multiSite);
        ASSERT_EQ(table.RowCount(), 4) << multiSite;
        EXPECT_EQ(table.Cell(0, 2), "1") << multiSite;
        EXPECT_EQ(table.PageStatusOf(1), query::PageStatus::Failed) << multiSite;
        EXPECT_EQ(table.PageStatusOf(2), query::PageStatus::Blocked) << multiSite;
        EXPECT_EQ(table.PageStatusOf(3), query::PageStatus::NoResults) << multiSite;
        EXPECT_EQ(front.statuses.back(), Gbk("查询已完成！，2 个关键词未取得结果页（可能被限制）")) << multiSite;
    }
}

TEST(QueryRun, Helpers)
{
    using Sites = query::SiteList;
    EXPECT_EQ(CutSiteList("a\r\n\r\nb\r\n"), (Sites{"a", "", "b"}));
    EXPECT_EQ(CutSiteList(""), Sites{});
    EXPECT_EQ(CutSiteList(" a \r\nb"), (Sites{" a ", "b"}));
    EXPECT_EQ(LeadingNumber("12ab"), 12);
    EXPECT_EQ(LeadingNumber("x1"), 0);
    EXPECT_EQ(LeadingNumber(""), 0);

    lists::ResultsTable table;
    for (int column = 0; column < 3; ++column)
        table.InsertColumn(column, "c", 10);
    for (const char* rank : {"1", "3", "", "-", "100", "101"})
        table.AppendRow({"n", "k", rank});
    const RankStatistics counts = CountRanks(table);
    EXPECT_EQ(counts.total, 6);
    EXPECT_EQ(counts.top1, 1);
    EXPECT_EQ(counts.top3, 2);
    EXPECT_EQ(counts.top100, 3); // an empty cell is no rank

    query::PageStatusCounts pages;
    EXPECT_EQ(CompletionStatus(pages), Gbk("查询已完成！"));
    pages.Add(query::PageStatus::NoResults);
    pages.Add(query::PageStatus::Unread);
    EXPECT_EQ(CompletionStatus(pages), Gbk("查询已完成！")) << "a page that found nothing is an answer";
    pages.Add(query::PageStatus::Unrecognised);
    EXPECT_EQ(CompletionStatus(pages), Gbk("查询已完成！，1 个关键词未取得结果页（可能被限制）"));
}

} // namespace
} // namespace pellorin::run
