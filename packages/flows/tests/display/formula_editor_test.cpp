// The basic formula editor in a window, over a real file and one "Document" feature: references show as chips,
// typing in the field reaches the formula, the live result and the first error show below, completions follow the
// text before the caret, a chip's close button removes its part, and Apply stores the formula.

#include "veltra/flows/formulas/formula_editor_view.h"

#include <functional>

#include "formula_window.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/platform/async/function_ref.h"

namespace veltra::flows {
namespace {

using testing::FormulaWindow;
namespace ui = platform::ui::testing;

class FormulaEditorTest : public FormulaWindow {
 protected:
  FormulaEditorTest() {
    bloc = makeBloc();
    platform::async::Loop::Scope scope(host.loop);
    view = std::make_unique<FormulaEditorView>(bloc, orchestrator);
    window.add(*view);
    window.show_all();
  }
  ~FormulaEditorTest() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      window.remove();
      view.reset();
    }
    closeBlocs();
  }

  bool settle(platform::async::FunctionRef<bool()> done) {
    return FormulaWindow::settle(done, [&] { return view->idle(); });
  }
  void type(const std::string& text) {
    platform::async::Loop::Scope scope(host.loop);
    view->setText(text);
  }
  // The window laid out again (chips are made anew on each change), then drawn.
  bool shoot(const std::string& name) {
    return FormulaWindow::shoot(window, name, [&] {
      for (auto* chip : view->chipWidgets()) {
        if (chip->get_allocated_width() <= 1) return false;
      }
      return true;
    });
  }
  std::vector<std::string> completionTexts() {
    std::vector<std::string> out;
    for (const auto& option : view->shownCompletions()) out.push_back(option->text());
    return out;
  }
  std::vector<std::string> completionRowTexts() {
    std::vector<std::string> out;
    for (auto* child : view->completions().get_children()) {
      auto* row = dynamic_cast<Gtk::ListBoxRow*>(child);
      auto* label = row ? dynamic_cast<Gtk::Label*>(row->get_child()) : nullptr;
      // A header is its label, below a divider when it is not the first.
      if (auto* box = row ? dynamic_cast<Gtk::Box*>(row->get_child()) : nullptr) {
        for (auto* part : box->get_children()) {
          if (auto* l = dynamic_cast<Gtk::Label*>(part)) label = l;
        }
      }
      if (label) out.push_back((row->get_activatable() ? "" : "# ") + std::string(label->get_text()));
    }
    return out;
  }
  std::string fieldText() {
    auto buffer = view->field().get_buffer();
    return buffer->get_slice(buffer->begin(), buffer->end(), true);
  }
  // A chip's close button.
  Gtk::Button* closeOf(Gtk::Widget* chip) {
    auto* box = dynamic_cast<Gtk::Box*>(chip);
    if (!box) return nullptr;
    for (auto* child : box->get_children()) {
      if (auto* button = dynamic_cast<Gtk::Button*>(child)) return button;
    }
    return nullptr;
  }
  std::string chipLabel(Gtk::Widget* chip) {
    auto* box = dynamic_cast<Gtk::Box*>(chip);
    if (!box) return "";
    for (auto* child : box->get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label->get_text();
    }
    return "";
  }
  std::vector<std::string> chipLabels() {
    std::vector<std::string> out;
    for (auto* chip : view->chipWidgets()) out.push_back(chipLabel(chip));
    return out;
  }

  std::shared_ptr<FormulaBloc> bloc;
  std::unique_ptr<FormulaEditorView> view;
};

constexpr const char* kAnchor = "\xEF\xBF\xBC";

