#pragma once
// Choosing colours: the inline picker (swatch pages or a wheel, shades, opacity, recent colours), the same with
// Cancel and Apply for pop-ups and dialogs, the pop-up that keeps the window's recent colours, and the labelled
// field with a swatch, a hexadecimal text and the opacity. The colour rules they follow are plain functions.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {

class CoreLocalizations;
template <class T>
class SlidingSegmentedButton;

// The picker's page kinds; the selector offers primary (the caller's swatches: `custom`), accent and wheel.
enum class ColorPickerType { both, primary, accent, bw, custom, wheel };

struct ColorSwatch {
  Color color;
  std::string name;
  std::vector<Color> shades;  // lightest first
};

// Black, White, then the standard primary colours, each with its shades.
const std::vector<ColorSwatch>& primarySwatches();
const std::vector<ColorSwatch>& accentSwatches();
// Lighter and darker shades of any colour, lightest first, the colour itself among them.
std::vector<Color> shadesOf(Color color);

// Hue in degrees (0..360), saturation and value in 0..1.
struct Hsv {
  double hue = 0;
  double saturation = 0;
  double value = 0;
};
Hsv toHsv(Color color);
Color fromHsv(Hsv hsv, std::uint8_t alpha = 0xFF);

inline constexpr std::size_t kMaxRecentColors = 5;
// The recent list after applying `color`: newest first, at most five; nothing when it is already there.
std::optional<std::vector<Color>> addToRecentColors(const std::vector<Color>& recent, Color color);

// The colour's 32-bit ARGB value in upper-case hexadecimal, without "#" and without leading zeros.
std::string colorHexText(Color color);
// The alpha as a whole percentage, cut: 255 gives "100%", 128 gives "50%".
std::string opacityText(Color color);

// What the hexadecimal field does with a typed text: the text it then shows and the colour it then takes.
// Eight digits are AARRGGBB; six digits are opaque RRGGBB; other lengths are ARGB with the high bits zero.
struct HexFieldEdit {
  std::string text;
  std::optional<Color> color;
  friend bool operator==(const HexFieldEdit&, const HexFieldEdit&) = default;
};
HexFieldEdit hexFieldEdit(const std::string& typed);

// White at step × 15 % opacity (clamped to 0..100 %) laid over the colour.
Color getLighterColorVariant(Color color, int step);

// A square or round patch of colour that reacts to a click.
class ColorSwatchView : public Gtk::DrawingArea {
 public:
  ColorSwatchView(Color color, int size, double cornerRadius, std::function<void(Color)> onTap);
  void setColor(Color color);
  void setSelected(bool selected);
  Color color() const { return color_; }
  bool selected() const { return selected_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;

 private:
  Color color_;
  int size_;
  double radius_;
  bool selected_ = false;
  std::function<void(Color)> onTap_;
};

struct ColorPickerInlineOptions {
  Color color{0xFF2196F3};
  std::function<void(Color)> onColorChanged;
  // Given: that page only, without the selector.
  std::optional<ColorPickerType> pickerType;
  std::vector<Color> recentColors;
  std::function<void(const std::vector<Color>&)> onRecentColorsChanged;
  // Called once with the picker's own operation that adds a colour to its recent list.
  std::function<void(std::function<void(Color)>)> registerAddToRecentColors;
  bool enableOpacity = false;
};

class ColorPickerInline : public Gtk::Box {
 public:
  ColorPickerInline(ColorPickerInlineOptions options, std::shared_ptr<const CoreLocalizations> texts);
  ~ColorPickerInline() override;

  Color selectedColor() const { return selected_; }
  ColorPickerType activeTab() const { return activeTab_; }
  const std::vector<Color>& recentColors() const { return recent_; }
  void selectColor(Color color);
  void selectTab(ColorPickerType tab);
  // The swatches of the page on screen, the shades and the recent colours, for the owner and for tests.
  const std::vector<ColorSwatchView*>& swatchViews() const { return swatchViews_; }
  const std::vector<ColorSwatchView*>& shadeViews() const { return shadeViews_; }
  const std::vector<ColorSwatchView*>& recentViews() const { return recentViews_; }
  bool hasSelector() const { return selector_ != nullptr; }

 private:
  void addToRecentColors(Color color);
  void rebuildPage();
  void refreshMarks();

  ColorPickerInlineOptions options_;
  std::shared_ptr<const CoreLocalizations> texts_;
  Color selected_;
  ColorPickerType activeTab_;
  std::vector<Color> recent_;
  std::unique_ptr<SlidingSegmentedButton<ColorPickerType>> selector_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::FlowBox shades_;
  Gtk::Box recentBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Scale* opacity_ = nullptr;
  Gtk::DrawingArea* wheel_ = nullptr;
  std::vector<ColorSwatchView*> swatchViews_, shadeViews_, recentViews_;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The inline picker with Cancel and Apply; `onDone` gets the picked colour, or nothing for Cancel and for Apply
// before any colour was picked.
class ColorPickerEntry : public Gtk::Box {
 public:
  static constexpr double kHeight = 100;
  ColorPickerEntry(std::optional<Color> color, std::vector<Color> recentColors,
                   std::function<void(const std::vector<Color>&)> onRecentColorsChanged,
                   std::function<void(std::optional<Color>)> onDone, std::shared_ptr<const CoreLocalizations> texts);
  ColorPickerInline& picker() { return *picker_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  Gtk::Button& applyButton() { return *apply_; }
  std::optional<Color> picked() const { return picked_; }

 private:
  ColorPickerInline* picker_;
  Gtk::Button* cancel_;
  Gtk::Button* apply_;
  std::optional<Color> picked_;
  std::function<void(Color)> addToRecent_;
};

// A pop-up with a ColorPickerEntry anchored at `context`, or at the 40 × 40 square at `tapPosition` of the
// window's overlay host; the chosen colour, or nothing when cancelled or dismissed. The window's recent colours
// (kept in memory for the window's life) are shown and updated by every such pop-up.
struct TapPosition {
  double x = 0;
  double y = 0;
};
platform::async::Future<std::optional<Color>> showColorPicker(Gtk::Widget& context,
                                                              std::shared_ptr<const CoreLocalizations> texts,
                                                              Color color,
                                                              std::optional<TapPosition> tapPosition = std::nullopt);
// The recent colours of the window that holds `context`.
std::vector<Color> windowRecentColors(Gtk::Widget& context);

class CustomColorPicker : public Gtk::Box {
 public:
  CustomColorPicker(std::string label, Color color, std::function<void(Color)> onColorChanged,
                    std::shared_ptr<const CoreLocalizations> texts,
                    std::optional<Color> backgroundColor = std::nullopt, double borderWidth = 1);
  // A new colour from the owner; the same ARGB value keeps what the user typed.
  void setColor(Color color);
  Color selectedColor() const { return selected_; }
  Gtk::Entry& hexEntry() { return hex_; }
  const Gtk::Label& opacityLabel() const { return opacity_; }
  ColorSwatchView& swatch() { return *swatch_; }
  // Opens the dialog with a ColorPickerEntry; a colour chosen there replaces the selected one.
  void pickColor();

 private:
  void setSelected(Color color, bool updateText);
  void onHexChanged();

  Color given_;
  Color selected_;
  std::shared_ptr<const CoreLocalizations> texts_;
  std::function<void(Color)> onColorChanged_;
  Gtk::Label title_;
  Gtk::Box frame_{Gtk::ORIENTATION_HORIZONTAL};
  ColorSwatchView* swatch_;
  Gtk::Entry hex_;
  Gtk::Label opacity_;
  bool editing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::core
