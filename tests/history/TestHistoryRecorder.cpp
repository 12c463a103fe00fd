/*
 * Checks HistoryRecorder against a SQLite store in a temporary folder: rows added from several
 * threads, a check ended as finished, stopped or never ended, and a store that runs out of room.
 * The tests follow one call order: Add rows, Finish with an end and a time, then WaitUntilWritten
 * or destroy the recorder, after which Error and Id tell how recording went and the store shows
 * what was kept.
 */
#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"

#include "history/HistoryFixtures.h"

#include <gtest/gtest.h>

#include <latch>

namespace pellorin::history {
namespace {

using test::Row;
using test::SingleSiteCheck;
using test::TemporaryFolder;

TEST(HistoryRecorder, WritesRowsFromManyThreadsAndEndsTheCheckAsTold)
{
    TemporaryFolder folder;
    SqliteHistoryStore store(folder / "history.sqlite");
    constexpr int kThreads = 4, kRowsEach = 250;
    {
        HistoryRecorder recorder(store, SingleSiteCheck("s", 10));
        // The latch holds every thread until all four arrive, so their Adds overlap.
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int k = 0; k < kRowsEach; ++k)
                    recorder.Add(Row("s", std::to_string(t) + "/" + std::to_string(k), "3", 11));
            });
        for (auto& thread : threads)
            thread.join();
        recorder.Finish(CheckEnd::Finished, 20);
        // Added after Finish, so the count below stays 4 × 250 = 1000.
        recorder.Add(Row("s", "after the end", "1", 21)); // dropped
        recorder.WaitUntilWritten();
        EXPECT_EQ(recorder.Error(), std::nullopt);
        EXPECT_TRUE(recorder.Id());
    }
    auto checks = store.Checks();
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].results, kThreads * kRowsEach);
    EXPECT_EQ(checks[0].end, CheckEnd::Finished);
    // The end time given to Finish, 20, is what the check records.
    EXPECT_EQ(checks[0].ended, 20);
}

TEST(HistoryRecorder, AStoppedRunKeepsItsRowsAndSaysItWasStopped)
{
    TemporaryFolder folder;
    SqliteHistoryStore store(folder / "history.sqlite");
    {
        HistoryRecorder recorder(store, SingleSiteCheck("s", 10));
        recorder.Add(Row("s", "a", "1", 11));
        recorder.Add(Row("s", "b", "-", 12));
        recorder.Finish(CheckEnd::Stopped, 13);
    } // the destructor writes what is left
    auto check = store.LastCheckOfSite("s");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->end, CheckEnd::Stopped);
    // Both rows count, the one with rank "-" included.
    EXPECT_EQ(check->results, 2);
}

TEST(HistoryRecorder, ACheckNeverFinishedStaysUnfinishedWithItsRows)
{
    TemporaryFolder folder;
    SqliteHistoryStore store(folder / "history.sqlite");
    {
        HistoryRecorder recorder(store, SingleSiteCheck("s", 10));
        recorder.Add(Row("s", "a", "1", 11));
    }
    auto check = store.LastCheckOfSite("s");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->end, CheckEnd::Unfinished);
    EXPECT_EQ(check->results, 1);
}

TEST(HistoryRecorder, AFullDiskStopsRecordingOnceKeepingWhatWasCommitted)
{
    TemporaryFolder folder;
    const auto path = folder / "history.sqlite";
    { SqliteHistoryStore make(path); }
    // Room for the check and a few rows, not for a thousand.
    SqliteHistoryStore store(path, {.busyTimeoutMs = 1000, .maxPageCount = 12});

    std::mutex mutex;
    std::vector<HistoryError::Kind> told;
    // The callback may run on another thread, hence the mutex around told.
    HistoryRecorder recorder(store, SingleSiteCheck("s", 10), [&](const HistoryError& error) {
        std::lock_guard lock(mutex);
        told.push_back(error.kind());
    });
    recorder.Add(Row("s", "first", "1", 11));
    recorder.WaitUntilWritten();
    ASSERT_EQ(recorder.Error(), std::nullopt);
    for (int k = 0; k < 1000; ++k)
        recorder.Add(Row("s", "keyword " + std::to_string(k), "5", 12, std::string(100, 'u')));
    recorder.Finish(CheckEnd::Finished, 13);
    recorder.WaitUntilWritten(); // comes back: recording has stopped
    ASSERT_TRUE(recorder.Error());
    // The full store is reported as Kind::Full, and only once, though 1000 rows and a later Add
    // follow.
    EXPECT_EQ(recorder.Error()->kind(), HistoryError::Kind::Full);
    recorder.Add(Row("s", "later", "1", 14)); // dropped, no second message
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(told, std::vector<HistoryError::Kind>{HistoryError::Kind::Full});
    }
    // Only the row committed before the store filled, keyword first, is kept, with its single
    // point.
    auto series = store.Series("s", std::string_view("first"));
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].points.size(), 1u);
}

TEST(HistoryRecorder, AStoreThatCannotTakeTheCheckStopsRecordingAtOnce)
{
    TemporaryFolder folder;
    const auto path = folder / "history.sqlite";
    { SqliteHistoryStore make(path); }
    SqliteHistoryStore store(path, {.busyTimeoutMs = 1000, .maxPageCount = 12});
    Check huge = SingleSiteCheck("s", 10);
    // 200000 bytes of settings cannot fit in 12 pages, so even recording the check fails.
    huge.settings.assign(200000, 'x');
    HistoryRecorder recorder(store, huge);
    recorder.WaitUntilWritten();
    ASSERT_TRUE(recorder.Error());
    // With the check not recorded there is no id.
    EXPECT_EQ(recorder.Id(), std::nullopt);
    recorder.Add(Row("s", "a", "1", 11));
}

} // namespace
} // namespace pellorin::history
