#include "proxy/ProxyPool.h"

#include "support/ManualClock.h"
#include "tasks/CancelToken.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace pellorin::proxy {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;

std::vector<ProxyAddress> Proxies(std::size_t count)
{
    std::vector<ProxyAddress> proxies;
    for (std::size_t i = 0; i < count; ++i)
        proxies.push_back(*ParseProxyAddress("http://u:hunter2@10.0.0." + std::to_string(i) + ":3128").address);
    return proxies;
}

std::chrono::milliseconds Since(TimePoint start, TimePoint time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time - start);
}

// Takes count turns and says which proxy each went to.
std::vector<std::size_t> Turns(ProxyPool& pool, int count, std::chrono::milliseconds interval = 0ms)
{
    std::vector<std::size_t> turns;
    for (int i = 0; i < count; ++i)
        turns.push_back(pool.Take(interval, nullptr).value());
    return turns;
}

TEST(ProxyPool, HandsTheProxiesOutInTurn)
{
    ManualClock clock;
    ProxyPool pool(Proxies(3), clock);
    EXPECT_EQ(Turns(pool, 7), (std::vector<std::size_t>{0, 1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(clock.Elapsed(), 0ms);
}

TEST(ProxyPool, EachProxyIsAskedNoSoonerThanTheIntervalAfterItsLastTurn)
{
    // The turns come from the injected clock: every wait is recorded, none is slept.
    ManualClock clock;
    ProxyPool pool(Proxies(4), clock);
    std::map<std::size_t, std::vector<std::chrono::milliseconds>> turnTimes;
    for (int i = 0; i < 40; ++i) {
        const std::size_t proxy = pool.Take(10s, nullptr).value();
        turnTimes[proxy].push_back(clock.Elapsed());
    }
    ASSERT_EQ(turnTimes.size(), 4u);
    for (const auto& [proxy, times] : turnTimes) {
        ASSERT_EQ(times.size(), 10u) << proxy;
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], 10s) << "proxy " << proxy << ", turn " << i;
    }
    // Four proxies: 40 requests in the time one address takes for 10.
    EXPECT_EQ(clock.Elapsed(), 90s);
}

TEST(ProxyPool, TheIntervalMayChangeBetweenTurns)
{
    ManualClock clock;
    ProxyPool pool(Proxies(1), clock);
    pool.Take(5s, nullptr);
    pool.Take(5s, nullptr);
    EXPECT_EQ(clock.Elapsed(), 5s);
    pool.Take(20s, nullptr);
    EXPECT_EQ(clock.Elapsed(), 25s);
    pool.Take(0s, nullptr);
    EXPECT_EQ(clock.Elapsed(), 25s);
}

TEST(ProxyPool, AFailedProxyRestsAndEachFailureInARowDoublesTheRestUpToTheLongest)
{
    // One proxy, so that each turn comes when the rest after the previous one is over.
    struct Step {
        bool fails;
        std::chrono::milliseconds untilNextTurn;
    };
    const Step steps[] = {
        {true, 30s}, {true, 60s}, {true, 120s}, {false, 0s}, // a success ends the row
        {true, 30s}, {true, 60s}, {true, 120s}, {true, 240s}, {true, 300s}, {true, 300s},
    };
    ManualClock clock;
    ProxyPool pool(Proxies(1), clock, RestPolicy{30s, 300s});
    std::size_t proxy = pool.Take(0s, nullptr).value();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto turn = clock.Elapsed();
        if (steps[i].fails)
            pool.Failed(proxy, "connection refused");
        else
            pool.Succeeded(proxy);
        proxy = pool.Take(0s, nullptr).value();
        EXPECT_EQ(clock.Elapsed() - turn, steps[i].untilNextTurn) << "step " << i;
    }
}

TEST(ProxyPool, TheOthersCarryOnWhileOneRests)
{
    struct Case {
        const char* name;
        void (*trouble)(ProxyPool&, std::size_t);
        std::chrono::milliseconds rest;
    } cases[] = {
        {"failed", [](ProxyPool& pool, std::size_t proxy) { pool.Failed(proxy, "connection refused"); }, 30s},
        {"blocked", [](ProxyPool& pool, std::size_t proxy) { pool.Blocked(proxy, 600s); }, 600s},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        ProxyPool pool(Proxies(3), clock);
        EXPECT_EQ(pool.Take(0s, nullptr), 0u);
        c.trouble(pool, 0);
        EXPECT_EQ(pool.UsableCount(), 2u) << c.name;
        EXPECT_EQ(Turns(pool, 4), (std::vector<std::size_t>{1, 2, 1, 2})) << c.name;
        clock.Advance(c.rest - 1ms);
        EXPECT_EQ(Turns(pool, 2), (std::vector<std::size_t>{1, 2})) << c.name;
        clock.Advance(1ms);
        EXPECT_EQ(pool.UsableCount(), 3u) << c.name;
        EXPECT_EQ(Turns(pool, 3), (std::vector<std::size_t>{0, 1, 2})) << c.name;
    }
}

