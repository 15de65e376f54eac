// The designer feature's synchronisation listeners over a real database file and broker: which change reloads
// what, one full reload per database update, reference-counted start and stop, reloads published in the order
// the changes arrived; and the module's registration.

#include "fixed_locale.h"
#include "service_fixture.h"

#include <veltra/core/shared/l10n/localization.h>
#include <veltra/core/shared/services/locator_registry.h>
#include <veltra/persistence/sync_controller/table_update_event.h>
#include <veltra/platform/router/router.h>

#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/dynamic_database_manager/designer/graph_positions.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"
#include "veltra/dynamic_database_manager/dynamic_tables_private_service.h"

namespace veltra::dynamic_database_manager {
namespace {

using namespace test_support;
using Update = DynamicDatabaseManagerSynchronizationUpdateEvent;
const auto kFeature = DynamicDatabaseManagerFeatures::dynamicDatabaseManager;

// The fields an update carries, in declaration order.
std::string filled(const Update& u) {
  std::string out;
  auto add = [&out](bool present, const char* name) {
    if (present) out += (out.empty() ? "" : ",") + std::string(name);
  };
  add(u.allTables.has_value(), "allTables");
  add(u.tables.has_value(), "tables");
  add(u.columns.has_value(), "columns");
  add(u.relations.has_value(), "relations");
  add(u.multipleOptions.has_value(), "multipleOptions");
  add(u.multipleOptionsMapping.has_value(), "multipleOptionsMapping");
  add(u.tablesHaveRows.has_value(), "tablesHaveRows");
  add(u.columnReferences.has_value(), "columnReferences");
  return out;
}

class SyncListenerTest : public OptionSetsServiceTest {
 protected:
  ~SyncListenerTest() override {
    platform::async::Loop::Scope scope(host.loop);
    while (ddm->referenceCount(kFeature) > 0) ddm->closeSynchronizationEventListenersForFeature(kFeature);
  }
  void start() {
    platform::async::Loop::Scope scope(host.loop);
    ddm->initSynchronizationEventListenersForFeature(kFeature);
  }
  void stop() {
    platform::async::Loop::Scope scope(host.loop);
    ddm->closeSynchronizationEventListenersForFeature(kFeature);
  }
  void changed(const std::string& table) {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<persistence::TableUpdateEvent>(
        persistence::TableUpdateEventData::forTable(table, persistence::TableUpdateAction::update, {{"id", Tsid(1)}}));
  }
  void databaseUpdated() {
    platform::async::Loop::Scope scope(host.loop);
    host.broker->publish<core::DatabaseUpdateEvent>();
  }
  // Runs the window until nothing more happens.
  void settle() {
    settleFor(50);
  }

