// The bound on stored text, on a real encrypted file: the service refuses a text past it on every way in, and a
// stored element that cannot be read (past the bound, nested too deeply, a config that is not an object) is set
// aside with a placeholder while the rest of its document opens and takes edits.

#include <gtest/gtest.h>

#include <iostream>

#include "free_document_test_service.h"
#include "local_references.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;

const Tsid kTextUser(78);
constexpr std::int64_t kTextDocument = 7;
const Tsid kTextRoot(70);

class StoredTextTest : public DaoTest {
 public:
  StoredTextTest() {
    references = testing::localReferences(host, locator, kTextUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    repository = service->dependencies().repository;
    listener = platform::logging::LogHub::instance().addListener(
        [this](const platform::logging::LogRecord& r) { logged.push_back(r.message + (r.error ? " : " + *r.error : "")); });
  }
  ~StoredTextTest() override {
    if (HasFailure()) {
      for (const auto& m : logged) std::cerr << "LOGGED " << m.substr(0, 300) << "\n";
    }
    platform::logging::LogHub::instance().removeListener(listener);
  }

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  static CellElement box(std::int64_t id, std::optional<std::string> delta, double top) {
    GeneralConfigs configs = GeneralConfigs::init();
    configs.quillController = std::move(delta);
    return CellElement::init({.containerId = kTextRoot, .id = Tsid(id), .rect = Rect::fromLTWH(10, top, 200, 40),
                              .configs = configs});
  }

  // The template with three text boxes, "first", "second" and "third", stored by the repository.
  void storeDocument() {
    FreeDocument d = testing::a4TestTemplate(Tsid(kTextDocument), kTextUser, kTextRoot, {true});
    ElementContainer root;
    root.id = kTextRoot;
    ASSERT_EQ(run([&] { return repository->createTemplate(d, root); }), Tsid(kTextDocument));
    const char* texts[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(run([&] { return repository->createCellElement(box(101 + i, quillInitialConfigs(texts[i]), 50.0 * i), true); }));
    }
  }

  std::string storedConfig(std::int64_t id) {
    auto rows = sql("SELECT config FROM document_manager__free_doc_elements WHERE id = " + std::to_string(id));
    return rows.rows.empty() ? "" : testing::storedValueText(rows.rows[0].values[0]);
  }
  std::vector<std::string> elementRows() {
    std::vector<std::string> out;
    for (const auto& row : sql("SELECT * FROM document_manager__free_doc_elements ORDER BY rowid").rows) {
      std::string line;
      for (const auto& v : row.values) line += testing::storedValueText(v) + " | ";
      out.push_back(std::move(line));
    }
    return out;
  }

  template <class F>
  std::string errorOf(F f) {
    try {
      run(f);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  // A text of about `bytes` bytes as the editor stores it.
  static std::string deltaOf(std::size_t bytes) { return quillInitialConfigs(std::string(bytes, 'x')); }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<FreeDocumentRepository> repository;
  std::vector<std::string> logged;
  platform::logging::ListenerId listener = 0;
  std::int64_t lastId = 5000;
};

TEST_F(StoredTextTest, TheServiceRefusesATextPastTheBoundOnEveryWayIn) {
  storeDocument();
  if (HasFatalFailure()) return;
  const std::string tooLong = deltaOf(2 << 20);
  const std::string fits = deltaOf(kMaxStoredTextBytes - 1024);
  ASSERT_GT(tooLong.size(), kMaxStoredTextBytes);
  ASSERT_LE(fits.size(), kMaxStoredTextBytes);
  const std::string refusal = TextTooLongException().what();

  struct Way {
    const char* name;
    std::function<Future<bool>(const std::string&)> write;
  };
  const std::vector<Way> ways{
      {"updateTextBoxes",
       [&](const std::string& delta) {
         std::vector<std::pair<Tsid, CellElement>> cells{{Tsid(101), box(101, delta, 0)}};
         return service->updateTextBoxes(cells);
       }},
      {"updateTemplateElement",
       [&](const std::string& delta) {
         return service->updateTemplateElement(std::make_shared<const CellElement>(box(102, delta, 50)));
       }},
      {"updateTemplateElement of a table",
       [&](const std::string& delta) {
         CellMap cells;
         cells.put(Tsid(401), box(401, delta, 0));
         TableElement table;
         table.id = Tsid(400);
         table.containerId = kTextRoot;
         return service->updateTemplateElement(std::make_shared<const TableElement>(table.copyWith({.cellMap = cells})));
       }},
      {"createCellElement",
       [&](const std::string& delta) {
         return service->createCellElement(box(++lastId, delta, 200), true).then([](std::optional<Tsid> id) {
           return id.has_value();
         });
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    const auto before = elementRows();
    EXPECT_EQ(errorOf([&] { return way.write(tooLong); }), refusal);
    settle();
    EXPECT_EQ(elementRows(), before) << "a refused text was written";
    // Just inside the bound is taken whole (the table has no stored row to update, so only the others).
    if (std::string(way.name) != "updateTemplateElement of a table") {
      EXPECT_EQ(errorOf([&] { return way.write(fits); }), "no error");
    }
  }
  EXPECT_NE(storedConfig(101).find(std::string(100, 'x')), std::string::npos) << "the text inside the bound was kept";
}

TEST_F(StoredTextTest, AnElementThatCannotBeReadIsSetAsideAndTheRestOpensAndTakesEdits) {
  storeDocument();
  if (HasFatalFailure()) return;
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "[";
  for (int i = 0; i < 2000; ++i) deep += "]";
  struct Case {
    const char* name;
    std::function<void()> damage;
    bool rectReadable = true;  // a row that cannot be read at all puts its placeholder at the page's corner
  };
  const std::vector<Case> cases{
      {"a text of 2 MB",
       [&] {
         // Stored as a synced row would arrive: by the repository, past the service's check.
         ASSERT_TRUE(run([&] { return repository->updateCellElement({{Tsid(102), box(102, deltaOf(2 << 20), 50)}}); }));
       }},
      {"a delta nested past the bound",
       [&] { ASSERT_TRUE(run([&] { return repository->updateCellElement({{Tsid(102), box(102, deep, 50)}}); })); }},
      {"a config that is a list",
       [&] { plainSql("UPDATE document_manager__free_doc_elements SET config = jsonb('[1, 2, 3]') WHERE id = 102"); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    if (HasFatalFailure()) return;
    const std::string damaged = storedConfig(102);
    logged.clear();
    logged.push_back(std::string("case ") + c.name);

    FreeDocumentTemplate loaded;
    EXPECT_EQ(errorOf([&] {
                return service->getTemplateById(Tsid(kTextDocument)).then([&](FreeDocumentTemplate t) { loaded = t; });
              }),
              "no error");
    std::map<Tsid, std::string> texts;
    for (Tsid id : loaded.templateElements.keys()) {
      auto cell = std::dynamic_pointer_cast<const CellElement>(loaded.templateElements.at(id).ptr);
      ASSERT_TRUE(cell);
      texts[id] = plainText(*cell).value_or("(none)");
      if (id == Tsid(102)) {
        EXPECT_TRUE(cell->configs.readOnly) << "the placeholder takes no typing";
        if (c.rectReadable) {
          EXPECT_EQ(cell->rect, Rect::fromLTWH(10, 50, 200, 40)) << "the placeholder stands where the element was";
        }
      }
    }
    EXPECT_EQ(texts, (std::map<Tsid, std::string>{
                         {Tsid(101), "first"}, {Tsid(102), "This element could not be read."}, {Tsid(103), "third"}}));
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& m) {
      return m.find("Element 102") != std::string::npos && m.find("set aside") != std::string::npos;
    })) << "no log line names the element";

    // The others take edits; the placeholder is never written over what is stored.
    std::vector<std::pair<Tsid, CellElement>> edit{{Tsid(103), box(103, quillInitialConfigs("third, edited"), 100)}};
    EXPECT_EQ(errorOf([&] { return service->updateTextBoxes(edit); }), "no error");
    auto placeholder = std::dynamic_pointer_cast<const CellElement>(loaded.templateElements.at(Tsid(102)).ptr);
    EXPECT_NE(errorOf([&] { return service->updateTemplateElement(placeholder); }), "no error");
    std::vector<std::pair<Tsid, CellElement>> over{{Tsid(102), *placeholder}};
    EXPECT_NE(errorOf([&] { return service->updateTextBoxes(over); }), "no error");
    settle();
    EXPECT_EQ(storedConfig(102), damaged) << "the unreadable element's row changed";
    EXPECT_NE(storedConfig(103).find("third, edited"), std::string::npos);
    for (auto& [dv, view] : loaded.dataViewsByDMDataViewId) view->close();

    // Put back for the next case.
    ASSERT_TRUE(run([&] { return repository->updateCellElement({{Tsid(102), box(102, quillInitialConfigs("second"), 50)}}); }));
    ASSERT_TRUE(run([&] { return repository->updateCellElement({{Tsid(103), box(103, quillInitialConfigs("third"), 100)}}); }));
  }
}

TEST_F(StoredTextTest, StoredSizesPastTheBoundsAreRefusedOnReadAndTheRestOpens) {
  storeDocument();
  if (HasFatalFailure()) return;
  // A static table of one cell, whose stored sizes each case replaces.
  TableElement table;
  table.id = Tsid(300);
  table.containerId = kTextRoot;
  table.rect = Rect::fromLTWH(0, 300, 300, 90);
  table.cellMap.put(Tsid(301), Shared<CellElement>(box(301, quillInitialConfigs("cell"), 300)));
  ASSERT_EQ(run([&] { return repository->createTable(table); }), Tsid(300));

  auto ids = [](std::size_t rows, std::size_t columns) {
    std::string out = "[";
    for (std::size_t r = 0; r < rows; ++r) {
      out += r ? ",[" : "[";
      for (std::size_t c = 0; c < columns; ++c) out += c ? ",\"301\"" : "\"301\"";
      out += "]";
    }
    return out + "]";
  };
  std::string rules = "[";
  for (int i = 0; i < 100000; ++i) rules += i ? ",{}" : "{}";
  rules += "]";
  struct Case {
    const char* name;
    std::int64_t element;
    std::string metadata;
    std::string reason;  // in the log line; empty for the rules, which their reader refuses
  };
  const std::vector<Case> cases{
      {"one row of 1,000,000 columns", 300, "{\"matrixIds\": " + ids(1, 1000000) + "}", "holds 1000000 columns"},
      {"1,000 x 1,000", 300, "{\"matrixIds\": " + ids(1000, 1000) + "}", "holds 1000 columns"},
      {"1,001 rows", 300, "{\"matrixIds\": " + ids(1001, 1) + "}", "holds 1001 rows"},
      {"100,000 rules", 101, "{\"metadata\": {\"cf\": {\"schemaVersion\": 3, \"rules\": " + rules + "}}}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = sql("SELECT metadata FROM document_manager__free_doc_elements WHERE id = " +
                                   std::to_string(c.element)).rows.empty() ? "" : "stored";
    ASSERT_EQ(before, "stored");
    plainSql("UPDATE document_manager__free_doc_elements SET metadata = jsonb(?) WHERE id = ?",
             {c.metadata, c.element});
    logged.clear();
    FreeDocumentTemplate loaded;
    const std::string error = errorOf([&] {
      return service->getTemplateById(Tsid(kTextDocument)).then([&](FreeDocumentTemplate t) { loaded = t; });
    });
    std::optional<ConditionalFormattingRuleSet> readRules;
    bool rulesReadOnly = false;
    if (c.reason.empty() && error == "no error") {
      auto cell = std::dynamic_pointer_cast<const CellElement>(loaded.templateElements.at(Tsid(c.element)).ptr);
      readRules = ConditionalFormattingRuleSet::fromMetadata(cell->metadata, "101");
      rulesReadOnly = ConditionalFormattingRuleSet::isReadOnlyIn(cell->metadata);
    }
    ASSERT_EQ(error, "no error");
    if (!c.reason.empty()) {
      auto placeholder = std::dynamic_pointer_cast<const CellElement>(loaded.templateElements.at(Tsid(300)).ptr);
      ASSERT_TRUE(placeholder) << "the table is not set aside";
      EXPECT_EQ(plainText(*placeholder), "This element could not be read.");
      EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& m) {
        return m.find("Element 300") != std::string::npos && m.find(c.reason) != std::string::npos;
      })) << "no log line gives the reason";
      EXPECT_FALSE(loaded.cellElements.contains(Tsid(301))) << "the set-aside table's cell was loaded";
    } else {
      EXPECT_FALSE(readRules) << "100,000 stored rules were read";
      EXPECT_TRUE(rulesReadOnly) << "a rule set past the bound could be saved over";
    }
    // The other elements read as before.
    auto third = std::dynamic_pointer_cast<const CellElement>(loaded.templateElements.at(Tsid(103)).ptr);
    ASSERT_TRUE(third);
    EXPECT_EQ(plainText(*third), "third");
  }
  // Nor is a set past the bound ever saved.
  ConditionalFormattingRuleSet many;
  many.rules.resize(ConditionalFormattingRuleSet::kMaxRules + 1);
  EXPECT_THROW(many.writeToMetadata(std::nullopt), CfFormatError);
}

// Tables and rule sets past their bounds are refused by the service on every way in, with the module's error, and
// nothing is stored; at the bounds they are stored.
TEST_F(StoredTextTest, TheServiceRefusesTablesAndRuleSetsPastTheirBoundsAndStoresNothing) {
  storeDocument();
  if (HasFatalFailure()) return;
  // A static table of `rows` x `columns` whose every cell is the one cell 301.
  auto table = [](std::size_t rows, std::size_t columns) {
    TableElement t;
    t.id = Tsid(300);
    t.containerId = kTextRoot;
    t.rect = Rect::fromLTWH(0, 300, 300, 90);
    for (std::size_t c = 0; c < columns; ++c) t.columns.push_back(Tsid(400 + static_cast<std::int64_t>(c)));
    for (std::size_t r = 0; r < rows; ++r) {
      TableElementRow row;
      for (std::size_t c = 0; c < columns; ++c) row.cells.push_back({.id = Tsid(301), .columnId = t.columns[c], .groupedCellsIds = std::nullopt, .configs = std::nullopt});
      t.rows.push_back(std::move(row));
    }
    t.cellMap.put(Tsid(301), Shared<CellElement>(box(301, quillInitialConfigs("cell"), 300)));
    return t;
  };
  auto rules = [](std::size_t n) {
    ConditionalFormattingRuleSet set;
    set.rules.resize(std::min(n, ConditionalFormattingRuleSet::kMaxRules));
    JsonObject metadata = set.writeToMetadata(std::nullopt);
    auto& list = metadata.value["cf"]["rules"];
    while (list.size() < n) list.push_back(list.empty() ? Json::object() : list.front());
    return metadata;
  };
  auto withRules = [&](std::size_t n) {
    CellElement cell = box(102, quillInitialConfigs("second"), 50);
    cell.metadata = rules(n);
    return cell;
  };
  auto metadataOf = [&](std::size_t rows, std::size_t columns) { return table(rows, columns).metadataToPersistence(false); };
  struct Case {
    const char* what;
    std::function<Future<void>()> call;
    std::string error;  // the refusal's message; empty where the call is within the bounds and stores
  };
  const std::string tooLarge = TableTooLargeException().what(), tooMany = TooManyRulesException().what();
  const std::vector<Case> cases{
      {"a new table of 1,001 rows", [&] { return service->createTable(table(1001, 1)).then([](auto) {}); }, tooLarge},
      {"a new table of 101 columns", [&] { return service->createTable(table(1, 101)).then([](auto) {}); }, tooLarge},
      {"a table grown to 1,001 rows",
       [&] { return service->updateTemplateElement(std::make_shared<const TableElement>(table(1001, 2))).then([](bool) {}); },
       tooLarge},
      {"a table grown to 101 columns",
       [&] { return service->updateTemplateElement(std::make_shared<const TableElement>(table(2, 101))).then([](bool) {}); },
       tooLarge},
      {"a table's metadata of 1,001 rows",
       [&] { return service->updateMetadata(Tsid(101), metadataOf(1001, 1)).then([](bool) {}); }, tooLarge},
      {"10,001 rules in a cell's metadata",
       [&] { return service->updateMetadata(Tsid(102), persistence::ElementMetadata(rules(10001))).then([](bool) {}); },
       tooMany},
      {"a cell of 10,001 rules",
       [&] { return service->updateTemplateElement(std::make_shared<const CellElement>(withRules(10001))).then([](bool) {}); },
       tooMany},
      {"a text box of 10,001 rules",
       [&] { return service->updateTextBoxes({{Tsid(102), withRules(10001)}}).then([](bool) {}); }, tooMany},
      {"a new cell of 10,001 rules", [&] {
         CellElement cell = withRules(10001);
         cell.id = Tsid(104);
         return service->createCellElement(cell, true).then([](auto) {});
       },
       tooMany},
      {"a table of 1,000 rows", [&] { return service->createTable(table(1000, 1)).then([](auto) {}); }, ""},
      {"a table of 100 columns",
       [&] { return service->updateTemplateElement(std::make_shared<const TableElement>(table(1, 100))).then([](bool) {}); },
       ""},
      {"10,000 rules",
       [&] { return service->updateMetadata(Tsid(102), persistence::ElementMetadata(rules(10000))).then([](bool) {}); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = elementRows();
    const std::string error = errorOf(c.call);
    if (c.error.empty()) {
      EXPECT_EQ(error, "no error");
      EXPECT_NE(elementRows(), before) << "nothing was stored";
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(elementRows(), before) << "a refused call stored something";
    }
  }
}


// The document's data source and a view over it, made from the reference `view * 10`.
Future<void> storeListedView(std::shared_ptr<persistence::FreeDocumentDao> dao, Tsid document, Tsid view) {
  const Tsid source(view.toLong() + 1);
  persistence::DataSourceValues sourceValues;
  sourceValues.documentId = document;
  sourceValues.id = source;
  sourceValues.mainTableId = Tsid(11);
  sourceValues.name = std::string("Squad");
  sourceValues.sourceName = std::string("dynamicTablesDataSource");
  sourceValues.tablesIds.push_back(Tsid(11));
  co_await dao->insertOrUpdateDS(std::move(sourceValues));
  persistence::DataViewValues viewValues{Tsid(view.toLong() * 10), source, document, view, JsonObject(Json::object()),
                                         {}, {}};
  viewValues.selectedColumns[0] = std::vector<Tsid>{Tsid(111), Tsid(112)};
  viewValues.tablesList.push_back(Tsid(11));
  co_await dao->insertDV(std::move(viewValues));
}

// A saved row of a data view, as a table over the view shows it.
class ListedViewRow final : public persistence::data_sources::DataViewRow {
 public:
  explicit ListedViewRow(std::string id) : id_(std::move(id)) {}
  std::shared_ptr<persistence::data_sources::DataView> dataView() const override { return nullptr; }
  bool transient() const override { return false; }
  bool autoSave() const override { return true; }
  std::vector<persistence::data_sources::DataViewCellPtr> cells() override { return {}; }
  std::string rowId() const override { return id_; }
  persistence::data_sources::DynamicDataViewRowId internalRowId() const override { return {}; }
  Future<void> save() override { return Future<void>::value(); }
  Future<void> remove() override { return Future<void>::value(); }

 private:
  std::string id_;
};

// A table over a data view shows the view's rows, however many: it lists one entry per row, is stored past the
// bound of tables whose rows are stored, reads back whole and takes edits; only absurd sizes are refused.
TEST_F(StoredTextTest, ATableOverADataViewOfManyRowsIsStoredReadBackWholeAndEdited) {
  storeDocument();
  if (HasFatalFailure()) return;
  const Tsid view(900);
  const std::int64_t reference = view.toLong() * 10;
  for (std::int64_t c : {reference * 10 + 1, reference * 10 + 2}) {
    sql("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
        "module_artifact_type, type, artifact_id) VALUES (?, 0, '', 'm', 't', 'MODULE', ?)",
        persistence::sqlArgs(c, c));
  }
  sql("INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
      "destination_artifact_coordinate_id, type) VALUES (?, 0, ?, ?, 'ASSOCIATION')",
      persistence::sqlArgs(reference, reference * 10 + 1, reference * 10 + 2));
  transaction<persistence::FreeDocumentDao>(
      [&](auto dao) { return storeListedView(dao, Tsid(kTextDocument), view); });
  // `rows` rows of two cells each, each cell its own unless `shared`.
  auto overView = [&](Tsid id, std::size_t rows, bool shared) {
    TableElement t;
    t.id = id;
    t.containerId = kTextRoot;
    t.rect = Rect::fromLTWH(0, 300, 300, 90);
    t.configs = GeneralConfigs::table(false);
    t.dmDataViewIdField = view;
    t.maxNumberOfVisibleRows = 5;
    t.columns = {Tsid(401), Tsid(402)};
    t.headersWidths = {{Tsid(401), 150}, {Tsid(402), 150}};
    const auto delta = quillInitialConfigs("v");
    for (std::size_t r = 0; r < rows; ++r) {
      TableElementRow row;
      row.dataViewRow = std::make_shared<ListedViewRow>("{\"id\":" + std::to_string(r + 1) + "}");
      for (std::size_t c = 0; c < 2; ++c) {
        const Tsid id(100000 + static_cast<std::int64_t>(shared ? c : r * 2 + c));
        row.cells.push_back({.id = id, .columnId = t.columns[c], .groupedCellsIds = std::nullopt, .configs = std::nullopt});
        // A shared cell is made once: made again for every row, it was most of the case's time.
        if (!t.cellMap.contains(id)) t.cellMap.put(id, Shared<CellElement>(box(id.toLong(), delta, 300)));
      }
      t.rows.push_back(std::move(row));
    }
    return t;
  };
  auto storedTable = [&](Tsid id) {
    std::optional<persistence::FreeDocElement> row;
    run([&] { return repository->getDocElementById(id).then([&](auto r) { row = std::move(r); }); });
    return row;
  };

  struct Case {
    const char* what;
    Tsid table;
    std::size_t rows;
    bool stored;
  };
  const std::vector<Case> cases{
      {"1,500 rows", Tsid(310), 1500, true},
      {"2,000 rows", Tsid(320), 2000, true},
      {"100,001 rows", Tsid(330), kMaxDataViewTableRows + 1, false},
  };
  const std::string tooLarge = TableTooLargeException().what();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TableElement table = overView(c.table, c.rows, !c.stored);
    const std::string created = errorOf([&] { return service->createTable(table).then([](auto) {}); });
    if (!c.stored) {
      EXPECT_EQ(created, tooLarge);
      EXPECT_FALSE(storedTable(c.table)) << "a refused table was stored";
      continue;
    }
    ASSERT_EQ(created, "no error");
    // Read back from the file: every row's entry, nothing set aside.
    auto row = storedTable(c.table);
    ASSERT_TRUE(row) << "the table was not read back";
    ASSERT_TRUE(row->metadata.matrixIds);
    EXPECT_EQ(row->metadata.matrixIds->size(), c.rows);
    EXPECT_EQ(row->metadata, table.metadataToPersistence(false));
    EXPECT_EQ(row->dmDataViewId, std::optional<Tsid>(view));
    EXPECT_FALSE(storedTableSizeFault(row->metadata, true)) << "the loader would set the table aside";
    // The same lists in a table whose rows are stored would be.
    EXPECT_TRUE(storedTableSizeFault(row->metadata, false));

    // Styling the last row and saving the table and its settings are taken and read back.
    TableElement styled = table;
    styled.rows.back().configs = GeneralConfigs::tableCells(false).copyWith(Wrapped<Color>(Color(0xFF00FF00)));
    EXPECT_EQ(errorOf([&] {
                return service->updateTemplateElement(std::make_shared<const TableElement>(styled)).then([](bool) {});
              }),
              "no error");
    row = storedTable(c.table);
    ASSERT_TRUE(row && row->metadata.rowConfigsByDataViewRowId);
    ASSERT_EQ(row->metadata.rowConfigsByDataViewRowId->size(), 1u);
    EXPECT_EQ(row->metadata.rowConfigsByDataViewRowId->front().first, styled.rows.back().dataViewRow->rowId());
    EXPECT_EQ(row->metadata.matrixIds->size(), c.rows);

    persistence::ElementMetadata settings = styled.metadataToPersistence(true);
    settings.visibleEntriesLength = 9;
    EXPECT_EQ(errorOf([&] { return service->updateMetadata(c.table, settings).then([](bool) {}); }), "no error");
    row = storedTable(c.table);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->metadata.visibleEntriesLength, std::optional<std::int64_t>(9));
    EXPECT_EQ(row->metadata.matrixIds->size(), c.rows);
  }
  // The same lists given to an element over no data view are still refused, and nothing is written.
  const auto before = elementRows();
  EXPECT_EQ(errorOf([&] {
              return service->updateMetadata(Tsid(101), overView(Tsid(340), 1500, false).metadataToPersistence(false)).then([](bool) {});
            }),
            tooLarge);
  EXPECT_EQ(elementRows(), before);
}

}  // namespace
}  // namespace veltra::document_manager
