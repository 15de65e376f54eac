// Free documents on a real encrypted file: documents and their metadata, the ordered lists of containers,
// elements with their watches, and the documents' data sources and views.

#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


NewFreeDocument document(std::int64_t id, std::string name,
                         FreeDocumentArtifactType type = FreeDocumentArtifactType::template_) {
  NewFreeDocument d;
  d.id = Tsid(id);
  d.name = std::move(name);
  d.artifactType = type;
  d.format = FormatType::a4;
  d.ownerId = Tsid(7);
  d.pages.portrait = {true};
  d.pages.structure = {StructureValue::fixed};
  d.size = Size{210, 297};
  d.units = Units::mm;
  return d;
}

NewDocElement element(std::int64_t id, std::int64_t container, ElementType type = ElementType::cell) {
  NewDocElement e;
  e.id = Tsid(id);
  e.containerId = Tsid(container);
  e.type = type;
  e.rect = Rect::fromLTWH(1, 2, 3, 4);
  e.config = JsonObject(Json{{"font", "serif"}});
  return e;
}

ElementMetadata named(std::string referenceName) {
  ElementMetadata m;
  m.referenceName = std::move(referenceName);
  return m;
}

std::vector<std::int64_t> ids(const std::vector<Tsid>& v) {
  std::vector<std::int64_t> out;
  for (auto t : v) out.push_back(t.toLong());
  return out;
}

// Data source 20 of document 1 and its data view 30 on reference 60.
DataSourceValues dataSource() { return DataSourceValues{Tsid(1), Tsid(20), Tsid(3), "ds", "source", {Tsid(3)}}; }
DataViewValues dataView() {
  return DataViewValues{Tsid(60), Tsid(20), Tsid(1), Tsid(30), JsonObject(), {{0, {Tsid(4)}}}, {Tsid(3)}};
}

// A root container 10 of document 1 and the elements in it, in order.
Future<void> insertElements(std::shared_ptr<FreeDocumentDao> dao, std::vector<NewDocElement> elements) {
  co_await dao->insertRootContainer(Tsid(1), Tsid(10), ContainerType::stack);
  for (const auto& e : elements) co_await dao->insertDocElement(e);
}

class FreeDocumentDaoTest : public ModuleDaoTest {
 protected:
  void addDocument(NewFreeDocument d) {
    transaction<FreeDocumentDao>([d](auto dao) { return dao->insertDocument(d); });
  }
  void softDelete(std::int64_t id) {
    transaction<FreeDocumentDao>([id](auto dao) { return dao->updateDocument(Tsid(id), DocumentChanges{.status = "DELETED"}); });
  }
};

