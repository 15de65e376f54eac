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
#include "veltra/match_analysis/shared_views.h"
#include "veltra/platform/ui/rich_text_editor.h"

namespace veltra::match_analysis {

inline constexpr std::size_t kMaxObservationsLength = 21000;

// One line of the summary's videos table, as shown.
struct ProjectVideoRow {
  std::string name, date, duration, size;
  friend bool operator==(const ProjectVideoRow&, const ProjectVideoRow&) = default;
};
ProjectVideoRow projectVideoRow(const VideoFileDto& video, bool portuguese);
// "Created at " and the day the project was made, on the local clock, in the module's language.
std::string projectCreatedText(core::DateTime created, bool portuguese);
// What the user is told when a rename took another name than the one given (it was taken).
std::string projectRenamedMessage(const std::string& submitted, const std::string& kept, bool portuguese);

class ProjectSummary : public Gtk::Box {
 public:
  static constexpr const char* kOpenKey = "ma_summary_open";
  static constexpr const char* kEditNameKey = "ma_summary_edit_name";
  static constexpr const char* kNameEntryKey = "ma_summary_name";
  static constexpr const char* kEditObservationsKey = "ma_summary_edit_observations";
  static constexpr const char* kSaveObservationsKey = "ma_summary_save_observations";
  static constexpr const char* kCancelObservationsKey = "ma_summary_cancel_observations";
  static constexpr const char* kAddVideosKey = "ma_summary_add_videos";
  static constexpr const char* kAddFirstVideosKey = "ma_summary_add_first_videos";
  static constexpr const char* kNoVideosKey = "ma_summary_no_videos";
  static constexpr const char* kVideosTableKey = "ma_summary_videos";
  static constexpr const char* kNameHintKey = "ma_summary_name_hint";
  static constexpr const char* kCreatedKey = "ma_summary_created";
  static constexpr const char* kPresenceKey = "ma_summary_presence";
  static constexpr const char* kFigureLabelKey = "ma_summary_figure_label";

  // Chooses videos in the asset library, the given ones ticked; none when cancelled.
  using ChooseVideos = std::function<Future<std::optional<std::vector<AssetDto>>>(std::vector<Tsid> preselected)>;

  ProjectSummary(std::shared_ptr<ProjectsBloc> bloc, bool portuguese, std::function<void(Tsid)> open,
                 std::function<Future<bool>(std::string, std::string)> confirm, ChooseVideos chooseVideos = {},
                 std::function<void(std::string)> inform = {});
  ~ProjectSummary() override;
  // A new summary of the same project: the name, figures and videos follow; an edit in progress stays.
  void update(const ProjectsState& state);
  platform::ui::RichTextEditor& observations() { return editor_; }

 private:
  void showName();
  void showNameHint();
  void showVideos(const std::vector<VideoFileDto>& videos, bool mayChange);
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
  std::function<void(std::string)> inform_;
  MAProjectDto project_;
  std::vector<VideoFileDto> projectVideos_;
  Gtk::Button addVideos_;
  Gtk::Label created_;
  Gtk::Box nameRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name_;
  Gtk::Button editName_;
  Gtk::Box nameEditor_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Entry nameEntry_;
  // A click anywhere else ends the rename, as leaving the field does.
  OutsidePresses nameOutside_{nameEntry_, [this] { submitName(); }};
  Gtk::Label nameHint_;
  bool editingName_ = false;
  // Typed by the user since editing began; the name set on entering edit mode is not input.
  bool nameTyped_ = false;
  bool settingName_ = false;
  // The rename last told (the name given, the project, the name it took), so a state seen again says nothing.
  std::string toldRename_;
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
