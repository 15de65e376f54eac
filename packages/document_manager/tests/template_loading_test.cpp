// Loading templates and instances on a real encrypted file: the documents' tables beside the user-defined tables
// (Contracts -> Players -> Clubs), views stored with their coordinates, opened through a registered data source.

#include <gtest/gtest.h>
#include "local_references.h"

#include "cf_scripted_formula_service.h"
#include "data_view_fixture.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_formula_artifacts.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;
namespace lds = persistence::data_sources;
using persistence::DynamicValue;

// The registry of the window's data sources; `down` makes every lookup fail as an unregistered source would.
class SourcesStandIn : public lds::DataSourceService {
 public:
  explicit SourcesStandIn(lds::DataSourcePtr source) : source_(std::move(source)) {}
  lds::DataSourcePtr getDataSource(const std::string& name) override {
    if (down || name != lds::kDynamicTablesDataSourceName) throw std::runtime_error("no data source " + name);
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<lds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<lds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }
  bool down = false;

 private:
  lds::DataSourcePtr source_;
};

const Tsid kDoc(1), kRoot(10), kDMSource(20), kTableView(30), kCellView(31), kSpareView(32);
const Tsid kTable(70), kPlayerHeader(901), kGoalsHeader(902), kStatic(80), kBound(81), kStale(82);

class TemplateLoadingTest : public fixture::StoredDataViewTest {
 protected:
  TemplateLoadingTest() {
    for (const auto& statement :
         {persistence::FreeDocumentsTable().createStatement(), persistence::FreeDocContainersTable().createStatement(),
          persistence::FreeDocDataSourcesTable().createStatement(),
          persistence::FreeDocDataViewsTable().createStatement(), persistence::FreeDocElementsTable().createStatement()}) {
      execute(statement);
    }
    // Documents draw their coordinates without the backend.
    testing::drawCoordinatesLocally(locator, references.get());
    sources = std::make_shared<SourcesStandIn>(source);
    documents = std::make_shared<FreeDocumentRepository>(FreeDocumentRepository::Dependencies{
        host.logged, &locator, references, sources, host.broker, std::nullopt,
        [this] { return Future<Tsid>::value(Tsid(nextCell++)); }, formulas});
  }

