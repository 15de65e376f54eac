#include "veltra/dynamic_database_manager/designer/option_sets_panel.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <veltra/core/shared/l10n/core_localizations.h>
#include <veltra/core/shared/widgets/selectable_lists.h>

#include "veltra/dynamic_database_manager/designer/designer_fields.h"
#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"

#include <algorithm>

namespace veltra::dynamic_database_manager {

namespace {

std::optional<Tsid> panelLinkedSet(const DDMBlocModel& model, Tsid rowId) {
  const auto table = model.selectedTableId();
  if (!table) return std::nullopt;
  auto links = model.columnsOptions().find(*table);
  if (links == model.columnsOptions().end()) return std::nullopt;
  auto link = links->second.find(rowId);
  if (link == links->second.end()) return std::nullopt;
  return link->second;
}

Gtk::Button* panelIconButton(const char* icon, const std::string& key, const std::string& tooltip) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_image_from_icon_name(icon);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_name(key);
  b->set_tooltip_text(tooltip);
  return b;
}

// A filled button holds its label in a box of its own: a button's own label marks it as a text button, whose flat
// look would win over the filled one.
Gtk::Button* panelWideButton(const std::string& label, const std::string& key, bool primary, const char* icon = nullptr) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_name(key);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  content->set_halign(Gtk::ALIGN_CENTER);
  if (icon) content->pack_start(*Gtk::manage(new Gtk::Image(icon, Gtk::ICON_SIZE_BUTTON)), false, false);
  content->pack_start(*Gtk::manage(new Gtk::Label(label)), false, false);
  b->add(*content);
  content->show_all();
  b->get_style_context()->add_class(primary ? "primary-button" : "secondary-button");
  return b;
}

std::string panelKey(const char* prefix, Tsid id) { return std::string(prefix) + id.toDecimal(); }

// The table of a column, searched over every table.
std::optional<Tsid> panelTableOfColumn(const DDMBlocModel& model, std::optional<Tsid> columnId) {
  if (!columnId) return std::nullopt;
  for (const auto& [tableId, columns] : model.columns())
    if (columns.count(*columnId)) return tableId;
  return std::nullopt;
}

}  // namespace

OptionSetsPanel::OptionSetsPanel(std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row,
                                 std::function<void(const std::string&)> onMessage, bool withRefusals)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      bloc_(std::move(bloc)),
      row_(row),
      onMessage_(std::move(onMessage)),
      withRefusals_(withRefusals),
      t_(designerDialogTexts(bloc_->texts()->localeName())),
      common_(core::lookupCoreLocalizations(core::Locale(bloc_->texts()->localeName()))) {
  set_name("ddm_option_sets");
  tabs_.set_name("ddm_option_set_tabs");
  for (int i = 0; i < 2; ++i) {
    pages_[i].set_spacing(4);
    pages_[i].set_border_width(8);
    auto* label = Gtk::manage(new Gtk::Label(i == 0 ? t_.manual : t_.external));
    label->set_name(i == 0 ? "manual_tab" : "extern_tab");
    tabs_.append_page(pages_[i], *label);
  }
  // The tabs stand still while a set is edited.
  tabs_.signal_switch_page().connect([this](Gtk::Widget*, guint page) {
    if (editing() && static_cast<int>(page) != editorPage_) {
      std::weak_ptr<bool> alive = alive_;
      Glib::signal_idle().connect_once([this, alive] {
        if (alive.lock() && editing()) tabs_.set_current_page(editorPage_);
      });
    }
  });
  pack_start(tabs_, true, true);
  add_ = panelWideButton(t_.addNewOptionsList, "ddm_option_set_add", true, "list-add-symbolic");
  add_->signal_clicked().connect([this] { addNew(); });
  // Shown only with the lists; the sheet around the panel shows all its widgets again when it is rebuilt.
  add_->set_no_show_all(true);
  add_->show();
  pack_start(*add_, false, false);
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](DynamicDatabaseManagerState s) {
    if (alive.lock()) stateChanged(s);
  });
  if (bloc_->state().model) model_ = *bloc_->state().model;
  fillLists();
  show_all();
}

