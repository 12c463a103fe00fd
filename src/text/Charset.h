#pragma once

#include <string>
#include <string_view>

namespace pellorin::text {

// The bytes converted from one charset to another by iconv, the whole input in one call.
// Empty when iconv knows neither name, or when the input does not convert: an invalid
// sequence anywhere, or one cut off at the end.
std::string ConvertCharset(std::string_view bytes, const char* fromCharset, const char* toCharset);

} // namespace pellorin::text
