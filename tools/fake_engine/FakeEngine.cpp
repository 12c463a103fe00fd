/*
 * Runs a loopback HTTP/1.1 server that plays a search engine for tests. It serves result pages for
 * /s?wd=, redirects /link?url= to registered addresses, and on chosen requests can delay, hang,
 * reset, drip, corrupt, or answer with a verification page. FakeEngine forwards each setter to its
 * private Server, where one mutex guards all configuration and the record of requests. An accept
 * thread gives each connection its own thread, which reads the head and body, routes the request,
 * records it and writes the answer. The eventfd written by Stop wakes every poll, so all threads
 * end. Tests read Requests() or block in WaitForRequests and WaitForEnded.
 */
#include "fake_engine/FakeEngine.h"

#include "fake_engine/Channel.h"
#include "fake_engine/HttpText.h"
#include "fake_engine/ResultPage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pellorin::fake {

namespace {

using namespace std::chrono_literals;

// ReadHead answers 431 and ends the connection once more than this has arrived without a blank
// line.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// BodyLength answers 413 for a Content-Length above this, before any of the body is read.
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
// Non-drip bodies are sent in pieces of this size, so a generated filler body of any size never
// has to be held whole.
constexpr std::size_t kSendPieceBytes = 64 * 1024;

constexpr std::string_view kHtmlType = "text/html;charset=utf-8";
// Generated bodies repeat this line end to end; AppendTo wraps on its length.
constexpr std::string_view kFillerLine = "<!-- fake-engine filler 0123456789 abcdefghijklmnopqrstuvwxyz -->\n";
// Ill-formed UTF-8 of several kinds: stray bytes, overlong form, truncated sequence, surrogate, beyond U+10FFFF.
constexpr std::array<std::string_view, 6> kMalformedUtf8 = {
    "\xFF", "\xC0\xAF", "\xE4\xB8", "\xED\xA0\x80", "\x80\x80", "\xF4\x90\x80\x80"};

// Used to see whether a behaviour's headers already carry a header before a default is added.
bool HasHeader(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name)
{
    return std::any_of(
        headers.begin(), headers.end(), [&](const auto& h) { return EqualsIgnoringCase(h.first, name); });
}

// Inserts one malformed sequence right after each abstract's opening tag, cycling through
// kMalformedUtf8, so the seventh abstract gets the first entry again. A page without abstracts
// gets all six appended at its end, so a corrupted answer always carries bad bytes.
std::string MixInMalformedUtf8(std::string_view page)
{
    // Into the abstracts, so that the markup the rank query cuts at stays intact.
    constexpr std::string_view kMarker = "<div class=\"c-abstract\">";
    std::string out;
    out.reserve(page.size() + 64);
    std::size_t copied = 0, count = 0;
    // The next search starts at copied, just past the last marker, so each marker is found once.
    for (auto pos = page.find(kMarker); pos != std::string_view::npos; pos = page.find(kMarker, copied)) {
        const std::size_t end = pos + kMarker.size();
        out.append(page.substr(copied, end - copied));
        out.append(kMalformedUtf8[count++ % kMalformedUtf8.size()]);
        copied = end;
    }
    out.append(page.substr(copied));
    if (count == 0) {
        for (const std::string_view bytes : kMalformedUtf8)
            out.append(bytes);
    }
    return out;
}

// The request line and header lines of a request head (the text before its blank line). Method, target and version
// stay empty when the request line is not "METHOD TARGET VERSION".
// The number of a pn parameter; 0 for none or anything else.
std::size_t ResultNumber(std::string_view text)
{
    // Only digits count, and a value that has passed one million before the next digit is dropped,
    // so the result cannot overflow. For example "20" gives 20, while "2a", "" and "-1" give 0.
    std::size_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || number > 1'000'000)
            return 0;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number;
}

