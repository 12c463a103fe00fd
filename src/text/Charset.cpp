#include "text/Charset.h"

#include <cerrno>
#include <iconv.h>

namespace pellorin::text {

namespace {

class Converter {
public:
    Converter(const char* from, const char* to)
        : m_handle(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        if (IsOpen())
            iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return m_handle; }

private:
    iconv_t m_handle;
};

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

} // namespace

std::string ConvertCharset(std::string_view bytes, const char* fromCharset, const char* toCharset)
{
    const Converter converter(fromCharset, toCharset);
    if (!converter.IsOpen() || bytes.empty())
        return {};
    std::string out(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data()); // iconv's signature; it does not write the input
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    // One conversion of the whole input; the output grows when it runs out of room.
    for (bool flushing = false;;) {
        char* next = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = flushing ? iconv(converter.Handle(), nullptr, nullptr, &next, &outLeft)
                                            : iconv(converter.Handle(), &in, &inLeft, &next, &outLeft);
        written = out.size() - outLeft;
        if (result == kFailed && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (result == kFailed || inLeft != 0)
            return {};
        if (flushing)
            break;
        flushing = true; // a stateful target may still have to close its shift state
    }
    out.resize(written);
    return out;
}

} // namespace pellorin::text
