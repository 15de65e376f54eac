// The dossier on a real encrypted file: which dividers an owner sees, the actions of active dividers, the
// positions of folders in their level and the moves of whole levels, and the links of artifacts into folders.

#include "veltra/persistence/database/daos/dossier/dossier_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


std::vector<std::int64_t> ids(const auto& rows) {
  std::vector<std::int64_t> out;
  for (const auto& r : rows) out.push_back(r.id.toLong());
  return out;
}

class DossierDaoTest : public ModuleDaoTest {
 protected:
  void addDivider(std::int64_t id, std::int64_t owner, std::optional<std::string> module = std::nullopt) {
    transaction<DossierDao>([id, owner](auto dao) { return dao->insertDivider(Tsid(id), "d" + std::to_string(id), Tsid(owner)); });
    if (module) sql("UPDATE dossier__divider SET module_name = ? WHERE id = ?", sqlArgs(*module, id));
  }
  FolderData addFolder(std::int64_t id, std::int64_t divider, std::optional<std::int64_t> parent,
                       std::optional<std::int64_t> position = std::nullopt) {
    std::optional<Tsid> p;
    if (parent) p = Tsid(*parent);
    return transaction<DossierDao>([=](auto dao) {
      return dao->insertFolderToDivider(Tsid(divider), Tsid(id), "f" + std::to_string(id), p, position);
    });
  }
  std::vector<std::int64_t> level(std::optional<std::int64_t> parent) {
    std::optional<Tsid> p;
    if (parent) p = Tsid(*parent);
    return ids(read<DossierDao>([p](auto dao) { return dao->getAllFoldersByParentIdOrderedByPositionInLevel(p); }));
  }
};

TEST_F(DossierDaoTest, AnOwnerSeesActiveUserDividersAndItsOwnModuleDividers) {
  addDivider(1, 7);                  // the owner's own
  addDivider(2, 8);                  // another owner's, made by a user
  addDivider(3, 8, "assets");        // another owner's module divider
  addDivider(4, 7, "tags");          // the owner's module divider
  addDivider(5, 7);
  transaction<DossierDao>([](auto dao) { return dao->deleteDividerByDividerId(Tsid(5)); });
  EXPECT_EQ(ids(read<DossierDao>([](auto dao) { return dao->getAllDividers(Tsid(7)); })), (std::vector<std::int64_t>{1, 2, 4}));
  EXPECT_EQ(ids(read<DossierDao>([](auto dao) { return dao->getDividersByDividerIds({Tsid(2), Tsid(3), Tsid(5)}, Tsid(7)); })),
            std::vector<std::int64_t>{2});
  EXPECT_TRUE(read<DossierDao>([](auto dao) { return dao->getDividersByDividerIds({}, Tsid(7)); }).empty());
  for (std::int64_t id : {3, 5, 9}) {
    EXPECT_EQ(read<DossierDao>([id](auto dao) { return dao->getDividerByDividerId(Tsid(id), Tsid(7)); }), std::nullopt) << id;
  }
  // A deleted divider is still renamed and deleted again; a missing one fails.
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->updateDivider(Tsid(5), std::nullopt); }).name, std::nullopt);
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->deleteDividerByDividerId(Tsid(5)); }).status, "DELETED");
  EXPECT_EQ(failureOf([&] { transaction<DossierDao>([](auto dao) { return dao->updateDivider(Tsid(9), "x"); }); }),
            "Expected to update one and only one dossier divider");

  // Actions of a deleted divider stay stored but vanish from the reads.
  addReference(50);
  transaction<DossierDao>([](auto dao) -> Future<void> {
    co_await dao->insertDividerToAction("open", Tsid(50), Tsid(1), Tsid(60));
    co_await dao->insertDividerToAction("open", Tsid(50), Tsid(5), Tsid(61));
  });
  EXPECT_EQ(read<DossierDao>([](auto dao) { return dao->getDividerToActionById(Tsid(61)); }), std::nullopt);
  EXPECT_EQ(ids(read<DossierDao>([](auto dao) { return dao->getAllDividerToActionByActionIdentifier("open"); })),
            std::vector<std::int64_t>{60});
  EXPECT_TRUE(read<DossierDao>([](auto dao) { return dao->getAllDividerToActionByDividerId(Tsid(5)); }).empty());
  EXPECT_EQ(count("dossier__divider_to_actions"), 2);
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->deleteDividerToActionById(Tsid(61)); })->dividerId, Tsid(5));
}