  // Deleted on another device: the row marked and the change announced as the store does, without this device's
  // refusal of a view it still references (the store refuses that here).
  void deletedElsewhere(Tsid viewId) {
    std::function<Future<bool>(std::shared_ptr<persistence::DatabaseHandle>)> mark =
        [viewId](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<bool> {
      co_await std::make_shared<persistence::DataViewsDao>(db)->softDeleteDynamicTableDataView(viewId);
      co_return true;
    };
    run([&] { return host.logged->transaction<bool>(mark); });
    persistence::TableUpdateEventData data{dynamic_database_manager::kDynamicDataViewTableName,
                                           dynamic_database_manager::kDynamicDatabaseModule,
                                           persistence::SchemaEntity::dataViews,
                                           persistence::TableUpdateAction::update,
                                           {{"id", viewId}},
                                           std::nullopt};
    platform::async::Loop::Scope scope(host.loop);
    host.broker->notify(std::make_shared<persistence::TableUpdateEvent>(std::move(data)));
  }

  // A document with a table over players, a single-record cell of another view, a text box, and a view
  // no element uses. Players Ana and Rui of FC.
  void storeDocument(FreeDocumentArtifactType type) {
    Tsid fc = club("FC");
    player("Ana", fc, 3);
    player("Rui", fc, 7);
    persistence::NewFreeDocument row;
    row.artifactType = type;
    row.format = persistence::FormatType::a4;
    row.id = kDoc;
    row.name = "Plan";
    row.ownerId = Tsid(77);
    row.pages = persistence::Pages{{true}, {persistence::StructureValue::fixed}, false};
    row.size = persistence::Size{210, 297};
    row.units = persistence::Units::mm;
    std::function<Future<bool>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
        [row](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<bool> {
      auto dao = db->accessObject<persistence::FreeDocumentDao>();
      co_await dao->insertDocument(row);
      co_await dao->insertRootContainer(kDoc, kRoot, persistence::ContainerType::stack);
      co_return true;
    };
    run([&] { return host.logged->transaction<bool>(insert); });
    documentCoordinate = run([&] {
      return references->createArtifactCoordinate(
          kDoc, "document_manager",
          type == FreeDocumentArtifactType::instance ? kFreeInstanceArtifactType : kFreeTemplateArtifactType, "/",
          false);
    });
    DMDataSource dm;
    dm.id = kDMSource;
    dm.name = "Squad";
    dm.sourceName = lds::kDynamicTablesDataSourceName;
    dm.mainTable = players;
    dm.tables = {players, clubs};
    dm.numberOfTables = 2;
    ASSERT_TRUE(run([&] { return documents->createDMDataSource(dm, kDoc); }));
    tableView = storedView(kTableView, {playerName, goalsColumn}, {{players, {playerName, goalsColumn}}});
    cellView = storedView(kCellView, {playerName}, {{players, {playerName}}});
    spareView = storedView(kSpareView, {goalsColumn}, {{players, {goalsColumn}}});

    TableElement table;
    table.id = kTable;
    table.containerId = kRoot;
    table.configs = GeneralConfigs::table(false);
    table.dmDataViewIdField = kTableView;
    table.maxNumberOfVisibleRows = 5;
    table.rect = Rect::fromLTWH(0, 0, 400, 180);
    for (auto [header, column] : {std::pair{kPlayerHeader, playerName}, std::pair{kGoalsHeader, goalsColumn}}) {
      table.columns.push_back(header);
      table.headersWidths.emplace_back(header, 200);
      CellElement h = CellElement::init({.containerId = kRoot, .id = header,
                                         .configs = GeneralConfigs::tableCells(false, "stored")});
      h.dataViewDetails = DataViewDetails{.dmDataViewId = kTableView, .dataViewColumnId = column, .isHeader = true};
      table.headersMap.put(header, Shared<CellElement>(h));
    }
    ASSERT_EQ(run([&] { return documents->createTable(table); }), kTable);
    ASSERT_EQ(run([&] { return documents->createCellElement(CellElement::init({.containerId = kRoot, .id = kStatic}), true); }),
              kStatic);
    for (Tsid id : {kBound, kStale}) {
      CellElement bound = CellElement::init({.containerId = kRoot, .id = id, .rect = Rect::fromLTWH(0, 300, 200, 40)});
      bound.dataViewDetails = DataViewDetails{.dmDataViewId = kCellView, .dataViewColumnId = playerName};
      ASSERT_EQ(run([&] { return documents->createCellElement(bound, true); }), id);
    }
  }

  std::shared_ptr<lds::DataView> storedView(Tsid dmId, std::vector<Tsid> columns,
                                            std::vector<std::pair<Tsid, std::vector<Tsid>>> selected) {
    auto view = run([&] { return source->createDataView({}, columns, documentCoordinate.id, "Doc", false, false); });
    auto coordinate = run([&] { return view->getArtifactCoordinateId(); });
    auto reference = run([&] { return references->createReference(*coordinate, documentCoordinate.id, std::nullopt, false); });
    DMDataView dm;
    dm.id = dmId;
    dm.artifactReferenceId = reference.id;
    dm.dmDataSourceId = kDMSource;
    for (auto& [t, c] : selected) dm.selectedColumns.put(t, c);
    EXPECT_TRUE(run([&] { return documents->createOrUpdateDMDataView(dm, kDoc, kDMSource); }));
    views.push_back(view);
    view->close();  // as the window that made it does; loads open their own
    return view;
  }

  // The stored binding of a single-record cell: its row and the key of its cell.
  void bindTo(Tsid element, std::string rowId, std::string key) {
    auto row = run([&] { return documents->getDocElementById(element); });
    auto metadata = row->metadata;
    metadata.dataViewRowId = rowId;
    metadata.dataViewCellKey = key;
    ASSERT_TRUE(run([&] { return documents->updateMetadata(element, kCellView, metadata); }));
  }

  TemplateRecord load() { return run([&] { return documents->getTemplateById(kDoc); }); }
  void close(TemplateRecord& record) {
    for (auto& [id, view] : record.dataViewsByDMDataViewId) view->close();
  }
  std::int64_t rows(const std::string& table) { return count("SELECT COUNT(*) FROM " + table); }
  std::string text(const CellElement& cell) {
    return extractStoredDeltaPlainText(cell.configs.quillController, "test").value_or("<none>");
  }
  std::vector<std::string> columnTexts(const TemplateRecord& record, const TableElement& table, std::size_t column) {
    std::vector<std::string> out;
    for (const auto& row : table.rows) out.push_back(text(*record.nestedOrHiddenElements.at(row.cells.at(column).id)));
    return out;
  }

  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<SourcesStandIn> sources;
  std::shared_ptr<FreeDocumentRepository> documents;
  persistence::ArtifactCoordinateDto documentCoordinate{Tsid(0), "", "", ""};
  std::shared_ptr<lds::DataView> tableView, cellView, spareView;
  std::vector<std::shared_ptr<lds::DataView>> views;
  std::int64_t nextCell = 50000;
};

TEST_F(TemplateLoadingTest, ATemplateShowsItsTablesShapeAndDropsTheViewNothingUses) {
  storeDocument(FreeDocumentArtifactType::template_);
  auto record = load();

  EXPECT_EQ(record.templateDocument.name, "Plan");
  EXPECT_EQ(record.rootContainer.id, kRoot);
  auto table = std::dynamic_pointer_cast<const TableElement>(record.topLevelElements.at(kTable));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->columns, (std::vector<Tsid>{kPlayerHeader, kGoalsHeader})) << "stored header ids survive";
  ASSERT_EQ(table->rows.size(), 6u) << "five rows shown and the dynamic listing's extra one";
  EXPECT_EQ(columnTexts(record, *table, 0).front(), "player - 1");
  EXPECT_EQ(columnTexts(record, *table, 1).back(), "goals - 6");
  EXPECT_TRUE(record.nestedOrHiddenElements.count(kPlayerHeader));
  ASSERT_TRUE(record.topLevelElements.count(kStatic));
  ASSERT_TRUE(record.topLevelElements.count(kBound));
  auto bound = std::dynamic_pointer_cast<const CellElement>(record.topLevelElements.at(kBound));
  EXPECT_EQ(text(*bound), "player") << "a template's bound cell shows its column's name";
  EXPECT_TRUE(bound->configs.readOnly);

  // The view nothing shows is gone from the document and from its data source; the two in use are open.
  EXPECT_EQ(record.dataViewsByDMDataViewId.size(), 2u);
  EXPECT_TRUE(record.dataViewsByDMDataViewId.count(kTableView));
  EXPECT_FALSE(record.templateDocument.dmDataViews.contains(kSpareView));
  EXPECT_EQ(rows("document_manager__free_doc_data_views"), 2);
  auto spareCoordinate = run([&] { return spareView->getArtifactCoordinateId(); });
  EXPECT_EQ(run([&] { return source->getDataViewByCoordinateId(*spareCoordinate); }), nullptr);
  close(record);
}

TEST_F(TemplateLoadingTest, AnInstanceShowsLiveRowsAndKeepsACellWhoseKeyChanged) {
  storeDocument(FreeDocumentArtifactType::instance);
  auto live = run([&] { return cellView->getTabularRows(); });
  ASSERT_EQ(live.size(), 2u);
  std::string rui;
  DataViewCellPtr ruiCell;
  for (const auto& row : live) {
    for (const auto& cell : row->cells()) {
      if (cell->columnId() == playerName && singleValueOf(cell->value()) == SingleValue(DynamicValue("Rui"))) {
        rui = row->rowId();
        ruiCell = cell;
      }
    }
  }
  ASSERT_TRUE(ruiCell);
  bindTo(kBound, rui, run([&] { return ruiCell->key(); }));
  bindTo(kStale, rui, "an old key");
  const auto elementsBefore = rows("document_manager__free_doc_elements");

  auto record = load();
  auto table = std::dynamic_pointer_cast<const TableElement>(record.topLevelElements.at(kTable));
  ASSERT_TRUE(table);
  auto players = columnTexts(record, *table, 0);
  ASSERT_GE(players.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(players.begin(), players.begin() + 2), (std::vector<std::string>{"Ana", "Rui"}));
  EXPECT_EQ(columnTexts(record, *table, 1).front(), "3");

  auto bound = std::dynamic_pointer_cast<const CellElement>(record.topLevelElements.at(kBound));
  auto stale = std::dynamic_pointer_cast<const CellElement>(record.topLevelElements.at(kStale));
  ASSERT_TRUE(bound && stale);
  EXPECT_EQ(text(*bound), "Rui");
  EXPECT_TRUE(bound->dataViewDetails->keyPersisted());
  EXPECT_EQ(text(*stale), "Rui") << "the stale cell still shows its row";
  EXPECT_FALSE(stale->dataViewDetails->keyPersisted());
  EXPECT_EQ(rows("document_manager__free_doc_elements"), elementsBefore) << "its row is kept, not deleted";
  close(record);
}

// Which of a document's views cannot be opened, and how: gone views are repaired away, anything else fails the
// load and writes nothing.
TEST_F(TemplateLoadingTest, OnlyViewsKnownGoneAreRepairedAway) {
  struct Case {
    const char* name;
    FreeDocumentArtifactType type;
    bool tableViewGone;
    bool cellViewGone;
    bool sourcesDown;
    bool loads;
    std::int64_t viewsAfter;     // DM data-view rows
    std::int64_t elementsAfter;  // element rows
  };
  const std::vector<Case> cases{
      // Table and headers go with their view; the spare view too.
      {"template, table's view gone", FreeDocumentArtifactType::template_, true, false, false, true, 1, 3},
      {"instance, table's view gone", FreeDocumentArtifactType::instance, true, false, false, true, 1, 3},
      // A template drops its bound cells with their view; an instance cannot be shown without it.
      {"template, cell view gone", FreeDocumentArtifactType::template_, false, true, false, true, 1, 4},
      {"instance, cell view gone", FreeDocumentArtifactType::instance, false, true, false, false, 3, 6},
      {"data source not registered", FreeDocumentArtifactType::template_, false, false, true, false, 3, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case on a fresh document in this file.
    execute("DELETE FROM document_manager__free_doc_elements");
    execute("DELETE FROM document_manager__free_doc_data_views");
    execute("DELETE FROM document_manager__free_doc_data_sources");
    execute("DELETE FROM document_manager__free_containers");
    execute("DELETE FROM document_manager__free_documents");
    execute("DELETE FROM references_manager__artifact_references");
    execute("DELETE FROM references_manager__artifact_coordinates WHERE module = 'document_manager'");
    views.clear();
    storeDocument(c.type);
    if (c.tableViewGone) deletedElsewhere(tableView->id);
    if (c.cellViewGone) deletedElsewhere(cellView->id);
    sources->down = c.sourcesDown;
    const auto tableUses = source->usageCount(tableView->id).value_or(0);
    if (c.loads) {
      auto record = load();
      EXPECT_EQ(record.topLevelElements.count(kTable), c.tableViewGone ? 0u : 1u);
      EXPECT_EQ(record.topLevelElements.count(kBound), c.cellViewGone ? 0u : 1u);
      EXPECT_TRUE(record.topLevelElements.count(kStatic));
      close(record);
    } else {
      try {
        load();
        ADD_FAILURE() << "the load succeeded";
      } catch (const ErrorLoadingFile& e) {
        EXPECT_FALSE(e.detail);
      }
      EXPECT_EQ(source->usageCount(tableView->id).value_or(0), tableUses) << "the views it opened are closed";
    }
    sources->down = false;
    EXPECT_EQ(rows("document_manager__free_doc_data_views"), c.viewsAfter);
    EXPECT_EQ(rows("document_manager__free_doc_elements"), c.elementsAfter);
    auto list = run([&] { return documents->getOrderedListByContainerId(kRoot); });
    EXPECT_EQ(std::count(list->begin(), list->end(), kTable), c.tableViewGone && c.loads ? 0 : 1);
  }
}

// Stored rows that make no document: each load fails with a clear error and changes nothing. One element that
// cannot be read is set aside instead, and that too changes nothing.
TEST_F(TemplateLoadingTest, BadStoredRowsFailTheLoadAndChangeNothing) {
  storeDocument(FreeDocumentArtifactType::instance);
  struct Case {
    const char* name;
    const char* damage;
    const char* repair;
    std::optional<std::string> detail;
    std::optional<Tsid> setAside = std::nullopt;
  };
  const std::vector<Case> cases{
      {"soft deleted", "UPDATE document_manager__free_documents SET status = 'DELETED'",
       "UPDATE document_manager__free_documents SET status = 'ACTIVE'", "The template was not found."},
      {"no root", "UPDATE document_manager__free_containers SET parent_container = id",
       "UPDATE document_manager__free_containers SET parent_container = NULL", std::nullopt},
      {"two roots", "INSERT INTO document_manager__free_containers (id, document_id, ordered_ids, rect, type) "
                    "SELECT 11, document_id, ordered_ids, rect, type FROM document_manager__free_containers",
       "DELETE FROM document_manager__free_containers WHERE id = 11", std::nullopt},
      {"damaged config", "UPDATE document_manager__free_doc_elements SET config = '{\"background' WHERE id = 80",
       "UPDATE document_manager__free_doc_elements SET config = "
       "(SELECT config FROM document_manager__free_doc_elements WHERE id = 81) WHERE id = 80", std::nullopt, Tsid(80)},
  };
  auto views = rows("document_manager__free_doc_data_views");
  auto elements = rows("document_manager__free_doc_elements");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setAside) {
      // A load that opens writes what any load of the document writes: the rows are those a sound load leaves.
      auto sound = load();
      close(sound);
      views = rows("document_manager__free_doc_data_views");
      elements = rows("document_manager__free_doc_elements");
    }
    execute(c.damage);
    if (c.setAside) {
      auto record = load();
      auto found = record.topLevelElements.find(*c.setAside);
      ASSERT_NE(found, record.topLevelElements.end()) << "the element that cannot be read is gone";
      auto placeholder = std::dynamic_pointer_cast<const CellElement>(found->second);
      ASSERT_TRUE(placeholder);
      EXPECT_NE(text(*placeholder).find("This element could not be read."), std::string::npos);
      close(record);
    } else {
      try {
        load();
        ADD_FAILURE() << "the document loaded";
      } catch (const ErrorLoadingFile& e) {
        EXPECT_EQ(e.detail, c.detail);
      }
    }
    EXPECT_EQ(rows("document_manager__free_doc_data_views"), views);
    EXPECT_EQ(rows("document_manager__free_doc_elements"), elements);
    EXPECT_EQ(source->usageCount(tableView->id).value_or(0), 0) << "no view is left open";
    execute(c.repair);
  }
  auto record = load();
  EXPECT_EQ(record.topLevelElements.size(), 4u) << "repaired, the document loads again";
  close(record);
}

