// Formulas serving other modules: virtual-column results, filter values adapted to the filtered column, the
// filter's stored metadata, formulas named inside other formulas, and the package's registration.

#include "veltra/flows/formulas/formula_adapters.h"

#include "data_view_fake.h"
#include "storage_fixture.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/flows/formulas/value_parsing.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/services/locator_registry.h"
#include "veltra/persistence/data_sources/filters/value_type.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/prefs/preferences_store.h"

namespace veltra::flows {
namespace {

using namespace persistence::testing;
using persistence::ColumnType;
using persistence::DynamicValue;
using persistence::ValueType;
using testing::failureOf;
using testing::FormulaStorage;

EvaluationOutcome outcomeOf(FormulaValue value) { return EvaluationOutcome{{}, EvaluationResult::fromResolvedValue(value)}; }

struct Adapters : platform::async::testing::LoopFixture {
  EvaluationOutcome evaluated(const std::string& text) { return await(evaluateFormula(text, EvaluationOptions())); }
};

TEST_F(Adapters, VirtualColumnsGetOneErrorOrOneValuePerElement) {
  using ds::VirtualColumnError;
  using ds::VirtualColumnResult;
  using ds::VirtualColumnValue;
  const MultipleOptionEntry red{Tsid(1), "red"}, blue{Tsid(2), "blue"};
  struct Case {
    const char* name;
    EvaluationOutcome outcome;
    std::vector<VirtualColumnResult> expected;
  };
  const std::vector<Case> cases{
      {"scalar", evaluated("=2 * 3"), {{VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(6))}}}},
      {"list of three, each typed alone",
       outcomeOf(FormulaValue(FormulaList{FormulaValue(1), FormulaValue(2.5), FormulaValue("x")})),
       {{VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(1))}},
        {VirtualColumnValue{ColumnType::decimalNumber, DynamicValue(2.5)}},
        {VirtualColumnValue{ColumnType::text, DynamicValue(std::string("x"))}}}},
      {"options with a missing element", outcomeOf(FormulaValue(FormulaList{FormulaValue(red), FormulaValue(), FormulaValue(blue)})),
       {{VirtualColumnValue{ColumnType::singleSelect, DynamicValue(Tsid(1))}},
        {VirtualColumnValue{ColumnType::text, DynamicValue()}},
        {VirtualColumnValue{ColumnType::singleSelect, DynamicValue(Tsid(2))}}}},
      {"errors: the first one's message", evaluated("=1 / 0 + \"a\" * 2"),
       {{VirtualColumnError{evaluated("=1 / 0 + \"a\" * 2").errors.at(0).message}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toVirtualColumnResults(c.outcome), c.expected);
  }
  EXPECT_EQ(toVirtualColumnResults(evaluated("=1 +")).size(), 1u);
  EXPECT_TRUE(toVirtualColumnResults(evaluated("=1 +"))[0].isError());
}

