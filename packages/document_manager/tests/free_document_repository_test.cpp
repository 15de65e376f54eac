// The free-document repository on a real encrypted file with the whole schema: documents with their coordinates,
// containers and elements, the documents' data sources and data views, their notices and their references.

#include "veltra/document_manager/free_document/repository/free_document_repository.h"

#include <gtest/gtest.h>
#include "local_references.h"

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/document_access.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using persistence::TableUpdateAction;

const Tsid kUserId(77);

FreeDocument document(std::int64_t id, std::string name,
                      FreeDocumentArtifactType type = FreeDocumentArtifactType::template_) {
  FreeDocument d;
  d.id = Tsid(id);
  d.ownerId = Tsid(5);  // not the signed-in user: the store takes the current user
  d.name = std::move(name);
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = Tsid(id * 10);
  d.pagesPortrait = {true};
  d.pagesStructure = {persistence::StructureValue::fixed};
  d.artifactType = type;
  return d;
}

ElementContainer rootOf(std::int64_t documentId) {
  ElementContainer root;
  root.id = Tsid(documentId * 10);
  root.childObjects = {Tsid(999)};  // a new root is stored empty whatever it lists
  return root;
}

CellElement cell(std::int64_t id, std::int64_t container, std::optional<Tsid> dmDataView = std::nullopt) {
  CellElement::InitArgs args;
  args.id = Tsid(id);
  args.containerId = Tsid(container);
  args.rect = Rect::fromLTWH(10, 20, 100, 30);
  if (dmDataView) {
    DataViewDetails details;
    details.dmDataViewId = *dmDataView;
    details.dataViewColumnId = Tsid(4);
    args.dataViewDetails = details;
  }
  return CellElement::init(args);
}

// A data-view write followed, in the same transaction, by a failing step.
Future<bool> writeThenFail(std::shared_ptr<FreeDocumentRepository> repository, DMDataView view) {
  co_await repository->createOrUpdateDMDataView(view, Tsid(1), Tsid(20));
  throw std::runtime_error("later step failed");
}

// What an operation ended with, as text: a summary of its value, or its failure.
template <class T, class Describe>
Future<std::string> outcomeOf(Future<T> running, Describe describe) {
  std::string text;
  try {
    auto value = co_await std::move(running);
    text = describe(value);
  } catch (const std::exception& e) {
    text = std::string("failed: ") + e.what();
  }
  co_return text;
}

std::string idsText(const std::vector<Tsid>& ids) {
  std::string out;
  for (Tsid id : ids) out += id.toDecimal() + " ";
  return out;
}

template <class V>
std::vector<Tsid> keysOf(const std::map<Tsid, V>& map) {
  std::vector<Tsid> out;
  for (const auto& [id, value] : map) out.push_back(id);
  return out;
}

struct Notice {
  std::string table;
  TableUpdateAction action;
  Tsid id;
  bool operator==(const Notice&) const = default;
};