// An instance's data-view tables have their views opened and their rows asked for before any table is built. A
// load that fails on the way, at a view or at a table read before them, leaves no view open and writes nothing.
TEST_F(TemplateLoadingTest, AnInstanceFailingBeforeItsTablesAreBuiltLeavesNoViewOpenAndChangesNothing) {
  storeDocument(FreeDocumentArtifactType::instance);
  TableElement input;
  input.id = Tsid(60);  // stored before the data-view table, so read before it
  input.containerId = kRoot;
  input.rect = Rect::fromLTWH(0, 400, 200, 30);
  input.configs = GeneralConfigs::table(false);
  input.listing = TableListing::manual;
  input.columns = {Tsid(61)};
  input.headersWidths.emplace_back(Tsid(61), 200);
  input.rows.push_back(TableElementRow{{TableElementCell{Tsid(62), Tsid(61), std::nullopt, std::nullopt}}, nullptr, std::nullopt});
  input.cellMap.put(Tsid(62), Shared<CellElement>(CellElement::init(
                                  {.containerId = kRoot, .id = Tsid(62), .configs = GeneralConfigs::tableCells(false, "x")})));
  ASSERT_EQ(run([&] { return documents->createTable(input); }), Tsid(60));

  struct Case {
    const char* name;
    std::function<void()> damage, repair;
    bool tableSetAside = false;  // the one table cannot be read: it stands aside and the rest loads
  };
  const std::vector<Case> cases{
      {"the data source not registered", [&] { sources->down = true; }, [&] { sources->down = false; }},
      {"a cell of the input table gone",
       [&] { execute("UPDATE document_manager__free_doc_elements SET id = 6200 WHERE id = 62"); },
       [&] { execute("UPDATE document_manager__free_doc_elements SET id = 62 WHERE id = 6200"); }, true},
  };
  auto views = rows("document_manager__free_doc_data_views");
  auto elements = rows("document_manager__free_doc_elements");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tableSetAside) {
      // A load that opens writes what any load of the document writes: the rows are those a sound load leaves.
      auto sound = load();
      close(sound);
      views = rows("document_manager__free_doc_data_views");
      elements = rows("document_manager__free_doc_elements");
    }
    c.damage();
    if (c.tableSetAside) {
      auto record = load();
      auto placeholder = std::dynamic_pointer_cast<const CellElement>(record.topLevelElements.at(Tsid(60)));
      ASSERT_TRUE(placeholder) << "the table that cannot be read is not set aside";
      EXPECT_NE(text(*placeholder).find("This element could not be read."), std::string::npos);
      close(record);
    } else {
      EXPECT_THROW(load(), ErrorLoadingFile);
    }
    EXPECT_EQ(source->usageCount(tableView->id).value_or(0), 0) << "no view is left open";
    EXPECT_EQ(source->usageCount(cellView->id).value_or(0), 0) << "no view is left open";
    EXPECT_EQ(rows("document_manager__free_doc_data_views"), views);
    EXPECT_EQ(rows("document_manager__free_doc_elements"), elements);
    c.repair();
  }
  auto record = load();
  auto table = std::dynamic_pointer_cast<const TableElement>(record.topLevelElements.at(kTable));
  ASSERT_TRUE(table);
  auto players = columnTexts(record, *table, 0);
  ASSERT_GE(players.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(players.begin(), players.begin() + 2), (std::vector<std::string>{"Ana", "Rui"}));
  EXPECT_TRUE(record.topLevelElements.count(Tsid(60))) << "repaired, the input table loads with it";
  close(record);
}

