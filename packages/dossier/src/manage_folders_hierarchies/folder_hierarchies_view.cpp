#include "veltra/dossier/folder_hierarchies_view.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>

#include <cmath>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/dossier/create_folder_sheet.h"
#include "veltra/dossier/dossier_widgets.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::dossier::hierarchies {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr int kLevelIndent = 24;
constexpr int kLinesStart = 56;
// Showing or hiding a row (a collapse, an expansion, the search) fades it in or out.
constexpr unsigned kRowSwitchMs = 150;
constexpr int kEditorSheetWidth = 600;
constexpr int kEditorSheetSlideMs = 200;

// What a folder drag carries: the row object, found again by its key at the drop.
struct DraggedFolderRow {
  std::uint64_t rowKey = 0;
};

Gtk::Label* editorText(const std::string& value, const char* cssClass) {
  auto* label = Gtk::manage(new Gtk::Label(value));
  label->set_xalign(0);
  label->get_style_context()->add_class(cssClass);
  return label;
}

// The hierarchy lines left of a row's title: level cells of 24, each an 8 x 56 area centred in it.
class HierarchyLines : public Gtk::DrawingArea {
 public:
  HierarchyLines(int level, bool continues) : level_(level), continues_(continues) {
    set_size_request(4 + level * kLevelIndent, -1);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double height = 56.0;
    const double top = (get_allocated_height() - height) / 2.0;
    cr->set_line_width(1.5);
    const auto colour = core::mainTheme().colorScheme.outlineVariant;
    cr->set_source_rgba(colour.red() / 255.0, colour.green() / 255.0, colour.blue() / 255.0, colour.alpha() / 255.0);
    for (int k = 0; k < level_; ++k) {
      const double x = 4 + k * kLevelIndent + (kLevelIndent - 8) / 2.0;
      const bool last = k == level_ - 1;
      if (!last || continues_) {
        cr->move_to(x, top);
        cr->line_to(x, top + height);
        cr->stroke();
      }
      if (last) {
        if (!continues_) {
          cr->move_to(x, top);
          cr->line_to(x, top + height / 2.7);
          cr->stroke();
        }
        cr->begin_new_sub_path();
        cr->arc(x + 8.0, top + 56.0 / 2.75, 8.0, M_PI / 2, M_PI);
        cr->stroke();
      }
    }
    return true;
  }

 private:
  int level_;
  bool continues_;
};

std::vector<std::string> namesWithParent(const DividerDto& divider, std::optional<Tsid> parent) {
  std::vector<std::string> out;
  for (const auto& f : divider.allFolders) {
    if (f.parentId == parent) out.push_back(f.name);
  }
  return out;
}

}  // namespace

