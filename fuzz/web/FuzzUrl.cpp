// UrlHost, UrlPort and UrlPath: never a crash, always their promised shape, and for a URL of
// the ordinary form (scheme, host, port, path) exactly its parts.
#include "web/Url.h"

#include "support/Check.h"

#include <algorithm>
#include <optional>

using namespace pellorin;
using fuzz::Hex;

namespace {

struct UrlParts {
    std::string host; // lowered
    int port;
    std::string path;
};

bool IsHostByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

std::string Lowered(std::string_view text)
{
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    return lowered;
}

// [http:// or https://] host [:port] [/path], with a host of letters, digits, dots and dashes, a
// port of one to five digits and a path of visible ASCII; nothing otherwise.
std::optional<UrlParts> OrdinaryUrl(std::string_view url)
{
    const std::string lowered = Lowered(url);
    std::size_t at = 0;
    bool https = false;
    if (lowered.starts_with("https://")) {
        at = 8;
    } else if (lowered.starts_with("http://")) {
        at = 7;
    } else if (lowered.find("http://") != std::string::npos) {
        return std::nullopt; // then the text behind that "http://" counts as the host
    }
    const std::size_t hostBegin = at;
    while (at < url.size() && IsHostByte(url[at]))
        ++at;
    if (at == hostBegin)
        return std::nullopt;
    // As the request itself goes: https whenever the URL begins with those five letters.
    https = lowered.starts_with("https");
    UrlParts parts{lowered.substr(hostBegin, at - hostBegin), https ? 443 : 80, "/"};
    if (at < url.size() && url[at] == ':') {
        const std::size_t digitsBegin = ++at;
        while (at < url.size() && url[at] >= '0' && url[at] <= '9')
            ++at;
        if (at == digitsBegin || at - digitsBegin > 5)
            return std::nullopt;
        parts.port = std::stoi(std::string(url.substr(digitsBegin, at - digitsBegin)));
    }
    if (at < url.size()) {
        if (url[at] != '/' ||
            !std::all_of(url.begin() + static_cast<long>(at), url.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
            return std::nullopt;
        parts.path = url.substr(at);
    }
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::string details = "url " + Hex(url);

    const std::string host = web::UrlHost(url);
    const std::string hostAndPort = web::UrlHost(url, /*keepPort=*/true);
    const int port = web::UrlPort(url);
    const std::string path = web::UrlPath(url);

    FUZZ_CHECK(host.find(':') == std::string::npos, details);
    FUZZ_CHECK(hostAndPort.starts_with(host), details);
    FUZZ_CHECK(Lowered(hostAndPort) == hostAndPort, details);
    FUZZ_CHECK(port >= 0, details);
    FUZZ_CHECK(path.starts_with('/'), details);

    if (const auto parts = OrdinaryUrl(url)) {
        FUZZ_CHECK(host == parts->host, details + "\nhost " + host);
        FUZZ_CHECK(port == parts->port, details + "\nport " + std::to_string(port));
        FUZZ_CHECK(path == parts->path, details + "\npath " + path);
    }
    return 0;
}
