#include "cli/CommandLineFront.h"

#include "support/Gbk.h"

#include <gtest/gtest.h>

namespace pellorin::cli {
namespace {

using test::Gbk;

RunSettings Settings(bool multiSite)
{
    RunSettings settings;
    settings.multiSite = multiSite;
    settings.site = "site.example";
    settings.siteListText = "a.example\r\nb.example";
    settings.keywordText = "k1\r\nk2\r\n";
    settings.threads = 3;
    settings.intervalMs = 0;
    settings.smartWait = SmartWait{50, 3};
    return settings;
}

TEST(CommandLineFront, HandsTheRunItsSettingsAsTheWindowsBoxesWould)
{
    CommandLineFront front(Settings(false));
    EXPECT_EQ(front.ThreadCountText(), "3");
    EXPECT_EQ(front.IntervalText(), "0");
    EXPECT_TRUE(front.SmartWaitOn());
    EXPECT_EQ(front.SmartWaitEveryText(), "50");
    EXPECT_EQ(front.SmartWaitMinutesText(), "3");
    front.ImportKeywords();
    EXPECT_EQ(front.Table().RowCount(), 2);
    EXPECT_EQ(front.Table().Cell(1, 1), "k2");
    EXPECT_EQ(front.Table().ColumnCount(), 4);
}

TEST(CommandLineFront, ARowIsDoneWhenItsLastColumnIsWritten)
{
    CommandLineFront single(Settings(false));
    single.ImportKeywords();
    query::QueryEnvironment& singleTasks = single.Environment(false);
    singleTasks.SetCell(0, 2, "3");
    EXPECT_EQ(single.Progress().done, 0); // the landing page is still to come
    singleTasks.SetCell(0, 3, "");        // resolution gave nothing: done all the same
    singleTasks.SetCell(1, 2, "-");
    singleTasks.SetCell(1, 3, " ");
    EXPECT_EQ(single.Progress().done, 2);
    EXPECT_EQ(single.Progress().ranked, 1);
    EXPECT_EQ(single.Progress().total, 2);

    CommandLineFront multi(Settings(true));
    multi.SetSiteColumns({"a.example", "b.example"});
    multi.ImportKeywords();
    query::QueryEnvironment& multiTasks = multi.Environment(true);
    multiTasks.SetCell(0, 2, "7");
    EXPECT_EQ(multi.Progress().done, 0);
    multiTasks.SetCell(0, 3, "-");
    multiTasks.SetCell(1, 2, "-");
    multiTasks.SetCell(1, 3, "-");
    EXPECT_EQ(multi.Progress().done, 2);
    EXPECT_EQ(multi.Progress().ranked, 1); // a row ranks when any site does
}

TEST(CommandLineFront, KnowsWhenTheRunMakesASmartWait)
{
    CommandLineFront front(Settings(false));
    front.SetStatus(Gbk("状态：为防止频繁查询被百度限制，正在等待3分钟后，软件会继续自动查询,请稍候..."));
    EXPECT_TRUE(front.Progress().smartWaiting);
    EXPECT_EQ(front.Progress().smartWaitMinutes, 3);
    front.SetStatus(Gbk("状态：正在给力查询中,请稍等...(如网速太慢会导致结果显示不全)"));
    EXPECT_FALSE(front.Progress().smartWaiting);
}

} // namespace
} // namespace pellorin::cli
