// Rows of a document's data views behind document cells, on a real encrypted file over the user-defined tables
// (Contracts -> Players -> Clubs): cells for a new table row, template cells bound to a row (saved or not), a
// group of cells moved onto another row in one transaction, a bound column's current name, and a live view that
// its data source keeps because something still references it.

#include <gtest/gtest.h>
#include "free_document_test_service.h"
#include "local_references.h"

#include "data_view_fixture.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"

namespace veltra::document_manager {
namespace data_view_rows_test {

namespace fixture = dynamic_database_manager::test_support;
namespace lds = persistence::data_sources;

class OneSource : public lds::DataSourceService {
 public:
  explicit OneSource(lds::DataSourcePtr source) : source_(std::move(source)) {}
  lds::DataSourcePtr getDataSource(const std::string&) override { return source_; }
  std::vector<std::pair<std::string, std::vector<lds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<lds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  lds::DataSourcePtr source_;
};

// A data source whose soft deletion fails as told; it is asked for nothing else.
class RefusingSource : public lds::DataSource {
 public:
  std::function<void(Tsid)> onSoftDelete;
  std::vector<Tsid> asked;

  Future<void> softDeleteDataView(Tsid id) override {
    asked.push_back(id);
    onSoftDelete(id);
    co_return;
  }
  Stream<lds::DataSourceEventPtr> watch() override { throw std::logic_error("unused"); }
  Future<std::optional<lds::QueryDataResult>> queryDataFromText(std::string) override { throw std::logic_error("unused"); }
  Future<std::vector<lds::ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    throw std::logic_error("unused");
  }
  Future<lds::CategorizedTables> categorizedSchemaTables() override { throw std::logic_error("unused"); }
  Future<std::vector<lds::DisplayableConditionalFilterPtr>> getDisplayableFiltersForDataView(Tsid) override {
    throw std::logic_error("unused");
  }
  Future<std::vector<lds::ConditionalFilterExpressionPtr>> createFiltersFromText(
      std::string, std::vector<lds::DataSourceColumnPtr>) override {
    throw std::logic_error("unused");
  }
  Future<std::vector<lds::DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid>) override {
    throw std::logic_error("unused");
  }
  Future<std::vector<lds::DataSourceTablePtr>> getMandatoryRelationships(lds::DataSourceTablePtr) override {
    throw std::logic_error("unused");
  }
  Future<std::vector<lds::FlatDataViewColumn>> getFlatColumns(Tsid, std::optional<std::vector<Tsid>>) override {
    throw std::logic_error("unused");
  }
  Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid) override { throw std::logic_error("unused"); }
  std::string moduleName() const override { return "dynamic_database"; }
  Future<lds::DataViewPtr> createDataView(std::vector<Tsid>, std::vector<Tsid>, Tsid, std::string, bool,
                                          bool) override {
    throw std::logic_error("unused");
  }
  Future<std::vector<lds::DataSourceRelation>> schemaRelations() override { throw std::logic_error("unused"); }
  Future<std::vector<lds::DataSourceTablePtr>> getSchemaTables() override { throw std::logic_error("unused"); }
  Future<lds::DataViewPtr> getDataViewByCoordinateId(Tsid, bool) override { throw std::logic_error("unused"); }
  std::string dataSourceName() const override { return lds::kDynamicTablesDataSourceName; }
};

const Tsid kRowsDoc(1), kRowsRoot(10), kRowsDMSource(20), kRowsView(30);
const Tsid kNameCell(81), kNameHeader(82), kStrayCell(83);

