// The registry of data sources, default view names over both kinds of stored view, and the synchronisation
// listener's filters and pause.

#include <gtest/gtest.h>

#include "schema_source.h"
#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/daos/persistence/derived_data_view_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::persistence::data_sources::testing {
namespace {

using platform::async::testing::LoopFixture;

TEST(DefaultViewNameTest, TakesTheNextFreeNumberOfTheArtifactsOwnViews) {
  std::vector<DataViewNameAndCreator> records{
      {Tsid(1), "Players-1"}, {Tsid(1), "Players-3"}, {Tsid(1), "Players team"}, {Tsid(1), "Players-2b"},
      {Tsid(2), "Players-9"}, {Tsid(1), "Teams-1"},   {Tsid(1), "Player-7"},
  };
  struct Case {
    const char* prefix;
    std::int64_t artifact;
    const char* expected;
  };
  for (const auto& c : std::vector<Case>{
           {"Players", 1, "Players-4"},  // after a deletion left 1 and 3, not a second "Players-3"
           {"Players", 2, "Players-10"},
           {"Players", 3, "Players-1"},
           {"Teams", 1, "Teams-2"},
           {"Play", 1, "Play-1"},  // names that merely start with the prefix do not count
       }) {
    EXPECT_EQ(defaultDataViewName(records, c.prefix, Tsid(c.artifact)), c.expected) << c.prefix << c.artifact;
  }
  EXPECT_EQ(copyPrefixOf("Players-4"), "Players");
  EXPECT_EQ(copyPrefixOf("Season-2024-3"), "Season");
  EXPECT_EQ(copyPrefixOf("Plain"), "Plain");
}

class DefaultViewNameStoreTest : public persistence::testing::DaoTest {};

TEST_F(DefaultViewNameStoreTest, CountsActiveViewsOfBothKinds) {
  auto derived = [](std::string name, std::int64_t artifact) {
    DerivedDataViewValues v;
    v.name = std::move(name);
    v.ownerId = Tsid(7);
    v.createdByArtifactCoordinateId = Tsid(artifact);
    v.baseDataViewArtifactCoordinateId = Tsid(90);
    return v;
  };
  auto dynamic = [](std::string name, std::int64_t artifact) {
    DynamicDataViewValues v;
    v.name = std::move(name);
    v.ownerId = Tsid(7);
    v.createdByArtifactCoordinateId = Tsid(artifact);
    return v;
  };
  transaction<DataViewsDao>([dynamic](auto dao) -> Future<void> {
    co_await dao->createDynamicTableDataView(Tsid(1), dynamic("Players-1", 70));
    co_await dao->createDynamicTableDataView(Tsid(2), dynamic("Players-5", 70));
    co_await dao->softDeleteDynamicTableDataView(Tsid(2));
  });
  transaction<DerivedDataViewDao>([derived](auto dao) -> Future<void> {
    co_await dao->createDerivedDataView(Tsid(1), derived("Players-2", 70));
    co_await dao->createDerivedDataView(Tsid(2), derived("Players-8", 71));
  });
  auto repository = std::make_shared<DataSourcesRepository>(host.unlogged);
  auto records = inWindow(host, all(), [&] { return repository->getAllDataViewsNamesAndCreatedByArtifactCoordinateId(); });
  EXPECT_EQ(records, (std::vector<DataViewNameAndCreator>{{Tsid(70), "Players-1"}, {Tsid(70), "Players-2"},
                                                          {Tsid(71), "Players-8"}}));
  auto name = inWindow(host, all(), [&] { return DataSource::getDefaultDataViewNameForPrefix(repository, "Players", Tsid(70)); });
  EXPECT_EQ(name, "Players-3") << "the soft-deleted Players-5 does not count";
}

TEST(DataSourceServiceTest, CollectsTheLocatorsSourcesOnceByName) {
  platform::locator::Locator locator;
  locator.setAllowMultipleUnnamed(true);
  auto first = std::make_shared<SchemaSource>("alpha", "dynamic_database");
  auto second = std::make_shared<SchemaSource>("beta", "document_manager");
  auto replacing = std::make_shared<SchemaSource>("alpha", "dynamic_database");
  auto third = std::make_shared<SchemaSource>("gamma", "dynamic_database");
  locator.registerSingleton<DataSource>(first);
  locator.registerLazySingleton<DataSource>([second] { return second; }, "b");
  locator.registerSingleton<DataSource>(replacing, "a2");
  locator.registerSingleton<DataSource>(third, "c");
  DataSourceServiceImp service(locator);

  EXPECT_EQ(service.getDataSource("alpha"), replacing);
  auto all = service.getAllDataSources();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].first, "dynamic_database");
  EXPECT_EQ(all[0].second, (std::vector<DataSourcePtr>{replacing, third})) << "the later alpha keeps alpha's place";
  EXPECT_EQ(all[1].second, std::vector<DataSourcePtr>{second});
  EXPECT_EQ(service.getDataSourcesByModule("dynamic_database"), (std::vector<DataSourcePtr>{replacing, third}));
  EXPECT_THROW(service.getDataSource("delta"), DataSourceStateError);

  locator.registerSingleton<DataSource>(std::make_shared<SchemaSource>("delta"), "d");
  EXPECT_THROW(service.getDataSource("delta"), DataSourceStateError) << "sources registered after first use are not seen";

  platform::locator::Locator empty;
  EXPECT_TRUE(DataSourceServiceImp(empty).getAllDataSources().empty());
}

