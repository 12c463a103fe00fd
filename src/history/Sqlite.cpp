/*
 * Wraps the SQLite C API. A Connection owns the database handle, Statements prepared on it bind
 * parameters and step through rows, and WriteTransaction puts writes between BEGIN IMMEDIATE and
 * COMMIT, or ROLLBACK when left. Failures in executing, preparing and stepping go through Fail,
 * which turns the result code into a HistoryError whose kind KindOf picks.
 */
#include "history/Sqlite.h"

#include <sqlite3.h>

namespace pellorin::history::sqlite {

HistoryError::Kind KindOf(int resultCode)
{
    // Extended result codes are switched on when the connection opens, so the low byte is taken to
    // get the primary code. Example: SQLITE_IOERR_READ (266) masks to SQLITE_IOERR (10) and gives
    // Unreadable.
    switch (resultCode & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
        return HistoryError::Kind::Corrupt;
    case SQLITE_FULL:
        return HistoryError::Kind::Full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HistoryError::Kind::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_AUTH:
        return HistoryError::Kind::Unreadable;
    default:
        return HistoryError::Kind::Other;
    }
}

void Fail(sqlite3* db, int resultCode, std::string_view doing)
{
    // With a handle, SQLite's message for its latest failure on that handle is used; without one,
    // only the generic text for the code.
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
    throw HistoryError(KindOf(resultCode), std::string(doing) + ": " + reason);
}

Connection::Connection(const std::string& path, bool create)
{
    // NOMUTEX drops SQLite's own locking of the connection; the store above serialises its calls
    // instead, through Guarded.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int result = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (result != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even when it fails. It is closed here because a
        // constructor that throws runs no destructor.
        std::string reason = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(result);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw HistoryError(KindOf(result), "cannot open: " + reason);
    }
    // From here on, failures report extended codes, which KindOf masks back to their primary code.
    sqlite3_extended_result_codes(m_db, 1);
}

Connection::~Connection()
{
    sqlite3_close(m_db);
}

void Connection::Execute(const char* sql, std::string_view doing)
{
    int result = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        Fail(m_db, result, doing);
}

bool Connection::IsReadOnly() const
{
    // A file asked for read-write can still open read-only, for instance when the system forbids
    // writing it; this is known only after opening.
    return sqlite3_db_readonly(m_db, "main") == 1;
}

std::int64_t Connection::LastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

Statement::Statement(Connection& connection, const char* sql)
    : m_connection(connection)
    , m_sql(sql)
{
    // A length of -1 lets SQLite read the SQL up to its terminating zero.
    int result = sqlite3_prepare_v2(connection.Handle(), sql, -1, &m_statement, nullptr);
    if (result != SQLITE_OK)
        Fail(connection.Handle(), result, "reading the history");
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement& Statement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

Statement& Statement::Bind(int index, std::string_view bytes)
{
    // An empty blob must not be bound as NULL: give SQLite a pointer that is never null.
    static const char empty = 0;
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's string may go away
    // before the statement runs.
    sqlite3_bind_blob64(m_statement, index, bytes.empty() ? &empty : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
    return *this;
}

Statement& Statement::Bind(int index, const std::optional<std::int64_t>& value)
{
    // An empty optional binds NULL, as for the ended time of a check that has not ended.
    return value ? Bind(index, *value) : BindNull(index);
}

bool Statement::Step()
{
    int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The statement is reset before throwing so that the cached statement can be bound and stepped
    // again by the next call.
    sqlite3_reset(m_statement);
    Fail(m_connection.Handle(), result, "using the history");
}

void Statement::Run()
{
    // Any rows are discarded; Reset then readies the statement and clears its bindings for the
    // next use.
    while (Step()) {
    }
    Reset();
}

void Statement::Reset()
{
    sqlite3_reset(m_statement);
    // Clearing makes every parameter NULL again, so a parameter the next use leaves unbound does
    // not keep an old value.
    sqlite3_clear_bindings(m_statement);
}

std::int64_t Statement::Int(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::optional<std::int64_t> Statement::OptionalInt(int column) const
{
    if (IsNull(column))
        return std::nullopt;
    return Int(column);
}

std::string Statement::Bytes(int column) const
{
    const void* data = sqlite3_column_blob(m_statement, column);
    int size = sqlite3_column_bytes(m_statement, column);
    // SQLite gives a null pointer for a NULL column and for an empty blob; both come back as an
    // empty string.
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

bool Statement::IsNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

WriteTransaction::WriteTransaction(Connection& connection)
    : m_connection(connection)
{
    // IMMEDIATE takes the write lock at the start, so a file held by another writer fails here,
    // after the busy time-out, rather than partway through the writes.
    m_connection.Execute("BEGIN IMMEDIATE", "writing the history");
}

WriteTransaction::~WriteTransaction()
{
    // SQLite may have rolled back already (a full disk does): then there is nothing to end.
    if (m_open && !sqlite3_get_autocommit(m_connection.Handle()))
        sqlite3_exec(m_connection.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::Commit()
{
    // m_open is cleared only after COMMIT succeeds; a COMMIT that throws leaves it set, so the
    // destructor rolls back.
    m_connection.Execute("COMMIT", "writing the history");
    m_open = false;
}

} // namespace pellorin::history::sqlite
