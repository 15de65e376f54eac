#pragma once
// The workspace's videos library in the side panel: "Add videos", the view-mode switch and the search over the
// project's files, then cards or a table. A tap plays a video; each row's options rename it in place, send it to
// the cuts library whole, or delete it after confirmation; a file being fetched shows its progress.

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/match_analysis/project_management/ma_project_management_bloc.h"
#include "veltra/match_analysis/project_management/videos_library.h"

namespace Gtk {
class Entry;
class Label;
class Popover;
class ScrolledWindow;
class ToggleButton;
}  // namespace Gtk

namespace veltra::assets_manager {
class AssetsManagerServicePrivate;
}

namespace veltra::match_analysis {

// Chooses video assets, leaving out the preselected ones; none when the user cancels.
using VideosChooser = std::function<Future<std::optional<std::vector<AssetDto>>>(std::vector<Tsid> preselected)>;

class VideosLibrary : public Gtk::Box {
 public:
  // Without `assets` the cards show a video symbol for the picture; without `choose`, "Add videos" does nothing.
  VideosLibrary(std::shared_ptr<MAProjectManagementBloc> bloc, std::shared_ptr<VideosLibraryController> controller,
                std::shared_ptr<core::EventBroker> broker, std::function<void()> onCollapse, VideosChooser choose,
                std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets = nullptr);
  ~VideosLibrary() override;

  Gtk::Entry* searchField() const { return search_; }
  // The video in name editing and its field.
  std::optional<Tsid> editedVideo() const { return edited_; }
  Gtk::Entry* nameField() const { return nameField_; }
  Gtk::Label* nameError() const { return nameError_; }
  Gtk::Popover* optionsMenu() const { return options_.get(); }
  // The ring of a video being fetched, or null.
  Gtk::Widget* progressOf(Tsid videoFileId) const;

 private:
  struct Shown {
    PlayablePtr selected;
    std::vector<PlayableVideoFilePtr> videos;
    std::map<Tsid, double> downloads;
  };
  void onState();
  void rebuild();
  Gtk::Widget* grid(const std::vector<PlayableVideoFilePtr>& videos);
  Gtk::Widget* table(const std::vector<PlayableVideoFilePtr>& videos);
  Gtk::Widget* card(const PlayableVideoFilePtr& video);
  Gtk::Widget* row(const PlayableVideoFilePtr& video);
  Gtk::Widget* nameOf(const PlayableVideoFilePtr& video, bool inCard);
  Gtk::Widget* optionsButton(const PlayableVideoFilePtr& video);
  Gtk::Widget* ring(Tsid videoFileId, double progress);
  // The list comes back where it was scrolled to under `key`, and remembers where it goes.
  void keepScrollOffset(Gtk::ScrolledWindow& scroll, const std::string& key);
  Gtk::Widget* tappable(Gtk::Widget* content, const PlayableVideoFilePtr& video, bool selected);
  bool isSelected(const PlayableVideoFilePtr& video) const;
  void play(const PlayableVideoFilePtr& video);
  void startNameEditing(const PlayableVideoFilePtr& video);
  void submitName(bool fromFocusLoss);
  void endNameEditing();
  void confirmDelete(const PlayableVideoFilePtr& video);
  void addVideos();

  std::shared_ptr<MAProjectManagementBloc> bloc_;
  std::shared_ptr<VideosLibraryController> controller_;
  std::shared_ptr<core::TextController> searchText_;
  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  std::function<void()> onCollapse_;
  VideosChooser choose_;
  std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets_;
  std::optional<Shown> shown_;
  std::optional<Tsid> edited_;
  std::string editedText_;
  bool ending_ = false;
  Gtk::Box* toolbar_ = nullptr;
  Gtk::Box* content_ = nullptr;
  Gtk::Entry* search_ = nullptr;
  Gtk::Entry* nameField_ = nullptr;
  Gtk::Label* nameError_ = nullptr;
  Gtk::ToggleButton* listMode_ = nullptr;
  Gtk::ToggleButton* gridMode_ = nullptr;
  std::map<Tsid, std::pair<Gtk::Widget*, std::shared_ptr<double>>> rings_;
  std::unique_ptr<Gtk::Popover> options_;
  std::uint64_t searchListener_ = 0;
  core::KeyboardEventSubscriber keys_{"match_analysis", "VideosLibrary"};
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
