#include "veltra/dynamic_database_manager/designer/option_set_dialog.h"

#include <glibmm/main.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/notebook.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stack.h>
#include <gtkmm/stylecontext.h>

#include <veltra/core/shared/l10n/core_localizations.h>

#include "designer_dialog.h"
#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"

namespace veltra::dynamic_database_manager {

namespace {

std::optional<Tsid> linkedSet(const DDMBlocModel& model, Tsid rowId) {
  const auto table = model.selectedTableId();
  if (!table) return std::nullopt;
  auto links = model.columnsOptions().find(*table);
  if (links == model.columnsOptions().end()) return std::nullopt;
  auto link = links->second.find(rowId);
  if (link == links->second.end()) return std::nullopt;
  return link->second;
}

Gtk::Button* iconButton(const char* icon, const std::string& key, const std::string& tooltip) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_image_from_icon_name(icon);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_name(key);
  b->set_tooltip_text(tooltip);
  return b;
}

Gtk::Button* filledButton(const std::string& label, const std::string& key, bool primary) {
  auto* b = Gtk::manage(new Gtk::Button(label));
  b->set_name(key);
  b->get_style_context()->add_class(primary ? "primary-button" : "text-button");
  if (primary) b->get_style_context()->add_class("suggested-action");
  return b;
}

std::string idKey(const char* prefix, Tsid id) { return std::string(prefix) + id.toDecimal(); }

class OptionSetDialog final : public DesignerDialog {
 public:
  OptionSetDialog(Gtk::Widget& context, std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row)
      : DesignerDialog(context, designerDialogTexts(bloc->texts()->localeName()).optionsList, "ddm_option_sets"),
        bloc_(std::move(bloc)),
        row_(row),
        t_(designerDialogTexts(bloc_->texts()->localeName())),
        common_(core::lookupCoreLocalizations(core::Locale(bloc_->texts()->localeName()))) {
    set_default_size(520, 480);
    message_ = dialogLabel("", "body-small");
    message_->set_name("ddm_option_set_message");
    message_->get_style_context()->add_class("error");
    message_->set_line_wrap(true);
    message_->set_max_width_chars(60);
    message_->set_no_show_all(true);
    body().pack_start(*message_, false, false);
    stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
    stack_.set_vexpand(true);
    stack_.add(choosing_, "choosing");
    stack_.add(editing_, "editing");
    body().pack_start(stack_, true, true);
    buildChoosing();
    std::weak_ptr<bool> alive = alive_;
    states_ = bloc_->stream().listen([this, alive](DynamicDatabaseManagerState s) {
      if (alive.lock()) stateChanged(s);
    });
    if (bloc_->state().model) model_ = *bloc_->state().model;
    fillLists();
  }
  ~OptionSetDialog() override {
    *alive_ = false;
    states_.cancel().ignore();
  }

 private:
  // ---- the lists ----
  void buildChoosing() {
    choosing_.set_spacing(12);
    tabs_.set_name("ddm_option_set_tabs");
    tabs_.set_vexpand(true);
    for (int i = 0; i < 2; ++i) {
      auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
      scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scroll->set_min_content_height(220);
      pages_[i].set_spacing(4);
      pages_[i].set_border_width(8);
      scroll->add(pages_[i]);
      auto* label = Gtk::manage(new Gtk::Label(i == 0 ? t_.manual : t_.external));
      label->set_name(i == 0 ? "manual_tab" : "extern_tab");
      tabs_.append_page(*scroll, *label);
    }
    choosing_.pack_start(tabs_, true, true);
    auto* add = filledButton(t_.addNewOptionsList, "ddm_option_set_add", true);
    add->set_image_from_icon_name("list-add-symbolic");
    add->set_always_show_image(true);
    add->set_halign(Gtk::ALIGN_START);
    add->signal_clicked().connect([this] { addNew(); });
    auto* close = filledButton(common_->close(), "ddm_option_set_close", false);
    close->signal_clicked().connect([this] { left(); });
    auto* actions = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    actions->pack_start(*add, false, false);
    actions->pack_end(*close, false, false);
    choosing_.pack_start(*actions, false, false);
  }