// Every line after the first is kept as a header line, up to the next CRLF or the end of the head.
// The request line is split only when it has exactly two single spaces and three non-empty parts.
// "GET /s HTTP/1.1" gives GET, /s and HTTP/1.1, while "GET /s" or "GET  /s HTTP/1.1" leaves all
// three empty.
RecordedRequest ParseHead(std::string_view head)
{
    RecordedRequest request;
    auto at = head.find("\r\n");
    request.requestLine = head.substr(0, at);
    while (at != std::string_view::npos) {
        const auto next = head.find("\r\n", at + 2);
        // For the last line, next is npos, and passing npos as the count takes the rest of the
        // head.
        request.headerLines.emplace_back(head.substr(at + 2, next == std::string_view::npos ? next : next - at - 2));
        at = next;
    }
    const std::string_view line = request.requestLine;
    const auto space1 = line.find(' ');
    const auto space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
    if (space1 > 0 && space2 != std::string_view::npos && space2 > space1 + 1 && space2 + 1 < line.size() &&
        line.find(' ', space2 + 1) == std::string_view::npos) {
        request.method = line.substr(0, space1);
        request.target = line.substr(space1 + 1, space2 - space1 - 1);
        request.version = line.substr(space2 + 1);
    }
    return request;
}

// The status to refuse a request with, or 0 with the length of its body. Bodies come by Content-Length only.
int BodyLength(const RecordedRequest& request, std::size_t& length)
{
    length = 0;
    // An empty method means the request line did not parse.
    if (request.method.empty())
        return 400;
    // Chunked and other transfer codings are not read at all: the request is refused and Serve
    // ends the connection.
    if (request.HeaderCount("Transfer-Encoding") > 0)
        return 501;
    const std::string text = request.Header("Content-Length");
    if (text.empty())
        return 0;
    // At most ten digits, so stoull cannot overflow and the 413 check below sees the true value.
    if (text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 400;
    length = std::stoull(text);
    return length > kMaxBodyBytes ? 413 : 0;
}

// A response body: bytes held in memory, or filler made on the fly piece by piece.
class BodySource {
public:
    // Holds the body text as given; Size is its length.
    explicit BodySource(std::string text)
        : m_text(std::move(text))
        , m_size(m_text.size())
    {
    }
    // Nothing is stored; AppendTo makes any range of the filler from its offset alone.
    explicit BodySource(std::size_t fillerBytes)
        : m_size(fillerBytes)
        , m_filler(true)
    {
    }

    std::size_t Size() const { return m_size; }

    // For filler, offset modulo the line length picks the start inside the line. If the line
    // length is L, then offset L+3 with count 5 appends bytes 3 to 7 of the line, wrapping to the
    // line's start when a range crosses its end.
    void AppendTo(std::string& out, std::size_t offset, std::size_t count) const
    {
        if (!m_filler) {
            out.append(m_text, offset, count);
            return;
        }
        while (count > 0) {
            const std::size_t at = offset % kFillerLine.size();
            const std::size_t n = std::min(count, kFillerLine.size() - at);
            out.append(kFillerLine.substr(at, n));
            offset += n;
            count -= n;
        }
    }

private:
    std::string m_text;
    std::size_t m_size = 0;
    bool m_filler = false;
};

// The first `requests` searches for a keyword get the verification answer of `form`; the default
// of 0 turns it off.
struct VerificationRule {
    std::size_t requests = 0;
    Verification form = Verification::Page;
};

// What Route decides for one request, and what Handle and Respond carry out.
struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // beyond Server, Content-Type, Content-Length
    std::string body;
    Behaviour behaviour; // its timing and faults; status, headers and body are already applied above
};

} // namespace

// A page in the shape of the engine's verification page.
constexpr std::string_view kVerificationPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>百度安全验证</title></head><body>"
    "<div class=\"timeout hide\"><p class=\"timeout-title\">网络不给力，请稍后重试</p></div>"
    "<script src=\"https://wappass.baidu.com/static/machine/js/api/mkd.js\"></script></body></html>\n";

// The Page form only sets the body, keeping Behaviour's other defaults. Any other form is a 302 to
// a captcha address whose backurl ends with the keyword exactly as it arrived, still
// percent-encoded if it was.
Behaviour VerificationAnswer(Verification form, std::string_view rawWd)
{
    Behaviour answer;
    if (form == Verification::Page) {
        answer.body = std::string(kVerificationPage);
        return answer;
    }
    answer.status = 302;
    answer.headers = {{"Location",
        "https://wappass.baidu.com/static/captcha/tuxing.html?&ak=fake0engine&backurl=https%3A%2F%2Fwww.baidu.com%2Fs%"
        "3Fwd%3D" +
            std::string(rawWd)}};
    // Setting the body, even to empty, makes Route take this body instead of any page it built,
    // and keeps a results page from being generated.
    answer.body = "";
    return answer;
}

