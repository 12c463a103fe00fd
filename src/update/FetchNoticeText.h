#pragma once

#include "text/GbkText.h"
#include "web/HttpClient.h"

#include <string>
#include <string_view>

namespace pellorin::tasks {
class CancelToken;
}

namespace pellorin::update {

using text::Text;

// Where the maker publishes the latest version: an article on the maker's blog host.
inline constexpr std::string_view kNoticeHost = "http://blog.korrim.example";
inline constexpr std::string_view kNoticePath = "/qorvath7/item/bd8651cacc936109ad092f96";

// The notice page's address on a host ("http://host[:port]", no trailing slash).
std::string NoticeAddress(std::string_view host = kNoticeHost);

// The largest page the reader takes; a larger one is a failed read. Notices are a few KB.
inline constexpr std::size_t kMaxPageBytes = 16u << 20;

// How long a read of the notice or the download page may take: a dead network answers quickly.
inline constexpr web::Timeouts kPageTimeouts{.connect = std::chrono::seconds(3), .total = std::chrono::seconds(10)};

// A GET of the update flow: it follows redirects, counts an error status a failure, and goes
// through the proxy the environment names (http_proxy, https_proxy, no_proxy), as the
// desktop's other programs do.
web::HttpRequest UpdateRequest(std::string url, tasks::CancelToken* cancel);

// The whole body of a GET, or the empty byte string when the request fails in any way (no
// answer, an error status, a body beyond kMaxPageBytes, a cancel).
std::string ReadHttpFile(
    const std::string& url, const web::Timeouts& timeouts = kPageTimeouts, tasks::CancelToken* cancel = nullptr);

// A page of the update flow as a text: the body converted from UTF-8 to GB18030 in one go
// (GB18030 is GBK for every character GBK has), up to its first NUL. Empty when the read or
// the conversion fails.
Text FetchNoticeText(
    const std::string& address, const web::Timeouts& timeouts = kPageTimeouts, tasks::CancelToken* cancel = nullptr);

} // namespace pellorin::update