  void fillLists() {
    if (!model_) return;
    building_ = true;
    const auto chosen = linkedSet(*model_, row_.id);
    for (int i = 0; i < 2; ++i) {
      for (auto* child : pages_[i].get_children()) delete child;
      Gtk::RadioButton::Group group;
      // Stands for "none chosen", never shown.
      auto* none = Gtk::manage(new Gtk::RadioButton(group));
      none->set_no_show_all(true);
      pages_[i].pack_start(*none, false, false);
      bool any = false;
      for (const auto& [id, set] : model_->options()) {
        const auto source = optionSourceOf(set);
        if (!source || (*source == OptionSource::manual) != (i == 0)) continue;
        any = true;
        auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
        auto* choice = Gtk::manage(new Gtk::RadioButton(group, set.name));
        choice->set_name(idKey("ddm_option_set:", id));
        choice->set_active(chosen == id);
        const Tsid setId = id;
        choice->signal_toggled().connect([this, choice, setId] {
          if (building_ || !choice->get_active()) return;
          showMessage("");
          if (!bloc_->isClosed()) bloc_->add<LinkMultiOptionToColumn>(setId);
        });
        auto* edit = iconButton("document-edit-symbolic", idKey("ddm_option_set_edit:", id), t_.edit);
        edit->signal_clicked().connect([this, setId, manual = i == 0] { editStored(setId, manual); });
        auto* remove = iconButton("user-trash-symbolic", idKey("ddm_option_set_delete:", id), t_.remove);
        remove->get_style_context()->add_class("destructive-action");
        remove->signal_clicked().connect([this, setId] {
          showMessage("");
          if (!bloc_->isClosed()) bloc_->add<DeleteMultiOptions>(setId);
        });
        line->pack_start(*choice, true, true);
        line->pack_end(*remove, false, false);
        line->pack_end(*edit, false, false);
        pages_[i].pack_start(*line, false, false);
        pages_[i].pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
      }
      if (!any) {
        auto* note = dialogLabel(t_.noOptionsLists, "body-small");
        note->set_name(i == 0 ? "ddm_option_sets_empty_manual" : "ddm_option_sets_empty_external");
        note->set_line_wrap(true);
        note->set_max_width_chars(50);
        note->set_justify(Gtk::JUSTIFY_CENTER);
        note->set_halign(Gtk::ALIGN_CENTER);
        note->set_margin_top(24);
        note->get_style_context()->add_class("dim-label");
        pages_[i].pack_start(*note, false, false);
      }
      pages_[i].show_all();
    }
    building_ = false;
  }

