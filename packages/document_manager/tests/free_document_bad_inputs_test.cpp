// Bad inputs reaching the free-document service on a real encrypted file, in one table: damaged stored rows, a
// reference or data source gone, route paths naming no document, formula paths with quotes, backslashes, the
// prefix as a name, ten thousand components or wildcard names. Each gives its clear error, and every row of the
// documents, their views, references and change logs stays as it was.

#include <gtest/gtest.h>

#include "data_view_fixture.h"
#include "free_document_test_service.h"
#include "local_references.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/document_data_reference_resolver.h"
#include "veltra/document_manager/free_document/service/document_routes.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_sources.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_views.h"
#include "veltra/persistence/tables/document_manager__free_doc_elements.h"
#include "veltra/persistence/tables/document_manager__free_documents.h"

namespace veltra::document_manager {
namespace {

namespace bi_fixture = dynamic_database_manager::test_support;
namespace bds = persistence::data_sources;

// The window's registry of data sources; `down` answers as a device that does not hold the source.
class BadInputSources : public bds::DataSourceService {
 public:
  explicit BadInputSources(bds::DataSourcePtr source) : source_(std::move(source)) {}
  bds::DataSourcePtr getDataSource(const std::string& name) override {
    if (down || name != bds::kDynamicTablesDataSourceName) return nullptr;
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<bds::DataSourcePtr>>> getAllDataSources() override {
    return {{bds::kDynamicTablesDataSourceName, {source_}}};
  }
  std::vector<bds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }
  bool down = false;

 private:
  bds::DataSourcePtr source_;
};

core::PathComponentPtr biName(std::string n) { return std::make_shared<const core::NamedPathComponent>(std::move(n)); }

const Tsid kBiPlan(1), kBiInstance(2), kBiWild(3);

// Template 1 "Plan" (root 10): a text box "Total", a plain cell and a cell bound to a view over the players.
// Instance 2 "Plan - 0" (root 20): a cell bound to a view of its own. Template 3 "50ab" (root 30), whose name a
// wildcard would match.
class FreeDocumentBadInputsTest : public bi_fixture::StoredDataViewTest {
 protected:
  FreeDocumentBadInputsTest() {
    for (const auto& statement :
         {persistence::FreeDocumentsTable().createStatement(), persistence::FreeDocContainersTable().createStatement(),
          persistence::FreeDocDataSourcesTable().createStatement(),
          persistence::FreeDocDataViewsTable().createStatement(), persistence::FreeDocElementsTable().createStatement()}) {
      execute(statement);
    }
    testing::drawCoordinatesLocally(locator, references.get());
    sources = std::make_shared<BadInputSources>(source);
    documents = std::make_shared<FreeDocumentRepository>(FreeDocumentRepository::Dependencies{
        host.logged, &locator, references, sources, host.broker, std::nullopt,
        [this] { return Future<Tsid>::value(Tsid(nextId++)); }, nullptr});
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = documents;
    deps.references = references;
    deps.dataSources = sources;
    deps.broker = host.broker;
    deps.newId = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
    deps.permissions = testing::ownerOfEverything();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));
    routes = std::make_shared<DocumentRouteBuilders>([this] { return host.broker; }, DocumentRouteViews{});
  }

