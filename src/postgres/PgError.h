#pragma once

#include <stdexcept>
#include <string>

namespace pellorin::postgres {

// Why the shared database cannot be used. The fronts turn it into a message: the first three end a
// program at its start (exit status 2), a Lost connection is reconnected during work.
class PgError : public std::runtime_error {
public:
    enum class Kind {
        BadUrl,    // the address is not a PostgreSQL address in libpq's form
        Login,     // the server refused the user name or password
        Unreached, // no server there, or no such database
        Lost,      // the connection broke during work
        Statement, // the server refused a statement
    };

    PgError(Kind kind, std::string message, std::string sqlState = {})
        : std::runtime_error(std::move(message))
        , m_kind(kind)
        , m_sqlState(std::move(sqlState))
    {
    }

    Kind kind() const { return m_kind; }
    // The server's five-character code of a refused statement ("40001" for a serialization failure).
    const std::string& SqlState() const { return m_sqlState; }

private:
    Kind m_kind;
    std::string m_sqlState;
};

// Whether an address is a PostgreSQL address (postgresql:// or postgres://) rather than a file.
bool IsPostgresUrl(const std::string& address);

// The address with its password replaced by "***", for messages.
std::string WithoutPassword(const std::string& url);

} // namespace pellorin::postgres