void showReorderHierarchiesDialog(Gtk::Widget& context, const DossierEditorTexts& texts,
                                  std::function<void(std::optional<ReorderItemsInHierarchyActions>)> chosen) {
  auto* dialog = new Gtk::Dialog(texts.folderHierarchy, true);
  dialog->set_name("dossier_reorder_dialog");
  platform::ui::presentModalDialog(*dialog, &context);
  auto background = Gtk::CssProvider::create();
  background->load_from_data("* { background-color: " + core::cssColor(core::mainTheme().colorScheme.surfaceContainerHigh) +
                             "; }");
  // Above the modal dialogs' own white fill, which keeps its frame.
  dialog->get_style_context()->add_provider(background, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  auto* box = dialog->get_content_area();
  box->set_spacing(16);
  box->set_margin_start(24);
  box->set_margin_end(24);
  box->set_margin_top(24);
  box->set_margin_bottom(24);
  auto* icon = Gtk::manage(new core::IconLabel(icons::kFolder, 24, core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface()));
  box->pack_start(*icon, false, false);
  auto* title = Gtk::manage(new Gtk::Label(texts.folderHierarchy));
  title->get_style_context()->add_class("headline-small");
  box->pack_start(*title, false, false);
  auto* question = Gtk::manage(new Gtk::Label(texts.chooseBehavior));
  question->set_line_wrap(true);
  question->set_size_request(422, -1);
  box->pack_start(*question, false, false);
  auto result = std::make_shared<std::optional<ReorderItemsInHierarchyActions>>();
  // A text button over the filled one: copying is the lesser choice.
  auto* copy = Gtk::manage(new Gtk::Button(texts.copy));
  copy->get_style_context()->add_class("text-button");
  connectHandler(copy->signal_clicked(), [dialog, result] {
    *result = ReorderItemsInHierarchyActions::copy;
    dialog->response(Gtk::RESPONSE_OK);
  });
  copy->set_name("dossier_reorder_copy");
  auto* choices = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  choices->pack_start(*copy, false, false);
  box->pack_start(*choices, false, false);
  auto* move = Gtk::manage(new core::PrimaryButton(texts.move, [dialog, result] {
    *result = ReorderItemsInHierarchyActions::move;
    dialog->response(Gtk::RESPONSE_OK);
  }));
  move->set_name("dossier_reorder_move");
  choices->pack_start(*move, false, false);
  platform::ui::setDialogDefault(*dialog, *move);
  connectHandler(dialog->signal_response(), [dialog, result, chosen](int) {
    auto answer = *result;
    dialog->hide();
    onIdleOnce([dialog] { delete dialog; });
    chosen(answer);
  });
  dialog->show_all();
}

std::string hierarchiesTreeKey(const DividerDto& divider, const std::optional<core::ErrorMessage>& errorMessage) {
  std::string key = std::to_string(divider.allFolders.size()) + ":";
  for (std::size_t i = 0; i < divider.allFolders.size(); ++i) {
    if (i) key += "-";
    key += divider.allFolders[i].id.toDecimal() + "_" + divider.allFolders[i].name;
  }
  key += ":";
  key += errorMessage ? std::to_string(errorMessage->time.time_since_epoch().count()) : "null";
  return key;
}

HierarchiesReorderableTree::HierarchiesReorderableTree(const DividerDto& divider, const DossierEditorTexts& texts,
                                                       MenuBuilder menu, ReorderCallback onReorder)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      rows_(HierarchiesTreeRows::fromDividerDto(divider)),
      texts_(texts),
      menu_(std::move(menu)),
      onReorder_(std::move(onReorder)) {
  set_name("dossier_folder_tree");
  std::weak_ptr<bool> alive = alive_;
  core::LoadedLocalizations searchTexts;
  searchTexts.add<core::CoreLocalizations>(core::lookupCoreLocalizations(core::Locale(texts.languageCode)));
  search_ = Gtk::manage(new core::SearchWidget(
      core::SearchWidgetStyle::filled,
      [this, alive](const std::string& text) {
        if (!alive.lock()) return;
        rows_.updateSearchText(text);
        rebuild();
      },
      true, searchTexts));
  search_->entry().set_name("dossier_folder_tree_search");
  search_->set_margin_top(8);
  search_->set_margin_bottom(8);
  pack_start(*search_, false, false);
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  list_.set_activate_on_single_click(true);
  connectHandler(list_.signal_row_activated(), [this, alive](Gtk::ListBoxRow* row) {
    if (!alive.lock() || !row) return;
    auto index = static_cast<std::size_t>(row->get_index());
    if (index >= rows_.size()) return;  // the end zone
    rows_.onTapItem(index);
    rebuild();
  });
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(list_);
  pack_start(*scroller, true, true);
  rebuild();
}

void HierarchiesReorderableTree::startDrag(std::size_t index) {
  rows_.onReorderStart(index);
  rebuild();
}

void HierarchiesReorderableTree::endDrag() { rows_.onReorderEnd(); }

void HierarchiesReorderableTree::dropRow(std::size_t oldIndex, std::size_t newIndex) {
  rows_.onReorderEnd();
  auto pending = rows_.beginDrop(oldIndex, newIndex);
  if (!pending) {
    rebuild();
    return;
  }
  rebuild();
  auto finish = [this, alive = std::weak_ptr<bool>(alive_), drop = *pending](
                    std::optional<ReorderItemsInHierarchyActions> action) {
    if (!alive.lock()) return;
    auto report = rows_.finishDrop(drop, action);
    rebuild();
    if (report && onReorder_) onReorder_(*report);
  };
  if (!pending->needsChoice) {
    finish(ReorderItemsInHierarchyActions::move);
  } else {
    showReorderHierarchiesDialog(*this, texts_, finish);
  }
}

void HierarchiesReorderableTree::rebuild() {
  std::vector<std::string> keys;
  keys.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const auto& item = rows_.items()[i];
    keys.push_back(item.id.toDecimal() + "-" + std::to_string(item.level) + "-" + std::to_string(i));
  }
  // A hidden row is kept out of the list's layout once its switch has run.
  auto show = [this](std::size_t i, bool visible) {
    if (visible) rowWidgets_[i]->show();
    revealers_[i]->set_reveal_child(visible);
  };
  if (keys == rowKeys_) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      auto* revealer = revealers_[i];
      revealer->remove();  // the old view is managed: it goes with its place
      revealer->add(*rowView(i));
      revealer->get_child()->show_all();
      show(i, rows_.items()[i].visible);
    }
    return;
  }
  for (auto* child : list_.get_children()) {
    list_.remove(*child);
    delete child;
  }
  rowKeys_ = std::move(keys);
  rowWidgets_.clear();
  revealers_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* row = new Gtk::ListBoxRow();
    auto* revealer = Gtk::manage(new Gtk::Revealer());
    revealer->set_name("dossier_folder_tree_switch");
    revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
    revealer->add(*rowView(i));
    row->add(*revealer);
    row->show_all();
    connectHandler(revealer->property_child_revealed().signal_changed(), [row, revealer] {
      if (!revealer->get_child_revealed() && !revealer->get_reveal_child()) row->hide();
    });
    rowWidgets_.push_back(row);
    revealers_.push_back(revealer);
    // A new row starts as it is, the switch is for the changes after.
    revealer->set_transition_duration(0);
    show(i, rows_.items()[i].visible);
    if (!rows_.items()[i].visible) row->hide();
    revealer->set_transition_duration(kRowSwitchMs);
    list_.append(*row);
  }
  // Dropping here makes the folder a root at the end.
  auto* end = new Gtk::ListBoxRow();
  end->set_name("dossier_folder_tree_end");
  end->set_activatable(false);
  end->set_size_request(-1, 24);
  std::weak_ptr<bool> alive = alive_;
  core::acceptDragged<DraggedFolderRow>(*end, [this, alive](const DraggedFolderRow& dragged) {
    if (!alive.lock()) return;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_.items()[i].rowKey == dragged.rowKey) {
        onIdleOnce([this, alive, i] {
          if (alive.lock()) dropRow(i, rows_.size());
        });
        return;
      }
    }
  });
  end->show_all();
  list_.append(*end);
}

