#include "veltra/core/shared/widgets/color_picker.h"

#include <gdkmm/cursor.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_style.h"
#include "veltra/platform/ui/modal_dialog.h"

namespace veltra::core {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

// --- colour rules ---------------------------------------------------------------------------------------------

namespace {

Color mix(Color a, Color b, double t) {
  auto ch = [t](int x, int y) { return static_cast<std::uint32_t>(std::lround(x + (y - x) * t)); };
  return Color((std::uint32_t{a.alpha()} << 24) | (ch(a.red(), b.red()) << 16) | (ch(a.green(), b.green()) << 8) |
               ch(a.blue(), b.blue()));
}

ColorSwatch paletteSwatch(const char* name, std::initializer_list<std::uint32_t> shades, std::size_t main) {
  ColorSwatch s;
  s.name = name;
  for (std::uint32_t rgb : shades) s.shades.emplace_back(0xFF000000u | rgb);
  s.color = s.shades.at(main);
  return s;
}

ColorSwatch derivedSwatch(const char* name, Color color) { return {color, name, shadesOf(color)}; }

}  // namespace

std::vector<Color> shadesOf(Color color) {
  std::vector<Color> out;
  const Color white(0xFFFFFFFFu), black(0xFF000000u);
  for (double t : {0.9, 0.7, 0.5, 0.3, 0.15}) out.push_back(mix(color, white, t));
  out.push_back(color);
  for (double t : {0.15, 0.3, 0.45, 0.6}) out.push_back(mix(color, black, t));
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

const std::vector<ColorSwatch>& primarySwatches() {
  static const std::vector<ColorSwatch> swatches = [] {
    std::vector<ColorSwatch> s;
    s.push_back(derivedSwatch("Black", Color(0xFF000000u)));
    s.push_back(derivedSwatch("White", Color(0xFFFFFFFFu)));
    // Tones 50 to 900 of the standard palette; the swatch is tone 500.
    s.push_back(paletteSwatch("Red", {0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C}, 5));
    s.push_back(paletteSwatch("Pink", {0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60, 0xC2185B, 0xAD1457, 0x880E4F}, 5));
    s.push_back(paletteSwatch("Purple", {0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C}, 5));
    s.push_back(paletteSwatch("Deep purple", {0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92}, 5));
    s.push_back(paletteSwatch("Indigo", {0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB, 0x303F9F, 0x283593, 0x1A237E}, 5));
    s.push_back(paletteSwatch("Blue", {0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5, 0x1976D2, 0x1565C0, 0x0D47A1}, 5));
    s.push_back(paletteSwatch("Light blue", {0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5, 0x0288D1, 0x0277BD, 0x01579B}, 5));
    s.push_back(paletteSwatch("Cyan", {0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1, 0x0097A7, 0x00838F, 0x006064}, 5));
    s.push_back(paletteSwatch("Teal", {0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, 0x00695C, 0x004D40}, 5));
    s.push_back(paletteSwatch("Green", {0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20}, 5));
    s.push_back(paletteSwatch("Light green", {0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342, 0x689F38, 0x558B2F, 0x33691E}, 5));
    s.push_back(paletteSwatch("Lime", {0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33, 0xAFB42B, 0x9E9D24, 0x827717}, 5));
    s.push_back(paletteSwatch("Yellow", {0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17}, 5));
    s.push_back(paletteSwatch("Amber", {0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300, 0xFFA000, 0xFF8F00, 0xFF6F00}, 5));
    s.push_back(paletteSwatch("Orange", {0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100}, 5));
    s.push_back(paletteSwatch("Deep orange", {0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E, 0xE64A19, 0xD84315, 0xBF360C}, 5));
    s.push_back(paletteSwatch("Brown", {0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41, 0x5D4037, 0x4E342E, 0x3E2723}, 5));
    s.push_back(paletteSwatch("Grey", {0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, 0x424242, 0x212121}, 5));
    s.push_back(paletteSwatch("Blue grey", {0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A, 0x455A64, 0x37474F, 0x263238}, 5));
    return s;
  }();
  return swatches;
}

const std::vector<ColorSwatch>& accentSwatches() {
  static const std::vector<ColorSwatch> swatches = [] {
    std::vector<ColorSwatch> s;
    // Tones 100, 200, 400 and 700; the swatch is tone 200.
    s.push_back(paletteSwatch("Red accent", {0xFF8A80, 0xFF5252, 0xFF1744, 0xD50000}, 1));
    s.push_back(paletteSwatch("Pink accent", {0xFF80AB, 0xFF4081, 0xF50057, 0xC51162}, 1));
    s.push_back(paletteSwatch("Purple accent", {0xEA80FC, 0xE040FB, 0xD500F9, 0xAA00FF}, 1));
    s.push_back(paletteSwatch("Deep purple accent", {0xB388FF, 0x7C4DFF, 0x651FFF, 0x6200EA}, 1));
    s.push_back(paletteSwatch("Indigo accent", {0x8C9EFF, 0x536DFE, 0x3D5AFE, 0x304FFE}, 1));
    s.push_back(paletteSwatch("Blue accent", {0x82B1FF, 0x448AFF, 0x2979FF, 0x2962FF}, 1));
    s.push_back(paletteSwatch("Light blue accent", {0x80D8FF, 0x40C4FF, 0x00B0FF, 0x0091EA}, 1));
    s.push_back(paletteSwatch("Cyan accent", {0x84FFFF, 0x18FFFF, 0x00E5FF, 0x00B8D4}, 1));
    s.push_back(paletteSwatch("Teal accent", {0xA7FFEB, 0x64FFDA, 0x1DE9B6, 0x00BFA5}, 1));
    s.push_back(paletteSwatch("Green accent", {0xB9F6CA, 0x69F0AE, 0x00E676, 0x00C853}, 1));
    s.push_back(paletteSwatch("Light green accent", {0xCCFF90, 0xB2FF59, 0x76FF03, 0x64DD17}, 1));
    s.push_back(paletteSwatch("Lime accent", {0xF4FF81, 0xEEFF41, 0xC6FF00, 0xAEEA00}, 1));
    s.push_back(paletteSwatch("Yellow accent", {0xFFFF8D, 0xFFFF00, 0xFFEA00, 0xFFD600}, 1));
    s.push_back(paletteSwatch("Amber accent", {0xFFE57F, 0xFFD740, 0xFFC400, 0xFFAB00}, 1));
    s.push_back(paletteSwatch("Orange accent", {0xFFD180, 0xFFAB40, 0xFF9100, 0xFF6D00}, 1));
    s.push_back(paletteSwatch("Deep orange accent", {0xFF9E80, 0xFF6E40, 0xFF3D00, 0xDD2C00}, 1));
    return s;
  }();
  return swatches;
}

Hsv toHsv(Color color) {
  double r = color.red() / 255.0, g = color.green() / 255.0, b = color.blue() / 255.0;
  double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
  Hsv out{0, max == 0 ? 0 : d / max, max};
  if (d > 0) {
    if (max == r) {
      out.hue = 60 * std::fmod((g - b) / d + 6, 6.0);
    } else if (max == g) {
      out.hue = 60 * ((b - r) / d + 2);
    } else {
      out.hue = 60 * ((r - g) / d + 4);
    }
  }
  return out;
}

Color fromHsv(Hsv hsv, std::uint8_t alpha) {
  double h = std::fmod(std::fmod(hsv.hue, 360.0) + 360.0, 360.0) / 60.0;
  double s = std::clamp(hsv.saturation, 0.0, 1.0), v = std::clamp(hsv.value, 0.0, 1.0);
  double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  auto ch = [m](double v) { return static_cast<std::uint32_t>(std::lround((v + m) * 255)); };
  return Color((std::uint32_t{alpha} << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b));
}

std::optional<std::vector<Color>> addToRecentColors(const std::vector<Color>& recent, Color color) {
  if (std::find(recent.begin(), recent.end(), color) != recent.end()) return std::nullopt;
  std::vector<Color> out{color};
  for (Color c : recent) {
    if (out.size() == kMaxRecentColors) break;
    out.push_back(c);
  }
  return out;
}

std::string colorHexText(Color color) {
  char text[12];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(color.value));
  return text;
}

std::string opacityText(Color color) { return std::to_string(color.alpha() * 100 / 255) + "%"; }

HexFieldEdit hexFieldEdit(const std::string& typed) {
  std::string upper = typed;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (upper.size() > 8) return {upper.substr(0, 8), std::nullopt};
  bool hex = !upper.empty() && std::all_of(upper.begin(), upper.end(), [](char ch) {
    return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
  });
  if (!hex) return {upper, std::nullopt};
  auto value = static_cast<std::uint32_t>(std::stoul(upper, nullptr, 16));
  // Six digits are how colours are usually written: red, green and blue, fully opaque.
  if (upper.size() == 6) value |= 0xFF000000u;
  return {upper, Color(value)};
}

Color getLighterColorVariant(Color color, int step) {
  double t = std::clamp(step * 0.15, 0.0, 1.0);
  double a = std::lround(t * 255) / 255.0;
  double below = color.alpha() / 255.0;
  double outA = a + below * (1 - a);
  if (outA <= 0) return Color(0);
  auto ch = [&](int c) { return static_cast<std::uint32_t>(std::lround((255 * a + c * below * (1 - a)) / outA)); };
  return Color((static_cast<std::uint32_t>(std::lround(outA * 255)) << 24) | (ch(color.red()) << 16) |
               (ch(color.green()) << 8) | ch(color.blue()));
}

// --- swatch ---------------------------------------------------------------------------------------------------

ColorSwatchView::ColorSwatchView(Color color, int size, double cornerRadius, std::function<void(Color)> onTap)
    : color_(color), size_(size), radius_(cornerRadius), onTap_(std::move(onTap)) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  add_events(Gdk::BUTTON_PRESS_MASK);
  set_name("color_swatch_" + colorHexText(color));
  connectHandler(signal_realize(),
      [this] { get_window()->set_cursor(Gdk::Cursor::create(get_display(), Gdk::HAND2)); }, true);
}

