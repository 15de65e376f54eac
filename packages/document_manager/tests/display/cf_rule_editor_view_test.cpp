// The rule editor over a stand-in editor container: a comparison written with the operator's value fields, Save
// kept off while a value does not read, one formula trial 300 ms after the last key with each message, and the
// editor's look.

#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/calendar.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_editor_dialog.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"
#include "../cf_scripted_formula_service.h"
#include "veltra/flows/formulas/formula_text_field.h"
#include "veltra/flows/formulas/value_parsing.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace fs = std::filesystem;
namespace ut = platform::ui::testing;
using platform::async::Future;

class TrialEditor final : public CfRuleEditorContext {
 public:
  TemplateElementPtr element() const override { return nullptr; }
  Future<void> updateMetadata(Tsid, persistence::JsonObject) override { return Future<void>::value(); }
  Future<std::vector<ConditionalFormattingRule>> commitFormulas(std::vector<ConditionalFormattingRule> r) override {
    return Future<std::vector<ConditionalFormattingRule>>::value(r);
  }
  Future<CfFormulaTrial> tryFormula(std::string text, ConditionalFormattingScope) override {
    tried.push_back(text);
    return Future<CfFormulaTrial>::value(answer);
  }
  std::optional<flows::FormulaBloc::Services> formulaFieldServices() const override {
    if (!formulas) return std::nullopt;
    return flows::FormulaBloc::Services{formulas, nullptr, nullptr, core::currentDateTime, {}};
  }
  CfFormulaTrial answer;
  std::vector<std::string> tried;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas;
};

template <class W>
W* editorNamed(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) {
    if (auto* w = dynamic_cast<W*>(&root)) return w;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = editorNamed<W>(*child, name)) return found;
    }
  }
  return nullptr;
}

// Also through the pop-overs of a window, which are no plain children.
Gtk::Widget* cfeFindAnywhere(GtkWidget* root, const std::string& name) {
  if (gtk_widget_get_name(root) == name) return Glib::wrap(root);
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::string* name;
    Gtk::Widget* found;
  } search{&name, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = cfeFindAnywhere(child, *s->name);
      },
      &search);
  return search.found;
}

class CfRuleEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  CfRuleEditor() {
    loop.attach();
    window.add(host);
    window.show_all();
  }
  ~CfRuleEditor() override {
    if (dialog) dialog->hide();
    dialog.reset();
    ut::drain();
    loop.detach();
  }
  void open(const std::string& ruleJson, CellType type = CellType::number) {
    CellElement cell;
    cell.id = Tsid(7001);
    cell.type = type;
    dialog = std::make_unique<ConditionalFormattingRuleEditorDialog>(
        window, editor, ConditionalFormattingElementConfig::fromElement(cell),
        ConditionalFormattingRule::fromJson(Json::parse(ruleJson)));
    dialog->show();
    ut::iterateFrames(*dialog);
  }
  void openWith(ConditionalFormattingElementConfig config, const std::string& ruleJson) {
    dialog = std::make_unique<ConditionalFormattingRuleEditorDialog>(
        window, editor, std::move(config), ConditionalFormattingRule::fromJson(Json::parse(ruleJson)));
    dialog->show();
    ut::iterateFrames(*dialog);
  }
  void pause(int ms) {
    ut::iterateUntil([] { return false; }, ms);
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  Gtk::Window window;
  platform::ui::OverlayHost host;
  std::shared_ptr<TrialEditor> editor = std::make_shared<TrialEditor>();
  std::unique_ptr<ConditionalFormattingRuleEditorDialog> dialog;
};

TEST_F(CfRuleEditor, AComparisonTakesTheValuesItsOperatorNeedsAndSaveWaitsForReadableOnes) {
  open(R"({"id":"R1","scope":"self","condition":{"operator":"contains","values":["ab"],"valueType":"text"}})");
  auto* op = editorNamed<Gtk::ComboBoxText>(*dialog, "cf_operator_dropdown");
  auto* first = editorNamed<Gtk::Entry>(*dialog, "cf_value_input_1");
  auto* second = editorNamed<Gtk::Entry>(*dialog, "cf_value_input_2");
  auto* save = editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
  ASSERT_TRUE(op && first && second && save);
  EXPECT_EQ(op->get_active_id(), "equals") << "a number cell does not offer contains";
  EXPECT_EQ(first->get_text(), "") << "the values of a reset operator are cleared";

  // A whole-number cell's values take what its cells take: an optional minus sign and digits, 19 at most; any
  // other text leaves the value as it was.
  struct Case {
    const char* op;
    const char* a;
    const char* b;
    bool secondShown;
    bool saves;
    const char* aHeld;
    const char* bHeld;
  };
  for (const auto& c : {Case{"between", "5", "x", true, false, "5", ""}, Case{"between", "5", "9", true, true, "5", "9"},
                        Case{"greaterThan", "1e", "", false, true, "5", ""},
                        Case{"greaterThan", "-2.5", "", false, true, "5", ""},
                        Case{"greaterThan", "-25", "", false, true, "-25", ""},
                        Case{"greaterThan", "12345678901234567890123", "", false, true, "1234567890123456789", ""},
                        Case{"isBlank", "", "", false, true, "", ""}}) {
    op->set_active_id(c.op);
    first->set_text(c.a);
    second->set_text(c.b);
    ut::iterateFrames(*dialog);
    EXPECT_EQ(first->get_text(), c.aHeld) << c.op << " " << c.a;
    EXPECT_EQ(second->get_text(), c.bHeld) << c.op << " " << c.b;
    EXPECT_EQ(second->get_mapped(), c.secondShown) << c.op << " " << c.a;
    EXPECT_EQ(save->get_sensitive(), c.saves) << c.op << " " << c.a << " " << c.b;
  }
  op->set_active_id("between");
  first->set_text("5");
  second->set_text("9");
  ut::click(*save);
  ASSERT_TRUE(dialog->result());
  auto rule = *dialog->result();
  EXPECT_EQ(rule.id, "R1");
  EXPECT_EQ(rule.condition.op, ConditionalFormattingOperator::between);
  EXPECT_EQ(rule.condition.values, (std::vector<Json>{"5", "9"}));
  EXPECT_EQ(rule.condition.valueType, ConditionalFormattingValueType::number);
}