TEST_F(FreeDocumentDaoTest, TemplateNamesMatchTheirPrefixLiterallyAndMetadataLeavesDeletedDocumentsOut) {
  for (auto [id, name] : std::vector<std::pair<int, std::string>>{
           {1, "Report"}, {2, "Report 2"}, {3, "Reportage"}, {4, "Re%port"}, {5, "Re_port"}, {6, "Report old"}}) {
    addDocument(document(id, name));
  }
  addDocument(document(7, "Report instance", FreeDocumentArtifactType::instance));
  softDelete(6);

  struct Case {
    std::string prefix;
    std::vector<std::string> names;
  };
  for (const auto& c : std::vector<Case>{{"Report", {"Report", "Report 2", "Report old", "Reportage"}},
                                         {"Re%", {"Re%port"}},
                                         {"Re_", {"Re_port"}},
                                         {"%", {}},
                                         {"report", {"Report", "Report 2", "Report old", "Reportage"}}}) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(read<FreeDocumentDao>([p = c.prefix](auto dao) { return dao->getTemplatesNamesWithPrefix(p); }), c.names);
  }

  struct MetadataCase {
    const char* name;
    std::vector<Tsid> ids;
    std::vector<std::int64_t> found;
  };
  for (const auto& c : std::vector<MetadataCase>{{"none asked", {}, {}},
                                                 {"one deleted", {Tsid(6)}, {}},
                                                 {"one active", {Tsid(7)}, {7}},
                                                 {"two, one deleted", {Tsid(1), Tsid(6)}, {1}},
                                                 {"missing", {Tsid(99), Tsid(98)}, {}}}) {
    SCOPED_TRACE(c.name);
    auto got = read<FreeDocumentDao>([ids = c.ids](auto dao) { return dao->getDocumentsMetadata(ids); });
    std::vector<std::int64_t> found;
    for (const auto& m : got) {
      found.push_back(m.id.toLong());
      EXPECT_EQ(m.ownerId, Tsid(7));
    }
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getTemplateNameById(Tsid(7)); }), "Report instance");
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getTemplateNameById(Tsid(6)); }), std::nullopt);
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getDocumentArtifactTypesById(Tsid(7)); }),
            FreeDocumentArtifactType::instance);
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getDocumentById(Tsid(6)); })->status, "DELETED");

  // The instance is tied to its origin afterwards; the list of origins narrows the metadata.
  addReference(50);
  transaction<FreeDocumentDao>([](auto dao) {
    return dao->updateDocument(Tsid(7), DocumentChanges{.originDocumentReferenceId = Tsid(50)});
  });
  auto instances = [&](std::optional<std::vector<Tsid>> refs) {
    return read<FreeDocumentDao>([refs](auto dao) { return dao->getAllDocumentsMetadata(FreeDocumentArtifactType::instance, refs); });
  };
  EXPECT_EQ(instances(std::nullopt).size(), 1u);
  EXPECT_EQ(instances(std::vector<Tsid>{}).size(), 0u) << "an empty list of references matches nothing";
  EXPECT_EQ(instances(std::vector<Tsid>{Tsid(50)}).at(0).name, "Report instance");
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getAllDocumentsMetadata(FreeDocumentArtifactType::template_); }).size(), 5u);
  auto origins = read<FreeDocumentDao>(
      [](auto dao) { return dao->getOriginDocumentReferenceIdsByArtifactsIds({Tsid(1), Tsid(6), Tsid(7)}); });
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[0], (OriginDocumentReference{Tsid(1), std::nullopt}));
  EXPECT_EQ(origins[1], (OriginDocumentReference{Tsid(7), Tsid(50)}));
}

// The templates a list shows, each with its coordinate of one module and type, read together: instances and
// deleted templates stay out, a template without such a coordinate is listed without one, and the rows come by id
// whatever order they were written in.
TEST_F(FreeDocumentDaoTest, ActiveTemplatesComeByIdWithTheirCoordinateOfTheAskedModuleAndType) {
  for (auto [id, name] : std::vector<std::pair<int, std::string>>{
           {6, "Other module"}, {1, "Plan"}, {3, "Instance kind"}, {2, "No coordinate"}, {4, "Deleted"},
           {8, "x'); DROP TABLE document_manager__free_documents; --"}}) {
    addDocument(document(id, name));
  }
  addDocument(document(5, "An instance", FreeDocumentArtifactType::instance));
  softDelete(4);
  auto coordinate = [&](std::int64_t id, std::int64_t artifact, const char* module, const char* type) {
    sql("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
        "module_artifact_type, type, artifact_id) VALUES (?, 0, '', ?, ?, 'MODULE', ?)",
        sqlArgs(id, std::string(module), std::string(type), artifact));
  };
  coordinate(101, 1, "document_manager", "free_template");
  coordinate(103, 3, "document_manager", "free_instance");
  coordinate(104, 4, "document_manager", "free_template");
  coordinate(105, 5, "document_manager", "free_template");
  coordinate(106, 6, "calendar", "free_template");
  coordinate(108, 8, "document_manager", "free_template");

  // Each listed row as the template's own metadata read gives it.
  std::map<Tsid, DocumentCreationMetadata> stored;
  for (auto& m : read<FreeDocumentDao>(
           [](auto dao) { return dao->getAllDocumentsMetadata(FreeDocumentArtifactType::template_); })) {
    stored.emplace(m.id, m);
  }
  struct Case {
    const char* module;
    const char* type;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> listed;  // template, coordinate
  };
  for (const auto& c : std::vector<Case>{
           {"document_manager", "free_template", {{1, 101}, {2, {}}, {3, {}}, {6, {}}, {8, 108}}},
           {"document_manager", "free_instance", {{1, {}}, {2, {}}, {3, 103}, {6, {}}, {8, {}}}},
           {"calendar", "free_template", {{1, {}}, {2, {}}, {3, {}}, {6, 106}, {8, {}}}},
           {"document_manager'--", "free_template", {{1, {}}, {2, {}}, {3, {}}, {6, {}}, {8, {}}}}}) {
    SCOPED_TRACE(std::string(c.module) + " " + c.type);
    const auto got = read<FreeDocumentDao>([m = std::string(c.module), t = std::string(c.type)](auto dao) {
      return dao->getActiveTemplatesWithCoordinates(m, t);
    });
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> listed;
    for (const auto& t : got) {
      listed.emplace_back(t.id.toLong(), t.coordinateId ? std::optional<std::int64_t>(t.coordinateId->toLong())
                                                        : std::nullopt);
      ASSERT_TRUE(stored.contains(t.id));
      EXPECT_EQ(t.name, stored.at(t.id).name);
      EXPECT_EQ(t.creationDate, stored.at(t.id).creationDate);
    }
    EXPECT_EQ(listed, c.listed);
  }
  EXPECT_EQ(stored.size(), 5u) << "the text in a name is only a name";
}