// Copies: the template of storeDocument with an input table, a value cell under a label and two formula cells of
// one formula, copied whole in one transaction.
class TemplateCopyTest : public TemplateLoadingTest {
 protected:
  static constexpr std::int64_t kInput = 60, kLabel = 83, kValue = 84, kFormulaA = 85, kFormulaB = 86;

  void storeTemplate() {
    storeDocument(FreeDocumentArtifactType::template_);
    TableElement input;
    input.id = Tsid(kInput);
    input.containerId = kRoot;
    input.rect = Rect::fromLTWH(0, 400, 200, 60);
    input.configs = GeneralConfigs::table(false);
    input.listing = TableListing::manual;
    input.metadata = inputMetadata;
    for (std::int64_t c = 0; c < 2; ++c) {
      input.columns.push_back(Tsid(610 + c));
      input.headersWidths.emplace_back(Tsid(610 + c), 100);
    }
    for (std::int64_t r = 0; r < 2; ++r) {
      TableElementRow row;
      for (std::int64_t c = 0; c < 2; ++c) {
        Tsid id(620 + r * 2 + c);
        row.cells.push_back({id, input.columns[static_cast<std::size_t>(c)], std::nullopt, std::nullopt});
        input.cellMap.put(id, Shared<CellElement>(CellElement::init(
                                  {.containerId = kRoot, .id = id, .configs = GeneralConfigs::tableCells(false, "x")})));
      }
      input.rows.push_back(std::move(row));
    }
    ASSERT_EQ(run([&] { return documents->createTable(input); }), Tsid(kInput));
    ASSERT_TRUE(run([&] { return documents->createCellElement(CellElement::init({.containerId = kRoot, .id = Tsid(kLabel)}), true); }));
    CellElement value = CellElement::init({.containerId = kRoot, .id = Tsid(kValue)});
    value.headerId = Tsid(kLabel);
    ASSERT_TRUE(run([&] { return documents->createCellElement(value, true); }));
    formulaCoordinate = run([&] { return references->createArtifactCoordinate(Tsid(4000), "flows", "formula", "/", false); });
    auto reference = run([&] { return references->createReference(formulaCoordinate.id, documentCoordinate.id, std::nullopt, false); });
    for (auto id : {kFormulaA, kFormulaB}) {
      ASSERT_TRUE(run([&] {
        return documents->createCellElement(
            CellElement::init({.containerId = kRoot, .id = Tsid(id),
                               .metadata = JsonObject(Json{{"artifactType", "formula"}}), .reference = reference}),
            true);
      }));
    }
    formulas->onCloneFormulas = [this](std::vector<Tsid> ids, std::map<Tsid, Tsid>) -> Future<std::vector<flows::ClonedFormula>> {
      if (failClone) throw std::runtime_error("formula store down");
      std::vector<flows::ClonedFormula> out;
      for (Tsid id : ids) {
        auto coordinate = co_await references->createArtifactCoordinate(
            Tsid(5000 + static_cast<std::int64_t>(out.size())), "flows", "formula", "/", false);
        flows::FormulaDto formula{Tsid(1), "f", "1", Tsid(77), {}, "ACTIVE", coordinate, {}};
        clones.push_back(coordinate.id);
        out.push_back(flows::ClonedFormula{formula, id});
      }
      co_return out;
    };
    formulas->onUpdateFormulasDataReferencesIds = [this](std::vector<Tsid> ids, std::map<Tsid, Tsid>) {
      rewritten = ids;
      return Future<void>::value();
    };
  }

