#include "veltra/platform/locator/locator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltra::platform::locator {
namespace {

struct Service {
  virtual ~Service() = default;
  virtual std::string id() const = 0;
};

struct NamedService : Service {
  explicit NamedService(std::string n) : n(std::move(n)) {}
  std::string id() const override { return n; }
  std::string n;
};

struct Counter {
  int made = 0;
};

struct ViewContext {
  int depth = 0;
};

struct Entry {
  std::optional<ViewContext> context;
  int serial;
};

TEST(Locator, SingletonsAreFoundByTypeAndName) {
  Locator loc;
  auto plain = std::make_shared<NamedService>("plain");
  auto http = std::make_shared<NamedService>("http");
  loc.registerSingleton<Service>(plain);
  loc.registerSingleton<Service>(http, "UnauthenticatedHttpClient");
  EXPECT_EQ(loc.get<Service>(), plain);
  EXPECT_EQ(loc.get<Service>("UnauthenticatedHttpClient"), http);
  // The interface and the implementation are different keys.
  EXPECT_FALSE(loc.isRegistered<NamedService>());
  EXPECT_THROW(loc.get<NamedService>(), LocatorStateError);
}

TEST(Locator, LookupOfSomethingMissingIsAStateErrorNamingIt) {
  Locator loc;
  loc.registerSingleton<Service>(std::make_shared<NamedService>("a"), "service-dossier");
  try {
    loc.get<Service>("service-tags");
    FAIL() << "expected a state error";
  } catch (const LocatorStateError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("Service"), std::string::npos) << what;
    EXPECT_NE(what.find("service-tags"), std::string::npos) << what;
  }
  EXPECT_THROW(loc.get<Service>(), LocatorStateError);
  EXPECT_THROW(loc.get<int>("localDatabaseSchemaVersion"), LocatorStateError);
}

TEST(Locator, LazySingletonIsMadeOnFirstLookupOnly) {
  Locator loc;
  Counter c;
  loc.registerLazySingleton<Service>([&] {
    ++c.made;
    return std::make_shared<NamedService>("lazy");
  });
  EXPECT_EQ(c.made, 0);
  auto a = loc.get<Service>();
  auto b = loc.get<Service>();
  EXPECT_EQ(c.made, 1);
  EXPECT_EQ(a, b);
}

// Two registrations of one factory are two entries, each with its own object.
TEST(Locator, EachLazyRegistrationMakesItsOwnObject) {
  Locator loc;
  Counter c;
  auto factory = [&] {
    ++c.made;
    return std::make_shared<NamedService>("s" + std::to_string(c.made));
  };
  loc.registerLazySingleton<Service>(factory, "service-dossier");
  loc.registerLazySingleton<Service>(factory);
  EXPECT_NE(loc.get<Service>("service-dossier"), loc.get<Service>());
  EXPECT_EQ(c.made, 2);
}

TEST(Locator, FailedLazyConstructionIsRetriedOnTheNextLookup) {
  Locator loc;
  int attempts = 0;
  loc.registerLazySingleton<Service>([&]() -> std::shared_ptr<Service> {
    if (++attempts == 1) throw std::runtime_error("not yet");
    return std::make_shared<NamedService>("ok");
  });
  EXPECT_THROW(loc.get<Service>(), std::runtime_error);
  EXPECT_EQ(loc.get<Service>()->id(), "ok");
  EXPECT_EQ(loc.get<Service>()->id(), "ok");
  EXPECT_EQ(attempts, 2);
}

TEST(Locator, ALazySingletonThatNeedsItselfFailsInsteadOfRecursing) {
  Locator loc;
  loc.registerLazySingleton<Service>([&]() -> std::shared_ptr<Service> { return loc.get<Service>(); });
  EXPECT_THROW(loc.get<Service>(), LocatorStateError);
}

TEST(Locator, FactoriesMakeANewObjectEachTime) {
  Locator loc;
  int serial = 0;
  loc.registerFactory<int>([&] { return std::make_shared<int>(++serial); }, "currentUserId");
  EXPECT_EQ(*loc.get<int>("currentUserId"), 1);
  EXPECT_EQ(*loc.get<int>("currentUserId"), 2);
}