TEST_F(FreeDocumentDaoTest, UpdatesWriteTheModificationDateAndOnlyEverOneActiveDocument) {
  addDocument(document(1, "Plan"));
  auto created = *read<FreeDocumentDao>([](auto dao) { return dao->getDocumentById(Tsid(1)); });
  EXPECT_EQ(created.status, "ACTIVE");
  EXPECT_EQ(created.originDocumentReferenceId, std::nullopt);
  EXPECT_LE(created.creationDate, created.lastModificationDate);

  auto renamed = transaction<FreeDocumentDao>([](auto dao) { return dao->updateDocument(Tsid(1), DocumentChanges{.name = "Plan B"}); });
  EXPECT_EQ(renamed.name, "Plan B");
  EXPECT_EQ(renamed.creationDate, created.creationDate);
  EXPECT_GT(renamed.lastModificationDate, created.lastModificationDate) << "a change is a modification";
  EXPECT_EQ(renamed.pages, created.pages);

  softDelete(1);
  struct Case {
    const char* name;
    std::int64_t id;
    DocumentChanges changes;
  };
  for (const auto& c : std::vector<Case>{{"deleted document", 1, {.name = "again"}},
                                         {"missing document", 9, {.name = "x"}},
                                         {"nothing to write", 1, {}}}) {
    SCOPED_TRACE(c.name);
    auto before = changeLogs("document_manager__free_documents").size();
    EXPECT_EQ(failureOf([&] {
                transaction<FreeDocumentDao>([id = c.id, ch = c.changes](auto dao) { return dao->updateDocument(Tsid(id), ch); });
              }),
              "This method is intended to update one and only one row.");
    EXPECT_EQ(changeLogs("document_manager__free_documents").size(), before);
  }
  EXPECT_EQ(kinds("document_manager__free_documents"), (std::vector<std::string>{"INSERT", "UPDATE", "UPDATE"}));
}