// Another tested column of another type of value clears the values typed and resets an operator it does not offer;
// a column of the same type keeps them.
TEST_F(CfRuleEditor, ATestedColumnOfAnotherTypeClearsTheValuesAndResetsAnOperatorItLacks) {
  ConditionalFormattingElementConfig table;
  table.scopes = {ConditionalFormattingScope::column, ConditionalFormattingScope::row};
  table.columns = {{"C1", "Score", CellType::number, ConditionalFormattingValueType::number},
                   {"C2", "Name", CellType::text, ConditionalFormattingValueType::text},
                   {"C3", "Nickname", CellType::text, ConditionalFormattingValueType::text}};
  openWith(table, R"({"id":"R9","scope":"column","columnId":"C2","condition":{"operator":"contains","values":["ab"],)"
                  R"("valueType":"text"}})");
  auto* column = editorNamed<Gtk::ComboBoxText>(*dialog, "cf_column_picker");
  auto* op = editorNamed<Gtk::ComboBoxText>(*dialog, "cf_operator_dropdown");
  auto* first = editorNamed<Gtk::Entry>(*dialog, "cf_value_input_1");
  ASSERT_TRUE(column && op && first);
  EXPECT_EQ(first->get_text(), "ab");
  struct Case {
    const char* column;
    const char* op;
    const char* value;
  } cases[] = {{"C3", "contains", "ab"}, {"C1", "equals", ""}, {"C2", "equals", ""}};
  for (const auto& c : cases) {
    column->set_active_id(c.column);
    ut::iterateFrames(*dialog);
    EXPECT_EQ(op->get_active_id(), c.op) << c.column;
    EXPECT_EQ(first->get_text(), c.value) << c.column;
  }
}

TEST_F(CfRuleEditor, OneTrialRuns300MsAfterTheLastKeyAndSaysWhatIsWrong) {
  open(R"({"id":"R2","scope":"self","type":"formula","formula":"","format":{"backgroundColorHex":"#FFC7F4D0","bold":true}})");
  auto* field = editorNamed<Gtk::Entry>(*dialog, "cf_formula_field");
  auto* save = editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
  ASSERT_TRUE(field && save);
  struct Case {
    CfFormulaTrial answer;
    const char* message;
    bool saves;
  };
  const Case cases[] = {
      {{true, false, true, false}, "A row reference points to a column that no longer exists or isn't unique.", false},
      {{false, false, false, false}, "The formula has a syntax error and cannot be saved.", false},
      {{true, false, false, true}, "The value of this cell cannot be read, so this formula cannot be checked against it.",
       false},
      {{true, false, false, false}, "Formula must result in true/false", false},
      {{true, true, false, false}, "", true},
  };
  int round = 0;
  for (const auto& c : cases) {
    editor->answer = c.answer;
    const int before = dialog->trialsStarted();
    std::string text = "$value > " + std::to_string(++round);
    for (std::size_t n = 1; n <= text.size(); n += 4) {
      field->set_text(text.substr(0, n));
      pause(60);
    }
    // Blanks around the formula are no part of it.
    field->set_text(" " + text + "  ");
    auto lastKey = std::chrono::steady_clock::now();
    EXPECT_FALSE(save->get_sensitive()) << "not while a trial is due";
    EXPECT_TRUE(dialog->showsTrialProgress()) << "no progress shown while a trial is due";
    EXPECT_EQ(dialog->formulaMessage(), "") << "a message beside the progress";
    if (round == 1) {
      auto path = (fs::path(::testing::TempDir()) / "cf_rule_editor_trial_progress.png").string();
      ASSERT_TRUE(ut::snapshot(*dialog, path));
      std::cout << "snapshot: " << path << "\n";
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return dialog->trialsStarted() > before; }, 3000));
    auto waited = std::chrono::steady_clock::now() - lastKey;
    EXPECT_GE(waited, std::chrono::milliseconds(kCfFormulaTrialDelayMs - 10));
    pause(400);
    EXPECT_EQ(dialog->trialsStarted(), before + 1) << "one trial for the whole burst of keys";
    EXPECT_EQ(editor->tried.back(), text);
    EXPECT_EQ(dialog->formulaMessage(), c.message);
    EXPECT_EQ(save->get_sensitive(), c.saves);
    EXPECT_FALSE(dialog->showsTrialProgress()) << "the progress stayed after the answer";
  }
  auto path = (fs::path(::testing::TempDir()) / "cf_rule_editor.png").string();
  ASSERT_TRUE(ut::snapshot(*dialog, path));
  std::cout << "snapshot: " << path << "\n";
  ut::click(*save);
  ASSERT_TRUE(dialog->result());
  EXPECT_EQ(dialog->result()->formula, "$value > 5");
  EXPECT_EQ(dialog->result()->format.bold, true);
}