class DataViewRowsTest : public fixture::StoredDataViewTest {
 protected:
  DataViewRowsTest() {
    for (const auto& statement :
         {persistence::FreeDocumentsTable().createStatement(), persistence::FreeDocContainersTable().createStatement(),
          persistence::FreeDocDataSourcesTable().createStatement(),
          persistence::FreeDocDataViewsTable().createStatement(), persistence::FreeDocElementsTable().createStatement()}) {
      execute(statement);
    }
    // Documents draw their coordinates without the backend.
    testing::drawCoordinatesLocally(locator, references.get());
    sources = std::make_shared<OneSource>(source);
    documents = std::make_shared<FreeDocumentRepository>(FreeDocumentRepository::Dependencies{
        host.logged, &locator, references, sources, host.broker, std::nullopt,
        [this] { return Future<Tsid>::value(Tsid(nextId++)); }});
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = documents;
    deps.references = references;
    deps.dataSources = sources;
    deps.broker = host.broker;
    deps.newId = [this] {
      Tsid id(nextId++);
      if (!collisions.empty()) {
        id = collisions.front();
        collisions.erase(collisions.begin());
      }
      return Future<Tsid>::value(id);
    };
    deps.permissions = testing::ownerOfEverything();
    deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));
    listener = platform::logging::LogHub::instance().addListener(
        [this](const platform::logging::LogRecord& r) { logged.push_back(r.message); });
  }
  ~DataViewRowsTest() override {
    if (HasFailure()) {
      for (const auto& m : logged) std::cerr << "LOGGED " << m << "\n";
    }
    platform::logging::LogHub::instance().removeListener(listener);
    if (view) view->close();
  }

  // A document over players Ana and Rui of FC, with a view of their names and goals stored as its data view.
  void storeDocument() {
    Tsid fc = club("FC");
    player("Ana", fc, 3);
    player("Rui", fc, 7);
    persistence::NewFreeDocument row;
    row.artifactType = FreeDocumentArtifactType::instance;
    row.format = persistence::FormatType::a4;
    row.id = kRowsDoc;
    row.name = "Plan";
    row.ownerId = Tsid(77);
    row.pages = persistence::Pages{{true}, {persistence::StructureValue::fixed}, false};
    row.size = persistence::Size{210, 297};
    row.units = persistence::Units::mm;
    std::function<Future<bool>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
        [row](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<bool> {
      auto dao = db->accessObject<persistence::FreeDocumentDao>();
      co_await dao->insertDocument(row);
      co_await dao->insertRootContainer(kRowsDoc, kRowsRoot, persistence::ContainerType::stack);
      co_return true;
    };
    run([&] { return host.logged->transaction<bool>(insert); });
    auto documentCoordinate = run([&] {
      return references->createArtifactCoordinate(kRowsDoc, "document_manager", kFreeInstanceArtifactType, "/", false);
    });
    DMDataSource dm;
    dm.id = kRowsDMSource;
    dm.name = "Squad";
    dm.sourceName = lds::kDynamicTablesDataSourceName;
    dm.mainTable = players;
    dm.tables = {players, clubs};
    dm.numberOfTables = 2;
    ASSERT_TRUE(run([&] { return documents->createDMDataSource(dm, kRowsDoc); }));
    view = run([&] {
      return source->createDataView({}, {playerName, goalsColumn}, documentCoordinate.id, "Doc", false, false);
    });
    auto coordinate = run([&] { return view->getArtifactCoordinateId(); });
    auto reference =
        run([&] { return references->createReference(*coordinate, documentCoordinate.id, std::nullopt, false); });
    dmView.id = kRowsView;
    dmView.artifactReferenceId = reference.id;
    dmView.dmDataSourceId = kRowsDMSource;
    dmView.selectedColumns.put(players, {playerName, goalsColumn});
    ASSERT_TRUE(run([&] { return documents->createOrUpdateDMDataView(dmView, kRowsDoc, kRowsDMSource); }));
  }

  std::vector<lds::DataViewTabularRowPtr> rows() { return run([&] { return view->getTabularRows(); }); }
  // Read from the file, not from the view's kept rows.
  std::vector<lds::DataViewTabularRowPtr> storedRows() { return run([&] { return view->fetchTabularRows(); }); }
  std::string rowIdOf(const std::string& name) {
    auto all = rows();
    auto names = column(all, players, playerName);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return all[i]->rowId();
    }
    ADD_FAILURE() << "no row of " << name;
    return "";
  }
  static std::string text(const CellElement& cell) {
    return extractStoredDeltaPlainText(cell.configs.quillController, "test").value_or("<none>");
  }
  CellElement bound(Tsid id, Tsid columnId, bool header = false) {
    CellElement cell = CellElement::init({.containerId = kRowsRoot, .id = id, .rect = Rect::fromLTWH(0, 300, 200, 40),
                                          .configs = GeneralConfigs::tableCells(false, "stored")});
    cell.dataViewDetails = DataViewDetails{.dmDataViewId = kRowsView, .dataViewColumnId = columnId, .isHeader = header};
    return cell;
  }
  bool stored(Tsid id) { return run([&] { return documents->getDocElementById(id); }).has_value(); }
  std::optional<std::string> storedRowId(Tsid id) {
    auto row = run([&] { return documents->getDocElementById(id); });
    return row ? row->metadata.dataViewRowId : std::nullopt;
  }
  bool wasLogged(const std::string& text) {
    return std::any_of(logged.begin(), logged.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; });
  }

  std::shared_ptr<OneSource> sources;
  std::shared_ptr<FreeDocumentRepository> documents;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<lds::DataView> view;
  DMDataView dmView;
  std::vector<Tsid> collisions;
  std::vector<std::string> logged;
  platform::logging::ListenerId listener = 0;
  std::int64_t nextId = 60000;
};