TEST_F(FormulaEditorTest, ReferencesShowAsChipsAndTypingInTheFieldChangesTheFormulaAndItsResult) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  type("SUM(Document.Sales) + 2");
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 42"; })) << view->result().get_text();
  EXPECT_EQ(chipLabels(), (std::vector<std::string>{"SUM", "Document", "Sales"}));
  // The field draws each chip at an anchor; the dot between parts takes no room.
  EXPECT_EQ(fieldText(), std::string(kAnchor) + "(" + kAnchor + kAnchor + ") + 2");
  ASSERT_TRUE(shoot("chips-and-result"));
  auto stats = ui::imageStats(testing::shotPath("chips-and-result"));
  EXPECT_GT(stats.distinctColours, 8);

  // Typed at the end of the field, as the keyboard would.
  {
    platform::async::Loop::Scope scope(host.loop);
    auto buffer = view->field().get_buffer();
    buffer->place_cursor(buffer->end());
    buffer->insert_at_cursor(" * Document.Costs");
  }
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 70"; })) << view->result().get_text();
  EXPECT_EQ(view->text(), "SUM(Document.Sales) + 2 * Document.Costs");

  // A value the formula reads changes: the shown result stays that of the text (it is read again on the next edit).
  world->values[documents.at(205).id.toLong()] = FormulaValue(std::int64_t(5));
  type("Document.Costs - 1");
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 4"; })) << view->result().get_text();
}

TEST_F(FormulaEditorTest, TheFirstErrorShowsInsteadOfTheResult) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  struct Case {
    std::string text;
    bool error;
  };
  for (const Case& c : std::vector<Case>{{"Document.Sales *", true},
                                         {"Document.Nothing + 1", true},
                                         {"Document.Sales / 4", false},
                                         {"(1 + 2", true}}) {
    type(c.text);
    ASSERT_TRUE(settle([&] {
      const std::string shown = view->result().get_text();
      return !shown.empty() && (shown.rfind("= ", 0) == 0) != c.error;
    })) << c.text << " shows " << view->result().get_text();
  }
  type("Document.Sales *");
  ASSERT_TRUE(settle([&] { return view->result().get_text().find("= ") != 0; }));
  ASSERT_TRUE(shoot("error"));
}

TEST_F(FormulaEditorTest, AnErrorShowsTheIconOfItsKindAndWhereItIs) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  {
    platform::async::Loop::Scope scope(host.loop);
    view->setShowAllErrors(true);
  }
  struct Case {
    std::string text;
    std::uint32_t icon;
    bool position;
  };
  for (const Case& c : std::vector<Case>{{"Document.Sales *", 0xE4F3, true},
                                         {"Document.Sales / 0", 0xE002, true},
                                         {"Document.Nothing", 0xE000, true}}) {
    type(c.text);
    ASSERT_TRUE(settle([&] { return !view->validating() && view->errorIcon().get_visible(); })) << c.text;
    EXPECT_EQ(view->errorIcon().icon().codePoint, c.icon) << c.text;
    const auto& first = view->validationErrors().front();
    EXPECT_EQ(std::string(view->result().get_text()), first.message) << c.text;
    ASSERT_EQ(view->errorPosition().get_visible(), c.position) << c.text;
    EXPECT_EQ(std::string(view->errorPosition().get_text()),
              "at line " + std::to_string(first.position.line) + ", column " + std::to_string(first.position.column));
    if (c.icon == 0xE002) {
      ASSERT_TRUE(shoot("error-warning"));
    }
  }
  type("Document.Sales / 4");
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 10.0"; })) << view->result().get_text();
  EXPECT_FALSE(view->errorIcon().get_visible());
  EXPECT_FALSE(view->errorPosition().get_visible());
}