  FreeDocument newDocument(Tsid id, FreeDocumentArtifactType type) {
    FreeDocument d;
    d.id = id;
    d.name = "Plan - 1";
    d.format = persistence::FormatType::a4;
    d.width = 210;
    d.height = 297;
    d.units = persistence::Units::mm;
    d.pagesPortrait = {true};
    d.pagesStructure = {persistence::StructureValue::fixed};
    d.artifactType = type;
    return d;
  }

  bool copyInto(Tsid id, FreeDocumentArtifactType type) {
    OrderedMap<ElementContainer> containers;
    ElementContainer root;
    root.id = Tsid(id.toLong() * 10);
    containers.put(root.id, root);
    OrderedMap<Tsid> sources;
    sources.put(root.id, kRoot);
    if (type == FreeDocumentArtifactType::instance) {
      return run([&] { return documents->instantiateTemplate(sources, newDocument(id, type), containers, kDoc); });
    }
    return run([&] { return documents->cloneTemplate(containers, newDocument(id, type), sources, kDoc); });
  }

  std::int64_t elementsOf(Tsid document) {
    return count("SELECT COUNT(*) FROM document_manager__free_doc_elements e JOIN document_manager__free_containers c "
                 "ON c.id = e.container_id WHERE c.document_id = " + document.toDecimal());
  }

  persistence::ArtifactCoordinateDto formulaCoordinate{Tsid(0), "", "", ""};
  std::optional<JsonObject> inputMetadata;
  std::vector<Tsid> clones, rewritten;
  bool failClone = false;
};