  persistence::ArtifactCoordinateDto storeDocument(Tsid id, std::string name, FreeDocumentArtifactType type, Tsid root) {
    persistence::NewFreeDocument row;
    row.artifactType = type;
    row.format = persistence::FormatType::a4;
    row.id = id;
    row.name = std::move(name);
    row.ownerId = Tsid(77);
    row.pages = persistence::Pages{{true}, {persistence::StructureValue::fixed}, false};
    row.size = persistence::Size{210, 297};
    row.units = persistence::Units::mm;
    std::function<Future<bool>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
        [row, root](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<bool> {
      auto dao = db->accessObject<persistence::FreeDocumentDao>();
      co_await dao->insertDocument(row);
      co_await dao->insertRootContainer(row.id, root, persistence::ContainerType::stack);
      co_return true;
    };
    run([&] { return host.logged->transaction<bool>(insert); });
    return run([&] {
      return references->createArtifactCoordinate(
          id, "document_manager",
          type == FreeDocumentArtifactType::instance ? kFreeInstanceArtifactType : kFreeTemplateArtifactType, "/", false);
    });
  }

  // A view over the players' names kept in the file, the document's data source and data view over it, and a cell
  // of the root bound to it.
  void bindCell(Tsid document, const persistence::ArtifactCoordinateDto& coordinate, Tsid root, Tsid dmSource,
                Tsid dmView, Tsid cell) {
    DMDataSource dm;
    dm.id = dmSource;
    dm.name = "Squad";
    dm.sourceName = bds::kDynamicTablesDataSourceName;
    dm.mainTable = players;
    dm.tables = {players, clubs};
    dm.numberOfTables = 2;
    ASSERT_TRUE(run([&] { return documents->createDMDataSource(dm, document); }));
    auto live = run([&] { return source->createDataView({}, {playerName}, coordinate.id, "Doc", false, false); });
    auto liveCoordinate = run([&] { return live->getArtifactCoordinateId(); });
    auto reference = run([&] { return references->createReference(*liveCoordinate, coordinate.id, std::nullopt, false); });
    live->close();
    liveViews.push_back(live->id);
    DMDataView view;
    view.id = dmView;
    view.artifactReferenceId = reference.id;
    view.dmDataSourceId = dmSource;
    view.selectedColumns.put(players, {playerName});
    ASSERT_TRUE(run([&] { return documents->createOrUpdateDMDataView(view, document, dmSource); }));
    CellElement bound = CellElement::init({.containerId = root, .id = cell, .rect = Rect::fromLTWH(0, 300, 200, 40)});
    bound.dataViewDetails = DataViewDetails{.dmDataViewId = dmView, .dataViewColumnId = playerName};
    ASSERT_EQ(run([&] { return documents->createCellElement(bound, true); }), cell);
    viewReferences[dmView] = reference.id;
  }

  void storeDocuments() {
    player("Ana", club("FC"), 3);
    plan = storeDocument(kBiPlan, "Plan", FreeDocumentArtifactType::template_, Tsid(10));
    GeneralConfigs total = GeneralConfigs::init();
    total.quillController = quillInitialConfigs("12");
    auto totalBox = CellElement::init({.containerId = Tsid(10), .id = Tsid(100), .configs = total})
                        .copyWith({.referenceName = Wrapped<std::string>(std::optional<std::string>("Total"))});
    ASSERT_EQ(run([&] { return documents->createCellElement(totalBox, true); }), Tsid(100));
    ASSERT_EQ(run([&] { return documents->createCellElement(CellElement::init({.containerId = Tsid(10), .id = Tsid(101)}), true); }),
              Tsid(101));
    bindCell(kBiPlan, plan, Tsid(10), Tsid(40), Tsid(50), Tsid(103));
    auto instance = storeDocument(kBiInstance, "Plan - 0", FreeDocumentArtifactType::instance, Tsid(20));
    bindCell(kBiInstance, instance, Tsid(20), Tsid(41), Tsid(51), Tsid(203));
    storeDocument(kBiWild, "50ab", FreeDocumentArtifactType::template_, Tsid(30));
  }

  std::shared_ptr<DocumentDataReferencePathResolver> pathResolver() {
    DocumentResolverServices s;
    s.repository = documents;
    s.references = references;
    s.broker = host.broker;
    s.formulaResolver = [](std::vector<Tsid>) { return std::shared_ptr<flows::DataReferencePathResolver>(); };
    s.dataViewResolver = [](bds::DataViewResolverScope) { return std::shared_ptr<bds::DataReferencePathResolver>(); };
    s.moduleService = [](const std::string&) { return std::shared_ptr<core::BaseServiceWithArtifacts>(); };
    s.portuguese = [] { return false; };
    return DocumentDataReferencePathResolver::create(plan.id, s);
  }

  // Whether the element loads as the placeholder of one that cannot be read, the views opened closed again.
  std::string setAsideIn(Tsid document, Tsid element) {
    try {
      auto loaded = run([&] { return service->getTemplateById(document); });
      for (auto& [dmView, view] : loaded.dataViewsByDMDataViewId) view->close();
      const auto* found = loaded.templateElements.find(element);
      auto cell = found ? std::dynamic_pointer_cast<const CellElement>(found->ptr) : nullptr;
      if (!cell) return "element " + element.toDecimal() + " missing";
      return plainText(*cell) == std::optional<std::string>("This element could not be read.")
                 ? "element " + element.toDecimal() + " set aside"
                 : "element " + element.toDecimal() + " read";
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Loads a document through the service and closes the views it opened.
  void loadAndClose(Tsid id) {
    auto loaded = run([&] { return service->getTemplateById(id); });
    for (auto& [dmView, view] : loaded.dataViewsByDMDataViewId) view->close();
  }
  template <class F>
  std::string errorOf(F f) {
    try {
      run(f);
    } catch (const StaticCellReferenceException& e) {
      return e.message();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
  std::string routeErrorOf(const std::string& pid) {
    platform::router::RouteState state;
    state.pathParameters["pid"] = pid;
    try {
      platform::async::Loop::Scope scope(host.loop);
      routes->buildDocument(state, DocumentType::free);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  // Every row of the documents' tables, the stored views, references, coordinates and change logs, as text.
  std::vector<std::string> fileRows() {
    std::vector<std::string> out;
    for (const char* table :
         {"document_manager__free_documents", "document_manager__free_containers", "document_manager__free_doc_elements",
          "document_manager__free_doc_data_sources", "document_manager__free_doc_data_views",
          "dynamic_database__dynamic_table_data_views", "references_manager__artifact_coordinates",
          "references_manager__artifact_references", "persistence__change_logs"}) {
      const std::string statement = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
      auto rows = run([&] {
        return host.unlogged->transaction<persistence::SqlRows>(
            [statement](std::shared_ptr<persistence::DatabaseHandle> db) { return db->select(statement, {}); });
      });
      for (const auto& row : rows.rows) {
        std::string line = table;
        for (const auto& v : row.values) line += " | " + testing::storedValueText(v);
        out.push_back(std::move(line));
      }
    }
    return out;
  }
  // A statement of the file's owner on the plain connection, outside the store, the foreign keys not enforced.
  void damage(const std::string& statement) {
    auto db = host.connections->offlineDatabase;
    for (const std::string& s : {std::string("PRAGMA foreign_keys = OFF"), statement, std::string("PRAGMA foreign_keys = ON")})
      run([&] { return db->customStatement(s); });
  }

  std::shared_ptr<BadInputSources> sources;
  std::shared_ptr<FreeDocumentRepository> documents;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentRouteBuilders> routes;
  persistence::ArtifactCoordinateDto plan{Tsid(0), "", "", ""};
  std::map<Tsid, Tsid> viewReferences;  // DM data view -> its reference
  std::vector<Tsid> liveViews;
  std::int64_t nextId = 60000;
};

TEST_F(FreeDocumentBadInputsTest, EachGivesItsClearErrorAndChangesNothing) {
  storeDocuments();
  if (HasFatalFailure()) return;
  loadAndClose(kBiPlan);
  loadAndClose(kBiInstance);
  auto resolver = pathResolver();
  auto toIds = [&](FormulaPath path) {
    return [this, resolver, path] {
      return errorOf([&] { return resolver->resolveToTsidPath(path, {}, true, std::make_shared<flows::PathOverrides>()); });
    };
  };
  FormulaPath tenThousand{biName("Document"), biName("Plan"), biName("Total")};
  for (int i = 0; i < 10000; ++i) tenThousand.push_back(biName("x" + std::to_string(i)));
  const std::string thirtyDigits = "123456789012345678901234567890";
  const std::string loadingFile = "An error occurred loading the file.";
  const std::string noDocument = "Document not found in the context nor in the path";
  const std::string noTextBox = "Static cell not found";

  struct Case {
    const char* input;
    std::function<std::string()> act;
    std::string error;
    std::function<void()> put = [] {}, takeAway = [] {};
  };
  const std::vector<Case> cases{
      // One element that cannot be read is set aside; the rest of the document opens.
      {"a damaged config", [&] { return setAsideIn(kBiPlan, Tsid(101)); }, "element 101 set aside",
       [&] { damage("UPDATE document_manager__free_doc_elements SET config = '{\"background' WHERE id = 101"); },
       [&] {
         damage("UPDATE document_manager__free_doc_elements SET config = "
                "(SELECT config FROM document_manager__free_doc_elements WHERE id = 103) WHERE id = 101");
       }},
      {"two roots", [&] { return errorOf([&] { return service->getTemplateById(kBiPlan); }); }, loadingFile,
       [&] {
         damage("INSERT INTO document_manager__free_containers (id, document_id, ordered_ids, rect, type) "
                "SELECT 11, document_id, ordered_ids, rect, type FROM document_manager__free_containers WHERE id = 10");
       },
       [&] { damage("DELETE FROM document_manager__free_containers WHERE id = 11"); }},
      {"a reference gone", [&] { return errorOf([&] { return service->getTemplateById(kBiInstance); }); }, loadingFile,
       [&] {
         damage("UPDATE document_manager__free_doc_data_views SET artifact_reference_id = 424242 WHERE id = 51");
       },
       [&] {
         damage("UPDATE document_manager__free_doc_data_views SET artifact_reference_id = " +
                viewReferences.at(Tsid(51)).toDecimal() + " WHERE id = 51");
       }},
      {"a data source gone", [&] { return errorOf([&] { return service->getTemplateById(kBiPlan); }); }, loadingFile,
       [&] { sources->down = true; }, [&] { sources->down = false; }},
      {"the route format/abc", [&] { return routeErrorOf("abc"); }, "Invalid TSID decimal text \"abc\""},
      {"a 30-digit pid", [&] { return routeErrorOf(thirtyDigits); }, "TSID decimal text \"" + thirtyDigits + "\" is outside the signed 64-bit range"},
      {"a quote in a path name", toIds({biName("Document"), biName("Plan' OR 1=1 --"), biName("Total")}), noDocument},
      {"a backslash in a path name", toIds({biName("Document"), biName("Pl\\an"), biName("Total")}), noDocument},
      {"the prefix as the document's name", toIds({biName("Document"), biName("Document"), biName("Total")}), noDocument},
      {"the prefix alone, twice", toIds({biName("Document"), biName("Document")}), "Incomplete path"},
      {"10,000 components after a text box", toIds(tenThousand), "Invalid static cell path"},
      {"the name a:b?/. for a text box", toIds({biName("Document"), biName("Plan"), biName("a:b?/.")}), noTextBox},
      {"the name 50%_ for a text box", toIds({biName("Document"), biName("Plan"), biName("50%_")}), noTextBox},
      {"the name 50%_ for a document", toIds({biName("Document"), biName("50%_"), biName("Total")}), noDocument},
      {"the name a:b?/. for a document", toIds({biName("Document"), biName("a:b?/.")}), noDocument},
  };
  const auto stored = fileRows();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    c.put();
    const auto before = fileRows();
    EXPECT_EQ(c.act(), c.error);
    settle();
    EXPECT_EQ(fileRows(), before) << "a bad input changed the file";
    for (Tsid id : liveViews) EXPECT_EQ(source->usageCount(id).value_or(0), 0) << "a view was left open";
    c.takeAway();
  }
  EXPECT_EQ(fileRows(), stored);
  // Taken away, none of them stops the documents loading.
  loadAndClose(kBiPlan);
  loadAndClose(kBiInstance);
  auto ids = run([&] { return resolver->resolveToTsidPath({biName("Document"), biName("Plan"), biName("Total")}, {}, true, nullptr); });
  EXPECT_EQ(ids.size(), 3u);
}

}  // namespace
}  // namespace veltra::document_manager
