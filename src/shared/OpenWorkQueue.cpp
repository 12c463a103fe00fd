/*
 * Opens the work queue, which only a PostgreSQL address can hold. A connection failure becomes a
 * QueueError: Away when no server answers or the link is lost, Refused for anything else.
 */
#include "shared/OpenWorkQueue.h"

#include "postgres/PgError.h"
#include "shared/PostgresQueue.h"

namespace pellorin::shared {

std::unique_ptr<queue::WorkQueue> OpenWorkQueue(const std::string& address)
{
    if (!postgres::IsPostgresUrl(address))
        throw queue::QueueError(queue::QueueError::Kind::Refused,
            "the queue is kept in a shared PostgreSQL database: give a postgresql:// address");
    try {
        return std::make_unique<PostgresQueue>(address);
    } catch (const postgres::PgError& error) {
        const bool away = error.kind() == postgres::PgError::Kind::Unreached || error.kind() == postgres::PgError::Kind::Lost;
        // WithoutPassword keeps the address's password out of the thrown message.
        throw queue::QueueError(away ? queue::QueueError::Kind::Away : queue::QueueError::Kind::Refused,
            postgres::WithoutPassword(error.what()));
    }
}

} // namespace pellorin::shared