TEST_F(TemplateCopyTest, AnInstanceCopiesEveryElementUnderNewIdsAndLoadsOverItsOwnViews) {
  storeTemplate();
  const Tsid instance(2);
  ASSERT_TRUE(copyInto(instance, FreeDocumentArtifactType::instance));

  auto row = run([&] { return documents->getDocElementById(Tsid(kInput)); });
  ASSERT_TRUE(row) << "the template is left as it was";
  EXPECT_EQ(elementsOf(instance), elementsOf(kDoc));
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_manager__free_documents d JOIN references_manager__artifact_references r "
                  "ON r.id = d.origin_document_reference_id WHERE d.id = 2 AND d.origin_template_id = 1 AND "
                  "r.destination_artifact_coordinate_id = (SELECT id FROM references_manager__artifact_coordinates "
                  "WHERE artifact_id = 1 AND module = 'document_manager')"),
            1) << "the instance names its template and references it";

  // The root's list names the copies in the template's order.
  auto source = *run([&] { return documents->getOrderedListByContainerId(kRoot); });
  auto copied = *run([&] { return documents->getOrderedListByContainerId(Tsid(20)); });
  ASSERT_EQ(copied.size(), source.size());
  for (std::size_t i = 0; i < copied.size(); ++i) {
    EXPECT_EQ(std::count(source.begin(), source.end(), copied[i]), 0) << "position " << i << " holds a source id";
  }

  // Each view of the template has its own copy, reached through a reference of the instance.
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_manager__free_doc_data_views WHERE document_id = 2"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dynamic_database__dynamic_table_data_views"), 6);

  // Both formula cells point at the one clone of their formula; the label's copy is the value's header.
  ASSERT_EQ(clones.size(), 1u);
  auto record = load();  // the template
  close(record);
  std::int64_t toClone = count(
      "SELECT COUNT(*) FROM document_manager__free_doc_elements e JOIN references_manager__artifact_references r "
      "ON r.id = e.artifact_reference_id JOIN document_manager__free_containers c ON c.id = e.container_id "
      "WHERE c.document_id = 2 AND r.destination_artifact_coordinate_id = " + clones[0].toDecimal());
  EXPECT_EQ(toClone, 2) << "two formula cells of one formula both get the clone";
  EXPECT_EQ(std::count(rewritten.begin(), rewritten.end(), clones[0]), 2);

  auto instanceRecord = run([&] { return documents->getTemplateById(instance); });
  std::optional<Tsid> tableCopy, valueCopy, labelCopy;
  for (const auto& [id, element] : instanceRecord.topLevelElements) {
    auto table = std::dynamic_pointer_cast<const TableElement>(element);
    if (table && table->dmDataViewIdField) tableCopy = id;
    auto cell = std::dynamic_pointer_cast<const CellElement>(element);
    if (cell && cell->headerId) {
      valueCopy = id;
      labelCopy = cell->headerId;
    }
  }
  ASSERT_TRUE(tableCopy && valueCopy);
  EXPECT_TRUE(instanceRecord.topLevelElements.count(*labelCopy)) << "the header points at the label's copy";
  auto table = std::dynamic_pointer_cast<const TableElement>(instanceRecord.topLevelElements.at(*tableCopy));
  EXPECT_EQ(columnTexts(instanceRecord, *table, 0).front(), "Ana") << "the copied view shows the live rows";
  for (const auto& [id, view] : instanceRecord.dataViewsByDMDataViewId) {
    EXPECT_FALSE(std::find_if(views.begin(), views.end(), [&](auto& v) { return v->id == view->id; }) != views.end())
        << "the instance reads its own copy of each view";
  }
  close(instanceRecord);
}

// A table's rules name its columns by their ids' canonical text: the instance's rules name the instance's columns,
// so that they colour its cells as the template's colour the template's.
TEST_F(TemplateCopyTest, AnInstancesTableRulesNameItsOwnColumns) {
  const std::string first = Tsid(610).toString(), second = Tsid(611).toString();
  inputMetadata = JsonObject(Json{{"cf", {{"rules", Json::array({
      Json{{"id", "A"}, {"scope", "column"}, {"columnId", first}},
      Json{{"id", "B"}, {"scope", "row"}, {"conditionColumnId", second}, {"columnId", first}},
      Json{{"id", "C"}, {"scope", "column"}, {"columnId", "not a column"}}})}}}});
  storeTemplate();
  const Tsid instance(2);
  ASSERT_TRUE(copyInto(instance, FreeDocumentArtifactType::instance));
  auto record = run([&] { return documents->getTemplateById(instance); });
  std::shared_ptr<const TableElement> table;
  for (const auto& [id, element] : record.topLevelElements) {
    auto found = std::dynamic_pointer_cast<const TableElement>(element);
    if (found && !found->dmDataViewIdField) table = found;
  }
  ASSERT_TRUE(table);
  ASSERT_EQ(table->columns.size(), 2u);
  ASSERT_NE(table->columns[0], Tsid(610)) << "the copy's columns are its own";
  auto rules = ConditionalFormattingRuleSet::fromMetadata(table->metadata, "copy");
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->rules.size(), 3u);
  EXPECT_EQ(rules->rules[0].columnId, table->columns[0].toString());
  EXPECT_EQ(rules->rules[1].columnId, table->columns[0].toString());
  EXPECT_EQ(rules->rules[1].conditionColumnId, table->columns[1].toString());
  EXPECT_EQ(rules->rules[2].columnId, "not a column") << "what names no column of the table is kept as it was";
  close(record);
}

// A copied cell's metadata is what the rules' remap makes of the template's, whether or not it holds a rule set:
// the copy passes a cell without one through untouched, one with a set through the remap.
TEST_F(TemplateCopyTest, ACopiedCellsMetadataIsWhatTheRulesRemapMakesOfIt) {
  storeTemplate();
  struct Case {
    const char* name;
    std::optional<JsonObject> metadata;
  };
  const std::string column = Tsid(610).toString();
  const std::vector<Case> cases{
      {"no metadata", std::nullopt},
      {"no rule set", JsonObject(Json{{"note", "kept"}})},
      {"a rule set that is not an object", JsonObject(Json{{"cf", 7}, {"note", "kept"}})},
      {"a null rule set", JsonObject(Json{{"cf", nullptr}})},
      {"a rule set", JsonObject(Json{{"cf", {{"rules", Json::array({Json{{"id", "A"}, {"scope", "column"}, {"columnId", column}}})}}},
                                     {"note", "kept"}})},
      {"an empty rule set", JsonObject(Json{{"cf", Json::object()}})},
  };
  auto placeOf = [](std::size_t i) { return Rect::fromLTWH(300, 100 + 40.0 * static_cast<double>(i), 50, 30); };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(run([&] {
      return documents->createCellElement(CellElement::init({.containerId = kRoot,
                                                             .id = Tsid(700 + static_cast<std::int64_t>(i)),
                                                             .rect = placeOf(i),
                                                             .metadata = cases[i].metadata}),
                                          true);
    }));
  }
  const Tsid instance(2);
  ASSERT_TRUE(copyInto(instance, FreeDocumentArtifactType::instance));
  auto record = run([&] { return documents->getTemplateById(instance); });
  auto source = run([&] { return documents->getTemplateById(kDoc); });
  CfFormulaArtifactOperations operations(std::nullopt, formulas, references);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto at = [&](const TemplateRecord& r) -> std::shared_ptr<const CellElement> {
      for (const auto& [id, element] : r.topLevelElements) {
        auto cell = std::dynamic_pointer_cast<const CellElement>(element);
        if (cell && cell->rect == placeOf(i)) return cell;
      }
      return nullptr;
    };
    auto copied = at(record), original = at(source);
    ASSERT_TRUE(copied && original);
    EXPECT_NE(copied->id, original->id);
    // The remap of the template's cell as loaded: what the copy stored, read back the same way.
    auto remapped = run([&] { return operations.remapAndCloneMetadata(original->metadata, {}, {}, "element"); });
    EXPECT_EQ(copied->metadata, remapped);
  }
  close(record);
  close(source);
}