TEST_F(DataViewRowsTest, ANewTableRowGetsOneBoundCellPerColumnReadOnlyAsTheViewsSay) {
  storeDocument();
  struct Case {
    const char* name;
    bool viewReadOnly;
    bool documentReadOnly;
    bool expectReadOnly;
  };
  // A read-only view makes no rows itself, so that case is given one made before.
  for (const Case& c : {Case{"editable", false, false, false}, Case{"document read only", false, true, true},
                        Case{"view read only", true, false, true}}) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<lds::DataViewRow> given;
    if (c.viewReadOnly) given = run([&] { return view->createTabularRow(); });
    view->readOnly = c.viewReadOnly;
    DMDataView dm = dmView;
    dm.dataViewMetadata.readOnly = c.documentReadOnly;
    TableElement table;
    table.id = Tsid(70);
    table.containerId = kRowsRoot;
    table.configs = GeneralConfigs::table(false).copyWith(Wrapped<Color>(Color(0xFF112233)));
    table.dmDataViewIdField = kRowsView;
    auto added = run([&] { return service->addRowToTableRelatedToDataView(view, dm, table, given); });
    ASSERT_TRUE(added.dataViewRow);
    if (given) {
      EXPECT_EQ(added.dataViewRow, given);
    }
    EXPECT_TRUE(added.dataViewRow->transient());
    ASSERT_EQ(added.newCells.size(), 2u);
    std::set<Tsid> columns;
    for (const auto& [id, cell] : added.newCells) {
      EXPECT_EQ(id, cell.id);
      EXPECT_EQ(cell.containerId, kRowsRoot);
      ASSERT_TRUE(cell.dataViewDetails);
      EXPECT_EQ(cell.dataViewDetails->dmDataViewId, kRowsView);
      EXPECT_TRUE(cell.dataViewDetails->dataViewCell);
      EXPECT_EQ(cell.configs.readOnly, c.expectReadOnly);
      EXPECT_FALSE(cell.configs.backgroundColor) << "the table's background stays on the table";
      columns.insert(cell.dataViewDetails->dataViewColumnId);
    }
    EXPECT_EQ(columns, (std::set<Tsid>{playerName, goalsColumn}));
  }
  view->readOnly = false;
  EXPECT_THROW(run([&] { return service->addRowToTableRelatedToDataView(nullptr, dmView, TableElement{}); }),
               ErrorAddingRowToTable);
}

