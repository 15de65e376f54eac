// The resolver of a scope and the window's orchestrator: which feature serves a path, validation messages,
// cycles between formulas, shared evaluations, watches that follow their references, and closing scopes.

#include <gtest/gtest.h>

#include "document_paths.h"
#include "veltra/flows/formulas/formula_errors.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::flows {
namespace {

using namespace testing;

struct Resolution : platform::async::testing::LoopFixture {
  std::shared_ptr<DocumentWorld> world = std::make_shared<DocumentWorld>();
  std::map<std::int64_t, std::string> storedFormulas;
  int fetches = 0;
  const FlowsLocalizations* texts = &flowsLocalizationsEn();

  std::shared_ptr<ScopedDataReferenceResolver> resolver(std::int64_t scope) {
    PathResolversFetch fetch = [this](Tsid) {
      ++fetches;
      return std::vector<std::shared_ptr<DataReferencePathResolver>>{std::make_shared<DocumentPaths>(world)};
    };
    StoredFormulaText stored = [this](Tsid id) {
      auto it = storedFormulas.find(id.toLong());
      return Future<std::optional<std::string>>::value(
          it == storedFormulas.end() ? std::nullopt : std::optional<std::string>(it->second));
    };
    return makeDataReferenceResolver(Tsid(scope), fetch, stored,
                                     [this]() -> const FlowsLocalizations& { return *texts; });
  }
  DataReference reference(std::vector<core::PathComponentPtr> path) { return DataReference{std::move(path)}; }
};

TEST_F(Resolution, TheFirstPartFindsItsFeatureWhateverItsCaseAccentsOrBlanks) {
  world->values[5] = FormulaValue(std::int64_t(12));
  auto r = resolver(1);
  for (const char* first : {"Document", "  documento ", "DOCUMENTÓ", "Documento"}) {
    SCOPED_TRACE(first);
    EXPECT_EQ(await(r->resolve(reference({named(first), coordinatePart(5)}))), FormulaValue(std::int64_t(12)));
  }
  EXPECT_EQ(fetches, 1) << "the path resolvers are fetched once per scope";
  EXPECT_EQ(failureOf([&] { await(r->resolve(reference({coordinatePart(5)}))); }),
            "First component should be a NamedPathComponent");
  EXPECT_EQ(failureOf([&] { await(r->resolve(reference({named("Sheet"), coordinatePart(5)}))); }),
            "No resolver found for path NamedPathComponent(Sheet)");
  EXPECT_EQ(await(r->resolve(reference({}))), FormulaValue()) << "an empty path reads nothing";
  EXPECT_EQ(world->reads, 4);
}

TEST_F(Resolution, ValidationReportsInTheConfiguredLanguage) {
  world->values[5] = FormulaValue(1);
  struct Case {
    const FlowsLocalizations* texts;
    std::vector<core::PathComponentPtr> path;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases{
      {&flowsLocalizationsEn(), {}, "Path is empty"},
      {&flowsLocalizationsPt(), {}, "Caminho vazio"},
      {&flowsLocalizationsEn(), {named("Sheet"), coordinatePart(5)},
       "No resolver found for path [NamedPathComponent(Sheet), TsidPathComponent(" + Tsid(5).toString() + ")]"},
      {&flowsLocalizationsPt(), {named("Sheet")},
       "Nenhum resolvedor encontrado para o caminho [NamedPathComponent(Sheet)]"},
      {&flowsLocalizationsEn(), {named("Document"), coordinatePart(5)}, std::nullopt},
      {&flowsLocalizationsEn(), {named("Document"), coordinatePart(6)}, "Unknown document part"},
  };
  auto r = resolver(1);
  for (const auto& c : cases) {
    texts = c.texts;
    EXPECT_EQ(await(r->validate(reference(c.path), false)), c.message);
  }
  auto fresh = resolver(2);
  texts = &flowsLocalizationsEn();
  int before = fetches;
  await(fresh->validate(reference({}), true));
  EXPECT_EQ(fetches, before) << "an empty path needs no path resolver";
}

TEST_F(Resolution, OnlyAFormulaThatComesBackOnItsOwnChainIsCircular) {
  // 10 -> 20 -> 30 -> 10 is a loop; 40 reads 50 and 60, both read 70: a diamond, not a loop.
  for (int id : {10, 20, 30, 40, 50, 60, 70}) world->formulas.insert(id);
  storedFormulas = {{10, "=Document.ac_id:20"},
                    {20, "=Document.ac_id:30 + 1"},
                    {30, "=SUM(Document.ac_id:10)"},
                    {40, "=Document.ac_id:50 + Document.ac_id:60"},
                    {50, "=Document.ac_id:70"},
                    {60, "=Document.ac_id:70 * 2"},
                    {70, "=1"}};
  struct Case {
    std::int64_t scope, target;
    bool circular;
  };
  for (const auto& c : std::vector<Case>{{10, 20, true}, {20, 30, true}, {40, 50, false}, {40, 60, false},
                                         {5, 40, false}, {70, 70, true}, {99, 10, true}}) {
    SCOPED_TRACE(std::to_string(c.scope) + " -> " + std::to_string(c.target));
    EXPECT_EQ(await(resolver(c.scope)->hasCircularReference(reference({named("Document"), coordinatePart(c.target)}))),
              c.circular);
  }
  // A value behind the path, no formula: never circular.
  EXPECT_FALSE(await(resolver(1)->hasCircularReference(reference({named("Document"), coordinatePart(3)}))));
  storedFormulas.erase(70);
  EXPECT_NE(failureOf([&] {
              await(resolver(40)->hasCircularReference(reference({named("Document"), coordinatePart(50)})));
            }),
            "")
      << "a formula on the chain that is gone fails the check";
  struct Unserved {
    std::vector<core::PathComponentPtr> path;
    std::string message;
  };
  for (const auto& c : std::vector<Unserved>{
           {{named("Sheet")}, "Cannot check for cycles: no resolver found for path NamedPathComponent(Sheet)"},
           {{coordinatePart(10)},
            "Cannot check for cycles: no resolver found for path TsidPathComponent(" + Tsid(10).toString() + ")"},
           {{}, "Cannot check for cycles: no resolver found for path []"}}) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(failureOf([&] { await(resolver(1)->hasCircularReference(reference(c.path))); }), c.message);
  }
}

TEST_F(Resolution, ContextsChooseTheFeatureWhenThePathDoesNotNameOne) {
  world->coordinateByName["Sales"] = 5;
  auto r = resolver(1);
  FormulaContexts contexts{std::make_shared<const core::FormulaContext>(Tsid(3), "Documento")};
  auto converted = await(r->resolveToTsidPath(reference({named("Sales")}), contexts));
  EXPECT_EQ(converted.toFormulaString(), "ac_id:5");
  EXPECT_TRUE(await(r->isReferenceResolvable(reference({named("Sales")}), contexts)));
  EXPECT_FALSE(await(r->isReferenceResolvable(reference({named("Sales")}), {})));
  EXPECT_EQ(failureOf([&] { await(r->resolveToTsidPath(reference({named("Sales")}), {})); }),
            "No resolver found for path. Path does not start with a feature name and no matching context found.");
  EXPECT_EQ(failureOf([&] { await(r->resolveToTsidPath(reference({}), contexts)); }), "Path cannot be empty");
  auto roots = await(r->supportedSubPathsForPath({}, {}));
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]->text(), "Document");
  auto initial = await(r->localizedInitialPaths(core::Locale("pt")));
  ASSERT_EQ(initial.size(), 1u);
  EXPECT_EQ(initial[0]->text(), "Documento");
  EXPECT_EQ(await(r->supportedSubPathsForPath({named("Document")}, {})).size(), 1u);
}

