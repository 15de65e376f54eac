#pragma once
// The cut dashboard: a band over the video holding the team toolbar and, below it, the tags of the project's tag
// list. A project without a tag list offers to configure the dashboard; a list without tags says so and offers to
// edit it. Both open the project's dashboard settings.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/tags_toolbar_view.h"
#include "veltra/match_analysis/project_management/team_toolbar_view.h"

namespace veltra::match_analysis {

class CutDashboardWidget : public Gtk::Box {
 public:
  enum class TagsArea { configure, noTags, toolbar };

  CutDashboardWidget(std::shared_ptr<MAProjectManagementBloc> bloc, std::shared_ptr<RecordingPlayer> controller,
                     std::shared_ptr<VideoCutRecordingManager> manager);
  ~CutDashboardWidget() override;

  // Opens the open project's dashboard settings.
  std::function<void()> onOpenDashboardSettings;

  CutDashboardTagsToolbarView& tagsToolbar() { return *tags_; }
  CutDashboardTeamToolbar& teamToolbar() { return *teams_; }
  Gtk::Button& configureButton() { return configure_; }
  Gtk::Button& editTagListButton() { return editEmpty_; }
  Gtk::Label& noTagsText() { return noTags_; }
  TagsArea tagsArea() const { return area_; }

 private:
  void follow(const MAProjectManagementState& state);
  void open();

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  Gtk::EventBox band_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 4};
  CutDashboardTeamToolbar* teams_ = nullptr;
  Gtk::Button configure_;
  Gtk::Box tagsBand_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box noTagsRow_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label noTags_;
  Gtk::Button editEmpty_;
  CutDashboardTagsToolbarView* tags_ = nullptr;
  TagsArea area_ = TagsArea::configure;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
