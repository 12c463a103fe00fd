/*
 * Finds where a result link leads by sending one request that does not follow redirects, then
 * reading the Location value from the raw response headers.
 */
#include "query/LandingPageResolver.h"

#include "tasks/TaskControl.h"
#include "text/AsciiCase.h"
#include "text/Trim.h"
#include "web/Cookies.h"
#include "web/WebAccess.h"

namespace pellorin::query {

namespace {

// The value of the first header line with this name, the name compared without case.
Text ResponseHeaderValue(std::string_view rawHeaders, std::string_view name)
{
    for (const Text& line : web::SplitKeepingEmpty(rawHeaders, "\r\n")) {
        const std::size_t colon = line.find(':');
        // The colon must come right after the name, so "Location:" matches but "X-Location:" or
        // "Location :" does not.
        if (colon != name.size())
            continue;
        if (text::EqualsAsciiCaseless(std::string_view(line).substr(0, colon), name))
            return text::TrimSpaces(std::string_view(line).substr(colon + 1));
    }
    return {};
}

} // namespace

Text LandingPageResolver(std::string_view link, tasks::TaskControl& control, const std::string& proxy)
{
    // If the short pause is cut short, no request is sent and the result is empty.
    if (!control.Delay(std::chrono::milliseconds(10)))
        return {};
    web::WebRequest request;
    request.url = Text(link);
    request.noRedirect = true;
    request.proxy = proxy;
    request.cancel = control.CancelToken();
    web::WebAccess(request);
    return ResponseHeaderValue(request.rawHeaders, "Location");
}

} // namespace pellorin::query