TEST_F(Resolution, TheOrchestratorSharesWhatIsUnderWayAndForgetsClosedScopes) {
  world->values[5] = FormulaValue(std::int64_t(2));
  auto orchestrator = FormulaResolutionOrchestrator::create([this](Tsid scope) { return resolver(scope.toLong()); },
                                                            {});
  EXPECT_EQ(orchestrator->resolverFor(Tsid(1)), orchestrator->resolverFor(Tsid(1)));
  EXPECT_NE(orchestrator->resolverFor(Tsid(1)), orchestrator->resolverFor(Tsid(2)));

  // A text whose reference resolves at once completes at once; one watch per scope and text is shared.
  auto first = orchestrator->evaluate("=Document.ac_id:5 * 3", Tsid(1));
  EXPECT_EQ(await(first).result.value(), FormulaValue(std::int64_t(6)));

  std::vector<EvaluationOutcome> a, b;
  auto subA = orchestrator->watchEvaluation("=Document.ac_id:5 * 3", Tsid(1)).listen([&](EvaluationOutcome o) {
    a.push_back(o);
  });
  loop.runUntilIdle();
  auto subB = orchestrator->watchEvaluation("=Document.ac_id:5 * 3", Tsid(1)).listen([&](EvaluationOutcome o) {
    b.push_back(o);
  });
  loop.runUntilIdle();
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u) << "a late listener gets the latest outcome";
  int readsBefore = world->reads;
  world->values[5] = FormulaValue(std::int64_t(4));
  world->watch(5).add(std::make_shared<core::UpdatedValueEvent>());
  world->watch(5).add(std::make_shared<core::UpdatedNamedPathEvent>());
  loop.runUntilIdle();
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b.back().result.value(), FormulaValue(std::int64_t(12)));
  EXPECT_EQ(world->reads, readsBefore + 1) << "one evaluation serves both listeners; a name change evaluates nothing";

  // A reference whose watch fails adds its error to every later outcome.
  world->watch(5).addError(std::make_exception_ptr(std::runtime_error("gone")));
  loop.runUntilIdle();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(a.back().errors.size(), 1u);
  EXPECT_EQ(a.back().errors[0].message, "The referenced value could not be read");
  EXPECT_EQ(a.back().errors[0].sourceText, std::optional<std::string>("Document.ac_id:5"));
  world->watch(5).add(std::make_shared<core::UpdatedValueEvent>());
  loop.runUntilIdle();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a.back().errors.size(), 1u);

  subA.cancel().ignore();
  subB.cancel().ignore();
  const int closedBefore = world->closed;
  await(orchestrator->cleanScope(Tsid(1)));
  EXPECT_EQ(world->closed, closedBefore + 1);
  EXPECT_FALSE(orchestrator->hasScope(Tsid(1)));
  EXPECT_TRUE(orchestrator->hasScope(Tsid(2)));
  await(orchestrator->clearAllCaches());
  EXPECT_EQ(orchestrator->openScopes(), 0u);
}

