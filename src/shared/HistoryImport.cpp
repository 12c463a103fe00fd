#include "shared/HistoryImport.h"

#include "history/SqliteHistoryStore.h"
#include "postgres/PgError.h"
#include "shared/PostgresHistoryStore.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <system_error>

namespace pellorin::shared {

namespace {

// FNV-1a: a short key that stays the same on every machine and version of the program.
std::uint64_t Fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// What tells a check of a file from every other: its id there, when it started, and how it ran.
std::string SourceKey(const history::Check& check)
{
    std::string what = std::to_string(check.id) + '\n' + std::to_string(check.started) + '\n' +
        std::to_string(static_cast<int>(check.mode)) + '\n' + check.searchBase + '\n' + check.settings;
    for (const history::Text& site : check.sites)
        what += '\n' + site;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(what)));
    return "sqlite:" + std::to_string(check.id) + ":" + std::to_string(check.started) + ":" + hex;
}

} // namespace

ImportCounts ImportHistoryFile(const std::filesystem::path& file, const std::string& url)
{
    std::error_code missing;
    if (!std::filesystem::exists(file, missing))
        throw history::HistoryError(history::HistoryError::Kind::Unreadable, file.string() + ": no such file");
    if (!postgres::IsPostgresUrl(url))
        throw history::HistoryError(history::HistoryError::Kind::Unreached,
            "the history is imported into a shared store: give its postgresql:// address, not " + url);
    history::SqliteHistoryStore from(file);
    PostgresHistoryStore to(url);

    // The file's rows by check: every result belongs to a site of its check.
    std::map<history::CheckId, std::vector<history::Result>> resultsOfCheck;
    for (const history::Text& site : from.Sites()) {
        for (const history::KeywordSeries& series : from.Series(site, std::nullopt)) {
            for (const history::SeriesPoint& point : series.points)
                resultsOfCheck[point.check].push_back(
                    {series.keyword, site, point.rank, point.landingPage, point.page, point.time});
        }
    }
    ImportCounts counts;
    for (const history::Check& check : from.Checks()) {
        const std::vector<history::Result>& results = resultsOfCheck[check.id];
        if (to.ImportCheck(check, results, SourceKey(check))) {
            ++counts.checks;
            counts.results += static_cast<long long>(results.size());
        } else {
            ++counts.already;
        }
    }
    return counts;
}

} // namespace pellorin::shared