TEST_F(FreeDocumentDaoTest, OrderedListsGainAndLoseIdentifiersOnlyWhenTheyChange) {
  addDocument(document(1, "Doc"));
  auto root = transaction<FreeDocumentDao>([](auto dao) { return dao->insertRootContainer(Tsid(1), Tsid(10), ContainerType::stack); });
  EXPECT_TRUE(root.orderedIds.ids.empty());
  EXPECT_EQ(root.rect, Rect{});
  auto child = transaction<FreeDocumentDao>([](auto dao) {
    return dao->insertContainer(Tsid(1), Tsid(11), {Tsid(2)}, Tsid(10), std::nullopt, ContainerType::row);
  });
  EXPECT_EQ(child.rect, Rect{}) << "no rectangle is the zero rectangle";
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getRootContainerByDocumentId(Tsid(1)); })->id, Tsid(10));

  struct Case {
    const char* name;
    bool add;
    std::vector<Tsid> ids;
    bool written;
    std::vector<std::int64_t> after;
  };
  for (const auto& c : std::vector<Case>{{"append new after present", true, {Tsid(3), Tsid(2)}, true, {2, 3}},
                                         {"all present", true, {Tsid(2), Tsid(3)}, false, {2, 3}},
                                         {"remove absent", false, {Tsid(9)}, false, {2, 3}},
                                         {"remove first occurrence", false, {Tsid(2), Tsid(9)}, true, {3}}}) {
    SCOPED_TRACE(c.name);
    auto before = changeLogs("document_manager__free_containers").size();
    EXPECT_EQ(transaction<FreeDocumentDao>([c](auto dao) { return dao->addToOrRemoveFromOrderedList(Tsid(11), c.add, c.ids); }),
              c.written);
    EXPECT_EQ(ids(*read<FreeDocumentDao>([](auto dao) { return dao->getOrderedListByContainerId(Tsid(11)); })), c.after);
    EXPECT_EQ(changeLogs("document_manager__free_containers").size(), before + (c.written ? 1 : 0));
  }
  EXPECT_EQ(failureOf([&] {
              transaction<FreeDocumentDao>([](auto dao) { return dao->addToOrRemoveFromOrderedList(Tsid(99), true, {Tsid(1)}); });
            }),
            "This method is intended to update one and only one row.");
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getOrderedListByContainerId(Tsid(99)); }), std::nullopt);
  EXPECT_EQ(ids(transaction<FreeDocumentDao>([](auto dao) { return dao->updateOrderedList(Tsid(10), {Tsid(5), Tsid(4)}); })
                    .orderedIds.ids),
            (std::vector<std::int64_t>{5, 4}));
}

TEST_F(FreeDocumentDaoTest, ElementsKeepWhatAnUpdateLeavesOutAndTheSchemaUnbindsWhatIsDeleted) {
  addDocument(document(1, "Doc"));
  addReference(60);
  transaction<FreeDocumentDao>([](auto dao) -> Future<void> {
    co_await dao->insertRootContainer(Tsid(1), Tsid(10), ContainerType::stack);
    co_await dao->insertContainer(Tsid(1), Tsid(11), std::vector<Tsid>(), Tsid(10), Rect::fromLTWH(0, 0, 5, 5),
                                  ContainerType::row);
    co_await dao->insertOrUpdateDS(dataSource());
    co_await dao->insertDV(dataView());
    auto parent = element(40, 10);
    parent.artifactReferenceId = Tsid(60);
    parent.dmDataViewId = Tsid(30);
    co_await dao->insertDocElement(parent);
    auto child = element(41, 10);
    child.parentElement = Tsid(40);
    child.dmDataViewId = Tsid(30);
    co_await dao->insertDocElement(child);
    co_await dao->insertDocElement(element(42, 10, ElementType::table));
  });
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getCellElementsByContainerId(Tsid(10)); }).size(), 2u);
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getTableElementsByContainerId(Tsid(10)); }).size(), 1u);

  // Only the metadata and the given columns; a parent left out keeps the element attached.
  auto updated = transaction<FreeDocumentDao>([](auto dao) { return dao->updateDocElement(Tsid(41), named("total")); });
  EXPECT_EQ(updated.metadata.referenceName, "total");
  EXPECT_EQ(updated.parentElement, Tsid(40));
  EXPECT_EQ(updated.rect, Rect::fromLTWH(1, 2, 3, 4));
  EXPECT_EQ(updated.dmDataViewId, Tsid(30));
  auto moved = transaction<FreeDocumentDao>([](auto dao) {
    return dao->updateDocElement(Tsid(41), named("total"), DocElementChanges{.containerId = Tsid(11), .rect = Rect{}});
  });
  EXPECT_EQ(moved.containerId, Tsid(11));
  EXPECT_EQ(moved.rect, Rect{});
  EXPECT_EQ(failureOf([&] { transaction<FreeDocumentDao>([](auto dao) { return dao->updateDocElement(Tsid(99), named("x")); }); }),
            "This method is intended to update one and only one row.");

  // An existing cell without a reference keeps its own and becomes a cell.
  transaction<FreeDocumentDao>([](auto dao) {
    return dao->insertOnConflictUpdateCellElement(CellElementValues{
        std::nullopt, JsonObject(Json{{"font", "sans"}}), Tsid(11), std::nullopt, Tsid(40), named("head"), std::nullopt,
        Rect::fromLTWH(9, 9, 9, 9)});
  });
  auto upserted = *read<FreeDocumentDao>([](auto dao) { return dao->getDocElementById(Tsid(40)); });
  EXPECT_EQ(upserted.artifactReferenceId, Tsid(60));
  EXPECT_EQ(upserted.containerId, Tsid(11));
  EXPECT_EQ(upserted.config, JsonObject(Json{{"font", "sans"}}));

  // Deleting the view unbinds its elements; deleting a cell leaves its children without a parent.
  EXPECT_EQ(transaction<FreeDocumentDao>([](auto dao) { return dao->deleteDMDataView(Tsid(30)); }), 1);
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getDocElementById(Tsid(41)); })->dmDataViewId, std::nullopt);
  EXPECT_EQ(transaction<FreeDocumentDao>([](auto dao) { return dao->deleteDocElement(Tsid(40)); })->id, Tsid(40));
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getDocElementById(Tsid(41)); })->parentElement, std::nullopt);
  EXPECT_EQ(transaction<FreeDocumentDao>([](auto dao) { return dao->deleteDocElement(Tsid(40)); }), std::nullopt);
  EXPECT_EQ(kinds("document_manager__free_doc_elements").front(), "INSERT");
}

