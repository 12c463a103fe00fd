#pragma once

#include "text/GbkText.h"

namespace pellorin::tasks {
class TaskControl;
}

namespace pellorin::query {

using text::Text;

// Requests a result's link once, without following a redirect, and returns the value of
// the answer's Location header as sent (absolute or relative); the empty text when there
// is none or the request fails. The link is used exactly as cut from the page. The request goes
// through proxy (libcurl's address; empty: direct), the proxy of the search that found the link.
Text LandingPageResolver(std::string_view link, tasks::TaskControl& control, const std::string& proxy = {});

} // namespace pellorin::query