// Returns the first matching line's value; a missing header and an empty one both give "".
std::string RecordedRequest::Header(std::string_view name) const
{
    for (const std::string& line : headerLines) {
        if (const auto value = HeaderValueIfNamed(line, name))
            return std::string(*value);
    }
    return {};
}

std::size_t RecordedRequest::HeaderCount(std::string_view name) const
{
    return static_cast<std::size_t>(std::count_if(headerLines.begin(), headerLines.end(),
        [&](const std::string& line) { return HeaderValueIfNamed(line, name); }));
}

// Owns the sockets and threads and all state shared between the test thread and the connection
// threads; each setter takes m_mutex.
class FakeEngine::Server {
public:
    Server(FakeEngine& engine, std::uint16_t port);
    ~Server();

    void Start();
    void Stop();
    std::uint16_t Port() const { return m_port; }

    void SetPage(std::string rawWd, std::string body)
    {
        const std::lock_guard lock(m_mutex);
        m_pages[std::move(rawWd)] = std::move(body);
    }
    void SetKeywordBehaviour(std::string rawWd, Behaviour behaviour)
    {
        const std::lock_guard lock(m_mutex);
        m_keywordBehaviours[std::move(rawWd)] = std::move(behaviour);
    }
    void SetPathBehaviour(std::string target, Behaviour behaviour, std::size_t requests)
    {
        const std::lock_guard lock(m_mutex);
        m_pathBehaviours[std::move(target)] = {std::move(behaviour), requests};
    }
    void ClearPathBehaviour(const std::string& target)
    {
        const std::lock_guard lock(m_mutex);
        m_pathBehaviours.erase(target);
    }
    void SetLink(std::string id, std::string landingUrl)
    {
        const std::lock_guard lock(m_mutex);
        m_links[std::move(id)] = std::move(landingUrl);
    }
    void SetGenerateUnknown(bool generate)
    {
        const std::lock_guard lock(m_mutex);
        m_generateUnknown = generate;
    }
    void SetResults(std::string rawWd, std::vector<ResultEntry> results)
    {
        const std::lock_guard lock(m_mutex);
        m_results[std::move(rawWd)] = std::move(results);
    }
    void SetPageSize(std::size_t size, std::size_t firstPageExtra)
    {
        const std::lock_guard lock(m_mutex);
        // A size of 0 is raised to 1.
        m_pageSize = std::max<std::size_t>(size, 1);
        m_firstPageExtra = firstPageExtra;
    }
    void SetVerification(std::string rawWd, VerificationRule rule)
    {
        const std::lock_guard lock(m_mutex);
        m_searches.erase(rawWd); // the rule counts the keyword's requests from now on
        m_verifications[std::move(rawWd)] = rule;
    }
    void SetVerificationForEvery(VerificationRule rule)
    {
        const std::lock_guard lock(m_mutex);
        m_verificationForEvery = rule;
    }

    std::vector<RecordedRequest> Requests() const
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void ClearRequests()
    {
        const std::lock_guard lock(m_mutex);
        m_requests.clear();
        m_requestIds.clear();
    }
    // With ended false it counts recorded requests; with ended true it counts only those MarkEnded
    // has stamped. Record and MarkEnded notify m_changed; the call returns false if the count is
    // not reached within timeout.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout, bool ended) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            if (!ended)
                return m_requests.size() >= count;
            return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                       [](const RecordedRequest& r) { return r.ended != Clock::time_point(); })) >= count;
        });
    }

