#pragma once

#include "history/HistoryStore.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pellorin::history {

namespace sqlite {
class Connection;
class Statement;
} // namespace sqlite

// The history in one SQLite file, shared by the window and the command line: WAL mode, so that
// readers never wait for a writer, and a busy time-out, so that two programs can write at once.
//
// Opening never overwrites or deletes a file: one that is not a history file, is damaged, cannot
// be read or written, or comes from a newer version of the program is refused with a HistoryError.
class SqliteHistoryStore final : public HistoryStore {
public:
    struct Options {
        int busyTimeoutMs = 10000;
        // A size limit in pages of the file (0: none). A full disk looks the same to SQLite, so
        // the tests use it to show what a full disk does.
        long long maxPageCount = 0;
    };

    // Opens path, making it and its folder when they do not exist.
    explicit SqliteHistoryStore(const std::filesystem::path& path);
    SqliteHistoryStore(const std::filesystem::path& path, Options options);
    ~SqliteHistoryStore() override;

    CheckId RecordCheck(const Check& check) override;
    void RecordResults(CheckId check, std::span<const Result> results) override;
    void EndCheck(CheckId check, UtcSeconds ended, CheckEnd end) override;
    std::vector<Check> Checks() override;
    std::optional<Check> LastCheckOfSite(std::string_view site) override;
    std::vector<Text> Sites() override;
    std::vector<Text> Keywords(std::string_view site) override;
    std::vector<KeywordSeries> Series(
        std::string_view site, std::optional<std::string_view> keyword, UtcSeconds since = 0) override;
    std::optional<PreviousRank> Previous(std::string_view site, std::string_view keyword, CheckId before) override;
    std::vector<std::optional<PreviousRank>> Previous(
        std::string_view site, std::span<const Text> keywords, CheckId before) override;

    const std::filesystem::path& Path() const { return m_path; }

private:
    struct Statements;

    void Open(Options options);
    // Runs work; a HistoryError leaving it names the file, and forgets the ids it may have cached.
    template<class Work>
    auto Guarded(Work work) -> decltype(work());
    // The id of the site or keyword that find finds by key, if there is one.
    std::optional<std::int64_t> IdOf(
        std::unordered_map<Text, std::int64_t>& cache, sqlite::Statement& find, const Text& key);
    // The ids of a site (by its SiteKey) and of a keyword; added when new and add is true.
    std::optional<std::int64_t> SiteId(std::string_view site, bool add);
    std::optional<std::int64_t> KeywordId(std::string_view keyword, bool add);
    Check ReadCheck(sqlite::Statement& row);
    std::optional<PreviousRank> PreviousLocked(std::int64_t siteId, std::string_view keyword, CheckId before);

    std::filesystem::path m_path;
    std::mutex m_mutex;
    std::unique_ptr<sqlite::Connection> m_connection;
    std::unique_ptr<Statements> m_statements;
    // Ids of sites (by key) and keywords are never changed once committed, so they can be kept here.
    std::unordered_map<Text, std::int64_t> m_siteIds;
    std::unordered_map<Text, std::int64_t> m_keywordIds;
};

// The history a front end records in: the store at path (the default path when empty), or why
// it cannot be used (store null then: the run goes on, nothing is recorded).
struct OpenedHistory {
    std::unique_ptr<HistoryStore> store;
    std::optional<HistoryError> problem;
};
OpenedHistory OpenHistory(const std::filesystem::path& path);

// The history file both programs use unless told otherwise: KorrimPellorin/history.sqlite in the
// user's data folder as QStandardPaths gives it ($XDG_DATA_HOME, or ~/.local/share).
std::filesystem::path DefaultHistoryPath();

} // namespace pellorin::history
