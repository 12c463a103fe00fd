#include "cli/InputText.h"

#include "text/GbkCodec.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace pellorin::cli {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls line(text) for every line, without its LF or CR LF. A text ending in a line break
// has an empty last line, so that joining with CR LF keeps that break.
template<class Line>
void ForEachLine(std::string_view bytes, Line line)
{
    for (;;) {
        const std::size_t lf = bytes.find('\n');
        std::string_view piece = bytes.substr(0, lf);
        if (lf != std::string_view::npos && piece.ends_with('\r'))
            piece.remove_suffix(1);
        line(piece);
        if (lf == std::string_view::npos)
            return;
        bytes.remove_prefix(lf + 1);
    }
}

} // namespace

InputText DecodeInputText(std::string_view bytes)
{
    InputText input;
    const bool utf8 = text::utf8::CountIllFormed(bytes) == 0;
    if (utf8 && bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());

    input.text.reserve(bytes.size() + bytes.size() / 16);
    int lineNumber = 0;
    ForEachLine(bytes, [&](std::string_view line) {
        ++lineNumber;
        if (lineNumber > 1)
            input.text += "\r\n";
        if (input.firstNulLine == 0 && line.find('\0') != std::string_view::npos)
            input.firstNulLine = lineNumber;
        if (!utf8) {
            input.text += line; // LF and CR are never part of a GBK character
            return;
        }
        const std::string gbk = text::Utf8ToGbk(line, /*composeMarks=*/false);
        // "?" is never the second byte of a GBK character: a "?" more than the line had is a
        // character that GBK cannot hold.
        if (std::count(gbk.begin(), gbk.end(), '?') > std::count(line.begin(), line.end(), '?'))
            input.linesNotInGbk.push_back(lineNumber);
        input.text += gbk;
    });
    return input;
}

std::optional<std::string> ReadInputFile(const std::string& name, std::string& error)
{
    const bool standardInput = name == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::system_category().message(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = std::system_category().message(errno);
            if (!standardInput)
                ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput)
        ::close(fd);
    return bytes;
}

} // namespace pellorin::cli