private:
    // The thread sets finished as its last step, so the accept loop can join and drop it without
    // blocking.
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void AcceptLoop();
    void Serve(int fd, std::size_t connection, const std::string& peer);
    // Reads up to the blank line that ends a request head; false when the connection should end.
    bool ReadHead(Channel& channel, std::string& buffer, Clock::time_point& arrived, std::size_t& headEnd);
    // Answers one request; false when the connection ends with it.
    bool Handle(Channel& channel, RecordedRequest request);
    Answer Route(const RecordedRequest& request);
    // False when the answer could not be sent whole. connectionValue: "" or the value of a Connection line to send.
    bool Respond(Channel& channel, const RecordedRequest& request, const Answer& answer,
        std::string_view connectionValue, std::uint64_t id);
    bool SendError(Channel& channel, int status);
    std::uint64_t Record(RecordedRequest request);
    void MarkEnded(std::uint64_t id);

    FakeEngine& m_engine; // demo pages register their links through it
    int m_listenFd = -1;
    // An eventfd that Stop writes once; every poll in the accept loop and in the Channels watches
    // it.
    int m_stopFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::list<std::unique_ptr<Connection>> m_connections; // the accept thread's, then Stop's

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::string> m_pages;
    std::map<std::string, Behaviour> m_keywordBehaviours;
    struct PathBehaviour {
        Behaviour behaviour;
        // Counts down on each matching request; kEveryRequest never counts down.
        std::size_t requestsLeft;
    };
    std::map<std::string, PathBehaviour> m_pathBehaviours;
    std::map<std::string, std::string> m_links;
    bool m_generateUnknown = false;
    std::map<std::string, std::vector<ResultEntry>> m_results;
    std::size_t m_pageSize = 100;
    std::size_t m_firstPageExtra = 0;
    std::map<std::string, VerificationRule> m_verifications;
    VerificationRule m_verificationForEvery;
    std::map<std::string, std::size_t> m_searches; // search requests per keyword, for the verification rules
    std::vector<RecordedRequest> m_requests;
    std::vector<std::uint64_t> m_requestIds; // ascending, one per recorded request
    // Ids start at 1 and are never reused, even after ClearRequests, so a late MarkEnded for a
    // cleared request matches nothing.
    std::uint64_t m_nextRequestId = 1;
};

FakeEngine::Server::Server(FakeEngine& engine, std::uint16_t port)
    : m_engine(engine)
{
    const auto fail = [this](const char* what) {
        // errno is saved before close can overwrite it, so the thrown error names the failing
        // call's cause.
        const int error = errno;
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        throw std::system_error(error, std::generic_category(), what);
    };
    // Non-blocking, so accept4 after poll returns at once if the pending connection has already
    // gone.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        fail("fake-engine: socket");
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        fail("fake-engine: bind 127.0.0.1");
    if (::listen(m_listenFd, SOMAXCONN) < 0)
        fail("fake-engine: listen");
    socklen_t length = sizeof address;
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        fail("fake-engine: getsockname");
    m_port = ntohs(address.sin_port);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        fail("fake-engine: eventfd");
}

// Stop joins every thread before the descriptors they poll are closed.
FakeEngine::Server::~Server()
{
    Stop();
    ::close(m_listenFd);
    ::close(m_stopFd);
}