void ColorSwatchView::setColor(Color color) {
  color_ = color;
  queue_draw();
}

void ColorSwatchView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  queue_draw();
}

bool ColorSwatchView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  // A transparent colour shows over a checkerboard.
  if (color_.alpha() < 255) {
    roundedRectPath(c, 0, 0, size_, size_, radius_);
    cairo_save(c);
    cairo_clip(c);
    for (int y = 0; y < size_; y += 5) {
      for (int x = 0; x < size_; x += 5) {
        double g = ((x + y) / 5) % 2 ? 0.8 : 1.0;
        cairo_set_source_rgb(c, g, g, g);
        cairo_rectangle(c, x, y, 5, 5);
        cairo_fill(c);
      }
    }
    cairo_restore(c);
  }
  roundedRectPath(c, 0, 0, size_, size_, radius_);
  setSourceColor(c, color_);
  cairo_fill(c);
  if (color_.red() > 0xF0 && color_.green() > 0xF0 && color_.blue() > 0xF0) {
    roundedRectPath(c, 0.5, 0.5, size_ - 1, size_ - 1, radius_);
    setSourceColor(c, mainTheme().colorScheme.outlineVariant);
    cairo_set_line_width(c, 1);
    cairo_stroke(c);
  }
  if (selected_) {
    // A check mark in black or white, whichever stands out.
    double luminance = 0.299 * color_.red() + 0.587 * color_.green() + 0.114 * color_.blue();
    double k = luminance > 150 || color_.alpha() < 128 ? 0.0 : 1.0;
    cairo_set_source_rgb(c, k, k, k);
    cairo_set_line_width(c, size_ / 12.0);
    cairo_move_to(c, size_ * 0.28, size_ * 0.52);
    cairo_line_to(c, size_ * 0.44, size_ * 0.68);
    cairo_line_to(c, size_ * 0.74, size_ * 0.36);
    cairo_stroke(c);
  }
  return true;
}

