// The small formula views other screens place: what the result display presents for each state of the container,
// the display itself (spinner, value, "Error", the edit menu and Apply), the readable text that follows renames and
// cleans its own scope, and the filter editor's reports of the last valid formula.

#include "veltra/flows/formulas/formula_result_display.h"

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/flows/formulas/formula_adapters.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <gtkmm/fixed.h>

#include "formula_window.h"

namespace veltra::flows {
namespace {

using testing::FormulaWindow;
namespace ui = platform::ui::testing;

const char* kindOf(const FormulaResultPresentation& p) {
  static const char* names[] = {"loading", "pending", "failed", "value"};
  return names[p.index()];
}

TEST(FormulaResultPresentationTest, EachStateOfTheContainerPresentsAsTheTableSays) {
  const SemanticError error{SemanticErrorCode::typeMismatch, "Type mismatch", {}, std::nullopt};
  using Errors = std::optional<std::vector<SemanticError>>;
  struct Case {
    const char* name;
    Errors errors;
    bool loading;
    std::optional<EvaluationResult> result;
    const char* kind;
    std::optional<std::string> text = std::nullopt;  // of a value
    std::size_t errorCount = 0;                      // of a failure
  };
  const auto number = EvaluationResult::number(FormulaValue(std::int64_t(7)));
  const auto absentNumber = EvaluationResult(ExpressionTypeInfo{FlowExpressionType::number}, FormulaValue());
  const auto unknownWithValue = EvaluationResult(ExpressionTypeInfo{}, FormulaValue(std::string("x")));
  const std::vector<Case> cases{
      {"loading wins over errors and result", Errors{{error}}, true, number, "loading"},
      {"errors win over the result", Errors{{error, error}}, false, number, "failed", {}, 2},
      {"an empty error list is no failure", Errors{std::vector<SemanticError>{}}, false, number, "value", "7"},
      {"no result yet", {}, false, std::nullopt, "pending"},
      {"an unknown result without a value", {}, false, EvaluationResult::unknown(), "failed", {}, 0},
      {"an unknown result with a value shows it", {}, false, unknownWithValue, "value", "x"},
      {"an absent value of a known type", {}, false, absentNumber, "value", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto p = formulaResultPresentation(c.errors, c.loading, c.result);
    EXPECT_STREQ(kindOf(p), c.kind) << c.name;
    if (auto* value = std::get_if<FormulaResultValue>(&p)) {
      EXPECT_EQ(value->text(), c.text) << c.name;
    }
    if (auto* failed = std::get_if<FormulaResultFailed>(&p)) {
      EXPECT_EQ(failed->errors.size(), c.errorCount) << c.name;
    }
  }

  // From the container's state: only a loaded state's errors and result count.
  FormulaState state;
  state.formulaResult = number;
  state.formulaErrors = std::vector<SemanticError>{error};
  state.kind = FormulaStateKind::initial;
  EXPECT_STREQ(kindOf(formulaResultPresentation(state)), "pending");
  state.kind = FormulaStateKind::loading;
  EXPECT_STREQ(kindOf(formulaResultPresentation(state)), "loading");
  state.kind = FormulaStateKind::loaded;
  EXPECT_STREQ(kindOf(formulaResultPresentation(state)), "failed");
  state.formulaErrors.reset();
  EXPECT_STREQ(kindOf(formulaResultPresentation(state)), "value");

  EXPECT_EQ(formulaFailureAppearance("pt").second, "Erro");
  EXPECT_EQ(formulaFailureAppearance("en").second, "Error");
  EXPECT_EQ(formulaFailureAppearance("en").first, formulaFailureAppearance("pt").first);
  EXPECT_EQ(formulaFailureAppearance("en").first, core::mainTheme().colorScheme.error.value);
}

class FormulaResultDisplayTest : public FormulaWindow {
 protected:
  ~FormulaResultDisplayTest() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      window.remove();
      widget.reset();
    }
    closeBlocs();
  }
  template <class W, class... A>
  W& show(A&&... args) {
    platform::async::Loop::Scope scope(host.loop);
    auto made = std::make_unique<W>(std::forward<A>(args)...);
    W& out = *made;
    widget = std::move(made);
    window.add(*widget);
    window.show_all();
    return out;
  }
  std::unique_ptr<Gtk::Widget> widget;
};

TEST_F(FormulaResultDisplayTest, TheResultFollowsTheContainerAndTheEditMenuHandsTheWrittenFormulaToApply) {
  const auto stored = create(text({101}) + " + 2");
  auto bloc = makeBloc(stored.artifactCoordinate.id);
  std::vector<std::string> applied;
  auto& display = show<ResultModeWidget>(bloc, orchestrator, [&](std::string t) { applied.push_back(t); });
  // Loading first: the spinner, no anchor.
  EXPECT_STREQ(kindOf(display.presentation()), "loading");
  ASSERT_NE(display.spinner(), nullptr);
  EXPECT_EQ(display.anchor(), nullptr);

  ASSERT_TRUE(settle([&] { return display.shownText() == "42"; })) << display.shownText();
  ASSERT_NE(display.anchor(), nullptr);
  EXPECT_EQ(display.spinner(), nullptr);
  // Loading, then the value (with at most a pending "—" between); states that present the same draw nothing new.
  const int redraws = display.redraws();
  EXPECT_LE(redraws, 3);
  ASSERT_TRUE(shoot(window, "result-value"));

  // The data changes: the value follows.
  world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(10));
  {
    platform::async::Loop::Scope scope(host.loop);
    world->watch(documents.at(101).id.toLong()).add(std::make_shared<core::UpdatedValueEvent>());
  }
  ASSERT_TRUE(settle([&] { return display.shownText() == "12"; })) << display.shownText();
  EXPECT_EQ(display.redraws(), redraws + 1);