TEST_F(FormulaEditorTest, CompletionsFollowTheTextBeforeTheCaretAndAChosenOneIsInserted) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  // Nothing typed: the kinds of data a formula starts from, under their category.
  ASSERT_TRUE(settle([&] { return completionTexts() == std::vector<std::string>{"Document"}; }));
  const auto startRows = completionRowTexts();
  ASSERT_EQ(startRows.size(), 2u);
  EXPECT_EQ(startRows[0], "# OTHERS") << "a category header in upper case";
  EXPECT_EQ(startRows[1], "Document");
  auto rows = view->completions().get_children();
  EXPECT_EQ(rows.at(1)->get_name(), "cf_formula_attribute:name:Document");
  // The list's box keeps its height, however few or many names it holds.
  Gtk::Widget* box = core::findByKey(*view, "cf_formula_autocomplete_box");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(settle([&] { return box->get_allocated_height() > 1; }));
  EXPECT_EQ(box->get_allocated_height(), 175);

  // After a reference part and a dot: what may follow it.
  type("2 * Document.");
  ASSERT_TRUE(settle([&] { return completionTexts() == std::vector<std::string>{"Costs", "Sales"}; }))
      << ::testing::PrintToString(completionTexts());
  // Options without a category have no header row.
  EXPECT_EQ(completionRowTexts(), (std::vector<std::string>{"Costs", "Sales"}));
  ASSERT_TRUE(shoot("completions"));

  // Activating the "Sales" row inserts it after the dot.
  {
    platform::async::Loop::Scope scope(host.loop);
    auto rows = view->completions().get_children();
    auto* sales = dynamic_cast<Gtk::ListBoxRow*>(rows.at(1));
    ASSERT_NE(sales, nullptr);
    sales->activate();
  }
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 80"; })) << view->result().get_text();
  EXPECT_EQ(view->text().rfind("2 * Document.Sales", 0), 0u) << view->text();

  // Back to an operator at the end: the starting kinds again.
  type("2 * Document.Sales + ");
  ASSERT_TRUE(settle([&] { return completionTexts() == std::vector<std::string>{"Document"}; }));
}

// With nothing to continue, a formula evaluated in a context is offered that context's own names first.
TEST_F(FormulaEditorTest, AFormulaInAContextIsOfferedItsNamesBeforeTheKindsOfData) {
  bloc = makeBloc({}, {std::make_shared<const core::FormulaContext>(Tsid(3), "Documento")});
  {
    platform::async::Loop::Scope scope(host.loop);
    window.remove();
    view = std::make_unique<FormulaEditorView>(bloc, orchestrator);
    window.add(*view);
    window.show_all();
  }
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  const std::vector<std::string> start{"Costs", "Sales", "Document"};
  ASSERT_TRUE(settle([&] { return completionTexts() == start; })) << ::testing::PrintToString(completionTexts());
  ASSERT_TRUE(shoot("completions-in-a-context"));
  type("Sales + ");
  ASSERT_TRUE(settle([&] { return completionTexts() == start; })) << "after an operator a path starts again";
}

// Where nothing matches, the list's hint wraps within its title's width: a hint asking for its whole line widened
// the list and the editor, which in a popover moved it past the window's edge.
TEST_F(FormulaEditorTest, TheNoAttributesHintWrapsWithinItsTitlesWidth) {
  Gtk::Window own;
  Gtk::ListBox list;
  Gtk::ListBoxRow* row = noAttributesRow(false);
  list.append(*row);
  own.add(list);
  own.show_all();
  Gtk::Label *title = nullptr, *hint = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) {
      if (label->get_text() == "Attributes not found.") title = label;
      if (label->get_text().find("Search only") == 0) hint = label;
    }
    if (auto* box = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : box->get_children()) find(*child);
  };
  find(*row);
  ASSERT_NE(title, nullptr);
  ASSERT_NE(hint, nullptr);
  ui::iterateUntil([&] { return row->get_allocated_width() > 1; });
  int least = 0, natural = 0, titleLeast = 0, titleNatural = 0;
  hint->get_preferred_width(least, natural);
  title->get_preferred_width(titleLeast, titleNatural);
  EXPECT_LE(natural, titleNatural) << "the hint widens the list";
  EXPECT_GT(hint->get_layout()->get_line_count(), 1) << "the hint is whole, on further lines";
  own.hide();
}

TEST_F(FormulaEditorTest, AChipsCloseButtonRemovesItsPartAndWhatFollowsIt) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  // A trailing space: the caret touches no part, so every part is a chip.
  type("Document.Sales + Document.Costs ");
  ASSERT_TRUE(settle([&] { return view->chipWidgets().size() == 4 && view->result().get_text() == "= 55"; }))
      << view->chipWidgets().size() << " chips, " << view->result().get_text();
  // The second "Document" chip goes with "Costs"; the dot before a removed part stays only for a later part.
  Gtk::Button* close = closeOf(view->chipWidgets()[3]);
  ASSERT_NE(close, nullptr);
  {
    platform::async::Loop::Scope scope(host.loop);
    close->clicked();
  }
  ASSERT_TRUE(settle([&] { return view->chipWidgets().size() == 3; }));
  EXPECT_EQ(view->text(), "Document.Sales + Document. ");
  EXPECT_EQ(chipLabels(), (std::vector<std::string>{"Document", "Sales", "Document"}));
  close = closeOf(view->chipWidgets()[0]);
  ASSERT_NE(close, nullptr);
  {
    platform::async::Loop::Scope scope(host.loop);
    close->clicked();
  }
  ASSERT_TRUE(settle([&] { return view->chipWidgets().size() == 1; }));
  EXPECT_EQ(view->text(), " + Document. ");
}

