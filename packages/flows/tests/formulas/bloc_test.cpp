// The editor's state container on a real file: a new formula is stored on its first save and then updated, its
// result follows the data, a text that does not convert is reported, and the preferred edit mode is kept.

#include "veltra/flows/formulas/formula_bloc.h"

#include <algorithm>
#include <vector>

#include "storage_fixture.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::flows {
namespace {

using namespace persistence::testing;
using testing::FormulaStorage;

class FormulaBlocTest : public FormulaStorage {
 protected:
  FormulaBlocTest() {
    world->coordinateByName["Sales"] = documents.at(101).id.toLong();
    world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(40));
  }
  std::shared_ptr<FormulaBloc> make(std::optional<Tsid> id = {}) {
    platform::async::Loop::Scope scope(host.loop);
    FormulaBloc::Services services{std::make_shared<FormulaServicePublic>(service), orchestrator, preferences,
                                   [] { return core::DateTime(std::chrono::microseconds(5)); }, {}};
    return FormulaBloc::create(services, id, {});
  }
  bool until(platform::async::FunctionRef<bool()> done) { return pumpUntil(done); }

  TempDir prefsDir;
  std::shared_ptr<FormulaPreferencesManager> preferences = std::make_shared<FormulaPreferencesManager>(
      std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(prefsDir.path() / "p.json")));
};

TEST_F(FormulaBlocTest, TheFirstSaveCreatesTheFormulaAndItsResultFollowsTheData) {
  auto bloc = make();
  ASSERT_TRUE(until([&] { return bloc->state().loaded(); }));
  EXPECT_EQ(bloc->state().formula, "");
  EXPECT_FALSE(bloc->state().artifactCoordinateId);
  EXPECT_EQ(bloc->state().editMode, FormulaEditMode::basic);

  std::optional<std::pair<Tsid, std::string>> created;
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add(UpdateFormula("=Document.Sales + 2", [&](Tsid id, std::string text) { created.emplace(id, text); }));
  }
  ASSERT_TRUE(until([&] { return bloc->state().formulaResult.has_value(); }));
  ASSERT_TRUE(created);
  const std::string stored = "=Document.ac_id:" + documents.at(101).id.toDecimal() + "+2";
  EXPECT_EQ(created->second, stored);
  EXPECT_EQ(bloc->state().artifactCoordinateId, created->first);
  EXPECT_EQ(bloc->state().formulaResult->value(), FormulaValue(std::int64_t(42)));
  auto dto = run([&] { return service->getFormulaByArtifactCoordinateId(created->first); });
  ASSERT_TRUE(dto);
  EXPECT_EQ(dto->formula, stored);
  ASSERT_TRUE(until([&] { return bloc->state().humanReadableFormula.has_value(); }));
  EXPECT_EQ(*bloc->state().humanReadableFormula, "Document.Sales + 2");

  // The data changes: the result follows.
  world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(50));
  {
    platform::async::Loop::Scope scope(host.loop);
    world->watch(documents.at(101).id.toLong()).add(std::make_shared<core::UpdatedValueEvent>());
  }
  ASSERT_TRUE(until([&] { return bloc->state().formulaResult && bloc->state().formulaResult->value() == FormulaValue(std::int64_t(52)); }));

  // A second save updates the same formula; the callback is for creation only.
  created.reset();
  auto formulas = count("flows__formulas");
  std::vector<FormulaState> states;
  platform::async::StreamSubscription watching;
  {
    platform::async::Loop::Scope scope(host.loop);
    watching = bloc->stream().listen([&](FormulaState s) { states.push_back(std::move(s)); });
    bloc->add(UpdateFormula("=Document.Sales * 2", [&](Tsid id, std::string text) { created.emplace(id, text); }));
  }
  ASSERT_TRUE(until([&] { return bloc->state().formulaResult && bloc->state().formulaResult->value() == FormulaValue(std::int64_t(100)); }));
  EXPECT_FALSE(created);
  EXPECT_EQ(count("flows__formulas"), formulas);
  // The saved formula starts bare: no result, errors or readable text of the formula it replaced.
  auto saved = std::find_if(states.begin(), states.end(),
                            [](const FormulaState& s) { return s.formula.find('*') != std::string::npos; });
  ASSERT_NE(saved, states.end());
  EXPECT_FALSE(saved->formulaResult.has_value());
  EXPECT_FALSE(saved->formulaErrors.has_value());
  EXPECT_FALSE(saved->humanReadableFormula.has_value());
  {
    platform::async::Loop::Scope scope(host.loop);
    watching.cancel().ignore();
  }

  // Text that does not convert is reported with the time it happened, and nothing is stored.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add(UpdateFormula("=Document.Sales *"));
  }
  ASSERT_TRUE(until([&] { return bloc->state().errorMessage.has_value(); }));
  EXPECT_EQ(bloc->state().errorMessage->message, "Error validating formula");
  EXPECT_EQ(bloc->state().errorMessage->time, core::DateTime(std::chrono::microseconds(5)));
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(*bloc->state().artifactCoordinateId); })->formula,
            "=Document.ac_id:" + documents.at(101).id.toDecimal() + "*2");

  // The edit mode is the user's preference, read by the next editor.
  {
    platform::async::Loop::Scope scope(host.loop);
    bloc->add(ChangeFormulaEditMode(FormulaEditMode::pro));
  }
  ASSERT_TRUE(until([&] { return bloc->state().editMode == FormulaEditMode::pro; }));
  auto next = make(bloc->state().artifactCoordinateId);
  ASSERT_TRUE(until([&] { return next->state().loaded(); }));
  EXPECT_EQ(next->state().editMode, FormulaEditMode::pro);
  EXPECT_EQ(next->state().formula, "=Document.ac_id:" + documents.at(101).id.toDecimal() + "*2");
  EXPECT_EQ(next->resolverScopeId(), *bloc->state().artifactCoordinateId);
  run([&] { return next->close(); });
  EXPECT_TRUE(orchestrator->hasScope(next->resolverScopeId())) << "a stored formula's scope is not the editor's to clean";

  // A container that made its own scope cleans it when it closes.
  const Tsid own = bloc->resolverScopeId();
  EXPECT_TRUE(orchestrator->hasScope(own));
  run([&] { return bloc->close(); });
  EXPECT_FALSE(orchestrator->hasScope(own));
}

}  // namespace
}  // namespace veltra::flows

