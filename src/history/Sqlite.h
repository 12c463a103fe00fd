#pragma once

#include "history/HistoryError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace pellorin::history::sqlite {

// The kind of failure an SQLite result code stands for.
HistoryError::Kind KindOf(int resultCode);

// Throws a HistoryError for resultCode, naming what was being done and SQLite's own words.
[[noreturn]] void Fail(sqlite3* db, int resultCode, std::string_view doing);

// A connection, closed on destruction.
class Connection {
public:
    // Opens (and, with create, makes) the file; throws a HistoryError when it cannot.
    Connection(const std::string& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Execute(const char* sql, std::string_view doing);
    bool IsReadOnly() const;
    std::int64_t LastInsertId() const;
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement. Parameters are numbered from 1, columns from 0; texts are bound as
// blobs, so that GBK bytes are kept as they are.
class Statement {
public:
    Statement(Connection& connection, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view bytes);
    Statement& BindNull(int index);
    Statement& Bind(int index, const std::optional<std::int64_t>& value);

    // Steps once: true while it gives a row.
    bool Step();
    // Steps to the end; for statements that give no row.
    void Run();
    void Reset();

    std::int64_t Int(int column) const;
    std::optional<std::int64_t> OptionalInt(int column) const;
    std::string Bytes(int column) const;
    bool IsNull(int column) const;

private:
    Connection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_sql;
};

// BEGIN IMMEDIATE … COMMIT: takes the write lock at once (waiting up to the busy time-out), and
// rolls back when left without Commit().
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void Commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

} // namespace pellorin::history::sqlite
