#pragma once
// The filters panel's widgets: the row of chips with "Add filters" and "Clean", the pop-ups with the condition
// editor, and the typed inputs. Each shows its state container and passes the user's actions to it.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_editing.h"

namespace veltra::core {
class CalendarRangeDatePicker;
}

namespace veltra::persistence::data_sources {

// A time of day in steps of ten minutes: a button with a clock icon and the time, whose list drops below it.
class FilterTimeChoice : public Gtk::Button {
 public:
  static constexpr int kWidth = 145;
  static constexpr int kListHeight = 360;
  FilterTimeChoice(std::vector<std::string> labels, int minutes);
  int minutes() const { return minutes_; }
  // Shows the time without reporting it.
  void setMinutes(int minutes);
  // Told the minutes of a time the user chose in the list.
  std::function<void(int minutes)> onChosen;
  Gtk::Popover& list() { return popover_; }
  std::string shownText() const;
  // As a click on the list's entry `index` (ten minutes each).
  void choose(int index);

 private:
  std::vector<std::string> labels_;
  int minutes_ = 0;
  Gtk::Label text_;
  Gtk::Popover popover_;
  Gtk::ScrolledWindow scroll_;
  Gtk::ListBox rows_;
};

class FilterEditorView : public Gtk::Box {
 public:
  static constexpr int kDynamicWidth = 530;
  static constexpr int kFieldWidth = 276;

  FilterEditorView(FilterEditorState::Params params, std::shared_ptr<const PersistenceModuleLocalizations> texts);
  ~FilterEditorView() override;

  FilterEditorState& state() { return *state_; }
  Gtk::Button& confirmButton() { return confirm_; }
  Gtk::Button& cleanButton() { return clean_; }
  Gtk::Button& closeButton() { return close_; }

  // The literal inputs' widgets, present for the column's type.
  Gtk::Entry* textEntry() { return text_; }
  Gtk::ToggleButton* trueButton() { return true_; }
  Gtk::ToggleButton* falseButton() { return false_; }
  Gtk::Entry* fromEntry() { return from_; }
  Gtk::Entry* toEntry() { return to_; }
  // A date field's frame (outlined while the user is expected to fill it) and the prefix it shows once it holds text.
  Gtk::Box* fromField() { return fromField_; }
  Gtk::Box* toField() { return toField_; }
  Gtk::Label* fromPrefix() { return fromPrefix_; }
  Gtk::Label* toPrefix() { return toPrefix_; }
  FilterTimeChoice* startTime() { return startTime_; }
  FilterTimeChoice* endTime() { return endTime_; }
  core::CalendarRangeDatePicker* calendar() { return calendar_; }
  Gtk::ComboBoxText* operatorChoice() { return operators_; }
  Gtk::Entry* valueEntry() { return value_; }
  Gtk::Entry* maxEntry() { return max_; }
  Gtk::Entry* optionSearch() { return optionSearch_; }
  Gtk::CheckButton* selectAll() { return selectAll_; }
  const std::vector<Gtk::CheckButton*>& optionChecks() const { return optionChecks_; }

  // The dynamic mode: the switch (null without a resolver or with dynamic values not allowed), the indicator while a
  // stored value's seed is looked up, the operator choice (with two operators or more), and the frames that hold the
  // resolver's editors of the start (or only) and the end value.
  Gtk::Switch* modeSwitch() { return modeSwitch_; }
  Gtk::Label* modeName() { return modeName_; }
  Gtk::Spinner* loadingIndicator() { return loading_; }
  Gtk::ComboBoxText* dynamicOperatorChoice() { return dynamicOperators_; }
  Gtk::Box* dynamicStart() { return dynamicStart_; }
  Gtk::Box* dynamicEnd() { return dynamicEnd_; }
  Gtk::Label* minimumLabel() { return minimumLabel_; }
  Gtk::Label* maximumLabel() { return maximumLabel_; }

 private:
  enum class BodyKind { none, literal, loading, dynamic };
  void refresh();
  void clearBody();
  void buildDynamic();
  void refreshDynamic();
  void buildBody();
  void buildText();
  void buildBoolean();
  void buildDates(bool withTime);
  void buildNumber();
  void buildOptions();
  void refreshOptions();
  void refreshFooter();
  void receive(ConditionalFilterExpressionPtr condition);