bool ColorSwatchView::on_button_press_event(GdkEventButton* event) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 1 && onTap_) onTap_(color_);
  return true;
}

// --- inline picker --------------------------------------------------------------------------------------------

namespace {

constexpr int kSwatchSize = 40;
constexpr int kSwatchSpacing = 5;
constexpr int kWheelSize = 155;
constexpr double kWheelRing = 16;

// Headings wrap rather than widen a narrow column.
Gtk::Label* heading(const std::string& text, const std::string& css) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_halign(Gtk::ALIGN_START);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  detail::styleWidget(*label, css);
  return label;
}

// A row of swatches that wraps to as many per line as the width holds, and holds `perLine` when there is room.
void wrapRow(Gtk::FlowBox& row, int perLine, int spacing) {
  row.set_selection_mode(Gtk::SELECTION_NONE);
  row.set_homogeneous(true);
  row.set_row_spacing(spacing);
  row.set_column_spacing(spacing);
  row.set_min_children_per_line(1);
  row.set_max_children_per_line(static_cast<guint>(std::max(1, perLine)));
}

// Without the flow box's own padding around each cell, so that the spacing alone parts the swatches.
void addTight(Gtk::FlowBox& row, Gtk::Widget& view) {
  row.add(view);
  if (auto* cell = view.get_parent()) detail::styleWidget(*cell, "padding: 0; margin: 0;");
}

void clearRow(Gtk::FlowBox& row) {
  for (Gtk::Widget* cell : row.get_children()) row.remove(*cell);
}

