#pragma once
// Dragging artifacts on the dossier page: where a dragged artifact may land, what a drop does (a move, a copy, a
// question, a refusal with its text, or nothing), and which folders and sections are open while the page lives.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "veltra/dossier/dossier_bloc.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/dossier/editor_texts.h"

namespace veltra::dossier {

// A divider card, one of its folders, or an "Unorganized" section (of a divider, or with no divider the dossier's).
struct ArtifactDropTarget {
  std::optional<Tsid> dividerId;
  std::optional<Tsid> folderId;
  bool isSection = false;
};

// Whether the target takes the artifact: a folder, or a card whose divider has folders, and never a module divider
// of another module.
bool canAcceptArtifact(const DossierState& state, const ArtifactDropTarget& target,
                       const DraggableArtifactModel& dragged);

struct DropDecision {
  enum class Kind { refuse, ignore, ask, send };
  Kind kind = Kind::ignore;
  std::string message;  // refuse
  ReorderItemsInHierarchyActions action = ReorderItemsInHierarchyActions::move;  // send
  // The target opens (an accepted drop on a folder, whatever follows).
  bool expand = false;
};

// What dropping the artifact on the target does, the texts in the page's language.
DropDecision decideArtifactDrop(const DossierState& state, const ArtifactDropTarget& target,
                                const DraggableArtifactModel& dragged, const DossierLocalizations& texts);

// What a divider's menu entries do.
struct DividerMenuActions {
  std::function<void(const DividerDto&)> edit;
  std::function<void(const DividerDto&)> manageFolders;
  std::function<void(const DividerDto&)> remove;
  std::function<void(const DividerDto&)> share;
};
// The entries of a divider's menu: edit (a module divider whose settings force the name only for an
// administrator), share (an ad-hoc divider's, to who may share it, when the page can open its permissions), manage
// folders, delete
// (ad-hoc dividers only).
bool editingIsBlocked(const DividerDto& divider, bool isAdmin);
// `mayShare`: the user holds the share right on the divider (an administrator always may).
std::vector<DossierMenuOption> dividerMenuEntries(const DividerDto& divider, bool isAdmin,
                                                  const DossierLocalizations& texts, DividerMenuActions actions = {},
                                                  bool mayShare = false);
// A folder's menu: "Create sub-folder".
std::vector<DossierMenuOption> folderMenuEntries(const DossierEditorTexts& texts, std::function<void()> createSubFolder);

// Where an artifact row stands: its divider (none in the dossier's own section) and folder (none outside folders).
struct ArtifactRowPlace {
  std::optional<Tsid> dividerId;
  std::optional<Tsid> folderId;
  bool inModuleDivider = false;
};
// An artifact's menu: its module's primary actions, then its other menu actions, then the entries given by
// `extra` (in order), then the remove entry where the artifact may be removed. A module's action runs its callback
// for the artifact and then `afterAction`.
std::vector<DossierMenuOption> artifactMenuEntries(const DividerArtifactDto& artifact, const ArtifactRowPlace& place,
                                                   const DossierLocalizations& texts,
                                                   std::vector<DossierMenuOption> extra, std::function<void()> remove,
                                                   std::function<void()> afterAction);
// What a tap on an artifact's row runs, given the widget it ran from: the first of its module's primary actions,
// then `afterAction`; none when the artifact has no primary action.
std::function<platform::async::Future<void>(Gtk::Widget*)> artifactTapAction(const DividerArtifactDto& artifact,
                                                                             std::function<void()> afterAction);
// An artifact leaves a folder, or an ad-hoc divider; outside the folders of a module divider it belongs to the
// module, and the dossier's own section has no divider to leave.
bool artifactCanBeRemoved(std::optional<Tsid> dividerId, std::optional<Tsid> folderId, bool inModuleDivider);

// How many of a row's tag chips fit into `available` pixels, given each chip's width (with its gap) where known
// (0 where not), and the rest counted by one chip whose width `countWidth` gives for a count.
struct TagChipsLayout {
  std::size_t shown = 0;
  std::size_t hidden = 0;
};
TagChipsLayout overflowTagsLayout(const std::vector<int>& chipWidths, int available,
                                  const std::function<int(std::size_t)>& countWidth);
// "+3 tags", "+1 tag".
std::string hiddenTagsLabel(std::size_t hidden, const DossierLocalizations& texts);

// The list's next scroll offset while an artifact is dragged with the pointer at `y` in a window `windowHeight`
// high: within 250 pixels of the top or bottom edge the list moves towards that edge, by 1 pixel a tick at the
// zone's inner border growing to 20 at the edge; never past the list's extents.
double autoScrollOffset(double offset, double minimum, double maximum, double y, double windowHeight);

// Which folders and sections are open, for as long as the dossier page is shown.
class FolderExpandedState {
 public:
  static FolderExpandedState& instance();
  // "<divider id or dossierDivider>-<folder id or withoutFolder>".
  static std::string getFolderKey(std::optional<Tsid> dividerId, std::optional<Tsid> folderId);
  bool isExpanded(const std::string& key) const;
  void setExpanded(const std::string& key, bool value) { expanded_[key] = value; }
  void clear() { expanded_.clear(); }

 private:
  std::map<std::string, bool> expanded_;
};

}  // namespace veltra::dossier
