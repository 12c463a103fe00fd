#pragma once

#include "postgres/PgError.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace pellorin::postgres {

// A parameter of a statement: bytes sent as they are (bytea, or a text the server reads), or NULL.
struct PgParam {
    enum class Form { Text, Bytes };
    std::optional<std::string> value;
    Form form = Form::Text;

    PgParam(std::nullopt_t) { }
    PgParam(std::int64_t number)
        : value(std::to_string(number))
    {
    }
    PgParam(int number)
        : value(std::to_string(number))
    {
    }
    PgParam(bool flag)
        : value(flag ? "t" : "f")
    {
    }
    PgParam(const char* text)
        : value(text)
    {
    }
    // Bytes of a bytea column: the program's GBK texts keep every byte.
    static PgParam Bytes(std::string_view bytes)
    {
        PgParam p(std::nullopt);
        p.value = std::string(bytes);
        p.form = Form::Bytes;
        return p;
    }
    static PgParam Text(std::string_view text)
    {
        PgParam p(std::nullopt);
        p.value = std::string(text);
        return p;
    }
};

// The rows a statement gave, in libpq's text form; columns from 0.
class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult& operator=(PgResult&&) = delete;
    PgResult(const PgResult&) = delete;

    int Rows() const;
    bool IsNull(int row, int column) const;
    std::int64_t Int(int row, int column) const;
    std::string Text(int row, int column) const;
    // A bytea column's bytes.
    std::string Bytes(int row, int column) const;
    // The number of rows an UPDATE, INSERT or DELETE touched.
    long long Affected() const;

private:
    friend class PgConnection;
    pg_result* m_result;
};

// One connection to the server. Not for two threads at once.
class PgConnection {
public:
    // Connects; throws a PgError (BadUrl, Login or Unreached) when it cannot. applicationName is shown
    // in the server's pg_stat_activity.
    explicit PgConnection(const std::string& url, const std::string& applicationName = "pellorin");
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement (several only without parameters); throws a PgError: Lost when the connection
    // broke, Statement when the server refused it.
    PgResult Execute(std::string_view sql, std::initializer_list<PgParam> params = {});
    PgResult Execute(std::string_view sql, const std::vector<PgParam>& params);

    // COPY … FROM STDIN: sends the rows (in COPY's text form, each ending in '\n') and ends the copy;
    // throws as Execute does.
    void CopyIn(std::string_view sql, std::string_view rows);

    // Runs work(*this), connecting first if the connection broke; when it was lost during work, connects
    // again and runs work once more (a server restarted meanwhile takes it), after beforeRetry. Work
    // must be transactions of its own: a lost one kept nothing. Throws what the last try threw.
    template <typename Work>
    auto Reconnecting(Work work, const std::function<void()>& beforeRetry = {})
    {
        try {
            if (!IsOk())
                Reconnect();
            return work(*this);
        } catch (const PgError& error) {
            if (error.kind() != PgError::Kind::Lost)
                throw;
        }
        if (beforeRetry)
            beforeRetry();
        Reconnect();
        return work(*this);
    }

    // Whether the connection still stands; a broken one may be given another try with Reconnect().
    bool IsOk() const;
    // Connects again with the same address; throws as the constructor does.
    void Reconnect();

    const std::string& Url() const { return m_url; }

private:
    void Connect();

    std::string m_url;
    std::string m_applicationName;
    pg_conn* m_connection = nullptr;
};

// Appends a bytea value in COPY's text form (\\x and hex digits), for PgConnection::CopyIn.
void AppendCopyBytea(std::string& out, std::string_view bytes);

// BEGIN … COMMIT on a connection; rolled back when left without Commit().
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

private:
    PgConnection& m_connection;
    bool m_open = true;
};

} // namespace pellorin::postgres