Gtk::Widget* HierarchiesReorderableTree::rowView(std::size_t index) {
  const auto& item = rows_.items()[index];
  auto* overlay = Gtk::manage(new Gtk::Overlay());
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  line->set_margin_start(16);
  line->set_margin_end(12);
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  line->pack_start(*Gtk::manage(new core::IconLabel(icons::kDragIndicator, 24)), false, false);
  auto* indent = Gtk::manage(new Gtk::Box());
  indent->set_size_request(16 + item.level * kLevelIndent, -1);
  line->pack_start(*indent, false, false);
  // Rows without sub-folders keep an invisible arrow, so that every level lines up.
  // An expanded folder shows the arrow turned down as its own glyph: a turned label would be as wide as the glyph's
  // line is high and push the folder icon out of its column.
  auto* expander = Gtk::manage(
      new core::IconLabel(rows_.showsExpander(index) && rows_.isExpanded(index) ? icons::kExpandMore : icons::kChevronRight, 24));
  if (rows_.showsExpander(index)) {
    expander->set_name("dossier_folder_tree_expander:" + item.id.toDecimal());
  } else {
    expander->set_opacity(0);
  }
  line->pack_start(*expander, false, false);
  auto* folderIcon =
      Gtk::manage(new core::IconLabel(icons::kFolder, 24, core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface()));
  folderIcon->set_margin_start(16);
  line->pack_start(*folderIcon, false, false);
  auto* name = editorText(item.name, "body-large");
  name->set_margin_start(16);
  tooltipWhileCut(*name);
  line->pack_start(*name, true, true);
  if (menu_) {
    std::vector<ReorderableTreeItem> path;
    for (auto j : rows_.pathFor(index)) path.push_back(rows_.items()[j]);
    if (auto* trailing = menu_(item, path)) line->pack_end(*trailing, false, false);
  }
  overlay->add(*line);
  if (item.level > 0) {
    auto* lines = Gtk::manage(new HierarchyLines(item.level, rows_.continuesBelow(index)));
    lines->set_halign(Gtk::ALIGN_START);
    lines->set_margin_start(kLinesStart);
    overlay->add_overlay(*lines);
    overlay->set_overlay_pass_through(*lines, true);
  }

  auto* feedback = Gtk::manage(editorText(item.name, "body-large"));
  auto* placeholder = Gtk::manage(new Gtk::Box());
  std::weak_ptr<bool> alive = alive_;
  const auto key = item.rowKey;
  auto indexOfKey = [this](std::uint64_t rowKey) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (rows_.items()[i].rowKey == rowKey) return i;
    }
    return std::nullopt;
  };
  core::DraggableView::Callbacks callbacks;
  callbacks.onDragStarted = [this, alive, key, indexOfKey] {
    if (!alive.lock()) return;
    // Not inside the drag's own signal: the dragged row is in use until it returns.
    onIdleOnce([this, alive, key, indexOfKey] {
      if (!alive.lock()) return;
      if (auto i = indexOfKey(key)) startDrag(*i);
    });
  };
  callbacks.onDragEnd = [this, alive] {
    if (!alive.lock()) return;
    onIdleOnce([this, alive] {
      if (alive.lock()) {
        endDrag();
        rebuild();
      }
    });
  };
  auto* draggable = Gtk::manage(new core::DraggableView(std::any(DraggedFolderRow{key}), feedback, overlay,
                                                         placeholder, callbacks));
  draggable->set_name("dossier_folder_drag_handle:" + item.id.toDecimal());
  core::acceptDragged<DraggedFolderRow>(*draggable, [this, alive, key, indexOfKey](const DraggedFolderRow& dragged) {
    if (!alive.lock()) return;
    onIdleOnce([this, alive, key, indexOfKey, dragged] {
      if (!alive.lock()) return;
      auto from = indexOfKey(dragged.rowKey);
      auto to = indexOfKey(key);
      if (from && to) dropRow(*from, *to);
    });
  });
  return draggable;
}