class FreeDocumentRepositoryTest : public DaoTest {
 protected:
  FreeDocumentRepositoryTest() {
    locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [this](Tsid coordinate, Tsid user) {
          permissions.emplace_back(coordinate, user);
          return std::make_shared<Future<void>>(Future<void>::value());
        },
        persistence::kCreatePermissionsName);
    references = testing::localReferences(host, locator, kUserId, false);
    repository = std::make_shared<FreeDocumentRepository>(dependencies());
    platform::async::Loop::Scope scope(host.loop);
    noticesSubscription =
        host.broker->subscribe("tests", "free document notices", core::eventTypes<persistence::TableUpdateEvent>(), false)
            .listen([this](core::EventPtr event) {
              auto e = std::dynamic_pointer_cast<const persistence::TableUpdateEvent>(event);
              if (e && e->payload && e->payload->tableName.rfind("document_manager__", 0) == 0) {
                notices.push_back(Notice{e->payload->tableName, e->payload->action, e->payload->primaryKey.at("id")});
              }
            });
  }

  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      noticesSubscription.cancel().ignore();
    }
    DaoTest::TearDown();
  }

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }
  void createDocument(std::int64_t id, std::string name = "Plan") {
    ASSERT_EQ(run([&] { return repository->createTemplate(document(id, name), rootOf(id)); }), Tsid(id));
  }
  // A coordinate of a stored data view and a reference to it from the document's coordinate.
  Tsid referenceFromDocument(std::int64_t documentId, std::int64_t dataViewArtifact) {
    auto documentCoordinate = run([&] {
      return references->getArtifactCoordinate(
          persistence::ArtifactCoordinateIdentity{Tsid(documentId), kFreeTemplateArtifactType, "document_manager"});
    });
    auto viewCoordinate = run([&] {
      return references->createArtifactCoordinate(Tsid(dataViewArtifact), "dynamic_database", "data_view", "/", false);
    });
    return run([&] { return references->createReference(viewCoordinate.id, documentCoordinate->id, std::nullopt, false); })
        .id;
  }
  DMDataView dataView(std::int64_t id, Tsid reference, std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> columns) {
    DMDataView v;
    v.id = Tsid(id);
    v.artifactReferenceId = reference;
    v.dmDataSourceId = Tsid(20);
    for (auto& [table, ids] : columns) {
      std::vector<Tsid> tsids;
      for (auto c : ids) tsids.push_back(Tsid(c));
      v.selectedColumns.put(Tsid(table), tsids);
    }
    return v;
  }
  DMDataSource dataSource(std::vector<std::int64_t> tables) {
    DMDataSource s;
    s.id = Tsid(20);
    s.name = "Squad";
    s.sourceName = "dynamic_database";
    s.mainTable = Tsid(tables.front());
    for (auto t : tables) s.tables.push_back(Tsid(t));
    s.numberOfTables = static_cast<std::int64_t>(tables.size());
    return s;
  }
  FreeDocumentRepository::Dependencies dependencies() {
    return FreeDocumentRepository::Dependencies{host.logged, &locator, references, nullptr, host.broker, std::nullopt};
  }
  // Starts an operation on a repository of its own and lets the repository go at once, as an editor closed or a
  // window gone does while the operation waits on the file; then waits for the operation's outcome.
  template <class F>
  auto withRepositoryLetGo(F start) {
    return run([&] {
      auto own = std::make_shared<FreeDocumentRepository>(dependencies());
      auto running = start(own);
      own.reset();
      return running;
    });
  }
  std::vector<Tsid> rootList(std::int64_t documentId) {
    return *run([&] { return repository->getOrderedListByContainerId(Tsid(documentId * 10)); });
  }

  platform::locator::Locator locator;
  std::vector<std::pair<Tsid, Tsid>> permissions;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentRepository> repository;
  std::vector<Notice> notices;
  platform::async::StreamSubscription noticesSubscription;
};

TEST_F(FreeDocumentRepositoryTest, ATemplateIsStoredWithItsCoordinateOwnerAndAnEmptyRootOrNotAtAll) {
  createDocument(1);
  ASSERT_EQ(run([&] {
              return repository->createTemplate(document(2, "Plan - 1", FreeDocumentArtifactType::instance),
                                                rootOf(2), std::nullopt, Tsid(1));
            }),
            Tsid(2));

  auto row = sql("SELECT owner_id, status, origin_template_id FROM document_manager__free_documents WHERE id = 2");
  EXPECT_EQ(asInt(row.rows.at(0).values.at(0)), kUserId.toLong());
  EXPECT_EQ(std::get<std::string>(row.rows.at(0).values.at(1)), "ACTIVE");
  EXPECT_EQ(asInt(row.rows.at(0).values.at(2)), 1);
  auto types = sql("SELECT artifact_id, module_artifact_type FROM references_manager__artifact_coordinates "
                   "WHERE module = 'document_manager' ORDER BY artifact_id");
  ASSERT_EQ(types.rows.size(), 2u);
  EXPECT_EQ(std::get<std::string>(types.rows[0].values.at(1)), "free_template");
  EXPECT_EQ(std::get<std::string>(types.rows[1].values.at(1)), "free_instance");
  ASSERT_EQ(permissions.size(), 2u);
  EXPECT_EQ(permissions[0].second, kUserId);
  EXPECT_EQ(rootList(1), std::vector<Tsid>{});

  auto setup = run([&] { return repository->getActiveFreeDocumentForSetupById(Tsid(2)); });
  ASSERT_TRUE(setup.has_value());
  EXPECT_EQ(setup->name, "Plan - 1");
  EXPECT_EQ(setup->rootContainerId, Tsid(20));
  EXPECT_EQ(setup->artifactType, FreeDocumentArtifactType::instance);

  // A document without a format, and one under an id already stored, leave no row behind.
  auto unformatted = document(3, "No format");
  unformatted.format.reset();
  EXPECT_ANY_THROW(run([&] { return repository->createTemplate(unformatted, rootOf(3)); }));
  EXPECT_ANY_THROW(run([&] { return repository->createTemplate(document(1, "Same id"), rootOf(4)); }));
  EXPECT_EQ(count("document_manager__free_documents"), 2);
  EXPECT_EQ(count("document_manager__free_containers"), 2);
  EXPECT_EQ(count("references_manager__artifact_coordinates", "module = 'document_manager'"), 2);

  // Soft-deleted: no longer offered for setup, and no longer updated.
  EXPECT_TRUE(run([&] { return repository->deleteTemplate(Tsid(2), {}); }));
  EXPECT_EQ(run([&] { return repository->getActiveFreeDocumentForSetupById(Tsid(2)); }), std::nullopt);
  try {
    run([&] { return repository->deleteTemplate(Tsid(2), {}); });
    ADD_FAILURE() << "a deleted document was deleted again";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "This method is intended to update one and only one row.");
  }
  try {
    run([&] { return repository->getActiveFreeDocumentForSetupById(Tsid(42)); });
    ADD_FAILURE() << "a missing document was found";
  } catch (const ErrorLoadingFile& e) {
    EXPECT_EQ(e.detail, "The template was not found.");
  }
  EXPECT_EQ(run([&] { return repository->getTemplateNameById(Tsid(2)); }), std::nullopt);
  EXPECT_EQ(run([&] { return repository->getDocumentsMetadata({Tsid(1), Tsid(2)}); }).size(), 1u);
}