TEST_F(Resolution, ACleanedScopeNoLongerSharesTheEvaluationsUnderWay) {
  world->values[5] = FormulaValue(std::int64_t(2));
  world->hold = true;
  auto orchestrator = FormulaResolutionOrchestrator::create([this](Tsid scope) { return resolver(scope.toLong()); },
                                                            {});
  const std::string text = "=Document.ac_id:5 * 3";
  auto first = orchestrator->evaluate(text, Tsid(1));
  auto shared = orchestrator->evaluate(text, Tsid(1));
  loop.runUntilIdle();
  EXPECT_EQ(world->reads, 1) << "a second caller shares the evaluation under way";
  await(orchestrator->cleanScope(Tsid(1)));
  // The evaluation under way reads through the closed resolver: a caller after the cleaning starts afresh.
  auto after = orchestrator->evaluate(text, Tsid(1));
  loop.runUntilIdle();
  EXPECT_EQ(world->reads, 2);
  for (auto& c : world->held) c.complete(FormulaValue(std::int64_t(2)));
  EXPECT_EQ(await(first).result.value(), FormulaValue(std::int64_t(6)));
  EXPECT_EQ(await(shared).result.value(), FormulaValue(std::int64_t(6)));
  EXPECT_EQ(await(after).result.value(), FormulaValue(std::int64_t(6)));
}

TEST(StoredFormulaWatch, AnOutcomeIsRepeatedOnlyWhenItsValueOrErrorsChanged) {
  const auto list = [](FormulaList l) { return EvaluationResult::fromResolvedValue(FormulaValue(std::move(l))); };
  const FormulaValue nan(std::nan(""));
  SemanticError error{SemanticErrorCode::divisionByZero, "Division by zero", {}, std::nullopt};
  struct Case {
    const char* name;
    EvaluationOutcome a, b;
    bool same;
  };
  const std::vector<Case> cases{
      {"a list that only gained empty cells", {{}, list({1, 2})}, {{}, list({1, FormulaValue(), 2, nan})}, true},
      {"empty cells in other places", {{}, list({FormulaValue(), 1})}, {{}, list({1, nan})}, true},
      {"a list of only empty cells and an empty list", {{}, list({FormulaValue(), nan})}, {{}, list({})}, true},
      {"an element that changed", {{}, list({1, 2})}, {{}, list({1, 3})}, false},
      {"one element more", {{}, list({1, 2})}, {{}, list({1, 2, 2})}, false},
      {"a value that changed", {{}, EvaluationResult::number(std::int64_t(1))},
       {{}, EvaluationResult::number(std::int64_t(2))}, false},
      {"an error that came", {{}, EvaluationResult()}, {{error}, EvaluationResult()}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sameOutcome(c.a, c.b), c.same);
    EXPECT_EQ(sameOutcome(c.b, c.a), c.same);
  }
}

TEST_F(Resolution, AnUnparsableWatchGivesItsOneOutcomeAndEnds) {
  auto orchestrator = FormulaResolutionOrchestrator::create([this](Tsid scope) { return resolver(scope.toLong()); },
                                                            {});
  std::vector<EvaluationOutcome> got;
  bool done = false;
  auto sub = orchestrator->watchEvaluation("=1 +", Tsid(3))
                 .listen([&](EvaluationOutcome o) { got.push_back(o); }, {}, [&] { done = true; });
  loop.runUntilIdle();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].errors.size(), 1u);
  EXPECT_EQ(got[0].errors[0].message, "Syntax error in formula");
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace veltra::flows
