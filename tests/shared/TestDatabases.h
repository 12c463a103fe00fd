#pragma once

// A PostgreSQL server of the test program's own, started when a test first asks for it and stopped
// when the program ends, and an empty database of the test's own on it.
#include "postgres/PgConnection.h"
#include "support/PostgresServer.h"

#include <memory>
#include <string>

namespace pellorin::shared::test {

using pellorin::test::PostgresServer;

inline PostgresServer& Server()
{
    static const std::unique_ptr<PostgresServer> server = std::make_unique<PostgresServer>();
    return *server;
}

// A new empty database; its address with the test user's password.
inline std::string FreshDatabase()
{
    static int count = 0;
    const std::string name = "t_" + std::to_string(++count);
    postgres::PgConnection admin(Server().Url());
    admin.Execute("DROP DATABASE IF EXISTS " + name);
    admin.Execute("CREATE DATABASE " + name);
    return Server().Url(PostgresServer::kUser, PostgresServer::kPassword, name);
}

} // namespace pellorin::shared::test