HierarchiesModalSideSheetBodyWidget::HierarchiesModalSideSheetBodyWidget(std::shared_ptr<ManageFoldersHierarchiesBloc> bloc,
                                                                         std::shared_ptr<DossierServicePrivate> service,
                                                                         std::function<void()> closeSheet)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      bloc_(std::move(bloc)),
      service_(std::move(service)),
      closeSheet_(std::move(closeSheet)) {
  set_name("dossier_folder_hierarchy_body");
  pack_start(content_, true, true);
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](ManageFoldersHierarchiesState state) {
    if (alive.lock()) render(state);
  });
}

HierarchiesModalSideSheetBodyWidget::~HierarchiesModalSideSheetBodyWidget() {
  *alive_ = false;
  states_.cancel().ignore();
  if (!bloc_->isClosed()) bloc_->close().ignore();
}

void HierarchiesModalSideSheetBodyWidget::render(const ManageFoldersHierarchiesState& state) {
  const auto& texts = bloc_->texts();
  const bool newMessage = state.errorMessage && (!previous_ || !previous_->errorMessage ||
                                                 previous_->errorMessage->time != state.errorMessage->time);
  previous_ = state;
  if (newMessage) core::FloatingSnackBar::showWithType(*this, state.errorMessage->message, core::SnackBarType::error);
  if (state.isLoaded() && !state.model.divider) {
    core::FloatingSnackBar::showWithType(*this, texts.dividerDeletedByAnotherUser, core::SnackBarType::error);
    if (closeSheet_) closeSheet_();
    return;
  }
  std::optional<std::string> key;
  if (state.isLoaded()) key = hierarchiesTreeKey(*state.model.divider, state.errorMessage);
  if (shownKind_ == state.kind && key == treeKey_) return;
  shownKind_ = state.kind;
  treeKey_ = key;
  for (auto* child : content_.get_children()) content_.remove(*child);
  tree_ = nullptr;
  if (!state.isLoaded()) return;

  const auto& divider = *state.model.divider;
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  box->set_margin_start(24);
  box->set_margin_end(24);
  box->set_margin_bottom(24);
  box->set_margin_top(12);
  std::weak_ptr<bool> alive = alive_;
  auto* create = Gtk::manage(new core::PrimaryIconButton(texts.createFolder, core::outlinedIcon(icons::kAdd), [this, alive] {
    if (alive.lock()) openCreateRootFolder();
  }));
  create->set_name("dossier_folder_hierarchy_create");
  box->pack_start(*create, false, false);
  if (!divider.folders.empty()) {
    auto bloc = bloc_;
    tree_ = Gtk::manage(new HierarchiesReorderableTree(
        divider, texts, [this](const ReorderableTreeItem& row, const std::vector<ReorderableTreeItem>&) { return folderMenu(row); },
        [bloc](const FolderReorderReport& report) {
          if (!bloc->isClosed())
            bloc->add<ReorderedFolder>(report.folderId, report.newParentId, report.action, report.siblings);
        }));
    box->pack_start(*tree_, true, true);
  } else {
    const auto& scheme = core::mainTheme().colorScheme;
    auto* empty = emptyStatePanel({icons::kFolder, 48, texts.createFolder, texts.noFolderHierarchies, 16, 12,
                                   "headline-small", "body-large", "dossier_folder_hierarchy_empty",
                                   scheme.onSurfaceVariantOrOnSurface(), scheme.onSurface, 40});
    empty->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*empty, true, true);
  }
  content_.pack_start(*box, true, true);
  content_.show_all();
}

