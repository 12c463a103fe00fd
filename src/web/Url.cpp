#include "web/Url.h"

#include "text/AsciiCase.h"
#include "text/Numbers.h"
#include "text/TextSearch.h"

namespace pellorin::web {

namespace {

using text::AsciiLowered;

// Far beyond any port, and within an int.
constexpr long long kMaxPort = 1'000'000'000;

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
        return static_cast<int>(text::LeadingNumber(std::string_view(host).substr(colon + 1), kMaxPort));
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

std::optional<std::string> SearchBaseFromArgument(std::string_view argument)
{
    std::string_view base = argument;
    while (base.ends_with('/'))
        base.remove_suffix(1);
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (base.size() > scheme.size() && text::EqualsAsciiCaseless(base.substr(0, scheme.size()), scheme))
            return std::string(base);
    }
    return std::nullopt;
}

} // namespace pellorin::web