TEST_F(CfRuleEditor, ADateIsPickedOnACalendarStoredAsIsoAndShownDayFirstWithinTheYearsOffered) {
  open(R"({"id":"R4","scope":"self","condition":{"operator":"between","values":[],"valueType":"date"}})",
       CellType::date);
  auto* typed = editorNamed<Gtk::Entry>(*dialog, "cf_value_input_1");
  auto* firstDate = editorNamed<Gtk::Button>(*dialog, "cf_value_date_1");
  auto* secondDate = editorNamed<Gtk::Button>(*dialog, "cf_value_date_2");
  auto* save = editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
  ASSERT_TRUE(typed && firstDate && secondDate && save);
  EXPECT_FALSE(typed->get_mapped()) << "a date column has no text field for its values";
  EXPECT_TRUE(firstDate->get_mapped() && secondDate->get_mapped());
  EXPECT_FALSE(save->get_sensitive()) << "no dates picked yet";

  // Each pick goes through the calendar of the value's own pop-over.
  auto pick = [&](int index, const core::Date& day) -> bool {
    ut::click(index == 0 ? *firstDate : *secondDate);
    auto& popover = dialog->datePopover(index);
    EXPECT_TRUE(ut::iterateUntil([&] { return popover.get_mapped(); })) << "no picker opened for " << day;
    auto* picker = dynamic_cast<core::DateTimePicker*>(popover.get_child());
    if (!picker) {
      ADD_FAILURE() << "the pop-over holds no date picker";
      return false;
    }
    EXPECT_FALSE(picker->showsTime()) << "a date column picks no time";
    picker->calendar().select_day(0);
    picker->calendar().select_month(static_cast<guint>(day.month - 1), static_cast<guint>(day.year));
    picker->calendar().select_day(static_cast<guint>(day.day));
    // A pick closes the picker; a refused day leaves it open, to be closed by hand.
    const bool closed = ut::iterateUntil([&] { return !popover.get_mapped(); }, 1000);
    if (!closed) {
      popover.popdown();
      ut::iterateUntil([&] { return !popover.get_mapped(); });
    }
    ut::iterateFrames(*dialog);
    return closed;
  };
  struct Case {
    int index;
    core::Date day;
    const char* shown;  // on the button afterwards
    bool saves;
  };
  const Case cases[] = {
      {0, core::Date(2024, 3, 5), "05/03/2024", false},
      {1, core::Date(1850, 6, 1), "Second value", false},  // refused by the picker: still its label
      {1, core::Date(2100, 1, 2), "Second value", false},
      {1, core::Date(2100, 1, 1), "01/01/2100", true},
      {1, core::Date(1900, 1, 1), "01/01/1900", true},
  };
  for (const auto& c : cases) {
    const bool refused = c.day < core::Date(1900, 1, 1) || c.day > core::Date(2100, 1, 1);
    EXPECT_EQ(pick(c.index, c.day), !refused) << c.day;
    EXPECT_EQ(dialog->dateValueShown(c.index), c.shown) << c.day;
    EXPECT_EQ(save->get_sensitive(), c.saves) << c.day;
  }
  EXPECT_EQ(typed->get_text(), "2024-03-05") << "kept as the stored form";

  auto dialogPath = (fs::path(::testing::TempDir()) / "cf_rule_editor_dates.png").string();
  ASSERT_TRUE(ut::snapshot(*dialog, dialogPath));
  std::cout << "snapshot: " << dialogPath << "\n";
  auto path = (fs::path(::testing::TempDir()) / "cf_rule_editor_date.png").string();
  ut::click(*firstDate);
  ut::iterateUntil([&] { return dialog->datePopover(0).get_mapped(); });
  ut::iterateFrames(*dialog);
  ASSERT_TRUE(ut::snapshot(dialog->datePopover(0), path));
  std::cout << "snapshot: " << path << "\n";
  dialog->datePopover(0).popdown();

  // Stored dates outside the years offered, as an older or hand-written rule may hold, cannot be saved again.
  auto* typedSecond = editorNamed<Gtk::Entry>(*dialog, "cf_value_input_2");
  for (const auto& [text, saves] : std::vector<std::pair<std::string, bool>>{
           {"1899-12-31", false}, {"2100-01-02", false}, {"2024-02-30", false}, {"2099-12-31", true}}) {
    typedSecond->set_text(text);
    ut::iterateFrames(*dialog);
    EXPECT_EQ(save->get_sensitive(), saves) << text;
  }
  ut::click(*save);
  ASSERT_TRUE(dialog->result());
  EXPECT_EQ(dialog->result()->condition.values, (std::vector<Json>{"2024-03-05", "2099-12-31"}));
  EXPECT_EQ(dialog->result()->condition.valueType, ConditionalFormattingValueType::date);
}