Gtk::Widget* HierarchiesModalSideSheetBodyWidget::folderMenu(const ReorderableTreeItem& row) {
  ReorderableTreeItem copy = row;
  return Gtk::manage(new DossierMenuButton("dossier_folder_hierarchy_menu:" + row.id.toDecimal(), [this, copy] {
    const auto& texts = bloc_->texts();
    return std::vector<DossierMenuOption>{
        {"dossier_folder_menu_edit", texts.edit, icons::kEdit, true, true,
         menuStep([this, copy] { openFolderSheet(copy, true); }), {}},
        {"dossier_folder_menu_create_subfolder", texts.createSubFolder, icons::kFolder, true, true,
         menuStep([this, copy] { openFolderSheet(copy, false); }), {}},
        {"dossier_folder_menu_remove", texts.remove, icons::kDelete, true, true,
         menuStep([this, copy] { confirmRemoval(copy.id); }), {}}};
  }));
}

void HierarchiesModalSideSheetBodyWidget::openCreateRootFolder() {
  const auto& state = bloc_->state();
  if (!state.isLoaded() || !state.model.divider) return;
  create_folder::CreateFolderSheetOptions options;
  options.dividerId = state.model.divider->id;
  options.addBackIconButton = true;
  options.editor = bloc_;
  auto bloc = bloc_;
  options.onSuccess = [bloc] {
    if (!bloc->isClosed()) bloc->add<RefreshHierarchies>();
  };
  create_folder::openCreateFolderModalSideSheet(*this, service_, options).ignore();
}

