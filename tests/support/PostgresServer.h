#pragma once

// A real PostgreSQL server for tests, from Debian's postgresql-15 (scripts/setup.sh installs it): a cluster made
// with initdb in a temporary folder, listening on a Unix socket in that folder only (no TCP port), started and stopped
// by this object. Run as root (CI), the server runs as the postgres user through runuser, since PostgreSQL refuses to
// run as root; run as anyone else, it runs as that user. No system cluster or service is used or touched.
//
// The cluster asks for passwords (scram-sha-256) on its socket too, so that tests can log in wrongly: the superuser
// is kUser with kPassword.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellorin::test {

class PostgresServer {
public:
    static constexpr const char* kUser = "pellorin";
    static constexpr const char* kPassword = "s3cret-for-tests";
    static constexpr const char* kDatabase = "pellorin";

    // Makes the cluster and its database, and starts the server; throws with the tools' own words when it cannot.
    PostgresServer()
    {
        std::string folderTemplate = (std::filesystem::temp_directory_path() / "pellorin-pg-XXXXXX").string();
        if (::mkdtemp(folderTemplate.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder for PostgreSQL");
        m_folder = folderTemplate;
        ::chmod(m_folder.c_str(), 0755);
        const std::filesystem::path passwordFile = m_folder / "password";
        std::ofstream(passwordFile) << kPassword << "\n";
        if (::geteuid() == 0) {
            const passwd* postgres = ::getpwnam("postgres");
            if (!postgres)
                throw std::runtime_error("no postgres user: is postgresql-15 installed?");
            if (::chown(m_folder.c_str(), postgres->pw_uid, postgres->pw_gid) != 0 ||
                ::chown(passwordFile.c_str(), postgres->pw_uid, postgres->pw_gid) != 0)
                throw std::runtime_error("cannot hand the PostgreSQL folder to the postgres user");
        }
        Tool("initdb", {"-D", DataFolder(), "-U", kUser, "--pwfile=" + passwordFile.string(), "--auth=scram-sha-256",
                           "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"});
        std::filesystem::remove(passwordFile);
        Start();
        // The database the tests use, made by the superuser over the socket.
        Tool("createdb", {"-h", SocketFolder(), "-U", kUser, kDatabase}, "PGPASSWORD=" + std::string(kPassword));
    }

    ~PostgresServer()
    {
        try {
            Stop();
        } catch (...) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The folder of the server's socket.
    std::string SocketFolder() const { return m_folder.string(); }

    // The store URL of the test database in libpq's form, with a user and password of one's choosing.
    std::string Url(const std::string& user = kUser, const std::string& password = kPassword,
        const std::string& database = kDatabase) const
    {
        return "postgresql://" + user + ":" + password + "@/" + database + "?host=" + SocketFolder();
    }

    // A database of its own for a test (one left by an earlier test of that name is dropped first),
    // named after name in lower case, cut to PostgreSQL's 63 bytes: its store URL.
    std::string FreshDatabase(const std::string& name)
    {
        std::string database;
        for (const char c : name)
            database += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        database = "t_" + database.substr(0, 61);
        const std::string password = "PGPASSWORD=" + std::string(kPassword);
        Tool("dropdb", {"-h", SocketFolder(), "-U", kUser, "--if-exists", database}, password);
        Tool("createdb", {"-h", SocketFolder(), "-U", kUser, database}, password);
        return Url(kUser, kPassword, database);
    }

    // Starts the server (again) and returns once it accepts connections.
    void Start()
    {
        Tool("pg_ctl", {"-D", DataFolder(), "-l", (m_folder / "server.log").string(), "-w", "-t", "60", "-o",
                           "-c listen_addresses= -c unix_socket_directories=" + SocketFolder() +
                               " -c fsync=off -c synchronous_commit=off -c full_page_writes=off",
                           "start"});
        m_running = true;
    }

    // Stops the server at once: its sessions are ended, as when a server goes away.
    void Stop()
    {
        if (!m_running)
            return;
        m_running = false;
        Tool("pg_ctl", {"-D", DataFolder(), "-w", "-t", "60", "-m", "fast", "stop"});
    }

    // What the server wrote to its log.
    std::string Log() const
    {
        std::ifstream in(m_folder / "server.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string DataFolder() const { return (m_folder / "data").string(); }

    // Runs a PostgreSQL tool of Debian's cluster, as the postgres user when this process is root; throws with its
    // output when it fails.
    void Tool(const std::string& name, const std::vector<std::string>& arguments, const std::string& environment = {})
    {
        std::vector<std::string> command;
        if (::geteuid() == 0)
            command = {"runuser", "-u", "postgres", "--"};
        if (!environment.empty()) {
            command.emplace_back("env");
            command.push_back(environment);
        }
        command.push_back("/usr/lib/postgresql/15/bin/" + name);
        command.insert(command.end(), arguments.begin(), arguments.end());

        std::string line;
        for (const std::string& word : command) {
            line += '\'';
            for (const char c : word)
                line += c == '\'' ? std::string("'\\''") : std::string(1, c);
            line += "' ";
        }
        line += "2>&1";
        FILE* pipe = ::popen(line.c_str(), "r");
        if (!pipe)
            throw std::runtime_error("cannot run " + name);
        std::string output;
        std::array<char, 4096> buffer{};
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
            output.append(buffer.data(), n);
        const int status = ::pclose(pipe);
        if (status != 0)
            throw std::runtime_error(name + " failed (" + std::to_string(status) + "): " + output + Log());
    }

    std::filesystem::path m_folder;
    bool m_running = false;
};

} // namespace pellorin::test