TEST_F(CfRuleEditor, ColoursArePickedOnTheColourButtonsAndStoredAsEightDigitHex) {
  open(R"({"id":"R5","scope":"self","condition":{"operator":"isBlank","values":[]},"format":{"textColorHex":"#zz"}})");
  auto pickOn = [&](const char* button, const char* swatch) {
    auto* b = editorNamed<Gtk::Button>(*dialog, button);
    if (!b) return ::testing::AssertionFailure() << "no " << button;
    ut::click(*b);
    Gtk::Widget* found = nullptr;
    const std::string target = swatch ? swatch : "color_picker_cancel";
    if (!ut::iterateUntil([&] {
          found = cfeFindAnywhere(GTK_WIDGET(dialog->gobj()), target);
          return found && found->get_mapped() && found->get_allocated_width() > 1;
        })) {
      return ::testing::AssertionFailure() << "no " << target << " after pressing " << button;
    }
    ut::click(*found);
    if (swatch) {
      Gtk::Widget* apply = nullptr;
      ut::iterateUntil([&] { return (apply = cfeFindAnywhere(GTK_WIDGET(dialog->gobj()), "color_picker_apply")); });
      if (!apply) return ::testing::AssertionFailure() << "no apply";
      ut::click(*apply);
    }
    ut::iterateUntil([&] { return host.openPopups() == 0 && !cfeFindAnywhere(GTK_WIDGET(dialog->gobj()), target); }, 1000);
    ut::iterateFrames(*dialog);
    return ::testing::AssertionSuccess();
  };
  struct Case {
    const char* button;
    const char* swatch;  // none: cancelled
    std::optional<std::string> fill, text;
  };
  const Case cases[] = {
      {"cf_bg_color_picker", nullptr, std::nullopt, "#zz"},
      {"cf_bg_color_picker", "color_swatch_FFF44336", "#fff44336", "#zz"},
      {"cf_text_color_picker", "color_swatch_FF2196F3", "#fff44336", "#ff2196f3"},
      {"cf_bg_color_picker", "color_swatch_FF2196F3", "#ff2196f3", "#ff2196f3"},
      // The words beside each swatch open its picker as well.
      {"cf_bg_color_picker_label", "color_swatch_FFF44336", "#fff44336", "#ff2196f3"},
      {"cf_text_color_picker_label", "color_swatch_FFF44336", "#fff44336", "#fff44336"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(pickOn(c.button, c.swatch));
    auto format = dialog->buildRule().format;
    EXPECT_EQ(format.backgroundColorHex, c.fill) << c.button << " " << (c.swatch ? c.swatch : "cancel");
    EXPECT_EQ(format.textColorHex, c.text) << c.button << " " << (c.swatch ? c.swatch : "cancel");
  }
}

TEST_F(CfRuleEditor, AMomentIsPickedAsADayThenItsTimeAndStoredToTheMinute) {
  open(R"({"id":"R6","scope":"self","condition":{"operator":"greaterThan","values":["2024-03-14T10:30"],"valueType":"dateTime"}})",
       CellType::dateTime);
  auto* typed = editorNamed<Gtk::Entry>(*dialog, "cf_value_input_1");
  auto* button = editorNamed<Gtk::Button>(*dialog, "cf_value_date_1");
  auto* save = editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
  ASSERT_TRUE(typed && button && save);
  EXPECT_FALSE(typed->get_mapped());
  EXPECT_EQ(dialog->dateValueShown(0), "14/03/2024 10:30");
  EXPECT_TRUE(save->get_sensitive());

  auto& popover = dialog->datePopover(0);
  auto part = [&](const char* name) { return cfeFindAnywhere(GTK_WIDGET(popover.gobj()), name); };
  struct Case {
    core::Date day;
    int hour, minute;
    bool confirm;  // OK pressed; else the pop-over is closed on the time
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {core::Date(2024, 4, 2), 18, 5, true, "2024-04-02T18:05", "02/04/2024 18:05"},
      {core::Date(2025, 1, 9), 7, 0, false, "2024-04-02T18:05", "02/04/2024 18:05"},
      {core::Date(1999, 12, 31), 0, 59, true, "1999-12-31T00:59", "31/12/1999 00:59"},
  };
  for (const auto& c : cases) {
    ut::click(*button);
    ASSERT_TRUE(ut::iterateUntil([&] { return popover.get_mapped(); })) << c.day;
    auto* picker = dynamic_cast<core::DateTimePicker*>(part("date_time_picker"));
    auto* time = dynamic_cast<core::SimpleTimePicker*>(part("cf_value_time_picker"));
    ASSERT_TRUE(picker && time) << c.day;
    EXPECT_FALSE(picker->showsTime()) << "the day is picked on its own first";
    EXPECT_FALSE(time->get_mapped()) << "the time comes after the day";
    // It opens on the value as it stands.
    const std::string before = typed->get_text();
    auto current = flows::parseFormulaInstant(std::string(typed->get_text()));
    ASSERT_TRUE(current);
    EXPECT_EQ(picker->selected().date, core::pickedDateTimeOf(*current).date) << c.day;
    EXPECT_EQ(time->selected().hour, core::pickedDateTimeOf(*current).hour) << c.day;
    picker->calendar().select_day(0);
    picker->calendar().select_month(static_cast<guint>(c.day.month - 1), static_cast<guint>(c.day.year));
    picker->calendar().select_day(static_cast<guint>(c.day.day));
    ASSERT_TRUE(ut::iterateUntil([&] { return time->get_mapped(); })) << c.day;
    EXPECT_EQ(std::string(typed->get_text()), before) << "a day alone changes nothing yet";
    time->hourSlider().set_value(c.hour);
    time->minuteSlider().set_value(c.minute);
    if (c.confirm) {
      ut::click(*dynamic_cast<Gtk::Button*>(part("cf_value_time_ok")));
    } else {
      popover.popdown();
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return !popover.get_mapped(); })) << c.day;
    ut::iterateFrames(*dialog);
    EXPECT_EQ(typed->get_text(), c.stored) << c.day;
    EXPECT_EQ(dialog->dateValueShown(0), c.shown) << c.day;
  }
  auto path = (fs::path(::testing::TempDir()) / "cf_rule_editor_moment.png").string();
  ut::click(*button);
  ut::iterateUntil([&] { return popover.get_mapped(); });
  auto* picker = dynamic_cast<core::DateTimePicker*>(part("date_time_picker"));
  ASSERT_TRUE(picker);
  picker->calendar().select_day(20);
  ut::iterateFrames(*dialog);
  ASSERT_TRUE(ut::snapshot(popover, path));
  std::cout << "snapshot: " << path << "\n";
  popover.popdown();
  ut::iterateUntil([&] { return !popover.get_mapped(); });

  ut::click(*save);
  ASSERT_TRUE(dialog->result());
  EXPECT_EQ(dialog->result()->condition.values, (std::vector<Json>{"1999-12-31T00:59"}));
  EXPECT_EQ(dialog->result()->condition.valueType, ConditionalFormattingValueType::dateTime);
}

