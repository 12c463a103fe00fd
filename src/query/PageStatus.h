#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellorin::query {

class ResultPage;

// What kind of page a keyword's search request brought back.
enum class PageStatus : std::uint8_t {
    Unread,       // no page yet: the row's task has not read one (or never ran)
    Results,      // a result page: it has result blocks
    NoResults,    // the engine says it found nothing ("很抱歉，没有找到")
    Blocked,      // the engine's verification page: it is limiting this address
    Failed,       // the request brought no bytes
    Unrecognised, // bytes, but none of the above
};

// The page status as one word for machine-readable output: "ok", "none", "blocked", "failed" or
// "unrecognised"; "" for Unread.
std::string_view PageStatusWord(PageStatus status);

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

// Whether a page leads to the engine's verification page: it names wappass.baidu.com,
// "百度安全验证" or antispider (ASCII letter case ignored). Takes GBK texts.
bool MentionsVerification(std::string_view text);

// Whether a redirect address leads to the engine's verification page, judged by its host
// (wappass.baidu.com, seccaptcha.baidu.com) and its path, which may name those hosts or
// antispider. Never by its query or fragment: the engine repeats the search words there.
bool IsVerificationAddress(std::string_view address);

// The status of a fetched page; redirect is where the answer that brought it pointed ("" when
// it was no redirect).
PageStatus ClassifyPage(const ResultPage& page, std::string_view redirect);

} // namespace pellorin::query