OptionSetsPanel::~OptionSetsPanel() {
  *alive_ = false;
  states_.cancel().ignore();
}

void OptionSetsPanel::message(const std::string& text) {
  if (onMessage_) onMessage_(text);
}

// ---- the lists ----

void OptionSetsPanel::fillLists() {
  for (int i = 0; i < 2; ++i)
    if (!(editing() && i == editorPage_)) fillPage(i);
}

void OptionSetsPanel::fillPage(int page) {
  auto& box = pages_[page];
  for (auto* child : box.get_children()) delete child;
  if (!model_) return;
  building_ = true;
  const auto chosen = panelLinkedSet(*model_, row_.id);
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  Gtk::RadioButton::Group group;
  // Stands for "none chosen", never shown.
  auto* none = Gtk::manage(new Gtk::RadioButton(group));
  none->set_no_show_all(true);
  list->pack_start(*none, false, false);
  bool any = false;
  for (const auto& [id, set] : model_->options()) {
    const auto source = optionSourceOf(set);
    if (!source || (*source == OptionSource::manual) != (page == 0)) continue;
    any = true;
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    auto* choice = Gtk::manage(new Gtk::RadioButton(group, set.name));
    choice->set_name(panelKey("ddm_option_set:", id));
    choice->set_active(chosen == id);
    const Tsid setId = id;
    choice->signal_toggled().connect([this, choice, setId] {
      if (building_ || !choice->get_active()) return;
      message("");
      if (!bloc_->isClosed()) bloc_->add<LinkMultiOptionToColumn>(setId);
    });
    // One more-options button per row, its menu offering the set's edit and deletion.
    auto* more = panelIconButton("view-more-symbolic", panelKey("ddm_option_set_more:", id), "");
    more->set_has_tooltip(false);
    auto* menu = Gtk::manage(new Gtk::Menu());
    menu->set_name(panelKey("ddm_option_set_menu:", id));
    menu->attach_to_widget(*more);
    auto entry = [menu](const char* icon, const std::string& key, const std::string& label) {
      auto* item = Gtk::manage(new Gtk::MenuItem());
      item->set_name(key);
      auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      row->pack_start(*Gtk::manage(new Gtk::Image(icon, Gtk::ICON_SIZE_MENU)), false, false);
      row->pack_start(*Gtk::manage(new Gtk::Label(label)), false, false);
      item->add(*row);
      menu->append(*item);
      return item;
    };
    entry("document-edit-symbolic", panelKey("ddm_option_set_edit:", id), t_.edit)
        ->signal_activate()
        .connect([this, setId, manual = page == 0] {
          std::weak_ptr<bool> alive = alive_;
          // The editor replaces the list, this menu with it, once the entry's handler has returned.
          Glib::signal_idle().connect_once([this, alive, setId, manual] {
            if (alive.lock()) editStored(setId, manual);
          });
        });
    entry("user-trash-symbolic", panelKey("ddm_option_set_delete:", id), t_.remove)->signal_activate().connect([this, setId] {
      message("");
      if (!bloc_->isClosed()) bloc_->add<DeleteMultiOptions>(setId);
    });
    menu->show_all();
    more->signal_clicked().connect([more, menu] {
      if (menu->get_visible()) menu->popdown();
      else menu->popup_at_widget(more, Gdk::GRAVITY_SOUTH_EAST, Gdk::GRAVITY_NORTH_EAST, nullptr);
    });
    line->pack_start(*choice, true, true);
    line->pack_end(*more, false, false);
    list->pack_start(*line, false, false);
    list->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  }
  if (!any) {
    auto* note = Gtk::manage(new Gtk::Label(t_.noOptionsLists));
    note->set_name(page == 0 ? "ddm_option_sets_empty_manual" : "ddm_option_sets_empty_external");
    note->set_line_wrap(true);
    note->set_max_width_chars(40);
    note->set_justify(Gtk::JUSTIFY_CENTER);
    note->set_halign(Gtk::ALIGN_CENTER);
    note->set_margin_top(24);
    note->get_style_context()->add_class("body-small");
    note->get_style_context()->add_class("dim-label");
    list->pack_start(*note, false, false);
  }
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_min_content_height(200);
  scroll->set_propagate_natural_height(true);
  scroll->add(*list);
  box.pack_start(*scroll, true, true);
  box.show_all();
  building_ = false;
}

