// Groups of cells and data-row labels on a real encrypted file: a group stored with its undo and redo (the stored
// rows of before and after, its DM data view deferred and taken back), labels hidden and shown with the root
// order stored, and a label not where asked refused with a message.

#include <gtest/gtest.h>
#include "cf_scripted_formula_service.h"
#include "local_references.h"
#include "free_document_test_service.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;

const Tsid kCgUser(78);
constexpr std::int64_t kCgDoc = 1, kCgRoot = 10;

struct CgShow final : TemplateFormatEvent {
  explicit CgShow(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "CgShow"; }
};

struct CgAddGroup final : TemplateFormatEvent, LayoutChange {
  CgAddGroup(std::vector<CellElementPtr> t, std::vector<CellElementPtr> n) : topLevel(std::move(t)), nested(std::move(n)) {}
  std::vector<CellElementPtr> topLevel, nested;
  std::string name() const override { return "CgAddGroup"; }
};

// Answers the dependents warning as told, and counts what it was asked.
struct CgAnswers {
  std::vector<bool> answers;
  std::size_t asked = 0;
};

class CgEditor : public TemplateFormatBloc {
 public:
  CgEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
           std::shared_ptr<flows::FormulaService> formulas, CgAnswers& answers)
      : TemplateFormatBloc({},
                           [&answers](const std::vector<DependentFormula>&, const FormatBlocModel&) {
                             const bool yes = answers.asked < answers.answers.size() && answers.answers[answers.asked];
                             ++answers.asked;
                             return Future<bool>::value(yes);
                           },
                           Tsid(kCgDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .formulaService = std::move(formulas)}) {
    onSync<CgShow>([](const CgShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
    on<CgAddGroup>([this](const CgAddGroup& e, TemplateFormatEmitter& emit) {
      auto top = e.topLevel;
      auto nested = e.nested;
      return lock().synchronized([this, top, nested, emit] {
        return addCellGroup(emit, top, nested, true).then([this] { ++groups; });
      });
    });
  }
  int groups = 0;
};

class TemplateFormatCellGroupsTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TemplateFormatCellGroupsTest() {
    references = testing::localReferences(host, locator, kCgUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });

    FreeDocument d = testing::a4TestTemplate(Tsid(kCgDoc), kCgUser, Tsid(kCgRoot), {true});
    d.logicalPixelsSize = d.computedLogicalPixelsSize();
    ElementContainer root;
    root.id = Tsid(kCgRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kCgDoc));
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kCgDoc)); });
    EXPECT_TRUE(stored.has_value());
    auto model = std::make_shared<const FormatBlocModel>(
        FormatBlocModel::withMigration({}, containers, {}, {}, root.id, stored ? *stored : d, {}));
    async::Loop::Scope scope(host.loop);
    // The DM data view the group's cells show, stored, as their rows refer to it.
    DMDataSource dm;
    dm.id = Tsid(20);
    dm.name = "Squad";
    dm.mainTable = Tsid(40);
    dm.tables = {Tsid(40)};
    dm.numberOfTables = 1;
    EXPECT_TRUE(run([&] { return service->createDMDataSource(dm, Tsid(kCgDoc)); }));
    auto target = run([&] { return references->createArtifactCoordinate(Tsid(41), "dynamic_database", "data_view", "", false); });
    auto documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kCgDoc), kFreeTemplateArtifactType); });
    EXPECT_TRUE(documentCoordinate.has_value());
    auto reference = run([&] {
      return references->createReference(target.id, documentCoordinate.value_or(Tsid(0)), std::nullopt, false);
    });
    DMDataView view;
    view.id = Tsid(30);
    view.dmDataSourceId = dm.id;
    view.artifactReferenceId = reference.id;
    view.selectedColumns.put(Tsid(40), {Tsid(110)});
    EXPECT_TRUE(run([&] { return service->createOrUpdateDV(view, dm.id, Tsid(kCgDoc)); }));
    auto shown = std::make_shared<const FormatBlocModel>(
        model->replaceTemplate(model->templateDocument.addOrUpdateDMDataView(view)));
    editor = std::make_unique<CgEditor>(window, service, formulas, answers);
    editor->add<CgShow>(shown);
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
    for (const auto& row : sql("SELECT id, type, rect, metadata FROM document_manager__free_doc_elements ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(valueText(v));
    for (const auto& row : sql("SELECT * FROM document_manager__free_containers ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(valueText(v));
    return out;
  }
  static std::string valueText(const persistence::SqlValue& v) {
    if (const auto* blob = std::get_if<persistence::SqlBlob>(&v)) return std::string(blob->begin(), blob->end());
    return persistence::sqlValueText(v);
  }
  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
    settle();
  }
  std::vector<const TableElement*> cgTables() {
    std::vector<const TableElement*> out;
    for (const auto& e : editor->state().model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) out.push_back(static_cast<const TableElement*>(e.ptr.get()));
    return out;
  }
  std::size_t pageCount() { return editor->state().model().templateDocument.pagesPortrait.size(); }
  std::string message() {
    const auto& m = editor->state().snackbarMessage();
    return m ? m->text : "";
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<cf_testing::ScriptedFormulaService> formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  CgAnswers answers;
  std::unique_ptr<CgEditor> editor;
  std::int64_t lastId = 5000;
};

CellElementPtr cgCell(std::int64_t id, double top, bool header) {
  CellElement c = CellElement::init({.containerId = Tsid(kCgRoot), .id = Tsid(id), .rect = Rect::fromLTWH(10, top, 100, 30)});
  c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110), .isHeader = header};
  return std::make_shared<const CellElement>(std::move(c));
}

