/*
 * Picks where the rank history lives from one string. An address that postgres::IsPostgresUrl
 * accepts opens the shared PostgreSQL store. Anything else is a SQLite path, and an empty string
 * means the default file. The reading opener and OpenHistory both end in OpenHistoryStore.
 */
#include "shared/OpenHistoryStore.h"

#include "postgres/PgError.h"
#include "shared/PostgresHistoryStore.h"

#include <filesystem>
#include <system_error>

namespace pellorin::shared {

bool IsSharedStore(const std::string& storeUrlOrPath)
{
    return postgres::IsPostgresUrl(storeUrlOrPath);
}

std::unique_ptr<history::HistoryStore> OpenHistoryStore(const std::string& storeUrlOrPath)
{
    if (IsSharedStore(storeUrlOrPath))
        return std::make_unique<PostgresHistoryStore>(storeUrlOrPath);
    return std::make_unique<history::SqliteHistoryStore>(
        storeUrlOrPath.empty() ? history::DefaultHistoryPath() : std::filesystem::path(storeUrlOrPath));
}

std::unique_ptr<history::HistoryStore> OpenHistoryStoreToRead(const std::string& storeUrlOrPath)
{
    if (!IsSharedStore(storeUrlOrPath)) {
        const std::filesystem::path path =
            storeUrlOrPath.empty() ? history::DefaultHistoryPath() : std::filesystem::path(storeUrlOrPath);
        std::error_code missing;
        // The error_code overload does not throw, so an unreadable path counts as missing and
        // gives no store rather than an exception.
        if (!std::filesystem::exists(path, missing))
            return nullptr;
    }
    return OpenHistoryStore(storeUrlOrPath);
}

history::OpenedHistory OpenHistory(const std::string& storeUrlOrPath)
{
    history::OpenedHistory opened;
    try {
        opened.store = OpenHistoryStore(storeUrlOrPath);
    } catch (const history::HistoryError& error) {
        // Only a HistoryError is caught here; it becomes the returned problem and opened.store
        // stays null.
        opened.problem = error;
    }
    return opened;
}

} // namespace pellorin::shared
