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
inline constexpr const char* kFilledSymbolsFont = "Symbols Filled";

// The outlined delete glyph that generic delete actions show.
inline IconData outlinedDeleteIcon() { return IconData{59694, kOutlinedSymbolsFont, std::nullopt}; }

// The upload-file glyph: outlined in the rail, filled while selected.
inline constexpr std::uint32_t kUploadFileCodePoint = 0xE9FC;
inline IconData outlinedUploadFileIcon() { return IconData{kUploadFileCodePoint, kOutlinedSymbolsFont, std::nullopt}; }
inline IconData filledUploadFileIcon() { return IconData{kUploadFileCodePoint, kFilledSymbolsFont, std::nullopt}; }

}  // namespace veltra::core
