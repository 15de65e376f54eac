// Project cut-tag rows inserted as one job on a real encrypted file: the stored rows and their change logs are
// those the inserts one row at a time give, and a row that fails takes the rows of its batch with it.

#include "veltra/persistence/database/daos/match_analysis/cut_tag_batch_dao.h"

#include "module_fixture.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
constexpr const char* kBatchCutTags = "match_analysis__ma_project_video_cut_tags";

// What a template copy writes into a project's tree: tags with and without cuts, predefined times in milliseconds,
// the widest colour, an inverse that is an earlier row of the same batch, and a second tree.
std::vector<NewProjectCutTag> copiedTags() {
  std::vector<NewProjectCutTag> rows;
  auto tag = [&](std::int64_t id, std::int64_t position) {
    NewProjectCutTag t;
    t.id = Tsid(id);
    t.colorRGB = 0xFF1E88E5;
    t.tagArtifactReferenceId = Tsid(50);
    t.tagMetadata = MAVideoCutTagMetadata{position};
    t.videoCutTagHierarchyId = Tsid(41);
    return t;
  };
  auto root = tag(60, 1);
  root.preTime = 2500ms;
  root.postTime = 1s;
  rows.push_back(root);
  auto child = tag(61, 2);
  child.allowCuts = true;
  child.colorRGB = 0xFFFFFFFF;
  rows.push_back(child);
  auto inverse = tag(62, 3);
  inverse.allowCuts = true;
  inverse.inverseTag = Tsid(61);
  rows.push_back(inverse);
  auto other = tag(63, 1);
  other.videoCutTagHierarchyId = Tsid(42);
  other.tagArtifactReferenceId = Tsid(51);
  rows.push_back(other);
  return rows;
}

struct StoredCutTags {
  std::vector<std::vector<SqlValue>> rows;
  std::vector<ChangeLogEntry> logs;
};