TEST_F(FreeDocumentDaoTest, AnElementWrittenWithoutItsRowReadBackStoresAndLogsWhatTheUpdateDoes) {
  addDocument(document(1, "Doc"));
  transaction<FreeDocumentDao>([](auto dao) -> Future<void> {
    co_await dao->insertRootContainer(Tsid(1), Tsid(10), ContainerType::stack);
    co_await dao->insertContainer(Tsid(1), Tsid(11), std::vector<Tsid>(), Tsid(10), std::nullopt, ContainerType::row);
    co_await dao->insertDocElement(element(40, 10));
    co_await dao->insertDocElement(element(41, 10));
    co_await dao->insertDocElement(element(42, 10));
  });
  const std::string table = "document_manager__free_doc_elements";
  struct Case {
    const char* name;
    ElementMetadata metadata;
    DocElementChanges changes;
  };
  const std::vector<Case> cases{
      {"metadata only", named("total"), {}},
      {"moved and restyled", named("total"),
       {.config = JsonObject(Json{{"font", "mono"}, {"size", 12}}), .rect = Rect::fromLTWH(5.5, 6, 7, 8)}},
      {"into another container under a parent", ElementMetadata{},
       {.containerId = Tsid(11), .parentCellId = Tsid(42), .rect = Rect{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    transaction<FreeDocumentDao>([c](auto dao) { return dao->updateDocElement(Tsid(40), c.metadata, c.changes); });
    transaction<FreeDocumentDao>([c](auto dao) { return dao->writeDocElement(Tsid(41), c.metadata, c.changes); });
    auto updated = *read<FreeDocumentDao>([](auto dao) { return dao->getDocElementById(Tsid(40)); });
    auto written = *read<FreeDocumentDao>([](auto dao) { return dao->getDocElementById(Tsid(41)); });
    written.id = updated.id;
    EXPECT_EQ(written, updated);
    // Other devices replay the change log: each column's change is the same but for the row's own key.
    auto logs = changeLogs(table);
    ASSERT_GE(logs.size(), 2u);
    auto byUpdate = logs[logs.size() - 2], byWrite = logs.back();
    EXPECT_EQ(byWrite.kind, "UPDATE");
    EXPECT_EQ(byWrite.primaryKey, Json({{"id", 41}}));
    EXPECT_EQ(byWrite.changes["id"]["newValue"], 41);
    byUpdate.changes.erase("id");
    byWrite.changes.erase("id");
    EXPECT_EQ(byWrite.changes, byUpdate.changes);
  }

  // An unknown element fails as the update does, and the transaction's earlier write is undone with it.
  const auto before = changeLogs(table).size();
  EXPECT_EQ(failureOf([&] {
              transaction<FreeDocumentDao>([](auto dao) -> Future<void> {
                co_await dao->writeDocElement(Tsid(40), named("gone"));
                co_await dao->writeDocElement(Tsid(99), named("x"));
              });
            }),
            "This method is intended to update one and only one row.");
  EXPECT_EQ(changeLogs(table).size(), before);
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getDocElementById(Tsid(40)); })->metadata.referenceName,
            std::nullopt);
}

