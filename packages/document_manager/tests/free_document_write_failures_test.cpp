// Every write of the free-document store made to fail on a real encrypted file: rows that are missing or
// deleted, a constraint the database refuses, a data view still referenced, a step refused half-way by the file.
// Each fails with its own error and leaves every row, change log and notice as it was.

#include <gtest/gtest.h>

#include "free_document_test_service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using persistence::TableUpdateAction;

const Tsid kWfUser(79);
const Tsid kWfDoc(1), kWfDeletedDoc(3), kWfRoot(10), kWfRow(11), kWfSource(20), kWfView(30), kWfHeldView(31);
const char* const kWfOneRow = "This method is intended to update one and only one row.";
const char* const kWfRefused = "the file refused the write";

CellElement wfCell(std::int64_t id, Tsid container, std::optional<Tsid> view = std::nullopt) {
  CellElement::InitArgs args;
  args.id = Tsid(id);
  args.containerId = container;
  args.rect = Rect::fromLTWH(10, 20 + static_cast<double>(id % 10) * 30, 100, 30);
  auto c = CellElement::init(args);
  if (view) c.dataViewDetails = DataViewDetails{.dmDataViewId = *view, .dataViewColumnId = Tsid(4)};
  return c;
}

DMDataSource wfDataSource(std::vector<std::int64_t> tables) {
  DMDataSource s;
  s.id = kWfSource;
  s.name = "Squad";
  s.sourceName = "dynamic_database";
  s.mainTable = Tsid(tables.front());
  for (auto t : tables) s.tables.push_back(Tsid(t));
  s.numberOfTables = static_cast<std::int64_t>(tables.size());
  return s;
}

struct WfNotice {
  TableUpdateAction action;
  Tsid id;
  bool operator==(const WfNotice&) const = default;
};