void FakeEngine::Server::Start()
{
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

// The exchange makes every call after the first return at once, such as the destructor's after
// FakeEngine's own Stop.
void FakeEngine::Server::Stop()
{
    if (m_stopping.exchange(true))
        return;
    // The event stays readable from now on, so every poll() of every thread returns at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
    // Not joinable when Start never ran.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // The accept thread has ended, so m_connections no longer changes while these joins run.
    for (const auto& connection : m_connections)
        connection->thread.join();
    m_connections.clear();
}

// Loops until the stop event fires or poll fails with anything but EINTR; each accepted socket
// gets TCP_NODELAY and its own thread.
void FakeEngine::Server::AcceptLoop()
{
    std::size_t accepted = 0;
    for (;;) {
        std::array<pollfd, 2> fds = {pollfd{.fd = m_stopFd, .events = POLLIN, .revents = 0},
            pollfd{.fd = m_listenFd, .events = POLLIN, .revents = 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        // Any event on the stop fd ends the loop, even with connections still pending.
        if (fds[0].revents != 0)
            return;
        if ((fds[1].revents & POLLIN) == 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const int fd =
            ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of resources: the pending connection stays readable, so wait a little instead of spinning.
                std::array<pollfd, 1> stop = {pollfd{.fd = m_stopFd, .events = POLLIN, .revents = 0}};
                ::poll(stop.data(), stop.size(), 50);
            }
            continue;
        }
        // Drips of a few bytes must leave at once, not wait for the previous piece's ACK.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        // Finished connections are joined and dropped before each new one, so the list holds live
        // threads plus those that finished since the last accept.
        m_connections.remove_if([](const std::unique_ptr<Connection>& c) {
            if (!c->finished.load())
                return false;
            c->thread.join();
            return true;
        });
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        std::array<char, INET_ADDRSTRLEN> peer{};
        ::inet_ntop(AF_INET, &from.sin_addr, peer.data(), peer.size());
        // Connections are numbered from 1 in accept order. raw stays valid because its unique_ptr
        // remains in the list until the thread is joined.
        raw->thread = std::thread([this, fd, raw, number = ++accepted, address = std::string(peer.data())] {
            Serve(fd, number, address);
            raw->finished.store(true);
        });
        m_connections.push_back(std::move(connection));
    }
}

// Keeps receiving until the buffer holds a CRLFCRLF. arrived is taken when the first non-blank
// byte is in the buffer, which is at once when the previous request left bytes behind.
bool FakeEngine::Server::ReadHead(
    Channel& channel, std::string& buffer, Clock::time_point& arrived, std::size_t& headEnd)
{
    arrived = {};
    for (;;) {
        // Empty lines before a request line are allowed between requests.
        std::size_t skip = 0;
        // Only whole CRLF pairs are skipped; a lone CR at the front stays and becomes part of the
        // request line.
        while (buffer.compare(skip, 2, "\r\n") == 0)
            skip += 2;
        buffer.erase(0, skip);
        if (!buffer.empty() && arrived == Clock::time_point())
            arrived = Clock::now();
        headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos)
            return true;
        if (buffer.size() > kMaxHeadBytes) {
            SendError(channel, 431);
            return false;
        }
        if (!channel.Receive(buffer))
            return false;
    }
}

// Serves requests one after another on one connection. Bytes read past one request stay in buffer
// and start the next, so pipelined requests are handled in order.
void FakeEngine::Server::Serve(int fd, std::size_t connection, const std::string& peer)
{
    Channel channel(fd, m_stopFd, m_stopping);
    std::string buffer;
    for (;;) {
        Clock::time_point arrived;
        std::size_t headEnd = 0;
        if (!ReadHead(channel, buffer, arrived, headEnd))
            return;
        RecordedRequest request = ParseHead(std::string_view(buffer).substr(0, headEnd));
        buffer.erase(0, headEnd + 4);
        request.connection = connection;
        request.peer = peer;
        request.arrived = arrived;

        std::size_t length = 0;
        // A refused request is still recorded and stamped ended before the error goes out, and the
        // connection then ends.
        if (const int refusal = BodyLength(request, length); refusal != 0) {
            MarkEnded(Record(std::move(request)));
            SendError(channel, refusal);
            return;
        }
        // 100 Continue goes out only when the client asked for it and the body is not already
        // fully buffered.
        if (buffer.size() < length && EqualsIgnoringCase(request.Header("Expect"), "100-continue") &&
            !channel.Send("HTTP/1.1 100 Continue\r\n\r\n"))
            return;
        while (buffer.size() < length) {
            if (!channel.Receive(buffer))
                return;
        }
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);

        if (!Handle(channel, std::move(request)))
            return;
    }
}