TEST_F(DataViewRowsTest, TemplateCellsBindToARowAndOnlyAGivenRowIsSaved) {
  storeDocument();
  std::map<Tsid, CellElement> templates{{Tsid(91), bound(Tsid(91), playerName)}, {Tsid(92), bound(Tsid(92), goalsColumn)}};
  struct Case {
    const char* name;
    bool giveRow;
    std::size_t rowsAfter;
  };
  for (const Case& c : {Case{"a new row stays unsaved", false, 2}, Case{"a given row is saved", true, 3}}) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<lds::DataViewRow> given;
    std::optional<std::map<Tsid, DynamicValue>> values;
    if (c.giveRow) {
      given = run([&] { return view->createTabularRow(std::nullopt, false); });
      values = std::map<Tsid, DynamicValue>{{playerName, DynamicValue(std::string("Zoe"))}};
    }
    auto made = run([&] { return service->createRowForTableInDataView(templates, view, given, std::nullopt, values); });
    ASSERT_TRUE(made.dataViewRow);
    EXPECT_EQ(made.dataViewRow->transient(), !c.giveRow);
    ASSERT_EQ(made.newCells.size(), 2u);
    const CellElement& name = made.newCells.at(Tsid(91));
    if (c.giveRow) {
      EXPECT_EQ(text(name), "Zoe");
    }
    ASSERT_TRUE(name.dataViewDetails && name.dataViewDetails->cellKey);
    EXPECT_TRUE(name.dataViewDetails->dataViewCell);
    EXPECT_EQ(made.newCells.at(Tsid(92)).dataViewDetails->dataViewColumnId, goalsColumn);
    EXPECT_EQ(storedRows().size(), c.rowsAfter);
  }
  auto names = column(storedRows(), players, playerName);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Zoe"), 1);

  // A row with a column no template cell shows.
  std::map<Tsid, CellElement> partial{{Tsid(91), bound(Tsid(91), playerName)}};
  EXPECT_ANY_THROW(run([&] { return service->createRowForTableInDataView(partial, view); }));
}

// A removed record made again under its id (undoing the removal) is saved, and what is typed into its cells
// afterwards is saved too.
TEST_F(DataViewRowsTest, ARecordMadeAgainUnderItsIdSavesWhatIsTypedIntoItLater) {
  storeDocument();
  const std::string rui = rowIdOf("Rui");
  for (const auto& row : rows()) {
    if (row->rowId() == rui) run([&] { return service->removeRowFromTableRelatedToDataView(row); });
  }
  ASSERT_EQ(storedRows().size(), 1u);
  std::map<Tsid, CellElement> templates{{Tsid(91), bound(Tsid(91), playerName)}, {Tsid(92), bound(Tsid(92), goalsColumn)}};
  std::map<Tsid, DynamicValue> values{{playerName, DynamicValue(std::string("Rui"))}};
  auto made = run([&] { return service->createRowForTableInDataView(templates, view, nullptr, rui, values); });
  ASSERT_TRUE(made.dataViewRow);
  EXPECT_FALSE(made.dataViewRow->transient());
  EXPECT_TRUE(made.dataViewRow->autoSave()) << "a saved row saves its later changes";
  ASSERT_EQ(storedRows().size(), 2u);

  const auto& nameCell = made.newCells.at(Tsid(91));
  ASSERT_TRUE(nameCell.dataViewDetails && nameCell.dataViewDetails->dataViewCell);
  run([&] { return nameCell.dataViewDetails->dataViewCell->updateValue(DynamicValue(std::string("Rui Costa"))); });
  auto names = column(storedRows(), players, playerName);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Rui Costa"), 1) << "the name typed after the restore is stored";
  EXPECT_EQ(std::count(names.begin(), names.end(), "Rui"), 0);
}