TEST_F(FormulaEditorTest, ApplyStoresTheFormulaWithReferencesToWhatItReads) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  const auto before = counts();
  type("Document.Sales + Document.Costs");
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 55"; }));
  {
    platform::async::Loop::Scope scope(host.loop);
    ui::click(view->applyButton());
  }
  ASSERT_TRUE(settle([&] { return bloc->state().artifactCoordinateId.has_value(); }));
  auto dto = run([&] { return service->getFormulaByArtifactCoordinateId(*bloc->state().artifactCoordinateId); });
  ASSERT_TRUE(dto);
  // Stored with coordinates for the named parts and without the spaces.
  EXPECT_EQ(dto->formula, "=Document.ac_id:" + documents.at(101).id.toDecimal() +
                              "+Document.ac_id:" + documents.at(205).id.toDecimal());
  EXPECT_EQ(destinationsOf(*dto), coordinatesOf({101, 205}));
  EXPECT_EQ(counts().at("formulas"), before.at("formulas") + 1);
}

TEST_F(FormulaEditorTest, KeysThatLandBeforeTheFieldIsDrawnAgainMakeTheTextTyped) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  const std::string text = "SUM(Document.Sales) + 2";
  // The result of the text set whole, as the measure for the typed one.
  type(text);
  ASSERT_TRUE(settle([&] { return !view->validating() && view->result().get_text().raw().rfind("= ", 0) == 0; }))
      << view->result().get_text();
  const std::string expected = view->result().get_text();
  // On a loaded machine keys come in bursts: the field is drawn again (chips made) only between them.
  auto drawn = [&] {
    platform::async::Loop::Scope scope(host.loop);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  };
  // Drawn after the keys given: after each, after each dot (a name then typed in one burst), never.
  for (const std::string& drawnAfter : std::vector<std::string>{"*", ".", "(.", ""}) {
    SCOPED_TRACE("drawn after \"" + drawnAfter + "\"");
    type("");
    ASSERT_TRUE(settle([&] { return fieldText().empty(); }));
    for (const char c : text) {
      {
        platform::async::Loop::Scope scope(host.loop);
        view->field().get_buffer()->insert_at_cursor(std::string(1, c));
      }
      if (drawnAfter == "*" || drawnAfter.find(c) != std::string::npos) drawn();
    }
    ASSERT_TRUE(settle([&] { return !view->validating() && view->result().get_text() == expected; }))
        << view->text() << ": " << view->result().get_text();
    EXPECT_EQ(view->text(), text);
    EXPECT_TRUE(view->applyButton().get_sensitive());
  }
}

