#pragma once
// Where the cut's description went: when its panel is hidden, a ghost of it shrinks into the toggle button and
// fades out over 280 ms. The button that shows and hides the panel lives here too.

#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <string>

#include "veltra/platform/ui/overlay_host.h"

namespace veltra::match_analysis::annotate {

inline constexpr int kDescriptionFlightMs = 280;

// The ghost at linear progress t (0 to 1): its centre and scale along an ease-in-out path from the panel's box to
// the target's, laid out at the panel's size; its opacity falling ever faster.
struct DescriptionFlightFrame {
  double centreX = 0, centreY = 0;
  double width = 0, height = 0;
  double scale = 1;
  double opacity = 1;
};
DescriptionFlightFrame descriptionFlightFrame(const platform::ui::Rect& from, const platform::ui::Rect& to, double t);

// A widget's box in the overlay host's coordinates; none when it is not laid out inside the host.
std::optional<platform::ui::Rect> boxInHost(Gtk::Widget& widget, platform::ui::OverlayHost& host);

// A ghost under way. It keeps itself until it lands; whoever started it may end it early (the ghost then goes at
// once). It also ends when its host goes away, touching nothing of it then.
class DescriptionGhostFlight {
 public:
  virtual ~DescriptionGhostFlight() = default;
  virtual void cancel() = 0;
  virtual bool landed() const = 0;
};

// Flies the ghost of `description` ("Description" when empty) from `from` to `to` in the host's overlay; the
// ghost removes itself when done, then `onDone` runs. It takes no pointer input.
std::weak_ptr<DescriptionGhostFlight> flyDescriptionGhost(platform::ui::OverlayHost& host, platform::ui::Rect from,
                                                          platform::ui::Rect to, std::string description,
                                                          bool portuguese, std::function<void()> onDone = {});

// Shows or hides the cut's description panel.
class ToggleVideoCutDescriptionButton : public Gtk::Button {
 public:
  ToggleVideoCutDescriptionButton(bool portuguese, std::function<void(bool show)> onToggle);
  void setShown(bool shown);
  bool shown() const { return shown_; }

 private:
  bool portuguese_;
  bool shown_ = false;
  std::function<void(bool)> onToggle_;
};

}  // namespace veltra::match_analysis::annotate
