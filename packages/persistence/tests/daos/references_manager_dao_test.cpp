// Coordinates and references on a real encrypted file: lookups by identity (chunked), the joins over both ends,
// and the writes with their change logs.

#include "veltra/persistence/database/daos/references_manager/references_manager_dao.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

using core::ArtifactReferenceType;
using Identity = ArtifactCoordinateIdentity;

class ReferencesManagerDaoTest : public DaoTest {
 protected:
  // Coordinates 1..4: artifact 10 of "docs"/"doc", artifact 20 of "dossier"/"folder", artifact 30 of two modules.
  void fixture() {
    transaction<ReferencesManagerDao>([](auto dao) -> Future<void> {
      co_await dao->insertArtifactCoordinate(Tsid(1), Tsid(10), "docs", "doc", "/");
      co_await dao->insertArtifactCoordinate(Tsid(2), Tsid(20), "dossier", "folder", "/");
      co_await dao->insertArtifactCoordinate(Tsid(3), Tsid(30), "docs", "doc", "/");
      co_await dao->insertArtifactCoordinate(Tsid(4), Tsid(30), "tags", "tag", "/");
      co_await dao->insertReference(Tsid(100), Tsid(1), Tsid(2), ArtifactReferenceType::association);
      co_await dao->insertReference(Tsid(101), Tsid(2), Tsid(1), ArtifactReferenceType::moduleInternalUsage);
      co_await dao->insertReference(Tsid(102), Tsid(3), Tsid(1), ArtifactReferenceType::association);
      co_await dao->insertReference(Tsid(103), Tsid(1), Tsid(4), ArtifactReferenceType::association);
    });
  }
};

TEST_F(ReferencesManagerDaoTest, ReferencesAreFoundByEitherEndAndByIdentity) {
  fixture();
  using Refs = std::vector<std::int64_t>;
  struct Case {
    const char* name;
    std::function<Future<std::vector<ArtifactReference>>(std::shared_ptr<ReferencesManagerDao>)> run;
    Refs expected;
  };
  std::vector<Case> cases{
      {"by coordinate, either end", [](auto dao) { return dao->getReferencesByArtifactCoordinateId(Tsid(2)); },
       {100, 101}},
      {"by ids", [](auto dao) { return dao->getReferencesByIds({Tsid(103), Tsid(100), Tsid(999)}); }, {100, 103}},
      {"as source, any type",
       [](auto dao) { return dao->getReferencesByArtifactCoordinateIdsAsSource({Tsid(1), Tsid(2)}); }, {100, 101, 103}},
      {"as source, one type",
       [](auto dao) {
         return dao->getReferencesByArtifactCoordinateIdsAsSource({Tsid(1), Tsid(2)},
                                                                 ArtifactReferenceType::moduleInternalUsage);
       },
       {101}},
      {"by identity", [](auto dao) { return dao->getReferencesByArtifactId(Identity{Tsid(20), "folder", "dossier"}); },
       {100, 101}},
      {"identity needs its module", [](auto dao) { return dao->getReferencesByArtifactId(Identity{Tsid(20), "folder", "docs"}); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sortedIds(read<ReferencesManagerDao>(c.run)), c.expected);
  }

  auto between = read<ReferencesManagerDao>([](auto dao) {
    return dao->getArtifactReferenceBySourceAndDestinationCoordinateIds(Tsid(1), Tsid(2),
                                                                        ArtifactReferenceType::association);
  });
  ASSERT_TRUE(between);
  EXPECT_EQ(between->id, Tsid(100));

  // A reference between two listed artifacts comes once; an empty list runs nothing.
  auto many = read<ReferencesManagerDao>([](auto dao) {
    return dao->getReferencesByArtifactsIds({Identity{Tsid(10), "doc", "docs"}, Identity{Tsid(20), "folder", "dossier"}});
  });
  EXPECT_EQ(sortedIds(many), (Refs{100, 101, 102, 103}));
  EXPECT_TRUE(read<ReferencesManagerDao>([](auto dao) { return dao->getReferencesByArtifactsIds({}); }).empty());

  // Sources of an artifact match its coordinates in any module; one entry per reference.
  auto sources = read<ReferencesManagerDao>([](auto dao) { return dao->getSourceCoordinatesByDestinationArtifactId(Tsid(10)); });
  std::vector<std::int64_t> sourceIds;
  for (const auto& s : sources) sourceIds.push_back(s.id.toLong());
  std::sort(sourceIds.begin(), sourceIds.end());
  EXPECT_EQ(sourceIds, (Refs{2, 3}));
  auto of30 = read<ReferencesManagerDao>([](auto dao) { return dao->getSourceCoordinatesByDestinationArtifactId(Tsid(30)); });
  ASSERT_EQ(of30.size(), 1u);
  EXPECT_EQ(of30[0].module, "docs");
}

TEST_F(ReferencesManagerDaoTest, AMissingCoordinateDropsTheInnerJoinButNotTheOuterOne) {
  fixture();
  // A reference whose destination coordinate row is gone (written without the foreign-key check).
  plainStatement("PRAGMA foreign_keys = OFF");
  plainSql("INSERT INTO references_manager__artifact_references (id, source_artifact_coordinate_id, "
           "destination_artifact_coordinate_id, type, creation_date) VALUES (200, 1, 999, 'ASSOCIATION', 0)");
  plainStatement("PRAGMA foreign_keys = ON");
  auto inner = read<ReferencesManagerDao>(
      [](auto dao) { return dao->getReferencesByArtifactId(Identity{Tsid(10), "doc", "docs"}); });
  auto outer = read<ReferencesManagerDao>(
      [](auto dao) { return dao->getReferencesByArtifactsIds({Identity{Tsid(10), "doc", "docs"}}); });
  EXPECT_EQ(std::count_if(inner.begin(), inner.end(), [](const auto& r) { return r.id == Tsid(200); }), 0);
  EXPECT_EQ(std::count_if(outer.begin(), outer.end(), [](const auto& r) { return r.id == Tsid(200); }), 1);
}

TEST_F(ReferencesManagerDaoTest, CoordinatesAreReadInChunksInOrderAndDeletedByIdentity) {
  std::vector<Identity> identities;
  transaction<ReferencesManagerDao>([](auto dao) -> Future<void> {
    for (int i = 1; i <= 120; ++i) {
      co_await dao->insertArtifactCoordinate(Tsid(i), Tsid(1000 + i), "docs", "doc", "/p");
    }
  });
  for (int i = 120; i >= 1; --i) identities.push_back(Identity{Tsid(1000 + i), "doc", "docs"});
  identities.push_back(Identity{Tsid(5), "doc", "docs"});  // matches nothing
  auto rows = read<ReferencesManagerDao>([identities](auto dao) { return dao->getArtifactCoordinates(identities); });
  ASSERT_EQ(rows.size(), 120u);
  // Chunk order: the first chunk holds the highest artifacts, the last the lowest.
  EXPECT_GT(rows.front().artifactId.toLong(), 1070);
  EXPECT_LE(rows.back().artifactId.toLong(), 1020);
  EXPECT_TRUE(read<ReferencesManagerDao>([](auto dao) { return dao->getArtifactCoordinates({}); }).empty());
  EXPECT_EQ(read<ReferencesManagerDao>([](auto dao) { return dao->getArtifactCoordinatesByModuleAndType("doc", "docs"); })
                .size(),
            120u);
  auto one = read<ReferencesManagerDao>([](auto dao) { return dao->getArtifactCoordinateById(Tsid(7)); });
  ASSERT_TRUE(one);
  EXPECT_EQ(one->type, core::ArtifactCoordinateType::module);
  EXPECT_EQ(one->path, "/p");

  auto deleted = transaction<ReferencesManagerDao>(
      [](auto dao) { return dao->deleteArtifactCoordinateByArtifactId(Identity{Tsid(1007), "doc", "docs"}); });
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->id, Tsid(7));
  auto none = transaction<ReferencesManagerDao>(
      [](auto dao) { return dao->deleteArtifactCoordinateByArtifactId(Identity{Tsid(1007), "doc", "docs"}); });
  EXPECT_FALSE(none);
  auto logs = changeLogs("references_manager__artifact_coordinates");
  ASSERT_EQ(logs.size(), 121u);
  EXPECT_EQ(logs.back().kind, "DELETE");
  EXPECT_EQ(logs.back().primaryKey["id"], 7);
}