  // A tap opens the edit menu on the same formula, shown with names.
  {
    platform::async::Loop::Scope scope(host.loop);
    ui::click(*display.anchor());
  }
  ASSERT_TRUE(settle([&] { return display.editMenu() && display.editMenu()->text() == "Document.Sales + 2"; }));
  ASSERT_TRUE(display.editMenuPopover()->get_visible());
  ASSERT_TRUE(shoot(*display.editMenu(), "result-edit-menu"));
  {
    platform::async::Loop::Scope scope(host.loop);
    display.editMenu()->setText("Document.Sales * 3");
  }
  ASSERT_TRUE(settle([&] { return display.editMenu()->result().get_text() == "= 30"; }));
  {
    platform::async::Loop::Scope scope(host.loop);
    display.editMenu()->applyButton().clicked();
  }
  ASSERT_TRUE(settle([&] { return !applied.empty(); }));
  EXPECT_EQ(applied, std::vector<std::string>{"Document.Sales * 3"});
  // Apply only hands the text over: nothing was stored.
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(stored.artifactCoordinate.id); })->formula,
            stored.formula);
}

TEST_F(FormulaResultDisplayTest, AFailedResultShowsErrorInTheErrorColourAndABuilderShowsEveryPresentation) {
  const auto stored = create(text({101}) + " / 0");
  auto bloc = makeBloc(stored.artifactCoordinate.id);
  auto& display = show<ResultModeWidget>(bloc, orchestrator, nullptr);
  ASSERT_TRUE(settle([&] { return std::holds_alternative<FormulaResultFailed>(display.presentation()); }));
  EXPECT_EQ(display.shownText(), "Error");
  EXPECT_EQ(display.anchor(), nullptr);
  // Drawn in the colour scheme's error colour.
  auto children = display.get_children();
  ASSERT_EQ(children.size(), 1u);
  auto* failure = dynamic_cast<Gtk::Label*>(children.front());
  ASSERT_NE(failure, nullptr);
  const auto drawn = failure->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  const std::uint32_t error = core::mainTheme().colorScheme.error.value;
  EXPECT_EQ(std::lround(drawn.get_red() * 255), static_cast<long>((error >> 16) & 0xFF));
  EXPECT_EQ(std::lround(drawn.get_green() * 255), static_cast<long>((error >> 8) & 0xFF));
  EXPECT_EQ(std::lround(drawn.get_blue() * 255), static_cast<long>(error & 0xFF));
  ASSERT_TRUE(shoot(window, "result-error"));

  std::vector<std::string> built;
  auto builder = [&](const FormulaResultPresentation& p) -> Gtk::Widget* {
    built.push_back(kindOf(p));
    return new Gtk::Label(std::string("[") + kindOf(p) + "]");
  };
  auto second = makeBloc(stored.artifactCoordinate.id);
  auto& withBuilder = show<ResultModeWidget>(second, orchestrator, nullptr, builder);
  ASSERT_TRUE(settle([&] { return !built.empty() && built.back() == "failed"; }));
  EXPECT_EQ(built.front(), "loading");
  ASSERT_NE(withBuilder.anchor(), nullptr);
  // What the host builds takes the display's width, whatever it asks for itself.
  platform::ui::testing::iterateFrames(window, 3);
  ASSERT_GT(withBuilder.get_allocated_width(), 300);
  EXPECT_GE(withBuilder.anchor()->get_allocated_width(), withBuilder.get_allocated_width() - 2);
}

