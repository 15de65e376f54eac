// A document open on one device of the user while the other device writes the players' records: each insert,
// update and delete travels through the backend stand-in and reaches the open document's data-view table (a row
// before the new-entry row, the new values, the row gone) and a data row bound to a record (its new values, the
// new-entry row once the record goes, the record again when it comes back), none of it recorded. A table the
// other device deletes makes the open view invalid, which the document says in its notice.

#include <gtest/gtest.h>

#include "free_document_test_service.h"
#include "local_references.h"

#include <set>

#include "template_format_live_view_fixture.h"
#include "two_devices_support.h"
#include "veltra/document_manager/free_document/bloc/data_view_refresh_follower.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_rows_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_views_events.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/dynamic_database_manager/data_source/virtual_column_service.h"

namespace veltra::document_manager {
namespace {

namespace ddm = dynamic_database_manager;
namespace tds = persistence::data_sources;
using live_testing::LiveOneSource;
using live_testing::LiveViewEditor;
using live_testing::LvAddTables;
using live_testing::LvAnswers;
using live_testing::LvPresent;
using live_testing::LvShow;
using persistence::testing::SyncedDevice;

// The document is the one the editor of the live-view tests opens.
const Tsid kTdDoc = live_testing::kLvDoc;
const Tsid kTdRoot(9400010), kTdSource(940020), kTdView(940031), kTdTable(940901);

// One device's window over its files: the user-defined tables, a data source whose views are stored and referenced
// from documents, and the free-document service reading that source.
struct DocumentDevice {
  explicit DocumentDevice(SyncedDevice& d) : device(d), tables(d) {
    const Tsid user(d.session.userId);
    references = testing::localReferences(d, locator, user);
    ddm::DynamicDataSourceServices s;
    s.tables = tables.service;
    s.options = tables.options;
    s.rows = tables.rows;
    s.broker = d.broker;
    auto logged = d.logged;
    s.coordinateById = [logged](Tsid id) {
      std::function<Future<std::optional<persistence::ArtifactCoordinateDto>>(std::shared_ptr<persistence::DatabaseHandle>)>
          read = [id](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<std::optional<persistence::ArtifactCoordinateDto>> {
        auto rows = co_await db->select(
            "SELECT module, module_artifact_type, artifact_id FROM references_manager__artifact_coordinates WHERE id = ?",
            persistence::sqlArgs(id.toLong()));
        if (rows.rows.empty()) co_return std::nullopt;
        const auto& r = rows.rows.front().values;
        co_return persistence::ArtifactCoordinateDto(Tsid(std::get<std::int64_t>(r.at(2))), std::get<std::string>(r.at(0)),
                                                     std::get<std::string>(r.at(1)), "");
      };
      return logged->select<std::optional<persistence::ArtifactCoordinateDto>>(std::move(read));
    };
    auto ids = tables.ids;
    s.newId = [ids] { return Future<Tsid>::value(ids->next()); };
    s.currentUserId = [user] { return user; };
    viewStore = std::make_shared<ddm::DataViewsRepository>(d.logged, d.broker, &locator);
    // The views' formula columns, evaluated by the stand-in for the formula module.
    s.virtualColumns = std::make_shared<ddm::DynamicTableVirtualColumnService>(
        [ids] { return Future<Tsid>::value(ids->next()); },
        std::make_shared<ddm::DynamicTableVirtualColumnRepository>(viewStore), references);
    auto resolver = formulaResults;
    s.virtualColumnResolver = [resolver](const std::string& name) -> std::shared_ptr<tds::VirtualColumnResolver> {
      return name == tds::kFormulaVirtualColumnResolverName ? resolver : nullptr;
    };
    source = std::make_shared<ddm::DynamicTablesDataSource>(s);
    ddm::useDataViewsRepository(source, viewStore);
    auto sources = std::make_shared<LiveOneSource>(source);
    documents = std::make_shared<FreeDocumentRepository>(FreeDocumentRepository::Dependencies{
        d.logged, &locator, references, sources, d.broker, std::nullopt,
        [ids] { return Future<Tsid>::value(ids->next()); }});
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = documents;
    deps.references = references;
    deps.dataSources = sources;
    deps.broker = d.broker;
    deps.newId = [ids] { return Future<Tsid>::value(ids->next()); };
    deps.permissions = testing::ownerOfEverything();
    deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));
  }
  ~DocumentDevice() {
    platform::async::Loop::Scope scope(device.loop);
    source->onLoggedOut();
    tables.source->onLoggedOut();
    locator.reset();
  }