void OptionSetsPanel::stateChanged(const DynamicDatabaseManagerState& state) {
  if (withRefusals_ && state.kind == DDMStateKind::error && !state.message.empty()) message(state.message);
  if (!state.model) return;
  const bool changed = !model_ || !(*model_ == *state.model);
  model_ = *state.model;
  if (!changed) return;
  std::weak_ptr<bool> alive = alive_;
  // After the handler that sent the change has returned: a list's own radio may have sent it.
  Glib::signal_idle().connect_once([this, alive] {
    if (alive.lock()) modelChanged();
  });
}

void OptionSetsPanel::modelChanged() {
  if (editing() && storedId_) {
    auto stored = model_->options().find(*storedId_);
    if (stored == model_->options().end()) {
      message(t_.editedListDeleted);
      backToLists();
    } else if (!(stored->second == *given_)) {
      followStored(stored->second);
    }
  }
  fillLists();
}

// ---- the editor ----

void OptionSetsPanel::addNew() {
  message("");
  const bool manual = tabs_.get_current_page() == 0;
  std::weak_ptr<bool> alive = alive_;
  bloc_->issueId().onComplete([this, alive, manual](const Future<Tsid>& id) {
    if (!alive.lock() || id.errorPtr()) return;
    openEditor(DynamicMultipleOption(id.result(), "", bloc_->currentUserId()), std::nullopt, manual);
  });
}

void OptionSetsPanel::editStored(Tsid setId, bool manual) {
  message("");
  if (!model_ || !model_->options().count(setId)) return;
  openEditor(model_->options().at(setId), setId, manual);
}

void OptionSetsPanel::openEditor(DynamicMultipleOption given, std::optional<Tsid> storedId, bool manual) {
  given_ = std::move(given);
  // The tab decides the source; the other one is left out of what is saved.
  if (manual) given_->targetColumnId.reset();
  else given_->listingOptions.reset();
  edited_ = *given_;
  storedId_ = storedId;
  editorPage_ = manual ? 0 : 1;
  auto& editor = pages_[editorPage_];
  for (auto* child : editor.get_children()) delete child;
  editor.set_spacing(10);
  name_ = Gtk::manage(new Gtk::Entry());
  name_->set_name("ddm_option_set_name");
  name_->set_placeholder_text(t_.optionsListName);
  name_->set_text(edited_->name);
  name_->signal_changed().connect([this] {
    edited_->name = name_->get_text();
    checkSave();
  });
  name_->signal_activate().connect([this] { confirm(); });
  editor.pack_start(*name_, false, false);
  if (manual) buildManual(editor);
  else buildExternal(editor);
  auto* cancel = panelWideButton(common_->cancel(), "ddm_option_set_cancel", false);
  cancel->signal_clicked().connect([this] {
    std::weak_ptr<bool> alive = alive_;
    // The lists replace the editor once the button's own handler has returned.
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock() && editing()) backToLists();
    });
  });
  save_ = panelWideButton(t_.save, "ddm_option_set_save", true);
  save_->signal_clicked().connect([this] { save(); });
  editor.pack_end(*save_, false, false);
  editor.pack_end(*cancel, false, false);
  editor.show_all();
  // The tabs stand still while a set is edited.
  tabs_.set_current_page(editorPage_);
  for (int i = 0; i < 2; ++i)
    if (auto* label = tabs_.get_tab_label(pages_[i])) label->set_opacity(0.5);
  add_->hide();
  checkSave();
  name_->grab_focus();
}