// A host's result view inside the room the host gives the display, as a formula cell gives its frame: the display
// (its edit-menu button around the host's view among it) asks for no more than that room, in the application's
// theme, whose buttons are tall; nothing it draws falls below the room.
TEST_F(FormulaResultDisplayTest, AHostsResultViewKeepsToTheRoomTheHostGivesIt) {
  constexpr int kLeft = 20, kTop = 20, kWidth = 200, kHeight = 42;
  constexpr std::uint32_t kPainted = 0x00C040;
  struct Case {
    const char* what;
    std::string formula;
    bool failed;
  };
  const Case cases[] = {
      {"a value", text({101}) + " + 2", false},
      {"a failure", text({101}) + " / 0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto stored = create(c.formula);
    auto bloc = makeBloc(stored.artifactCoordinate.id);
    // The host's view asks for nothing and paints all it is given.
    auto builder = [](const FormulaResultPresentation&) -> Gtk::Widget* {
      auto* view = new Gtk::DrawingArea();
      view->set_hexpand(true);
      view->set_vexpand(true);
      view->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->set_source_rgb(((kPainted >> 16) & 0xFF) / 255.0, ((kPainted >> 8) & 0xFF) / 255.0, (kPainted & 0xFF) / 255.0);
        cr->paint();
        return true;
      });
      return view;
    };
    auto& room = show<Gtk::Fixed>();
    std::unique_ptr<ResultModeWidget> display;
    {
      platform::async::Loop::Scope scope(host.loop);
      display = std::make_unique<ResultModeWidget>(bloc, orchestrator, nullptr, builder);
      display->set_size_request(kWidth, kHeight);
      room.put(*display, kLeft, kTop);
      display->show_all();
    }
    ASSERT_TRUE(settle([&] {
      return std::holds_alternative<FormulaResultFailed>(display->presentation()) == c.failed &&
             !std::holds_alternative<FormulaResultLoading>(display->presentation());
    }));
    ASSERT_TRUE(shoot(room, std::string("result-in-its-room-") + (c.failed ? "failed" : "value")));
    const Gtk::Allocation shown = display->get_allocation();
    EXPECT_EQ(shown.get_height(), kHeight);
    EXPECT_EQ(shown.get_width(), kWidth);
    ASSERT_NE(display->anchor(), nullptr);
    EXPECT_LE(display->anchor()->get_allocated_height(), kHeight);
    ui::PngPixels pixels(testing::shotPath(std::string("result-in-its-room-") + (c.failed ? "failed" : "value")));
    ASSERT_TRUE(pixels.ok());
    // The host's view fills the room, and nothing of it lies below.
    EXPECT_EQ(pixels.at(kLeft + kWidth / 2, kTop + kHeight / 2), kPainted);
    int below = 0;
    for (int y = kTop + kHeight; y < kTop + kHeight + 12; ++y)
      for (int x = kLeft; x < kLeft + kWidth; ++x) below += pixels.at(x, y) == kPainted;
    EXPECT_EQ(below, 0) << "painted points below the room";
    platform::async::Loop::Scope scope(host.loop);
    room.remove(*display);
    display.reset();
  }
}

TEST_F(FormulaResultDisplayTest, TheReadableTextFollowsRenamesAndAnOwnScopeIsCleanedWhenReplaced) {
  const std::string stored = text({101}) + " + 2";
  auto& view = show<FormulaTextView>(orchestrator, stored);
  // Until the readable text arrives the stored text shows; the leading "=" never does.
  EXPECT_EQ(view.shown(), stored.substr(1));
  // The readable text as the converter writes it, without blanks.
  ASSERT_TRUE(settle([&] { return view.shown() == "Document.Sales+2"; })) << view.shown();
  // Highlighted: the reference parts carry their colour.
  EXPECT_NE(std::string(gtk_label_get_label(view.gobj())).find("<span foreground="), std::string::npos);
  ASSERT_TRUE(shoot(window, "readable-text"));

  world->coordinateByName.erase("Sales");
  world->coordinateByName["Revenue"] = documents.at(101).id.toLong();
  {
    platform::async::Loop::Scope scope(host.loop);
    world->watch(documents.at(101).id.toLong()).add(std::make_shared<core::UpdatedNamedPathEvent>());
  }
  ASSERT_TRUE(settle([&] { return view.shown() == "Document.Revenue+2"; })) << view.shown();

  // The same parameters change nothing; a given scope replaces the own one, which is cleaned.
  const int streams = view.streamsMade();
  const Tsid own = view.scope();
  {
    platform::async::Loop::Scope scope(host.loop);
    view.set(stored, {}, std::nullopt);
  }
  EXPECT_EQ(view.streamsMade(), streams);
  EXPECT_EQ(view.scope(), own);
  const int closed = world->closed;
  {
    platform::async::Loop::Scope scope(host.loop);
    view.set(stored, {}, documents.at(303).id);
  }
  EXPECT_EQ(view.streamsMade(), streams + 1);
  EXPECT_EQ(view.scope(), documents.at(303).id);
  ASSERT_TRUE(settle([&] { return world->closed > closed && view.shown() == "Document.Revenue+2"; }));
  // A given scope is not the view's to clean.
  const int closedAfter = world->closed;
  {
    platform::async::Loop::Scope scope(host.loop);
    window.remove();
    widget.reset();
  }
  ASSERT_TRUE(settle([] { return true; }));
  EXPECT_EQ(world->closed, closedAfter);
}