TEST(CfConditionValueText, IsoDaysAndMomentsAreShownDayFirstAndAnythingElseAsTyped) {
  struct Case {
    const char* text;
    const char* shown;
  };
  for (const auto& c : {Case{"2024-03-05", "05/03/2024"}, Case{"2024-03-05T10:30", "05/03/2024 10:30"},
                        Case{"0999-01-02", "02/01/999"}, Case{"2024-02-30", "2024-02-30"},
                        Case{"2024-03-05x", "2024-03-05x"}, Case{"05/03/2024", "05/03/2024"},
                        Case{"12.5", "12.5"}, Case{"", ""}, Case{"24-03-05", "24-03-05"}}) {
    EXPECT_EQ(cfFormatConditionValue(c.text), c.shown) << c.text;
  }
}

TEST_F(CfRuleEditor, TheFormulaLanguagesFieldShowsRowReferencesByLabelAndStoresThemById) {
  editor->formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  editor->formulas->rewrites = true;
  editor->answer = {true, true, false, false};
  ConditionalFormattingElementConfig table;
  table.scopes = {ConditionalFormattingScope::column, ConditionalFormattingScope::row};
  table.columns = {{"C1", "Score", CellType::number, ConditionalFormattingValueType::number},
                   {"C2", "Name", CellType::text, ConditionalFormattingValueType::text},
                   {"C3", "Name", CellType::text, ConditionalFormattingValueType::text}};
  const std::string stored = R"({"id":"R7","scope":"row","conditionColumnId":"C1","type":"formula",)"
                             R"("formula":"=$row.'C1' > 10 AND $row.'GONE' == 1"})";

  // What the field opens with, by the columns' labels as they are now.
  struct Opening {
    const char* firstLabel;
    const char* shown;
  };
  for (const auto& c : {Opening{"Score", "$row.'Score' > 10 AND $row.'GONE' == 1"},
                        Opening{"Points", "$row.'Points' > 10 AND $row.'GONE' == 1"},
                        Opening{"", "$row.'C1' > 10 AND $row.'GONE' == 1"}}) {
    auto renamed = table;
    renamed.columns[0].label = c.firstLabel;
    openWith(renamed, stored);
    ASSERT_NE(dialog->formulaTextField(), nullptr) << "the formula language's own field";
    EXPECT_EQ(dialog->formulaText(), c.shown) << c.firstLabel;
    dialog->hide();
    dialog.reset();
    ut::drain();
  }

  openWith(table, stored);
  ASSERT_TRUE(ut::iterateUntil([&] { return dialog->trialsStarted() == 1; }, 2000)) << "an opening formula is tried";
  auto* field = dialog->formulaTextField()->editor();
  ASSERT_NE(field, nullptr);
  // Chips: at the caret (at the end once the field opens), over the selection; one trial after the last of them.
  struct Chip {
    const char* name;
    std::int64_t from, to;  // the selection before, -1 for none
    const char* after;
  };
  const Chip chips[] = {
      {"cf_value_chip", -1, -1, "$row.'Score' > 10 AND $row.'GONE' == 1$value"},
      {"cf_row_chip_C2", 0, 12, "$row.'Name' > 10 AND $row.'GONE' == 1$value"},
      {"cf_value_chip", 0, 0, "$value$row.'Name' > 10 AND $row.'GONE' == 1$value"},
  };
  for (const auto& c : chips) {
    if (c.from >= 0) {
      auto value = field->controller().real();
      value.selection = flows::FormulaSelection{c.from, c.to};
      field->controller().setReal(value);
    }
    auto* chip = editorNamed<Gtk::Button>(*dialog, c.name);
    ASSERT_NE(chip, nullptr) << c.name;
    ut::click(*chip);
    EXPECT_EQ(dialog->formulaText(), c.after) << c.name;
  }
  EXPECT_NE(editorNamed<Gtk::Button>(*dialog, "cf_row_chip_C3"), nullptr);
  field->setText("$row.'Score' > 10 AND $row.'C2' == \"Ana\"");
  pause(450);
  EXPECT_EQ(dialog->trialsStarted(), 2) << "one trial for the chips and the text typed after them";
  const int afterTyping = dialog->trialsStarted();
  EXPECT_EQ(editor->tried.back(), "$row.'Score' > 10 AND $row.'C2' == \"Ana\"");

  // Only the column the scope tests is picked.
  auto* scopes = editorNamed<Gtk::ComboBoxText>(*dialog, "cf_scope_selector");
  ASSERT_NE(scopes, nullptr);
  for (const auto& [scope, ownShown, conditionShown] :
       std::vector<std::tuple<std::string, bool, bool>>{{"row", false, true}, {"column", true, false}, {"row", false, true}}) {
    scopes->set_active_id(scope);
    ut::iterateFrames(*dialog);
    auto* own = editorNamed<Gtk::ComboBoxText>(*dialog, "cf_column_picker");
    auto* condition = editorNamed<Gtk::ComboBoxText>(*dialog, "cf_condition_column_picker");
    ASSERT_TRUE(own && condition);
    EXPECT_EQ(own->get_mapped(), ownShown) << scope;
    EXPECT_EQ(condition->get_mapped(), conditionShown) << scope;
  }
  pause(450);
  auto path = (fs::path(::testing::TempDir()) / "cf_rule_editor_formula_field.png").string();
  ASSERT_TRUE(ut::snapshot(*dialog, path));
  std::cout << "snapshot: " << path << "\n";
  auto* save = editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
  EXPECT_GT(dialog->trialsStarted(), afterTyping) << "a new target is tried again";
  ASSERT_TRUE(save && save->get_sensitive());
  ut::click(*save);
  ASSERT_TRUE(ut::iterateUntil([&] { return dialog->result().has_value(); }, 2000));
  EXPECT_EQ(dialog->result()->formula, "$row.'C1' > 10 AND $row.'C2' == \"Ana\"") << "labels stored as column ids";

  dialog.reset();
  ut::drain();

  // References stored by identifier show by name once read.
  const std::string byId = "$row.'C1' > Stored.Ref";
  editor->formulas->readable["=" + byId] = "=$row.'C1' > Sales.Total";
  openWith(table, R"({"id":"R8","scope":"row","conditionColumnId":"C1","type":"formula","formula":"=)" + byId + R"("})");
  ASSERT_TRUE(ut::iterateUntil([&] { return dialog->trialsStarted() >= 1; }, 2000));
  ut::drain();
  EXPECT_EQ(dialog->formulaText(), "$row.'Score' > Sales.Total");
  dialog->hide();
  dialog.reset();
  ut::drain();

  // A label two columns share stays as typed: the trial, not the save, refuses it.
  auto twice = cfResolveRowAnchorsToIds(editor->formulas.get(), "$row.'Name' == 1 AND $row.'Score' > 2", table);
  EXPECT_EQ(twice.formula, "$row.'Name' == 1 AND $row.'C1' > 2");
  EXPECT_EQ(twice.unresolvedNames, std::vector<std::string>{"Name"});
}

