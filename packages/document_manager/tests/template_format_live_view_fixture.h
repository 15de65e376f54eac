#pragma once
// An editor over a real encrypted file whose user-defined tables (Contracts -> Players -> Clubs) feed live data
// views: a stored one-page template with its coordinate and a stored DM data source over players and clubs (main
// table players), no DM data view yet. The formula service turns virtual columns into formula columns of the
// live view, renames them and deletes them, noting each call; the dependents warning is answered from a list.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cf_scripted_formula_service.h"
#include "data_view_fixture.h"
#include "formula_view_fixture.h"
#include "free_document_test_service.h"
#include "local_references.h"
#include "template_format_outcome_wait.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"
#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_sources.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_views.h"
#include "veltra/persistence/tables/document_manager__free_doc_elements.h"
#include "veltra/persistence/tables/document_manager__free_documents.h"

namespace veltra::document_manager::live_testing {
namespace async = platform::async;

using platform::async::Future;
namespace lvfixture = dynamic_database_manager::test_support;
namespace lvds = persistence::data_sources;

inline const Tsid kLvUser(78), kLvDoc(1), kLvRoot(10), kLvSource(20);

class LiveOneSource : public lvds::DataSourceService {
 public:
  explicit LiveOneSource(lvds::DataSourcePtr source) : source_(std::move(source)) {}
  lvds::DataSourcePtr getDataSource(const std::string& name) override {
    return name == source_->dataSourceName() ? source_ : nullptr;
  }
  std::vector<std::pair<std::string, std::vector<lvds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<lvds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  lvds::DataSourcePtr source_;
};

struct LvShow final : TemplateFormatEvent {
  explicit LvShow(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "LvShow"; }
};

// Shows the model as a presented instance is shown.
struct LvPresent final : TemplateFormatEvent {
  explicit LvPresent(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "LvPresent"; }
};

// The editor loading again, as when another document is opened in it.
struct LvLoading final : TemplateFormatEvent {
  std::string name() const override { return "LvLoading"; }
};

// Adds the given tables through the one route, recorded for undo.
struct LvAddTables final : TemplateFormatEvent, LayoutChange {
  explicit LvAddTables(std::vector<TableAndCells> t) : tables(std::move(t)) {}
  std::vector<TableAndCells> tables;
  std::string name() const override { return "LvAddTables"; }
};

struct LvAnswers {
  std::vector<bool> answers;
  std::size_t asked = 0;
};

class LiveViewEditor : public TemplateFormatBloc {
 public:
  LiveViewEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
                 std::shared_ptr<flows::FormulaService> formulas, LvAnswers& answers,
                 std::shared_ptr<platform::async::FifoLock> moduleLock = nullptr)
      : TemplateFormatBloc({},
                           [&answers](const std::vector<DependentFormula>&, const FormatBlocModel&) {
                             const bool yes = answers.asked < answers.answers.size() && answers.answers[answers.asked];
                             ++answers.asked;
                             return Future<bool>::value(yes);
                           },
                           kLvDoc,
                           {.documentService = std::move(window), .service = std::move(service),
                            .moduleLock = std::move(moduleLock), .formulaService = std::move(formulas)}) {
    onSync<LvShow>([](const LvShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
    onSync<LvPresent>([](const LvPresent& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::presentation(e.model, {}, std::nullopt));
    });
    onSync<LvLoading>([](const LvLoading&, TemplateFormatEmitter& emit) { emit(TemplateFormatState::loading()); });
    on<LvAddTables>([this](const LvAddTables& e, TemplateFormatEmitter& emit) {
      auto tables = e.tables;
      return lock().synchronized([this, tables, emit] {
        return addTables(emit, tables, {.recordUndo = true}).then([this] { ++added; });
      });
    });
  }
  int added = 0;
};

class LiveViewEditorTest : public lvfixture::FormulaViewTest {
 protected:
  // Pumps until `done` holds, within the bound the editor tests share.
  bool pumpUntilOutcome(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + testing::kOutcomeWait;
    while (!pumpUntil(done))
      if (std::chrono::steady_clock::now() >= end) return false;
    return true;
  }
  LiveViewEditorTest() {
    for (const auto& statement :
         {persistence::FreeDocumentsTable().createStatement(), persistence::FreeDocContainersTable().createStatement(),
          persistence::FreeDocDataSourcesTable().createStatement(),
          persistence::FreeDocDataViewsTable().createStatement(), persistence::FreeDocElementsTable().createStatement()}) {
      execute(statement);
    }
    testing::drawCoordinatesLocally(documentLocator, references.get());
    auto sources = std::make_shared<LiveOneSource>(source);
    documents = std::make_shared<FreeDocumentRepository>(FreeDocumentRepository::Dependencies{
        host.logged, &documentLocator, references, sources, host.broker, std::nullopt,
        [this] { return Future<Tsid>::value(Tsid(nextId++)); }});
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = documents;
    deps.references = references;
    deps.dataSources = sources;
    deps.broker = host.broker;
    deps.newId = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
    deps.permissions = testing::ownerOfEverything();
    deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));