TEST_F(ReferencesManagerDaoTest, ReferenceDeletesMatchTheTypeAndAReferencedCoordinateStays) {
  fixture();
  auto otherType = transaction<ReferencesManagerDao>([](auto dao) {
    return dao->deleteReferenceByArtifactCoordinateIds(Tsid(1), Tsid(2), ArtifactReferenceType::moduleInternalUsage);
  });
  EXPECT_FALSE(otherType);
  auto removed = transaction<ReferencesManagerDao>([](auto dao) {
    return dao->deleteReferenceByArtifactCoordinateIds(Tsid(1), Tsid(2), ArtifactReferenceType::association);
  });
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->id, Tsid(100));
  EXPECT_FALSE(transaction<ReferencesManagerDao>([](auto dao) { return dao->deleteArtifactReferenceById(Tsid(100)); }));
  EXPECT_TRUE(transaction<ReferencesManagerDao>([](auto dao) { return dao->deleteArtifactReferenceById(Tsid(101)); }));

  // Coordinate 1 is still named by references 102 and 103: the delete fails and its transaction is undone.
  // The identity is a named local: GCC 12 frees aggregate temporaries of a co_await expression twice.
  EXPECT_THROW(transaction<ReferencesManagerDao>([](auto dao) -> Future<void> {
                 co_await dao->insertReference(Tsid(300), Tsid(2), Tsid(3), ArtifactReferenceType::association);
                 Identity coordinate{Tsid(10), "doc", "docs"};
                 co_await dao->deleteArtifactCoordinateByArtifactId(coordinate);
               }),
               SqlError);
  EXPECT_EQ(count("references_manager__artifact_references", "id = 300"), 0);
  EXPECT_EQ(count("references_manager__artifact_coordinates", "id = 1"), 1);
  EXPECT_THROW(transaction<ReferencesManagerDao>([](auto dao) {
                 return dao->insertReference(Tsid(102), Tsid(2), Tsid(3), ArtifactReferenceType::association);
               }),
               SqlError);
}

}  // namespace
}  // namespace veltra::persistence::testing