TEST_F(Adapters, FilterValuesAreAdaptedToTheFilteredColumn) {
  const core::Date day(2024, 3, 5);
  const core::DateTime evening = localDateTime(day, 23, 30);
  struct Case {
    const char* name;
    EvaluationOutcome outcome;
    ValueType type;
    std::optional<ds::FilterRawValue> value;  // none: an error result
    std::string error;
  };
  const std::vector<Case> cases{
      {"integer as text", outcomeOf(FormulaValue(7)), ValueType::text, ds::FilterRawValue("7"), ""},
      {"real as text", outcomeOf(FormulaValue(2.5)), ValueType::string, ds::FilterRawValue("2.5"), ""},
      {"whole real as text", outcomeOf(FormulaValue(3.0)), ValueType::text, ds::FilterRawValue("3.0"), ""},
      {"moment for a date column", outcomeOf(FormulaValue(evening)), ValueType::date, ds::FilterRawValue(day), ""},
      {"date for a moment column", outcomeOf(FormulaValue(day)), ValueType::dateTime,
       ds::FilterRawValue(localDateTime(day, 0, 0)), ""},
      {"number for a list", outcomeOf(FormulaValue(4)), ValueType::list,
       ds::FilterRawValue(ds::FilterRawValue::List{ds::FilterRawValue(4)}), ""},
      {"number as it is", outcomeOf(FormulaValue(4)), ValueType::number, ds::FilterRawValue(4), ""},
      {"text for a number column", outcomeOf(FormulaValue("four")), ValueType::number, std::nullopt,
       "Formula returned an unexpected result type"},
      {"no value", outcomeOf(FormulaValue()), ValueType::number, std::nullopt,
       "Formula returned an unexpected result type"},
      {"evaluation errors", EvaluationOutcome{{SemanticError{SemanticErrorCode::divisionByZero, "first",
                                                             SourcePosition{}, std::nullopt},
                                               SemanticError{SemanticErrorCode::typeMismatch, "second",
                                                             SourcePosition{}, std::nullopt}},
                                              EvaluationResult()},
       ValueType::number, std::nullopt, "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = toFilterResult(c.outcome, c.type, flowsLocalizationsEn());
    if (c.value) {
      ASSERT_TRUE(result.isValue()) << result.errorMessage();
      EXPECT_EQ(result.value(), *c.value);
    } else {
      ASSERT_TRUE(result.isError());
      EXPECT_EQ(result.errorMessage(), c.error);
    }
  }
  EXPECT_EQ(toFilterResult(outcomeOf(FormulaValue("x")), ValueType::number, flowsLocalizationsPt()).errorMessage(),
            "O resultado da fórmula tem um tipo inesperado");
}

TEST(FormulaFilterMetadata, TheOwnIdentifierWinsAndAMissingFormulaReadsEmpty) {
  ds::DynamicFilterResolverMetadata both{kFormulaFilterResolverName,
                                         persistence::Json{{"formula", "=1"}, {"artifact_coordinate_id", "5"}}, true,
                                         Tsid(9)};
  EXPECT_EQ(FormulaDynamicFilterMetadata::fromResolverMetadata(both), (FormulaDynamicFilterMetadata{"=1", Tsid(9)}));
  both.artifactCoordinateId.reset();
  EXPECT_EQ(FormulaDynamicFilterMetadata::fromResolverMetadata(both), (FormulaDynamicFilterMetadata{"=1", Tsid(5)}));
  ds::DynamicFilterResolverMetadata bare{kFormulaFilterResolverName, persistence::Json::object(), false, Tsid(3)};
  EXPECT_EQ(FormulaDynamicFilterMetadata::fromResolverMetadata(bare), (FormulaDynamicFilterMetadata{"", Tsid(3)}));
  auto written = FormulaDynamicFilterMetadata{"=2", std::nullopt}.toResolverMetadata(true);
  EXPECT_EQ(written.resolverName, "formula_filter_resolver");
  EXPECT_EQ(written.data.dump(), R"({"formula":"=2","artifact_coordinate_id":null})");
  EXPECT_TRUE(written.isValid);
  EXPECT_EQ(FormulaDynamicFilterMetadata::fromResolverMetadata(written), (FormulaDynamicFilterMetadata{"=2", std::nullopt}));
  ds::DynamicFilterResolverMetadata wrong{kFormulaFilterResolverName, persistence::Json{{"formula", 3}}, true, {}};
  EXPECT_NE(failureOf([&] { FormulaDynamicFilterMetadata::fromResolverMetadata(wrong); }), "");
}

class FormulaAdapters : public FormulaStorage {
 protected:
  std::shared_ptr<FormulaService> publicService = std::make_shared<FormulaServicePublic>(service);
};

TEST_F(FormulaAdapters, VirtualColumnsAndFiltersEvaluateStoredFormulas) {
  world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(20));
  auto sum = create("=Document.ac_id:" + documents.at(101).id.toDecimal() + " + 1");
  FormulaVirtualColumnResolver column(publicService);
  auto results = run([&] { return column.resolve(sum.artifactCoordinate.id); });
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (ds::VirtualColumnResult{ds::VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(21))}}));
  EXPECT_NE(failureOf([&] { run([&] { return column.resolve(documents.at(101).id); }); }), "");
  auto copy = run([&] { return column.clone(sum.artifactCoordinate.id, {}); });
  EXPECT_NE(copy, sum.artifactCoordinate.id);
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(copy); })->formula, "=Document.ac_id:" + documents.at(101).id.toDecimal() + "+1");

  FormulaDynamicFilterResolver filter(service, {});
  EXPECT_EQ(run([&] { return filter.resolve(std::nullopt, ValueType::number); }).errorMessage(), "Formula not found");
  EXPECT_EQ(run([&] { return filter.resolve(documents.at(101).id, ValueType::number); }).errorMessage(), "Formula not found");
  EXPECT_EQ(run([&] { return filter.resolve(sum.artifactCoordinate.id, ValueType::text); }).value(), ds::FilterRawValue("21"));
  EXPECT_EQ(filter.localizedName(core::Locale("pt")), "Formula") << "the configured language, not the argument";

  // Committing creates the formula once, then updates it.
  auto created = run([&] {
    return filter.commitArtifactByResolverMetadata(FormulaDynamicFilterMetadata{"=5", std::nullopt}.toResolverMetadata(true));
  });
  auto formulasBefore = count("flows__formulas");
  auto again = run([&] {
    return filter.commitArtifactByResolverMetadata(FormulaDynamicFilterMetadata{"=6", created}.toResolverMetadata(true));
  });
  EXPECT_EQ(again, created);
  EXPECT_EQ(count("flows__formulas"), formulasBefore);
  EXPECT_EQ(run([&] { return filter.resolve(created, ValueType::number); }).value(), ds::FilterRawValue(6));
  EXPECT_EQ(failureOf([&] {
              run([&] {
                return filter.commitArtifactByResolverMetadata(
                    FormulaDynamicFilterMetadata{"=6 +", created}.toResolverMetadata(true));
              });
            }),
            "FormulaService failed to persist the filter formula");
  EXPECT_EQ(run([&] { return filter.clone(std::nullopt, {}); }), std::nullopt);
  run([&] { return filter.delete_(created); });
  EXPECT_EQ(run([&] { return filter.resolve(created, ValueType::number); }).errorMessage(), "Formula not found");

  // The watch follows the referenced value.
  std::vector<std::vector<ds::VirtualColumnResult>> seen;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = column.watch(sum.artifactCoordinate.id).listen([&](auto r) { seen.push_back(r); });
  }
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
  world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(30));
  {
    platform::async::Loop::Scope scope(host.loop);
    world->watch(documents.at(101).id.toLong()).add(std::make_shared<core::UpdatedValueEvent>());
  }
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen.back()[0], (ds::VirtualColumnResult{ds::VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(31))}}));
  // An edited formula is taken up at once: the old one's evaluation watch never ends by itself.
  run([&] {
    return service->updateFormula(sum.artifactCoordinate.id, {}, "=Document.ac_id:" + documents.at(101).id.toDecimal() + " + 2");
  });
  const ds::VirtualColumnResult edited{ds::VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(32))}};
  ASSERT_TRUE(pumpUntil([&] { return !seen.back().empty() && seen.back()[0] == edited; }));
  const auto afterEdit = seen.size();
  world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(40));
  {
    platform::async::Loop::Scope scope(host.loop);
    world->watch(documents.at(101).id.toLong()).add(std::make_shared<core::UpdatedValueEvent>());
  }
  ASSERT_TRUE(pumpUntil([&] { return seen.size() > afterEdit; }));
  EXPECT_EQ(seen.back()[0], (ds::VirtualColumnResult{ds::VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(42))}}))
      << "the edited formula goes on following its value";
  platform::async::Loop::Scope scope(host.loop);
  sub.cancel().ignore();
}