  SyncedDevice& device;
  std::shared_ptr<ddm::test_support::FormulaStandIn> formulaResults =
      std::make_shared<ddm::test_support::FormulaStandIn>();
  ddm::test::UserTables tables;
  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<ddm::DynamicTablesDataSource> source;
  std::shared_ptr<ddm::DataViewsRepository> viewStore;
  std::shared_ptr<FreeDocumentRepository> documents;
  std::shared_ptr<FreeDocumentServicePrivate> service;
};

class DataViewTableTwoDevicesTest : public ddm::test::TwoDevicesTest {
 protected:
  ~DataViewTableTwoDevicesTest() override {
    // What the last write set going (its sync, the views' refreshes) ends before the services go: a step left
    // waiting on a loop that no longer turns would keep the devices alive.
    if (a && b) until([] { return false; }, std::chrono::milliseconds(400));
    if (a && onA) {
      platform::async::Loop::Scope scope(a->loop);
      follower.reset();
      editor.reset();
      if (live) live->close();
    }
    if (a && b) until([] { return false; }, std::chrono::milliseconds(200));
    if (a) {
      onA.reset();
    }
    ddm::test::releaseUserTables({{b.get(), &onB}});
  }
  bool tableExistsOn(SyncedDevice& d, Tsid table) {
    auto rows = on(d, [&] {
      return d.connections->offlineDatabase->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                                    persistence::sqlArgs(persistence::dynamicTableName(table)));
    });
    return !rows.rows.empty();
  }
  bool knowsColumns(std::shared_ptr<ddm::DynamicTablesDataSource> source, SyncedDevice& d, std::vector<Tsid> columns) {
    for (const auto& t : on(d, [&] { return source->getSchemaTables(false); })) {
      std::size_t found = 0;
      for (const auto& c : t->columns())
        if (std::find(columns.begin(), columns.end(), c->id) != columns.end()) ++found;
      if (found == columns.size()) return true;
    }
    return false;
  }
  void writeOnB(int kind, Tsid id, std::optional<std::string> name, std::optional<std::int64_t> goals) {
    persistence::DynamicTableValues values;
    values[players] = {{idColumn, DynamicValue(id)}};
    if (name) values[players][playerName] = DynamicValue(*name);
    if (goals) values[players][goals_] = DynamicValue(*goals);
    persistence::DynamicTableRow row(values);
    ddm::JoinMetadata alone{{}, {players}};
    on(*b, [&] {
      if (kind == 0) return onB->rows->insertRow(row, alone).then([](auto) {});
      if (kind == 1) return onB->rows->updateRow(row, alone).then([](auto) {});
      return onB->rows->deleteRow(row, alone).then([](auto) {});
    });
  }
  const FormatBlocModel& model() { return editor->state().model(); }
  const TableElement* table() {
    const auto* e = editor->state().isEditing() ? model().topLevelElements.find(kTdTable) : nullptr;
    return e && e->ptr ? static_cast<const TableElement*>(e->ptr.get()) : nullptr;
  }
  // Each row as the texts its cells show, "-" for the new-entry row.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    if (!table()) return out;
    for (const auto& r : table()->rows) {
      if (!r.dataViewRow || r.dataViewRow->transient()) {
        out.push_back("-");
        continue;
      }
      std::string shown;
      for (const auto& cell : r.cells)
        if (const auto* element = model().nestedOrHiddenElements.find(cell.id))
          shown += (shown.empty() ? "" : "|") + plainText(**element).value_or("?");
      out.push_back(shown);
    }
    return out;
  }

  // A designs Players with Ana (3) and Bia (5); B makes the table from its design rows and knows its columns.
  void designPlayers() {
    auto& A = *onA;

  // A designs Players; B makes the table from its design rows and knows its columns.
  players = A.tables.ids->next();
  on(*a, [&] { return A.tables.repository->manager()->createTable("Players", players, Tsid(a->session.userId)); });
  auto addColumn = [&](const std::string& name, ddm::DynamicColumnType type) {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true,
                                         false, name, false, players, Tsid(1));
    return on(*a, [&] { return A.tables.service->addColumn(c); }).id;
  };
  playerName = addColumn("player", ddm::DynamicColumnType::text);
  goals_ = addColumn("goals", ddm::DynamicColumnType::number);
  for (const auto& c : on(*a, [&] { return A.tables.service->getColumnsByTableIds({players}); }))
    if (c.system && c.name == "id") idColumn = c.id;
  ASSERT_TRUE(until([&] { return tableExistsOn(*b, players); }, std::chrono::seconds(60)));
  {
    platform::async::Loop::Scope scope(a->loop);
    A.source->watch();
  }
  {
    platform::async::Loop::Scope scope(b->loop);
    onB->source->watch();
  }
  ASSERT_TRUE(until([&] { return knowsColumns(onB->source, *b, {playerName, goals_}); }, std::chrono::seconds(60)));
  ana = A.tables.ids->next();
  bia = A.tables.ids->next();
  rui = onB->ids->next();
  for (const auto& [id, name, goals] : {std::tuple{ana, "Ana", 3}, std::tuple{bia, "Bia", 5}}) {
    persistence::DynamicTableValues values;
    values[players] = {{idColumn, DynamicValue(id)}, {playerName, DynamicValue(std::string(name))},
                       {goals_, DynamicValue(std::int64_t(goals))}};
    on(*a, [&] {
      return A.tables.rows->insertRow(persistence::DynamicTableRow(values), ddm::JoinMetadata{{}, {players}})
          .then([](auto) {});
    });
  }

  }
  // A's document: a template and a DM data source over Players.
  void storeDocument() {
    auto& A = *onA;
  // A's document: a template, a DM data source over Players and the stored view its table shows.
  persistence::NewFreeDocument row;
  row.artifactType = FreeDocumentArtifactType::template_;
  row.format = persistence::FormatType::a4;
  row.id = kTdDoc;
  row.name = "Squad sheet";
  row.ownerId = Tsid(a->session.userId);
  row.pages = persistence::Pages{{true}, {persistence::StructureValue::fixed}, false};
  row.size = persistence::Size{210, 297};
  std::function<Future<bool>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
      [row](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<bool> {
    auto dao = db->accessObject<persistence::FreeDocumentDao>();
    co_await dao->insertDocument(row);
    co_await dao->insertRootContainer(kTdDoc, kTdRoot, persistence::ContainerType::stack);
    co_return true;
  };
  ASSERT_TRUE(on(*a, [&] { return a->logged->transaction<bool>(insert); }));
  documentCoordinate = on(*a, [&] {
                                    return A.references->createArtifactCoordinate(kTdDoc, "document_manager",
                                                                                  kFreeTemplateArtifactType, "/", false);
                                  }).id;
  dataSource.id = kTdSource;
  dataSource.name = "Squad";
  dataSource.sourceName = A.source->dataSourceName();
  dataSource.mainTable = players;
  dataSource.tables = {players};
  dataSource.numberOfTables = 1;
  ASSERT_TRUE(on(*a, [&] { return A.documents->createDMDataSource(dataSource, kTdDoc); }));
  }
  // The stored view of the players' names and goals, referenced from the document as its DM data view.
  void storeView() {
    auto& A = *onA;
  live = on(*a, [&] { return A.source->createDataView({}, {playerName, goals_}, documentCoordinate, "Doc", false, false); });
  ASSERT_TRUE(live);
  const auto viewCoordinate = on(*a, [&] { return live->getArtifactCoordinateId(); });
  ASSERT_TRUE(viewCoordinate);
  const auto reference =
      on(*a, [&] { return A.references->createReference(*viewCoordinate, documentCoordinate, std::nullopt, false); });
  dm.id = kTdView;
  dm.artifactReferenceId = reference.id;
  dm.dmDataSourceId = kTdSource;
  dm.selectedColumns.put(players, {playerName, goals_});
  ASSERT_TRUE(on(*a, [&] { return A.documents->createOrUpdateDMDataView(dm, kTdDoc, kTdSource); }));
  }
  // A's editor on the document, with the stored view when there is one.
  void openEditor(bool withView) {
    auto& A = *onA;
  auto stored = on(*a, [&] { return A.service->getActiveFreeDocumentForSetupById(kTdDoc); });
  ASSERT_TRUE(stored.has_value());
  FreeDocument d = *stored;
  d.dmDataSources.put(dataSource.id, dataSource);
  d.logicalPixelsSize = d.computedLogicalPixelsSize();
  ElementContainer root;
  root.id = kTdRoot;
  OrderedMap<ElementContainer> containers;
  containers.put(root.id, root);
  auto first = std::make_shared<const FormatBlocModel>(
      FormatBlocModel::withMigration({}, containers, {}, {}, root.id, std::move(d), {}));
  auto shown = withView ? std::make_shared<const FormatBlocModel>(
                              first->replaceTemplate(first->templateDocument.addOrUpdateDMDataView(dm))
                                  .addDataViewsByDMDataViewIdEntry(live, dm.id))
                        : first;
  {
    platform::async::Loop::Scope scope(a->loop);
    editor = std::make_unique<LiveViewEditor>(window, A.service, formulas, answers);
    editor->add<LvShow>(shown);
  }
  ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
  }
  void start() {
    goLive();
    if (HasFatalFailure()) return;
    onA = std::make_unique<DocumentDevice>(*a);
    onB = std::make_unique<ddm::test::UserTables>(*b);
    designPlayers();
    if (HasFatalFailure()) return;
    storeDocument();
  }

  // The data row's value cells, the record they show ("-" for the new-entry row, "?" when they disagree) and their texts.
  std::vector<const CellElement*> values() {
    std::vector<const CellElement*> out;
    for (const auto& e : model().topLevelElements.values()) {
      if (!e.ptr || e->kind() != ElementKind::cell) continue;
      const auto* c = static_cast<const CellElement*>(e.ptr.get());
      if (c->dataViewDetails && !c->dataViewDetails->isHeader) out.push_back(c);
    }
    return out;
  }
  std::string recordShown() {
    std::set<std::string> shown;
    for (const auto* c : values()) {
      const auto& d = *c->dataViewDetails;
      if (!d.dataViewCell) return "?";
      const auto row = d.dataViewCell->row();
      if (!row || row->transient()) {
        shown.insert("-");
        continue;
      }
      const auto id = tds::DynamicDataViewRowId::fromJsonString(row->rowId());
      shown.insert(id.idByColumn.empty() ? row->rowId() : id.idByColumn.begin()->second.get<std::string>());
    }
    return shown.size() == 1 ? *shown.begin() : "?";
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto* c : values()) out.push_back(plainText(*c).value_or("?"));
    return out;
  }

  // The players' table over the live view, added to the document, presented and followed as the open document
  // follows its views; nothing recorded so far.
  void presentPlayersTable() {
    auto& A = *onA;
    TableElement empty;
    empty.id = kTdTable;
    empty.containerId = kTdRoot;
    empty.configs = GeneralConfigs::table(false);
    empty.dmDataViewIdField = kTdView;
    empty.maxNumberOfVisibleRows = 5;
    empty.rect = Rect::fromLTWH(20, 30, 400, 30);
    auto ids = A.tables.ids;
    NewTsid newIds = [ids] { return Future<Tsid>::value(ids->next()); };
    auto built = std::make_shared<const TableElement>(on(*a, [&] {
      return reconstructTable(live, dm, players, empty, newIds, newIds, FreeDocumentArtifactType::instance);
    }));
    NestedElements cells;
    for (const auto& c : built->cellMap.values()) cells.put(c->id, c);
    for (const auto& c : built->headersMap.values()) cells.put(c->id, c);
    {
      platform::async::Loop::Scope scope(a->loop);
      editor->add<LvAddTables>(std::vector<TableAndCells>{{built, cells}});
    }
    ASSERT_TRUE(until([&] { return editor->added == 1; }, std::chrono::seconds(30)));
    {
      platform::async::Loop::Scope scope(a->loop);
      FreeDocument instance = model().templateDocument;
      instance.artifactType = FreeDocumentArtifactType::instance;
      editor->add<LvPresent>(std::make_shared<const FormatBlocModel>(model().replaceTemplate(std::move(instance))));
      follower = std::make_unique<DataViewRefreshFollower>(*editor);
    }
    ASSERT_TRUE(until([&] { return editor->state().isPresentation() && follower->followed() == 1; }));
    window->changeStack().clear();
  }
  std::string message() {
    const auto& m = editor->state().snackbarMessage();
    return m ? m->text : "";
  }

  std::unique_ptr<DocumentDevice> onA;
  std::unique_ptr<ddm::test::UserTables> onB;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  LvAnswers answers;
  std::unique_ptr<LiveViewEditor> editor;
  std::unique_ptr<DataViewRefreshFollower> follower;
  tds::DataViewPtr live;
  Tsid players, playerName, goals_, idColumn, ana, bia, rui, documentCoordinate;
  DMDataSource dataSource;
  DMDataView dm;
};

