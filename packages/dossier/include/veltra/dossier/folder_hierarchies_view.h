#pragma once
// The folder-hierarchies side sheet of one divider: a "Create folder" button over the reorderable tree of its
// folders (or an invitation to create the first one), a menu per folder, and the copy-or-move question of a drop.

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listbox.h>
#include <gtkmm/revealer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/dossier/hierarchies_tree.h"
#include "veltra/dossier/manage_folders_hierarchies_bloc.h"

namespace veltra::dossier::hierarchies {

// Copy, move, or none when the question is dismissed.
void showReorderHierarchiesDialog(Gtk::Widget& context, const DossierEditorTexts& texts,
                                  std::function<void(std::optional<ReorderItemsInHierarchyActions>)> chosen);

// The tree's key in the sheet: folder count, every folder's id and name in order, and the error message's time.
std::string hierarchiesTreeKey(const DividerDto& divider, const std::optional<core::ErrorMessage>& errorMessage);

class HierarchiesReorderableTree : public Gtk::Box {
 public:
  using ReorderCallback = std::function<void(const FolderReorderReport&)>;
  // A row's trailing menu, given the row and its path: its ancestors from the root down, then the row itself.
  using MenuBuilder =
      std::function<Gtk::Widget*(const ReorderableTreeItem&, const std::vector<ReorderableTreeItem>&)>;
  HierarchiesReorderableTree(const DividerDto& divider, const DossierEditorTexts& texts, MenuBuilder menu,
                             ReorderCallback onReorder);

  const HierarchiesTreeRows& rows() const { return rows_; }
  Gtk::Entry& searchEntry() { return search_->entry(); }
  // What a drag of row `oldIndex` dropped above row `newIndex` (the row count: at the end) does.
  void dropRow(std::size_t oldIndex, std::size_t newIndex);
  void startDrag(std::size_t index);
  void endDrag();

 private:
  void rebuild();
  Gtk::Widget* rowView(std::size_t index);

  HierarchiesTreeRows rows_;
  const DossierEditorTexts& texts_;
  MenuBuilder menu_;
  ReorderCallback onReorder_;
  core::SearchWidget* search_ = nullptr;
  Gtk::ListBox list_;
  // The rows on screen by their keys (folder id, level and index): a row whose key stays is kept, so that showing
  // or hiding it is animated.
  std::vector<std::string> rowKeys_;
  std::vector<Gtk::ListBoxRow*> rowWidgets_;
  std::vector<Gtk::Revealer*> revealers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The body of the side sheet; it owns the editor's state container for as long as it lives.
class HierarchiesModalSideSheetBodyWidget : public Gtk::Box {
 public:
  HierarchiesModalSideSheetBodyWidget(std::shared_ptr<ManageFoldersHierarchiesBloc> bloc,
                                      std::shared_ptr<DossierServicePrivate> service, std::function<void()> closeSheet);
  ~HierarchiesModalSideSheetBodyWidget() override;

  const std::shared_ptr<ManageFoldersHierarchiesBloc>& bloc() const { return bloc_; }
  HierarchiesReorderableTree* tree() const { return tree_; }
  void openFolderSheet(const ReorderableTreeItem& row, bool edit);
  void confirmRemoval(Tsid folderId);

 private:
  void render(const ManageFoldersHierarchiesState& state);
  void openCreateRootFolder();
  Gtk::Widget* folderMenu(const ReorderableTreeItem& row);

  std::shared_ptr<ManageFoldersHierarchiesBloc> bloc_;
  std::shared_ptr<DossierServicePrivate> service_;
  std::function<void()> closeSheet_;
  platform::async::StreamSubscription states_;
  std::optional<ManageFoldersHierarchiesState> previous_;
  std::optional<std::string> treeKey_;
  std::optional<ManageFoldersHierarchiesStateKind> shownKind_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  HierarchiesReorderableTree* tree_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens the sheet for a divider with a new editor state container, closed when the sheet closes.
// `onClosed` runs once the sheet has closed, however it closed.
HierarchiesModalSideSheetBodyWidget* openFolderHierarchiesSideSheet(Gtk::Widget& context,
                                                                     std::shared_ptr<DossierServicePrivate> service,
                                                                     Tsid dividerId,
                                                                     std::function<void()> onClosed = {});

}  // namespace veltra::dossier::hierarchies