// The one table a bound table reads, deleted in the data model after an instance was made: the template and the
// instance both open, and in both the table is read-only because its table was deleted, not for a broken relation;
// the instance's cells bound to the same table open with it, saying the same.
TEST_F(TemplateCopyTest, ATableDeletedInTheDataModelIsReadAsDeletedInTheTemplateAndItsInstance) {
  storeTemplate();
  const Tsid instance(2);
  ASSERT_TRUE(copyInto(instance, FreeDocumentArtifactType::instance));
  struct Bound {
    std::optional<TableElement> table;
    std::vector<std::optional<ReadOnlyReason>> cells;
  };
  auto boundOf = [&](Tsid document) {
    auto record = run([&] { return documents->getTemplateById(document); });
    Bound found;
    for (const auto& [id, element] : record.topLevelElements) {
      auto table = std::dynamic_pointer_cast<const TableElement>(element);
      if (table && table->dmDataViewIdField) found.table = *table;
      auto cell = std::dynamic_pointer_cast<const CellElement>(element);
      if (cell && cell->dataViewDetails) found.cells.push_back(cell->readOnlyReason);
    }
    close(record);
    return found;
  };
  for (Tsid document : {kDoc, instance}) {
    const auto before = boundOf(document);
    ASSERT_TRUE(before.table) << document.toDecimal();
    EXPECT_EQ(before.table->readOnlyReason, std::nullopt) << document.toDecimal() << ": the table still there";
  }
  ASSERT_EQ(boundOf(instance).cells.size(), 2u) << "the instance's two cells bound to the players";

  ASSERT_EQ(run([&] { return service->deleteTable(players); }), persistence::Errors::none);
  // What the source does when its schema watch reports the change.
  source->invalidateCaches();
  struct Case {
    const char* what;
    Tsid document;
  };
  for (const Case& c : {Case{"the template", kDoc}, Case{"the instance", instance}}) {
    const auto after = boundOf(c.document);
    ASSERT_TRUE(after.table) << c.what << ": the table is kept";
    EXPECT_EQ(after.table->readOnlyReason, std::optional<ReadOnlyReason>(ReadOnlyReason::missingTable)) << c.what;
    if (c.document == instance) {
      ASSERT_EQ(after.cells.size(), 2u) << "the bound cells are kept";
      for (const auto& reason : after.cells) EXPECT_EQ(reason, std::optional<ReadOnlyReason>(ReadOnlyReason::missingTable));
    }
  }
}

