// HTTPS requests check the server's certificate.
#include "web/WebAccess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace pellorin::web {
namespace {

// The certificate and key sit in the test data directory; the certificate is self-signed, so the
// second test can pass the same file as the trusted CA.
const std::string kCertificate = std::string(PELLORIN_TEST_DATA_DIR) + "/loopback-cert.pem";
const std::string kKey = std::string(PELLORIN_TEST_DATA_DIR) + "/loopback-key.pem";

// A loopback HTTPS server with a self-signed certificate for 127.0.0.1.
class SelfSignedServer {
public:
    SelfSignedServer()
        : m_server(kCertificate.c_str(), kKey.c_str())
    {
        m_server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secure page", "text/html");
        });
        // The server listens on a free loopback port, which Url() builds on, so concurrent test
        // runs do not collide on a fixed port.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Wait until the listener thread is running, so a request sent right after construction
        // finds the server already accepting.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SelfSignedServer()
    {
        // stop() makes listen_after_bind return in the server thread; without it the join below
        // would block forever.
        m_server.stop();
        m_thread.join();
    }
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_port) + "/page"; }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

TEST(WebAccessHttps, RejectsAnUntrustedCertificate)
{
    SelfSignedServer server;
    WebRequest request;
    request.url = server.Url();
    // No caFile is set, so the self-signed certificate fails verification. The call yields an
    // empty body, the Tls error, and neither headers nor a redirect location.
    EXPECT_EQ(WebAccess(request), "");
    EXPECT_EQ(request.error, ErrorKind::Tls);
    EXPECT_EQ(request.rawHeaders, "");
    EXPECT_EQ(request.location, "");
}

TEST(WebAccessHttps, TalksToATrustedServer)
{
    SelfSignedServer server;
    WebRequest request;
    request.url = server.Url();
    request.caFile = kCertificate;
    EXPECT_EQ(WebAccess(request), "secure page");
    EXPECT_TRUE(request.rawHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << request.rawHeaders;
}

} // namespace
} // namespace pellorin::web