TEST_F(FreeDocumentRepositoryTest, AnOperationWaitingWhenItsRepositoryIsLetGoEndsAsOneOnAKeptRepository) {
  createDocument(1);
  ASSERT_EQ(run([&] {
              return repository->createTemplate(document(2, "Plan - 1", FreeDocumentArtifactType::instance),
                                                rootOf(2), std::nullopt, Tsid(1));
            }),
            Tsid(2));
  run([&] { return repository->createCellElement(cell(100, 10), true); });
  Tsid reference = referenceFromDocument(1, 700);

  using Start = std::function<Future<std::string>(std::shared_ptr<FreeDocumentRepository>)>;
  const auto setupName = [](const std::optional<FreeDocument>& d) { return d ? d->name.value_or("") : std::string("none"); };
  const auto idText = [](Tsid id) { return id.toDecimal(); };
  const auto recordText = [](const TemplateRecord& r) {
    return r.templateDocument.name.value_or("") + ": " + idsText(keysOf(r.topLevelElements)) + "/ " + idsText(r.rootContainer.childObjects);
  };
  const std::vector<std::pair<const char*, Start>> reads = {
      {"a missing document for setup",
       [&](auto r) { return outcomeOf(r->getActiveFreeDocumentForSetupById(Tsid(42)), setupName); }},
      {"a stored document for setup",
       [&](auto r) { return outcomeOf(r->getActiveFreeDocumentForSetupById(Tsid(2)), setupName); }},
      {"an unknown reference's destination",
       [&](auto r) { return outcomeOf(r->getDestinationCoordinateIdFromArtifactReferenceId(Tsid(4040)), idText); }},
      {"a known reference's destination",
       [&](auto r) { return outcomeOf(r->getDestinationCoordinateIdFromArtifactReferenceId(reference), idText); }},
      {"an instance's template",
       [&](auto r) {
         return outcomeOf(r->getSourceTemplateIdFromInstance(Tsid(2)),
                          [](const std::optional<Tsid>& id) { return id ? id->toDecimal() : std::string("none"); });
       }},
      {"a document loaded with its elements",
       [&](auto r) { return outcomeOf(r->getTemplateById(Tsid(1)), recordText); }},
      {"a missing document loaded", [&](auto r) { return outcomeOf(r->getTemplateById(Tsid(42)), recordText); }},
      {"a document's formula warning layout",
       [&](auto r) {
         return outcomeOf(r->getFormulaWarningLayout(Tsid(1)), [](const std::optional<FormulaWarningLayout>& l) {
           return l ? idsText(l->orderedIds) : std::string("none");
         });
       }},
  };
  for (const auto& [name, start] : reads) {
    SCOPED_TRACE(name);
    const std::string kept = run([&] { return start(repository); });
    EXPECT_EQ(withRepositoryLetGo(start), kept);
  }

  // Writes land, and what each announces after its wait is announced.
  notices.clear();
  EXPECT_TRUE(withRepositoryLetGo([&](auto r) { return r->createDMDataSource(dataSource({3}), Tsid(1)); }));
  EXPECT_TRUE(withRepositoryLetGo(
      [&](auto r) { return r->createOrUpdateDMDataView(dataView(30, reference, {{3, {4}}}), Tsid(1), Tsid(20)); }));
  settle();
  EXPECT_EQ(notices, (std::vector<Notice>{{kFreeDocDataViewsTable, TableUpdateAction::insert, Tsid(30)}}));
  EXPECT_TRUE(withRepositoryLetGo([&](auto r) { return r->deleteDMDataView(Tsid(30), reference); }));
  settle();
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 0);
  EXPECT_EQ(run([&] { return references->getArtifactReferenceById(reference); }), std::nullopt);
  EXPECT_EQ(notices, (std::vector<Notice>{{kFreeDocDataViewsTable, TableUpdateAction::insert, Tsid(30)},
                                          {kFreeDocDataViewsTable, TableUpdateAction::delete_, Tsid(30)}}));
  EXPECT_TRUE(withRepositoryLetGo([&](auto r) { return r->deleteTemplate(Tsid(2), {}); }));
  EXPECT_EQ(run([&] { return repository->getActiveFreeDocumentForSetupById(Tsid(2)); }), std::nullopt);
}

