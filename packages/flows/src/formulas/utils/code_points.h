#pragma once
// Offsets of formula texts count code points; these map them to the bytes of the UTF-8 text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::flows::detail {

// The byte offset of every code point, plus the text's size at the end.
inline std::vector<std::size_t> codePointOffsets(std::string_view text) {
  std::vector<std::size_t> out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
  }
  out.push_back(text.size());
  return out;
}

// The code points [start, end] (inclusive) of the text.
inline std::string codePointSlice(std::string_view text, const std::vector<std::size_t>& offsets, std::int64_t start,
                                  std::int64_t end) {
  const auto count = static_cast<std::int64_t>(offsets.size()) - 1;
  if (start < 0) start = 0;
  if (end >= count) end = count - 1;
  if (end < start) return {};
  return std::string(text.substr(offsets[start], offsets[end + 1] - offsets[start]));
}

}  // namespace veltra::flows::detail
