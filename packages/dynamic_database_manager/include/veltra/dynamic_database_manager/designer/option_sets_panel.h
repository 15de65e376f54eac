#pragma once
// The option sets of an option column, as the table settings and the row's dialog show them: the sets of the
// database in two tabs (options typed by hand, options taken from a column of another table), one chosen for the
// column at once, and an editor that creates or changes a set. Everything it changes goes through the designer's
// state container; it follows the container's state by itself, so an open editor survives the rebuilds around it.

#include <gtkmm/box.h>
#include <gtkmm/notebook.h>

#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"
#include "veltra/dynamic_database_manager/designer/option_set_rules.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Button;
class ComboBoxText;
class Entry;
class Label;
}  // namespace Gtk

namespace veltra::core {
class CoreLocalizations;
class ReorderableListView;
}  // namespace veltra::core

namespace veltra::dynamic_database_manager {

struct DesignerDialogTexts;

class OptionSetsPanel : public Gtk::Box {
 public:
  // `onMessage` gets the panel's own notices, and the container's refusals with `withRefusals` (where nothing
  // else around the panel shows them); an empty text clears them.
  OptionSetsPanel(std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row,
                  std::function<void(const std::string&)> onMessage, bool withRefusals);
  ~OptionSetsPanel() override;

  SelectedEntity row() const { return row_; }
  bool editing() const { return given_.has_value(); }
  // Enter: saves the open editor when it may be saved.
  void confirm();

 private:
  void stateChanged(const DynamicDatabaseManagerState& state);
  void modelChanged();
  void fillLists();
  void fillPage(int page);
  void addNew();
  void editStored(Tsid setId, bool manual);
  void openEditor(DynamicMultipleOption given, std::optional<Tsid> storedId, bool manual);
  void buildManual(Gtk::Box& editor);
  void buildExternal(Gtk::Box& editor);
  // The chosen table's columns, without its system ones.
  void fillColumns();
  void fillOptionRows();
  Gtk::Widget* optionRow(int index);
  void appendEmptyRow();
  void reportOptions();
  // The stored set being edited changed on another device.
  void followStored(const DynamicMultipleOption& stored);
  void checkSave();
  void save();
  void backToLists();
  void message(const std::string& text);

  std::shared_ptr<DynamicDatabaseManagerBloc> bloc_;
  SelectedEntity row_;
  std::function<void(const std::string&)> onMessage_;
  bool withRefusals_;
  const DesignerDialogTexts& t_;
  std::shared_ptr<const core::CoreLocalizations> common_;
  std::optional<DDMBlocModel> model_;
  Gtk::Notebook tabs_;
  Gtk::Box pages_[2] = {Gtk::Box(Gtk::ORIENTATION_VERTICAL), Gtk::Box(Gtk::ORIENTATION_VERTICAL)};
  Gtk::Button* add_ = nullptr;
  bool building_ = false;
  // The editor: the set it was given, the edited copy, the stored set's id when it edits one, and its tab.
  std::optional<DynamicMultipleOption> given_;
  std::optional<DynamicMultipleOption> edited_;
  std::optional<Tsid> storedId_;
  int editorPage_ = 0;
  std::vector<std::pair<Tsid, std::string>> rows_;
  core::ReorderableListView* optionRows_ = nullptr;
  // Each row's text field, with the row's id.
  std::vector<std::pair<Gtk::Entry*, Tsid>> entryRows_;
  // The external source: the tables offered and the chosen table's columns offered.
  Gtk::ComboBoxText* tablePicker_ = nullptr;
  Gtk::ComboBoxText* columnPicker_ = nullptr;
  std::vector<Tsid> tables_;
  std::vector<Tsid> columns_;
  std::optional<Tsid> chosenTable_;
  Gtk::Entry* name_ = nullptr;
  Gtk::Button* save_ = nullptr;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::dynamic_database_manager
