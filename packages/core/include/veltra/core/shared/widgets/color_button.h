#pragma once
// An icon button that shows a colour and opens the colour pop-up on a press; the owner hears of a picked colour
// only when it differs from the one it passed. The toolbar's fill and border buttons and the rule editor use it.

#include <gtkmm/button.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/models/color.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {

class CoreLocalizations;
class IconLabel;

// The colour the icon is drawn in: none (the icon's default) for no colour and for one almost transparent.
std::optional<Color> colorButtonIconColor(std::optional<Color> color);

class ColorButton : public Gtk::Button {
 public:
  ColorButton(std::optional<Color> color, std::function<void(Color)> onSelect, std::uint32_t glyph,
              std::string tooltip, std::shared_ptr<const CoreLocalizations> texts);
  ~ColorButton() override;

  // The owner's colour; the shown one follows it only when it differs from what the owner passed before, so a
  // pick the owner has not taken up yet stays.
  void setColor(std::optional<Color> color);
  std::optional<Color> currentColor() const { return current_; }
  // Also hand on a pick equal to the owner's colour: a text colour shows the colour its selection begins in, and
  // picking that colour again is how the rest of the selection takes it.
  void reportEveryPick(bool every) { reportsEveryPick_ = every; }
  std::optional<Color> iconColor() const { return colorButtonIconColor(current_); }
  // Completes once the pop-up the press opened has closed and its answer was handled.
  platform::async::Future<void> lastPress() const { return lastPress_; }

 protected:
  void on_clicked() override;

 private:
  void showColor();

  std::optional<Color> given_;
  std::optional<Color> current_;
  std::function<void(Color)> onSelect_;
  std::shared_ptr<const CoreLocalizations> texts_;
  IconLabel* icon_ = nullptr;
  platform::async::Future<void> lastPress_ = platform::async::Future<void>::value();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool reportsEveryPick_ = false;
};

}  // namespace veltra::core