TEST(FormulaOperationsFilterTest, TheTypedFragmentNarrowsEachListOrLeavesItWhole) {
  const auto all = filterFormulaOperations("");
  // Shown grouping first, then arithmetic, then comparison; the aggregates by their use.
  EXPECT_EQ(all.scalars, (std::vector<std::string>{"(", ")", "%", "^", "+", "-", "*", "/", "<", ">", "<=", ">=", "!=",
                                                   "==", "="}));
  EXPECT_EQ(all.aggregates, (std::vector<std::string>{"SUM", "AVG", "MAX", "MIN", "CNT", "STD"}));
  EXPECT_EQ(all.functions, (std::vector<std::string>{"NUMBERVALUE", "DATEVALUE", "EXACT"}));
  EXPECT_FALSE(all.matched);
  struct Case {
    const char* text;
    std::vector<std::string> scalars, aggregates, functions;
    bool matched;
  };
  const std::vector<Case> cases{
      {"2 + su", all.scalars, {"SUM"}, all.functions, true},
      {"2 + Ma", all.scalars, {"MAX"}, all.functions, true},
      {"num", all.scalars, all.aggregates, {"NUMBERVALUE"}, true},
      {"2 <", {"<="}, all.aggregates, all.functions, true},
      {"2 !", {"!="}, all.aggregates, all.functions, true},
      {"[d", all.scalars, all.aggregates, {"DATEVALUE"}, true},
      {"2 + su ", all.scalars, all.aggregates, all.functions, false},
      {"2 + zz", all.scalars, all.aggregates, all.functions, false},
      {"+", all.scalars, all.aggregates, all.functions, false},
  };
  for (const auto& c : cases) {
    const auto got = filterFormulaOperations(c.text);
    EXPECT_EQ(got.scalars, c.scalars) << c.text;
    EXPECT_EQ(got.aggregates, c.aggregates) << c.text;
    EXPECT_EQ(got.functions, c.functions) << c.text;
    EXPECT_EQ(got.matched, c.matched) << c.text;
  }
}

TEST_F(FormulaEditorTest, TheOperationsPageAndNarrowOnTheTypedText) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  auto names = [&] {
    std::vector<std::string> out;
    for (auto* b : view->operationButtons()) {
      if (b->get_mapped()) out.push_back(b->get_name());
    }
    return out;
  };
  ASSERT_TRUE(settle([&] { return !names().empty(); }));
  auto first = names();
  EXPECT_EQ(first.size(), 15u) << ::testing::PrintToString(first);  // 8 operators, 4 aggregations, 3 functions
  {
    platform::async::Loop::Scope scope(host.loop);
    view->previousOperations().clicked();  // past the first page: ignored
  }
  EXPECT_EQ(view->operationPage(), 0);
  {
    platform::async::Loop::Scope scope(host.loop);
    view->nextOperations().clicked();
    view->nextOperations().clicked();  // past the last page: ignored
  }
  EXPECT_EQ(view->operationPage(), 1);
  ASSERT_TRUE(settle([&] {
    auto shown = names();
    return std::find(shown.begin(), shown.end(), "cf_formula_operation_standard_deviation") != shown.end();
  })) << ::testing::PrintToString(names());
  ASSERT_TRUE(shoot("operations-second-page"));

  type("2 + su");
  ASSERT_TRUE(settle([&] { return view->operationPage() == 0; })) << "a narrowed list starts from its first page";
  ASSERT_TRUE(settle([&] {
    auto shown = names();
    return std::count_if(shown.begin(), shown.end(), [](const std::string& n) {
             return n == "cf_formula_operation_sum" || n == "cf_formula_operation_average";
           }) == 1;
  })) << ::testing::PrintToString(names());
}

TEST_F(FormulaEditorTest, OperationButtonsInsertTheirNameAtTheCaret) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  auto button = [&](const std::string& key) -> Gtk::Button* {
    for (auto* b : view->operationButtons()) {
      if (b->get_name() == "cf_formula_operation_" + key && b->get_mapped()) return b;
    }
    return nullptr;
  };
  struct Case {
    const char* typed;
    const char* key;
    const char* result;
  };
  // A name takes the place of what was typed of it; a one-character operator is only added.
  for (const Case& c : std::vector<Case>{{"2 + su", "sum", "2 + SUM"},
                                         {"2 + ", "standard_deviation", "2 + STDDEV"},
                                         {"2 + ", "count", "2 + COUNT"},
                                         {"2 <", "less_or_equal", "2 <="},
                                         {"2", "add", "2+"}}) {
    type(c.typed);
    Gtk::Button* pressed = nullptr;
    ASSERT_TRUE(settle([&] {
      if (!(pressed = button(c.key))) {
        // CNT and STD are on the second page of the whole lists.
        platform::async::Loop::Scope scope(host.loop);
        view->nextOperations().clicked();
      }
      return pressed != nullptr;
    })) << c.key;
    {
      platform::async::Loop::Scope scope(host.loop);
      pressed->clicked();
    }
    ASSERT_TRUE(settle([&] { return view->text() == c.result; })) << c.typed << " " << c.key << ": " << view->text();
    EXPECT_EQ(view->controller().real().selection.start, static_cast<std::int64_t>(std::string(c.result).size()));
    {
      platform::async::Loop::Scope scope(host.loop);
      view->previousOperations().clicked();
    }
  }
  type("2 + su");
  ASSERT_TRUE(settle([&] { return button("sum") != nullptr; }));
  {
    platform::async::Loop::Scope scope(host.loop);
    button("sum")->clicked();
  }
  ASSERT_TRUE(settle([&] { return view->text() == "2 + SUM"; })) << view->text();
  {
    platform::async::Loop::Scope scope(host.loop);
    view->controller().insertAtCaret("(Document.Sales)");
  }
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 42"; })) << view->result().get_text();
  EXPECT_EQ(view->text(), "2 + SUM(Document.Sales)");
}

}  // namespace
}  // namespace veltra::flows