// Save stores a formula's references to data outside the element by identifier, so that a renamed table still
// matches; one that does not convert keeps its row references by id and the rest as typed. Two quick presses
// give one rule.
TEST_F(CfRuleEditor, SaveStoresReferencesToOtherDataByIdentifierOnce) {
  editor->formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  editor->formulas->rewrites = true;
  editor->answer = {true, true, false, false};
  ConditionalFormattingElementConfig table;
  table.scopes = {ConditionalFormattingScope::column, ConditionalFormattingScope::row};
  table.columns = {{"C1", "Score", CellType::number, ConditionalFormattingValueType::number}};
  const std::string byLabel = "$row.'C1' > Sales.Total";
  editor->formulas->identified[byLabel] = "$row.'C1' > Stored.Ref";
  editor->formulas->identified["$row.'C1' > Gone.Ref"] = std::nullopt;
  struct Case {
    const char* typed;
    const char* stored;
  };
  for (const auto& c : {Case{"$row.'Score' > Sales.Total", "$row.'C1' > Stored.Ref"},
                        Case{"  $row.'Score' > Sales.Total ", "$row.'C1' > Stored.Ref"},
                        Case{"$row.'Score' > Gone.Ref", "$row.'C1' > Gone.Ref"},
                        Case{"$row.'Score' > Other.Ref", "$row.'C1' > Other.Ref"}}) {
    openWith(table, R"({"id":"R5","scope":"row","conditionColumnId":"C1","type":"formula","formula":"$value > 0"})");
    dialog->formulaTextField()->editor()->setText(c.typed);
    auto* save = editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
    ASSERT_TRUE(ut::iterateUntil([&] { return save->get_sensitive(); }, 2000)) << c.typed;
    const int before = editor->formulas->conversions;
    dialog->response(Gtk::RESPONSE_OK);
    EXPECT_TRUE(dialog->isSaving()) << c.typed;
    EXPECT_FALSE(save->get_sensitive()) << "off while the rule is built";
    dialog->response(Gtk::RESPONSE_OK);
    ASSERT_TRUE(ut::iterateUntil([&] { return dialog->result().has_value(); }, 2000)) << c.typed;
    EXPECT_EQ(editor->formulas->conversions - before, 1) << c.typed;
    EXPECT_EQ(dialog->result()->formula, c.stored) << c.typed;
    dialog.reset();
    ut::drain();
  }
}

