#pragma once

#include "history/HistoryStore.h"
#include "history/SqliteHistoryStore.h"

#include <memory>
#include <string>

namespace pellorin::shared {

// The rank history at storeUrlOrPath: the shared store on PostgreSQL for a postgresql:// or
// postgres:// address in libpq's form, else the SQLite file at that path (the default file when
// empty). Throws a HistoryError when it cannot be used: Unreached for a shared store whose address
// is wrong, whose server cannot be reached or which refused the login (never with its password).
std::unique_ptr<history::HistoryStore> OpenHistoryStore(const std::string& storeUrlOrPath);

// The same for reading only: none when the SQLite file does not exist yet (an empty history, and no
// file is made for it).
std::unique_ptr<history::HistoryStore> OpenHistoryStoreToRead(const std::string& storeUrlOrPath);

// The history a front records in, or why it cannot be used (store null then).
history::OpenedHistory OpenHistory(const std::string& storeUrlOrPath);

// Whether the address names the shared store rather than a file.
bool IsSharedStore(const std::string& storeUrlOrPath);

} // namespace pellorin::shared
