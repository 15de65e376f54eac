#pragma once
// View pieces several match-analysis screens share: two menu styles and an inline input look, a scroll view whose
// edges fade while content continues beyond them, a load-error view with a retry button, a dismissible message box
// and a wrapper that shows its child under the alternative (dark) theme.

#include <cairomm/context.h>
#include <gtkmm/box.h>
#include <pangomm/fontdescription.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/small_views.h"

namespace Gtk {
class Adjustment;
class Button;
class Entry;
class Label;
class ScrolledWindow;
}  // namespace Gtk

namespace veltra::platform::ui {
class AnimationController;
class FrameClock;
}  // namespace veltra::platform::ui

namespace veltra::match_analysis {

class MatchAnalysisLocalizations;

core::MenuStyle defaultMenuStyle(const core::ThemeContext& context);
core::MenuStyle darkerMenuStyle(const core::ThemeContext& context);
// A pop-over used as a menu in one of these styles: the theme's menu padding, the style's fill, no frame of its own.
void showAsMenu(Gtk::Widget& popover, const core::MenuStyle& style);

struct InputDecoration {
  core::Color fill;
  bool filled = true;
  bool borderLine = false;
  double radius = 0;
  core::EdgeInsets contentPadding;
  std::optional<std::string> hintText;
  core::TextStyle hintStyle;
  core::Color hintColor;
};
InputDecoration inlineInputDecoration(const core::ThemeContext& context,
                                      std::optional<std::string> hintText = std::nullopt);
// The decoration on an entry: its fill, corners, padding and hint.
void applyInputDecoration(Gtk::Entry& entry, const InputDecoration& decoration);

// A vertical scroll view at most `maxHeight` high whose top and bottom fade while content lies beyond them.
class FadingEdgeScrollView : public Gtk::Box {
 public:
  static constexpr double kFadeExtent = 24;
  FadingEdgeScrollView(Gtk::Widget* child, int maxHeight);
  // Whether content continues below and above the visible part.
  core::FadingEdges edges() const { return edges_; }
  Gtk::ScrolledWindow& scrolledWindow() { return *scrolled_; }
  // Told each time the edges change.
  void setOnEdgesChanged(std::function<void(core::FadingEdges)> listener) { onChanged_ = std::move(listener); }
  // From a vertical position: content above when the position is past its start, below when the page ends before
  // the content does.
  static core::FadingEdges edgesFor(double value, double pageSize, double lower, double upper);

 private:
  void recompute();
  Gtk::ScrolledWindow* scrolled_;
  core::FadingEdgeMask* mask_;
  core::FadingEdges edges_;
  std::function<void(core::FadingEdges)> onChanged_;
};

// The message in the error colour under an error icon, and a retry button keyed "ma_load_error_retry".
class MALoadError : public Gtk::Box {
 public:
  static constexpr const char* kRetryKey = "ma_load_error_retry";
  MALoadError(const std::string& message, std::function<void()> onRetry, const MatchAnalysisLocalizations& texts,
              const core::ThemeContext& theme = core::ThemeContext());
  Gtk::Button& retryButton() { return *retry_; }

 private:
  Gtk::Button* retry_;
};

// An icon beside, top to bottom and each only when given: a header (title and close button), a content view and a
// description, on a rounded card.
class VerticalDissmissableMessageBox : public Gtk::Box {
 public:
  struct Options {
    core::IconData icon;
    std::optional<core::Color> iconColor;
    std::optional<core::Color> backgroundColor;
    std::optional<std::string> title;
    std::optional<std::string> description;
    Gtk::Widget* content = nullptr;  // taken by the box
    std::function<void()> onDismiss;
  };
  explicit VerticalDissmissableMessageBox(Options options, const core::ThemeContext& theme = core::ThemeContext());
  // Null when there is neither a title nor a dismiss callback.
  Gtk::Box* headerRow() const { return header_; }
  Gtk::Button* closeButton() const { return close_; }

 private:
  Gtk::Box* header_ = nullptr;
  Gtk::Button* close_ = nullptr;
};

// Shows its child under the alternative theme, whatever the surrounding one.
class AltThemeProvider : public Gtk::Box {
 public:
  explicit AltThemeProvider(Gtk::Widget* child);
  static core::ThemeContext theme() { return core::ThemeContext(core::altTheme()); }
};

// Takes a child out of its container and destroys it once the current event is handled: a managed widget that is
// only removed lives on, and so does what it holds (containers, subscriptions).
void discardChild(Gtk::Widget& child);

// A stage that only shows a centred spinner while its screen loads, keyed `name`.
Gtk::Widget* makeLoadingStage(const std::string& name);

// The band at the top of a workspace side panel: 84 high, the title in title-large text taking the free width
// (shortened when it must), then `actions` (the collapse button, when there is one).
Gtk::Box* makeWorkspacePanelHeader(const std::string& title, const std::string& name, std::vector<Gtk::Widget*> actions);
// The stage shown when a project's video cannot be opened: the message in the error colour, the error icon above it
// when `withIcon`; the stage is keyed `stageName`, the message `textName`.
Gtk::Widget* makeVideoErrorStage(const MatchAnalysisLocalizations& texts, const std::string& stageName,
                                 const std::string& textName, bool withIcon);

// Draws `text` in `font` and the area's style colour, centred in `area` and turned by `angle` radians: the arrow
// of a fold, turned by its animation's value.
void drawTurnedGlyph(Gtk::Widget& area, const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text,
                     const Pango::FontDescription& font, double angle);
// The same for the symbols-font glyph `codePoint` at `pixels` absolute size.
void drawTurnedSymbol(Gtk::Widget& area, const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t codePoint, int pixels,
                      double angle);

// A fade of `box`'s opacity over `durationMs`, starting shown or not, that hides the box once it has faded out.
// `alive` is the owner's: the box goes with it while the clock may still tick.
std::shared_ptr<platform::ui::AnimationController> fadeAndHide(std::shared_ptr<platform::ui::FrameClock> clock,
                                                               int durationMs, Gtk::Widget& box,
                                                               std::weak_ptr<bool> alive, bool shown);

// While watching, every click in the window of `inside` that starts outside it calls `outside` once the click is
// done: a field being edited ends when the user clicks anywhere else, also where nothing takes the keyboard focus.
class OutsidePresses {
 public:
  OutsidePresses(Gtk::Widget& inside, std::function<void()> outside);
  ~OutsidePresses();
  OutsidePresses(const OutsidePresses&) = delete;
  OutsidePresses& operator=(const OutsidePresses&) = delete;
  void watch(bool on);
  bool watching() const { return wanted_; }

 private:
  void install();
  Gtk::Widget& inside_;
  std::function<void()> outside_;
  bool wanted_ = false;
  GtkGesture* gesture_ = nullptr;
  // An outside press waiting for its release: the click it starts lands first, before the field's end moves
  // anything on the screen.
  std::shared_ptr<bool> pending_ = std::make_shared<bool>(false);
  sigc::connection released_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