void OptionSetsPanel::buildManual(Gtk::Box& editor) {
  rows_.clear();
  if (edited_->listingOptions) {
    auto sorted = *edited_->listingOptions;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    for (const auto& o : sorted) rows_.emplace_back(o.id, o.option);
  }
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_min_content_height(200);
  scroll->set_propagate_natural_height(true);
  optionRows_ = Gtk::manage(new core::ReorderableListView(Gtk::ORIENTATION_VERTICAL, 0, [this](int from, int before) {
    core::applyReorder(rows_, from, before);
    std::weak_ptr<bool> alive = alive_;
    // The dragged row's widgets are replaced once the drag's own handler has returned.
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock() && optionRows_) fillOptionRows();
    });
    reportOptions();
  }));
  optionRows_->set_name("ddm_option_rows");
  scroll->add(*optionRows_);
  editor.pack_start(*scroll, true, true);
  fillOptionRows();
  appendEmptyRow();
}

// One card per option: a handle, its text and, while it has one, a button that takes it out. The whole card is
// dragged to move the option.
Gtk::Widget* OptionSetsPanel::optionRow(int index) {
  const auto& [id, text] = rows_[static_cast<std::size_t>(index)];
  auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  card->set_name("ddm_option_row:" + std::to_string(index));
  card->get_style_context()->add_class("frame");
  card->set_size_request(-1, 56);
  card->set_margin_bottom(6);
  auto* handle = symbolLabel("\xee\xa5\x85", 20);  // U+E945, drag indicator
  handle->set_margin_start(8);
  card->pack_start(*handle, false, false);
  auto* entry = Gtk::manage(new Gtk::Entry());
  entry->set_name("ddm_option:" + std::to_string(index));
  entry->set_placeholder_text(t_.optionName);
  entry->set_has_frame(false);
  entry->set_text(text);
  entry->set_hexpand(true);
  entry->set_valign(Gtk::ALIGN_CENTER);
  entryRows_.emplace_back(entry, id);
  auto* remove = panelIconButton("window-close-symbolic", "ddm_option_remove:" + std::to_string(index), t_.remove);
  remove->set_no_show_all(true);
  remove->set_valign(Gtk::ALIGN_CENTER);
  remove->set_visible(!text.empty());
  const Tsid rowId = id;
  entry->signal_changed().connect([this, entry, remove, rowId] {
    for (auto& row : rows_)
      if (row.first == rowId) row.second = entry->get_text();
    remove->set_visible(!entry->get_text().empty());
    // The last row is always free for the next option.
    if (std::none_of(rows_.begin(), rows_.end(), [](const auto& r) { return r.second.empty(); })) appendEmptyRow();
    reportOptions();
  });
  remove->signal_clicked().connect([this, rowId] {
    std::erase_if(rows_, [rowId](const auto& r) { return r.first == rowId; });
    reportOptions();
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock() && optionRows_) fillOptionRows();
    });
  });
  card->pack_start(*entry, true, true);
  card->pack_start(*remove, false, false);
  return card;
}

void OptionSetsPanel::fillOptionRows() {
  if (!optionRows_) return;
  // The row being typed in keeps the focus and the cursor across the rebuild.
  std::optional<Tsid> focused;
  int cursor = 0;
  for (const auto& [entry, id] : entryRows_)
    if (entry->has_focus()) {
      focused = id;
      cursor = entry->get_position();
    }
  entryRows_.clear();
  optionRows_->rebuild(static_cast<int>(rows_.size()), [this](int index) { return optionRow(index); });
  for (const auto& [entry, id] : entryRows_)
    if (focused == id) {
      entry->grab_focus_without_selecting();
      entry->set_position(cursor);
    }
}