TEST(ProxyPool, WhenEveryProxyRestsTheTurnWaitsForTheFirstRestToEnd)
{
    ManualClock clock;
    ProxyPool pool(Proxies(3), clock);
    Turns(pool, 3);
    pool.Blocked(0, 600s);
    pool.Failed(1, "connection refused"); // 30 s
    pool.Blocked(2, 120s);
    EXPECT_EQ(pool.UsableCount(), 0u);
    EXPECT_EQ(pool.Take(0s, nullptr), 1u);
    EXPECT_EQ(clock.Elapsed(), 30s);
    EXPECT_EQ(pool.Take(0s, nullptr), 1u); // the only one usable
    EXPECT_EQ(pool.Take(0s, nullptr), 1u);
    EXPECT_EQ(clock.Elapsed(), 30s);
}

TEST(ProxyPool, TellsWhenEveryProxyRestsAfterAVerificationPage)
{
    ManualClock clock;
    ProxyPool pool(Proxies(2), clock);
    const TimePoint start = clock.Now();
    pool.Blocked(0, 600s);
    EXPECT_EQ(pool.BlockedUntil(), std::nullopt); // the other one is usable
    pool.Failed(1, "connection refused");      // 30 s
    ASSERT_TRUE(pool.BlockedUntil());
    EXPECT_EQ(Since(start, *pool.BlockedUntil()), 30s); // the first usable again is the failed one
    EXPECT_EQ(pool.Take(0s, nullptr), 1u);
    EXPECT_EQ(pool.BlockedUntil(), std::nullopt);

    // Resting after failures only: the proxies are at fault, not the address.
    ProxyPool failing(Proxies(1), clock);
    failing.Failed(0, "connection refused");
    EXPECT_EQ(failing.BlockedUntil(), std::nullopt);
    failing.Blocked(0, 10s); // shorter than the rest under way: the rest stays a failure's
    EXPECT_EQ(failing.BlockedUntil(), std::nullopt);
    failing.Blocked(0, 60s);
    ASSERT_TRUE(failing.BlockedUntil());
    EXPECT_EQ(Since(start, *failing.BlockedUntil()), 90s);
}

TEST(ProxyPool, OnceEveryProxyHasFailedARequestWaitsForNoRestAndTriesEachProxyOnceAtMost)
{
    ManualClock clock;
    ProxyPool pool(Proxies(2), clock, RestPolicy{30s, 600s});
    pool.Failed(0, "connection refused");
    EXPECT_FALSE(pool.AllFailed());
    EXPECT_EQ(pool.TakeForRequest(0s, nullptr, {0}).proxy, 1u);
    pool.Failed(1, "connection refused");
    ASSERT_TRUE(pool.AllFailed());

    // Both rest: no proxy, at once, for this request and for a new one alike.
    for (const std::vector<std::size_t>& tried : {std::vector<std::size_t>{0, 1}, std::vector<std::size_t>{}}) {
        const ProxyPool::Turn turn = pool.TakeForRequest(0s, nullptr, tried);
        EXPECT_FALSE(turn.proxy);
        EXPECT_TRUE(turn.noneUsable);
    }
    EXPECT_EQ(clock.Elapsed(), 0s);

    // Their rests over, a request tries each of them once, then gives up without waiting.
    clock.Advance(30s);
    const std::size_t first = pool.TakeForRequest(0s, nullptr, {}).proxy.value();
    pool.Failed(first, "connection refused");
    const std::size_t second = pool.TakeForRequest(0s, nullptr, {first}).proxy.value();
    EXPECT_NE(second, first);
    pool.Failed(second, "connection refused");
    EXPECT_TRUE(pool.TakeForRequest(0s, nullptr, {first, second}).noneUsable);
    EXPECT_EQ(clock.Elapsed(), 30s);

    // A proxy that comes back after its rest is used again, and the pool is no longer failing.
    clock.Advance(60s);
    const std::size_t back = pool.TakeForRequest(0s, nullptr, {}).proxy.value();
    pool.Succeeded(back);
    EXPECT_FALSE(pool.AllFailed());
    EXPECT_EQ(pool.TakeForRequest(0s, nullptr, {}).proxy, back == 0 ? 1u : 0u);
}