TEST_F(DataViewTableTwoDevicesTest, RecordsWrittenOnTheOtherDeviceReachTheOpenDocumentsTable) {
  start();
  if (HasFatalFailure()) return;
  storeView();
  if (HasFatalFailure()) return;
  openEditor(true);
  if (HasFatalFailure()) return;
  auto& A = *onA;

  // The players' table, presented and followed as the open document follows its views.
  TableElement empty;
  empty.id = kTdTable;
  empty.containerId = kTdRoot;
  empty.configs = GeneralConfigs::table(false);
  empty.dmDataViewIdField = kTdView;
  empty.maxNumberOfVisibleRows = 5;
  empty.rect = Rect::fromLTWH(20, 30, 400, 30);
  auto ids = A.tables.ids;
  NewTsid newIds = [ids] { return Future<Tsid>::value(ids->next()); };
  auto built = std::make_shared<const TableElement>(on(*a, [&] {
    return reconstructTable(live, dm, players, empty, newIds, newIds, FreeDocumentArtifactType::instance);
  }));
  NestedElements cells;
  for (const auto& c : built->cellMap.values()) cells.put(c->id, c);
  for (const auto& c : built->headersMap.values()) cells.put(c->id, c);
  {
    platform::async::Loop::Scope scope(a->loop);
    editor->add<LvAddTables>(std::vector<TableAndCells>{{built, cells}});
  }
  ASSERT_TRUE(until([&] { return editor->added == 1; }, std::chrono::seconds(30)));
  {
    platform::async::Loop::Scope scope(a->loop);
    FreeDocument instance = model().templateDocument;
    instance.artifactType = FreeDocumentArtifactType::instance;
    editor->add<LvPresent>(std::make_shared<const FormatBlocModel>(model().replaceTemplate(std::move(instance))));
    follower = std::make_unique<DataViewRefreshFollower>(*editor);
  }
  ASSERT_TRUE(until([&] { return editor->state().isPresentation() && follower->followed() == 1; }));
  window->changeStack().clear();
  ASSERT_EQ(rows(), (std::vector<std::string>{"Ana|3", "Bia|5", "-"}));

  struct Step {
    const char* what;
    int kind;  // 0 insert, 1 update, 2 delete
    Tsid id;
    std::optional<std::string> name;
    std::optional<std::int64_t> goals;
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {"a record inserted on B: a row before the new-entry row", 0, rui, "Rui", 7, {"Ana|3", "Bia|5", "Rui|7", "-"}},
      {"a record changed on B: its new values", 1, bia, "Bia Luz", 9, {"Ana|3", "Bia Luz|9", "Rui|7", "-"}},
      {"a record deleted on B: its row gone", 2, ana, std::nullopt, std::nullopt, {"Bia Luz|9", "Rui|7", "-"}},
  };
  for (const auto& step : steps) {
    writeOnB(step.kind, step.id, step.name, step.goals);
    EXPECT_TRUE(until([&] { return rows() == step.shown; }, std::chrono::seconds(60)))
        << step.what << ": " << ::testing::PrintToString(rows());
    EXPECT_FALSE(window->changeStack().canUndo()) << step.what << ": nothing is recorded";
    const auto& m = editor->state().snackbarMessage();
    EXPECT_FALSE(m.has_value()) << step.what << ": " << (m ? m->text : "");
  }
}