TEST_F(DossierDaoTest, NewFoldersGoAfterTheHighestPositionOfTheirLevel) {
  addDivider(1, 7);
  addDivider(2, 7);
  struct Case {
    const char* name;
    std::int64_t id, divider;
    std::optional<std::int64_t> parent, position;
    std::int64_t stored;
  };
  for (const auto& c : std::vector<Case>{{"empty top level", 10, 1, {}, {}, 0},
                                         {"after 0", 11, 1, {}, {}, 1},
                                         {"explicit, even if taken", 12, 1, {}, 1, 1},
                                         {"explicit gap", 13, 1, {}, 5, 5},
                                         {"after the gap", 14, 1, {}, {}, 6},
                                         {"other divider's top level", 20, 2, {}, {}, 0},
                                         {"empty child level", 15, 1, 10, {}, 0},
                                         {"child level", 16, 1, 10, {}, 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(addFolder(c.id, c.divider, c.parent, c.position).positionInLevel, c.stored);
  }
  EXPECT_EQ(ids(read<DossierDao>([](auto dao) { return dao->getAllFoldersByParentId(std::nullopt); })).size(), 6u)
      << "the top level of every divider";
  EXPECT_EQ(ids(read<DossierDao>([](auto dao) { return dao->getAllFoldersByDividerId(Tsid(2)); })), std::vector<std::int64_t>{20});

  // Moving a whole level numbers it from the start position in its order.
  sql("UPDATE dossier__folder SET position_in_level = 7 WHERE id = 15");
  addFolder(17, 1, 10, 2);
  auto moved = transaction<DossierDao>([](auto dao) { return dao->updateAllFoldersForSpecificParentId(Tsid(10), Tsid(11), 3); });
  EXPECT_EQ(ids(moved), (std::vector<std::int64_t>{16, 17, 15}));
  for (std::size_t i = 0; i < moved.size(); ++i) {
    EXPECT_EQ(moved[i].positionInLevel, static_cast<std::int64_t>(3 + i));
    EXPECT_EQ(moved[i].parentId, Tsid(11));
  }
  EXPECT_TRUE(transaction<DossierDao>([](auto dao) { return dao->updateAllFoldersForSpecificParentId(Tsid(10), std::nullopt, 0); }).empty());
  EXPECT_EQ(level(11), (std::vector<std::int64_t>{16, 17, 15}));

  transaction<DossierDao>([](auto dao) {
    return dao->updateFolderPositions({{Tsid(15), 0}, {Tsid(16), 2}, {Tsid(17), 1}, {Tsid(99), 4}});
  });
  EXPECT_EQ(level(11), (std::vector<std::int64_t>{15, 17, 16}));
  auto before = changeLogs("dossier__folder").size();
  transaction<DossierDao>([](auto dao) { return dao->updateFolderPositions({}); });
  EXPECT_EQ(changeLogs("dossier__folder").size(), before);
}

TEST_F(DossierDaoTest, FolderUpdatesWriteOnlyWhatIsGivenAndDeletesFollowTheSchema) {
  addDivider(1, 7);
  addFolder(10, 1, {});
  addFolder(11, 1, 10);
  auto top = transaction<DossierDao>([](auto dao) { return dao->updateFolder(Tsid(11), std::nullopt, core::Wrapped<Tsid>(), std::nullopt); });
  EXPECT_EQ(top.parentId, std::nullopt);
  EXPECT_EQ(top.name, "f11");
  EXPECT_EQ(top.positionInLevel, 0);
  auto renamed = transaction<DossierDao>([](auto dao) { return dao->updateFolder(Tsid(11), "Match", std::nullopt, 4); });
  EXPECT_EQ(renamed.name, "Match");
  EXPECT_EQ(renamed.positionInLevel, 4);
  for (auto id : {11, 99}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(failureOf([&] {
                transaction<DossierDao>([id](auto dao) { return dao->updateFolder(Tsid(id), std::nullopt, std::nullopt, std::nullopt); });
              }),
              "Expected to update one and only one dossier folder");
  }

  addReference(50);
  addReference(51);
  addFolder(12, 1, 10);
  transaction<DossierDao>([](auto dao) -> Future<void> {
    co_await dao->insertDividerToArtifact(Tsid(50), Tsid(1), Tsid(30));
    co_await dao->insertDividerToArtifact(Tsid(51), Tsid(1), Tsid(31));
    co_await dao->insertFolderToArtifact(Tsid(30), Tsid(10), Tsid(40));
    co_await dao->insertFolderToArtifact(Tsid(31), Tsid(10), Tsid(41));
    co_await dao->insertFolderToArtifact(Tsid(30), Tsid(12), Tsid(42));
  });
  EXPECT_THROW(transaction<DossierDao>([](auto dao) { return dao->insertDividerToArtifact(Tsid(50), Tsid(1), Tsid(32)); }), SqlError)
      << "a reference is linked once";
  EXPECT_THROW(transaction<DossierDao>([](auto dao) { return dao->insertFolderToArtifact(Tsid(30), Tsid(10), Tsid(43)); }), SqlError);
  EXPECT_EQ(read<DossierDao>([](auto dao) { return dao->getDividerToArtifactsByArtifactReferenceId(Tsid(51)); })->id, Tsid(31));
  EXPECT_EQ(ids(read<DossierDao>([](auto dao) { return dao->getDividerToArtifactsByIds({Tsid(30), Tsid(99)}); })), std::vector<std::int64_t>{30});

  // Moving into a folder that holds one of the moved artifacts fails as a whole.
  EXPECT_THROW(transaction<DossierDao>([](auto dao) { return dao->updateAllFolderToArtifactForSpecificFolderId(Tsid(10), Tsid(12)); }),
               SqlError);
  EXPECT_EQ(read<DossierDao>([](auto dao) { return dao->getAllFolderToArtifactsByFolderId(Tsid(10)); }).size(), 2u);
  EXPECT_TRUE(transaction<DossierDao>([](auto dao) { return dao->updateAllFolderToArtifactForSpecificFolderId(Tsid(10), std::nullopt); }).empty());
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->updateAllFolderToArtifactForSpecificFolderId(Tsid(12), Tsid(11)); }).size(), 1u);

  // A placed divider artifact cannot go; a folder takes its placements with it and leaves its children on top.
  EXPECT_THROW(transaction<DossierDao>([](auto dao) { return dao->deleteDividerToArtifactById(Tsid(31)); }), SqlError);
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->deleteFolderByFolderId(Tsid(10)); })->id, Tsid(10));
  EXPECT_EQ(read<DossierDao>([](auto dao) { return dao->getFolderByFolderId(Tsid(12)); })->parentId, std::nullopt);
  EXPECT_TRUE(read<DossierDao>([](auto dao) { return dao->getAllFolderToArtifactsByDividerToArtifactId(Tsid(31)); }).empty());
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->deleteDividerToArtifactById(Tsid(31)); })->id, Tsid(31));
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->deleteFolderByFolderId(Tsid(10)); }), std::nullopt);
  EXPECT_EQ(transaction<DossierDao>([](auto dao) { return dao->deleteFolderToArtifactById(Tsid(42)); })->folderId, Tsid(11));
}

}  // namespace
}  // namespace veltra::persistence::testing