TEST(Locator, FactoriesWithParametersReceiveThem) {
  Locator loc;
  int serial = 0;
  loc.registerFactoryParam<Entry, std::optional<ViewContext>, std::any>(
      [&](std::optional<ViewContext> context, std::any) { return std::make_shared<Entry>(Entry{context, ++serial}); },
      "dossierRailEntry");
  auto withContext = loc.getWithParams<Entry>(std::optional<ViewContext>(ViewContext{3}), std::any(), "dossierRailEntry");
  ASSERT_TRUE(withContext->context.has_value());
  EXPECT_EQ(withContext->context->depth, 3);
  // Without parameters the factory gets empty ones.
  auto without = loc.get<Entry>("dossierRailEntry");
  EXPECT_FALSE(without->context.has_value());
  EXPECT_EQ(without->serial, 2);
}

TEST(Locator, ParametersOfTheWrongTypeAreRefused) {
  Locator loc;
  loc.registerFactoryParam<std::string, std::string, int>(
      [](std::string a, int b) { return std::make_shared<std::string>(a + std::to_string(b)); });
  auto made = loc.getWithParams<std::string, std::string, int>("x", 4);
  EXPECT_EQ(*made, "x4");
  EXPECT_THROW(loc.getWithParams<std::string>(4, 4), LocatorArgumentError);
  EXPECT_THROW(loc.getWithParams<std::string>(std::string("x"), 4.0), LocatorArgumentError);
}

struct NoDefault {
  explicit NoDefault(int v) : v(v) {}
  int v;
};

TEST(Locator, ParametersWithoutAnEmptyValueMustBeGiven) {
  Locator loc;
  loc.registerFactoryParam<int, NoDefault, int>([](NoDefault a, int b) { return std::make_shared<int>(a.v + b); });
  EXPECT_EQ(*loc.getWithParams<int>(NoDefault(2), 3), 5);
  EXPECT_THROW(loc.get<int>(), LocatorArgumentError);
}

TEST(Locator, DuplicateRegistrationsAreRefused) {
  Locator loc;
  loc.registerSingleton<Service>(std::make_shared<NamedService>("a"));
  EXPECT_THROW(loc.registerSingleton<Service>(std::make_shared<NamedService>("b")), LocatorRegistrationError);
  loc.registerSingleton<Service>(std::make_shared<NamedService>("n"), "name");
  EXPECT_THROW(loc.registerFactory<Service>([] { return std::make_shared<NamedService>("x"); }, "name"),
               LocatorRegistrationError);
  // Allowing several unnamed entries does not allow two of one name.
  loc.setAllowMultipleUnnamed(true);
  EXPECT_THROW(loc.registerSingleton<Service>(std::make_shared<NamedService>("m"), "name"), LocatorRegistrationError);
  // One name under two types is two entries.
  EXPECT_NO_THROW(loc.registerSingleton<int>(std::make_shared<int>(1), "name"));
  EXPECT_EQ(loc.get<Service>()->id(), "a");
}

TEST(Locator, SeveralUnnamedEntriesWhenAllowed) {
  Locator loc;
  loc.setAllowMultipleUnnamed(true);
  loc.registerSingleton<Service>(std::make_shared<NamedService>("first"));
  loc.registerSingleton<Service>(std::make_shared<NamedService>("named"), "service-tags");
  loc.registerLazySingleton<Service>([] { return std::make_shared<NamedService>("second"); });
  loc.registerFactory<Service>([] { return std::make_shared<NamedService>("third"); });
  EXPECT_EQ(loc.get<Service>()->id(), "first");
  std::vector<std::string> ids;
  for (const auto& s : loc.getAll<Service>()) ids.push_back(s->id());
  EXPECT_EQ(ids, (std::vector<std::string>{"first", "named", "second", "third"}));
  auto again = loc.getAll<Service>();
  EXPECT_EQ(again[2], loc.getAll<Service>()[2]);  // the lazy one is kept
}

TEST(Locator, GetAllOfAnUnregisteredTypeIsAStateError) {
  Locator loc;
  EXPECT_THROW(loc.getAll<Service>(), LocatorStateError);
  loc.registerSingleton<Service>(std::make_shared<NamedService>("a"), "x");
  loc.unregister<Service>("x");
  EXPECT_THROW(loc.getAll<Service>(), LocatorStateError);
}