TEST_F(FormulaResultDisplayTest, TheFilterEditorReportsTheLastValidFormula) {
  std::vector<std::pair<FormulaDynamicFilterMetadata, bool>> reports;
  const FormulaDynamicFilterMetadata metadata{text({205}) + " > 1", std::nullopt};
  FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, nullptr,
                                 core::currentDateTime, {}};
  auto& editor = show<FormulaFilterEditor>(services, metadata, FormulaContexts{},
                                           [&](FormulaDynamicFilterMetadata m, bool valid) { reports.emplace_back(m, valid); });
  // The stored formula shows with names; its check reports it valid.
  ASSERT_TRUE(settle([&] { return !reports.empty() && reports.back().second; }));
  ASSERT_NE(editor.field().editor(), nullptr);
  FormulaEditorView& field = *editor.field().editor();
  EXPECT_EQ(field.text(), "Document.Costs > 1");
  EXPECT_FALSE(reports.back().first.artifactCoordinateId);
  const std::string firstValid = reports.back().first.formula;
  EXPECT_EQ(firstValid, "=Document.ac_id:" + documents.at(205).id.toDecimal() + ">1");
  // No actions in a form.
  EXPECT_FALSE(field.applyButton().is_visible());
  EXPECT_FALSE(field.cancelButton().is_visible());
  ASSERT_TRUE(shoot(window, "filter-editor"));

  // An invalid text: reported invalid with the last valid formula.
  reports.clear();
  {
    platform::async::Loop::Scope scope(host.loop);
    field.setText("Document.Costs >");
  }
  ASSERT_TRUE(settle([&] { return !reports.empty() && !field.validating() && field.idle(); }));
  for (const auto& [m, valid] : reports) {
    EXPECT_FALSE(valid);
    EXPECT_EQ(m.formula, firstValid);
  }

  // A valid one again: reported valid with its own identifier form.
  reports.clear();
  {
    platform::async::Loop::Scope scope(host.loop);
    field.setText("Document.Sales < 100");
  }
  ASSERT_TRUE(settle([&] { return !reports.empty() && reports.back().second; }));
  EXPECT_EQ(reports.back().first.formula, "=Document.ac_id:" + documents.at(101).id.toDecimal() + "<100");
  EXPECT_EQ(editor.currentFormula(), reports.back().first.formula);
  EXPECT_FALSE(reports.front().second);  // checking comes first
}

TEST_F(FormulaResultDisplayTest, AFilterOfAStoredFormulaLoadsItByItsCoordinate) {
  const auto stored = create(text({101}) + " > 10");
  std::vector<std::pair<FormulaDynamicFilterMetadata, bool>> reports;
  FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, nullptr,
                                 core::currentDateTime, {}};
  auto& editor = show<FormulaFilterEditor>(services, FormulaDynamicFilterMetadata{"", stored.artifactCoordinate.id},
                                           FormulaContexts{},
                                           [&](FormulaDynamicFilterMetadata m, bool valid) { reports.emplace_back(m, valid); });
  // While the stored formula loads only a spinner shows.
  EXPECT_TRUE(editor.field().loading());
  EXPECT_EQ(editor.field().scope(), stored.artifactCoordinate.id);
  ASSERT_TRUE(settle([&] { return editor.field().editor() && editor.field().editor()->text() == "Document.Sales > 10"; }));
  ASSERT_TRUE(settle([&] { return !reports.empty() && reports.back().second; }));
  EXPECT_EQ(reports.back().first.artifactCoordinateId, stored.artifactCoordinate.id);
  EXPECT_EQ(reports.back().first.formula, "=Document.ac_id:" + documents.at(101).id.toDecimal() + ">10");
}

