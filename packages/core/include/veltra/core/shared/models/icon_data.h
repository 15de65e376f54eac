#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veltra::core {

// A glyph of an icon font, named by its code point.
struct IconData {
  std::uint32_t codePoint = 0;
  std::string fontFamily;
  std::optional<std::string> fontPackage;

  friend bool operator==(const IconData&, const IconData&) = default;
};

inline constexpr const char* kOutlinedSymbolsFont = "Symbols Outlined";

// The outlined delete glyph that generic delete actions show.
inline IconData outlinedDeleteIcon() { return IconData{59694, kOutlinedSymbolsFont, std::nullopt}; }

}  // namespace veltra::core