// The request is recorded after routing but before any delay, hang or reset, so a test waiting for
// it sees it while its answer is still held back.
bool FakeEngine::Server::Handle(Channel& channel, RecordedRequest request)
{
    const Answer answer = Route(request);
    const bool http10 = request.version == "HTTP/1.0";
    const std::string connectionValue = request.Header("Connection");
    // HTTP/1.0 closes unless the client sends keep-alive; HTTP/1.1 stays open unless it sends
    // close.
    const bool clientCloses = http10 ? !HasToken(connectionValue, "keep-alive") : HasToken(connectionValue, "close");
    const std::uint64_t id = Record(request);

    const Behaviour& behaviour = answer.behaviour;
    // A Content-Length of the caller's may not match the body, so nothing can follow it on this connection.
    const bool close = clientCloses || behaviour.closeAfter || HasHeader(answer.headers, "Content-Length") ||
        std::any_of(answer.headers.begin(), answer.headers.end(),
            [](const auto& h) { return EqualsIgnoringCase(h.first, "Connection") && HasToken(h.second, "close"); });

    if (behaviour.delay > 0ms && !channel.Pause(behaviour.delay)) {
        MarkEnded(id);
        return false;
    }
    // Never answers: it waits until the server stops or the client hangs up.
    if (behaviour.hang) {
        channel.WaitForStopOrHangup();
        MarkEnded(id);
        return false;
    }
    if (behaviour.reset) {
        MarkEnded(id);
        channel.Reset();
        return false;
    }
    // Sends Connection: close when closing, keep-alive to a 1.0 client that stays, and nothing to
    // a 1.1 client, whose connections persist by default.
    const bool sent = Respond(channel, request, answer, close ? "close" : http10 ? "keep-alive" : "", id);
    MarkEnded(id);
    if (sent && close)
        channel.CloseGracefully();
    // True only when the whole answer went out and the connection stays open, so Serve reads the
    // next request.
    return sent && !close;
}

