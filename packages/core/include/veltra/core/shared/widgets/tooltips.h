#pragma once
// Names cut with an ellipsis that show their whole text in a tooltip, help panels that open while the pointer
// rests on an icon, the placement of floating panels next to an anchor, one listenable over several text
// controllers, and the number input filters.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/text.h"

namespace Gtk {
class Entry;
}

namespace veltra::core {

class TextController;

struct SmartPanelLayoutDelegate {
  double anchorX = 0, anchorY = 0;  // the anchor's top-left corner in window coordinates
  double anchorWidth = 0, anchorHeight = 0;
  double areaWidth = 0, areaHeight = 0;
  double gap = 0;
  double margin = 0;
  double maxWidth = 0;
  bool preferBelow = false;
  bool followAnchor = false;

  struct Constraints {
    double maxWidth = 0;
    double maxHeight = 0;
  };
  // The panel's greatest size (never below 0).
  Constraints constraintsForChild() const;
  // The panel's top-left corner for its laid-out size, in the layout box's coordinates.
  std::pair<double, double> positionForChild(double childWidth, double childHeight) const;
  // The same in window coordinates.
  std::pair<double, double> windowPosition(double childWidth, double childHeight) const;
  bool shouldRelayout(const SmartPanelLayoutDelegate& previous) const { return !(*this == previous); }
  friend bool operator==(const SmartPanelLayoutDelegate&, const SmartPanelLayoutDelegate&) = default;
};

// One line cut with an ellipsis; while the text does not fit, an information icon whose tooltip holds it all.
class OverflowTextTooltip : public Gtk::Box {
 public:
  OverflowTextTooltip(const std::string& text, platform::ui::FontSpec style);
  void setText(const std::string& text);
  bool isOverflowing() const { return overflowing_; }
  Gtk::Label& label() { return label_; }

 private:
  void checkOverflow();
  std::string text_;
  platform::ui::FontSpec style_;
  Gtk::Label label_;
  Gtk::Widget* icon_;
  bool overflowing_ = false;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// An icon that opens a help panel while the pointer rests on it or on the panel (on a touch screen, while a long
// press on it lasts); 150 ms after the pointer left both, or the press ended, the panel closes.
class TooltipPanel : public Gtk::EventBox {
 public:
  static constexpr int kHideDelayMs = 150;
  // `content` is Pango markup.
  TooltipPanel(std::string content, Gtk::Widget* icon, double maxWidth = 444);
  ~TooltipPanel() override;
  bool isShown() const { return panel_ != 0; }
  Gtk::Widget* panelWidget() const { return panelWidget_; }
  void showPanel();
  void scheduleHide();
  void cancelHide();
  void hidePanel();
  Gtk::GestureLongPress& longPress() { return *longPress_.operator->(); }

 private:
  std::string content_;
  double maxWidth_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  platform::ui::OverlayHost* host_ = nullptr;
  platform::ui::PanelId panel_ = 0;
  Gtk::Widget* panelWidget_ = nullptr;
  platform::ui::TimeoutId hide_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One listenable over several text controllers: its value flips on every change of any of them, before the
// listeners run.
class ControllerValuesNotifier {
 public:
  explicit ControllerValuesNotifier(std::vector<std::shared_ptr<TextController>> controllers);
  ~ControllerValuesNotifier();
  ControllerValuesNotifier(const ControllerValuesNotifier&) = delete;
  ControllerValuesNotifier& operator=(const ControllerValuesNotifier&) = delete;
  bool value() const { return value_; }
  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);

 private:
  std::vector<std::shared_ptr<TextController>> controllers_;
  std::vector<std::uint64_t> ids_;
  bool value_ = false;
  std::uint64_t next_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
};

// A number filter: the text the field takes for a proposed edit.
using InputFormatter = std::function<std::string(const std::string& oldValue, const std::string& newValue)>;
namespace FilteringTextInputFormatterExtension {
const InputFormatter& digitsOnly();
const InputFormatter& decimalDigitsOnly();
}  // namespace FilteringTextInputFormatterExtension
// Applies the filter to every edit of the entry.
void applyInputFormatter(Gtk::Entry& entry, InputFormatter formatter);

}  // namespace veltra::core
