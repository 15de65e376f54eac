#pragma once
// Icons of the icon font as labels, and the code points the shared views use.

#include <gtkmm/label.h>

#include <cstdint>
#include <optional>

#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/models/icon_data.h"

namespace veltra::core {

namespace icons {
inline constexpr std::uint32_t close = 0xE5CD;
inline constexpr std::uint32_t arrowBack = 0xE5C4;
inline constexpr std::uint32_t info = 0xE88E;
inline constexpr std::uint32_t search = 0xE8B6;
inline constexpr std::uint32_t add = 0xE145;
inline constexpr std::uint32_t check = 0xE5CA;
inline constexpr std::uint32_t colorize = 0xE3B8;
inline constexpr std::uint32_t calendar = 0xE935;
inline constexpr std::uint32_t chevronLeft = 0xE5CB;
inline constexpr std::uint32_t chevronRight = 0xE5CC;
inline constexpr std::uint32_t dragIndicator = 0xE945;
inline constexpr std::uint32_t filter = 0xEF4F;
}  // namespace icons

// A label that draws the glyph of `icon` at `sizePx`; filled icons use the font's filled style.
class IconLabel : public Gtk::Label {
 public:
  explicit IconLabel(const IconData& icon, double sizePx = 24, std::optional<Color> color = std::nullopt);
  IconLabel(std::uint32_t codePoint, double sizePx = 24, std::optional<Color> color = std::nullopt);
  void setIcon(const IconData& icon);
  void setColor(std::optional<Color> color);
  const IconData& icon() const { return icon_; }

 private:
  void apply();
  IconData icon_;
  double sizePx_;
  std::optional<Color> color_;
};

inline IconData outlinedIcon(std::uint32_t codePoint) { return IconData{codePoint, kOutlinedSymbolsFont, std::nullopt}; }

}  // namespace veltra::core
