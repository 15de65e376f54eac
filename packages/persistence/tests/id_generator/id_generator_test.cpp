// The record identifier generator: when the backend decides an identifier and when it is made here, and the
// node that local identifiers carry after each log-in.

#include "veltra/persistence/id_generator/id_generator.h"

#include "veltra/platform/async/test_support.h"
#include "veltra/persistence/persistence_registration.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::persistence {
namespace {

namespace async = platform::async;

// The node of a local identifier: the bits between the counter and the time.
std::int64_t nodeOf(Tsid id) {
  const int counterBits = platform::tsid::kTsidRandomBits - platform::tsid::kDefaultNodeBits;
  return (id.toLong() >> counterBits) & ((std::int64_t{1} << platform::tsid::kDefaultNodeBits) - 1);
}

struct IdGeneratorTest : async::testing::LoopFixture {
  std::shared_ptr<core::EventBroker> broker = core::makeEventBroker();
  bool offline = false;
  std::int64_t node = 0;
  std::vector<IdentityValues> asked;
  std::optional<std::exception_ptr> backendFailure;
  std::shared_ptr<IdGeneratorImp> ids = IdGeneratorImp::create({
      [this](IdentityValues v) {
        asked.push_back(v);
        if (backendFailure) return Future<Tsid>::error(*backendFailure);
        return Future<Tsid>::value(Tsid(7'000'000'000'000'000'001));
      },
      [this] { return offline; },
      broker,
      [this] { return node; },
  });

  IdentityValues coordinate() {
    IdentityValues v;
    v.table = "references_manager__artifact_coordinates";
    v.add("module", std::string("dossier")).add("artifact_id", std::int64_t(42));
    return v;
  }
  void logIn() {
    broker->publish<core::LoggedInEvent>(Tsid(1));
    loop.runUntilIdle();
  }
};

TEST_F(IdGeneratorTest, TheBackendDecidesOnlyForIdentityRowsWhileOnline) {
  const Tsid backend(7'000'000'000'000'000'001);
  struct Case {
    const char* name;
    bool offline;
    std::optional<IdentityValues> values;
    bool requiresIdentity;
    bool fromBackend;
  };
  std::vector<Case> cases{
      {"no identity values", false, std::nullopt, true, false},
      {"identity not required", false, coordinate(), false, false},
      {"no identity column", false, IdentityValues{"references_manager__artifact_coordinates", {}}, true, false},
      {"offline", true, coordinate(), true, false},
      {"online with identity values", false, coordinate(), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offline = c.offline;
    asked.clear();
    auto id = await(ids->getTsid(c.values, c.requiresIdentity));
    EXPECT_EQ(id == backend, c.fromBackend);
    EXPECT_EQ(asked.size(), c.fromBackend ? 1u : 0u);
  }
  offline = false;
  asked.clear();
  await(ids->getTsid(coordinate()));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].table, "references_manager__artifact_coordinates");
  ASSERT_EQ(asked[0].columns.size(), 2u);
  EXPECT_EQ(asked[0].columns[0].first, "module");

  // Local identifiers grow; a backend failure while online reaches the caller, with no local stand-in.
  auto a = await(ids->getTsid());
  auto b = await(ids->getTsid());
  EXPECT_LT(a.toLong(), b.toLong());
  backendFailure = std::make_exception_ptr(std::runtime_error("Unexpected status code 503"));
  auto failed = ids->getTsid(coordinate());
  loop.runUntilIdle();
  EXPECT_THROW(failed.result(), std::runtime_error);
}

TEST_F(IdGeneratorTest, EachLogInMovesLocalIdentifiersToTheUsersNode) {
  EXPECT_EQ(nodeOf(await(ids->getTsid())), 0) << "the default node before any log-in";
  node = 5;
  logIn();
  EXPECT_EQ(ids->node(), 5);
  EXPECT_EQ(nodeOf(await(ids->getTsid(coordinate(), false))), 5);
  node = 9;
  logIn();
  EXPECT_EQ(nodeOf(await(ids->getTsid())), 9);
  // A node the layout cannot hold keeps the last one instead of failing every write.
  node = 5000;
  logIn();
  EXPECT_EQ(nodeOf(await(ids->getTsid())), 9);
}

TEST_F(IdGeneratorTest, TheWindowsGeneratorReadsTheNodeFromItsLocatorAtLogIn) {
  platform::locator::Locator main;
  auto windowBroker = core::makeEventBroker();
  main.registerSingleton<core::EventBroker>(windowBroker);
  auto node = std::make_shared<std::int64_t>(0);
  main.registerFactory<std::int64_t>([node] { return std::make_shared<std::int64_t>(*node); }, "TsidsGeneratorNodeId");
  auto windowIds = IdGeneratorImp::fromLocator(main);
  *node = 7;
  windowBroker->publish<core::LoggedInEvent>(Tsid(1));
  loop.runUntilIdle();
  EXPECT_EQ(nodeOf(await(windowIds->getTsid())), 7);
}

TEST_F(IdGeneratorTest, EveryWindowsRegistrationMakesItsGenerator) {
  for (auto services : {std::vector<Services>{Services::all}, std::vector<Services>{Services::database}}) {
    platform::locator::Locator main;
    main.registerSingleton<core::EventBroker>(core::makeEventBroker());
    registerPackage(main, services);
    ASSERT_TRUE(main.isRegistered<IdGenerator>());
    EXPECT_NE(await(main.get<IdGenerator>()->getTsid()).toLong(), 0);
  }
}

}  // namespace
}  // namespace veltra::persistence
