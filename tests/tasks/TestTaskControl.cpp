/*
 * Exercises TaskControl from a second thread started with std::async, while the test thread
 * abandons it or holds and releases it. Delay returns true once its full time has passed and false
 * after Abandon. Holds are counted, and Write waits while any hold remains. Abandon frees a Write
 * or Delay that is waiting on a hold, and either then returns false without running its body.
 */
#include "tasks/TaskControl.h"

#include <gtest/gtest.h>

#include <future>

namespace pellorin::tasks {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(TaskControl, DelayWaitsItsTimeAndEndsEarlyWhenAbandoned)
{
    TaskControl control;
    const auto start = Clock::now();
    // Zero and negative durations count as already due and return true at once.
    EXPECT_TRUE(control.Delay(0ms));
    EXPECT_TRUE(control.Delay(-5ms));
    EXPECT_TRUE(control.Delay(50ms));
    EXPECT_GE(Clock::now() - start, 50ms);

    // The ten-minute delay runs on another thread so that this thread can abandon it.
    auto delayed = std::async(std::launch::async, [&control] { return control.Delay(10min); });
    std::this_thread::sleep_for(20ms);
    control.Abandon();
    // Ten minutes cut to a bound against a hang: the abandon ended it.
    ASSERT_EQ(delayed.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(delayed.get());
    // Abandoning lasts: every later Delay returns false at once.
    EXPECT_FALSE(control.Delay(0ms));
    // Abandon also cancels the token that CancelToken hands out.
    EXPECT_TRUE(control.CancelToken()->IsCancelled());
}

TEST(TaskControl, HoldsAddUpAndStopWrites)
{
    TaskControl control;
    control.Hold();
    control.Hold();
    std::atomic<int> written{0};
    auto writer = std::async(std::launch::async, [&] { return control.Write([&] { ++written; }); });
    EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
    control.Release();
    // Two holds need two releases: after one, the writer still waits and has written nothing.
    EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(written.load(), 0);
    control.Release();
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(written.load(), 1);
    control.Release(); // more releases than holds change nothing
    EXPECT_TRUE(control.Checkpoint());
}

TEST(TaskControl, AbandonWhileHeldEndsTheTaskWithoutWriting)
{
    TaskControl control;
    control.Hold();
    std::atomic<int> written{0};
    auto writer = std::async(std::launch::async, [&] { return control.Write([&] { ++written; }); });
    auto delayed = std::async(std::launch::async, [&] { return control.Delay(1ms); });
    // A Delay that is already due still waits while a hold remains.
    EXPECT_EQ(delayed.wait_for(50ms), std::future_status::timeout); // due, but held
    control.Abandon();
    EXPECT_FALSE(writer.get());
    EXPECT_FALSE(delayed.get());
    EXPECT_EQ(written.load(), 0);
    // After Abandon, Write returns false and never runs its body.
    EXPECT_FALSE(control.Write([&] { ++written; }));
    EXPECT_EQ(written.load(), 0);
}

} // namespace
} // namespace pellorin::tasks