  void stateChanged(const DynamicDatabaseManagerState& state) {
    if (state.kind == DDMStateKind::error && !state.message.empty()) showMessage(state.message);
    if (!state.model) return;
    const bool changed = !model_ || !(*model_ == *state.model);
    model_ = *state.model;
    if (!changed) return;
    std::weak_ptr<bool> alive = alive_;
    // After the handler that sent the change has returned: a list's own radio may have sent it.
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.lock() || finished()) return;
      if (editing() && storedId_ && !model_->options().count(*storedId_)) {
        showMessage(t_.editedListDeleted);
        backToLists();
      }
      fillLists();
    });
  }

  void showMessage(const std::string& text) {
    message_->set_text(text);
    message_->set_visible(!text.empty());
  }

  // ---- the editor ----
  bool editing() const { return stack_.get_visible_child_name() == "editing"; }

  void addNew() {
    showMessage("");
    const bool manual = tabs_.get_current_page() == 0;
    std::weak_ptr<bool> alive = alive_;
    bloc_->issueId().onComplete([this, alive, manual](const Future<Tsid>& id) {
      if (!alive.lock() || finished() || id.errorPtr()) return;
      openEditor(DynamicMultipleOption(id.result(), "", bloc_->currentUserId()), std::nullopt, manual);
    });
  }

  void editStored(Tsid setId, bool manual) {
    showMessage("");
    if (!model_ || !model_->options().count(setId)) return;
    openEditor(model_->options().at(setId), setId, manual);
  }

  void openEditor(DynamicMultipleOption given, std::optional<Tsid> storedId, bool manual) {
    given_ = std::move(given);
    // The tab decides the source; the other one is left out of what is saved.
    if (manual) given_->targetColumnId.reset();
    else given_->listingOptions.reset();
    edited_ = *given_;
    storedId_ = storedId;
    manual_ = manual;
    for (auto* child : editing_.get_children()) delete child;
    editing_.set_spacing(10);
    auto* name = Gtk::manage(new Gtk::Entry());
    name->set_name("ddm_option_set_name");
    name->set_placeholder_text(t_.optionsListName);
    name->set_text(edited_->name);
    name->signal_changed().connect([this, name] {
      edited_->name = name->get_text();
      checkSave();
    });
    confirmOnActivate(*name);
    editing_.pack_start(*name, false, false);
    if (manual) {
      rows_.clear();
      if (edited_->listingOptions) {
        auto sorted = *edited_->listingOptions;
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
        for (const auto& o : sorted) rows_.emplace_back(o.id, o.option);
      }
      auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
      scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scroll->set_min_content_height(200);
      optionRows_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
      optionRows_->set_name("ddm_option_rows");
      scroll->add(*optionRows_);
      editing_.pack_start(*scroll, true, true);
      fillOptionRows();
      appendEmptyRow();
    } else {
      buildExternal();
    }
    auto* cancel = filledButton(common_->cancel(), "ddm_option_set_cancel", false);
    cancel->signal_clicked().connect([this] { backToLists(); });
    save_ = filledButton(t_.save, "ddm_option_set_save", true);
    save_->signal_clicked().connect([this] { save(); });
    auto* actions = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    actions->set_halign(Gtk::ALIGN_END);
    actions->pack_start(*cancel, false, false);
    actions->pack_start(*save_, false, false);
    editing_.pack_end(*actions, false, false);
    editing_.show_all();
    tabs_.set_sensitive(false);
    stack_.set_visible_child("editing");
    checkSave();
    name->grab_focus();
  }

  // One line per option: its text and, while it has one, a button that takes it out.
  void fillOptionRows() {
    for (auto* child : optionRows_->get_children()) delete child;
    for (std::size_t i = 0; i < rows_.size(); ++i) addOptionLine(i);
    optionRows_->show_all();
  }

  void addOptionLine(std::size_t index) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    auto* entry = Gtk::manage(new Gtk::Entry());
    entry->set_name("ddm_option:" + std::to_string(index));
    entry->set_placeholder_text(t_.optionName);
    entry->set_text(rows_[index].second);
    entry->set_hexpand(true);
    auto* remove = iconButton("window-close-symbolic", "ddm_option_remove:" + std::to_string(index), t_.remove);
    remove->set_no_show_all(true);
    remove->set_valign(Gtk::ALIGN_CENTER);
    entry->set_valign(Gtk::ALIGN_CENTER);
    remove->set_visible(!rows_[index].second.empty());
    const Tsid id = rows_[index].first;
    entry->signal_changed().connect([this, entry, remove, id] {
      for (auto& row : rows_)
        if (row.first == id) row.second = entry->get_text();
      remove->set_visible(!entry->get_text().empty());
      reportOptions();
      // The last line is always free for the next option.
      if (std::none_of(rows_.begin(), rows_.end(), [](const auto& r) { return r.second.empty(); })) appendEmptyRow();
    });
    remove->signal_clicked().connect([this, id] {
      std::erase_if(rows_, [id](const auto& r) { return r.first == id; });
      reportOptions();
      std::weak_ptr<bool> alive = alive_;
      Glib::signal_idle().connect_once([this, alive] {
        if (alive.lock() && optionRows_ && editing()) fillOptionRows();
      });
    });
    line->pack_start(*entry, true, true);
    line->pack_start(*remove, false, false);
    optionRows_->pack_start(*line, false, false);
    line->show_all();
  }

  void appendEmptyRow() {
    std::weak_ptr<bool> alive = alive_;
    bloc_->issueId().onComplete([this, alive](const Future<Tsid>& id) {
      if (!alive.lock() || finished() || id.errorPtr() || !optionRows_ || !editing()) return;
      rows_.emplace_back(id.result(), "");
      addOptionLine(rows_.size() - 1);
    });
  }

  void reportOptions() {
    edited_->listingOptions = manualOptionsOf(rows_);
    checkSave();
  }

  void buildExternal() {
    optionRows_ = nullptr;
    auto* table = Gtk::manage(new Gtk::ComboBoxText());
    table->set_name("ddm_option_set_table");
    auto* column = Gtk::manage(new Gtk::ComboBoxText());
    column->set_name("ddm_option_set_column");
    tables_.clear();
    std::optional<Tsid> chosenTable;
    for (const auto& [id, columns] : model_->columns())
      for (const auto& [columnId, c] : columns)
        if (edited_->targetColumnId == columnId) chosenTable = id;
    for (const auto& [id, t] : model_->tables()) {
      tables_.push_back(id);
      table->append(t.name);
      if (chosenTable == id) table->set_active(static_cast<int>(tables_.size() - 1));
    }
    auto fillColumns = [this, column](std::optional<Tsid> tableId) {
      column->remove_all();
      columns_.clear();
      column->set_sensitive(tableId.has_value());
      if (!tableId) return;
      auto found = model_->columns().find(*tableId);
      if (found == model_->columns().end()) return;
      for (const auto& [id, c] : found->second) {
        if (c.system) continue;
        columns_.push_back(id);
        column->append(c.name);
        if (edited_->targetColumnId == id) column->set_active(static_cast<int>(columns_.size() - 1));
      }
    };
    fillColumns(chosenTable);
    table->signal_changed().connect([this, table, fillColumns] {
      const int row = table->get_active_row_number();
      if (row >= 0 && row < static_cast<int>(tables_.size())) fillColumns(tables_[row]);
    });
    column->signal_changed().connect([this, column] {
      const int row = column->get_active_row_number();
      if (row < 0 || row >= static_cast<int>(columns_.size())) return;
      edited_->targetColumnId = columns_[row];
      checkSave();
    });
    editing_.pack_start(*dialogLabel(t_.table, "label-medium"), false, false);
    editing_.pack_start(*table, false, false);
    editing_.pack_start(*dialogLabel(t_.column, "label-medium"), false, false);
    editing_.pack_start(*column, false, false);
  }

  void checkSave() {
    if (save_ && edited_ && given_) save_->set_sensitive(optionSetSavable(*edited_, *given_));
  }

  void save() {
    if (!edited_ || !given_ || !optionSetSavable(*edited_, *given_)) return;
    if (!bloc_->isClosed()) bloc_->add<CreateMultiOptions>(*edited_);
    backToLists();
  }

  void backToLists() {
    given_.reset();
    edited_.reset();
    storedId_.reset();
    save_ = nullptr;
    optionRows_ = nullptr;
    tabs_.set_sensitive(true);
    stack_.set_visible_child("choosing");
  }

  void confirmed() override {
    if (editing()) save();
  }
  void left() override { finish(); }

  std::shared_ptr<DynamicDatabaseManagerBloc> bloc_;
  SelectedEntity row_;
  const DesignerDialogTexts& t_;
  std::shared_ptr<const core::CoreLocalizations> common_;
  std::optional<DDMBlocModel> model_;
  Gtk::Label* message_ = nullptr;
  Gtk::Stack stack_;
  Gtk::Box choosing_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box editing_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Notebook tabs_;
  Gtk::Box pages_[2] = {Gtk::Box(Gtk::ORIENTATION_VERTICAL), Gtk::Box(Gtk::ORIENTATION_VERTICAL)};
  bool building_ = false;
  // The editor: the set it was given, the edited copy, and the stored set's id when it edits one.
  std::optional<DynamicMultipleOption> given_;
  std::optional<DynamicMultipleOption> edited_;
  std::optional<Tsid> storedId_;
  bool manual_ = true;
  std::vector<std::pair<Tsid, std::string>> rows_;
  Gtk::Box* optionRows_ = nullptr;
  std::vector<Tsid> tables_;
  std::vector<Tsid> columns_;
  Gtk::Button* save_ = nullptr;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

Gtk::Button* optionSetButton(const DDMBlocModel& model, Tsid rowId, const std::string& localeName,
                             std::function<void()> onClick) {
  const auto linked = linkedSet(model, rowId);
  std::string label = designerDialogTexts(localeName).optionsList;
  std::string entries;
  if (linked)
    if (auto set = model.options().find(*linked); set != model.options().end()) {
      label = set->second.name;
      if (set->second.listingOptions)
        for (const auto& o : set->second.listingOptions.value()) entries += (entries.empty() ? "" : ", ") + o.option;
    }
  auto* b = Gtk::manage(new Gtk::Button(label));
  b->set_name("ddm_column_options:" + rowId.toDecimal());
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->get_style_context()->add_class("text-button");
  if (!entries.empty()) b->set_tooltip_text(entries);
  b->signal_clicked().connect(std::move(onClick));
  return b;
}

void showOptionSetDialog(Gtk::Widget& context, std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row) {
  auto* dialog = new OptionSetDialog(context, std::move(bloc), row);
  dialog->show_all();
}

}  // namespace veltra::dynamic_database_manager
