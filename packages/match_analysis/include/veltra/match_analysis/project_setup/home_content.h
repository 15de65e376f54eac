#pragma once
// The right-hand panel of the projects home, by the state of its container: the prompt to create or select a
// project, the form that sets a new project up, a loading indicator, or the chosen project; a new one cross-fades
// over the one it replaces. Ctrl+N starts a new project while the panel holds the keyboard.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/match_analysis/project_setup/projects_bloc.h"

namespace veltra::core {
class KeyboardShortcutsScope;
}

namespace veltra::match_analysis {

class ProjectSummary;

class MatchAnalysisHomeContent : public Gtk::Box {
 public:
  static constexpr const char* kCreateKey = "ma_project_create";
  static constexpr const char* kNameKey = "ma_setup_name";
  static constexpr const char* kNameErrorKey = "ma_setup_name_error";
  static constexpr const char* kAddFilesKey = "ma_setup_add_files";
  static constexpr const char* kSubmitKey = "ma_setup_create";
  static constexpr const char* kCancelKey = "ma_setup_cancel";
  static constexpr const char* kBackKey = "ma_setup_back";
  static constexpr const char* kPagesKey = "ma_home_pages";
  static constexpr unsigned kCrossFadeMs = 150;
  static std::string removeKey(std::size_t index) { return "ma_setup_video_remove_" + std::to_string(index); }

  struct Hooks {
    // The asset library's choice of videos (the current selection preselected); none when cancelled.
    std::function<Future<std::optional<std::vector<AssetDto>>>(std::vector<Tsid> preselected)> chooseVideos;
    // Asks before a form with text or videos is given up.
    std::function<Future<bool>(std::string title, std::string message)> confirm;
    std::function<void(std::string text, core::SnackBarType type)> notify;
    std::function<void(Tsid projectId)> openProject;
  };
  MatchAnalysisHomeContent(std::shared_ptr<ProjectsBloc> bloc, Hooks hooks);
  ~MatchAnalysisHomeContent() override;
  // The chosen project's panel while one is shown.
  ProjectSummary* summary() { return summary_; }

 protected:
  // The panel's keys are in force while the focus is inside its shortcut scope, so taking the focus goes there.
  void on_grab_focus() override;

 private:
  void onState(const ProjectsState& state);
  bool needsRebuild(const ProjectsState& previous, const ProjectsState& current) const;
  void rebuild(const ProjectsState& state);
  // Destroys every page but the one shown and the one it fades from, if any.
  void dropHiddenPages(Gtk::Widget* fadingFrom);
  Gtk::Widget* buildPrompt(const ProjectsState& state);
  Gtk::Widget* buildForm(const ProjectsState& state);
  Gtk::Widget* buildSummary(const ProjectsState& state);
  void showVideos(const std::vector<VideoData>& videos);
  void validate();
  Future<void> chooseVideos();
  Future<void> cancelForm();

  std::shared_ptr<ProjectsBloc> bloc_;
  Hooks hooks_;
  bool pt_ = false;
  platform::async::StreamSubscription subscription_;
  std::optional<ProjectsState> shown_;
  core::KeyboardShortcutsScope* scope_ = nullptr;
  Gtk::Stack* pages_ = nullptr;
  Gtk::Label* prompt_ = nullptr;
  ProjectSummary* summary_ = nullptr;
  Gtk::Entry* name_ = nullptr;
  Gtk::Label* nameError_ = nullptr;
  Gtk::Button* submit_ = nullptr;
  Gtk::Box* videos_ = nullptr;
  bool formValid_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
