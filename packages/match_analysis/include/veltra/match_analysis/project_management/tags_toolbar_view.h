#pragma once
// The tags toolbar on screen: one button per tag of the row shown, the digit keys 0 to 9 while it has the focus,
// and the notice of each cut a tag produced. Its buttons never take the focus, so the digits keep working after a
// click; with the caret in a text field the toolbar has no focus and no key reaches it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <set>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/tag_colors.h"
#include "veltra/match_analysis/project_management/tags_toolbar_model.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/motion.h"

namespace veltra::match_analysis {

class TagShortcutKeycap;

class CutDashboardTagsToolbarView : public Gtk::EventBox {
 public:
  CutDashboardTagsToolbarView(std::shared_ptr<MAProjectManagementBloc> bloc, std::shared_ptr<RecordingPlayer> controller,
                              std::shared_ptr<VideoCutRecordingManager> manager,
                              std::shared_ptr<platform::ui::FrameClock> clock = nullptr,
                              platform::ui::MotionPreference motion = platform::ui::MotionPreference::system);
  ~CutDashboardTagsToolbarView() override;

  CutDashboardTagsToolbarModel& model() { return *model_; }
  // Told of every confirmed cut (the player shows the toast).
  std::function<void(const TagFiredNotice&)> onTagFired;
  // The main button of a tag of the row shown, or none.
  Gtk::Button* buttonOf(Tsid tagId) const;
  Gtk::Button* recordSegmentOf(Tsid tagId) const;
  // Whether a tag's record segment shows the stop square (it records) rather than the red disc.
  bool recordSegmentShowsStop(Tsid tagId) const {
    auto found = segmentStops_.find(tagId);
    return found != segmentStops_.end() && found->second;
  }
  Gtk::Button& backButton() { return back_; }
  // In the row of roots: "Edit tag list", which calls `onConfigureHierarchy` (the dashboard settings).
  Gtk::Button& editButton() { return edit_; }
  std::function<void()> onConfigureHierarchy;
  // The scrolling list of the row's buttons, announced as one container.
  Gtk::ScrolledWindow& rowList() { return scroll_; }
  TagShortcutKeycap& backKeycap() { return *backKeycap_; }
  // The rows on screen: two while a row change fades.
  std::size_t rowsOnScreen() { return rows_.get_children().size(); }
  // The tag whose button confirms a cut now (its pulse and flash running), and the pulse's value.
  std::optional<Tsid> pulsingTag() const { return pulsing_; }
  double pulseValue() const { return pulse_->value(); }
  // The colours a tag's button is drawn in at this frame.
  std::optional<TagColors> drawnColorsOf(Tsid tagId) const;
  std::optional<TagKeycapColors> keycapColorsOf(Tsid tagId) const;
  // The keycap of a tag of the row shown that has a shortcut, or none.
  TagShortcutKeycap* keycapOf(Tsid tagId) const;
  // The opacity a tag's button stands at now: 0.4 dimmed during another tag's recording, 1 otherwise, moving
  // between the two over `kEmphasisMs`.
  std::optional<double> itemOpacityOf(Tsid tagId) const;
  static constexpr int kEmphasisMs = 180;
  // How long a row change fades.
  static constexpr int kRowChangeMs = 180;
  // How long a digit's keycap shows pressed.
  static constexpr int kKeyPressMs = 160;

 private:
  bool onKey(GdkEventKey* event);
  bool onKeyRelease(GdkEventKey* event);
  void rebuild();
  void onState(const MAProjectManagementState& state);
  void onTrigger(const TagTrigger& trigger);
  void pressKeycap(const TagTrigger& trigger);
  void paint(Tsid tagId);
  bool drawPulse(const Cairo::RefPtr<Cairo::Context>& cr);

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::unique_ptr<CutDashboardTagsToolbarModel> model_;
  Gtk::Box outer_{Gtk::ORIENTATION_HORIZONTAL, 4};
  // The row shown; a row change fades the new one in over the old one, which then goes.
  Gtk::Stack rows_;
  Gtk::Box* row_ = nullptr;
  std::optional<int> shownGeneration_;
  int rowPage_ = 0;
  Gtk::ScrolledWindow scroll_;
  Gtk::Button back_;
  Gtk::Button edit_;
  TagShortcutKeycap* backKeycap_ = nullptr;
  bool pt_ = false;
  std::map<Tsid, Gtk::Button*> buttons_;
  std::map<Tsid, Gtk::Button*> segments_;
  std::map<Tsid, bool> segmentStops_;
  struct Painted {
    TagColors colors;
    Glib::RefPtr<Gtk::CssProvider> button;
    TagShortcutKeycap* keycapLabel = nullptr;
    TagColors drawn;
    TagKeycapColors keycapShown;
    bool afterSegment = false;
    bool loaded = false;
  };
  std::map<Tsid, Painted> painted_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  platform::ui::MotionPreference motion_;
  // Taken from the preference when a confirmation starts.
  bool reduceMotion_ = false;
  std::shared_ptr<platform::ui::AnimationController> pulse_;
  std::optional<Tsid> pulsing_;
  std::shared_ptr<platform::ui::AnimationController> keyPress_;
  // Each tag's item and the opacity it fades from and to.
  std::shared_ptr<platform::ui::AnimationController> emphasis_;
  std::map<Tsid, Gtk::Widget*> items_;
  std::map<Tsid, std::pair<double, double>> emphasisFade_;
  double emphasisAt(Tsid tagId) const;
  std::optional<Tsid> keyPressed_;
  TagTriggerSource pulseSource_{};
  std::set<guint> held_;
  platform::async::StreamSubscription states_;
  std::optional<std::uint64_t> lastNotice_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