TEST(ProxyPool, AnAnswerThroughAnyProxyEndsTheRowOfFailures)
{
    struct Case {
        const char* name;
        void (*answer)(ProxyPool&, std::size_t);
    } cases[] = {
        {"a page", [](ProxyPool& pool, std::size_t proxy) { pool.Succeeded(proxy); }},
        {"the verification page", [](ProxyPool& pool, std::size_t proxy) { pool.Blocked(proxy, 60s); }},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        ProxyPool pool(Proxies(3), clock);
        EXPECT_FALSE(pool.AllFailed()) << c.name;
        pool.Failed(0, "connection refused");
        pool.Failed(1, "connection refused");
        c.answer(pool, 2);
        pool.Failed(2, "connection refused"); // the others failed before the answer: not in a row
        EXPECT_FALSE(pool.AllFailed()) << c.name;
        pool.Failed(0, "connection refused");
        pool.Failed(1, "connection refused");
        EXPECT_TRUE(pool.AllFailed()) << c.name;
    }
    ManualClock clock;
    EXPECT_FALSE(ProxyPool({}, clock).AllFailed());
}

TEST(ProxyPool, FailuresOfRequestsUnderWayDuringARestDoNotLengthenIt)
{
    // Four requests went out through the proxy before it failed; all four fail.
    ManualClock clock;
    ProxyPool pool(Proxies(1), clock, RestPolicy{30s, 300s});
    for (int i = 0; i < 4; ++i)
        pool.Failed(0, "connection refused");
    pool.Take(0s, nullptr);
    EXPECT_EQ(clock.Elapsed(), 30s);
    EXPECT_EQ(pool.Troubled().at(0).failures, 4);
}

TEST(ProxyPool, ABlockedRestDoesNotShortenALongerOne)
{
    ManualClock clock;
    ProxyPool pool(Proxies(1), clock, RestPolicy{300s, 300s});
    pool.Failed(0, "proxy error");
    pool.Blocked(0, 60s);
    pool.Take(0s, nullptr);
    EXPECT_EQ(clock.Elapsed(), 300s);
}

TEST(ProxyPool, NamesTheTroubledProxiesMaskedWithTheirLastFailure)
{
    ManualClock clock;
    ProxyPool pool(Proxies(3), clock);
    pool.Failed(2, "connection refused");
    pool.Failed(2, "proxy refused the password");
    pool.Blocked(0, 60s);
    pool.Succeeded(1);
    const std::vector<ProxyTrouble> troubled = pool.Troubled();
    ASSERT_EQ(troubled.size(), 2u);
    EXPECT_EQ(troubled[0].address, "http://u:***@10.0.0.0:3128");
    EXPECT_EQ(troubled[0].failures, 0);
    EXPECT_EQ(troubled[0].blocks, 1);
    EXPECT_EQ(troubled[1].address, "http://u:***@10.0.0.2:3128");
    EXPECT_EQ(troubled[1].failures, 2);
    EXPECT_EQ(troubled[1].lastFailure, "proxy refused the password");
}

TEST(ProxyPool, AStoppedTakeGivesNoProxy)
{
    ManualClock clock;
    ProxyPool pool(Proxies(2), clock);
    tasks::CancelToken stop;
    stop.Cancel();
    EXPECT_FALSE(pool.Take(0s, &stop));
    EXPECT_FALSE(ProxyPool({}, clock).Take(0s, nullptr));
}

TEST(ProxyPool, StopEndsAWaitForARestingProxy)
{
    // The real clock: the rest is ten minutes, the stop comes while the turn waits for it.
    ProxyPool pool(Proxies(1), SystemClock());
    pool.Blocked(0, 600s);
    tasks::CancelToken stop;
    std::optional<std::size_t> taken = 0;
    std::thread waiter([&] { taken = pool.Take(0s, &stop); });
    stop.Cancel();
    waiter.join();
    EXPECT_FALSE(taken);
}

TEST(ProxyPool, ThreadsTakingTurnsAtOnceKeepTheIntervalOfEachProxy)
{
    // The real clock and four threads: only lower bounds are checked. Three turns of one
    // proxy cannot end before two intervals have passed.
    ProxyPool pool(Proxies(2), SystemClock());
    const TimePoint start = SystemClock().Now();
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::map<std::size_t, int> turns;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                const std::size_t proxy = pool.Take(20ms, nullptr).value();
                pool.Succeeded(proxy);
                EXPECT_EQ(pool.UsableCount(), 2u);
                const std::lock_guard lock(mutex);
                ++turns[proxy];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(turns[0] + turns[1], 12);
    // Twelve turns of two proxies: one of them took at least six, five intervals after its first.
    EXPECT_GE(Since(start, SystemClock().Now()), 100ms);
}

} // namespace
} // namespace pellorin::proxy