void OptionSetsPanel::appendEmptyRow() {
  std::weak_ptr<bool> alive = alive_;
  bloc_->issueId().onComplete([this, alive](const Future<Tsid>& id) {
    if (!alive.lock() || id.errorPtr() || !optionRows_ || !editing()) return;
    // Another free row may have come meanwhile.
    if (std::any_of(rows_.begin(), rows_.end(), [](const auto& r) { return r.second.empty(); })) return;
    rows_.emplace_back(id.result(), "");
    fillOptionRows();
  });
}

void OptionSetsPanel::reportOptions() {
  if (!edited_) return;
  edited_->listingOptions = manualOptionsOf(rows_);
  checkSave();
}

void OptionSetsPanel::followStored(const DynamicMultipleOption& stored) {
  DynamicMultipleOption next = stored;
  const bool manual = editorPage_ == 0;
  if (manual) next.targetColumnId.reset();
  else next.listingOptions.reset();
  const auto previous = *given_;
  given_ = next;
  // What the user typed or chose stays; the rest follows the stored set.
  auto edited = next;
  const bool nameUntouched = !name_ || name_->get_text() == previous.name;
  edited.name = nameUntouched ? next.name : std::string(name_->get_text());
  if (manual) {
    const auto before = previous.listingOptions.value_or(std::vector<ManualListingOption>{});
    const auto after = next.listingOptions.value_or(std::vector<ManualListingOption>{});
    if (auto merged = mergeStoredOptions(rows_, before, after)) {
      rows_ = std::move(*merged);
      fillOptionRows();
      if (std::none_of(rows_.begin(), rows_.end(), [](const auto& r) { return r.second.empty(); })) appendEmptyRow();
    }
    edited.listingOptions = manualOptionsOf(rows_);
  } else {
    // The user's column stays unless it was still the one the previous version targeted.
    const bool untouched = edited_->targetColumnId == previous.targetColumnId &&
                           chosenTable_ == panelTableOfColumn(*model_, previous.targetColumnId);
    if (untouched) {
      edited_ = edited;
      if (name_ && nameUntouched) name_->set_text(next.name);
      chosenTable_ = panelTableOfColumn(*model_, next.targetColumnId);
      if (tablePicker_) {
        const auto at = std::find(tables_.begin(), tables_.end(), chosenTable_);
        tablePicker_->set_active(at == tables_.end() ? -1 : static_cast<int>(at - tables_.begin()));
        fillColumns();
      }
      checkSave();
      return;
    }
    edited.targetColumnId = edited_->targetColumnId;
  }
  edited_ = edited;
  if (name_ && nameUntouched) name_->set_text(next.name);
  checkSave();
}