void HierarchiesModalSideSheetBodyWidget::openFolderSheet(const ReorderableTreeItem& row, bool edit) {
  const auto& state = bloc_->state();
  if (!state.isLoaded() || !state.model.divider) return;
  const auto& divider = *state.model.divider;
  create_folder::CreateFolderSheetOptions options;
  options.dividerId = divider.id;
  options.addBackIconButton = true;
  options.editor = bloc_;
  auto bloc = bloc_;
  options.onSuccess = [bloc] {
    if (!bloc->isClosed()) bloc->add<RefreshHierarchies>();
  };
  if (edit) {
    options.folderId = row.id;
    options.folderName = row.name;
    // The names on the folder's level, its own included; none for a root.
    const auto* folder = divider.folder(row.id);
    if (folder && folder->parentId) options.foldersNamesInSameLevel = namesWithParent(divider, folder->parentId);
  } else {
    options.parentFolderId = row.id;
    options.foldersNamesInSameLevel = namesWithParent(divider, row.id);
  }
  create_folder::openCreateFolderModalSideSheet(*this, service_, options).ignore();
}

void HierarchiesModalSideSheetBodyWidget::confirmRemoval(Tsid folderId) {
  const auto& texts = bloc_->texts();
  core::ConfirmDialogOptions options;
  options.title = texts.removeFolder;
  options.message = texts.removeFolderQuestion;
  options.cancelLabel = texts.cancel;
  options.confirmLabel = texts.deleteText;
  options.isDanger = true;
  options.cancelButtonKey = "dossier_folder_remove_cancel";
  options.confirmButtonKey = "dossier_folder_remove_confirm";
  auto bloc = bloc_;
  core::showConfirmDialog(*this, options).onComplete([bloc, folderId](const platform::async::Future<std::optional<bool>>& answer) {
    if (answer.hasError()) return;
    if (answer.result() == std::optional<bool>(true) && !bloc->isClosed()) bloc->add<RemoveFolder>(folderId);
  });
}

HierarchiesModalSideSheetBodyWidget* openFolderHierarchiesSideSheet(Gtk::Widget& context,
                                                                     std::shared_ptr<DossierServicePrivate> service,
                                                                     Tsid dividerId,
                                                                     std::function<void()> onClosed) {
  auto bloc = std::make_shared<ManageFoldersHierarchiesBloc>(service);
  bloc->add<ManageFoldersHierarchiesInitializer>(dividerId);
  bloc->add<ActivateAutomaticUIUpdates>(dividerId);
  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* body = Gtk::manage(new HierarchiesModalSideSheetBodyWidget(bloc, service, [handle] { handle->close(); }));
  body->set_size_request(-1, 560);
  core::SideSheetOptions options;
  options.header = editorText(bloc->texts().folderHierarchy, "title-large");
  options.body = body;
  options.addActions = false;
  options.closeButtonKey = "dossier_folder_hierarchy_close";
  options.transitionDuration = kEditorSheetSlideMs;
  options.width = kEditorSheetWidth;
  options.onDismiss = [bloc, onClosed] {
    if (!bloc->isClosed()) bloc->close().ignore();
    if (onClosed) onClosed();
  };
  *handle = core::showModalSideSheet(context, options);
  return body;
}

}  // namespace veltra::dossier::hierarchies