    const Tsid fc = club("FC");
    player("Ana", fc, 3);
    player("Bia", fc, 5);
    persistence::NewFreeDocument row;
    row.artifactType = FreeDocumentArtifactType::template_;
    row.format = persistence::FormatType::a4;
    row.id = kLvDoc;
    row.name = "Plan";
    row.ownerId = kLvUser;
    row.pages = persistence::Pages{{true}, {persistence::StructureValue::fixed}, false};
    row.size = persistence::Size{210, 297};
    std::function<Future<bool>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
        [row](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<bool> {
      auto dao = db->accessObject<persistence::FreeDocumentDao>();
      co_await dao->insertDocument(row);
      co_await dao->insertRootContainer(kLvDoc, kLvRoot, persistence::ContainerType::stack);
      co_return true;
    };
    run([&] { return host.logged->transaction<bool>(insert); });
    documentCoordinate = run([&] {
                           return references->createArtifactCoordinate(kLvDoc, "document_manager",
                                                                       kFreeTemplateArtifactType, "/", false);
                         }).id;
    dataSource.id = kLvSource;
    dataSource.name = "Squad";
    dataSource.sourceName = source->dataSourceName();
    dataSource.mainTable = players;
    dataSource.tables = {players, clubs};
    dataSource.numberOfTables = 2;
    EXPECT_TRUE(run([&] { return documents->createDMDataSource(dataSource, kLvDoc); }));

    // A virtual column becomes a formula column of the live view that the formula stand-in evaluates.
    formulaService->onCreateVirtualColumn = [this](std::string name, std::string, Tsid viewCoordinate,
                                                   std::string formula, Tsid table) -> Future<flows::VirtualColumnWithFormula> {
      virtualCalls.push_back(name + " = " + formula);
      auto view = co_await source->getDataViewByCoordinateId(viewCoordinate);
      if (!view) throw std::runtime_error("DataView not found: " + viewCoordinate.toDecimal());
      const Tsid formulaId = formulaCoordinate();
      formulas->formulas[formulaId] = []() -> Future<std::vector<lvfixture::Result>> {
        std::vector<lvfixture::Result> out;
        for (std::size_t i = 0; i < 2; ++i) out.push_back(lvfixture::number(static_cast<std::int64_t>(i)));
        co_return out;
      };
      lvds::VirtualColumnDefinition definition{name, table, formulaId, formulas};
      auto column = co_await view->createVirtualColumn(definition);
      view->close();
      flows::ArtifactCoordinateDto coordinate(formulaId, "flows", "formula", "/");
      coordinate.id = formulaId;
      flows::FormulaDto dto{formulaId, name, formula, Tsid(1), {}, "ACTIVE", coordinate, {}};
      co_return flows::VirtualColumnWithFormula{std::dynamic_pointer_cast<const lvds::VirtualDataSourceColumn>(column),
                                                dto};
    };

    formulaService->onUpdateVirtualColumn = [this](Tsid, Tsid, std::string, std::string name,
                                                   std::optional<std::string> formula) -> Future<void> {
      virtualCalls.push_back("update " + name + (formula ? " = " + *formula : " (formula kept)"));
      return Future<void>::value();
    };
    formulaService->onDeleteVirtualColumn = [this](Tsid viewCoordinate, Tsid column, std::string) -> Future<void> {
      virtualCalls.push_back("delete");
      auto view = co_await source->getDataViewByCoordinateId(viewCoordinate);
      if (!view) throw std::runtime_error("DataView not found: " + viewCoordinate.toDecimal());
      co_await view->deleteVirtualColumn(column);
      view->close();
    };

    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(kLvDoc); });
    EXPECT_TRUE(stored.has_value());
    FreeDocument d = *stored;
    d.dmDataSources.put(dataSource.id, dataSource);
    d.logicalPixelsSize = d.computedLogicalPixelsSize();
    ElementContainer root;
    root.id = kLvRoot;
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    firstModel = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, containers, {}, {}, root.id, std::move(d), {}));
    platform::async::Loop::Scope scope(host.loop);
    editor = std::make_unique<LiveViewEditor>(window, service, formulaService, answers, moduleLock);
    editor->add<LvShow>(firstModel);
  }
  ~LiveViewEditorTest() override {
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    for (auto& view : openedViews) view->close();
  }

  // A live view over `columns` (all of one table), stored as the DM data view `id` referenced from the document,
  // and the editor showing the first model with it.
  lvds::DataViewPtr showStoredView(Tsid id, Tsid table, std::vector<Tsid> columns) {
    auto view = run([&] { return source->createDataView({}, columns, documentCoordinate, "Doc", false, false); });
    openedViews.push_back(view);
    auto coordinate = run([&] { return view->getArtifactCoordinateId(); });
    auto reference = run([&] { return references->createReference(*coordinate, documentCoordinate, std::nullopt, false); });
    DMDataView dmView;
    dmView.id = id;
    dmView.artifactReferenceId = reference.id;
    dmView.dmDataSourceId = kLvSource;
    dmView.selectedColumns.put(table, columns);
    EXPECT_TRUE(run([&] { return documents->createOrUpdateDMDataView(dmView, kLvDoc, kLvSource); }));
    auto shown = std::make_shared<const FormatBlocModel>(
        firstModel->replaceTemplate(firstModel->templateDocument.addOrUpdateDMDataView(dmView))
            .addDataViewsByDMDataViewIdEntry(view, id));
    send([&] { editor->add<LvShow>(shown); });
    return view;
  }

  // `empty`'s records table over `live` (the DM data view `viewId` of `sourceTable`), built as the editor builds
  // one, added to the document and stored.
  TableElementPtr addRecordsTable(const lvds::DataViewPtr& live, Tsid viewId, Tsid sourceTable, const TableElement& empty,
                                  FreeDocumentArtifactType type) {
    const DMDataView dm = *model().templateDocument.dmDataViews.find(viewId);
    NewTsid ids = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
    auto table = std::make_shared<const TableElement>(
        run([&] { return reconstructTable(live, dm, sourceTable, empty, ids, ids, type); }));
    // Shared under the table's own ids, as the document's load shares them: the cells stay unmade until read.
    NestedElements cells;
    for (std::size_t i = 0; i < table->cellMap.size(); ++i) cells.put(table->cellMap.keys()[i], table->cellMap.values()[i]);
    for (const auto& c : table->headersMap.values()) cells.put(c->id, c);
    const int before = editor->added;
    send([&] { editor->add<LvAddTables>(std::vector<TableAndCells>{{table, cells}}); });
    EXPECT_TRUE(pumpUntilOutcome([&] { return editor->added > before; }));
    return table;
  }

  void send(std::function<void()> act) {
    platform::async::Loop::Scope scope(host.loop);
    act();
  }
  // Holds the file's next transaction open until the answer completes: the writes asked for meanwhile queue behind
  // it. Returns once the held transaction runs.
  std::shared_ptr<platform::async::Completer<bool>> holdTransactions() {
    auto gate = std::make_shared<platform::async::Completer<bool>>();
    auto ran = std::make_shared<bool>(false);
    send([&] {
      std::function<Future<bool>()> held = [ran, f = gate->future()] {
        *ran = true;
        return f;
      };
      service->transaction<bool>(std::move(held)).ignore();
    });
    EXPECT_TRUE(pumpUntil([&] { return *ran; }));
    return gate;
  }
  // Transactions run in turn: once a later one ran, every earlier write has ended and its coroutine went on.
  void awaitEarlierWrites() {
    std::function<Future<bool>()> after = [] { return Future<bool>::value(true); };
    EXPECT_TRUE(run([&] { return service->transaction<bool>(after); }));
  }
  // Sends `act`, lets it reach the file behind a held transaction, closes and drops the editor, lets the file go on.
  void closeWhileWaiting(const std::function<void()>& act) {
    const auto gate = holdTransactions();
    send(act);
    EXPECT_TRUE(pumpUntil([&] { return editor->lock().locked(); }));
    settle();
    send([&] {
      editor->close().ignore();
      editor.reset();
    });
    send([&] { gate->complete(true); });
    awaitEarlierWrites();
    settle();
  }
  persistence::SqlRows sql(std::string statement) {
    return persistence::testing::inWindow(host, std::vector<persistence::testing::Window*>{&host}, [&] {
      return host.unlogged->transaction<persistence::SqlRows>(
          [statement](std::shared_ptr<persistence::DatabaseHandle> db) { return db->select(statement, {}); });
    });
  }
  std::int64_t count(const std::string& statement) { return static_cast<std::int64_t>(sql(statement).rows.size()); }
  // The document's element and DM data view rows, each value as text.
  std::vector<std::string> storedRows() {
    std::vector<std::string> out;
    for (const auto& table : {"document_manager__free_doc_elements", "document_manager__free_doc_data_views"})
      for (const auto& row : sql(std::string("SELECT * FROM ") + table + " ORDER BY id").rows)
        for (const auto& v : row.values) out.push_back(persistence::sqlValueText(v));
    return out;
  }
  const FormatBlocModel& model() { return editor->state().model(); }
  // The shown model as an instance of the document holds it.
  std::shared_ptr<const FormatBlocModel> asInstance() {
    FreeDocument d = model().templateDocument;
    d.artifactType = FreeDocumentArtifactType::instance;
    return std::make_shared<const FormatBlocModel>(model().replaceTemplate(std::move(d)));
  }
  std::string message() {
    const auto& m = editor->state().snackbarMessage();
    return m ? m->text : "";
  }
  static std::vector<Tsid> liveColumns(const lvds::DataViewPtr& view) {
    std::vector<Tsid> out;
    if (auto* base = dynamic_cast<lvds::BaseDataView*>(view.get()))
      for (const auto& c : base->columns()) out.push_back(c->id);
    return out;
  }
  // The source's tables and columns as the data-source dialog hands them over.
  lvds::DataSourceTablePtr tableNamed(Tsid id) {
    for (const auto& t : schemaTables())
      if (t->id() == id) return t;
    ADD_FAILURE() << "no table " << id.toDecimal();
    return nullptr;
  }
  lvds::DataSourceColumnPtr columnOf(Tsid table, Tsid id) {
    for (const auto& c : tableNamed(table)->columns())
      if (c->id == id) return c;
    ADD_FAILURE() << "no column " << id.toDecimal();
    return nullptr;
  }

  platform::locator::Locator documentLocator;
  std::shared_ptr<FreeDocumentRepository> documents;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulaService =
      std::make_shared<cf_testing::ScriptedFormulaService>();
  std::vector<std::string> virtualCalls;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  LvAnswers answers;
  // The lock the editor shares with the module's other containers: a test holds it to make the editor's refreshes wait.
  std::shared_ptr<platform::async::FifoLock> moduleLock = std::make_shared<platform::async::FifoLock>();
  std::unique_ptr<LiveViewEditor> editor;
  std::shared_ptr<const FormatBlocModel> firstModel;
  std::vector<lvds::DataViewPtr> openedViews;
  DMDataSource dataSource;
  Tsid documentCoordinate;
  std::int64_t nextId = 7000;
};

}  // namespace veltra::document_manager::live_testing
