#pragma once
// Text measured and fonts resolved with Pango, without a display.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltra::platform::ui {

struct FontSpec {
  std::string family;
  double sizePx = 14;
  int weight = 400;
  double letterSpacingPx = 0;
};

struct TextSize {
  double width = 0;
  double height = 0;
};

// The logical size of the laid-out text; with a width, it wraps at word boundaries within it.
TextSize measureText(std::string_view text, const FontSpec& font, std::optional<double> maxWidth = std::nullopt);

struct ResolvedFont {
  std::string family;
  int weight = 400;
};
// The face that Pango picks for the family and weight (another family when it is not installed).
ResolvedFont resolveFont(const FontSpec& font);

// Whether the family's own face (no fallback) has a glyph for the code point.
bool fontHasGlyph(const FontSpec& font, char32_t codePoint);

// The code point as UTF-8.
std::string utf8(char32_t codePoint);

}  // namespace veltra::platform::ui
