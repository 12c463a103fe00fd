/*
 * Builds the update flow's GET requests and reads pages into text. FetchNoticeText reads through
 * ReadHttpFile, which builds its request with UpdateRequest. Every failure collapses into an empty
 * result.
 */
#include "update/FetchNoticeText.h"

#include "text/Charset.h"

namespace pellorin::update {

std::string NoticeAddress(std::string_view host)
{
    // Plain concatenation, so the host must not end with a slash or the path gets a double one.
    return std::string(host) + std::string(kNoticePath);
}

web::HttpRequest UpdateRequest(std::string url, tasks::CancelToken* cancel)
{
    web::HttpRequest request;
    request.url = std::move(url);
    request.userAgent = "KorrimPellorin/2.1";
    request.cancel = cancel;
    return request; // proxy left unset: the environment's
}

std::string ReadHttpFile(const std::string& url, const web::Timeouts& timeouts, tasks::CancelToken* cancel)
{
    web::HttpRequest request = UpdateRequest(url, cancel);
    request.timeouts = timeouts;
    request.maxBodyBytes = kMaxPageBytes;
    web::HttpResult result = web::Fetch(request);
    // A failure and a genuinely empty body both give the empty string.
    return result.Succeeded() ? std::move(result.body) : std::string();
}

Text FetchNoticeText(const std::string& address, const web::Timeouts& timeouts, tasks::CancelToken* cancel)
{
    Text text = text::ConvertCharset(ReadHttpFile(address, timeouts, cancel), "UTF-8", "GB18030");
    // The text is cut at its first NUL, so a converted "ab\0cd" becomes "ab".
    if (const auto nul = text.find('\0'); nul != Text::npos)
        text.resize(nul);
    return text;
}

} // namespace pellorin::update