TEST_F(FreeDocumentDaoTest, ElementsWithArtifactsOrFormattingAreFoundByTheirStoredMetadata) {
  addDocument(document(1, "Doc"));
  addReference(60);
  auto withInner = [](Json inner) {
    ElementMetadata m;
    m.metadata = JsonObject(std::move(inner));
    return m;
  };
  ElementMetadata perCell;
  perCell.metadataByCellKey = std::map<std::string, JsonObject>{{"a1", JsonObject()}};
  struct Case {
    std::int64_t id;
    ElementMetadata metadata;
    bool withReference;
    bool found;
  };
  std::vector<Case> cases{{40, ElementMetadata{}, true, true},
                          {41, withInner(Json{{"cf", nullptr}}), false, true},
                          {42, withInner(Json{{"cf", Json::array()}}), false, true},
                          {43, perCell, false, true},
                          {44, withInner(Json{{"declared_content_type", "text"}}), false, false},
                          {45, ElementMetadata{}, false, false}};
  std::vector<NewDocElement> elements;
  for (const auto& c : cases) {
    auto e = element(c.id, 10);
    e.metadata = c.metadata;
    if (c.withReference) e.artifactReferenceId = Tsid(60);
    elements.push_back(e);
  }
  transaction<FreeDocumentDao>([elements](auto dao) { return insertElements(dao, elements); });
  auto rows = read<FreeDocumentDao>([](auto dao) { return dao->getElementRowsWithArtifactOrMetadataKey(); });
  std::size_t expected = 0;
  for (const auto& c : cases) expected += c.found ? 1 : 0;
  ASSERT_EQ(rows.size(), expected);
  EXPECT_EQ(rows[0].artifactReferenceId, Tsid(60));
  EXPECT_EQ(rows[3].metadata, perCell);
}

