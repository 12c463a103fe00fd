#include "postgres/PgConnection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace pellorin::postgres {

namespace {

std::string Trimmed(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// How a failed connection attempt failed, from libpq's words: it gives no code for them.
PgError::Kind KindOfConnectFailure(const std::string& message)
{
    for (const char* login : {"password authentication failed", "no password supplied", "authentication failed",
             "role \"", "password is required"}) {
        if (message.find(login) != std::string::npos)
            return PgError::Kind::Login;
    }
    return PgError::Kind::Unreached;
}

} // namespace

PgResult::PgResult(pg_result* result)
    : m_result(result)
{
}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

PgResult::PgResult(PgResult&& other) noexcept
    : m_result(other.m_result)
{
    other.m_result = nullptr;
}

int PgResult::Rows() const
{
    return PQntuples(m_result);
}

bool PgResult::IsNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::int64_t PgResult::Int(int row, int column) const
{
    return std::strtoll(PQgetvalue(m_result, row, column), nullptr, 10);
}

std::string PgResult::Text(int row, int column) const
{
    return std::string(PQgetvalue(m_result, row, column), static_cast<std::size_t>(PQgetlength(m_result, row, column)));
}

std::string PgResult::Bytes(int row, int column) const
{
    std::size_t length = 0;
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, row, column)), &length);
    if (!bytes)
        throw PgError(PgError::Kind::Statement, "cannot read a bytea value");
    std::string out(reinterpret_cast<const char*>(bytes), length);
    PQfreemem(bytes);
    return out;
}

long long PgResult::Affected() const
{
    return std::strtoll(PQcmdTuples(m_result), nullptr, 10);
}

PgConnection::PgConnection(const std::string& url, const std::string& applicationName)
    : m_url(url)
    , m_applicationName(applicationName)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (!options || !IsPostgresUrl(url)) {
        std::string why = error ? Trimmed(error) : "it does not start with postgresql://";
        // libpq quotes the address it could not read, password and all.
        const std::string masked = WithoutPassword(url);
        for (std::size_t at = why.find(url); !url.empty() && at != std::string::npos; at = why.find(url, at + masked.size()))
            why.replace(at, url.size(), masked);
        if (error)
            PQfreemem(error);
        if (options)
            PQconninfoFree(options);
        throw PgError(PgError::Kind::BadUrl, "not a PostgreSQL address (" + why + "): " + WithoutPassword(url));
    }
    PQconninfoFree(options);
    Connect();
}

PgConnection::~PgConnection()
{
    if (m_connection)
        PQfinish(m_connection);
}

void PgConnection::Connect()
{
    if (m_connection)
        PQfinish(m_connection);
    // The address first, then what this program sets: a later keyword wins over the address's own.
    const char* keywords[] = {"dbname", "application_name", "connect_timeout", "client_encoding", nullptr};
    const char* values[] = {m_url.c_str(), m_applicationName.c_str(), "10", "UTF8", nullptr};
    m_connection = PQconnectdbParams(keywords, values, /*expand_dbname=*/1);
    if (!m_connection)
        throw PgError(PgError::Kind::Unreached, "out of memory connecting to " + WithoutPassword(m_url));
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // A failed connection is still libpq's to free: a constructor that throws runs no destructor.
        const std::string message = Trimmed(PQerrorMessage(m_connection));
        PQfinish(m_connection);
        m_connection = nullptr;
        throw PgError(KindOfConnectFailure(message), message);
    }
    // The server's notices ("already exists, skipping") are no news to a user: libpq would print them.
    PQsetNoticeProcessor(m_connection, [](void*, const char*) { }, nullptr);
}

bool PgConnection::IsOk() const
{
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

void PgConnection::Reconnect()
{
    Connect();
}

PgResult PgConnection::Execute(std::string_view sql, std::initializer_list<PgParam> params)
{
    return Execute(sql, std::vector<PgParam>(params));
}

PgResult PgConnection::Execute(std::string_view sql, const std::vector<PgParam>& params)
{
    if (!IsOk())
        throw PgError(PgError::Kind::Lost, "the connection to the database is lost");
    const std::string statement(sql);
    pg_result* result = nullptr;
    if (params.empty()) {
        result = PQexec(m_connection, statement.c_str());
    } else {
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const PgParam& p : params) {
            values.push_back(p.value ? p.value->data() : nullptr);
            lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
            formats.push_back(p.form == PgParam::Form::Bytes ? 1 : 0);
        }
        result = PQexecParams(m_connection, statement.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
            lengths.data(), formats.data(), /*resultFormat=*/0);
    }
    PgResult owned(result);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return owned;
    if (PQstatus(m_connection) != CONNECTION_OK)
        throw PgError(PgError::Kind::Lost, Trimmed(PQerrorMessage(m_connection)));
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    throw PgError(PgError::Kind::Statement, Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(m_connection)),
        state ? state : "");
}

void PgConnection::CopyIn(std::string_view sql, std::string_view rows)
{
    if (!IsOk())
        throw PgError(PgError::Kind::Lost, "the connection to the database is lost");
    const std::string statement(sql);
    PgResult start(PQexec(m_connection, statement.c_str()));
    auto fail = [&](const char* doing) {
        if (PQstatus(m_connection) != CONNECTION_OK)
            throw PgError(PgError::Kind::Lost, Trimmed(PQerrorMessage(m_connection)));
        throw PgError(PgError::Kind::Statement, std::string(doing) + ": " + Trimmed(PQerrorMessage(m_connection)));
    };
    if (PQresultStatus(start.m_result) != PGRES_COPY_IN)
        fail("the server refused the copy");
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; at < rows.size(); at += kChunk) {
        const std::string_view chunk = rows.substr(at, kChunk);
        if (PQputCopyData(m_connection, chunk.data(), static_cast<int>(chunk.size())) != 1)
            fail("sending the rows");
    }
    if (PQputCopyEnd(m_connection, nullptr) != 1)
        fail("ending the copy");
    bool failed = false;
    std::string message;
    std::string state;
    while (pg_result* result = PQgetResult(m_connection)) {
        PgResult owned(result);
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            failed = true;
            message = Trimmed(PQresultErrorMessage(result));
            const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            state = code ? code : "";
        }
    }
    if (failed) {
        if (PQstatus(m_connection) != CONNECTION_OK)
            throw PgError(PgError::Kind::Lost, message);
        throw PgError(PgError::Kind::Statement, message, state);
    }
}

void AppendCopyBytea(std::string& out, std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\\\x";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
}

PgTransaction::PgTransaction(PgConnection& connection)
    : m_connection(connection)
{
    m_connection.Execute("BEGIN");
}

PgTransaction::~PgTransaction()
{
    if (!m_open)
        return;
    try {
        if (m_connection.IsOk())
            m_connection.Execute("ROLLBACK");
    } catch (const PgError&) {
        // A broken connection has rolled back by itself.
    }
}

void PgTransaction::Commit()
{
    m_connection.Execute("COMMIT");
    m_open = false;
}

} // namespace pellorin::postgres
