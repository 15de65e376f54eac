// Feature synchronisation listeners on a real broker: reference counts, filters, one reload per database
// update, pause and resume, and updates whose feature closed or reopened while they were handled.

#include "veltra/persistence/sync_controller/synchronization_event_listener_mixin.h"

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence {

enum class TestFeatures { manageFoldersHierarchies, templates };
enum class TestElements { all, folder, divider };

template <>
struct SynchronizationFeatureMixin<TestFeatures> {
  using UpdatedElementType = TestElements;
  static constexpr const char* enumName = "TestFeatures";
  static std::string valueName(TestFeatures f) {
    return f == TestFeatures::manageFoldersHierarchies ? "manageFoldersHierarchies" : "templates";
  }
  static std::vector<SynchronizationEventConfiguration<TestElements>> synchronizationEventConfigurations(
      TestFeatures f) {
    if (f == TestFeatures::manageFoldersHierarchies) {
      return {{"dossier__" + featureName(f) + "__folders_changes", std::string("dossier"),
               std::set<SchemaEntity>{SchemaEntity::dossierFolder}, true, TestElements::folder},
              {"dossier__" + featureName(f) + "__dividers_changes", std::nullopt,
               std::set<SchemaEntity>{SchemaEntity::dossierDivider}, false, TestElements::divider}};
    }
    return {{"dossier__templates__changes", std::string("document_manager"), std::nullopt, true, TestElements::all}};
  }
};

namespace {

namespace async = platform::async;
using Ids = std::map<TestElements, std::set<Tsid>>;

struct Call {
  TestFeatures feature;
  TestElements type;
  std::optional<Ids> ids;
  std::optional<TableUpdateEventData> data;
};

// A host whose reload emits "<feature>:<n>", after a gate when the test sets one.
class TestHost final : public SynchronizationEventListenerMixin<TestFeatures, std::string> {
 public:
  explicit TestHost(std::shared_ptr<core::EventBroker> broker) : SynchronizationEventListenerMixin(std::move(broker)) {}

  std::vector<Call> calls;
  std::optional<async::Completer<void>> gate;
  bool fail = false;

 protected:
  std::string moduleName() const override { return "dossier"; }
  Future<void> handleFeatureUpdate(TestFeatures feature, TestElements type, std::optional<Ids> ids,
                                   std::optional<TableUpdateEventData> data) override {
    calls.push_back(Call{feature, type, ids, data});
    return reload(this, feature, calls.size(), gate ? std::optional<Future<void>>(gate->future()) : std::nullopt, fail);
  }

 private:
  static Future<void> reload(TestHost* self, TestFeatures feature, std::size_t n, std::optional<Future<void>> wait,
                             bool fail) {
    if (wait) co_await *wait;
    if (fail) throw std::runtime_error("reload failed");
    self->getFeatureController(feature).add(featureName(feature) + ":" + std::to_string(n));
  }
};

struct FeatureListenersTest : async::testing::LoopFixture {
  FeatureListenersTest() { platform::logging::LogHub::instance().setLevel(platform::logging::Level::ALL); }
  ~FeatureListenersTest() override { platform::logging::LogHub::instance().setLevel(platform::logging::Level::INFO); }

  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  std::unique_ptr<TestHost> host = std::make_unique<TestHost>(broker);

  void tableUpdate(const std::string& table, std::optional<std::vector<Tsid>> artifacts = std::nullopt) {
    broker->publish<TableUpdateEvent>(
        TableUpdateEventData::forTable(table, TableUpdateAction::update, {{"id", Tsid(1)}}, std::move(artifacts)));
    loop.runUntilIdle();
  }
  void databaseUpdate() {
    broker->publish<core::DatabaseUpdateEvent>();
    loop.runUntilIdle();
  }
  // What a feature's stream delivers while listened to.
  struct Received {
    std::shared_ptr<std::vector<std::string>> values = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    async::StreamSubscription subscription;
  };
  Received listen(TestFeatures f) {
    Received r;
    auto values = r.values;
    auto done = r.done;
    r.subscription = host->getFeatureStream(f).listen([values](std::string v) { values->push_back(std::move(v)); },
                                                       nullptr, [done] { *done = true; });
    return r;
  }
  // Whether the broker still holds a subscriber under the name (subscribing again would then fail).
  bool subscribed(const std::string& name) {
    try {
      broker->subscribe("dossier", name).listen([](core::EventPtr) {}).cancel().ignore();
    } catch (const core::SubscriberAlreadyRegistered&) {
      return true;
    }
    broker->unsubscribe("dossier", name);
    return false;
  }
};

const TestFeatures kFolders = TestFeatures::manageFoldersHierarchies;
const std::string kFoldersName = "dossier__manage_folders_hierarchies__folders_changes";
const std::string kDividersName = "dossier__manage_folders_hierarchies__dividers_changes";

TEST_F(FeatureListenersTest, OneSetOfListenersAndOneStreamLiveUntilTheLastClosing) {
  EXPECT_EQ(featureName(kFolders), "manage_folders_hierarchies");
  EXPECT_EQ(synchronizationEventConfigurationsNames(kFolders), (std::vector<std::string>{kFoldersName, kDividersName}));
  try {
    host->getFeatureStream(kFolders);
    ADD_FAILURE() << "a feature never opened has no stream";
  } catch (const FeatureNotInitializedException& e) {
    EXPECT_STREQ(e.what(), "Feature TestFeatures.manageFoldersHierarchies has not been initialized.");
  }
  EXPECT_THROW(host->getFeatureController(kFolders), FeatureNotInitializedException);

  host->initSynchronizationEventListenersForFeature(kFolders, Ids{{TestElements::folder, {Tsid(10)}}});
  host->initSynchronizationEventListenersForFeature(kFolders, Ids{{TestElements::folder, {Tsid(99)}}});
  EXPECT_EQ(host->referenceCount(kFolders), 2);
  auto received = listen(kFolders);

  // The second opening's identifiers are not used: only artifact 10 passes the folder listener.
  tableUpdate("dossier__folder", std::vector<Tsid>{Tsid(99)});
  EXPECT_TRUE(host->calls.empty());
  tableUpdate("dossier__folder", std::vector<Tsid>{Tsid(10), Tsid(11)});
  ASSERT_EQ(host->calls.size(), 1u);
  EXPECT_EQ(host->calls[0].type, TestElements::folder);
  EXPECT_EQ(host->calls[0].ids, (Ids{{TestElements::folder, {Tsid(10)}}})) << "the identifiers given at opening";
  EXPECT_EQ(*received.values, std::vector<std::string>{"manage_folders_hierarchies:1"});

  host->closeSynchronizationEventListenersForFeature(kFolders);
  EXPECT_TRUE(subscribed(kFoldersName));
  tableUpdate("dossier__divider");
  EXPECT_EQ(host->calls.size(), 2u);
  EXPECT_FALSE(*received.done);

  host->closeSynchronizationEventListenersForFeature(kFolders);
  loop.runUntilIdle();
  EXPECT_TRUE(*received.done);
  EXPECT_FALSE(subscribed(kFoldersName));
  EXPECT_FALSE(subscribed(kDividersName));
  tableUpdate("dossier__divider");
  EXPECT_EQ(host->calls.size(), 2u);
  EXPECT_THROW(host->getFeatureStream(kFolders), FeatureNotInitializedException);
  host->closeSynchronizationEventListenersForFeature(kFolders);
  EXPECT_EQ(host->referenceCount(kFolders), 0);

  // Opened again: new listeners, a new stream.
  host->initSynchronizationEventListenersForFeature(kFolders);
  auto again = listen(kFolders);
  tableUpdate("dossier__folder", std::vector<Tsid>{Tsid(99)});
  EXPECT_EQ(host->calls.size(), 3u) << "no identifiers given: no narrowing";
  EXPECT_EQ(host->calls.back().ids, (Ids{{TestElements::folder, {Tsid(99)}}})) << "the event's identifiers";
  EXPECT_EQ(*again.values, std::vector<std::string>{"manage_folders_hierarchies:3"});
  host->closeSynchronizationEventListenersForFeature(kFolders);
}

TEST_F(FeatureListenersTest, TableUpdatesPassByModuleEntityAndArtifact) {
  host->initSynchronizationEventListenersForFeature(kFolders, Ids{{TestElements::all, {Tsid(5)}}});
  host->initSynchronizationEventListenersForFeature(TestFeatures::templates, Ids{{TestElements::folder, {Tsid(7)}}});
  struct Case {
    const char* name;
    std::string table;
    std::optional<std::vector<Tsid>> artifacts;
    std::vector<std::pair<TestFeatures, TestElements>> expected;
  };
  std::vector<Case> cases{
      {"another module's table", "tags__tags", std::nullopt, {}},
      {"the module's table outside the entities", "dossier__folder_to_artifacts", std::nullopt, {}},
      {"a folder of another artifact", "dossier__folder", std::vector<Tsid>{Tsid(6)}, {}},
      // No identifier of the type: those given for `all` narrow the folder listener.
      {"a folder of the artifact", "dossier__folder", std::vector<Tsid>{Tsid(5)}, {{kFolders, TestElements::folder}}},
      {"a folder without artifacts", "dossier__folder", std::nullopt, {{kFolders, TestElements::folder}}},
      {"a divider: no artifact filter", "dossier__divider", std::vector<Tsid>{Tsid(6)}, {{kFolders, TestElements::divider}}},
      // The templates configuration narrows by `all` only, and it was given `folder` identifiers.
      {"a template of any artifact", "document_manager__free_documents", std::vector<Tsid>{Tsid(8)},
       {{TestFeatures::templates, TestElements::all}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host->calls.clear();
    tableUpdate(c.table, c.artifacts);
    std::vector<std::pair<TestFeatures, TestElements>> got;
    for (const auto& call : host->calls) {
      got.emplace_back(call.feature, call.type);
      ASSERT_TRUE(call.data);
      EXPECT_EQ(call.data->tableName, c.table);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FeatureListenersTest, ADatabaseUpdateReloadsEachOpenFeatureOnce) {
  host->initSynchronizationEventListenersForFeature(kFolders, Ids{{TestElements::folder, {Tsid(3)}}});
  host->initSynchronizationEventListenersForFeature(TestFeatures::templates);
  databaseUpdate();
  ASSERT_EQ(host->calls.size(), 2u);
  std::map<TestFeatures, Call> byFeature;
  for (const auto& c : host->calls) byFeature.emplace(c.feature, c);
  ASSERT_EQ(byFeature.size(), 2u);
  for (const auto& [feature, call] : byFeature) {
    EXPECT_EQ(call.type, TestElements::all);
    EXPECT_FALSE(call.data.has_value());
  }
  EXPECT_EQ(byFeature.at(kFolders).ids, (Ids{{TestElements::folder, {Tsid(3)}}}));
  EXPECT_FALSE(byFeature.at(TestFeatures::templates).ids.has_value());
  host->closeSynchronizationEventListenersForFeature(kFolders);
  host->closeSynchronizationEventListenersForFeature(TestFeatures::templates);
}

TEST_F(FeatureListenersTest, PausedListenersLoseTheirEventsAndResumeWithTheNextOne) {
  host->initSynchronizationEventListenersForFeature(kFolders);
  host->initSynchronizationEventListenersForFeature(TestFeatures::templates);
  host->pauseSynchronizationEventListenersForFeature(kFolders);
  tableUpdate("dossier__folder");
  databaseUpdate();
  ASSERT_EQ(host->calls.size(), 1u) << "only the templates feature heard the database update";
  EXPECT_EQ(host->calls[0].feature, TestFeatures::templates);
  host->resumeSynchronizationEventListenersForFeature(kFolders);
  EXPECT_EQ(host->calls.size(), 1u) << "nothing is replayed";
  EXPECT_EQ(host->referenceCount(kFolders), 1);
  tableUpdate("dossier__folder");
  ASSERT_EQ(host->calls.size(), 2u);
  EXPECT_EQ(host->calls[1].feature, kFolders);
  host->closeSynchronizationEventListenersForFeature(kFolders);
  host->closeSynchronizationEventListenersForFeature(TestFeatures::templates);
}

TEST_F(FeatureListenersTest, AnUpdateWhoseFeatureClosedOrReopenedMeanwhileReachesNoStream) {
  std::vector<std::string> fine;
  auto id = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName == "SynchronizationEventListenerMixin") fine.push_back(r.message);
  });

  // Closed while the reload waits: the emission goes to the sink, and nothing fails.
  host->initSynchronizationEventListenersForFeature(kFolders);
  auto first = listen(kFolders);
  host->gate.emplace();
  tableUpdate("dossier__folder");
  ASSERT_EQ(host->calls.size(), 1u);
  host->closeSynchronizationEventListenersForFeature(kFolders);
  host->gate->complete();
  loop.runUntilIdle();
  EXPECT_TRUE(first.values->empty());
  ASSERT_EQ(fine.size(), 1u);
  EXPECT_EQ(fine[0],
            "dossier: dropping a late update for TestFeatures.manageFoldersHierarchies, which closed or reopened "
            "during its handling");

  // Closed and opened again while it waits: the new stream does not get the stale update, a fresh one does.
  host->initSynchronizationEventListenersForFeature(kFolders);
  host->gate.emplace();
  tableUpdate("dossier__folder");
  auto stale = std::move(*host->gate);
  host->gate.reset();
  host->closeSynchronizationEventListenersForFeature(kFolders);
  host->initSynchronizationEventListenersForFeature(kFolders);
  auto second = listen(kFolders);
  stale.complete();
  loop.runUntilIdle();
  EXPECT_TRUE(second.values->empty());
  EXPECT_EQ(fine.size(), 2u);
  tableUpdate("dossier__folder");
  EXPECT_EQ(*second.values, std::vector<std::string>{"manage_folders_hierarchies:3"});
  host->closeSynchronizationEventListenersForFeature(kFolders);
  platform::logging::LogHub::instance().removeListener(id);
}

TEST_F(FeatureListenersTest, AFailedReloadReachesTheUncaughtHandlerAndTheListenerGoesOn) {
  std::vector<std::string> uncaught;
  async::Zone::setRootErrorHandler([&](std::exception_ptr e) { uncaught.push_back(platform::logging::errorText(e)); });
  host->initSynchronizationEventListenersForFeature(kFolders);
  auto received = listen(kFolders);
  host->fail = true;
  tableUpdate("dossier__folder");
  EXPECT_EQ(uncaught, std::vector<std::string>{"reload failed"});
  host->fail = false;
  tableUpdate("dossier__folder");
  EXPECT_EQ(*received.values, std::vector<std::string>{"manage_folders_hierarchies:2"});
  host->closeSynchronizationEventListenersForFeature(kFolders);
  async::testing::failOnUnhandledErrors();
}

TEST_F(FeatureListenersTest, AnOpeningRefusedByTheBrokerLeavesNothingBehind) {
  auto taken = broker->subscribe("dossier", kDividersName).listen([](core::EventPtr) {});
  EXPECT_THROW(host->initSynchronizationEventListenersForFeature(kFolders), core::SubscriberAlreadyRegistered);
  EXPECT_EQ(host->referenceCount(kFolders), 0);
  EXPECT_THROW(host->getFeatureStream(kFolders), FeatureNotInitializedException);
  EXPECT_FALSE(subscribed(kFoldersName)) << "the listener made before the refusal is gone";
  taken.cancel().ignore();
  broker->unsubscribe("dossier", kDividersName);
  host->initSynchronizationEventListenersForFeature(kFolders);
  tableUpdate("dossier__divider");
  EXPECT_EQ(host->calls.size(), 1u);
  host->closeSynchronizationEventListenersForFeature(kFolders);
}

}  // namespace
}  // namespace veltra::persistence