TEST_F(FreeDocumentDaoTest, WatchesEmitOnlyWhenWhatTheirReadersUseChanges) {
  addDocument(document(1, "Doc"));
  transaction<FreeDocumentDao>([](auto dao) -> Future<void> {
    co_await dao->insertRootContainer(Tsid(1), Tsid(10), ContainerType::stack);
    co_await dao->insertContainer(Tsid(1), Tsid(11), std::vector<Tsid>(), Tsid(10), std::nullopt, ContainerType::row);
    co_await dao->insertDocElement(element(40, 10));
  });
  auto content = collect<FreeDocumentDao, ElementContent>([](auto dao) { return dao->watchElementContent(Tsid(40)); }, &secondary);
  auto cells = collect<FreeDocumentDao, std::set<ReferenceableElement>>(
      [](auto dao) { return dao->watchReferenceableElements(Tsid(1)); }, &secondary);
  auto names = collect<FreeDocumentDao, std::string>([](auto dao) { return dao->watchDocumentNameChanges(Tsid(1)); });
  ASSERT_TRUE(pumpUntil([&] { return content.values->size() == 1 && cells.values->size() == 1 && names.values->size() == 1; }));
  EXPECT_EQ(content.values->back().config, JsonObject(Json{{"font", "serif"}}));
  EXPECT_EQ(cells.values->back().size(), 1u);
  EXPECT_EQ(names.values->back(), "Doc");

  struct Step {
    const char* name;
    std::function<Future<void>(std::shared_ptr<FreeDocumentDao>)> write;
    std::size_t content, cells, names;
  };
  auto ignore = [](auto f) { return f.then([](auto) {}); };
  std::vector<Step> steps{
      {"rectangle only", [ignore](auto dao) {
         return ignore(dao->updateDocElement(Tsid(40), ElementMetadata{}, DocElementChanges{.rect = Rect{}}));
       }, 1, 1, 1},
      {"reference name", [ignore](auto dao) { return ignore(dao->updateDocElement(Tsid(40), named("x"))); }, 2, 2, 1},
      {"table element elsewhere", [ignore](auto dao) { return ignore(dao->insertDocElement(element(41, 11, ElementType::table))); },
       2, 2, 1},
      {"cell in a nested container", [ignore](auto dao) { return ignore(dao->insertDocElement(element(42, 11))); }, 2, 3, 1},
      {"same name saved", [ignore](auto dao) { return ignore(dao->updateDocument(Tsid(1), DocumentChanges{.name = "Doc"})); },
       2, 3, 1},
      {"renamed", [ignore](auto dao) { return ignore(dao->updateDocument(Tsid(1), DocumentChanges{.name = "Doc 2"})); }, 2, 3, 2},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    transaction<FreeDocumentDao>([w = s.write](auto dao) { return w(dao); });
    // Wait for what is due (late on a busy machine), then for quiet.
    pumpUntil([&] {
      return content.values->size() >= s.content && cells.values->size() >= s.cells && names.values->size() >= s.names;
    });
    settle();
    EXPECT_EQ(content.values->size(), s.content);
    EXPECT_EQ(cells.values->size(), s.cells);
    EXPECT_EQ(names.values->size(), s.names);
  }
  EXPECT_EQ(content.values->back().referenceName, "x");
  EXPECT_EQ(names.values->back(), "Doc 2");

  softDelete(1);
  ASSERT_TRUE(pumpUntil([&] { return !names.errors->empty(); })) << "a document that is gone fails the stream";
  cancel(content, &secondary);
  cancel(cells, &secondary);
  cancel(names);
}

TEST_F(FreeDocumentDaoTest, DataSourcesAndViewsAreInsertedOnceAndThenRewritten) {
  addDocument(document(1, "Doc"));
  addReference(60);
  addReference(61);
  auto ds = dataSource();
  auto dv = dataView();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ds.name = round ? "renamed" : "ds";
    dv.artifactReferenceId = Tsid(round ? 61 : 60);
    EXPECT_EQ(transaction<FreeDocumentDao>([ds](auto dao) { return dao->insertOrUpdateDS(ds); }).name, ds.name);
    EXPECT_EQ(transaction<FreeDocumentDao>([dv](auto dao) { return dao->insertOrUpdateDV(dv); }).artifactReferenceId,
              dv.artifactReferenceId);
  }
  EXPECT_EQ(kinds("document_manager__free_doc_data_views"), (std::vector<std::string>{"INSERT", "UPDATE"}));
  auto view = *read<FreeDocumentDao>([](auto dao) { return dao->getDataViewById(Tsid(30)); });
  EXPECT_EQ(view.selectedColumnsIds, (TsidsMap{{Tsid(3)}, {{0, {Tsid(4)}}}}));
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getDMDataViewsByDMDataSourceId(Tsid(20)); }).size(), 1u);

  // The source takes its views with it; bound elements stay, unbound.
  auto bound = element(40, 10);
  bound.dmDataViewId = Tsid(30);
  transaction<FreeDocumentDao>([bound](auto dao) { return insertElements(dao, {bound}); });
  EXPECT_EQ(transaction<FreeDocumentDao>([](auto dao) { return dao->deleteDMDataSource(Tsid(20)); }), 1);
  EXPECT_TRUE(read<FreeDocumentDao>([](auto dao) { return dao->getDataViewByDocumentId(Tsid(1)); }).empty());
  EXPECT_EQ(read<FreeDocumentDao>([](auto dao) { return dao->getDocElementById(Tsid(40)); })->dmDataViewId, std::nullopt);
  EXPECT_EQ(transaction<FreeDocumentDao>([](auto dao) { return dao->deleteDMDataSource(Tsid(20)); }), 0);
}