const char* kSmallTitle = "font-size: 14px; font-weight: 500;";
const char* kSmallLabel = "font-size: 11px; font-weight: 500;";

// Which swatch of the list holds the colour (its alpha ignored), if any.
const ColorSwatch* swatchHolding(const std::vector<ColorSwatch>& swatches, Color color) {
  Color opaque = color.withAlpha(0xFF);
  for (const auto& s : swatches) {
    if (s.color == opaque || std::find(s.shades.begin(), s.shades.end(), opaque) != s.shades.end()) return &s;
  }
  return nullptr;
}

// The wheel: a hue ring 16 wide and, inside it, the square of saturation (across) and value (down).
struct WheelGeometry {
  double size = kWheelSize;
  double centre() const { return size / 2; }
  double outer() const { return size / 2; }
  double inner() const { return size / 2 - kWheelRing; }
  double squareSide() const { return inner() * std::numbers::sqrt2; }
  double squareLeft() const { return centre() - squareSide() / 2; }
};

void drawWheel(cairo_t* cr, Color selected) {
  WheelGeometry g;
  Hsv hsv = toHsv(selected);
  for (int deg = 0; deg < 360; ++deg) {
    double a0 = (deg - 0.6) * std::numbers::pi / 180, a1 = (deg + 1) * std::numbers::pi / 180;
    cairo_new_path(cr);
    cairo_arc(cr, g.centre(), g.centre(), g.outer(), a0, a1);
    cairo_arc_negative(cr, g.centre(), g.centre(), g.inner(), a1, a0);
    cairo_close_path(cr);
    setSourceColor(cr, fromHsv({static_cast<double>(deg), 1, 1}));
    cairo_fill(cr);
  }
  double left = g.squareLeft(), side = g.squareSide();
  cairo_save(cr);
  roundedRectPath(cr, left, left, side, side, 4);
  cairo_clip(cr);
  cairo_pattern_t* across = cairo_pattern_create_linear(left, 0, left + side, 0);
  cairo_pattern_add_color_stop_rgb(across, 0, 1, 1, 1);
  Color pure = fromHsv({hsv.hue, 1, 1});
  cairo_pattern_add_color_stop_rgb(across, 1, pure.red() / 255.0, pure.green() / 255.0, pure.blue() / 255.0);
  cairo_set_source(cr, across);
  cairo_paint(cr);
  cairo_pattern_destroy(across);
  cairo_pattern_t* down = cairo_pattern_create_linear(0, left, 0, left + side);
  cairo_pattern_add_color_stop_rgba(down, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(down, 1, 0, 0, 0, 1);
  cairo_set_source(cr, down);
  cairo_paint(cr);
  cairo_pattern_destroy(down);
  cairo_restore(cr);
  // Markers: the hue on the ring, saturation and value in the square.
  double angle = hsv.hue * std::numbers::pi / 180, mid = (g.outer() + g.inner()) / 2;
  double points[2][2] = {{g.centre() + mid * std::cos(angle), g.centre() + mid * std::sin(angle)},
                         {left + hsv.saturation * side, left + (1 - hsv.value) * side}};
  for (auto& p : points) {
    cairo_new_path(cr);
    cairo_arc(cr, p[0], p[1], 5, 0, 2 * std::numbers::pi);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
  }
}

// The colour at a point of the wheel, or nothing outside the ring and the square.
std::optional<Color> wheelColorAt(double x, double y, Color selected) {
  WheelGeometry g;
  Hsv hsv = toHsv(selected);
  double dx = x - g.centre(), dy = y - g.centre(), r = std::hypot(dx, dy);
  if (r >= g.inner() && r <= g.outer()) {
    double deg = std::atan2(dy, dx) * 180 / std::numbers::pi;
    return fromHsv({deg < 0 ? deg + 360 : deg, hsv.saturation == 0 ? 1 : hsv.saturation, hsv.value == 0 ? 1 : hsv.value},
                   selected.alpha());
  }
  double left = g.squareLeft(), side = g.squareSide();
  if (x >= left && x <= left + side && y >= left && y <= left + side) {
    return fromHsv({hsv.hue, (x - left) / side, 1 - (y - left) / side}, selected.alpha());
  }
  return std::nullopt;
}

}  // namespace

