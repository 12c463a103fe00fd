#pragma once

// Real proxy servers for tests: tinyproxy (HTTP, CONNECT) and microsocks (SOCKS5), from the Debian packages that
// scripts/setup.sh installs. Each runs as a child process on a free loopback port with its own configuration in a
// temporary folder, and is stopped and reaped by the destructor; no system service is used or touched.
//
// Outgoing connections of each server leave from a loopback address of its own (127.0.0.2, 127.0.0.3, ...), so that
// the fake engine's record of the peer says which proxy carried a request.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pellorin::test {

struct ProxyLogin {
    std::string user;
    std::string password;
};

// A loopback port nothing listens on: a connection to it is refused.
inline std::uint16_t ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd); // bound, never listened on: closing gives the port back
    return ntohs(address.sin_port);
}

class ProxyServer {
public:
    enum class Kind { Tinyproxy, Microsocks };

    // Starts the server and returns once it accepts connections; throws with the server's own words when it
    // cannot start. outgoing is the loopback address its connections to servers leave from.
    ProxyServer(Kind kind, std::string outgoing, std::optional<ProxyLogin> login = std::nullopt)
        : m_kind(kind)
        , m_outgoing(std::move(outgoing))
        , m_login(std::move(login))
    {
        std::string folderTemplate = (std::filesystem::temp_directory_path() / "pellorin-proxy-XXXXXX").string();
        if (::mkdtemp(folderTemplate.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder for the proxy");
        m_folder = folderTemplate;
        // A port taken between the look-up and the server's bind makes the server end: try another.
        for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt)
            Launch(ClosedLoopbackPort());
        if (m_pid <= 0) {
            std::filesystem::remove_all(m_folder);
            throw std::runtime_error(m_failure);
        }
    }

    ~ProxyServer()
    {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    const std::string& Outgoing() const { return m_outgoing; }

    // The proxy's address for a client: "http://user:password@127.0.0.1:PORT" (socks5 for microsocks unless the
    // scheme is given), with the given credentials in place of the server's own when login is set (an empty user
    // name: none).
    std::string Url(std::optional<std::string> scheme = std::nullopt,
        std::optional<ProxyLogin> login = std::nullopt) const
    {
        const std::string chosen = scheme.value_or(m_kind == Kind::Tinyproxy ? "http" : "socks5");
        const std::optional<ProxyLogin>& credentials = login ? login : m_login;
        std::string url = chosen + "://";
        if (credentials && !credentials->user.empty())
            url += credentials->user + ":" + credentials->password + "@";
        return url + "127.0.0.1:" + std::to_string(m_port);
    }

    // Ends the server; its port then refuses connections.
    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

    // What the server wrote to its log so far.
    std::string Log() const
    {
        std::ifstream in(m_folder / "log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Launch(std::uint16_t port)
    {
        std::vector<std::string> arguments;
        if (m_kind == Kind::Tinyproxy) {
            std::ofstream config(m_folder / "tinyproxy.conf");
            config << "Port " << port << "\nListen 127.0.0.1\nBind " << m_outgoing
                   << "\nTimeout 30\nMaxClients 64\nAllow 127.0.0.1\nLogLevel Info\nViaProxyName \"pellorin-test\"\n";
            if (m_login)
                config << "BasicAuth " << m_login->user << " " << m_login->password << "\n";
            arguments = {"tinyproxy", "-d", "-c", (m_folder / "tinyproxy.conf").string()};
        } else {
            arguments = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-b", m_outgoing};
            if (m_login)
                arguments.insert(arguments.end(), {"-u", m_login->user, "-P", m_login->password});
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (m_folder / "log").string();
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            m_failure = std::string(argv[0]) + " cannot be started (" + std::strerror(spawned) +
                "): run scripts/setup.sh, which installs it";
            return;
        }

        // Ready once it accepts a connection; a server that ended (port taken, bad configuration) is reaped.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                m_failure = std::string(argv[0]) + " ended at its start:\n" + Log();
                return;
            }
            if (Accepts(port)) {
                m_pid = pid;
                m_port = port;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        m_failure = std::string(argv[0]) + " did not accept connections within 20 s:\n" + Log();
    }

    static bool Accepts(std::uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return connected;
    }

    Kind m_kind;
    std::string m_outgoing;
    std::optional<ProxyLogin> m_login;
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
    std::string m_failure;
};

} // namespace pellorin::test
