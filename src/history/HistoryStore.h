#pragma once

#include "history/HistoryError.h"
#include "history/HistoryRecords.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pellorin::history {

// Where checks and their results are kept. SQLite on a local file is the one kept today
// (SqliteHistoryStore) by default; a team shares one on a PostgreSQL server (shared/PostgresHistoryStore).
//
// Every member may be called from any thread (a store serialises its own work) and throws a
// HistoryError when the history cannot be read or written. A site is one site whatever the case
// of its ASCII letters (SiteKey); it is shown as it was first written.
class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Records a check (its id is ignored) and returns the id given to it.
    virtual CheckId RecordCheck(const Check& check) = 0;
    // Records results of a check, all or none.
    virtual void RecordResults(CheckId check, std::span<const Result> results) = 0;
    // Says how and when a check ended.
    virtual void EndCheck(CheckId check, UtcSeconds ended, CheckEnd end) = 0;

    // The checks, oldest first, with their result counts.
    virtual std::vector<Check> Checks() = 0;
    // The most recent check that has results of site or names site, if any.
    virtual std::optional<Check> LastCheckOfSite(std::string_view site) = 0;
    // The sites that have results, in the order of their first result.
    virtual std::vector<Text> Sites() = 0;
    // The keywords that have results for site, in the order of their first check.
    virtual std::vector<Text> Keywords(std::string_view site) = 0;

    // The rows of site and keyword (every keyword of the site when keyword is none) done at
    // since or later, oldest check first; keywords in the order of their first check there.
    virtual std::vector<KeywordSeries> Series(
        std::string_view site, std::optional<std::string_view> keyword, UtcSeconds since = 0)
        = 0;

    // The most recent row of site and keyword in a check before the check given whose page was the
    // engine's answer (IsAnswered): a blocked or failed row in between is passed over.
    virtual std::optional<PreviousRank> Previous(std::string_view site, std::string_view keyword, CheckId before) = 0;
    // The same for many keywords at once, in their order.
    virtual std::vector<std::optional<PreviousRank>> Previous(
        std::string_view site, std::span<const Text> keywords, CheckId before)
        = 0;
};

} // namespace pellorin::history