TEST_F(DataViewRowsTest, AGroupMovesToAnotherRowWritingItsCellsTogether) {
  storeDocument();
  const std::string ana = rowIdOf("Ana"), rui = rowIdOf("Rui");
  CellElement name = bound(kNameCell, playerName);
  name.headerId = kNameHeader;
  name.dataViewDetails->dataViewRowId = ana;
  name.dataViewDetails->cellKey = "stored key";
  name.dataViewDetails->cellKeyPersisted = true;
  CellElement header = bound(kNameHeader, playerName, true);
  CellElement stray = bound(kStrayCell, Tsid(999999));  // a column the view no longer has
  stray.dataViewDetails->dataViewRowId = ana;
  stray.dataViewDetails->cellKeyPersisted = true;
  for (const auto& cell : {name, header, stray}) {
    ASSERT_EQ(run([&] { return service->createCellElement(cell, true); }), cell.id);
  }
  std::map<Tsid, CellElement> group{{kNameCell, name}, {kStrayCell, stray}};
  std::map<Tsid, CellElement> others{{kNameHeader, header}};

  // Already showing the row: nothing changes.
  EXPECT_FALSE(run([&] { return service->replaceRowByAnotherOne(group, view, {0, 500}, others, ana); }));
  EXPECT_EQ(storedRowId(kNameCell), ana);

  // A new cell whose id is taken fails the rebind; nothing of it is written.
  collisions = {kNameCell};
  EXPECT_ANY_THROW(run([&] { return service->replaceRowByAnotherOne(group, view, {0, 500}, others, rui); }));
  EXPECT_EQ(storedRowId(kNameCell), ana);
  EXPECT_TRUE(stored(kStrayCell));
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_manager__free_doc_elements"), 3);

  auto moved = run([&] { return service->replaceRowByAnotherOne(group, view, {0, 500}, others, rui); });
  ASSERT_TRUE(moved);
  EXPECT_EQ(text(moved->newCells.at(kNameCell)), "Rui");
  EXPECT_EQ(storedRowId(kNameCell), rui);
  EXPECT_TRUE(moved->newCells.contains(kNameHeader));
  EXPECT_EQ(moved->newCells.at(kNameHeader).dataViewDetails->columnMetadata->id, playerName);
  EXPECT_FALSE(stored(kStrayCell)) << "a cell the row does not need goes";
  // The goals column had no cell: one is made with its header, at the offset, and stored.
  std::vector<CellElement> goals;
  for (const auto& [id, cell] : moved->newCells) {
    if (cell.dataViewDetails && cell.dataViewDetails->dataViewColumnId == goalsColumn) goals.push_back(cell);
  }
  ASSERT_EQ(goals.size(), 2u);
  for (const auto& cell : goals) {
    EXPECT_TRUE(stored(cell.id));
    EXPECT_GE(cell.rect.top, 500);
    if (!cell.dataViewDetails->isHeader) {
      EXPECT_EQ(text(cell), "7");
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_manager__free_doc_elements"), 4);

  // No such row and more than one row to choose from: a new row, its cells not yet stored rows.
  auto fresh = run([&] { return service->replaceRowByAnotherOne(moved->newCells, view, {0, 900}, {}, "nope", true); });
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->dataViewRow->transient());
  EXPECT_FALSE(fresh->newCells.at(kNameCell).dataViewDetails->keyPersisted());
}

TEST_F(DataViewRowsTest, AColumnNameIsReadFromTheViewsTables) {
  storeDocument();
  std::map<Tsid, lds::DataViewPtr> views{{kRowsView, view}};
  struct Case {
    const char* name;
    Tsid dmDataView;
    Tsid column;
    std::optional<std::string> expected;
  };
  for (const Case& c : {Case{"selected column", kRowsView, playerName, "player"},
                        Case{"another selected column", kRowsView, goalsColumn, "goals"},
                        Case{"unknown column", kRowsView, Tsid(999999), std::nullopt},
                        Case{"unknown data view", Tsid(4242), playerName, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    DataViewDetails details{.dmDataViewId = c.dmDataView, .dataViewColumnId = c.column};
    if (c.expected) {
      EXPECT_EQ(run([&] { return service->getDataViewColumnNameFromDB(details, views); }), *c.expected);
    } else {
      EXPECT_ANY_THROW(run([&] { return service->getDataViewColumnNameFromDB(details, views); }));
    }
  }
  EXPECT_TRUE(wasLogged("Data view not found"));
}

TEST_F(DataViewRowsTest, AViewStillReferencedIsKeptAndLoggedOtherFailuresPass) {
  storeDocument();
  auto refusing = std::make_shared<RefusingSource>();
  refusing->onSoftDelete = [](Tsid) { throw persistence::ArtifactHasReferencesException(); };
  EXPECT_NO_THROW(run([&] { return service->softDeleteDataView(refusing, view->id); }));
  EXPECT_TRUE(wasLogged("Data view " + view->id.toDecimal() + " kept: still referenced"));

  // The document's own data view goes even when the live one is kept.
  std::map<Tsid, lds::DataViewPtr> views{{kRowsView, view}};
  auto cache = run([&] {
    return service->deleteDMDataViewAndSoftDeleteDataView(views, {}, dmView, std::nullopt, refusing);
  });
  EXPECT_FALSE(cache);
  EXPECT_FALSE(run([&] { return documents->getFreeDocDataViewById(kRowsView); }));
  EXPECT_EQ(refusing->asked, (std::vector<Tsid>{view->id, view->id}));

  refusing->onSoftDelete = [](Tsid) { throw std::runtime_error("disk gone"); };
  EXPECT_THROW(run([&] { return service->softDeleteDataView(refusing, view->id); }), std::runtime_error);
}

// The same path against the user-defined tables' own store: a view another document still shows is kept active
// when this document lets go of it, and goes once nothing references it.
TEST_F(DataViewRowsTest, TheRealStoreKeepsAViewAnotherDocumentStillReferences) {
  storeDocument();
  const Tsid viewId = view->id;
  auto viewCoordinate = run([&] { return view->getArtifactCoordinateId(); });
  ASSERT_TRUE(viewCoordinate);
  auto other = run([&] { return references->createArtifactCoordinate(Tsid(2), "document_manager", kFreeInstanceArtifactType, "/", false); });
  auto otherReference = run([&] { return references->createReference(*viewCoordinate, other.id, std::nullopt, false); });
  const auto active = [&] { return run([&] { return repository->getDynamicTableDataView(viewId); }).has_value(); };

  EXPECT_NO_THROW(run([&] { return service->softDeleteDataView(source, viewId); }));
  EXPECT_TRUE(wasLogged("Data view " + viewId.toDecimal() + " kept: still referenced"));
  EXPECT_TRUE(active());

  // This document's data view and reference go; the other document's reference keeps the live view.
  logged.clear();
  std::map<Tsid, lds::DataViewPtr> views{{kRowsView, view}};
  EXPECT_NO_THROW(run([&] { return service->deleteDMDataViewAndSoftDeleteDataView(views, {}, dmView, std::nullopt, source); }));
  EXPECT_FALSE(run([&] { return documents->getFreeDocDataViewById(kRowsView); }));
  EXPECT_FALSE(run([&] { return references->getArtifactReferenceById(dmView.artifactReferenceId); }));
  EXPECT_TRUE(wasLogged("kept: still referenced"));
  EXPECT_TRUE(active());

  ASSERT_TRUE(run([&] { return references->deleteReferenceById(otherReference.id); }));
  logged.clear();
  EXPECT_NO_THROW(run([&] { return service->softDeleteDataView(source, viewId); }));
  EXPECT_FALSE(wasLogged("kept: still referenced"));
  EXPECT_FALSE(active());
}

}  // namespace data_view_rows_test
}  // namespace veltra::document_manager
