#pragma once

#include "history/HistoryStore.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pellorin::postgres {
class PgConnection;
}

namespace pellorin::shared {

using history::Check;
using history::CheckId;
using history::Result;
using history::Text;

// Ids of sites (by their key) and keywords already in the tables: never changed once committed.
struct HistoryIds {
    std::unordered_map<Text, std::int64_t> sites;
    std::unordered_map<Text, std::int64_t> keywords;
};

// The rank history a team shares, in a PostgreSQL database (tables history_*), with the same
// meaning as the SQLite file: a site is one site whatever the case of its ASCII letters, texts
// keep their GBK bytes, a previous rank comes only from a check that had the engine's answer.
//
// Every member is one short transaction on the store's one connection, taken in turn under a
// mutex; a connection lost during work is made again once and the work done again (its lost
// transaction kept nothing) before a HistoryError tells the failure.
class PostgresHistoryStore final : public history::HistoryStore {
public:
    // Connects and makes or upgrades the tables. Throws a HistoryError: Unreached for a wrong
    // address, a refused login or no server (its message never holds the password), Newer for
    // tables of a newer version of the program.
    explicit PostgresHistoryStore(const std::string& url);
    ~PostgresHistoryStore() override;

    CheckId RecordCheck(const Check& check) override;
    void RecordResults(CheckId check, std::span<const Result> results) override;
    void EndCheck(CheckId check, history::UtcSeconds ended, history::CheckEnd end) override;
    std::vector<Check> Checks() override;
    std::optional<Check> LastCheckOfSite(std::string_view site) override;
    std::vector<Text> Sites() override;
    std::vector<Text> Keywords(std::string_view site) override;
    std::vector<history::KeywordSeries> Series(
        std::string_view site, std::optional<std::string_view> keyword, history::UtcSeconds since = 0) override;
    std::optional<history::PreviousRank> Previous(
        std::string_view site, std::string_view keyword, CheckId before) override;
    std::vector<std::optional<history::PreviousRank>> Previous(
        std::string_view site, std::span<const Text> keywords, CheckId before) override;

    // Records a check of another history with its results, in one transaction, unless a check of
    // the same sourceKey is here already. Returns whether it was recorded.
    bool ImportCheck(const Check& check, std::span<const Result> results, const std::string& sourceKey);

    // The address, its password masked: for messages.
    const std::string& Name() const { return m_name; }

private:
    template <typename Work>
    auto Guarded(Work work);

    std::string m_name;
    std::mutex m_mutex;
    std::unique_ptr<postgres::PgConnection> m_connection;
    HistoryIds m_ids;
};

// Records a check on a caller's connection inside the caller's open transaction (a run put into the
// work queue), as PostgresHistoryStore::RecordCheck does; returns its id. Throws a PgError.
CheckId RecordCheckIn(postgres::PgConnection& connection, const Check& check);
// Says how and when a check ended, on a caller's connection. Throws a PgError.
void EndCheckIn(postgres::PgConnection& connection, CheckId check, history::UtcSeconds ended, history::CheckEnd end);

// Records results of check on a caller's connection inside the caller's open transaction (a job's
// completion in the work queue, say), as PostgresHistoryStore::RecordResults does. Throws a PgError.
void RecordResultsIn(postgres::PgConnection& connection, CheckId check, std::span<const Result> results);

} // namespace pellorin::shared