TEST_F(FreeDocumentRepositoryTest, CellsAndTablesKeepTheirContainersOrderedListInStep) {
  createDocument(1);
  EXPECT_EQ(run([&] { return repository->createCellElement(cell(100, 10), true); }), Tsid(100));
  EXPECT_EQ(run([&] { return repository->createCellElement(cell(100, 10), true); }), std::nullopt)
      << "an id already listed inserts nothing";
  EXPECT_EQ(count("document_manager__free_doc_elements"), 1);

  // An input table stores its header and body cells; only the table joins the list.
  TableElement input;
  input.id = Tsid(200);
  input.containerId = Tsid(10);
  input.rect = Rect::fromLTWH(0, 100, 300, 90);
  input.headersMap.put(Tsid(201), Shared<CellElement>(cell(201, 10)));
  input.cellMap.put(Tsid(202), Shared<CellElement>(cell(202, 10)));
  EXPECT_EQ(run([&] { return repository->createTable(input); }), Tsid(200));
  EXPECT_EQ(count("document_manager__free_doc_elements"), 4);
  EXPECT_EQ(rootList(1), (std::vector<Tsid>{Tsid(100), Tsid(200)}));

  // A cell's update writes its look and keeps what it left out.
  auto moved = cell(202, 10).updateRect(Rect::fromLTWH(5, 5, 50, 50));
  EXPECT_TRUE(run([&] { return repository->updateCellElement({{Tsid(202), moved}}); }));
  EXPECT_EQ(run([&] { return repository->getDocElementById(Tsid(202)); })->rect, Rect::fromLTWH(5, 5, 50, 50));

  EXPECT_FALSE(run([&] { return repository->deleteDocElement(Tsid(202), true, Tsid(10)); }))
      << "a cell not in the list is not deleted through the list";
  EXPECT_FALSE(run([&] { return repository->deleteDocElement(Tsid(100), true); })) << "no container given";
  EXPECT_TRUE(run([&] { return repository->deleteDocElement(Tsid(100), true, Tsid(10)); }));
  EXPECT_EQ(rootList(1), std::vector<Tsid>{Tsid(200)});
  EXPECT_EQ(run([&] { return repository->getDocElementById(Tsid(100)); }), std::nullopt);
  EXPECT_EQ(run([&] { return repository->getMetadatByElementId(Tsid(100)); }), std::nullopt);
}

TEST_F(FreeDocumentRepositoryTest, DataViewWritesAreAnnouncedOnlyOnceCommitted) {
  createDocument(1);
  Tsid reference = referenceFromDocument(1, 700);
  EXPECT_TRUE(run([&] { return repository->createDMDataSource(dataSource({3, 5}), Tsid(1)); }));
  EXPECT_EQ(run([&] { return repository->updateDMDataSource(dataSource({3, 5}), Tsid(1)); }), Tsid(20));
  auto stored = run([&] { return repository->getFreeDocDataSourceById(Tsid(20)); });
  EXPECT_EQ(stored->tablesIds.ids, std::vector<Tsid>{Tsid(5)}) << "an update stores the related tables only";
  auto read = run([&] { return repository->getDMDataSourceById(Tsid(20)); });
  EXPECT_EQ((std::set<Tsid>(read->dmDataSource.tables.begin(), read->dmDataSource.tables.end())),
            (std::set<Tsid>{Tsid(3), Tsid(5)}))
      << "the main table is read back";
  EXPECT_EQ(read->documentId, Tsid(1));

  notices.clear();
  EXPECT_TRUE(run([&] { return repository->createOrUpdateDMDataView(dataView(30, reference, {{3, {4}}}), Tsid(1), Tsid(20)); }));
  EXPECT_TRUE(run([&] { return repository->createOrUpdateDMDataView(dataView(30, reference, {{3, {4, 6}}}), Tsid(1), Tsid(20)); }));
  settle();
  const std::string table = kFreeDocDataViewsTable;
  EXPECT_EQ(notices, (std::vector<Notice>{{table, TableUpdateAction::insert, Tsid(30)},
                                          {table, TableUpdateAction::update, Tsid(30)}}));

  // A write inside a transaction that then fails leaves no row and announces nothing.
  notices.clear();
  EXPECT_ANY_THROW(run([&] {
    auto repo = repository;
    auto view = dataView(31, reference, {{3, {4}}});
    std::function<Future<bool>()> body = [repo, view] { return writeThenFail(repo, view); };
    return host.logged->transaction<bool>(std::move(body));
  }));
  settle();
  EXPECT_EQ(notices, std::vector<Notice>{});
  EXPECT_EQ(run([&] { return repository->getFreeDocDataViewById(Tsid(31)); }), std::nullopt);
  auto views = run([&] { return repository->getDMDataViewsByDocumentId(Tsid(1)); });
  ASSERT_EQ(views->keys(), std::vector<Tsid>{Tsid(30)});
  EXPECT_EQ(views->at(Tsid(30)).selectedColumns.at(Tsid(3)), (std::vector<Tsid>{Tsid(4), Tsid(6)}));
  EXPECT_FALSE(run([&] { return repository->deleteDMDataViewRow(Tsid(99)); }));
  EXPECT_EQ(run([&] { return repository->getDestinationCoordinateIdFromArtifactReferenceId(reference); }),
            run([&] { return references->getArtifactReferenceById(reference); })->destinationArtifactCoordinateId);
}