namespace veltra::flows {
namespace {

// "Formula cannot be empty" is said of an empty text only: not of the field the editor opens with before anything was
// written, nor while the text written next is being checked.
TEST_F(FormulaEditorTest, TheEmptyFormulaMessageShowsOnlyForAnEmptiedText) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  // The empty field asks for a formula; any text takes the hint away.
  Gtk::Widget* hint = core::findByKey(*view, "cf_formula_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->get_visible());
  const std::string empty = "Formula cannot be empty";
  ASSERT_TRUE(settle([&] { return !view->validating(); }));
  EXPECT_NE(std::string(view->result().get_text()), empty) << "an editor just opened";
  EXPECT_FALSE(view->applyButton().get_sensitive());
  struct Step {
    std::string text;
    bool emptied;
  };
  for (const Step& step : std::vector<Step>{{"Document.Sales + 1", false}, {"  ", true}, {"Document.Sales", false},
                                            {"", true}, {"Document.Sales * 2", false}}) {
    type(step.text);
    // Still being checked: an empty text's message may only stand for an empty text.
    ASSERT_TRUE(view->validating()) << step.text;
    if (!step.emptied) {
      EXPECT_NE(std::string(view->result().get_text()), empty) << step.text << " while checked";
    }
    ASSERT_TRUE(settle([&] { return !view->validating(); })) << step.text;
    EXPECT_EQ(std::string(view->result().get_text()) == empty, step.emptied) << step.text;
    EXPECT_EQ(hint->get_visible(), step.text.empty()) << step.text;
  }
}

TEST_F(FormulaEditorTest, ApplyWaitsForTheCheckAndIsRefusedForBlockingErrors) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  struct Case {
    std::string text;
    std::string shown;  // the start of what shows under the field
    bool blocking;
  };
  for (const Case& c : std::vector<Case>{
           {"   ", "Formula cannot be empty", true},
           {"Document.Sales *", "Expected", true},
           {"Document.Nothing + 1", "", false},
           {"Document.Nothing + Document.Other", "", false},
           {"Document.Sales + 1", "= 41", false},
       }) {
    type(c.text);
    // Checked only 300 ms after the last change: until then Apply waits.
    EXPECT_TRUE(view->validating()) << c.text;
    EXPECT_FALSE(view->applyButton().get_sensitive()) << c.text;
    ASSERT_TRUE(settle([&] { return !view->validating(); })) << c.text;
    EXPECT_EQ(view->hasBlockingErrors(), c.blocking) << c.text;
    EXPECT_EQ(view->applyButton().get_sensitive(), !c.blocking) << c.text;
    const std::string shown = view->result().get_text();
    EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << c.text << " shows " << shown;
    if (!c.blocking && c.shown.empty()) {
      // Errors that do not block show too: one, or the first and how many more.
      ASSERT_FALSE(view->validationErrors().empty()) << c.text;
      EXPECT_EQ(shown, view->validationErrors().front().message);
      const bool several = view->validationErrors().size() > 1;
      EXPECT_EQ(view->errorCount().get_visible(), several) << view->errorCount().get_text();
    }
  }
  // Two unknown parts give several errors: the first shows with the count of the others.
  type("Document.Nothing + Document.Other");
  ASSERT_TRUE(settle([&] { return !view->validating(); }));
  const auto count = view->validationErrors().size();
  ASSERT_GT(count, 1u);
  const std::string more = count == 2 ? "+1 more error" : "+" + std::to_string(count - 1) + " more errors";
  EXPECT_EQ(std::string(view->result().get_text()), view->validationErrors().front().message);
  EXPECT_EQ(std::string(view->errorCount().get_text()), more);
  EXPECT_TRUE(view->errorCount().get_visible());
  // One unknown part alone: no count.
  type("Document.Nothing");
  ASSERT_TRUE(settle([&] { return !view->validating(); }));
  ASSERT_EQ(view->validationErrors().size(), 1u);
  EXPECT_EQ(std::string(view->result().get_text()), view->validationErrors().front().message);
  EXPECT_FALSE(view->errorCount().get_visible());