TEST_F(DataViewTableTwoDevicesTest, ADataRowFollowsItsRecordThroughTheOtherDevicesWrites) {
  start();
  if (HasFatalFailure()) return;
  openEditor(false);
  if (HasFatalFailure()) return;
  auto& A = *onA;
  {
    platform::async::Loop::Scope scope(a->loop);
    follower = std::make_unique<DataViewRefreshFollower>(*editor);
  }
  // An entry view of the players' names and goals, its data row bound to Bia.
  tds::DataSourceTablePtr table;
  for (const auto& t : on(*a, [&] { return A.source->getSchemaTables(false); }))
    if (t->id() == players) table = t;
  ASSERT_TRUE(table);
  std::vector<tds::DataSourceColumnPtr> shownColumns;
  for (Tsid id : {playerName, goals_})
    for (const auto& c : table->columns())
      if (c->id == id) shownColumns.push_back(c);
  ASSERT_EQ(shownColumns.size(), 2u);
  auto create = std::make_shared<CreateDMDataView>();
  create->dataSource = dataSource;
  create->displayType = DataViewDisplayType::entry;
  create->position = {40, 60};
  create->selectedColumns.emplace_back(table, shownColumns);
  {
    platform::async::Loop::Scope scope(a->loop);
    editor->add(std::static_pointer_cast<const TemplateFormatEvent>(create));
  }
  ASSERT_TRUE(until([&] { return model().templateDocument.dmDataViews.size() == 1 && values().size() == 2; },
                    std::chrono::seconds(30)))
      << (editor->state().snackbarMessage() ? editor->state().snackbarMessage()->text : "");
  const Tsid view = model().templateDocument.dmDataViews.keys()[0];
  const std::string biaRow =
      "{\"idByColumn\":{\"" + idColumn.toDecimal() + "\":\"" + bia.toDecimal() + "\"}}";
  {
    platform::async::Loop::Scope scope(a->loop);
    editor->add<UpdateDataRowWithRecord>(biaRow, view);
  }
  ASSERT_TRUE(until([&] { return recordShown() == bia.toDecimal(); }, std::chrono::seconds(30))) << recordShown();
  ASSERT_TRUE(until([&] { return follower->followed() == 1; }));
  window->changeStack().clear();

  struct Step {
    const char* what;
    int kind;  // 0 insert, 1 update, 2 delete
    std::optional<std::string> name;
    std::optional<std::int64_t> goals;
    std::string record;
    std::vector<std::string> texts;
  };
  const Step steps[] = {
      {"Bia changed on B: the row shows her new values", 1, "Bia Luz", 9, bia.toDecimal(), {"Bia Luz", "9"}},
      {"Bia deleted on B: the new-entry row", 2, std::nullopt, std::nullopt, "-", {}},
      {"Bia inserted again on B: the row takes her back", 0, "Bia", 5, bia.toDecimal(), {"Bia", "5"}},
  };
  for (const auto& step : steps) {
    writeOnB(step.kind, bia, step.name, step.goals);
    EXPECT_TRUE(until([&] { return recordShown() == step.record && (step.texts.empty() || texts() == step.texts); },
                      std::chrono::seconds(60)))
        << step.what << ": " << recordShown() << " " << ::testing::PrintToString(texts());
    EXPECT_FALSE(window->changeStack().canUndo()) << step.what << ": nothing is recorded";
  }
}

