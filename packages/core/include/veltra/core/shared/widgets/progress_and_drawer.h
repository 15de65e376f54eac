#pragma once
// How many steps of a short set-up assistant are done, as a ring that fills to the done fraction; and a side
// drawer laid over a screen's content, with a dimming scrim behind it that can close it.

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

#include "veltra/core/shared/models/color.h"
#include "veltra/platform/ui/animation.h"

namespace Gtk {
class Box;
class EventBox;
}  // namespace Gtk

namespace veltra::core {

class CircularProgressIndicatorWidget : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 82;
  static constexpr int kMargin = 12;
  static constexpr double kStroke = 9;
  static constexpr int kDurationMs = 1000;
  static constexpr Color kProgressColor{0xFF48C865};

  // Fills from empty to current / total in one second. Null clock: the widget's own.
  CircularProgressIndicatorWidget(int current, int total, std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  // The screen's new counts: another `current` fills from where the ring stands to the new fraction in one
  // second; a new `total` alone shows in the text at once.
  void setSteps(int current, int total);
  // The fraction the ring shows now.
  double value() const;
  std::string text() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void animateTo(double target);
  int current_;
  int total_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::shared_ptr<platform::ui::AnimationController> motion_;
  double from_ = 0;
  double to_ = 0;
};

class StackWithDrawer : public Gtk::Overlay {
 public:
  struct Options {
    Color drawerColor;
    // Asked at every tap on the scrim whether it closes the drawer.
    std::function<bool(Gtk::Widget& context)> isDismissible;
    // Told, with false, that the scrim closed the drawer.
    std::function<void(bool value)> onShowChanged;
    int drawerWidth = 388;
  };
  // Takes ownership of `content`; the drawer's content is built each time it opens.
  StackWithDrawer(Gtk::Widget* content, std::function<Gtk::Widget*()> drawerBuilder, bool show, Options options);
  // The screen's `show`: only a value other than the one it passed before changes the drawer.
  void setShow(bool show);
  bool isShown() const { return show_; }
  Gtk::EventBox& scrim() { return *scrim_; }
  Gtk::Widget* drawer() const;

 private:
  void refresh();
  std::function<Gtk::Widget*()> drawerBuilder_;
  Options options_;
  bool input_;
  bool show_;
  Gtk::EventBox* scrim_;
  Gtk::Box* drawer_;
};

}  // namespace veltra::core