class SynchronizationEventListenerTest : public LoopFixture {
 protected:
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::vector<std::string> seen;

  void update(const std::string& table, std::optional<std::vector<Tsid>> artifacts = std::nullopt) {
    broker->notify(std::make_shared<TableUpdateEvent>(
        TableUpdateEventData::forTable(table, TableUpdateAction::update, {{"id", Tsid(1)}}, std::move(artifacts))));
  }
  std::unique_ptr<SynchronizationEventListener> listen(SynchronizationEventListenerOptions options,
                                                       std::optional<std::set<SchemaEntity>> entities = std::nullopt) {
    return std::make_unique<SynchronizationEventListener>(
        broker, [this](const TableUpdateEventData& d) { seen.push_back(d.tableName); }, std::move(entities), "tests",
        "listener", std::move(options));
  }
};

TEST_F(SynchronizationEventListenerTest, TableUpdatesPassByModuleEntityAndArtifact) {
  SynchronizationEventListenerOptions options;
  options.moduleToListenTo = "persistence";
  options.artifactCoordinateIdsToListenTo = std::set<Tsid>{Tsid(5)};
  auto listener = listen(options, std::set<SchemaEntity>{SchemaEntity::dataViews});
  update("tags__tags");
  update("persistence__derived_data_views", std::vector<Tsid>{Tsid(6)});
  update("persistence__derived_data_views", std::vector<Tsid>{Tsid(6), Tsid(5)});
  update("persistence__derived_data_views");
  update("persistence__derived_data_view_virtual_columns");
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"persistence__derived_data_views", "persistence__derived_data_views"}));
}

TEST_F(SynchronizationEventListenerTest, PausedListenerDropsEventsAndCancelFreesTheName) {
  int modes = 0, databaseUpdates = 0, resumed = 0;
  SynchronizationEventListenerOptions options;
  options.onApplicationModeEvent = [&](const core::ApplicationModeStatus&) { ++modes; };
  options.onDatabaseUpdateEvent = [&] { ++databaseUpdates; };
  auto listener = listen(options);
  EXPECT_THROW(listen({}), core::SubscriberAlreadyRegistered);

  listener->pause();
  update("tags__tags");
  broker->notify(std::make_shared<core::DatabaseUpdateEvent>());
  loop.runUntilIdle();
  listener->resume([&] { ++resumed; });
  listener->resume([&] { ++resumed; });
  EXPECT_EQ(resumed, 1) << "resuming a resumed listener does nothing";
  update("tags__tags");
  broker->notify(std::make_shared<core::DatabaseUpdateEvent>());
  broker->notify(std::make_shared<core::ApplicationModeEvent>(std::make_shared<core::ApplicationModeStatus>()));
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<std::string>{"tags__tags"}) << "dropped events are not replayed";
  EXPECT_EQ(databaseUpdates, 1);
  EXPECT_EQ(modes, 1);

  listener->cancel();
  update("tags__tags");
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_NO_THROW(listen({})) << "the broker forgot the subscriber";
}

}  // namespace
}  // namespace veltra::persistence::data_sources::testing

namespace veltra::persistence::data_sources::testing {
namespace {

class DataSourceRegistrationTest : public platform::async::testing::LoopFixture {};

TEST_F(DataSourceRegistrationTest, ThePackageRegistersTheRegistryOverTheLocatorsSources) {
  platform::locator::Locator main;
  main.registerSingleton<core::EventBroker>(core::makeEventBroker());
  registerPackage(main, {Services::database});
  auto source = std::make_shared<SchemaSource>("alpha", "dynamic_database");
  main.registerSingleton<DataSource>(source);
  EXPECT_EQ(main.get<DataSourceService>()->getDataSource("alpha"), source);
  EXPECT_EQ(main.get<DataSourceService>(), main.get<DataSourceService>());
  EXPECT_TRUE(locatorPersistence(main)->get<DataSourcesRepository>());
  main.reset();
}

}  // namespace
}  // namespace veltra::persistence::data_sources::testing