// A bound table over a view of one table other than the data source's main one (clubs, reached from players through
// a relation), in a template and its instance: still there, it reads as it is; cut off by the relation deleted in
// the data model, it is still there and says the relation is broken, not that the table was deleted; the table then
// deleted, it says so. The table over the main table reads as it is throughout.
TEST_F(TemplateCopyTest, AOneTableViewCutOffByABrokenRelationIsNotReadAsDeleted) {
  storeTemplate();
  const Tsid clubsView(33), clubsTable(71), clubHeader(903);
  storedView(clubsView, {clubName}, {{clubs, {clubName}}});
  TableElement table;
  table.id = clubsTable;
  table.containerId = kRoot;
  table.configs = GeneralConfigs::table(false);
  table.dmDataViewIdField = clubsView;
  table.maxNumberOfVisibleRows = 5;
  table.rect = Rect::fromLTWH(0, 600, 200, 180);
  table.columns.push_back(clubHeader);
  table.headersWidths.emplace_back(clubHeader, 200);
  CellElement header = CellElement::init({.containerId = kRoot, .id = clubHeader,
                                          .configs = GeneralConfigs::tableCells(false, "club")});
  header.dataViewDetails = DataViewDetails{.dmDataViewId = clubsView, .dataViewColumnId = clubName, .isHeader = true};
  table.headersMap.put(clubHeader, Shared<CellElement>(header));
  ASSERT_EQ(run([&] { return documents->createTable(table); }), clubsTable);
  const Tsid instance(2);
  ASSERT_TRUE(copyInto(instance, FreeDocumentArtifactType::instance));

  // The reasons the tables over players and over clubs read with (definedByUser until found).
  using Reasons = std::pair<std::optional<ReadOnlyReason>, std::optional<ReadOnlyReason>>;
  auto reasonsOf = [&](Tsid document) {
    auto record = run([&] { return documents->getTemplateById(document); });
    Reasons reasons{ReadOnlyReason::definedByUser, ReadOnlyReason::definedByUser};
    std::size_t found = 0;
    for (const auto& [id, element] : record.topLevelElements) {
      auto bound = std::dynamic_pointer_cast<const TableElement>(element);
      if (!bound || !bound->dmDataViewIdField) continue;
      ++found;
      // An instance's tables read copies of the template's views: the one over clubs is told by its place.
      (bound->rect.top >= 600 ? reasons.second : reasons.first) = bound->readOnlyReason;
    }
    EXPECT_EQ(found, 2u) << document.toDecimal() << ": both tables are kept";
    close(record);
    return reasons;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::optional<ReadOnlyReason> clubsReason;
  };
  const std::vector<Case> cases{
      {"both tables there", [] {}, std::nullopt},
      {"the relation to clubs deleted",
       [&] { run([&] { return service->deleteRelation(toClubs); }); }, ReadOnlyReason::missingRelation},
      {"the clubs table deleted",
       [&] { ASSERT_EQ(run([&] { return service->deleteTable(clubs); }), persistence::Errors::none); },
       ReadOnlyReason::missingTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // What the source does when its schema watch reports the change.
    source->invalidateCaches();
    for (Tsid document : {kDoc, instance}) {
      const Reasons reasons = reasonsOf(document);
      EXPECT_EQ(reasons.first, std::nullopt) << document.toDecimal() << ": the table over the main table";
      EXPECT_EQ(reasons.second, c.clubsReason) << document.toDecimal() << ": the table over clubs";
    }
  }
}

TEST_F(TemplateCopyTest, TheWindowsFormulaServiceClonesWhenTheRepositoryWasMadeWithoutOne) {
  // The module's repository is made before the formulas package registers its service.
  storeTemplate();
  documents = std::make_shared<FreeDocumentRepository>(FreeDocumentRepository::Dependencies{
      host.logged, &locator, references, sources, host.broker, std::nullopt,
      [this] { return Future<Tsid>::value(Tsid(nextCell++)); }, nullptr});
  EXPECT_THROW(copyInto(Tsid(2), FreeDocumentArtifactType::instance), ErrorCreatingInstance);
  locator.registerSingleton<flows::FormulaService>(formulas);
  ASSERT_TRUE(copyInto(Tsid(3), FreeDocumentArtifactType::instance));
  EXPECT_EQ(elementsOf(Tsid(3)), elementsOf(kDoc));
}

TEST_F(TemplateCopyTest, AFailureMidCopyLeavesNoRowOfTheCopy) {
  storeTemplate();
  struct Case {
    const char* name;
    FreeDocumentArtifactType type;
    std::function<void()> damage;
  };
  const std::vector<Case> cases{
      {"formula clone fails", FreeDocumentArtifactType::instance, [this] { failClone = true; }},
      {"input table cell gone", FreeDocumentArtifactType::template_,
       [this] { execute("DELETE FROM document_manager__free_doc_elements WHERE id = 623"); }},
  };
  const auto tables = {"document_manager__free_documents", "document_manager__free_containers",
                       "document_manager__free_doc_elements", "document_manager__free_doc_data_sources",
                       "document_manager__free_doc_data_views", "dynamic_database__dynamic_table_data_views",
                       "references_manager__artifact_references", "references_manager__artifact_coordinates"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    std::vector<std::int64_t> before;
    for (const auto* t : tables) before.push_back(rows(t));
    if (c.type == FreeDocumentArtifactType::instance) {
      EXPECT_THROW(copyInto(Tsid(3), c.type), ErrorCreatingInstance);
    } else {
      EXPECT_THROW(copyInto(Tsid(3), c.type), ErrorCloningTemplate);
    }
    std::size_t i = 0;
    for (const auto* t : tables) EXPECT_EQ(rows(t), before[i++]) << t;
    for (const auto& view : views) EXPECT_EQ(source->usageCount(view->id).value_or(0), 0) << "a view left open";
    failClone = false;
  }
}

// Formulas a document references that no element, rule or clipboard entry holds any more.
TEST_F(TemplateLoadingTest, UnreachableFormulasAreCountedOnlyWhenTheClaimsAreKnown) {
  storeDocument(FreeDocumentArtifactType::template_);
  auto formula = [&](std::int64_t id) {
    auto c = run([&] { return references->createArtifactCoordinate(Tsid(id), "flows", "formula", "/", false); });
    return std::pair{c.id, run([&] { return references->createReference(c.id, documentCoordinate.id, std::nullopt, false); })};
  };
  auto [held, heldReference] = formula(4001);
  auto [loose, looseReference] = formula(4002);
  auto [copied, copiedReference] = formula(4003);
  auto [second, secondReference] = formula(4004);
  ASSERT_TRUE(run([&] {
    return documents->createCellElement(CellElement::init({.containerId = kRoot, .id = Tsid(90), .reference = heldReference}), true);
  }));
  ASSERT_TRUE(run([&] { return documents->createCellElement(CellElement::init({.containerId = kRoot, .id = Tsid(91)}), true); }));
  execute("UPDATE references_manager__artifact_references SET creation_date = 0");
  (void)looseReference;
  (void)second;
  (void)secondReference;

  FormulaArtifactCount deps{references, documents, true, &documents->logger()};
  auto clipboard = [&] { return FormulaArtifactClaims::collect({}, {copiedReference.id}); };
  bool historyEmpty = true;
  auto count = [&] {
    return run([&] { return countUnreachableFormulaArtifacts(deps, [&] { return historyEmpty; }, clipboard); });
  };
  // Two that only the document references; the held one and the copied one are claimed.
  EXPECT_EQ(count(), 2);
  struct Case {
    const char* name;
    std::function<void()> change;
    std::int64_t expected;
  };
  const std::vector<Case> cases{
      {"referenced a moment ago",
       [&] { execute("UPDATE references_manager__artifact_references SET creation_date = 4102444800000000 WHERE id = " +
                     looseReference.id.toDecimal()); },
       1},
      {"an edit landed meanwhile", [&] { historyEmpty = false; }, 0},
      {"not the development build", [&] { historyEmpty = true; deps.developmentFlavour = false; }, 0},
      {"a rule payload unreadable",
       [&] {
         deps.developmentFlavour = true;
         persistence::ElementMetadata unreadable;
         unreadable.metadata = JsonObject(Json{{"cf", 7}});
         ASSERT_TRUE(run([&] { return documents->updateMetadata(Tsid(91), std::nullopt, unreadable); }));
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_EQ(count(), c.expected);
  }
}

}  // namespace
}  // namespace veltra::document_manager