void OptionSetsPanel::buildExternal(Gtk::Box& editor) {
  optionRows_ = nullptr;
  // The table is typed to search the tables, or picked from the list.
  tablePicker_ = Gtk::manage(new Gtk::ComboBoxText(true));
  tablePicker_->set_name("ddm_option_set_table");
  if (auto* entry = tablePicker_->get_entry()) entry->set_placeholder_text(t_.table);
  columnPicker_ = Gtk::manage(new Gtk::ComboBoxText());
  columnPicker_->set_name("ddm_option_set_column");
  tables_.clear();
  chosenTable_ = panelTableOfColumn(*model_, edited_->targetColumnId);
  for (const auto& [id, table] : model_->tables()) {
    tables_.push_back(id);
    tablePicker_->append(table.name);
  }
  if (auto* entry = tablePicker_->get_entry()) {
    auto completion = Gtk::EntryCompletion::create();
    completion->set_model(tablePicker_->get_model());
    completion->set_text_column(0);
    completion->set_inline_completion(false);
    completion->signal_match_selected().connect(
        [this](const Gtk::TreeModel::iterator& it) {
          const auto path = tablePicker_->get_model()->get_path(it);
          tablePicker_->set_active(path[0]);
          return true;
        },
        false);
    entry->set_completion(completion);
    // A table's whole name typed chooses it.
    entry->signal_changed().connect([this, entry] {
      const std::string text = entry->get_text();
      for (std::size_t i = 0; i < tables_.size(); ++i) {
        auto table = model_->tables().find(tables_[i]);
        if (table != model_->tables().end() && table->second.name == text &&
            tablePicker_->get_active_row_number() != static_cast<int>(i)) {
          tablePicker_->set_active(static_cast<int>(i));
          return;
        }
      }
    });
  }
  if (chosenTable_)
    if (auto at = std::find(tables_.begin(), tables_.end(), *chosenTable_); at != tables_.end())
      tablePicker_->set_active(static_cast<int>(at - tables_.begin()));
  fillColumns();
  tablePicker_->signal_changed().connect([this] {
    const int row = tablePicker_->get_active_row_number();
    if (row < 0 || row >= static_cast<int>(tables_.size())) return;
    // Another table empties the column field; the set keeps its column until another is chosen.
    if (chosenTable_ == tables_[static_cast<std::size_t>(row)]) return;
    chosenTable_ = tables_[static_cast<std::size_t>(row)];
    fillColumns();
  });
  columnPicker_->signal_changed().connect([this] {
    const int row = columnPicker_->get_active_row_number();
    if (row < 0 || row >= static_cast<int>(columns_.size()) || !edited_) return;
    edited_->targetColumnId = columns_[static_cast<std::size_t>(row)];
    checkSave();
  });
  auto label = [](const char* text) {
    auto* l = Gtk::manage(new Gtk::Label(text));
    l->set_halign(Gtk::ALIGN_START);
    l->get_style_context()->add_class("label-medium");
    return l;
  };
  editor.pack_start(*label(t_.table), false, false);
  editor.pack_start(*tablePicker_, false, false);
  editor.pack_start(*label(t_.column), false, false);
  editor.pack_start(*columnPicker_, false, false);
}

void OptionSetsPanel::fillColumns() {
  columnPicker_->remove_all();
  columns_.clear();
  columnPicker_->set_sensitive(chosenTable_.has_value());
  if (!chosenTable_) return;
  auto found = model_->columns().find(*chosenTable_);
  if (found == model_->columns().end()) return;
  for (const auto& [id, column] : found->second) {
    if (column.system) continue;
    columns_.push_back(id);
    columnPicker_->append(column.name);
    if (edited_->targetColumnId == id) columnPicker_->set_active(static_cast<int>(columns_.size() - 1));
  }
}

void OptionSetsPanel::checkSave() {
  if (save_ && edited_ && given_) save_->set_sensitive(optionSetSavable(*edited_, *given_));
}

void OptionSetsPanel::confirm() {
  if (editing()) save();
}

void OptionSetsPanel::save() {
  if (!edited_ || !given_ || !optionSetSavable(*edited_, *given_)) return;
  if (!bloc_->isClosed()) bloc_->add<CreateMultiOptions>(*edited_);
  // Sent once: a second Enter before the lists return finds nothing to save.
  given_ = edited_;
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (alive.lock() && editing()) backToLists();
  });
}

void OptionSetsPanel::backToLists() {
  given_.reset();
  edited_.reset();
  storedId_.reset();
  save_ = nullptr;
  name_ = nullptr;
  optionRows_ = nullptr;
  tablePicker_ = nullptr;
  columnPicker_ = nullptr;
  rows_.clear();
  entryRows_.clear();
  for (int i = 0; i < 2; ++i)
    if (auto* label = tabs_.get_tab_label(pages_[i])) label->set_opacity(1.0);
  add_->show();
  fillLists();
}

}  // namespace veltra::dynamic_database_manager