TEST_F(FormulaAdapters, FormulasAreNamedInsideOtherFormulasWithinTheirScope) {
  auto inScope = create("=2 * 21");
  auto outside = create("=1");
  auto broken = create("=1 / 0");
  run([&] { return service->renameFormula(inScope.artifactCoordinate.id, "Fórmula total"); });
  run([&] { return service->renameFormula(outside.artifactCoordinate.id, "Fórmula total"); });
  auto paths = std::make_shared<FormulaDataReferencePathResolver>(
      service, std::vector<Tsid>{inScope.artifactCoordinate.id, broken.artifactCoordinate.id}, TextsSource{});
  auto id = [](Tsid t) { return FormulaPath{std::make_shared<const core::ArtifactCoordinatePathComponent>(t)}; };
  auto name = [](std::string n) { return FormulaPath{testing::named(std::move(n))}; };
  auto text = [](const FormulaPath& p) { return DataReference{p}.toFormulaString(); };

  auto options = run([&] { return paths->supportedSubPathsForPath(name("formula t"), {}, nullptr, false); });
  ASSERT_EQ(options.size(), 1u) << "a typed form without accent and case matches";
  EXPECT_EQ(options[0]->text(), "Fórmula total");
  EXPECT_EQ(options[0]->getAutoCompleteCategory(core::Locale("en")), "Formula");
  EXPECT_EQ(text(run([&] { return paths->resolveToTsidPath(name("Fórmula total"), {}, true, nullptr); })),
            text(id(inScope.artifactCoordinate.id)))
      << "of two formulas with the name, the one in the scope";
  EXPECT_EQ(failureOf([&] { run([&] { return paths->resolveToTsidPath(name("Nothing"), {}, true, nullptr); }); }),
            "Formula not found in scope");
  EXPECT_EQ(text(run([&] { return paths->resolveFromTsidPath(id(inScope.artifactCoordinate.id), {}, true, nullptr); })),
            text(name("Fórmula total")));
  // A refusal names the argument and holds what was refused, so the caller can say which one.
  struct Refusal {
    const char* what;
    std::function<platform::async::Future<FormulaPath>()> call;
    std::string message;
    std::string value;
  };
  const Tsid unknown = documents.at(101).id;
  for (const auto& r : std::vector<Refusal>{
           {"a name outside the scope", [&] { return paths->resolveToTsidPath(name("Outside"), {}, true, nullptr); },
            "Formula not found in scope", "Outside"},
           {"an identifier of no formula", [&] { return paths->resolveFromTsidPath(id(unknown), {}, true, nullptr); },
            "Formula not found", unknown.toDecimal()}}) {
    SCOPED_TRACE(r.what);
    try {
      run(r.call);
      ADD_FAILURE() << "refused";
    } catch (const FormulaArgumentError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
      EXPECT_EQ(e.argument(), "formula");
      EXPECT_EQ(e.value(), std::optional<std::string>(r.value));
    }
  }
  EXPECT_EQ(run([&] { return paths->getValueForPath(id(inScope.artifactCoordinate.id)); }), FormulaValue(std::int64_t(42)));
  try {
    run([&] { return paths->getValueForPath(id(broken.artifactCoordinate.id)); });
    ADD_FAILURE() << "a formula with errors has no value";
  } catch (const FormulaUnresolvedException& e) {
    EXPECT_EQ(e.errors().size(), 1u);
  }
  struct Check {
    FormulaPath path;
    bool editing;
    std::optional<std::string> message;
  };
  for (const auto& c : std::vector<Check>{
           {{}, false, "Path is empty"},
           {{id(inScope.artifactCoordinate.id)[0], id(inScope.artifactCoordinate.id)[0]}, false, "Path is too long"},
           {id(outside.artifactCoordinate.id), true, "Formula not found"},
           {id(outside.artifactCoordinate.id), false, std::nullopt},
           {id(documents.at(101).id), false, "Formula not found"},
           {id(inScope.artifactCoordinate.id), true, std::nullopt}}) {
    EXPECT_EQ(run([&] { return paths->validatePath(c.path, c.editing); }), c.message);
  }
  std::map<Tsid, Tsid> moved{{inScope.artifactCoordinate.id, Tsid(77)}};
  EXPECT_EQ(text(run([&] { return paths->replaceTsidPathComponents(id(inScope.artifactCoordinate.id), moved); })),
            text(id(Tsid(77))));
  EXPECT_EQ(text(run([&] { return paths->replaceTsidPathComponents(id(outside.artifactCoordinate.id), {}); })),
            text(id(outside.artifactCoordinate.id)));

  auto empty = std::make_shared<FormulaDataReferencePathResolver>(service, std::vector<Tsid>{}, TextsSource{});
  EXPECT_TRUE(run([&] { return empty->supportedInitialPaths(); }).empty());
  EXPECT_EQ(failureOf([&] { run([&] { return empty->resolveToTsidPath(name("Fórmula total"), {}, true, nullptr); }); }),
            "Formula not found in scope");

  // Changes only: nothing at subscription, then a value and a name event when the formula changes.
  std::vector<std::string> events;
  platform::async::StreamSubscription sub;
  {
    platform::async::Loop::Scope scope(host.loop);
    sub = paths->watchPathComponent(id(inScope.artifactCoordinate.id)).listen([&](PathResolverEventPtr e) {
      events.push_back(dynamic_cast<const core::UpdatedValueEvent*>(e.get()) ? "value" : "name");
    });
  }
  settle();
  EXPECT_TRUE(events.empty());
  run([&] { return service->updateFormula(inScope.artifactCoordinate.id, {}, "=3"); });
  ASSERT_TRUE(pumpUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(std::count(events.begin(), events.end(), "value"), 1) << ::testing::PrintToString(events);
  platform::async::Loop::Scope scope(host.loop);
  sub.cancel().ignore();
}

TEST_F(FormulaAdapters, RegistrationPutsThePublicServiceAndTheResolversInTheMainLocator) {
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  auto own = registerServices(locator);
  EXPECT_EQ(flowsLocator(locator), own);
  auto service = locator.get<FormulaService>();
  EXPECT_TRUE(std::dynamic_pointer_cast<FormulaServicePublic>(service));
  EXPECT_EQ(std::dynamic_pointer_cast<FormulaService>(locator.get<core::BaseService>("service-flows")), service);
  EXPECT_EQ(std::dynamic_pointer_cast<FormulaService>(locator.get<core::BaseServiceWithArtifacts>("service-flows")),
            service);
  EXPECT_TRUE(std::dynamic_pointer_cast<FormulaServicePublic>(
      locator.get<core::ArtifactSubtypeResolver>("artifact_subtype_resolver-flows")));
  EXPECT_TRUE(std::dynamic_pointer_cast<FormulaVirtualColumnResolver>(
      locator.get<ds::VirtualColumnResolver>("FormulaVirtualColumnResolver")));
  EXPECT_TRUE(std::dynamic_pointer_cast<FormulaDynamicFilterResolver>(
      locator.get<ds::DynamicFilterResolver>("formula_filter_resolver")));
  EXPECT_TRUE(own->get<FormulaServicePrivate>());
  EXPECT_TRUE(own->get<FormulaRepository>());
  EXPECT_EQ(own->get<FormulaResolutionOrchestrator>(), service->orchestrator());
  // A formula view of another module gets its services from the module's locator.
  TempDir prefsDir;
  auto preferences = std::make_shared<FormulaPreferencesManager>(
      std::make_shared<core::UserPreferences>(platform::prefs::PreferencesStore::forFile(prefsDir.path() / "p.json")));
  const auto view = formulaViewServices(*own, preferences);
  EXPECT_EQ(view.orchestrator, service->orchestrator());
  EXPECT_EQ(view.formulas, own->get<FormulaServicePublic>());
  EXPECT_EQ(view.preferences, preferences);
  ASSERT_TRUE(view.texts);
  EXPECT_EQ(view.texts().localeName(), "en");
  EXPECT_EQ(service->getModuleShortName(core::Locale("pt", "BR")), "Fluxos");
  EXPECT_EQ(service->getModuleShortName(core::Locale("en")), "Flows");
  EXPECT_EQ(service->handledArtifactTypes(), std::vector<std::string>{"formula"});
}

TEST_F(FormulaAdapters, ThePackagesRegistrationMakesItsTextsKnownInEnglishAndPortugueseOnly) {
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  auto own = registerPackage(locator);
  EXPECT_EQ(flowsLocator(locator), own);
  EXPECT_TRUE(locator.get<FormulaService>()) << "the services follow the texts";
  auto names = core::LocatorRegistry::getAllByType<core::Localization>(locator);
  ASSERT_TRUE(names);
  EXPECT_NE(std::find(names->begin(), names->end(), "FlowsLocalizations"), names->end());
  auto record = locator.get<core::Localization>("FlowsLocalizations");
  EXPECT_EQ(record->name, "FlowsLocalizations");
  ASSERT_TRUE(record->delegate);
  EXPECT_FALSE(record->delegate->shouldReload());
  struct Case {
    core::Locale locale;
    std::string language;  // empty: refused
  };
  const std::vector<Case> cases{{core::Locale("pt", "BR"), "pt"},
                                {core::Locale("pt", "PT"), "pt"},
                                {core::Locale("en", "US"), "en"},
                                {core::Locale("en", "GB"), "en"},
                                {core::Locale("es"), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(core::localeToString(c.locale));
    EXPECT_EQ(record->delegate->isSupported(c.locale), !c.language.empty());
    if (c.language.empty()) {
      const auto failure = failureOf([&] { run([&] { return record->delegate->loadErased(c.locale); }); });
      EXPECT_EQ(failure.rfind("FlowsLocalizations.delegate failed to load unsupported locale", 0), 0u) << failure;
      EXPECT_NE(failure.find("es"), std::string::npos) << "it names the locale";
      continue;
    }
    auto loaded = run([&] { return record->delegate->loadErased(c.locale); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<const FlowsLocalizations*>(loaded.get())->localeName(), c.language);
  }
}

TEST_F(FormulaAdapters, AWindowsRegistrationServesFormulaPathsAndVirtualColumnsToOtherModules) {
  // The window as the start-up leaves it: its database, broker, references and data sources in the main locator.
  persistence::locatorPersistence(locator)->registerSingleton<persistence::DatabaseConnections>(host.connections);
  locator.registerSingleton<core::EventBroker>(host.broker);
  locator.registerSingleton<artifacts_references::ReferencesService>(references);
  auto sources = std::make_shared<testing::FakeDataSources>();
  auto tables = std::make_shared<testing::FakeDataSource>(ds::kDynamicTablesDataSourceName);
  auto view = std::make_shared<testing::FakeDataView>();
  tables->views[Tsid(600)] = view;
  sources->sources = {tables};
  locator.registerSingleton<ds::DataSourceService>(sources);
  run([&] {
    registerServices(locator);
    return Future<void>::value();
  });
  auto formulas = locator.get<FormulaService>();
  auto total = run([&] { return formulas->createFormula({}, "=40 + 2"); });
  ASSERT_TRUE(total);
  run([&] { return formulas->renameFormula(total->artifactCoordinate.id, "Total"); });

  // A module holding formulas makes its path resolver through the factory the window registered.
  ASSERT_TRUE(locator.isRegistered<FormulaPathResolverFactory>());
  auto factory = locator.get<FormulaPathResolverFactory>();
  auto inScope = factory->create({total->artifactCoordinate.id});
  auto elsewhere = factory->create({});
  const FormulaPath byName{testing::named("Total")};
  auto byId = run([&] { return inScope->resolveToTsidPath(byName, {}, true, nullptr); });
  EXPECT_EQ(DataReference{byId}.toFormulaString(), "ac_id:" + total->artifactCoordinate.id.toDecimal());
  EXPECT_EQ(run([&] { return inScope->getValueForPath(byId); }), FormulaValue(std::int64_t(42)));
  EXPECT_EQ(run([&] { return inScope->supportedInitialPaths(); }).size(), 1u);
  EXPECT_EQ(failureOf([&] { run([&] { return elsewhere->resolveToTsidPath(byName, {}, true, nullptr); }); }),
            "Formula not found in scope");

  // Virtual columns reach the window's data sources; a new column is computed by a resolver of its own, an edited
  // one by the registered resolver.
  auto made = run([&] {
    return formulas->createVirtualColumn("Points", ds::kDynamicTablesDataSourceName, Tsid(600), "=3", Tsid(8));
  });
  ASSERT_EQ(view->created.size(), 1u);
  auto registered = locator.get<ds::VirtualColumnResolver>(ds::kFormulaVirtualColumnResolverName);
  EXPECT_TRUE(std::dynamic_pointer_cast<FormulaVirtualColumnResolver>(view->created[0].resolver));
  EXPECT_NE(view->created[0].resolver, registered);
  EXPECT_EQ(run([&] { return view->created[0].resolver->resolve(made.formula.artifactCoordinate.id); }),
            (std::vector<ds::VirtualColumnResult>{{ds::VirtualColumnValue{ColumnType::number, DynamicValue(std::int64_t(3))}}}));
  run([&] {
    return formulas->updateVirtualColumn(Tsid(600), made.column->id, ds::kDynamicTablesDataSourceName, "Score",
                                         std::nullopt);
  });
  ASSERT_EQ(view->edited.size(), 1u);
  EXPECT_EQ(view->edited[0].second.resolver, registered);
  EXPECT_EQ(view->closes, 2);
}

}  // namespace
}  // namespace veltra::flows