ColorPickerInline::ColorPickerInline(ColorPickerInlineOptions options, std::shared_ptr<const CoreLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      options_(std::move(options)),
      texts_(std::move(texts)),
      selected_(options_.color),
      activeTab_(options_.pickerType.value_or(ColorPickerType::custom)),
      recent_(options_.recentColors) {
  get_style_context()->add_class("color-picker-inline");
  auto* title = Gtk::manage(new Gtk::Label(texts_->selectColor()));
  detail::styleWidget(*title, kSmallTitle);
  title->set_halign(Gtk::ALIGN_CENTER);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_line_wrap(true);
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  pack_start(*title, false, false);
  if (!options_.pickerType) {
    const auto* t = texts_.get();
    selector_ = std::make_unique<SlidingSegmentedButton<ColorPickerType>>(
        std::vector<ColorPickerType>{ColorPickerType::custom, ColorPickerType::accent, ColorPickerType::wheel},
        activeTab_, [this](ColorPickerType tab) { selectTab(tab); },
        [t](const ColorPickerType& tab) {
          return tab == ColorPickerType::custom ? t->primary() : tab == ColorPickerType::accent ? t->accent() : t->wheel();
        },
        [](const ColorPickerType& tab) {
          return std::string(tab == ColorPickerType::custom ? "color_page_primary"
                             : tab == ColorPickerType::accent ? "color_page_accent"
                                                              : "color_page_wheel");
        });
    selector_->set_margin_top(8);
    selector_->set_margin_bottom(4);
    selector_->set_halign(Gtk::ALIGN_FILL);
    // In a narrow column the labels shorten; with room they read whole.
    for (int i = 0; i < 3; ++i) {
      if (auto* label = dynamic_cast<Gtk::Label*>(selector_->segment(i)->get_child())) {
        label->set_ellipsize(Pango::ELLIPSIZE_END);
      }
    }
    pack_start(*selector_, false, false);
  }
  page_.set_margin_top(8);
  shades_.set_halign(Gtk::ALIGN_START);
  wrapRow(shades_, 10, 5);
  pack_start(page_, false, false);
  if (options_.enableOpacity) {
    opacity_ = Gtk::manage(new Gtk::Scale(Gtk::ORIENTATION_HORIZONTAL));
    opacity_->set_range(0, 255);
    opacity_->set_increments(1, 16);
    opacity_->set_draw_value(false);
    opacity_->set_name("color_picker_opacity");
    opacity_->set_value(selected_.alpha());
    opacity_->set_margin_top(8);
    connectHandler(opacity_->signal_value_changed(), [this] {
      if (syncing_) return;
      selectColor(selected_.withAlpha(static_cast<std::uint8_t>(std::lround(opacity_->get_value()))));
    });
    pack_start(*opacity_, false, false);
  }
  recentBox_.set_margin_top(8);
  pack_start(recentBox_, false, false);
  if (options_.registerAddToRecentColors) {
    std::weak_ptr<bool> alive = alive_;
    options_.registerAddToRecentColors([this, alive](Color c) {
      if (!alive.expired()) addToRecentColors(c);
    });
  }
  rebuildPage();
  show_all();
}

ColorPickerInline::~ColorPickerInline() = default;

void ColorPickerInline::selectTab(ColorPickerType tab) {
  if (selector_) selector_->setSelectedValue(tab);
  if (tab == activeTab_) return;
  activeTab_ = tab;
  rebuildPage();
}

void ColorPickerInline::selectColor(Color color) {
  selected_ = color;
  if (opacity_) {
    syncing_ = true;
    opacity_->set_value(color.alpha());
    syncing_ = false;
  }
  if (options_.onColorChanged) options_.onColorChanged(color);
  refreshMarks();
}

void ColorPickerInline::addToRecentColors(Color color) {
  auto next = core::addToRecentColors(recent_, color);
  if (!next) return;
  recent_ = std::move(*next);
  rebuildPage();
  if (options_.onRecentColorsChanged) options_.onRecentColorsChanged(recent_);
}

void ColorPickerInline::rebuildPage() {
  // Deleting a made widget takes it out of its box; the shade row is a member and only leaves the page.
  for (Gtk::Widget* child : page_.get_children()) {
    if (child == &shades_) {
      page_.remove(shades_);
    } else {
      delete child;
    }
  }
  for (Gtk::Widget* child : recentBox_.get_children()) delete child;
  swatchViews_.clear();
  recentViews_.clear();
  wheel_ = nullptr;
  auto pick = [this](Color c) {
    // A swatch keeps the opacity chosen so far.
    selectColor(options_.enableOpacity ? c.withAlpha(selected_.alpha()) : c);
  };
  if (activeTab_ == ColorPickerType::wheel) {
    page_.pack_start(*heading(texts_->selectColorAndShades(), kSmallLabel), false, false);
    wheel_ = Gtk::manage(new Gtk::DrawingArea());
    wheel_->set_name("color_picker_wheel");
    wheel_->set_size_request(kWheelSize, kWheelSize);
    wheel_->set_halign(Gtk::ALIGN_CENTER);
    wheel_->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON1_MOTION_MASK);
    connectHandler(wheel_->signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
      drawWheel(cr->cobj(), selected_);
      return true;
    });
    auto onWheel = [this](double x, double y) {
      if (auto c = wheelColorAt(x, y, selected_)) selectColor(*c);
      return true;
    };
    connectHandler(wheel_->signal_button_press_event(), [onWheel](GdkEventButton* e) { return onWheel(e->x, e->y); });
    connectHandler(wheel_->signal_motion_notify_event(), [onWheel](GdkEventMotion* e) { return onWheel(e->x, e->y); });
    page_.pack_start(*wheel_, false, false);
  } else {
    const auto& swatches = activeTab_ == ColorPickerType::accent ? accentSwatches() : primarySwatches();
    auto* grid = Gtk::manage(new Gtk::FlowBox());
    wrapRow(*grid, 7, kSwatchSpacing);
    for (const auto& s : swatches) {
      auto* view = Gtk::manage(new ColorSwatchView(s.color, kSwatchSize, 4, pick));
      view->set_tooltip_text(s.name);
      grid->add(*view);
      swatchViews_.push_back(view);
    }
    page_.pack_start(*grid, false, false);
    page_.pack_start(*heading(texts_->selectShade(), kSmallLabel), false, false);
  }
  page_.pack_start(shades_, false, false);
  if (!recent_.empty()) {
    recentBox_.pack_start(*heading(texts_->recentColors(), kSmallLabel), false, false);
    auto* row = Gtk::manage(new Gtk::FlowBox());
    row->set_halign(Gtk::ALIGN_START);
    wrapRow(*row, static_cast<int>(recent_.size()), kSwatchSpacing);
    for (Color c : recent_) {
      auto* view = Gtk::manage(new ColorSwatchView(c, kSwatchSize, kSwatchSize / 2.0, [this](Color c) { selectColor(c); }));
      view->set_name("recent_color_" + colorHexText(c));
      addTight(*row, *view);
      recentViews_.push_back(view);
    }
    recentBox_.pack_start(*row, false, false);
  }
  refreshMarks();
  page_.show_all();
  recentBox_.show_all();
}