// Precedence: a path behaviour on the exact target wins, then a keyword behaviour, then a pending
// verification. The body comes from a stored page, else from stored results, else from the demo
// page when unknown keywords are generated. A chosen behaviour then overrides status and headers,
// and the body when it sets one.
Answer FakeEngine::Server::Route(const RecordedRequest& request)
{
    std::string_view target = request.target;
    // A request through a proxy names the whole URL ("GET http://host/s?wd=..."); it is routed by its path.
    if (target.starts_with("http://")) {
        const auto slash = target.find('/', 7);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    // The keyword stays as it appears in the query, not decoded, and is the key for every
    // per-keyword map.
    const std::string rawWd(path == "/s" ? QueryValue(query, "wd").value_or("") : "");
    const std::size_t from = path == "/s" ? ResultNumber(QueryValue(query, "pn").value_or("")) : 0;

    Answer answer;
    std::optional<Behaviour> behaviour;
    bool demoPage = false;
    std::optional<std::vector<ResultEntry>> results;
    std::size_t pageSize = 0;
    std::size_t firstPageExtra = 0;
    {
        const std::lock_guard lock(m_mutex);
        pageSize = m_pageSize;
        firstPageExtra = m_firstPageExtra;
        // Path behaviours are looked up by the full target as received, query included, not by the
        // stripped path.
        if (const auto it = m_pathBehaviours.find(request.target); it != m_pathBehaviours.end()) {
            behaviour = it->second.behaviour;
            // A counted rule is erased after its last use: with requests 2, two matching requests
            // get it and the third does not.
            if (it->second.requestsLeft != kEveryRequest && --it->second.requestsLeft == 0)
                m_pathBehaviours.erase(it);
        }
        if (path == "/s") {
            if (const auto it = m_keywordBehaviours.find(rawWd); !behaviour && it != m_keywordBehaviours.end())
                behaviour = it->second;
            // Every /s request counts, including those a behaviour answers. With requests 2, the
            // first two searches after SetVerification are spent either way, and the third gets
            // the normal page.
            const std::size_t searches = ++m_searches[rawWd];
            const auto rule = m_verifications.find(rawWd);
            const VerificationRule& verification =
                rule != m_verifications.end() ? rule->second : m_verificationForEvery;
            if (!behaviour && searches <= verification.requests)
                behaviour = VerificationAnswer(verification.form, rawWd);
            if (const auto it = m_pages.find(rawWd); it != m_pages.end())
                answer.body = from == 0 ? it->second : BuildResultPage({}, DisplayQuery(rawWd), from + 1);
            else if (const auto found = m_results.find(rawWd); found != m_results.end())
                results = found->second;
            else
                demoPage = m_generateUnknown;
        } else if (path == "/link") {
            const auto id = QueryValue(query, "url");
            const auto it = id ? m_links.find(std::string(*id)) : m_links.end();
            if (it != m_links.end()) {
                answer.status = 302;
                answer.headers.emplace_back("Location", it->second);
            } else {
                answer.status = 404;
            }
        } else {
            answer.status = 404;
        }
    }
    // The 404 body is set before behaviours apply, so a behaviour with a body replaces it.
    if (answer.status == 404)
        answer.body = "<html><body><h1>404 Not Found</h1></body></html>\n";

    if (behaviour) {
        answer.status = behaviour->status;
        // The behaviour's headers replace any set above, such as the /link Location.
        answer.headers = behaviour->headers;
        if (behaviour->body)
            answer.body = *behaviour->body;
        answer.behaviour = std::move(*behaviour);
    }
    // Malformed UTF-8 goes into a page, so an empty answer becomes the demo page first. The demo page registers its
    // links, which takes the lock: built outside it.
    if (answer.body.empty() && !answer.behaviour.body && (demoPage || answer.behaviour.malformedUtf8))
        results = DemoEntries(m_engine, rawWd);
    // Stored results are paged by from, the page size and the extra count for the first page,
    // unless some body is already set.
    if (results && answer.body.empty() && !answer.behaviour.body)
        answer.body = BuildResultsPage(*results, rawWd, from, pageSize, firstPageExtra);
    if (answer.behaviour.malformedUtf8)
        answer.body = MixInMalformedUtf8(answer.body);
    return answer;
}

// Default Content-Type, Content-Length and Connection lines are added only where the answer's
// headers lack them, and the answer's own headers follow. A HEAD answer keeps the full
// Content-Length but sends no body.
bool FakeEngine::Server::Respond(Channel& channel, const RecordedRequest& request, const Answer& answer,
    std::string_view connectionValue, std::uint64_t id)
{
    const Behaviour& behaviour = answer.behaviour;
    const BodySource body =
        behaviour.generatedBodyBytes > 0 ? BodySource(behaviour.generatedBodyBytes) : BodySource(answer.body);
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(ReasonPhrase(answer.status)) +
        "\r\nServer: fake-engine\r\n";
    if (!HasHeader(answer.headers, "Content-Type"))
        head += "Content-Type: " + std::string(kHtmlType) + "\r\n";
    if (!HasHeader(answer.headers, "Content-Length"))
        head += "Content-Length: " + std::to_string(body.Size()) + "\r\n";
    if (!connectionValue.empty() && !HasHeader(answer.headers, "Connection"))
        head += "Connection: " + std::string(connectionValue) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";

    const std::size_t total = request.method == "HEAD" ? 0 : body.Size();
    const bool drip = behaviour.dripChunkBytes > 0;
    const std::size_t piece = drip ? behaviour.dripChunkBytes : kSendPieceBytes;
    // With no body or when dripping, the head leaves alone; otherwise it goes out in one Send with
    // the first body piece.
    if (total == 0 || drip) {
        // A drip shows the head at once and then the body bit by bit.
        if (total == 0)
            MarkEnded(id);
        if (!channel.Send(head))
            return false;
        head.clear();
    }
    std::string out = std::move(head);
    for (std::size_t offset = 0; offset < total;) {
        const std::size_t count = std::min(piece, total - offset);
        // The pause comes between pieces, not before the first. A 25-byte body dripped in pieces
        // of 10 goes out as 10, 10 and 5 bytes with two pauses.
        if (drip && offset > 0 && !channel.Pause(behaviour.dripInterval))
            return false;
        body.AppendTo(out, offset, count);
        offset += count;
        if (offset == total)
            MarkEnded(id); // before the last bytes leave, so a client that has them all sees the time
        if (!channel.Send(out))
            return false;
        out.clear();
    }
    return true;
}

// Always asks the client to close and closes gracefully after a full send. The body is the status
// and its reason phrase on one line.
bool FakeEngine::Server::SendError(Channel& channel, int status)
{
    const std::string text = std::to_string(status) + " " + std::string(ReasonPhrase(status)) + "\n";
    const bool sent = channel.Send("HTTP/1.1 " + std::to_string(status) + " " + std::string(ReasonPhrase(status)) +
        "\r\nServer: fake-engine\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nConnection: close\r\n\r\n" + text);
    if (sent)
        channel.CloseGracefully();
    return sent;
}

// Ids grow with each call, so m_requestIds stays sorted for MarkEnded's binary search.
std::uint64_t FakeEngine::Server::Record(RecordedRequest request)
{
    const std::lock_guard lock(m_mutex);
    const std::uint64_t id = m_nextRequestId++;
    m_requests.push_back(std::move(request));
    m_requestIds.push_back(id);
    m_changed.notify_all();
    return id;
}

// Only the first call stamps the end time. Handle, Respond and Serve may each call it for one
// request, so the stamp is the earliest point reached.
void FakeEngine::Server::MarkEnded(std::uint64_t id)
{
    const std::lock_guard lock(m_mutex);
    const auto it = std::lower_bound(m_requestIds.begin(), m_requestIds.end(), id);
    if (it == m_requestIds.end() || *it != id) // cleared meanwhile
        return;
    RecordedRequest& request = m_requests[static_cast<std::size_t>(it - m_requestIds.begin())];
    if (request.ended == Clock::time_point()) {
        request.ended = Clock::now();
        m_changed.notify_all();
    }
}

FakeEngine::FakeEngine()
    : FakeEngine(0)
{
}

FakeEngine::FakeEngine(std::uint16_t port)
    : m_server(std::make_unique<Server>(*this, port))
{
    // Started only now: connection threads reach the server through m_server when they build demo pages.
    m_server->Start();
}

FakeEngine::~FakeEngine()
{
    // Every thread ends before m_server goes away, for the same reason.
    m_server->Stop();
}

std::uint16_t FakeEngine::Port() const
{
    return m_server->Port();
}

std::string FakeEngine::BaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(Port());
}