class CutTagBatchDaoTest : public ModuleDaoTest {
 protected:
  void SetUp() override {
    addReference(50);
    addReference(51);
    transaction<MatchAnalysisDao>([](auto dao) -> Future<void> {
      co_await dao->insertMAProject(Tsid(1), "Derby", core::DateTime(std::chrono::microseconds(1'700'000'000'000'000)),
                                    Tsid(7));
      co_await dao->insertMAProjectTagsHierarchy(Tsid(40), Tsid(1), "project tags");
      co_await dao->insertMAProjectVideoCutTagHierarchy(Tsid(41), Tsid(40), Tsid(50));
      co_await dao->insertMAProjectVideoCutTagHierarchy(Tsid(42), Tsid(40), Tsid(51));
    });
  }

  StoredCutTags stored() {
    StoredCutTags out;
    for (const auto& row : sql(std::string("SELECT * FROM ") + kBatchCutTags + " ORDER BY rowid").rows) {
      out.rows.push_back(row.values);
    }
    out.logs = changeLogs(kBatchCutTags);
    return out;
  }
};

TEST_F(CutTagBatchDaoTest, StoresAndLogsTheRowsThatOneInsertPerRowGives) {
  const auto rows = copiedTags();
  transaction<MatchAnalysisDao>([rows](auto dao) -> Future<void> {
    for (const auto& t : rows) {
      co_await dao->insertMAProjectVideoCutTag(t.id, t.allowCuts, t.colorRGB, t.inverseTag, t.preTime, t.postTime,
                                               t.tagArtifactReferenceId, t.tagMetadata, t.videoCutTagHierarchyId);
    }
  });
  const auto single = stored();
  ASSERT_EQ(single.rows.size(), rows.size());
  ASSERT_EQ(single.logs.size(), rows.size());

  // The same rows again on the emptied table, this time as one job.
  sql(std::string("DELETE FROM ") + kBatchCutTags);
  plainSql("DELETE FROM persistence__change_logs WHERE \"table\" = ?", sqlArgs(std::string(kBatchCutTags)));
  ASSERT_TRUE(stored().rows.empty());
  ASSERT_TRUE(stored().logs.empty());
  transaction<MatchAnalysisCutTagBatchDao>([rows](auto dao) { return dao->insertMAProjectVideoCutTags(rows); });
  const auto batched = stored();

  ASSERT_EQ(batched.rows.size(), single.rows.size());
  for (std::size_t i = 0; i < single.rows.size(); ++i) {
    EXPECT_EQ(batched.rows[i], single.rows[i]) << "row " << i;
  }
  // Other devices replay the logs in their order: each one as the single insert logged it.
  ASSERT_EQ(batched.logs.size(), single.logs.size());
  for (std::size_t i = 0; i < single.logs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(batched.logs[i].kind, "INSERT");
    EXPECT_EQ(batched.logs[i].primaryKey, single.logs[i].primaryKey);
    EXPECT_EQ(batched.logs[i].changes, single.logs[i].changes);
  }
  auto read = this->read<MatchAnalysisDao>([](auto dao) { return dao->getVideoCutTagsFromVideoCutTagsHierarchy(Tsid(41)); });
  ASSERT_EQ(read.size(), rows.size() - 1);
  EXPECT_EQ(read[2].inverseTag, std::optional<Tsid>(Tsid(61)));
  EXPECT_EQ(read[0].preTime, Duration(2500ms));
}

TEST_F(CutTagBatchDaoTest, ARowThatFailsLeavesNoRowOfItsBatch) {
  transaction<MatchAnalysisDao>([](auto dao) {
    return dao->insertMAProjectVideoCutTag(Tsid(59), false, 0, std::nullopt, 0s, 0s, Tsid(50), MAVideoCutTagMetadata{9},
                                           Tsid(41));
  });
  struct Case {
    const char* name;
    std::function<void(std::vector<NewProjectCutTag>&)> spoil;
  };
  const std::vector<Case> cases{
      {"an id already stored", [](auto& rows) { rows[2].id = Tsid(59); }},
      {"an id twice in the batch", [](auto& rows) { rows[3].id = rows[1].id; }},
      {"the last row's hierarchy missing", [](auto& rows) { rows.back().videoCutTagHierarchyId = Tsid(999); }},
      {"an inverse that is not stored", [](auto& rows) { rows[1].inverseTag = Tsid(998); }},
      {"a tag reference that is not stored", [](auto& rows) { rows[2].tagArtifactReferenceId = Tsid(997); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = copiedTags();
    c.spoil(rows);
    const auto before = stored();
    ASSERT_EQ(before.rows.size(), 1u);

    // The caller's transaction fails with the batch.
    EXPECT_NE(failureOf([&] {
                transaction<MatchAnalysisCutTagBatchDao>([rows](auto dao) { return dao->insertMAProjectVideoCutTags(rows); });
              }),
              "");
    EXPECT_EQ(stored().rows, before.rows);
    EXPECT_EQ(stored().logs.size(), before.logs.size());

    // A caller that goes on after the failure keeps its own writes and none of the batch's.
    transaction<MatchAnalysisDao>([rows](auto dao) -> Future<void> {
      co_await dao->insertMAProjectVideoCutTag(Tsid(58), false, 0, std::nullopt, 0s, 0s, Tsid(50),
                                               MAVideoCutTagMetadata{8}, Tsid(41));
      auto batch = dao->attachedDatabase()->template accessObject<MatchAnalysisCutTagBatchDao>();
      bool failed = false;
      try {
        co_await batch->insertMAProjectVideoCutTags(rows);
      } catch (const std::exception&) {
        failed = true;
      }
      EXPECT_TRUE(failed);
    });
    EXPECT_EQ(count(kBatchCutTags), 2);
    EXPECT_EQ(count(kBatchCutTags, "id = 58"), 1);
    EXPECT_EQ(changeLogs(kBatchCutTags).size(), before.logs.size() + 1);
    sql(std::string("DELETE FROM ") + kBatchCutTags + " WHERE id = 58");
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