void ColorPickerInline::refreshMarks() {
  Color opaque = selected_.withAlpha(0xFF);
  const ColorSwatch* holder = nullptr;
  if (activeTab_ != ColorPickerType::wheel) {
    holder = swatchHolding(activeTab_ == ColorPickerType::accent ? accentSwatches() : primarySwatches(), selected_);
  }
  for (auto* view : swatchViews_) view->setSelected(holder && view->color() == holder->color);
  for (auto* view : recentViews_) view->setSelected(view->color() == selected_);
  std::vector<Color> shades = holder ? holder->shades : shadesOf(opaque);
  bool same = shades.size() == shadeViews_.size();
  for (std::size_t i = 0; same && i < shades.size(); ++i) same = shadeViews_[i]->color() == shades[i];
  if (!same) {
    clearRow(shades_);
    shadeViews_.clear();
    shades_.set_max_children_per_line(static_cast<guint>(std::max<std::size_t>(1, shades.size())));
    for (Color c : shades) {
      auto* view = Gtk::manage(new ColorSwatchView(c, 24, 4, [this](Color c) {
        selectColor(options_.enableOpacity ? c.withAlpha(selected_.alpha()) : c);
      }));
      view->set_name("color_shade_" + colorHexText(c));
      addTight(shades_, *view);
      shadeViews_.push_back(view);
    }
    shades_.show_all();
  }
  for (auto* view : shadeViews_) view->setSelected(view->color() == opaque);
  if (wheel_) wheel_->queue_draw();
}

// --- entry with Cancel and Apply -----------------------------------------------------------------------------

