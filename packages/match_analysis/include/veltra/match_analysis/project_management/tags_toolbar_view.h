#pragma once
// The tags toolbar on screen: one button per tag of the row shown, the digit keys 0 to 9 while it has the focus,
// and the notice of each cut a tag produced. Its buttons never take the focus, so the digits keep working after a
// click; with the caret in a text field the toolbar has no focus and no key reaches it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>

#include <functional>
#include <memory>
#include <set>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/tags_toolbar_model.h"

namespace veltra::match_analysis {

class CutDashboardTagsToolbarView : public Gtk::EventBox {
 public:
  CutDashboardTagsToolbarView(std::shared_ptr<MAProjectManagementBloc> bloc, std::shared_ptr<RecordingPlayer> controller,
                              std::shared_ptr<VideoCutRecordingManager> manager);
  ~CutDashboardTagsToolbarView() override;

  CutDashboardTagsToolbarModel& model() { return *model_; }
  // Told of every confirmed cut (the player shows the toast).
  std::function<void(const TagFiredNotice&)> onTagFired;
  // The main button of a tag of the row shown, or none.
  Gtk::Button* buttonOf(Tsid tagId) const;
  Gtk::Button* recordSegmentOf(Tsid tagId) const;
  Gtk::Button& backButton() { return back_; }

 private:
  bool onKey(GdkEventKey* event);
  bool onKeyRelease(GdkEventKey* event);
  void rebuild();
  void onState(const MAProjectManagementState& state);

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::unique_ptr<CutDashboardTagsToolbarModel> model_;
  Gtk::Box outer_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button back_;
  std::map<Tsid, Gtk::Button*> buttons_;
  std::map<Tsid, Gtk::Button*> segments_;
  std::set<guint> held_;
  platform::async::StreamSubscription states_;
  std::optional<std::uint64_t> lastNotice_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
