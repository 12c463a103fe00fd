#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellorin::outcome {

// What kind of page a keyword's search request brought back.
enum class PageStatus : std::uint8_t {
    Unread,       // no page yet: the row's task has not read one (or never ran)
    Results,      // a result page: it has result blocks
    NoResults,    // the engine says it found nothing ("很抱歉，没有找到")
    Blocked,      // the engine's verification page: it is limiting this address
    Failed,       // the request brought no bytes
    Unrecognised, // bytes, but none of the above
};

// Why a request brought no page (a Failed status); None for every other status.
enum class FailureReason : std::uint8_t {
    None,
    Timeout,  // the server took too long to connect or to answer
    Connect,  // no connection: the name did not resolve, or the server refused
    Tls,      // the secure connection failed
    TooLarge, // the answer was longer than a result page can be
    Empty,    // the server answered, with no bytes
    Proxy,    // the proxy failed
    Network,  // any other failure: a reset, a cut-off answer, endless redirects
    NoUsableProxy, // every proxy of the run was failing: the request was never sent
};

// What a keyword's search request came to: the page's status and, for a failed request, why.
struct PageOutcome {
    PageStatus status = PageStatus::Unread;
    FailureReason reason = FailureReason::None;

    constexpr PageOutcome() = default;
    // Not explicit: a status alone is an outcome without a reason.
    constexpr PageOutcome(PageStatus pageStatus, FailureReason failureReason = FailureReason::None)
        : status(pageStatus)
        , reason(failureReason)
    {
    }
    friend bool operator==(const PageOutcome&, const PageOutcome&) = default;
};

// The page status as one word for machine-readable output: "ok", "none", "blocked", "failed" or
// "unrecognised"; "" for Unread.
std::string_view PageStatusWord(PageStatus status);

// The failure reason as one word for machine-readable output: "timeout", "connect", "tls",
// "too-large", "empty", "proxy", "network" or "no-usable-proxy"; "" for None.
std::string_view FailureReasonWord(FailureReason reason);

// Whether a keyword with this status got no result page to read a rank from: its "-" then
// says nothing about the site.
constexpr bool IsMissingResultPage(PageStatus status)
{
    return status == PageStatus::Blocked || status == PageStatus::Failed || status == PageStatus::Unrecognised;
}

// How many keywords got each status.
class PageStatusCounts {
public:
    void Add(PageStatus status) { ++m_counts[static_cast<std::size_t>(status)]; }
    int operator[](PageStatus status) const { return m_counts[static_cast<std::size_t>(status)]; }
    // Keywords that got no result page.
    int Missing() const
    {
        return (*this)[PageStatus::Blocked] + (*this)[PageStatus::Failed] + (*this)[PageStatus::Unrecognised];
    }

private:
    std::array<int, static_cast<std::size_t>(PageStatus::Unrecognised) + 1> m_counts{};
};

} // namespace pellorin::outcome