ColorPickerEntry::ColorPickerEntry(std::optional<Color> color, std::vector<Color> recentColors,
                                   std::function<void(const std::vector<Color>&)> onRecentColorsChanged,
                                   std::function<void(std::optional<Color>)> onDone,
                                   std::shared_ptr<const CoreLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_margin_bottom(16);
  ColorPickerInlineOptions o;
  o.color = color.value_or(Color(0xFF2196F3u));
  o.onColorChanged = [this](Color c) { picked_ = c; };
  o.recentColors = std::move(recentColors);
  o.onRecentColorsChanged = std::move(onRecentColorsChanged);
  o.registerAddToRecentColors = [this](std::function<void(Color)> add) { addToRecent_ = std::move(add); };
  o.enableOpacity = true;
  picker_ = Gtk::manage(new ColorPickerInline(std::move(o), texts));
  pack_start(*picker_, false, false);
  auto done = std::make_shared<std::function<void(std::optional<Color>)>>(std::move(onDone));
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->set_margin_top(12);
  row->set_margin_start(12);
  row->set_margin_end(5);
  cancel_ = Gtk::manage(new SecondaryButton(texts->cancel(), [done] {
    if (*done) (*done)(std::nullopt);
  }));
  cancel_->set_name("color_picker_cancel");
  apply_ = Gtk::manage(new Gtk::Button(texts->apply()));
  apply_->set_name("color_picker_apply");
  apply_->get_style_context()->add_class("tonal-button");
  const ColorScheme& c = mainTheme().colorScheme;
  detail::styleWidget(*apply_, "background-image: none; border: none; border-radius: 20px; padding: 0 24px; "
                               "min-height: 40px; background-color: " + cssColor(c.secondaryContainer) +
                                   "; color: " + cssColor(c.onSecondaryContainer) + ";");
  connectHandler(apply_->signal_clicked(), [this, done] {
    if (picked_ && addToRecent_) addToRecent_(*picked_);
    if (*done) (*done)(picked_);
  });
  row->pack_start(*cancel_, true, true);
  row->pack_start(*apply_, true, true);
  pack_start(*row, false, false);
  show_all();
}

// --- pop-up with the window's recent colours -----------------------------------------------------------------

namespace {

constexpr const char* kRecentColorsKey = "veltra-recent-colors";

std::vector<Color>* recentColorsOf(Gtk::Widget& context) {
  GObject* window = G_OBJECT(context.get_toplevel()->gobj());
  auto* list = static_cast<std::vector<Color>*>(g_object_get_data(window, kRecentColorsKey));
  if (!list) {
    list = new std::vector<Color>();
    g_object_set_data_full(window, kRecentColorsKey, list,
                           [](gpointer data) { delete static_cast<std::vector<Color>*>(data); });
  }
  return list;
}

}  // namespace

std::vector<Color> windowRecentColors(Gtk::Widget& context) { return *recentColorsOf(context); }

platform::async::Future<std::optional<Color>> showColorPicker(Gtk::Widget& context,
                                                              std::shared_ptr<const CoreLocalizations> texts,
                                                              Color color, std::optional<TapPosition> tapPosition) {
  auto* host = platform::ui::OverlayHost::of(context);
  if (!host) throw std::logic_error("showColorPicker needs an overlay host above the view");
  platform::async::Completer<std::optional<Color>> completer;
  auto result = completer.future();
  auto state = std::make_shared<std::pair<platform::async::Completer<std::optional<Color>>, Gtk::Popover*>>(
      completer, nullptr);
  // The list lives with the window; the window outlives its pop-ups.
  std::vector<Color>* recent = recentColorsOf(context);
  auto finish = [state](std::optional<Color> chosen) {
    if (!state->first.isCompleted()) state->first.complete(chosen);
    if (state->second) state->second->popdown();
  };
  auto* entry = Gtk::manage(new ColorPickerEntry(
      color, *recent, [recent](const std::vector<Color>& list) { *recent = list; }, finish, std::move(texts)));
  entry->set_margin_top(12);
  entry->set_margin_start(12);
  entry->set_margin_end(12);
  auto* background = Gtk::manage(new Gtk::Box());
  background->pack_start(*entry, true, true);
  platform::ui::setBackgroundColor(*background, 0xFFFFFFFFu);
  background->show_all();
  Gtk::Widget& anchor = tapPosition ? static_cast<Gtk::Widget&>(*host) : context;
  std::optional<platform::ui::Rect> at;
  if (tapPosition) at = platform::ui::Rect{tapPosition->x, tapPosition->y, 40, 40};
  state->second = host->showPopup(anchor, background, at, Gtk::POS_BOTTOM, [state] {
    state->second = nullptr;
    if (!state->first.isCompleted()) state->first.complete(std::nullopt);
  });
  return result;
}

// --- labelled field with a hexadecimal text ------------------------------------------------------------------

