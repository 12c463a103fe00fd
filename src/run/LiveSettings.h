#pragma once

#include "run/RunPlan.h"

#include <chrono>
#include <optional>

namespace pellorin::run {

// The settings a run reads while it goes on, so that a change the user makes during a run
// takes effect: the window gives its controls' current values, other front ends the plan's.
class LiveSettings {
public:
    virtual ~LiveSettings() = default;

    // Read by the run before each submission's interval, on the thread that drives the run.
    virtual std::chrono::milliseconds Interval() = 0;
    // Read by the run after each interval; none when the smart wait is off.
    virtual std::optional<run::SmartWait> SmartWait() = 0;
    // Read by query tasks, on their own threads, several at once: whether a ranked row gets
    // its landing page (at every attempt), and the single site (when a task ranks it).
    virtual bool LandingPagesWanted() = 0;
    virtual Text SiteDomain() = 0;
};

// The plan's values, for the whole run.
class FixedSettings final : public LiveSettings {
public:
    explicit FixedSettings(const RunPlan& plan)
        : m_interval(plan.interval)
        , m_smartWait(plan.smartWait)
        , m_landingPages(plan.landingPages)
        , m_site(plan.site)
    {
    }

    std::chrono::milliseconds Interval() override { return m_interval; }
    std::optional<run::SmartWait> SmartWait() override { return m_smartWait; }
    bool LandingPagesWanted() override { return m_landingPages; }
    Text SiteDomain() override { return m_site; }

private:
    const std::chrono::milliseconds m_interval;
    const std::optional<run::SmartWait> m_smartWait;
    const bool m_landingPages;
    const Text m_site;
};

} // namespace pellorin::run