TEST_F(FreeDocumentRepositoryTest, DeletingADataSourceTakesItsViewsBoundCellsAndReferences) {
  createDocument(1);
  Tsid first = referenceFromDocument(1, 700), second = referenceFromDocument(1, 701);
  run([&] { return repository->createDMDataSource(dataSource({3, 5}), Tsid(1)); });
  run([&] { return repository->createOrUpdateDMDataView(dataView(30, first, {{3, {4}}}), Tsid(1), Tsid(20)); });
  run([&] { return repository->createOrUpdateDMDataView(dataView(31, second, {{5, {8}}}), Tsid(1), Tsid(20)); });
  run([&] { return repository->createCellElement(cell(100, 10, Tsid(30)), true); });
  run([&] { return repository->createCellElement(cell(101, 10, Tsid(31)), true); });
  run([&] { return repository->createCellElement(cell(102, 10), true); });

  // Dropping table 5 takes exactly the view over it and its cell.
  auto removed = run([&] { return repository->removeDMDataViewByDMDataSourceIdIfTablesMismatch(Tsid(10), dataSource({3})); });
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->deletedDMDataViewIds, std::vector<Tsid>{Tsid(31)});
  EXPECT_EQ(removed->deletedElementIds.at(Tsid(10)), std::vector<Tsid>{Tsid(101)});
  EXPECT_EQ(run([&] { return references->getArtifactReferenceById(second); }), std::nullopt);
  EXPECT_EQ(run([&] { return repository->removeDMDataViewByDMDataSourceIdIfTablesMismatch(Tsid(10), dataSource({3})); }),
            std::nullopt);

  notices.clear();
  EXPECT_TRUE(run([&] { return repository->deleteDMDataSource(Tsid(10), Tsid(20)); }));
  settle();
  EXPECT_EQ(rootList(1), std::vector<Tsid>{Tsid(102)});
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 0);
  EXPECT_EQ(count("document_manager__free_doc_data_sources"), 0);
  EXPECT_EQ(run([&] { return references->getArtifactReferenceById(first); }), std::nullopt)
      << "the document keeps no reference to a data view it no longer has";
  EXPECT_EQ(notices, (std::vector<Notice>{{kFreeDocDataViewsTable, TableUpdateAction::delete_, Tsid(30)}}));
}

