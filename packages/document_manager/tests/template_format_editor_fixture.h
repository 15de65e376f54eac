#pragma once
// An editor over a real encrypted file: a two-page document (portrait, then landscape) holding one box on each
// page, shown by a container that takes its model from the test. The rows it reads back are those the editor's
// edits write: elements, the container's order, the document's pages and the artifact references.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
// After the service, which brings the future type it names.
#include "local_references.h"
#include "free_document_test_service.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager::editor_testing {

using namespace persistence::testing;

inline const Tsid kFixtureUser(78);
inline constexpr std::int64_t kFixtureDoc = 1, kFixtureRoot = 10;

struct ShowFixtureModel final : TemplateFormatEvent {
  explicit ShowFixtureModel(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "ShowFixtureModel"; }
};

class FixtureEditor : public TemplateFormatBloc {
 public:
  FixtureEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
                ConfirmContentTypeClear confirm = {}, platform::locator::Locator* locator = nullptr,
                std::optional<core::Locale> locale = std::nullopt,
                std::function<Future<bool>(Tsid, persistence::ArtifactPermissionType)> permitted = {})
      : TemplateFormatBloc(std::move(confirm), {}, Tsid(kFixtureDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .locale = std::move(locale), .locator = locator, .permitted = std::move(permitted)}) {
    onSync<ShowFixtureModel>([](const ShowFixtureModel& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::formatting(e.model));
    });
  }
};

inline CellElement fixtureCell(std::int64_t id, Rect rect, std::int64_t page) {
  return CellElement::init({.containerId = Tsid(kFixtureRoot), .id = Tsid(id), .rect = rect, .pageIndex = page});
}

// Stores the fixture's A4 template (one page per flag, true for portrait) holding `cells` on its root container,
// and returns the model an editor shows for it, as loaded. `unstored` enter the model only, as a damaged file could
// hold them. `run` runs a coroutine in the test's window.
template <class Run>
std::shared_ptr<const FormatBlocModel> storeFixtureTemplate(Run run,
                                                            const std::shared_ptr<FreeDocumentServicePrivate>& service,
                                                            std::vector<bool> pages,
                                                            const std::vector<CellElement>& cells,
                                                            const std::vector<CellElement>& unstored = {}) {
  FreeDocument d = testing::a4TestTemplate(Tsid(kFixtureDoc), kFixtureUser, Tsid(kFixtureRoot), std::move(pages));
  ElementContainer root;
  root.id = Tsid(kFixtureRoot);
  EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kFixtureDoc));
  TopLevelElements top;
  for (const auto& c : cells) {
    EXPECT_TRUE(run([&] { return service->createCellElement(c, true); }).has_value());
    top.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
    root.childObjects.push_back(c.id);
  }
  for (const auto& c : unstored) {
    top.put(c.id, Shared<TemplateElement>(std::make_shared<const CellElement>(c)));
    root.childObjects.push_back(c.id);
  }
  OrderedMap<ElementContainer> containers;
  containers.put(root.id, root);
  auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kFixtureDoc)); });
  EXPECT_TRUE(stored.has_value());
  return std::make_shared<const FormatBlocModel>(FormatBlocModel::withMigration(
      {}, containers, {}, root.childObjects, root.id, stored ? *stored : d, std::move(top)));
}

class EditorFileTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  EditorFileTest() {
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references, [this]() -> Future<Tsid> {
      const Tsid id(++lastId);
      if (idsReadFromFile <= 0) return Future<Tsid>::value(id);
      --idsReadFromFile;
      std::function<Future<Tsid>()> read = [id] { return Future<Tsid>::value(id); };
      return service->transaction<Tsid>(std::move(read));
    });
    model = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true, false},
                                 {fixtureCell(101, Rect::fromLTWH(10, 20, 100, 30), 0),
                                  fixtureCell(102, Rect::fromLTWH(10, 20, 100, 30), 1)});
  }
  void openEditor(TemplateFormatBloc::ConfirmContentTypeClear confirm = {},
                  std::optional<core::Locale> locale = std::nullopt) {
    async::Loop::Scope scope(host.loop);
    editor = std::make_unique<FixtureEditor>(window, service, std::move(confirm), nullptr, std::move(locale));
    editor->add<ShowFixtureModel>(model);
  }
  void SetUp() override {
    DaoTest::SetUp();
    openEditor();
    ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      editor.reset();
    }
    DaoTest::TearDown();
  }

  std::vector<std::string> storedRows() {
    std::vector<std::string> out;
    // A reference by its ends: a redo may bring it back under a new id.
    for (const char* query : {"SELECT e.id, e.rect, e.type, e.config, e.metadata, r.source_artifact_coordinate_id, "
                              "r.destination_artifact_coordinate_id FROM document_manager__free_doc_elements e LEFT "
                              "JOIN references_manager__artifact_references r ON r.id = e.artifact_reference_id "
                              "ORDER BY e.id",
                              "SELECT ordered_ids FROM document_manager__free_containers ORDER BY id",
                              "SELECT pages FROM document_manager__free_documents ORDER BY id",
                              "SELECT source_artifact_coordinate_id, destination_artifact_coordinate_id FROM "
                              "references_manager__artifact_references ORDER BY source_artifact_coordinate_id, "
                              "destination_artifact_coordinate_id"})
      for (const auto& row : sql(query).rows)
        for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    return out;
  }
  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
  }
  TemplateElementPtr shown(std::int64_t id) {
    const auto* e = editor->state().model().topLevelElements.find(Tsid(id));
    return e ? e->ptr : nullptr;
  }
  const CellElement* shownCell(std::int64_t id) {
    auto e = shown(id);
    return e && e->kind() == ElementKind::cell ? static_cast<const CellElement*>(e.get()) : nullptr;
  }
  std::size_t entries() { return window->changeStack().undoQueue().size(); }
  std::size_t shownPages() { return editor->state().model().templateDocument.pagesPortrait.size(); }
  // No edit or replay of the editor is running: each holds the editor's lock from its start to its last emit.
  bool editorIdle() { return testing::editorIdle(editor); }
  // An entry moves before its replay writes anything: the wait is for the replay to end too, however slow the file.
  void undo() {
    const auto before = entries();
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return entries() + 1 == before && editorIdle(); }, kOutcomeWait));
    settle();
  }
  void redo() {
    const auto before = entries();
    send([&] { window->requestRedo(); });
    ASSERT_TRUE(pumpUntil([&] { return entries() == before + 1 && editorIdle(); }, kOutcomeWait));
    settle();
  }
  // Holds the file's next transaction open until the answer completes: the writes asked for meanwhile queue behind
  // it. Returns once the held transaction runs.
  std::shared_ptr<async::Completer<bool>> holdTransactions() {
    auto gate = std::make_shared<async::Completer<bool>>();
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
    ASSERT_TRUE(run([&] { return service->transaction<bool>(after); }));
  }
  static constexpr std::chrono::seconds kOutcomeWait = testing::kOutcomeWait;

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::int64_t lastId = 5000;
  // The next this many identifiers are read through the file: they wait behind a transaction held open.
  int idsReadFromFile = 0;
};

// Stores the DM data view the windows' bound cells and tables show, as their rows refer to it: data source 20
// ("Squad", over table 40) and data view 30 showing its column 110, referring to data view 41 of the database.
template <class Run>
void storeSquadDataView(Run run, FreeDocumentServicePrivate& service,
                        artifacts_references::ReferencesService& references) {
  DMDataSource dm;
  dm.id = Tsid(20);
  dm.name = "Squad";
  dm.mainTable = Tsid(40);
  dm.tables = {Tsid(40)};
  dm.numberOfTables = 1;
  EXPECT_TRUE(run([&] { return service.createDMDataSource(dm, Tsid(kFixtureDoc)); }));
  auto target = run([&] { return references.createArtifactCoordinate(Tsid(41), "dynamic_database", "data_view", "", false); });
  auto documentCoordinate =
      run([&] { return service.getCoordinateIdByArtifactId(Tsid(kFixtureDoc), kFreeTemplateArtifactType); });
  auto reference = run([&] {
    return references.createReference(target.id, documentCoordinate.value_or(Tsid(0)), std::nullopt, false);
  });
  DMDataView dataView;
  dataView.id = Tsid(30);
  dataView.dmDataSourceId = dm.id;
  dataView.artifactReferenceId = reference.id;
  dataView.selectedColumns.put(Tsid(40), {Tsid(110)});
  EXPECT_TRUE(run([&] { return service.createOrUpdateDV(dataView, dm.id, Tsid(kFixtureDoc)); }));
}

}  // namespace veltra::document_manager::editor_testing
