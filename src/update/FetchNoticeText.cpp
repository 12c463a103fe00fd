#include "update/FetchNoticeText.h"

#include "update/Iconv.h"

namespace pellorin::update {

std::string NoticeAddress(std::string_view host)
{
    return std::string(host) + std::string(kNoticePath);
}

std::string ReadHttpFile(const std::string& url, const TransferOptions& options)
{
    std::string body;
    const TransferResult result = HttpGet(url, options, [&body](std::string_view piece) {
        if (body.size() + piece.size() > kMaxPageBytes)
            return false;
        body.append(piece);
        return true;
    });
    return result.error == TransferError::None ? body : std::string();
}

Text FetchNoticeText(const std::string& address, const TransferOptions& options)
{
    Text text = ConvertCharset(ReadHttpFile(address, options), "UTF-8", "GB18030");
    if (const auto nul = text.find('\0'); nul != Text::npos)
        text.resize(nul);
    return text;
}

} // namespace pellorin::update
