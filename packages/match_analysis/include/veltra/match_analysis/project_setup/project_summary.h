#pragma once
// The chosen project in the projects home: its name (renamed in place), the four figures, the observations as rich
// text kept within 21,000 characters, and its videos.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/match_analysis/project_setup/projects_bloc.h"
#include "veltra/platform/ui/rich_text_editor.h"

namespace veltra::match_analysis {

inline constexpr std::size_t kMaxObservationsLength = 21000;

class ProjectSummary : public Gtk::Box {
 public:
  static constexpr const char* kOpenKey = "ma_summary_open";
  static constexpr const char* kEditNameKey = "ma_summary_edit_name";
  static constexpr const char* kNameEntryKey = "ma_summary_name";
  static constexpr const char* kEditObservationsKey = "ma_summary_edit_observations";
  static constexpr const char* kSaveObservationsKey = "ma_summary_save_observations";
  static constexpr const char* kCancelObservationsKey = "ma_summary_cancel_observations";
  static constexpr const char* kAddVideosKey = "ma_summary_add_videos";

  // Chooses videos in the asset library, the given ones ticked; none when cancelled.
  using ChooseVideos = std::function<Future<std::optional<std::vector<AssetDto>>>(std::vector<Tsid> preselected)>;

  ProjectSummary(std::shared_ptr<ProjectsBloc> bloc, bool portuguese, std::function<void(Tsid)> open,
                 std::function<Future<bool>(std::string, std::string)> confirm, ChooseVideos chooseVideos = {});
  ~ProjectSummary() override;
  // A new summary of the same project: the name, figures and videos follow; an edit in progress stays.
  void update(const ProjectsState& state);
  platform::ui::RichTextEditor& observations() { return editor_; }

 private:
  void showName();
  void submitName();
  void setEditing(bool editing);
  void loadObservations();
  Future<void> cancelObservations();
  Future<void> addVideos();

  std::shared_ptr<ProjectsBloc> bloc_;
  bool pt_;
  std::function<void(Tsid)> open_;
  std::function<Future<bool>(std::string, std::string)> confirm_;
  ChooseVideos chooseVideos_;
  MAProjectDto project_;
  std::vector<VideoFileDto> projectVideos_;
  Gtk::Button addVideos_;
  Gtk::Label created_;
  Gtk::Box nameRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name_;
  Gtk::Button editName_;
  Gtk::Entry nameEntry_;
  bool editingName_ = false;
  Gtk::Box figures_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box observationsActions_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button editObservations_, saveObservations_, cancelObservations_;
  Gtk::Label noObservations_;
  platform::ui::RichTextEditor editor_;
  bool editing_ = false;
  std::string loaded_;
  Gtk::Box videos_{Gtk::ORIENTATION_VERTICAL, 4};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