// A comparison saved on the target it opened on, with the values it was stored with, keeps its stored value type
// (here a number cell's rule stored as text), also under another operator; new values, or an operator replaced on
// opening, take the cell's type.
TEST_F(CfRuleEditor, AnUnchangedComparisonKeepsItsStoredValueType) {
  using Kind = ConditionalFormattingValueType;
  struct Case {
    const char* name;
    const char* stored;
    const char* op;     // chosen before Save, none to keep
    const char* value;  // typed before Save, none to keep
    Kind saved;
  };
  const std::string text = R"({"id":"R3","scope":"self","condition":{"operator":"greaterThan","values":["5"],)"
                           R"("valueType":"text"}})";
  const Case cases[] = {
      {"unchanged", text.c_str(), nullptr, nullptr, Kind::text},
      {"another operator", text.c_str(), "lessThan", nullptr, Kind::text},
      {"another value", text.c_str(), nullptr, "6", Kind::number},
      {"operator replaced on opening",
       R"({"id":"R3","scope":"self","condition":{"operator":"contains","values":["5"],"valueType":"text"}})", nullptr,
       "5", Kind::number},
  };
  for (const auto& c : cases) {
    open(c.stored);
    if (c.op) editorNamed<Gtk::ComboBoxText>(*dialog, "cf_operator_dropdown")->set_active_id(c.op);
    if (c.value) editorNamed<Gtk::Entry>(*dialog, "cf_value_input_1")->set_text(c.value);
    EXPECT_NE(editorNamed<Gtk::Box>(*dialog, "cf_operator_dropdown_number"), nullptr) << c.name;
    ut::click(*editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button"));
    ASSERT_TRUE(ut::iterateUntil([&] { return dialog->result().has_value(); }, 2000)) << c.name;
    EXPECT_EQ(dialog->result()->condition.values, std::vector<Json>{c.value ? c.value : "5"}) << c.name;
    EXPECT_EQ(dialog->result()->condition.valueType, c.saved) << c.name;
    dialog.reset();
    ut::drain();
  }
}

TEST_F(CfRuleEditor, OpenedForTheManagerItGivesTheSavedRuleOrNoneWhenCancelled) {
  CellElement cell;
  cell.id = Tsid(7001);
  cell.type = CellType::number;
  auto config = ConditionalFormattingElementConfig::fromElement(cell);
  auto openEditor = cfRuleEditorOpener(editor);
  auto shown = [] {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (w->get_name() == "cf_rule_editor_dialog" && w->get_mapped()) return w;
    }
    return static_cast<Gtk::Window*>(nullptr);
  };
  for (const char* press : {"cf_save_rule_button", "cancel"}) {
    auto answer = openEditor(window, config, config.newRule());
    Gtk::Window* editorWindow = nullptr;
    ASSERT_TRUE(ut::iterateUntil([&] { return (editorWindow = shown()) != nullptr; }));
    if (std::string(press) == "cancel") {
      static_cast<Gtk::Dialog*>(editorWindow)->response(Gtk::RESPONSE_CANCEL);
    } else {
      editorNamed<Gtk::Entry>(*editorWindow, "cf_value_input_1")->set_text("3");
      ut::click(*editorNamed<Gtk::Button>(*editorWindow, press));
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return answer.isCompleted(); }));
    ASSERT_EQ(answer.result().has_value(), std::string(press) != "cancel") << press;
    if (answer.result()) {
      EXPECT_EQ(answer.result()->condition.values, (std::vector<Json>{"3"}));
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return shown() == nullptr; }));
  }
}

// A press on the other type marks it on the track and shows its part, the other part hidden; and back.
TEST_F(CfRuleEditor, TheTypeChosenIsMarkedOnItsTrackAndShowsItsPart) {
  open(R"({"id":"R9","scope":"self","condition":{"operator":"greaterThan","values":["1"]},"format":{"bold":true}})");
  auto* value = editorNamed<Gtk::Button>(*dialog, "cellValue");
  auto* formula = editorNamed<Gtk::Button>(*dialog, "formula");
  ASSERT_TRUE(value && formula);
  auto marked = [](Gtk::Button* b) { return b->get_style_context()->has_class("selected"); };
  auto showing = [&](const char* name) {
    auto* w = editorNamed<Gtk::Widget>(*dialog, name);
    return w && w->get_is_drawable();
  };
  struct Step {
    Gtk::Button* pressed;
    bool formulaShown;
  };
  const Step steps[] = {{formula, true}, {value, false}, {formula, true}};
  EXPECT_TRUE(marked(value));
  EXPECT_FALSE(marked(formula));
  for (const auto& step : steps) {
    ut::click(*step.pressed);
    ut::iterateFrames(*dialog, 2);
    EXPECT_TRUE(marked(step.pressed)) << step.pressed->get_name();
    EXPECT_FALSE(marked(step.pressed == value ? formula : value)) << step.pressed->get_name();
    EXPECT_EQ(showing("cf_formula_field"), step.formulaShown) << step.pressed->get_name();
    EXPECT_EQ(showing("cf_operator_dropdown"), !step.formulaShown) << step.pressed->get_name();
  }
}