TEST_F(FormulaResultDisplayTest, TheFilterResolverBuildsTheEditorOfAStoredValueAndReportsItsMetadata) {
  const auto stored = create(text({101}) + " > 10");
  FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, nullptr,
                                 core::currentDateTime, {}};
  FormulaDynamicFilterResolver withoutViews(service, {});
  EXPECT_EQ(withoutViews.editor({}, std::nullopt, [](ds::DynamicFilterResolverMetadata) {}), nullptr);

  // Seeded as the condition editor seeds a stored value: no data, the formula's coordinate.
  FormulaDynamicFilterResolver resolver(service, {}, [&] { return services; });
  std::vector<ds::DynamicFilterResolverMetadata> reports;
  auto& box = show<Gtk::Box>();
  Gtk::Widget* editor = nullptr;
  {
    platform::async::Loop::Scope scope(host.loop);
    editor = resolver.editor(
        {}, ds::DynamicFilterResolverMetadata{kFormulaFilterResolverName, persistence::Json::object(), true,
                                              stored.artifactCoordinate.id},
        [&](ds::DynamicFilterResolverMetadata m) { reports.push_back(std::move(m)); });
    ASSERT_NE(editor, nullptr);
    box.pack_start(*editor, true, true);
    box.show_all();
  }
  auto* formulaEditor = dynamic_cast<FormulaFilterEditor*>(editor);
  ASSERT_NE(formulaEditor, nullptr);
  ASSERT_TRUE(settle([&] {
    return formulaEditor->field().editor() && formulaEditor->field().editor()->text() == "Document.Sales > 10";
  }));
  ASSERT_TRUE(settle([&] { return !reports.empty() && reports.back().isValid; }));
  const auto& last = reports.back();
  EXPECT_EQ(last.resolverName, "formula_filter_resolver");
  EXPECT_EQ(last.artifactCoordinateId, stored.artifactCoordinate.id);
  EXPECT_EQ(last.data.at("formula"), "=Document.ac_id:" + documents.at(101).id.toDecimal() + ">10");
  EXPECT_EQ(last.data.at("artifact_coordinate_id"), stored.artifactCoordinate.id.toDecimal());
}

}  // namespace
}  // namespace veltra::flows

namespace veltra::flows {
namespace {

TEST_F(FormulaResultDisplayTest, AFormFieldShowsOnlySyntaxErrorsUnlessAskedAndCleansItsOwnScope) {
  std::vector<std::pair<bool, bool>> validations;
  std::vector<std::string> formulas;
  FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, nullptr,
                                 core::currentDateTime, {}};
  FormulaTextField::Options options;
  options.onValidationChanged = [&](bool valid, bool validating) { validations.emplace_back(valid, validating); };
  options.onFormulaChanged = [&](std::string f) { formulas.push_back(f); };
  auto& field = show<FormulaTextField>(services, options);
  ASSERT_FALSE(field.loading());
  ASSERT_NE(field.editor(), nullptr);
  FormulaEditorView& editor = *field.editor();
  struct Case {
    std::string text;
    bool shown;  // an error shows under the field
    bool valid;
  };
  // A message error (the emptied text's) shows whatever the flag: it is what holds the field's owner back.
  for (const Case& c : std::vector<Case>{{"Document.Nothing + 1", false, false},
                                         {"Document.Sales *", true, false},
                                         {"", true, false},
                                         {"Document.Sales - 1", false, true}}) {
    validations.clear();
    formulas.clear();
    {
      platform::async::Loop::Scope scope(host.loop);
      editor.setText(c.text);
    }
    ASSERT_TRUE(settle([&] { return !editor.validating() && editor.idle(); })) << c.text;
    ASSERT_FALSE(validations.empty()) << c.text;
    EXPECT_EQ(validations.front(), std::make_pair(false, true)) << c.text;
    EXPECT_EQ(validations.back(), std::make_pair(c.valid, false)) << c.text;
    const std::string shown = editor.result().get_text();
    const bool error = !shown.empty() && shown != " " && shown.rfind("= ", 0) != 0;
    EXPECT_EQ(error, c.shown) << c.text << " shows " << shown;
    EXPECT_EQ(formulas.size(), c.valid ? 1u : 0u) << c.text;
  }
  EXPECT_EQ(formulas, std::vector<std::string>{"=Document.ac_id:" + documents.at(101).id.toDecimal() + "-1"});

  // The own scope is cleaned with the field.
  const int closed = world->closed;
  {
    platform::async::Loop::Scope scope(host.loop);
    window.remove();
    widget.reset();
  }
  ASSERT_TRUE(settle([&] { return world->closed > closed; }));
}

}  // namespace
}  // namespace veltra::flows