  // The text the menu started from cannot be applied again; Apply hands over the trimmed text, then closes.
  std::vector<std::string> applied;
  int closed = 0;
  view->onApply = [&](std::string text) { applied.push_back(text); };
  view->onClose = [&] { ++closed; };
  view->setInitialFormula("Document.Sales + 1");
  type("  Document.Sales + 1 ");
  ASSERT_TRUE(settle([&] { return !view->validating(); }));
  EXPECT_FALSE(view->applyButton().get_sensitive());
  type("  Document.Sales + 3 ");
  ASSERT_TRUE(settle([&] { return !view->validating(); }));
  ASSERT_TRUE(view->applyButton().get_sensitive());
  {
    platform::async::Loop::Scope scope(host.loop);
    view->applyButton().clicked();
  }
  EXPECT_EQ(applied, std::vector<std::string>{"Document.Sales + 3"});
  EXPECT_EQ(closed, 1);
  {
    platform::async::Loop::Scope scope(host.loop);
    view->cancelButton().clicked();
  }
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(applied.size(), 1u);
}

// A typo is named under the field with where it stands (an unknown function, a reference that names nothing, an
// unclosed parenthesis), also in a field that shows only syntax errors; Apply stays greyed out and says why when
// pointed at, until the text is mended.
TEST_F(FormulaEditorTest, ATypoIsNamedWhereItStandsAndAGreyedApplySaysWhy) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  struct Case {
    std::string text;
    std::string message;
    int column;
    bool allErrors;
  };
  for (const Case& c : std::vector<Case>{{"SUMM(Document.Sales)", "Unknown function \"SUMM\"", 1, true},
                                         {"Document.Sales + Nothing.Sales", "Unknown reference \"Nothing.Sales\"", 18, true},
                                         {"(Document.Sales + 1", "Missing \")\"", 20, true},
                                         {"Nothing.Sales * 2", "Unknown reference \"Nothing.Sales\"", 1, false}}) {
    {
      platform::async::Loop::Scope scope(host.loop);
      view->setShowAllErrors(c.allErrors);
    }
    type(c.text);
    ASSERT_TRUE(settle([&] { return !view->validating(); })) << c.text;
    EXPECT_EQ(std::string(view->result().get_text()), c.message) << c.text;
    EXPECT_TRUE(view->errorIcon().get_visible()) << c.text;
    EXPECT_TRUE(view->errorPosition().get_visible()) << c.text;
    EXPECT_EQ(std::string(view->errorPosition().get_text()), "at line 1, column " + std::to_string(c.column)) << c.text;
    EXPECT_FALSE(view->applyButton().get_sensitive()) << c.text;
    EXPECT_EQ(std::string(view->applyButton().get_tooltip_text()), c.message) << c.text;
  }
  ASSERT_TRUE(shoot("typo-named"));
  type("SUM(Document.Sales)");
  ASSERT_TRUE(settle([&] { return !view->validating(); }));
  EXPECT_EQ(std::string(view->result().get_text()), "= 40");
  EXPECT_FALSE(view->errorPosition().get_visible());
  EXPECT_TRUE(view->applyButton().get_sensitive());
  EXPECT_FALSE(view->applyButton().get_has_tooltip());
}