// With the formula language's field and its panels, the rule scrolls rather than grow the dialog past a 720-pixel
// screen; the buttons stay in view below it.
// Over a 1280x720 window each colour picker of a value rule shows whole inside the rule's dialog, and its
// swatches and Apply still pick: the picker goes where the dialog has room for it.
TEST_F(CfRuleEditor, EachColourPickerShowsWholeInsideTheDialogAndStillPicks) {
  window.resize(1280, 720);
  ut::iterateUntil([&] { return window.get_allocated_height() == 720; }, 2000);
  open(R"({"id":"R6","scope":"self","condition":{"operator":"equals","values":["5"]},"format":{}})");
  struct Case {
    const char* button;
    const char* swatch;
  };
  for (const auto& c : {Case{"cf_text_color_picker_label", "color_swatch_FF2196F3"},
                        Case{"cf_bg_color_picker_label", "color_swatch_FFF44336"}}) {
    SCOPED_TRACE(c.button);
    auto* b = editorNamed<Gtk::Button>(*dialog, c.button);
    ASSERT_NE(b, nullptr);
    ut::click(*b);
    Gtk::Widget* apply = nullptr;
    ASSERT_TRUE(ut::iterateUntil([&] {
      apply = cfeFindAnywhere(GTK_WIDGET(dialog->gobj()), "color_picker_apply");
      return apply && apply->get_mapped() && apply->get_allocated_width() > 1;
    }));
    Gtk::Widget* popover = apply;
    while (popover && !dynamic_cast<Gtk::Popover*>(popover)) popover = popover->get_parent();
    ASSERT_NE(popover, nullptr);
    // Placed and, where the dialog grew for it, grown.
    pause(400);
    int x = 0, y = 0;
    ASSERT_TRUE(popover->translate_coordinates(*dialog, 0, 0, x, y));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + popover->get_allocated_width(), dialog->get_allocated_width());
    EXPECT_LE(y + popover->get_allocated_height(), dialog->get_allocated_height());
    ASSERT_TRUE(apply->translate_coordinates(*dialog, 0, 0, x, y));
    EXPECT_LE(y + apply->get_allocated_height(), dialog->get_allocated_height()) << "Apply is in view";
    const std::string shot = (fs::temp_directory_path() / (std::string(c.button) + "-open.png")).string();
    EXPECT_TRUE(ut::snapshot(*dialog, shot));
    auto* swatch = cfeFindAnywhere(GTK_WIDGET(dialog->gobj()), c.swatch);
    ASSERT_NE(swatch, nullptr);
    ut::click(*swatch);
    ut::click(*apply);
    ut::iterateUntil([&] { return host.openPopups() == 0 && !cfeFindAnywhere(GTK_WIDGET(dialog->gobj()), c.swatch); }, 1000);
    ut::iterateFrames(*dialog);
  }
  const auto format = dialog->buildRule().format;
  EXPECT_EQ(format.textColorHex, "#ff2196f3");
  EXPECT_EQ(format.backgroundColorHex, "#fff44336");
}

TEST_F(CfRuleEditor, AFormulaRuleFitsASmallScreenAndScrolls) {
  editor->formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  editor->answer = {true, true, false, false};
  ConditionalFormattingElementConfig table;
  table.scopes = {ConditionalFormattingScope::column, ConditionalFormattingScope::row};
  table.columns = {{"C1", "Score", CellType::number, ConditionalFormattingValueType::number}};
  openWith(table, R"({"id":"R3","scope":"row","conditionColumnId":"C1","type":"formula","formula":"$row.'C1' > 1"})");
  ASSERT_NE(dialog->formulaTextField(), nullptr);
  ut::iterateFrames(*dialog, 3);
  auto* scroller = editorNamed<Gtk::ScrolledWindow>(*dialog, "cf_rule_editor_scroller");
  ASSERT_NE(scroller, nullptr);
  EXPECT_LE(dialog->get_allocated_height(), 700);
  EXPECT_LE(scroller->get_allocated_height(), 540);
  EXPECT_GT(scroller->get_vadjustment()->get_upper(), scroller->get_allocated_height()) << "the rest scrolls";
  auto* save = editorNamed<Gtk::Button>(*dialog, "cf_save_rule_button");
  ASSERT_NE(save, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(save->translate_coordinates(*dialog, 0, 0, x, y));
  EXPECT_LE(y + save->get_allocated_height(), dialog->get_allocated_height()) << "Save is in view";
}

}  // namespace
}  // namespace veltra::document_manager
