// Coordinates and references: no reference is stored twice, notices follow commits, reads are sliced, and a
// reference that other rows still need stays.

#include <gtest/gtest.h>

#include "veltra/artifacts_references/references.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::artifacts_references {
namespace {

using namespace persistence::testing;
using persistence::QueryExecutor;

Future<void> referencesSchema(std::shared_ptr<QueryExecutor> db) {
  co_await createChangeLogTable(db);
  co_await db->runCustom("PRAGMA foreign_keys = ON;", {});
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS references_manager__artifact_coordinates (id INTEGER NOT NULL PRIMARY KEY, "
      "creation_date INTEGER NOT NULL, path TEXT NOT NULL, module TEXT NOT NULL, module_artifact_type TEXT NOT NULL, "
      "type TEXT NOT NULL, artifact_id INTEGER NOT NULL, CONSTRAINT unique_module_artifact_type_artifact_id UNIQUE "
      "(module, module_artifact_type, artifact_id))",
      {});
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS references_manager__artifact_references (id INTEGER NOT NULL PRIMARY KEY, "
      "creation_date INTEGER NOT NULL, source_artifact_coordinate_id INTEGER NOT NULL REFERENCES "
      "references_manager__artifact_coordinates (id), destination_artifact_coordinate_id INTEGER NOT NULL REFERENCES "
      "references_manager__artifact_coordinates (id), type TEXT NOT NULL, CONSTRAINT "
      "unique_source_destination_coordinate_ids UNIQUE (source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id, type))",
      {});
  // A row of another module that needs a reference and does not let it go.
  co_await db->runCustom(
      "CREATE TABLE IF NOT EXISTS test__uses (id INTEGER PRIMARY KEY, reference_id INTEGER NOT NULL REFERENCES "
      "references_manager__artifact_references (id))",
      {});
}

class ReferencesTest : public ::testing::Test {
 protected:
  template <class F>
  auto run(F f) -> decltype(inWindow(std::declval<Window&>(), std::vector<Window*>{}, f)) {
    return inWindow(host, std::vector<Window*>{&host}, f);
  }
  ReferencesTest() {
    platform::async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
    run([&] { return host.connections->createDatabaseConnection(persistence::DatabaseMode::offline); });
    platform::async::Loop::Scope s(host.loop);
    sub = host.broker->subscribe("test", "references", core::eventTypes<persistence::TableUpdateEvent>(), false)
              .listen([this](core::EventPtr e) {
                auto* u = dynamic_cast<const persistence::TableUpdateEvent*>(e.get());
                notices.push_back(*u->payload);
              });
  }
  ~ReferencesTest() override { platform::async::Zone::setRootErrorHandler({}); }
  ArtifactCoordinateRow coordinate(std::int64_t artifact, std::string module = "tags", std::string type = "tag") {
    return run([&] { return service->createArtifactCoordinate(Tsid(artifact), module, type, "/"); });
  }

  TempDir dir;
  Window host{dir.path(), false, referencesSchema};
  int idsAsked = 0;
  IdGenerator ids = [this](IdentityValues, bool) {
    ++idsAsked;
    static platform::tsid::TsidGenerator generator;
    return Future<Tsid>::value(generator.next());
  };
  std::shared_ptr<ReferencesRepository> repository =
      std::make_shared<ReferencesRepository>(host.logged, host.broker, ids);
  std::shared_ptr<ReferencesService> service = std::make_shared<ReferencesService>(repository);
  std::vector<persistence::TableUpdateEventData> notices;
  platform::async::StreamSubscription sub;
};

TEST_F(ReferencesTest, AReferenceIsStoredOncePerSourceDestinationAndType) {
  auto a = coordinate(1), b = coordinate(2);
  auto first = run([&] { return service->createReference(b.id, a.id); });
  int asked = idsAsked;
  auto again = run([&] { return service->createReference(b.id, a.id); });
  EXPECT_EQ(again, first);
  EXPECT_EQ(idsAsked, asked);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].action, persistence::TableUpdateAction::insert);
  EXPECT_EQ(notices[0].primaryKey.at("id"), first.id);

  // Another type or the other direction is another reference.
  auto association = run([&] { return service->createReference(b.id, a.id, ArtifactReferenceType::association); });
  auto reversed = run([&] { return service->createReference(a.id, b.id); });
  EXPECT_NE(association.id, first.id);
  EXPECT_NE(reversed.id, first.id);
  EXPECT_EQ(first.type, ArtifactReferenceType::moduleInternalUsage);
  EXPECT_EQ(run([&] { return repository->getReferencesByArtifactCoordinateId(a.id); }).size(), 3u);
}