  std::shared_ptr<DynamicTablesPrivateService> ddm =
      std::make_shared<DynamicTablesPrivateService>(service->repository(), host.broker, std::function<bool()>{}, references);
};

TEST_F(SyncListenerTest, EachChangeReloadsWhatItTouches) {
  const Tsid clubs = table();
  const Tsid name = textColumn(clubs, "name");
  run([&] { return service->repository()->manager()->insertRowIntoOneTable(kTable, std::nullopt, {}, false); });
  start();
  struct Case {
    std::string table;  // empty: a database update
    std::vector<std::string> updates;
  };
  const std::string everything = "allTables,tables,columns,relations,multipleOptions,multipleOptionsMapping,tablesHaveRows";
  const std::vector<Case> cases = {
      {"dynamic_database__dynamic_multiple_options", {"multipleOptions"}},
      {"dynamic_database__dynamic_columns", {"columns,relations"}},
      {"dynamic_database__dynamic_table_foreign_keys", {"relations"}},
      {"dynamic_database__dynamic_relations", {"relations"}},
      {"dynamic_database__dynamic_table_properties", {"columns,relations", "relations"}},
      {"dynamic_database__dynamic_tables", {"allTables,tables,tablesHaveRows"}},
      {"dynamic_database__dynamic_multiple_options_mapping", {"multipleOptionsMapping"}},
      {"dynamic_database__dynamic_references_mapping", {"columnReferences"}},
      {"dynamic_database__dynamic_" + clubs.toDecimal(), {everything}},
      {"", {everything}},
      {"tags__tags", {}},
      {"dynamic_database__dynamic_table_data_views", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table.empty() ? "database update" : c.table);
    auto w = watch<Update>([&] { return ddm->dynamicDatabaseManagerUIStream(); });
    if (c.table.empty()) databaseUpdated();
    else changed(c.table);
    settle();
    std::vector<std::string> got;
    for (const auto& u : *w.values) got.push_back(filled(u));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.updates);
    cancel(w);
    if (c.table.empty()) {
      const auto& u = w.values->front();
      std::set<Tsid> tables;
      for (const auto& t : *u.tables) tables.insert(t.id);
      EXPECT_EQ(tables, (std::set<Tsid>{kTable, clubs}));
      EXPECT_EQ(*u.tablesHaveRows, (std::map<Tsid, bool>{{kTable, true}, {clubs, false}}));
      bool nameSeen = false;
      for (const auto& col : *u.columns) {
        EXPECT_TRUE(tables.count(col.tableId)) << "columns of the active tables only";
        nameSeen = nameSeen || col.id == name;
      }
      EXPECT_TRUE(nameSeen);
    }
  }
}

TEST_F(SyncListenerTest, ListenersLiveUntilTheLastCloseAndTheStreamNeedsThemStarted) {
  try {
    ddm->dynamicDatabaseManagerUIStream();
    ADD_FAILURE() << "a stream before the start";
  } catch (const persistence::FeatureNotInitializedException& e) {
    EXPECT_STREQ(e.what(), "Feature DynamicDatabaseManagerFeatures.dynamicDatabaseManager has not been initialized.");
  }
  start();
  start();
  stop();
  auto w = watch<Update>([&] { return ddm->dynamicDatabaseManagerUIStream(); });
  changed("dynamic_database__dynamic_multiple_options");
  settle();
  EXPECT_EQ(w.values->size(), 1u) << "one close of two leaves them running";
  stop();
  changed("dynamic_database__dynamic_multiple_options");
  settle();
  EXPECT_EQ(w.values->size(), 1u);
  EXPECT_THROW(ddm->dynamicDatabaseManagerUIStream(), persistence::FeatureNotInitializedException);
}

// Holds the first reload until released, to see whether a second one starts meanwhile.
class GatedService final : public DynamicTablesPrivateService {
 public:
  using DynamicTablesPrivateService::DynamicTablesPrivateService;
  Future<Update> reload(UpdatedElementType kind) override {
    ++started;
    auto inner = DynamicTablesPrivateService::reload(kind);
    if (started > 1) return inner;
    return waitThen(gate.future(), std::move(inner));
  }
  static Future<Update> waitThen(Future<void> gate, Future<Update> inner) {
    co_await gate;
    co_return co_await inner;
  }
  int started = 0;
  platform::async::Completer<void> gate;
};

TEST_F(SyncListenerTest, AReloadStartsOnlyAfterThePreviousOnePublished) {
  auto gated = std::make_shared<GatedService>(service->repository(), host.broker, std::function<bool()>{}, references);
  ddm = gated;
  start();
  auto w = watch<Update>([&] { return ddm->dynamicDatabaseManagerUIStream(); });
  changed("dynamic_database__dynamic_tables");
  changed("dynamic_database__dynamic_multiple_options");
  settle();
  EXPECT_EQ(gated->started, 1) << "the second reload waits: its reads could otherwise finish first";
  EXPECT_TRUE(w.values->empty());
  {
    platform::async::Loop::Scope scope(host.loop);
    gated->gate.complete();
  }
  settle();
  EXPECT_EQ(gated->started, 2);
  ASSERT_EQ(w.values->size(), 2u);
  EXPECT_EQ(filled(w.values->at(0)), "allTables,tables,tablesHaveRows");
  EXPECT_EQ(filled(w.values->at(1)), "multipleOptions");
}

TEST(DynamicDatabaseManagerRegistration, OneServiceInBothLocatorsAndTheModuleTexts) {
  platform::locator::Locator main;
  main.registerSingleton<core::EventBroker>(core::makeEventBroker());
  registerPackage(main);
  auto& module = ddmLocator(main);
  EXPECT_EQ(&module, &ddmLocator(main));
  EXPECT_TRUE(module.isRegistered<CircularDependencyDetector>());
  EXPECT_TRUE(module.isRegistered<SingleForeignKeyLocationResolver>());
  EXPECT_TRUE(module.isRegistered<DynamicTablesRepository>());
  EXPECT_TRUE(module.isRegistered<MultipleOptionsQueryService>());
  EXPECT_TRUE(module.isRegistered<GraphNodePositionsService>());
  auto base = main.get<core::BaseService>(DynamicTablesPrivateService::serviceName);
  EXPECT_EQ(base->moduleName(), "dynamic_database");
  EXPECT_EQ(base->getModuleShortName(core::Locale("pt", "PT")), "Base de dados");
  EXPECT_EQ(base->getModuleShortName(core::Locale("en", "GB")), "Database");
  bool texts = false;
  for (const auto& l : main.getAll<core::Localization>()) texts = texts || l->name == "DynamicDatabaseManagerLocalizations";
  EXPECT_TRUE(texts);
  bool page = false;
  for (const auto& list : main.getAll<platform::router::RouteList>())
    for (const auto& route : *list)
      page = page || (route.path == kDynamicDatabaseManagerRoutePath && route.name == kDynamicDatabaseManagerRouteName &&
                      route.builder);
  EXPECT_TRUE(page) << "the designer's page is routed";
  // Its table details as its child route, and a new table's details beside it.
  auto lists = main.getAll<platform::router::RouteList>();
  ASSERT_EQ(lists.size(), 1u);
  const auto router = platform::router::Router::create(*lists.front());
  EXPECT_EQ(router->namedLocation(kDetailsRouteName), "/dynamic-database-manager/details");
  EXPECT_EQ(router->namedLocation("dynamic_database-details"), router->namedLocation(kDetailsRouteName));
  EXPECT_EQ(router->namedLocation("dynamic_database-create-table"), "/create-table");
  EXPECT_TRUE(router->match("/dynamic-database-manager/details").route().builder);
  EXPECT_TRUE(router->match("/create-table").route().builder);

  // The rail entry leads to that page; its label follows the application's language, English before one is set.
  const auto names = core::LocatorRegistry::getAllByType<core::NavigationRailEntry>(main);
  ASSERT_EQ(names, std::optional<std::vector<std::string>>(std::vector<std::string>{"dynamicDatabaseManager"}));
  auto entry = [&] {
    return *main.getWithParams<core::NavigationRailEntry, core::LocatorViewContext, std::any>(nullptr, {},
                                                                                              "dynamicDatabaseManager");
  };
  const auto english = entry();
  EXPECT_EQ(english.routeName, kDynamicDatabaseManagerRouteName);
  EXPECT_EQ(english.routeName, "dynamic_database-dynamic-database-manager");
  EXPECT_EQ(english.order, 7);
  EXPECT_EQ(english.type, core::NavigationRailEntryType::menu);
  EXPECT_TRUE(core::showsInRail(english));
  EXPECT_EQ(english.label, std::optional<std::string>("Database"));
  EXPECT_EQ(english.icon, (core::IconData{0xF8EE, core::kOutlinedSymbolsFont, std::nullopt}));
  EXPECT_EQ(english.selectedIcon, (core::IconData{0xF8EE, core::kFilledSymbolsFont, std::nullopt}));
  auto configurations = std::make_shared<test_support::FixedLocale>(core::Locale("pt", "PT"));
  main.registerSingleton<core::AppConfigurations>(configurations);
  EXPECT_EQ(entry().label, std::optional<std::string>("Base de dados"));
  configurations->setLocale(core::Locale("en", "US"));
  EXPECT_EQ(entry().label, std::optional<std::string>("Database"));
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