TEST_F(FormulaEditorTest, TheProModeShowsThePlainTextWithoutThePanels) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  type("Document.Sales + 2 ");
  ASSERT_TRUE(settle([&] { return view->chipWidgets().size() == 2; }));
  EXPECT_TRUE(view->bottomSection().get_visible());
  {
    platform::async::Loop::Scope scope(host.loop);
    view->proToggle().clicked();
  }
  ASSERT_TRUE(settle([&] { return view->mode() == FormulaEditMode::pro; }));
  EXPECT_EQ(bloc->state().editMode, FormulaEditMode::pro);
  EXPECT_TRUE(view->chipWidgets().empty());
  EXPECT_EQ(fieldText(), "Document.Sales + 2 ");
  EXPECT_FALSE(view->bottomSection().get_visible());
  ASSERT_TRUE(shoot("pro-mode"));

  // Typed in the plain field, the text is taken as it is.
  {
    platform::async::Loop::Scope scope(host.loop);
    auto buffer = view->field().get_buffer();
    buffer->place_cursor(buffer->end());
    buffer->insert_at_cursor("* 3");
  }
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 46"; })) << view->result().get_text();
  EXPECT_EQ(view->text(), "Document.Sales + 2 * 3");

  {
    platform::async::Loop::Scope scope(host.loop);
    view->basicToggle().clicked();
  }
  ASSERT_TRUE(settle([&] { return view->mode() == FormulaEditMode::basic && !view->chipWidgets().empty(); }));
  EXPECT_TRUE(view->bottomSection().get_visible());
  EXPECT_EQ(view->text(), "Document.Sales + 2 * 3");
}

}  // namespace
}  // namespace veltra::flows

namespace veltra::flows {
namespace {

TEST_F(FormulaEditorTest, TheModeLabelsSpeakTheConfiguredLanguageWhateverTextsTheViewHas) {
  struct Case {
    std::optional<core::Locale> configured;  // none: nothing configured
    bool portugueseTexts;
    std::string basic, cancel;
  };
  const std::vector<Case> cases{{core::Locale("pt", "PT"), false, "Básico", "Cancel"},
                                {core::Locale("en", "GB"), true, "Basic", "Cancelar"},
                                {std::nullopt, true, "Basic", "Cancelar"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.basic + " / " + c.cancel);
    platform::async::Loop::Scope scope(host.loop);
    FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, nullptr,
                                   core::currentDateTime, {}};
    if (c.configured) services.configuredLocale = [locale = *c.configured] { return locale; };
    auto other = FormulaBloc::create(services, std::nullopt, {});
    blocs.push_back(other);
    const bool pt = c.portugueseTexts;
    FormulaEditorView shown(other, orchestrator, [pt]() -> const FlowsLocalizations& {
      return pt ? flowsLocalizationsPt() : flowsLocalizationsEn();
    });
    EXPECT_EQ(shown.basicToggle().get_label(), c.basic);
    EXPECT_EQ(shown.proToggle().get_label(), "Pro");
    EXPECT_EQ(shown.cancelButton().get_label(), c.cancel) << "the rest follows the view's texts";
  }
}

TEST_F(FormulaEditorTest, ALongFormulaGoesOnInFurtherLines) {
  ASSERT_TRUE(settle([&] { return bloc->state().loaded(); }));
  type("1 + 2");
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 3"; }));
  ui::iterateUntil([&] { return view->field().get_allocated_height() > 1; });
  ui::iterateUntil([] { return false; }, 100);
  const int oneLine = view->field().get_allocated_height();
  std::string text = "1";
  for (int i = 0; i < 60; ++i) text += " + 1";
  type(text);
  ASSERT_TRUE(settle([&] { return view->result().get_text() == "= 61"; }));
  // At least a second line (one line stays one line high).
  ui::iterateUntil([&] { return view->field().get_allocated_height() >= 2 * oneLine; }, 2000);
  EXPECT_GE(view->field().get_allocated_height(), 2 * oneLine);
  EXPECT_LE(view->field().get_allocated_width(), window.get_allocated_width());
}

}  // namespace
}  // namespace veltra::flows