TEST_F(ReferencesTest, DeletionsAnnounceWhatGoesAndKeepWhatIsStillNeeded) {
  auto a = coordinate(1), b = coordinate(2), c = coordinate(3);
  auto ab = run([&] { return service->createReference(b.id, a.id); });
  auto ac = run([&] { return service->createReference(c.id, a.id); });
  notices.clear();
  EXPECT_FALSE(run([&] { return service->deleteReferenceById(Tsid(424242)); }));
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(run([&] { return service->deleteReferenceByArtifactCoordinateIds(b.id, a.id); }), ab);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].action, persistence::TableUpdateAction::delete_);

  run([&] {
    return host.unlogged->transaction<void>([ac](auto db) -> Future<void> {
      co_await db->insert("INSERT INTO test__uses (id, reference_id) VALUES (1, ?)", persistence::sqlArgs(ac.id.toLong()));
    });
  });
  notices.clear();
  EXPECT_EQ(run([&] { return service->deleteReferenceById(ac.id); }), ac);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(run([&] { return service->getArtifactReferenceById(ac.id); }));
}

TEST_F(ReferencesTest, ReadsBySourceAskEachIdOnceInSlices) {
  auto a = coordinate(1), b = coordinate(2);
  run([&] { return service->createReference(b.id, a.id); });
  std::vector<Tsid> many;
  for (std::int64_t i = 0; i < 25000; ++i) many.push_back(Tsid(1'000'000 + i));
  many.push_back(a.id);
  many.push_back(a.id);
  auto before = repository->sourceReads();
  auto refs = run([&] { return repository->getReferencesByArtifactCoordinateIdsAsSource(many); });
  EXPECT_EQ(repository->sourceReads() - before, 3u);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].destinationArtifactCoordinateId, b.id);
  EXPECT_TRUE(run([&] { return repository->getArtifactsCoordinatesByIds({}); }).empty());
  EXPECT_TRUE(run([&] { return repository->getArtifactsCoordinatesByIds({Tsid(5)}); }).empty());
}

TEST_F(ReferencesTest, WalksDescendantsOnceThroughCyclesAndFiltersLinkedCoordinates) {
  auto r = coordinate(1, "flows", "formula"), x = coordinate(2, "flows", "formula"), y = coordinate(3, "tags", "tag");
  run([&] { return service->createReference(x.id, r.id); });
  run([&] { return service->createReference(y.id, x.id); });
  run([&] { return service->createReference(r.id, y.id); });
  auto formulas = run([&] { return service->getDescendantArtifactCoordinates(r.id, "flows", "formula"); });
  ASSERT_EQ(formulas.size(), 1u);
  EXPECT_EQ(formulas[0].id, x.id);
  EXPECT_TRUE(run([&] { return service->getDescendantArtifactCoordinates(coordinate(9).id, "flows", "formula"); }).empty());

  auto t1 = coordinate(10), t2 = coordinate(11, "dossier", "divider");
  run([&] { return service->createReference(t1.id, r.id, ArtifactReferenceType::association); });
  run([&] { return service->createReference(t2.id, r.id, ArtifactReferenceType::association); });
  auto linked = run([&] {
    return service->getArtifactsCoordinatesWithReferencesToArtifactCoordinateIdsAsSources(
        {r.id}, ArtifactReferenceType::association, std::string("tags"));
  });
  ASSERT_EQ(linked.size(), 1u);
  ASSERT_EQ(linked[r.id].size(), 1u);
  EXPECT_EQ(linked[r.id][0].id, t1.id);
}

TEST_F(ReferencesTest, AFailedTransactionLeavesNoReferenceAndNoNotice) {
  auto a = coordinate(1);
  notices.clear();
  // The destination does not exist: the foreign key refuses the row.
  EXPECT_ANY_THROW(run([&] { return service->createReference(Tsid(777), a.id); }));
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(run([&] { return repository->getReferencesByArtifactCoordinateId(a.id); }).empty());
}

}  // namespace
}  // namespace veltra::artifacts_references
