// The base repository: deletions refused while a live artifact still refers, and rows inserted together with
// their artifacts' coordinates and permissions.

#include "db_test_support.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"

namespace veltra::persistence::testing {
namespace {

struct Owner final : ArtifactOwner {
  Owner(std::string module, std::vector<std::string> types, std::set<Tsid> alive)
      : module(std::move(module)), types(std::move(types)), alive(std::move(alive)) {}
  std::string moduleName() const override { return module; }
  std::vector<std::string> handledArtifactTypes() const override { return types; }
  Future<std::set<Tsid>> aliveAmong(std::vector<LivenessCoordinate> group) override {
    ++questions;
    std::set<Tsid> out;
    for (auto& c : group) {
      if (alive.count(c.id)) out.insert(c.id);
    }
    return Future<std::set<Tsid>>::value(out);
  }
  std::string module;
  std::vector<std::string> types;
  std::set<Tsid> alive;
  int questions = 0;
};

// A module service that owns "thing" artifacts of "docs".
struct DocsService final : core::BaseServiceWithArtifacts {
  std::set<Tsid> alive;
  std::vector<std::vector<Tsid>> asked;
  std::string moduleName() const override { return "docs"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Docs"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"thing"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto) override {
    return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> group) override {
    core::ArtifactMetadataById found;
    asked.emplace_back();
    for (auto& c : group) {
      asked.back().push_back(c.id);
      if (alive.count(c.id)) found.emplace(c.id, core::ArtifactMetadata(c.id, "doc", "docs", core::IconData{}));
    }
    return Future<core::ArtifactMetadataById>::value(found);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
};

// A coordinate as a module hands it over.
struct Coordinate {
  Tsid id;
  Tsid artifactId;
};

Future<void> addCoordinate(std::shared_ptr<DatabaseHandle> db, std::int64_t id, std::int64_t artifact,
                           std::string module) {
  co_await db->insert(
      "INSERT INTO references_manager__artifact_coordinates (id, artifact_id, module, module_artifact_type) VALUES "
      "(?, ?, ?, ?)",
      sqlArgs(id, artifact, module, std::string("thing")));
}
Future<void> addReference(std::shared_ptr<DatabaseHandle> db, std::int64_t id, std::int64_t source,
                          std::int64_t destination) {
  co_await db->insert(
      "INSERT INTO references_manager__artifact_references (id, source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id) VALUES (?, ?, ?)",
      sqlArgs(id, source, destination));
}
Future<std::int64_t> deleteItem(std::shared_ptr<DatabaseHandle> db, std::int64_t id) {
  co_return co_await db->remove("DELETE FROM test__items WHERE id = ?", sqlArgs(id));
}
class BaseRepositoryTest : public ::testing::Test {
 protected:
  template <class F>
  auto run(F f) -> decltype(inWindow(std::declval<Window&>(), std::vector<Window*>{}, f)) {
    return inWindow(host, std::vector<Window*>{&host}, f);
  }
  BaseRepositoryTest() {
    async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
    run([&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
    // Artifact 100 (coordinate 1, module "docs") is referred to by coordinates 2 ("docs") and 3 ("tags").
    run([&] {
      return host.unlogged->transaction<void>([](auto db) -> Future<void> {
        co_await addCoordinate(db, 1, 100, "docs");
        co_await addCoordinate(db, 2, 200, "docs");
        co_await addCoordinate(db, 3, 300, "tags");
        co_await addReference(db, 1, 2, 1);
        co_await addReference(db, 2, 3, 1);
        co_await db->insert("INSERT INTO test__items (id, name) VALUES (1, 'artifact 100')");
      });
    });
  }
  ~BaseRepositoryTest() override { async::Zone::setRootErrorHandler({}); }
  BaseRepository repositoryWith(std::vector<std::shared_ptr<ArtifactOwner>> owners) {
    return BaseRepository(host.logged, [owners, this] {
      ++ownerLookups;
      return owners;
    }, &locator);
  }
  std::int64_t items() {
    return run([&] { return host.unlogged->select<std::int64_t>([](auto db) { return countOf(db, "test__items"); }); });
  }

  TempDir dir;
  TestWindow host{dir.path(), false};
  platform::locator::Locator locator;
  int ownerLookups = 0;
};

TEST_F(BaseRepositoryTest, ADeletionWaitsForEveryReferringArtifactToBeGone) {
  auto docs = std::make_shared<Owner>("docs", std::vector<std::string>{"thing"}, std::set<Tsid>{Tsid(2)});
  auto tags = std::make_shared<Owner>("tags", std::vector<std::string>{"thing"}, std::set<Tsid>{});
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> remove = [](auto db) { return deleteItem(db, 1); };

  // A live referrer, or one whose module nobody answers for, keeps the artifact.
  auto liveDocs = repositoryWith({docs, tags});
  EXPECT_THROW(run([&] { return liveDocs.remove<std::int64_t>(remove, Tsid(100)); }), ArtifactHasReferencesException);
  auto noTagsOwner = repositoryWith({std::make_shared<Owner>("docs", std::vector<std::string>{"thing"}, std::set<Tsid>{})});
  EXPECT_THROW(run([&] { return noTagsOwner.remove<std::int64_t>(remove, Tsid(100)); }), ArtifactHasReferencesException);
  EXPECT_EQ(items(), 1);

  // Without an artifact identifier nothing is checked.
  int lookups = ownerLookups;
  auto unchecked = repositoryWith({docs, tags});
  EXPECT_EQ(run([&] { return unchecked.remove<std::int64_t>([](auto) { return Future<std::int64_t>::value(0); }); }), 0);
  EXPECT_EQ(ownerLookups, lookups);

  // Referrers that their modules report gone let it go; each module is asked once.
  docs->alive.clear();
  docs->questions = tags->questions = 0;
  auto gone = repositoryWith({docs, tags});
  EXPECT_EQ(run([&] { return gone.remove<std::int64_t>(remove, Tsid(100)); }), 1);
  EXPECT_EQ(docs->questions, 1);
  EXPECT_EQ(tags->questions, 1);
  EXPECT_EQ(items(), 0);
}

TEST_F(BaseRepositoryTest, ADeletionCheckEndsAsUsualWhenItsRepositoryIsLetGoWhileItReads) {
  auto docs = std::make_shared<Owner>("docs", std::vector<std::string>{"thing"}, std::set<Tsid>{Tsid(2)});
  auto tags = std::make_shared<Owner>("tags", std::vector<std::string>{"thing"}, std::set<Tsid>{});
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> remove = [](auto db) { return deleteItem(db, 1); };
  // The owner of the repository lets it go (a window closing) as soon as the deletion is asked for.
  auto letGoWhileChecking = [&] {
    return run([&] {
      auto own = std::make_unique<BaseRepository>(repositoryWith({docs, tags}));
      auto deleting = own->remove<std::int64_t>(remove, Tsid(100));
      own.reset();
      return deleting;
    });
  };
  EXPECT_THROW(letGoWhileChecking(), ArtifactHasReferencesException);
  EXPECT_EQ(items(), 1);
  docs->alive.clear();
  EXPECT_EQ(letGoWhileChecking(), 1);
  EXPECT_EQ(items(), 0);
}

TEST_F(BaseRepositoryTest, WithoutGivenOwnersTheModuleServicesOfTheLocatorDecide) {
  auto docs = std::make_shared<DocsService>();
  locator.registerSingleton<core::BaseServiceWithArtifacts>(docs, "service-docs");
  BaseRepository repository(host.logged, {}, &locator);
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> remove = [](auto db) { return deleteItem(db, 1); };
  // Coordinate 2 is gone for its module, but nobody answers for the "tags" referrer (coordinate 3).
  EXPECT_THROW(run([&] { return repository.remove<std::int64_t>(remove, Tsid(100)); }), ArtifactHasReferencesException);
  EXPECT_EQ(docs->asked, (std::vector<std::vector<Tsid>>{{Tsid(2)}}));
  EXPECT_EQ(items(), 1);
}

TEST_F(BaseRepositoryTest, ResolveGroupsByOwnerAndMarksUnownedCoordinatesUnknown) {
  auto docs = std::make_shared<Owner>("docs", std::vector<std::string>{"thing"}, std::set<Tsid>{Tsid(1)});
  std::vector<LivenessCoordinate> coordinates{{Tsid(1), Tsid(10), "docs", "thing"},
                                              {Tsid(2), Tsid(20), "docs", "thing"},
                                              {Tsid(3), Tsid(30), "docs", "other"},
                                              {Tsid(4), Tsid(40), "tags", "thing"}};
  std::vector<std::shared_ptr<ArtifactOwner>> owners{docs};
  auto result = run([&] { return ArtifactLivenessResolver::resolve(coordinates, owners); });
  EXPECT_EQ(result, (std::map<Tsid, ArtifactLiveness>{{Tsid(1), ArtifactLiveness::alive},
                                                      {Tsid(2), ArtifactLiveness::deleted},
                                                      {Tsid(3), ArtifactLiveness::unknown},
                                                      {Tsid(4), ArtifactLiveness::unknown}}));
  EXPECT_EQ(docs->questions, 1);
  EXPECT_TRUE(run([&] { return ArtifactLivenessResolver::resolve({}, owners); }).empty());
}

TEST_F(BaseRepositoryTest, ARowAndItsArtifactsAreInsertedTogetherOrNotAtAll) {
  std::vector<std::pair<Tsid, Tsid>> permissions;
  locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(Tsid(77)); }, "currentUserId");
  locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
      [&](Tsid coordinate, Tsid user) {
        permissions.emplace_back(coordinate, user);
        // The owner's row is asked for the coordinate just made, inside the transaction that makes it.
        EXPECT_EQ(artifactBeingCreated(), coordinate);
        EXPECT_TRUE(host.logged->insideTransaction());
        return std::make_shared<Future<void>>(Future<void>::value());
      },
      kCreatePermissionsName);
  EXPECT_EQ(artifactBeingCreated(), std::nullopt);
  EXPECT_FALSE(host.logged->insideTransaction());
  std::int64_t nextCoordinate = 50;
  locator.registerFactoryParam<Future<Coordinate>, Coordinate, bool>(
      [&](Coordinate c, bool requiresIdentity) {
        EXPECT_FALSE(requiresIdentity);
        Coordinate made{Tsid(nextCoordinate++), c.artifactId};
        // The coordinate is stored inside the caller's transaction.
        std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> store = [made](auto db) {
          return addCoordinate(db, made.id.toLong(), made.artifactId.toLong(), "docs");
        };
        return std::make_shared<Future<Coordinate>>(
            host.logged->transaction<void>(std::move(store)).then([made] { return made; }));
      },
      kCreateArtifactCoordinateName);
  auto repository = repositoryWith({});
  std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> row = [](auto db) {
    return db->insert("INSERT INTO test__items (id, name) VALUES (5, 'new')");
  };

  struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
  };
  std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> failing = [](auto) {
    return Future<void>::failWith(Refused());
  };
  std::vector<Coordinate> coordinates{{Tsid(0), Tsid(500)}, {Tsid(0), Tsid(501)}};
  EXPECT_THROW(run([&] { return repository.insertWithArtifact<Coordinate, std::int64_t>(coordinates, row, failing, false); }),
               Refused);
  EXPECT_EQ(items(), 1);
  EXPECT_EQ(run([&] {
              return host.unlogged->select<std::int64_t>(
                  [](auto db) { return countOf(db, "references_manager__artifact_coordinates"); });
            }),
            3);

  permissions.clear();
  EXPECT_EQ(run([&] { return repository.insertWithArtifact<Coordinate, std::int64_t>(coordinates, row, {}, false); }), 5);
  EXPECT_EQ(items(), 2);
  EXPECT_EQ(permissions, (std::vector<std::pair<Tsid, Tsid>>{{Tsid(52), Tsid(77)}, {Tsid(53), Tsid(77)}}));
}

}  // namespace
}  // namespace veltra::persistence::testing