TEST_F(DataViewTableTwoDevicesTest, AFormulaColumnIsRecomputedWhenTheOtherDeviceChangesWhatItReads) {
  start();
  if (HasFatalFailure()) return;
  storeView();
  if (HasFatalFailure()) return;
  auto& A = *onA;
  // "Double": each player's goals twice, over the view's own rows, as the formula module reads a view.
  const Tsid formula =
      on(*a, [&] { return A.references->createArtifactCoordinate(A.tables.ids->next(), "flows", "formula", "/", false); })
          .id;
  std::weak_ptr<tds::DataView> read = live;
  const Tsid goals = goals_;
  A.formulaResults->formulas[formula] = [read, goals]() -> Future<std::vector<ddm::test_support::Result>> {
    std::vector<ddm::test_support::Result> out;
    auto view = read.lock();
    if (!view) co_return out;
    auto reading = view->fetchColumnValues(goals);
    const auto values = co_await reading;
    for (const auto& v : values)
      out.push_back(ddm::test_support::number(ddm::test_support::asInt(std::get<DynamicValue>(v)) * 2));
    co_return out;
  };
  const tds::VirtualColumnDefinition doubled{"Double", players, formula, A.formulaResults};
  ASSERT_TRUE(on(*a, [&] { return live->createVirtualColumn(doubled); }));
  openEditor(true);
  if (HasFatalFailure()) return;
  presentPlayersTable();
  if (HasFatalFailure()) return;
  ASSERT_EQ(rows(), (std::vector<std::string>{"Ana|3|6", "Bia|5|10", "-"}));

  struct Step {
    const char* what;
    int kind;  // 0 insert, 1 update
    Tsid id;
    std::optional<std::string> name;
    std::optional<std::int64_t> goals;
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {"Bia's goals changed on B: her doubled goals follow", 1, bia, "Bia", 8, {"Ana|3|6", "Bia|8|16", "-"}},
      {"a record inserted on B: its row computed too", 0, rui, "Rui", 7, {"Ana|3|6", "Bia|8|16", "Rui|7|14", "-"}},
  };
  for (const auto& step : steps) {
    writeOnB(step.kind, step.id, step.name, step.goals);
    EXPECT_TRUE(until([&] { return rows() == step.shown; }, std::chrono::seconds(60)))
        << step.what << ": " << ::testing::PrintToString(rows());
    EXPECT_FALSE(window->changeStack().canUndo()) << step.what << ": nothing is recorded";
    EXPECT_EQ(message(), "") << step.what;
  }
}