TEST(Locator, UnregisterRemovesNamedOrAllUnnamedEntries) {
  Locator loc;
  loc.setAllowMultipleUnnamed(true);
  loc.registerSingleton<Service>(std::make_shared<NamedService>("u1"));
  loc.registerSingleton<Service>(std::make_shared<NamedService>("u2"));
  loc.registerSingleton<Service>(std::make_shared<NamedService>("n"), "n");
  EXPECT_TRUE(loc.isRegistered<Service>());
  EXPECT_TRUE(loc.isRegistered<Service>("n"));
  EXPECT_FALSE(loc.isRegistered<Service>("m"));

  loc.unregister<Service>();
  EXPECT_FALSE(loc.isRegistered<Service>());
  EXPECT_TRUE(loc.isRegistered<Service>("n"));
  EXPECT_EQ(loc.getAll<Service>().size(), 1u);
  EXPECT_THROW(loc.unregister<Service>(), LocatorStateError);
  EXPECT_THROW(loc.unregister<Service>("m"), LocatorStateError);

  loc.unregister<Service>("n");
  EXPECT_THROW(loc.get<Service>("n"), LocatorStateError);
  loc.registerSingleton<Service>(std::make_shared<NamedService>("again"), "n");
  EXPECT_EQ(loc.get<Service>("n")->id(), "again");
}

struct Recorder {
  Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  ~Recorder() { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};

TEST(Locator, ResetReleasesTheLatestRegisteredFirst) {
  std::vector<std::string> released;
  Locator loc;
  loc.registerSingleton<Recorder>(std::make_shared<Recorder>(released, "broker"));
  loc.registerSingleton<int>(std::make_shared<int>(1));
  loc.registerLazySingleton<Recorder>([&] { return std::make_shared<Recorder>(released, "modes"); }, "modes");
  loc.registerSingleton<Recorder>(std::make_shared<Recorder>(released, "http"), "http");
  loc.get<Recorder>("modes");
  loc.reset();
  EXPECT_EQ(released, (std::vector<std::string>{"http", "modes", "broker"}));
  EXPECT_FALSE(loc.isRegistered<Recorder>());
  EXPECT_FALSE(loc.isRegistered<int>());
  loc.registerSingleton<int>(std::make_shared<int>(2));
  EXPECT_EQ(*loc.get<int>(), 2);
}

struct UsesLocatorWhenGone {
  explicit UsesLocatorWhenGone(Locator& loc) : loc(loc) {}
  ~UsesLocatorWhenGone() { sawService = loc.isRegistered<Service>(); }
  Locator& loc;
  static inline bool sawService = true;
};

TEST(Locator, DestructorsMayUseTheLocatorDuringReset) {
  Locator loc;
  loc.registerSingleton<Service>(std::make_shared<NamedService>("a"));
  loc.registerSingleton<UsesLocatorWhenGone>(std::make_shared<UsesLocatorWhenGone>(loc));
  loc.reset();
  EXPECT_FALSE(UsesLocatorWhenGone::sawService);
}

TEST(Locator, FactoriesMayRegisterWhileTheyRun) {
  Locator loc;
  loc.setAllowMultipleUnnamed(true);
  loc.registerLazySingleton<Service>([&] {
    for (int i = 0; i < 50; ++i) {
      loc.registerSingleton<Service>(std::make_shared<NamedService>("late" + std::to_string(i)),
                                     "late" + std::to_string(i));
    }
    return std::make_shared<NamedService>("lazy");
  });
  auto all = loc.getAll<Service>();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->id(), "lazy");
  EXPECT_EQ(loc.getAll<Service>().size(), 51u);
}

TEST(Locator, NullInstancesAreRefused) {
  Locator loc;
  EXPECT_THROW(loc.registerSingleton<Service>(nullptr), LocatorArgumentError);
  loc.registerFactory<Service>([]() -> std::shared_ptr<Service> { return nullptr; });
  EXPECT_THROW(loc.get<Service>(), LocatorStateError);
}

TEST(Locator, EachWindowHasItsOwnLocatorAndReleasesItsServices) {
  std::weak_ptr<Service> held;
  {
    Locator main;
    Locator secondary;
    auto s = std::make_shared<NamedService>("main");
    held = s;
    main.registerSingleton<Service>(s);
    EXPECT_FALSE(secondary.isRegistered<Service>());
    EXPECT_THROW(secondary.get<Service>(), LocatorStateError);
  }
  EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace veltra::platform::locator