void FakeEngine::SetPage(std::string rawWd, std::string body)
{
    m_server->SetPage(std::move(rawWd), std::move(body));
}

void FakeEngine::SetKeywordBehaviour(std::string rawWd, Behaviour behaviour)
{
    m_server->SetKeywordBehaviour(std::move(rawWd), std::move(behaviour));
}

// A count of 0 removes any rule for the target instead of storing one.
void FakeEngine::SetPathBehaviour(std::string target, Behaviour behaviour, std::size_t requests)
{
    if (requests > 0)
        m_server->SetPathBehaviour(std::move(target), std::move(behaviour), requests);
    else
        m_server->ClearPathBehaviour(target);
}

void FakeEngine::ClearPathBehaviour(const std::string& target)
{
    m_server->ClearPathBehaviour(target);
}

void FakeEngine::SetLink(std::string id, std::string landingUrl)
{
    m_server->SetLink(std::move(id), std::move(landingUrl));
}

void FakeEngine::SetGenerateUnknown(bool generate)
{
    m_server->SetGenerateUnknown(generate);
}

void FakeEngine::SetResults(std::string rawWd, std::vector<ResultEntry> results)
{
    m_server->SetResults(std::move(rawWd), std::move(results));
}

void FakeEngine::SetPageSize(std::size_t size, std::size_t firstPageExtra)
{
    m_server->SetPageSize(size, firstPageExtra);
}

// The keyword's search count restarts even when requests is 0.
void FakeEngine::SetVerification(std::string rawWd, std::size_t requests, Verification form)
{
    m_server->SetVerification(std::move(rawWd), {requests, form});
}

void FakeEngine::SetVerificationForEvery(std::size_t requests, Verification form)
{
    m_server->SetVerificationForEvery({requests, form});
}

std::vector<RecordedRequest> FakeEngine::Requests() const
{
    return m_server->Requests();
}

void FakeEngine::ClearRequests()
{
    m_server->ClearRequests();
}

bool FakeEngine::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    return m_server->WaitFor(count, timeout, /*ended=*/false);
}

// Counts only requests whose answer has finished, been refused, or been cut off.
bool FakeEngine::WaitForEnded(std::size_t count, std::chrono::milliseconds timeout) const
{
    return m_server->WaitFor(count, timeout, /*ended=*/true);
}

} // namespace pellorin::fake
