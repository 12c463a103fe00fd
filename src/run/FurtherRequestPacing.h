#pragma once

#include <atomic>
#include <chrono>

namespace pellorin::run {

// What a run shares with its tasks about the requests for result pages past a keyword's
// first: the interval as the run last read it, and how many such requests there were, which
// count toward the smart wait as the run's own requests do. Any thread.
class FurtherRequestPacing {
public:
    void SetInterval(std::chrono::milliseconds interval) { m_interval.store(interval.count()); }
    std::chrono::milliseconds Interval() const { return std::chrono::milliseconds(m_interval.load()); }
    void Add() { m_count.fetch_add(1); }
    long long Count() const { return m_count.load(); }

private:
    std::atomic<long long> m_interval{0};
    std::atomic<long long> m_count{0};
};

} // namespace pellorin::run
