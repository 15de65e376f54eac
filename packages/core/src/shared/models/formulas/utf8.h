#pragma once
// UTF-8 <-> code points for the formula helpers, whose positions count code points. Malformed bytes become
// U+FFFD one byte at a time, so every input maps to some text.

#include <string>
#include <string_view>

namespace veltra::core::detail {

std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

}  // namespace veltra::core::detail