CustomColorPicker::CustomColorPicker(std::string label, Color color, std::function<void(Color)> onColorChanged,
                                     std::shared_ptr<const CoreLocalizations> texts,
                                     std::optional<Color> backgroundColor, double borderWidth)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      given_(color),
      selected_(color),
      texts_(std::move(texts)),
      onColorChanged_(std::move(onColorChanged)),
      title_(label) {
  const ColorScheme& c = mainTheme().colorScheme;
  title_.set_halign(Gtk::ALIGN_START);
  detail::styleWidget(title_, "font-size: 16px; font-weight: 500;");
  pack_start(title_, false, false);
  frame_.set_margin_top(15);
  frame_.set_margin_start(8);
  frame_.set_margin_end(8);
  frame_.set_size_request(-1, 65);
  char border[64];
  std::snprintf(border, sizeof border, "%.0fpx", borderWidth);
  detail::styleWidget(frame_, "border: " + std::string(border) + " solid " + cssColor(c.outline) +
                                  "; border-radius: 5px; background-color: " +
                                  cssColor(backgroundColor.value_or(Color(0))) + ";");
  swatch_ = Gtk::manage(new ColorSwatchView(selected_, 34, 5, [this](Color) { pickColor(); }));
  swatch_->set_name("custom_color_swatch");
  swatch_->set_margin_start(4);
  swatch_->set_margin_end(4);
  frame_.pack_start(*swatch_, false, false);
  hex_.set_name("custom_color_hex");
  hex_.set_has_frame(false);
  hex_.set_size_request(180, -1);
  hex_.set_width_chars(10);
  hex_.set_margin_start(4);
  hex_.set_margin_end(4);
  hex_.set_valign(Gtk::ALIGN_CENTER);
  detail::styleWidget(hex_, "font-size: 16px; border: none; box-shadow: none; background: none; padding: 0;");
  hex_.set_text(colorHexText(selected_));
  hex_.signal_changed().connect(sigc::mem_fun(*this, &CustomColorPicker::onHexChanged));
  frame_.pack_start(hex_, false, false);
  auto* spaceWide = Gtk::manage(new Gtk::Box());
  frame_.pack_start(*spaceWide, true, true);
  auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL));
  detail::styleWidget(*divider, "background-color: " + cssColor(c.outline) + "; min-width: 1px;");
  frame_.pack_start(*divider, false, false);
  opacity_.set_name("custom_color_opacity");
  opacity_.set_ellipsize(Pango::ELLIPSIZE_END);
  opacity_.set_margin_start(16);
  opacity_.set_margin_end(16);
  detail::styleWidget(opacity_, "font-size: 16px;");
  opacity_.set_text(opacityText(selected_));
  frame_.pack_start(opacity_, false, false);
  pack_start(frame_, false, false);
  show_all();
}

void CustomColorPicker::setColor(Color color) {
  if (color == given_) return;
  given_ = color;
  setSelected(color, true);
}

void CustomColorPicker::setSelected(Color color, bool updateText) {
  selected_ = color;
  swatch_->setColor(color);
  opacity_.set_text(opacityText(color));
  if (updateText) {
    editing_ = true;
    hex_.set_text(colorHexText(color));
    editing_ = false;
  }
}

void CustomColorPicker::onHexChanged() {
  if (editing_) return;
  std::string typed = hex_.get_text();
  HexFieldEdit edit = hexFieldEdit(typed);
  if (edit.text != typed) {
    int position = hex_.get_position();
    editing_ = true;
    hex_.set_text(edit.text);
    editing_ = false;
    hex_.set_position(std::min(position, static_cast<int>(edit.text.size())));
  }
  if (!edit.color) return;
  setSelected(*edit.color, false);
  if (onColorChanged_) onColorChanged_(*edit.color);
}

void CustomColorPicker::pickColor() {
  auto* dialog = new Gtk::Dialog();
  dialog->set_decorated(false);
  platform::ui::presentModalDialog(*dialog, this);
  std::weak_ptr<bool> alive = alive_;
  auto* entry = Gtk::manage(new ColorPickerEntry(
      selected_, {}, {},
      [this, alive, dialog](std::optional<Color> chosen) {
        dialog->hide();
        if (chosen && !alive.expired()) {
          setSelected(*chosen, true);
          if (onColorChanged_) onColorChanged_(*chosen);
        }
      },
      texts_));
  entry->set_size_request(400, -1);
  entry->set_margin_top(16);
  entry->set_margin_start(16);
  entry->set_margin_end(16);
  dialog->get_content_area()->pack_start(*entry, true, true);
  connectHandler(dialog->signal_hide(), [dialog] { onIdleOnce([dialog] { delete dialog; }); });
  dialog->show_all();
}

}  // namespace veltra::core