TEST_F(FreeDocumentRepositoryTest, TheFormulaWarningLayoutIsTheStoredLayoutWithTablesReducedToTheirHeaders) {
  createDocument(1);
  Tsid viewReference = referenceFromDocument(1, 700), cellReference = referenceFromDocument(1, 701);
  run([&] { return repository->createDMDataSource(dataSource({3}), Tsid(1)); });
  run([&] { return repository->createOrUpdateDMDataView(dataView(30, viewReference, {{3, {4}}}), Tsid(1), Tsid(20)); });

  auto referenced = cell(100, 10);
  referenced = referenced.copyWith({.reference = Wrapped<artifacts_references::ArtifactReferenceDto>(
                                        artifacts_references::ArtifactReferenceDto{cellReference, {}, {}})});
  run([&] { return repository->createCellElement(referenced, true); });
  run([&] { return repository->createCellElement(cell(101, 10, Tsid(30)), false); });  // bound, not listed

  TableElement input;
  input.id = Tsid(200);
  input.containerId = Tsid(10);
  input.rect = Rect::fromLTWH(0, 100, 300, 90);
  input.columns = {Tsid(201)};  // an input table's column, no header cell of its own
  input.cellMap.put(Tsid(202), Shared<CellElement>(cell(202, 10)));
  input.rows = {TableElementRow{{TableElementCell{Tsid(202), Tsid(201), std::nullopt, std::nullopt}}, nullptr, std::nullopt}};
  run([&] { return repository->createTable(input); });

  TableElement bound;
  bound.id = Tsid(300);
  bound.containerId = Tsid(10);
  bound.rect = Rect::fromLTWH(0, 300, 300, 90);
  bound.dmDataViewIdField = Tsid(30);
  bound.columns = {Tsid(301), Tsid(302)};  // 302 has no stored row
  bound.headersMap.put(Tsid(301), Shared<CellElement>(cell(301, 10, Tsid(30))));
  run([&] { return repository->createTable(bound); });

  auto elements = count("document_manager__free_doc_elements");
  auto layout = run([&] { return repository->getFormulaWarningLayout(Tsid(1)); });
  ASSERT_TRUE(layout.has_value());
  std::vector<Tsid> top, nested;
  for (const auto& [id, e] : layout->topLevelElements) top.push_back(id);
  for (const auto& [id, e] : layout->nestedOrHiddenElements) nested.push_back(id);
  EXPECT_EQ(top, (std::vector<Tsid>{Tsid(100), Tsid(101), Tsid(200), Tsid(300)}));
  EXPECT_EQ(nested, (std::vector<Tsid>{Tsid(202), Tsid(301)}));
  auto table = std::dynamic_pointer_cast<const TableElement>(layout->topLevelElements.at(Tsid(300)));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->headersMap.keys(), std::vector<Tsid>{Tsid(301)});
  EXPECT_EQ(layout->artifactReferences, (std::map<Tsid, Tsid>{{Tsid(100), cellReference}}));
  EXPECT_EQ(layout->orderedIds, (std::vector<Tsid>{Tsid(100), Tsid(200), Tsid(300)}));
  EXPECT_EQ(layout->rootId, Tsid(10));
  EXPECT_EQ(layout->containers.size(), 1u);
  EXPECT_EQ(layout->templateDocument.name, "Plan");
  EXPECT_EQ(count("document_manager__free_doc_elements"), elements) << "the layout writes nothing";

  run([&] { return repository->deleteTemplate(Tsid(1), {}); });
  EXPECT_EQ(run([&] { return repository->getFormulaWarningLayout(Tsid(1)); }).has_value(), false);
}

