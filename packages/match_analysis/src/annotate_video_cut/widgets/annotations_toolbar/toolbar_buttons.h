#pragma once
// The tools band's buttons: an icon button whose selected form is highlighted and cannot be pressed, and the
// auto-tracking button with its progress ring and, while hovered during a job, its cancel form.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_model.h"
#include "veltra/core/shared/theme/color_schemes.h"

namespace veltra::platform::ui {
class SvgPicture;
}

namespace veltra::core {
class IconLabel;
}

namespace veltra::match_analysis::annotate {

// Managed widgets already taken out of their container, deleted once the loop is idle: one may be the widget
// whose signal is being handled.
void retireToolbarWidgets(std::vector<Gtk::Widget*> widgets);

// A widget's look from a CSS text, replacing what an earlier call gave it.
void setToolbarCss(Gtk::Widget& widget, const std::string& css);
std::string toolbarCssColour(core::Color c);
// The package's SVG as a picture, or none (logged) when it cannot be read.
std::shared_ptr<platform::ui::SvgPicture> toolbarSvg(const std::string& packagePath);

// An icon of the band: a glyph of the icon font as a label, or an SVG painted in one colour.
class ToolbarIconView : public Gtk::Box {
 public:
  ToolbarIconView(ToolbarIcon icon, double size);
  ~ToolbarIconView() override;
  void setColour(core::Color colour);
  core::Color colour() const { return colour_; }
  // Progress form: a ring (a value from 0 to 1, or spinning without one) round the icon at 0.55.
  void setProgress(bool shown, std::optional<double> value);
  // The ring keeps its own colour while the icon inside takes the button's (the disabled one during a job).
  void setRingColour(core::Color colour);
  core::Color ringColour() const { return ringColour_.value_or(colour_); }
  bool showsProgress() const { return progressShown_; }
  std::optional<double> progress() const { return progress_; }
  // The close glyph in place of the icon (the cancel form).
  void setClose(bool close);
  bool showsClose() const { return close_; }
  // The label that shows the glyph, or null while the SVG shows.
  core::IconLabel* glyph() const { return glyphShown_ ? glyph_.get() : nullptr; }

 private:
  void arrange();
  bool drawSvg(const Cairo::RefPtr<Cairo::Context>& cr);
  ToolbarIcon icon_;
  double size_;
  core::Color colour_{0xFF000000};
  std::optional<core::Color> ringColour_;
  std::shared_ptr<platform::ui::SvgPicture> svg_;
  // Kept while another form shows, so not managed by the box.
  std::unique_ptr<core::IconLabel> glyph_;
  std::unique_ptr<core::IconLabel> closeGlyph_;
  Gtk::DrawingArea svgArea_;
  bool glyphShown_ = false;
  bool progressShown_ = false;
  bool close_ = false;
  std::optional<double> progress_;
  guint spinTick_ = 0;
  double spinTurn_ = 0;
};

class ToolBarButton : public Gtk::Button {
 public:
  ToolBarButton(ToolbarIcon icon, const std::string& tooltip, const core::ColorScheme& scheme,
                std::function<void()> onPress);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  ToolbarIconView& icon() { return icon_; }
  ToolButtonColours colours() const { return colours_; }

 protected:
  void restyle(bool selected, bool disabled);
  ToolbarIconView icon_;
  core::ColorScheme scheme_;
  std::function<void()> onPress_;
  bool selected_ = false;
  ToolButtonColours colours_;
};

// The auto-tracking button: its press follows the band's state and whether the pointer is over it.
class ToolBarButtonWithProgress : public ToolBarButton {
 public:
  ToolBarButtonWithProgress(const std::string& tooltip, const core::ColorScheme& scheme,
                            std::function<void(ToolPress)> onPress);
  void setState(const ToolsBandState& state);
  bool hovered() const { return hovered_; }
  ProgressButtonForm form() const { return autoTrackingForm(state_, hovered_); }

 private:
  void refresh();
  std::function<void(ToolPress)> onToolPress_;
  ToolsBandState state_;
  bool hovered_ = false;
};

// Places the pop-over below its anchor, `down` pixels lower, its left edge `left` pixels left of the anchor's.
void anchorToolbarMenu(Gtk::Popover& menu, Gtk::Widget& anchor, int left, int down);

// A vertical line in the outline-variant colour with 8 on either side.
Gtk::Widget* toolbarVerticalDivider(const core::ColorScheme& scheme, int margin = 8, int indent = 0);

}  // namespace veltra::match_analysis::annotate
