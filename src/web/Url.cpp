#include "web/Url.h"

#include "text/TextSearch.h"

#include <algorithm>

namespace pellorin::web {

namespace {

Text AsciiLowered(std::string_view text)
{
    Text lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c | 0x20);
    }
    return lowered;
}

// The value of the leading decimal digits; none gives 0.
int LeadingNumber(std::string_view text)
{
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min(value * 10 + (c - '0'), 1'000'000'000LL);
    }
    return static_cast<int>(value);
}

// The URL as the host is read from it: letters lowered, ending with "/".
Text LoweredWithSlash(std::string_view url)
{
    Text lowered = AsciiLowered(url);
    if (lowered.empty() || lowered.back() != '/')
        lowered.push_back('/');
    return lowered;
}

// The 1-based position in the URL where its host begins: behind "https://" at its start, else
// behind its first "http://", else at its start.
long long HostPosition(std::string_view lowered)
{
    if (lowered.starts_with("https://"))
        return 9;
    const long long http = text::FindText(lowered, "http://", 0, /*caseSensitive=*/true);
    return http == text::kNotFound ? 1 : http + 7;
}

} // namespace

bool IsHttpsUrl(std::string_view url)
{
    return AsciiLowered(url.substr(0, 5)) == "https";
}

Text UrlHost(std::string_view url, bool keepPort)
{
    const Text lowered = LoweredWithSlash(url);
    const long long at = HostPosition(lowered);
    const long long slash = text::FindText(lowered, "/", at, /*caseSensitive=*/true);
    Text host = slash == text::kNotFound ? Text() : lowered.substr(at - 1, slash - at);
    if (!keepPort)
        host = host.substr(0, host.find(':'));
    return host;
}

int UrlPort(std::string_view url)
{
    const Text host = UrlHost(url, /*keepPort=*/true);
    const std::size_t colon = host.rfind(':');
    if (colon != Text::npos)
        return LeadingNumber(std::string_view(host).substr(colon + 1));
    return IsHttpsUrl(url) ? 443 : 80;
}

Text UrlPath(std::string_view url)
{
    // From where the host begins, not from the host's first occurrence: the host "h" of
    // "http://h/x" first occurs in "http".
    const long long slash = text::FindText(url, "/", HostPosition(LoweredWithSlash(url)), /*caseSensitive=*/true);
    if (slash == text::kNotFound)
        return "/";
    return Text(url.substr(static_cast<std::size_t>(slash - 1)));
}

} // namespace pellorin::web