// A document one of whose elements cannot be read still opens; its formula warnings are read the same way: the
// element is set aside and every other element, the formula cell among them, is looked through.
TEST_F(FreeDocumentRepositoryTest, TheFormulaWarningLayoutSetsAsideWhatCannotBeReadAndReadsTheRest) {
  createDocument(1);
  const Tsid cellReference = referenceFromDocument(1, 701);
  auto referenced = cell(100, 10);
  referenced = referenced.copyWith({.reference = Wrapped<artifacts_references::ArtifactReferenceDto>(
                                        artifacts_references::ArtifactReferenceDto{cellReference, {}, {}})});
  run([&] { return repository->createCellElement(referenced, true); });
  run([&] { return repository->createCellElement(cell(101, 10), true); });
  run([&] { return repository->createCellElement(cell(102, 10), true); });
  TableElement input;
  input.id = Tsid(200);
  input.containerId = Tsid(10);
  input.rect = Rect::fromLTWH(0, 100, 300, 90);
  input.columns = {Tsid(201)};
  input.cellMap.put(Tsid(202), Shared<CellElement>(cell(202, 10)));
  input.rows = {TableElementRow{{TableElementCell{Tsid(202), Tsid(201), std::nullopt, std::nullopt}}, nullptr, std::nullopt}};
  run([&] { return repository->createTable(input); });

  std::string rows = "[";
  for (int r = 0; r < 1001; ++r) rows += r ? ",[\"202\"]" : "[\"202\"]";
  rows += "]";
  struct Case {
    const char* what;
    std::int64_t element;
    const char* column;
    std::string value;
    std::vector<Tsid> top;
  };
  const std::vector<Case> cases{
      {"a cell whose look is not an object", 101, "config", "[1, 2, 3]", {Tsid(100), Tsid(102), Tsid(200)}},
      {"a table past the rows a table holds", 200, "metadata", "{\"matrixIds\": " + rows + "}",
       {Tsid(100), Tsid(101), Tsid(102)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = sql(std::string("SELECT ") + c.column + " FROM document_manager__free_doc_elements WHERE id = ?",
                            {std::int64_t{c.element}});
    plainSql(std::string("UPDATE document_manager__free_doc_elements SET ") + c.column + " = jsonb(?) WHERE id = ?",
             {c.value, std::int64_t{c.element}});
    const auto layout = run([&] { return repository->getFormulaWarningLayout(Tsid(1)); });
    ASSERT_TRUE(layout.has_value()) << "the document was skipped";
    std::vector<Tsid> top;
    for (const auto& [id, e] : layout->topLevelElements) top.push_back(id);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(layout->artifactReferences, (std::map<Tsid, Tsid>{{Tsid(100), cellReference}}))
        << "the formula cell is still read";
    plainSql(std::string("UPDATE document_manager__free_doc_elements SET ") + c.column + " = ? WHERE id = ?",
             {before.rows.front().values.front(), std::int64_t{c.element}});
  }
}

TEST_F(FreeDocumentRepositoryTest, DocumentsAreOfferedWithTheViewPermissionAndChangedWithTheEditPermission) {
  using P = persistence::ArtifactPermissionType;
  createDocument(1);
  ASSERT_EQ(run([&] {
              return repository->createTemplate(document(2, "Plan - 1", FreeDocumentArtifactType::instance), rootOf(2));
            }),
            Tsid(2));
  createDocument(3);
  auto coordinateOf = [&](std::int64_t id, const char* type) {
    return run([&] {
             return references->getArtifactCoordinate(
                 persistence::ArtifactCoordinateIdentity{Tsid(id), type, "document_manager"});
           })
        ->id;
  };
  Tsid template1 = coordinateOf(1, kFreeTemplateArtifactType), instance2 = coordinateOf(2, kFreeInstanceArtifactType),
       template3 = coordinateOf(3, kFreeTemplateArtifactType);
  std::map<Tsid, std::set<P>> held{{template1, {P::view}}, {instance2, {P::edit}}, {template3, {P::share}}};
  std::vector<std::vector<Tsid>> asked;
  FreeDocumentAccess access(references, [&](std::vector<Tsid> ids) {
    asked.push_back(ids);
    std::map<Tsid, std::set<P>> out;
    for (Tsid id : ids) {
      if (held.count(id)) out[id] = held[id];
    }
    return Future<std::map<Tsid, std::set<P>>>::value(out);
  });

  EXPECT_EQ(run([&] { return access.viewable({Tsid(3), Tsid(2), Tsid(99), Tsid(1)}); }),
            (std::vector<Tsid>{Tsid(2), Tsid(1)}))
      << "edit counts as view; share alone does not; a document without a coordinate is not offered";
  EXPECT_EQ(run([&] { return access.viewableCoordinates({template3, template1}); }), std::vector<Tsid>{template1});
  EXPECT_EQ(run([&] { return access.viewable({}); }), std::vector<Tsid>{});

  struct Case {
    std::int64_t document;
    P needed;
    bool allowed;
  };
  for (const auto& c : std::vector<Case>{{1, P::view, true}, {1, P::edit, false}, {2, P::edit, true},
                                         {2, P::view, true}, {3, P::view, false}, {99, P::view, false}}) {
    SCOPED_TRACE(std::to_string(c.document));
    bool allowed = true;
    try {
      run([&] { return access.require(Tsid(c.document), c.needed); });
    } catch (const DocumentAccessDeniedException& e) {
      allowed = false;
      EXPECT_EQ(e.documentId, Tsid(c.document));
    }
    EXPECT_EQ(allowed, c.allowed);
  }
}

TEST_F(FreeDocumentRepositoryTest, AViewIsGoneOnlyWhenItsReferenceOrCoordinateIsMissingNotWhenItFailsToOpen) {
  createDocument(1);
  Tsid reference = referenceFromDocument(1, 700);
  persistence::FreeDocDataSource sourceRow;
  sourceRow.id = Tsid(20);
  sourceRow.sourceName = "dynamic_database";
  persistence::FreeDocDataView viewRow;
  viewRow.id = Tsid(30);
  viewRow.dmDataSourceId = Tsid(20);

  using Outcome = DataViewLookup::Outcome;
  viewRow.artifactReferenceId = Tsid(123456);  // no such reference
  EXPECT_EQ(run([&] { return repository->lookUpDataView({}, sourceRow, viewRow); }).outcome, Outcome::gone);

  // The reference and its coordinate are there, but no data source answers: not to be repaired away.
  viewRow.artifactReferenceId = reference;
  auto failed = run([&] { return repository->lookUpDataView({}, sourceRow, viewRow); });
  EXPECT_EQ(failed.outcome, Outcome::failed);
  EXPECT_FALSE(failed.failure.empty());
  EXPECT_FALSE(failed.opened.has_value());
}

TEST(GroupedCellHeader, TheHeadersOwnTextElseItsColumnNameElseNothingButTheIds) {
  auto withText = [](CellElement c, const std::string& text) {
    GeneralConfigs configs = c.configs;
    configs.quillController = quillInitialConfigs(text);
    return c.copyWith({.configs = configs});
  };
  CellElement grouped = withText(cell(1, 10), "old");
  CellElement renamed = withText(cell(2, 10), "Goals scored");
  renamed = renamed.copyWith({.overridden = true});
  CellElement named = cell(3, 10, Tsid(30));
  auto details = *named.dataViewDetails;
  details.columnMetadata = std::make_shared<persistence::data_sources::DataSourceColumn>(
      Tsid(4), Tsid(3), persistence::data_sources::DataSourceColumnType{}, "goals");
  named = named.copyWith({.dataViewDetails = details});
  CellElement unnamed = cell(5, 10, Tsid(30));

  struct Case {
    const char* name;
    std::optional<CellElement> header;
    std::string text;
    bool callback;
  };
  for (const auto& c : std::vector<Case>{{"overridden header", renamed, "Goals scored", false},
                                         {"column name", named, "goals", false},
                                         {"no column name", unnamed, "old", true},
                                         {"no header", std::nullopt, "old", true}}) {
    SCOPED_TRACE(c.name);
    bool called = false;
    auto result = groupedCellWithHeaderApplied({Tsid(7), Tsid(8)}, c.header, grouped, [&] { called = true; });
    EXPECT_EQ(result.groupedCellsIds, (std::vector<Tsid>{Tsid(7), Tsid(8)}));
    EXPECT_EQ(extractStoredDeltaPlainText(result.configs.quillController, "test"), c.text);
    EXPECT_EQ(called, c.callback);
  }
}

TEST_F(FreeDocumentRepositoryTest, NextNumbersCountEveryStoredNameThatBeginsWithThePrefix) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    std::string prefix;
    std::optional<std::string> suffix;
    std::int64_t next;
  };
  for (const auto& c : std::vector<Case>{
           {"none", {}, "New template", std::nullopt, 1},
           {"bare prefix counts as one", {"New template", "New template 2", "New template 7"}, "New template",
            std::nullopt, 8},
           {"copies", {"Plan (Copy)", "Plan (Copy 3)"}, "Plan (Copy", ")", 4},
           {"first copy", {"Plan (Copy)"}, "Plan (Copy", ")", 2},
           {"letters count as one", {"New template abc"}, "New template", std::nullopt, 2},
           {"hexadecimal", {"New template 0x10"}, "New template", std::nullopt, 17},
           {"leading zeros are decimal", {"New template 010", "New template 08"}, "New template", std::nullopt, 11},
           {"wildcards are literal", {"50%_ (Copy 2)", "50%_ (Copy 9)", "a:b?/. (Copy 4)"}, "50%_ (Copy", ")", 10},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> matching;
    for (const auto& n : c.stored) {
      if (n.rfind(c.prefix, 0) == 0) matching.push_back(n);
    }
    EXPECT_EQ(nextTemplateNumber(matching, c.prefix, c.suffix), c.next);
  }
  // Through the store: another template's name with wildcards does not match, a deleted one still counts.
  createDocument(1, "50%_ (Copy 2)");
  createDocument(2, "50ab (Copy 8)");
  createDocument(3, "50%_ (Copy 5)");
  run([&] { return repository->deleteTemplate(Tsid(3), {}); });
  EXPECT_EQ(run([&] { return repository->getNextTemplateNumber("50%_ (Copy", ")"); }), 6);
  EXPECT_EQ(run([&] { return repository->getNextTemplateNumber("a:b?/.", std::nullopt); }), 1);
}

TEST_F(FreeDocumentRepositoryTest, AWatchedElementIsOneSharedStreamThatReplaysItsLatestContent) {
  createDocument(1);
  auto named = cell(100, 10);
  named = named.copyWith({.referenceName = Wrapped<std::string>(std::optional<std::string>("Total"))});
  run([&] { return repository->createCellElement(named, true); });
  std::vector<persistence::ElementContent> first, second;
  platform::async::StreamSubscription a, b;
  {
    platform::async::Loop::Scope scope(host.loop);
    a = repository->watchElementContent(Tsid(100)).listen([&](persistence::ElementContent c) { first.push_back(c); });
  }
  ASSERT_TRUE(pumpUntil([&] { return !first.empty(); }));
  {
    platform::async::Loop::Scope scope(host.loop);
    b = repository->watchElementContent(Tsid(100)).listen([&](persistence::ElementContent c) { second.push_back(c); });
  }
  ASSERT_TRUE(pumpUntil([&] { return !second.empty(); }));
  EXPECT_EQ(second.front().referenceName, "Total");
  // A move alone changes no content.
  run([&] { return repository->updateCellElement({{Tsid(100), named.updateRect(Rect::fromLTWH(1, 1, 40, 40))}}); });
  settle();
  EXPECT_EQ(first.size(), 1u);
  {
    platform::async::Loop::Scope scope(host.loop);
    a.cancel().ignore();
    b.cancel().ignore();
  }
}

}  // namespace
}  // namespace veltra::document_manager