// Template 1 "Plan": root 10 with a row container 11; cell 100 holding a reference to a formula, cell 101; an
// input table 200 (header 201, body 202); data source 20 over tables 3 and 5 with view 30 (table 3) and view 31
// (table 5), each shown by a listed cell (103, 104). Something outside the document still refers to view 31.
// Template 3 is soft-deleted.
class FreeDocumentWriteFailuresTest : public DaoTest {
 protected:
  FreeDocumentWriteFailuresTest() {
    references = testing::localReferences(host, locator, kWfUser);
    service = testing::testFreeDocumentService(
        host, locator, references, [this] { return Future<Tsid>::value(Tsid(++lastId)); },
        [](std::vector<Tsid> ids) {
          PermissionsByCoordinate all;
          for (Tsid id : ids) all[id] = {persistence::ArtifactPermissionType::edit};
          return Future<PermissionsByCoordinate>::value(all);
        });
    repository = service->dependencies().repository;
    platform::async::Loop::Scope scope(host.loop);
    noticesSubscription =
        host.broker->subscribe("tests", "write failure notices", core::eventTypes<persistence::TableUpdateEvent>(), false)
            .listen([this](core::EventPtr event) {
              auto e = std::dynamic_pointer_cast<const persistence::TableUpdateEvent>(event);
              if (e && e->payload && e->payload->tableName == kFreeDocDataViewsTable)
                notices.push_back(WfNotice{e->payload->action, e->payload->primaryKey.at("id")});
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
  // The error a call fails with; "succeeded" when it does not fail.
  template <class F>
  std::string failureOf(F f) {
    try {
      run(f);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "succeeded";
  }
  Tsid documentCoordinate(Tsid id) {
    return run([&] {
             return references->getArtifactCoordinate(
                 persistence::ArtifactCoordinateIdentity{id, kFreeTemplateArtifactType, "document_manager"});
           })
        ->id;
  }
  Tsid referenceTo(std::int64_t artifact, const char* module, const char* type, Tsid from) {
    auto to = run([&] { return references->createArtifactCoordinate(Tsid(artifact), module, type, "/", false); });
    return run([&] { return references->createReference(to.id, from, std::nullopt, false); }).id;
  }
  DMDataView view(Tsid id, Tsid reference, std::int64_t table) {
    DMDataView v;
    v.id = id;
    v.artifactReferenceId = reference;
    v.dmDataSourceId = kWfSource;
    v.selectedColumns.put(Tsid(table), {Tsid(4)});
    return v;
  }
  TableElement inputTable() {
    TableElement t;
    t.id = Tsid(200);
    t.containerId = kWfRoot;
    t.rect = Rect::fromLTWH(0, 200, 300, 90);
    t.headersMap.put(Tsid(201), Shared<CellElement>(wfCell(201, kWfRoot)));
    t.cellMap.put(Tsid(202), Shared<CellElement>(wfCell(202, kWfRoot)));
    return t;
  }

  void storePlan() {
    auto plan = testing::a4TestTemplate(kWfDoc, kWfUser, kWfRoot, {true});
    ElementContainer root;
    root.id = kWfRoot;
    ASSERT_EQ(run([&] { return service->createTemplate(root, plan); }), kWfDoc);
    auto old = testing::a4TestTemplate(kWfDeletedDoc, kWfUser, Tsid(30000), {true});
    old.name = "Old";
    root.id = Tsid(30000);
    ASSERT_EQ(run([&] { return service->createTemplate(root, old); }), kWfDeletedDoc);
    ASSERT_TRUE(run([&] { return service->deleteTemplate(kWfDeletedDoc); }));
    ElementContainer row;
    row.id = kWfRow;
    row.type = persistence::ContainerType::row;
    row.parentContainer = kWfRoot;
    ASSERT_TRUE(run([&] { return repository->createContainer(row, kWfDoc); }));

    Tsid plan1 = documentCoordinate(kWfDoc);
    formulaReference = referenceTo(700, "flows", "formula", plan1);
    auto linked = wfCell(100, kWfRoot).copyWith({.reference = Wrapped<artifacts_references::ArtifactReferenceDto>(
                                                     artifacts_references::ArtifactReferenceDto{formulaReference, {}, {}})});
    ASSERT_EQ(run([&] { return service->createCellElement(linked, true); }), Tsid(100));
    ASSERT_EQ(run([&] { return service->createCellElement(wfCell(101, kWfRoot), true); }), Tsid(101));
    ASSERT_EQ(run([&] { return service->createTable(inputTable()); }), Tsid(200));

    ASSERT_TRUE(run([&] { return service->createDMDataSource(wfDataSource({3, 5}), kWfDoc); }));
    viewReference = referenceTo(701, "dynamic_database", "data_view", plan1);
    heldViewReference = referenceTo(702, "dynamic_database", "data_view", plan1);
    ASSERT_TRUE(run([&] { return service->createOrUpdateDV(view(kWfView, viewReference, 3), kWfSource, kWfDoc); }));
    ASSERT_TRUE(run([&] { return service->createOrUpdateDV(view(kWfHeldView, heldViewReference, 5), kWfSource, kWfDoc); }));
    ASSERT_EQ(run([&] { return service->createCellElement(wfCell(103, kWfRoot, kWfView), true); }), Tsid(103));
    ASSERT_EQ(run([&] { return service->createCellElement(wfCell(104, kWfRoot, kWfHeldView), true); }), Tsid(104));
    // A form of another module refers to view 31 as an artifact of its own.
    auto form = run([&] { return references->createArtifactCoordinate(Tsid(800), "forms", "form", "/", false); });
    auto held = run([&] {
      return references->createArtifactCoordinate(kWfHeldView, "document_manager", "dm_data_view", "/", false);
    });
    run([&] { return references->createReference(held.id, form.id, std::nullopt, false); });
    settle();
  }

  // Every row of the documents' tables, their references and coordinates, and every change log, as text.
  std::vector<std::string> fileRows() {
    std::vector<std::string> out;
    for (const char* table :
         {"document_manager__free_documents", "document_manager__free_containers", "document_manager__free_doc_elements",
          "document_manager__free_doc_data_sources", "document_manager__free_doc_data_views",
          "references_manager__artifact_coordinates", "references_manager__artifact_references",
          "persistence__change_logs"}) {
      for (const auto& row : sql(std::string("SELECT * FROM ") + table + " ORDER BY rowid").rows) {
        std::string line = table;
        for (const auto& v : row.values) line += " | " + testing::storedValueText(v);
        out.push_back(std::move(line));
      }
    }
    return out;
  }
  // A statement the file refuses whenever `when` holds for the row written.
  void refuse(const std::string& event, const std::string& table, const std::string& when) {
    plainStatement("CREATE TRIGGER wf_refusal BEFORE " + event + " ON " + table + " WHEN " + when +
                   " BEGIN SELECT RAISE(ABORT, '" + kWfRefused + "'); END");
  }
  void stopRefusing() { plainStatement("DROP TRIGGER IF EXISTS wf_refusal"); }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<FreeDocumentRepository> repository;
  Tsid formulaReference, viewReference, heldViewReference;
  std::int64_t lastId = 9000;
  std::vector<WfNotice> notices;
  platform::async::StreamSubscription noticesSubscription;
};

TEST_F(FreeDocumentWriteFailuresTest, EachWriteFailsWithItsErrorAndLeavesTheFileAsItWas) {
  storePlan();
  if (HasFatalFailure()) return;
  const auto missing = Tsid(4242);
  auto movedToNowhere = wfCell(101, missing);
  auto table = inputTable();
  auto tableMoved = std::make_shared<const TableElement>(
      table.updateRect(Rect::fromLTWH(0, 250, 300, 90)).copyWith({.cellMap = [&] {
        CellMap cells;
        cells.put(Tsid(202), Shared<CellElement>(wfCell(202, missing)));
        return cells;
      }()}));
  auto clashing = inputTable();
  clashing.id = Tsid(210);
  clashing.headersMap = CellMap{};
  clashing.headersMap.put(Tsid(211), Shared<CellElement>(wfCell(211, kWfRoot)));
  clashing.cellMap = CellMap{};
  clashing.cellMap.put(Tsid(101), Shared<CellElement>(wfCell(101, kWfRoot)));  // stored already
  ElementContainer column;
  column.id = Tsid(12);
  column.type = persistence::ContainerType::column;
  column.parentContainer = kWfRoot;
  ElementContainer stored = column;
  stored.id = kWfRow;
  auto renamed = testing::a4TestTemplate(kWfDeletedDoc, kWfUser, Tsid(30000), {true, false});
  auto unknown = testing::a4TestTemplate(missing, kWfUser, Tsid(30000), {true});

  struct Case {
    const char* write;
    std::function<std::string()> act;
    std::string error;     // the whole message, or a part of a database's message when `partOf`
    bool partOf = false;
    std::function<void()> prepare = [] {};
  };
  const std::vector<Case> cases{
      // ---- documents, containers and elements ----
      {"a cell listed in a container not stored", [&] { return failureOf([&] { return service->createCellElement(wfCell(105, missing), true); }); },
       kWfOneRow},
      {"a cell in a container not stored", [&] { return failureOf([&] { return service->createCellElement(wfCell(105, missing), false); }); },
       "FOREIGN KEY constraint failed", true},
      {"a table's cell listed on the page, after the list took it",
       [&] { return failureOf([&] { return service->createCellElement(wfCell(202, kWfRoot), true); }); },
       "UNIQUE constraint failed: document_manager__free_doc_elements.id", true},
      {"a cell under an id stored already", [&] { return failureOf([&] { return service->createCellElement(wfCell(101, kWfRow), false); }); },
       "UNIQUE constraint failed: document_manager__free_doc_elements.id", true},
      {"a table whose body cell clashes, after its row and the list", [&] { return failureOf([&] { return service->createTable(clashing); }); },
       "UNIQUE constraint failed: document_manager__free_doc_elements.id", true},
      {"a table refused half-way by the file", [&] { return failureOf([&] { return service->createTable(clashing); }); },
       kWfRefused, true, [&] { refuse("INSERT", "document_manager__free_doc_elements", "NEW.id = 211"); }},
      {"a container under an id stored already", [&] { return failureOf([&] { return repository->createContainer(stored, kWfDoc); }); },
       "UNIQUE constraint failed: document_manager__free_containers.id", true},
      {"a container of a document not stored", [&] { return failureOf([&] { return repository->createContainer(column, missing); }); },
       "FOREIGN KEY constraint failed", true},
      {"pages of a deleted document", [&] { return failureOf([&] { return service->updateTemplate(renamed); }); }, kWfOneRow},
      {"pages of a document not stored", [&] { return failureOf([&] { return service->updateTemplate(unknown); }); }, kWfOneRow},
      {"the name of a deleted document", [&] { return failureOf([&] { return service->updateTemplateInfo(kWfDeletedDoc, "Again"); }); },
       kWfOneRow},
      {"the origin of a deleted document",
       [&] { return failureOf([&] { return repository->updateOriginReferenceId(kWfDeletedDoc, formulaReference); }); }, kWfOneRow},
      {"an element not stored",
       [&] { return failureOf([&] { return service->updateTemplateElement(std::make_shared<const CellElement>(wfCell(109, kWfRoot))); }); },
       kWfOneRow},
      {"a table whose body cell moves to a container not stored", [&] { return failureOf([&] { return service->updateTemplateElement(tableMoved); }); },
       "FOREIGN KEY constraint failed", true},
      {"two text boxes, the second to a container not stored",
       [&] {
         return failureOf([&] {
           return service->updateTextBoxes({{Tsid(100), wfCell(100, kWfRoot).updateRect(Rect::fromLTWH(1, 1, 9, 9))},
                                            {Tsid(101), movedToNowhere}});
         });
       },
       "FOREIGN KEY constraint failed", true},
      {"the metadata of an element not stored",
       [&] { return failureOf([&] { return service->updateMetadata(Tsid(109), persistence::ElementMetadata{}); }); }, kWfOneRow},
      {"the list of a container not stored",
       [&] { return failureOf([&] { return service->updateOrderedList(missing, {Tsid(100)}); }); }, kWfOneRow},
      {"ids appended to a container not stored",
       [&] { return failureOf([&] { return service->appendToOrderedList(missing, {Tsid(100)}); }); }, kWfOneRow},
      {"a deleted document deleted again with references",
       [&] { return failureOf([&] { return repository->deleteTemplate(kWfDeletedDoc, {formulaReference}); }); }, kWfOneRow},
      {"a document deleted, its mark refused after its references went",
       [&] { return failureOf([&] { return service->deleteTemplate(kWfDoc); }); }, kWfRefused, true,
       [&] { refuse("UPDATE", "document_manager__free_documents", "NEW.status = 'DELETED'"); }},
      {"a document deleted, one of its references refused by the file",
       [&] { return failureOf([&] { return service->deleteTemplate(kWfDoc); }); }, kWfRefused, true,
       [&] { refuse("DELETE", "references_manager__artifact_references", "OLD.id = " + heldViewReference.toDecimal()); }},
      {"a cell deleted with its reference, the row refused after the list",
       [&] {
         auto linked = wfCell(100, kWfRoot).copyWith({.reference = Wrapped<artifacts_references::ArtifactReferenceDto>(
                                                          artifacts_references::ArtifactReferenceDto{formulaReference, {}, {}})});
         return failureOf([&] { return service->deleteCellElement(linked, true); });
       },
       kWfRefused, true, [&] { refuse("DELETE", "document_manager__free_doc_elements", "OLD.id = 100"); }},
      {"a table deleted, the row refused after the list", [&] { return failureOf([&] { return service->deleteTable(inputTable()); }); },
       kWfRefused, true, [&] { refuse("DELETE", "document_manager__free_doc_elements", "OLD.id = 200"); }},
      // ---- data sources and data views ----
      {"a data source of a document not stored",
       [&] { return failureOf([&] { return service->createDMDataSource(wfDataSource({3}), missing); }); },
       "FOREIGN KEY constraint failed", true},
      {"a data source edited, refused by the file",
       [&] { return failureOf([&] { return service->updateDMDataSource(wfDataSource({3, 5, 6}), kWfDoc); }); }, kWfRefused, true,
       [&] { refuse("UPDATE", "document_manager__free_doc_data_sources", "1"); }},
      {"a data view of a data source not stored",
       [&] {
         auto v = view(Tsid(33), viewReference, 3);
         return failureOf([&] { return service->createOrUpdateDV(v, missing, kWfDoc); });
       },
       "FOREIGN KEY constraint failed", true},
      {"a data view still referenced",
       [&] { return failureOf([&] { return service->deleteDMDataView(kWfHeldView, heldViewReference); }); },
       persistence::ArtifactHasReferencesException().what()},
      {"a data view deleted, its reference refused by the file after its row went",
       [&] { return failureOf([&] { return service->deleteDMDataView(kWfView, viewReference); }); }, kWfRefused, true,
       [&] { refuse("DELETE", "references_manager__artifact_references", "OLD.id = " + viewReference.toDecimal()); }},
      {"the row of a data view still referenced",
       [&] { return failureOf([&] { return repository->deleteDMDataViewRow(kWfHeldView); }); },
       persistence::ArtifactHasReferencesException().what()},
      {"a data source whose second view is still referenced",
       [&] { return failureOf([&] { return service->deleteDMDataSource(kWfSource, kWfRoot); }); },
       persistence::ArtifactHasReferencesException().what()},
      {"a table dropped whose view is still referenced",
       [&] {
         return failureOf([&] { return service->removeDMDataViewByDMDataSourceIdIfTablesMismatch(kWfRoot, wfDataSource({3})); });
       },
       persistence::ArtifactHasReferencesException().what()},
  };

  const auto plan = fileRows();
  ASSERT_FALSE(plan.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    c.prepare();
    notices.clear();
    const auto before = fileRows();
    const auto error = c.act();
    if (c.partOf) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    settle();
    stopRefusing();
    EXPECT_EQ(fileRows(), before) << "a failed write changed the file";
    EXPECT_EQ(notices, std::vector<WfNotice>{}) << "a failed write was announced";
  }
  EXPECT_EQ(fileRows(), plan);

  // Nothing was held back: with the faults gone the same writes go through.
  EXPECT_TRUE(run([&] { return service->deleteTable(inputTable()); }));
  EXPECT_EQ(run([&] { return service->updateTemplateInfo(kWfDoc, "Plan 2"); }), true);
  EXPECT_EQ(run([&] { return service->createTable(clashing.copyWith({.cellMap = CellMap{}})); }), Tsid(210));
}

// A window whose file was closed (the user signed out meanwhile): every write fails with the store's error
// instead of waiting, and nothing is announced.
TEST_F(FreeDocumentWriteFailuresTest, EveryWriteToAClosedFileFailsAndAnnouncesNothing) {
  storePlan();
  if (HasFatalFailure()) return;
  run([&] { return host.connections->closeDatabases(); });
  notices.clear();
  const std::string closed = "Cannot execute operation in offline database with logging because is null";
  const std::vector<std::pair<const char*, std::function<std::string()>>> writes{
      {"a template", [&] {
         ElementContainer root;
         root.id = Tsid(40);
         return failureOf([&] { return service->createTemplate(root, testing::a4TestTemplate(Tsid(4), kWfUser, Tsid(40), {true})); });
       }},
      {"a cell", [&] { return failureOf([&] { return service->createCellElement(wfCell(150, kWfRoot), true); }); }},
      {"a table", [&] { return failureOf([&] { return service->deleteTable(inputTable()); }); }},
      {"a name", [&] { return failureOf([&] { return service->updateTemplateInfo(kWfDoc, "Plan 2"); }); }},
      {"a list", [&] { return failureOf([&] { return service->updateOrderedList(kWfRoot, {Tsid(101)}); }); }},
      {"a deletion", [&] { return failureOf([&] { return service->deleteTemplate(kWfDoc); }); }},
      {"a data source", [&] { return failureOf([&] { return service->updateDMDataSource(wfDataSource({3}), kWfDoc); }); }},
      {"a data view", [&] {
         auto v = view(kWfView, viewReference, 5);
         return failureOf([&] { return service->createOrUpdateDV(v, kWfSource, kWfDoc); });
       }},
      {"a data view deleted", [&] { return failureOf([&] { return service->deleteDMDataView(kWfView, viewReference); }); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    EXPECT_EQ(write(), closed);  // a write left waiting would end in the wait's timeout instead
  }
  settle();
  EXPECT_EQ(notices, std::vector<WfNotice>{});
}

}  // namespace
}  // namespace veltra::document_manager