namespace veltra::flows {
namespace {

TEST(FormulaValuesTest, EventsAreEqualByKindAndFieldsAndHaveTheirTextForms) {
  auto callback = [](Tsid, std::string) {};
  const UpdateFormula update("=1+2", callback);
  const UpdateFormula copy = update;
  struct Case {
    const FormulaEvent& a;
    const FormulaEvent& b;
    bool equal;
  };
  const InitializeFormula none(std::nullopt), five(Tsid(5)), alsoFive(Tsid(5));
  const UpdateFormula otherCallback("=1+2", callback), noCallback("=1+2"), noCallbackToo("=1+2"), other("=3");
  const WatchFormulaEvaluation watch, watchToo;
  const WatchHumanReadableFormula readable;
  const ChangeFormulaEditMode pro(FormulaEditMode::pro), proToo(FormulaEditMode::pro), basic(FormulaEditMode::basic);
  const std::vector<Case> cases{
      {five, alsoFive, true},        {five, none, false},          {update, copy, true},
      {update, otherCallback, false}, {noCallback, noCallbackToo, true}, {noCallback, other, false},
      {watch, watchToo, true},       {watch, readable, false},     {pro, proToo, true},
      {pro, basic, false},           {five, watch, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << i << ": " << cases[i].a.toString() << " / " << cases[i].b.toString();
    EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal) << i;
  }
  EXPECT_EQ(five.toString(), "FormulaEvent.initialize(artifactCoordinateId: " + Tsid(5).toString() + ")");
  EXPECT_EQ(noCallback.toString(), "FormulaEvent.update(formula: =1+2, callbackOnSuccess: null)");
  EXPECT_EQ(watch.toString(), "FormulaEvent.watchEvaluation()");
  EXPECT_EQ(readable.toString(), "FormulaEvent.watchHumanReadableFormula()");
  EXPECT_EQ(pro.toString().rfind("FormulaEvent.changeViewMode(mode: ", 0), 0u);
  EXPECT_EQ(pro.toString(), "FormulaEvent.changeViewMode(mode: pro)");
}

TEST(FormulaValuesTest, StatesShowTheirFieldsAndHashWhatEqualityCompares) {
  FormulaState loading;
  loading.kind = FormulaStateKind::loading;
  EXPECT_EQ(toString(loading), "FormulaState.loading(contexts: [], errorMessage: null)");
  FormulaState initial;
  EXPECT_EQ(toString(initial), "FormulaState.initial(contexts: [], errorMessage: null)");
  EXPECT_NE(hashOf(initial), hashOf(loading));

  FormulaState a;
  a.kind = FormulaStateKind::loaded;
  a.formula = "=1+2";
  a.humanReadableFormula = "1 + 2";
  a.editMode = FormulaEditMode::pro;
  FormulaState b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  EXPECT_EQ(toString(a),
            "FormulaState.loaded(contexts: [], errorMessage: null, formula: =1+2, humanReadableFormula: 1 + 2, "
            "artifactCoordinateId: null, formulaResult: null, formulaErrors: null, editMode: pro)");
  // Each field takes part.
  std::vector<std::function<void(FormulaState&)>> changes{
      [](FormulaState& s) { s.formula = "=1+3"; },
      [](FormulaState& s) { s.humanReadableFormula.reset(); },
      [](FormulaState& s) { s.artifactCoordinateId = Tsid(9); },
      [](FormulaState& s) { s.formulaResult = EvaluationResult::number(FormulaValue(std::int64_t(3))); },
      [](FormulaState& s) { s.editMode = FormulaEditMode::basic; },
      [](FormulaState& s) { s.contexts.push_back(std::make_shared<const core::FormulaContext>(Tsid(4), "Sheet")); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    FormulaState c = a;
    changes[i](c);
    EXPECT_FALSE(c == a) << i;
    EXPECT_NE(hashOf(c), hashOf(a)) << i;
    EXPECT_NE(toString(c), toString(a)) << i;
  }
}

}  // namespace
}  // namespace veltra::flows