  std::unique_ptr<FilterEditorState> state_;
  std::shared_ptr<const PersistenceModuleLocalizations> texts_;
  std::unique_ptr<FilterInputState> input_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box footer_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button clean_;
  Gtk::Button confirm_;
  Gtk::Entry* text_ = nullptr;
  Gtk::RadioButton *true_ = nullptr, *false_ = nullptr, *noChoice_ = nullptr;
  Gtk::Entry *from_ = nullptr, *to_ = nullptr;
  Gtk::Box *fromField_ = nullptr, *toField_ = nullptr;
  Gtk::Label *fromPrefix_ = nullptr, *toPrefix_ = nullptr;
  FilterTimeChoice *startTime_ = nullptr, *endTime_ = nullptr;
  core::CalendarRangeDatePicker* calendar_ = nullptr;
  Gtk::ComboBoxText* operators_ = nullptr;
  Gtk::Entry *value_ = nullptr, *max_ = nullptr;
  Gtk::Entry* optionSearch_ = nullptr;
  Gtk::CheckButton* selectAll_ = nullptr;
  Gtk::ListBox* optionList_ = nullptr;
  std::vector<Gtk::CheckButton*> optionChecks_;
  Gtk::Switch* modeSwitch_ = nullptr;
  Gtk::Label* modeName_ = nullptr;
  Gtk::Spinner* loading_ = nullptr;
  Gtk::ComboBoxText* dynamicOperators_ = nullptr;
  Gtk::Box *dynamicStart_ = nullptr, *dynamicEnd_ = nullptr;
  Gtk::Label *minimumLabel_ = nullptr, *maximumLabel_ = nullptr;
  BodyKind shown_ = BodyKind::none;
  int bodyGeneration_ = 0;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FiltersPanelView : public Gtk::ScrolledWindow {
 public:
  static constexpr int kMaxHeight = 136;
  static constexpr int kChipHeight = 32;

  FiltersPanelView(FiltersPanelState::Params params, std::shared_ptr<const PersistenceModuleLocalizations> texts,
                   std::shared_ptr<DynamicFilterResolver> resolver = nullptr);
  ~FiltersPanelView() override;

  FiltersPanelState& state() { return state_; }
  // New parameters from the owner.
  void update(FiltersPanelState::Params params);

  Gtk::Button& addButton() { return add_; }
  Gtk::Button& cleanButton() { return clean_; }
  Gtk::Popover& addMenu() { return addMenu_; }
  Gtk::Entry& addSearch() { return addSearch_; }
  Gtk::ListBox& addList() { return addList_; }
  // The rows of the add menu, named "dm_filters_column:<id>".
  std::vector<Gtk::ListBoxRow*> addRows();
  // The chips in order, their labels' texts, and each chip's remove button (null for read-only ones).
  const std::vector<Gtk::Button*>& chipButtons() const { return chipButtons_; }
  std::vector<std::string> chipTexts() const;
  const std::vector<Gtk::Button*>& chipRemoveButtons() const { return chipRemoves_; }
  // The editor in the menu that is open now, if any.
  FilterEditorView* openEditor() { return editor_.get(); }
  Gtk::Popover* openMenu() { return menu_.get(); }

 private:
  void scheduleRebuild();
  void rebuild();
  void refreshAddList();
  void openNewConditionMenu();
  void openChipMenu(Gtk::Widget& anchor, const FiltersPanelState::Chip& chip);
  void closeMenu();
  void menuClosed();
  FilterEditorState::Params editorParams(const FilterColumn& column, ConditionalFilterExpressionPtr filter);

  FiltersPanelState state_;
  std::shared_ptr<const PersistenceModuleLocalizations> texts_;
  std::shared_ptr<DynamicFilterResolver> resolver_;
  Gtk::FlowBox flow_;
  Gtk::Button add_;
  Gtk::Button clean_;
  Gtk::Popover addMenu_;
  Gtk::Entry addSearch_;
  Gtk::ListBox addList_;
  std::vector<Gtk::Button*> chipButtons_;
  std::vector<Gtk::Label*> chipLabels_;
  std::vector<Gtk::Button*> chipRemoves_;
  Gtk::Button* newChip_ = nullptr;
  std::unique_ptr<Gtk::Popover> menu_;
  std::unique_ptr<FilterEditorView> editor_;
  bool menuIsNew_ = false;
  bool rebuildQueued_ = false;
  bool rebuildAfterMenu_ = false;
  bool openNewAfterRebuild_ = false;
  std::shared_ptr<bool> chipsAlive_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::persistence::data_sources
