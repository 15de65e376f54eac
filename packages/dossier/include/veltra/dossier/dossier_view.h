#pragma once
// The dossier page over its state container: a header with the search field and the divider creation, the tag
// filter, then the artifacts in no divider, the module dividers and the dividers users made, each an expandable card
// with its folder trees and the artifacts outside folders. Artifacts are dragged between folders.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/dossier/dossier_bloc.h"
#include "veltra/dossier/dossier_drag.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/platform/async/timer.h"

namespace Gtk {
class Popover;
class ScrolledWindow;
}

namespace veltra::core {
template <class T>
class MoreThanOneValueFilter;
}

namespace veltra::dossier {

namespace manage_artifacts {
class ArtifactTagsMenuOption;
}

// What the page lists: the dividers that match the search, module dividers and ad-hoc ones apart, each pruned and
// sorted by creation date (oldest first), and the artifacts in no divider that match.
struct DossierSections {
  std::vector<DividerDto> moduleDividers;
  std::vector<DividerDto> userDividers;
  std::vector<DividerArtifactDto> withoutDivider;
};
DossierSections dossierSections(const DossierBlocModel& model);
// The tag filter's options: the tags of the artifacts in no divider, then of every divider's artifacts, once per
// display name, as first met.
std::vector<tags::TagDto> dossierTagOptions(const DossierBlocModel& model);

// An artifact's tag chips on one line: those that fit, then one chip counting the others.
Gtk::Widget* overflowTagsList(const std::vector<tags::TagDto>& tags, std::shared_ptr<const DossierLocalizations> texts);

class DossierView : public Gtk::Box {
 public:
  DossierView(std::shared_ptr<DossierBloc> bloc, std::shared_ptr<const core::LoadedLocalizations> texts);
  ~DossierView() override;

  // Opens the permissions of an ad-hoc divider and of its artifacts; without it the share entry stays disabled.
  std::function<void(const DividerDto&)> onShare;
  // Reads every divider again.
  void reload();
  void openCreateSheet();
  bool loaded() const { return state_.isLoaded() && !state_.isLoadingDividerContents; }
  const DossierState& state() const { return state_; }
  void toggle(Tsid dividerId);
  // What a drop of the artifact on the target does; the page runs it as a GTK drop would.
  void dropArtifact(const ArtifactDropTarget& target, const DraggableArtifactModel& dragged);
  // The artifact being dragged, while a drag is under way.
  const std::optional<DraggableArtifactModel>& dragged() const { return dragged_; }
  // An artifact's tag editor while it is open.
  manage_artifacts::ArtifactTagsMenuOption* tagsEditor() const;

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void show(const DossierState& state);
  void render();
  void renderTagOptions();
  Gtk::Widget* dividerCard(const DividerDto& divider);
  Gtk::Widget* dividerBody(const DividerDto& divider);
  Gtk::Widget* section(const std::optional<Tsid>& dividerId, bool inModuleDivider,
                       const std::vector<DividerArtifactDto>& artifacts, bool outlined);
  Gtk::Widget* folderRows(const DividerDto& divider, const persistence::TreeNodePtr<DividerFolderDto>& node, int depth);
  Gtk::Widget* artifactRow(const DividerArtifactDto& artifact, std::optional<Tsid> dividerId,
                           std::optional<Tsid> folderId, bool inModuleDivider, int depth);
  // The row in an area whose tap runs the artifact's primary action (a press on its menu button or a drag runs
  // nothing), refreshing the page after it.
  Gtk::Widget* tappableArtifactRow(Gtk::Box& row, Gtk::Widget& menuButton, const DividerArtifactDto& artifact);
  Gtk::Widget* loadingBox();
  // Wraps the widget as a place artifacts are dropped on; `expand` opens it.
  Gtk::Widget* dropTarget(Gtk::Widget* content, Gtk::Widget* inner, ArtifactDropTarget target, bool expanded,
                          std::function<void()> expand);
  void setExpanded(const std::string& key, bool value);
  void startDrag(const DraggableArtifactModel& dragged);
  void endDrag();
  void autoScrollTick();
  void askMoveOrCopy(std::function<void(ReorderItemsInHierarchyActions)> chosen);
  // The entries views of other screens add to an artifact's menu, before its remove entry.
  std::vector<DossierMenuOption> artifactExtraEntries(const DividerArtifactDto& artifact, const ArtifactRowPlace& place);
  // The artifact's tag editor, pointing at `anchor`.
  void openTagsEditor(Gtk::Widget& anchor, const DividerArtifactDto& artifact);
  void openEditSheet(const DividerDto& divider);
  // The divider-name side sheet that creates and edits dividers; `extra` fills the room under the field.
  void openDividerSheet(const std::string& title, const std::string& keyPrefix, const std::string& name,
                        const std::string& confirmLabel, std::function<void(Gtk::Box&)> extra,
                        std::function<void(const std::string&)> submit);
  void openManageFolders(Tsid dividerId);
  void openSubFolderSheet(const DividerDto& divider, Tsid folderId);
  void confirmDelete(Tsid dividerId);
  void confirmRemove(const DividerArtifactDto& artifact, std::optional<Tsid> dividerId, std::optional<Tsid> folderId);
  void showError(const std::string& message);
  // Keeps the page's empty state in the room an open side sheet leaves at the right.
  void keepEmptyStateClear();
  const DossierLocalizations& t() const { return *dossier_; }

  std::shared_ptr<DossierBloc> bloc_;
  platform::async::StreamSubscription states_;
  DossierState state_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  std::shared_ptr<const DossierLocalizations> dossier_;
  std::shared_ptr<core::TextController> search_;
  std::uint64_t searchListener_ = 0;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::ScrolledWindow* scroll_ = nullptr;
  Gtk::Box tagsRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::vector<std::string> tagOptions_;
  core::MoreThanOneValueFilter<std::string>* tagFilter_ = nullptr;
  Gtk::Widget* createButton_ = nullptr;
  Gtk::Widget* searchBar_ = nullptr;
  std::set<Tsid> expanded_;
  std::optional<DraggableArtifactModel> dragged_;
  platform::async::Timer hoverTimer_;
  // Moves the list while a drag holds the pointer near the window's top or bottom edge.
  platform::async::Timer autoScroll_;
  bool sheetOpen_ = false;
  // Width of the open divider sheet, 0 when none is open.
  int sheetWidth_ = 0;
  Gtk::Widget* emptyPanel_ = nullptr;
  std::unique_ptr<Gtk::Popover> tagsPopover_;
  bool renderQueued_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The route's page over the window's private service: its container starts at once.
Gtk::Widget* buildDossierView(std::shared_ptr<DossierServicePrivate> service, const core::Locale& locale,
                              std::shared_ptr<platform::bloc::HydratedStorage> storage = nullptr);

}  // namespace veltra::dossier