TEST_F(DataViewTableTwoDevicesTest, ATableDeletedOnTheOtherDeviceMakesTheOpenViewInvalid) {
  start();
  if (HasFatalFailure()) return;
  storeView();
  if (HasFatalFailure()) return;
  openEditor(true);
  if (HasFatalFailure()) return;
  presentPlayersTable();
  if (HasFatalFailure()) return;
  const std::vector<std::string> shown{"Ana|3", "Bia|5", "-"};
  ASSERT_EQ(rows(), shown);
  ASSERT_EQ(message(), "");

  // B deletes Players, the table the view shows.
  on(*b, [&] { return onB->service->deleteTable(players).then([](persistence::Errors) {}); });
  EXPECT_TRUE(until([&] { return message() == "Invalid data view: " + live->name; }, std::chrono::seconds(60)))
      << message();
  auto* dynamic = dynamic_cast<ddm::DynamicTableDataView*>(live.get());
  ASSERT_TRUE(dynamic);
  EXPECT_FALSE(dynamic->isValid());
  // The document keeps what it showed and records nothing; the records are still in A's file.
  EXPECT_EQ(rows(), shown);
  EXPECT_FALSE(window->changeStack().canUndo());
  EXPECT_TRUE(tableExistsOn(*a, players));
}

}  // namespace
}  // namespace veltra::document_manager