TEST_F(TemplateFormatCellGroupsTest, AGroupIsStoredWithItsUndoAndLabelsHideAndShow) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto rowsBefore = storedRows();
  auto value = cgCell(201, 10, false), label = cgCell(202, 50, true), hidden = cgCell(203, 90, true);
  send([&] { editor->add<CgAddGroup>(std::vector<CellElementPtr>{value, label}, std::vector<CellElementPtr>{hidden}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  settle();
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };
  EXPECT_EQ(editor->state().selectedElementIds(), (std::vector<Tsid>{Tsid(201), Tsid(202)}));
  EXPECT_TRUE(model().nestedOrHiddenElements.contains(Tsid(203)));
  EXPECT_EQ(model().orderedIds(), (std::vector<Tsid>{Tsid(201), Tsid(202)}));
  const auto rowsAfter = storedRows();
  EXPECT_NE(rowsAfter, rowsBefore);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return !model().topLevelElements.contains(Tsid(201)); }));
  settle();
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_FALSE(model().nestedOrHiddenElements.contains(Tsid(203)));
  EXPECT_TRUE(model().dmDataViewsToDelete.contains(Tsid(30)));

  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return model().topLevelElements.contains(Tsid(201)); }));
  settle();
  EXPECT_EQ(storedRows(), rowsAfter);
  EXPECT_FALSE(model().dmDataViewsToDelete.contains(Tsid(30)));

  struct Step {
    const char* what;
    std::int64_t label;
    bool visible;
    std::vector<Tsid> order, selection;
  };
  const Step steps[] = {
      {"a selected label hidden leaves the selection", 202, false, {Tsid(201)}, {Tsid(201)}},
      {"a hidden label shown goes last and is selected", 203, true, {Tsid(201), Tsid(203)}, {Tsid(201), Tsid(203)}},
  };
  for (const auto& s : steps) {
    const auto before = storedRows();
    send([&] { editor->add<ToggleVisibilityOfColumnLabel>(Tsid(s.label), s.visible); });
    ASSERT_TRUE(pumpUntil([&] { return model().topLevelElements.contains(Tsid(s.label)) == s.visible; })) << s.what;
    settle();
    EXPECT_EQ(model().orderedIds(), s.order) << s.what;
    EXPECT_EQ(editor->state().selectedElementIds(), s.selection) << s.what;
    const auto after = storedRows();
    EXPECT_NE(after, before) << s.what;
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return model().topLevelElements.contains(Tsid(s.label)) != s.visible; })) << s.what;
    settle();
    EXPECT_EQ(storedRows(), before) << s.what;
    send([&] { window->requestRedo(); });
    ASSERT_TRUE(pumpUntil([&] { return model().topLevelElements.contains(Tsid(s.label)) == s.visible; })) << s.what;
    settle();
    EXPECT_EQ(storedRows(), after) << s.what;
  }

  // Hiding a label already hidden: refused with the generic message, nothing stored, nothing recorded.
  const auto rowsNow = storedRows();
  const auto undoable = window->changeStack().undoQueue().size();
  send([&] { editor->add<ToggleVisibilityOfColumnLabel>(Tsid(202), false); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_EQ(storedRows(), rowsNow);
  EXPECT_EQ(window->changeStack().undoQueue().size(), undoable);
}

}  // namespace
}  // namespace veltra::document_manager
