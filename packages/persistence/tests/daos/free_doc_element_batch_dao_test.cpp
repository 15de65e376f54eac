// Element rows inserted as one job on a real encrypted file: the stored rows and their change logs are those the
// inserts one row at a time give, and a row that fails takes the rows of its batch with it.

#include "veltra/persistence/database/daos/document_manager/free_doc_element_batch_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {

constexpr const char* kBatchElements = "document_manager__free_doc_elements";

NewDocElement batchElement(std::int64_t id, ElementType type = ElementType::cell) {
  NewDocElement e;
  e.id = Tsid(id);
  e.containerId = Tsid(10);
  e.type = type;
  e.rect = Rect::fromLTWH(1.25, 2, 3, 4.5);
  e.config = JsonObject(Json{{"font", "serif"}, {"text", "Ça \"va\" \\ 50%_"}, {"size", 11}});
  return e;
}

// What a copy writes: a table with its cells under it, a header and the value it labels, a cell bound to a data
// view and a reference, each with its metadata.
std::vector<NewDocElement> copiedRows() {
  std::vector<NewDocElement> rows;
  auto table = batchElement(40, ElementType::table);
  table.metadata.columnIds = std::vector<Tsid>{Tsid(41), Tsid(42)};
  table.metadata.matrixIds = std::vector<std::vector<Tsid>>{{Tsid(43), Tsid(44)}};
  table.metadata.headersWidths = ElementMetadata::IdWidths{{Tsid(41), 20.5}, {Tsid(42), 30}};
  rows.push_back(table);
  for (std::int64_t id : {43, 44}) {
    auto cell = batchElement(id);
    cell.parentElement = Tsid(40);
    cell.metadata.metadata = JsonObject(Json{{"cf", Json::array({id, "rule"})}});
    rows.push_back(cell);
  }
  auto label = batchElement(45);
  label.metadata.referenceName = "total";
  rows.push_back(label);
  auto value = batchElement(46);
  value.metadata.headerId = Tsid(45);
  rows.push_back(value);
  auto bound = batchElement(47);
  bound.dmDataViewId = Tsid(30);
  bound.artifactReferenceId = Tsid(60);
  bound.metadata.dataViewColumnId = Tsid(4);
  bound.metadata.overridden = true;
  rows.push_back(bound);
  return rows;
}

struct StoredElements {
  std::vector<std::vector<SqlValue>> rows;
  std::vector<ChangeLogEntry> logs;
};

class FreeDocElementBatchDaoTest : public ModuleDaoTest {
 protected:
  void SetUp() override {
    NewFreeDocument d;
    d.id = Tsid(1);
    d.name = "Doc";
    d.artifactType = FreeDocumentArtifactType::template_;
    d.format = FormatType::a4;
    d.ownerId = Tsid(7);
    d.pages.portrait = {true};
    d.pages.structure = {StructureValue::fixed};
    d.size = Size{210, 297};
    d.units = Units::mm;
    addReference(60);
    transaction<FreeDocumentDao>([d](auto dao) -> Future<void> {
      co_await dao->insertDocument(d);
      co_await dao->insertRootContainer(Tsid(1), Tsid(10), ContainerType::stack);
      DataSourceValues source{Tsid(1), Tsid(20), Tsid(3), "ds", "source", {Tsid(3)}};
      co_await dao->insertOrUpdateDS(source);
      DataViewValues view{Tsid(60), Tsid(20), Tsid(1), Tsid(30), JsonObject(), {{0, {Tsid(4)}}}, {Tsid(3)}};
      co_await dao->insertDV(view);
    });
  }

  StoredElements stored() {
    StoredElements out;
    for (const auto& row : sql(std::string("SELECT * FROM ") + kBatchElements + " ORDER BY rowid").rows) {
      out.rows.push_back(row.values);
    }
    out.logs = changeLogs(kBatchElements);
    return out;
  }
};

TEST_F(FreeDocElementBatchDaoTest, StoresAndLogsTheRowsThatOneInsertPerRowGives) {
  const auto rows = copiedRows();
  transaction<FreeDocumentDao>([rows](auto dao) -> Future<void> {
    for (const auto& row : rows) co_await dao->insertDocElement(row);
  });
  const auto single = stored();
  ASSERT_EQ(single.rows.size(), rows.size());
  ASSERT_EQ(single.logs.size(), rows.size());

  // The same rows again on the emptied table, this time as one job.
  sql(std::string("DELETE FROM ") + kBatchElements);
  plainSql("DELETE FROM persistence__change_logs WHERE \"table\" = ?", sqlArgs(std::string(kBatchElements)));
  ASSERT_TRUE(stored().rows.empty());
  ASSERT_TRUE(stored().logs.empty());
  transaction<FreeDocElementBatchDao>([rows](auto dao) { return dao->insertDocElements(rows); });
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
  auto read = this->read<FreeDocumentDao>([](auto dao) { return dao->getCellElementsByContainerId(Tsid(10)); });
  EXPECT_EQ(read.size(), rows.size() - 1);
}

TEST_F(FreeDocElementBatchDaoTest, ARowThatFailsLeavesNoRowOfItsBatch) {
  transaction<FreeDocumentDao>([](auto dao) { return dao->insertDocElement(batchElement(39)); });
  struct Case {
    const char* name;
    std::function<void(std::vector<NewDocElement>&)> spoil;
  };
  const std::vector<Case> cases{
      {"an id already stored", [](auto& rows) { rows[3].id = Tsid(39); }},
      {"an id twice in the batch", [](auto& rows) { rows[4].id = rows[1].id; }},
      {"the last row's container missing", [](auto& rows) { rows.back().containerId = Tsid(999); }},
      {"a parent that is not stored", [](auto& rows) { rows[2].parentElement = Tsid(998); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = copiedRows();
    c.spoil(rows);
    const auto before = stored();
    ASSERT_EQ(before.rows.size(), 1u);

    // The caller's transaction fails with the batch.
    EXPECT_NE(failureOf([&] {
                transaction<FreeDocElementBatchDao>([rows](auto dao) { return dao->insertDocElements(rows); });
              }),
              "");
    EXPECT_EQ(stored().rows, before.rows);
    EXPECT_EQ(stored().logs.size(), before.logs.size());

    // A caller that goes on after the failure keeps its own writes and none of the batch's.
    transaction<FreeDocumentDao>([rows](auto dao) -> Future<void> {
      co_await dao->insertDocElement(batchElement(38));
      auto batch = dao->attachedDatabase()->template accessObject<FreeDocElementBatchDao>();
      bool failed = false;
      try {
        co_await batch->insertDocElements(rows);
      } catch (const std::exception&) {
        failed = true;
      }
      EXPECT_TRUE(failed);
    });
    EXPECT_EQ(count(kBatchElements), 2);
    EXPECT_EQ(count(kBatchElements, "id = 38"), 1);
    EXPECT_EQ(changeLogs(kBatchElements).size(), before.logs.size() + 1);
    sql(std::string("DELETE FROM ") + kBatchElements + " WHERE id = 38");
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