// The one-job read of a document gives what the single reads give, part by part, and leaves other documents out.
TEST_F(FreeDocumentDaoTest, ContentsReadInOneJobEqualTheSingleReads) {
  addDocument(document(1, "Doc"));
  addDocument(document(2, "Other"));
  addReference(60);
  transaction<FreeDocumentDao>([](auto dao) -> Future<void> {
    co_await dao->insertRootContainer(Tsid(1), Tsid(10), ContainerType::stack);
    const std::vector<Tsid> nested{Tsid(45)};
    const Rect box = Rect::fromLTWH(0, 0, 5, 5);
    co_await dao->insertContainer(Tsid(1), Tsid(11), nested, Tsid(10), box, ContainerType::row);
    co_await dao->insertRootContainer(Tsid(2), Tsid(12), ContainerType::stack);
    const std::vector<Tsid> order{Tsid(43), Tsid(40), Tsid(11)};
    co_await dao->updateOrderedList(Tsid(10), order);
    co_await dao->insertOrUpdateDS(dataSource());
    co_await dao->insertDV(dataView());
    std::vector<NewDocElement> elements{element(43, 10), element(40, 10, ElementType::table), element(41, 10),
                                        element(45, 11), element(46, 11, ElementType::table), element(47, 12)};
    elements[2].dmDataViewId = Tsid(30);
    for (const auto& e : elements) co_await dao->insertDocElement(e);
  });
  for (std::int64_t documentId : {1, 2, 3}) {
    SCOPED_TRACE(documentId);
    const Tsid doc(documentId);
    auto contents = read<FreeDocumentDao>([doc](auto dao) { return dao->getDocumentContents(doc); });
    EXPECT_EQ(contents.document, read<FreeDocumentDao>([doc](auto dao) { return dao->getDocumentById(doc); }));
    if (!contents.document) {
      EXPECT_FALSE(contents.root);
      EXPECT_TRUE(contents.containers.empty() && contents.elements.empty() && contents.dataViews.empty());
      continue;
    }
    EXPECT_EQ(contents.root, read<FreeDocumentDao>([doc](auto dao) { return dao->getRootContainerByDocumentId(doc); }));
    const auto containers = read<FreeDocumentDao>([doc](auto dao) { return dao->getContainersByDocumentId(doc); });
    EXPECT_EQ(contents.containers, containers);
    ASSERT_EQ(contents.elements.size(), containers.size());
    for (std::size_t i = 0; i < containers.size(); ++i) {
      const Tsid c = containers[i].id;
      EXPECT_EQ(contents.elements[i].containerId, c);
      EXPECT_EQ(contents.elements[i].cells, read<FreeDocumentDao>([c](auto dao) { return dao->getCellElementsByContainerId(c); }));
      EXPECT_EQ(contents.elements[i].tables, read<FreeDocumentDao>([c](auto dao) { return dao->getTableElementsByContainerId(c); }));
    }
    EXPECT_EQ(contents.dataSources, read<FreeDocumentDao>([doc](auto dao) { return dao->getDataSourceByDocumentId(doc); }));
    EXPECT_EQ(contents.dataViews, read<FreeDocumentDao>([doc](auto dao) { return dao->getDataViewByDocumentId(doc); }));
    EXPECT_EQ(contents.root->orderedIds.ids,
              *read<FreeDocumentDao>([root = contents.root->id](auto dao) { return dao->getOrderedListByContainerId(root); }));
  }
  auto first = read<FreeDocumentDao>([](auto dao) { return dao->getDocumentContents(Tsid(1)); });
  std::size_t cells = 0;
  for (const auto& e : first.elements) cells += e.cells.size() + e.tables.size();
  EXPECT_EQ(cells, 5u);
  EXPECT_EQ(first.root->orderedIds.ids, (std::vector<Tsid>{Tsid(43), Tsid(40), Tsid(11)}));
  EXPECT_EQ(first.dataViews.size(), 1u);
}

}  // namespace
}  // namespace veltra::persistence::testing
