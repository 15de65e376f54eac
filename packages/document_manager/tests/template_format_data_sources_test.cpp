// A template's data sources on a real encrypted file: created without a question, edited keeping or dropping the
// tables its view shows, deleted with the elements it feeds once the confirmed scope covers them; a scope short of
// what the delete takes changes nothing.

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

const Tsid kDsUser(78);
constexpr std::int64_t kDsDoc = 1, kDsRoot = 10;

struct DsShow final : TemplateFormatEvent {
  explicit DsShow(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "DsShow"; }
};

struct DsAddGroup final : TemplateFormatEvent, LayoutChange {
  DsAddGroup(std::vector<CellElementPtr> t, std::vector<CellElementPtr> n) : topLevel(std::move(t)), nested(std::move(n)) {}
  std::vector<CellElementPtr> topLevel, nested;
  std::string name() const override { return "DsAddGroup"; }
};

// Answers the dependents warning as told, and counts what it was asked.
struct DsAnswers {
  std::vector<bool> answers;
  std::size_t asked = 0;
};

class DsEditor : public TemplateFormatBloc {
 public:
  DsEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
           std::shared_ptr<flows::FormulaService> formulas, DsAnswers& answers)
      : TemplateFormatBloc({},
                           [&answers](const std::vector<DependentFormula>&, const FormatBlocModel&) {
                             const bool yes = answers.asked < answers.answers.size() && answers.answers[answers.asked];
                             ++answers.asked;
                             return Future<bool>::value(yes);
                           },
                           Tsid(kDsDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .formulaService = std::move(formulas)}) {
    onSync<DsShow>([](const DsShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
    on<DsAddGroup>([this](const DsAddGroup& e, TemplateFormatEmitter& emit) {
      auto top = e.topLevel;
      auto nested = e.nested;
      return lock().synchronized([this, top, nested, emit] {
        return addCellGroup(emit, top, nested, true).then([this] { ++groups; });
      });
    });
  }
  int groups = 0;
};

class TemplateFormatDataSourcesTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TemplateFormatDataSourcesTest() {
    references = testing::localReferences(host, locator, kDsUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });

    FreeDocument d = testing::a4TestTemplate(Tsid(kDsDoc), kDsUser, Tsid(kDsRoot), {true});
    d.logicalPixelsSize = d.computedLogicalPixelsSize();
    ElementContainer root;
    root.id = Tsid(kDsRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kDsDoc));
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kDsDoc)); });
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
    EXPECT_TRUE(run([&] { return service->createDMDataSource(dm, Tsid(kDsDoc)); }));
    auto target = run([&] { return references->createArtifactCoordinate(Tsid(41), "dynamic_database", "data_view", "", false); });
    auto documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kDsDoc), kFreeTemplateArtifactType); });
    EXPECT_TRUE(documentCoordinate.has_value());
    auto reference = run([&] {
      return references->createReference(target.id, documentCoordinate.value_or(Tsid(0)), std::nullopt, false);
    });
    DMDataView view;
    view.id = Tsid(30);
    view.dmDataSourceId = dm.id;
    view.artifactReferenceId = reference.id;
    view.selectedColumns.put(Tsid(40), {Tsid(110)});
    EXPECT_TRUE(run([&] { return service->createOrUpdateDV(view, dm.id, Tsid(kDsDoc)); }));
    auto shown = std::make_shared<const FormatBlocModel>(model->replaceTemplate(
        model->templateDocument.addOrUpdateDMDataSource(dm).addOrUpdateDMDataView(view)));
    editor = std::make_unique<DsEditor>(window, service, formulas, answers);
    editor->add<DsShow>(shown);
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
    for (const auto& row : sql("SELECT * FROM document_manager__free_doc_data_sources ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(valueText(v));
    for (const auto& row : sql("SELECT * FROM document_manager__free_doc_data_views ORDER BY id").rows)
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
  std::vector<const TableElement*> dsTables() {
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
  DsAnswers answers;
  std::unique_ptr<DsEditor> editor;
  std::int64_t lastId = 5000;
};

CellElementPtr dsCell(std::int64_t id, double top) {
  CellElement c = CellElement::init({.containerId = Tsid(kDsRoot), .id = Tsid(id), .rect = Rect::fromLTWH(10, top, 100, 30)});
  c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110)};
  return std::make_shared<const CellElement>(std::move(c));
}

std::shared_ptr<CreateOrUpdateDMDataSource> dsEvent(std::optional<std::int64_t> id, std::string name,
                                                    std::vector<Tsid> tables) {
  auto e = std::make_shared<CreateOrUpdateDMDataSource>();
  e->dsName = std::move(name);
  e->tableList = std::move(tables);
  e->moduleDSName = "dynamicTablesDataSource";
  e->rootTableId = e->tableList.empty() ? std::nullopt : std::optional<Tsid>(e->tableList.front());
  if (id) e->dsId = Tsid(*id);
  return e;
}

class TemplateFormatDataSourcesFlow : public TemplateFormatDataSourcesTest {
 protected:
  const FormatBlocModel& model() { return editor->state().model(); }
  std::int64_t count(const std::string& table) {
    return std::stoll(persistence::sqlValueText(sql("SELECT COUNT(*) FROM " + table).rows.at(0).values.at(0)));
  }
  void showGroup() {
    send([&] { editor->add<DsAddGroup>(std::vector<CellElementPtr>{dsCell(201, 10), dsCell(202, 50)},
                                       std::vector<CellElementPtr>{}); });
    ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
    settle();
  }
  void sendEvent(std::shared_ptr<CreateOrUpdateDMDataSource> e) {
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
  }
};

TEST_F(TemplateFormatDataSourcesFlow, ADataSourceIsCreatedAndEditedWithoutQuestionsWhenNothingGoes) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  showGroup();
  ASSERT_TRUE(window->changeStack().canUndo());
  sendEvent(dsEvent(std::nullopt, "Clubs", {Tsid(50), Tsid(51)}));
  ASSERT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataSources.size() == 2; }));
  settle();
  EXPECT_EQ(count("document_manager__free_doc_data_sources"), 2);
  const DMDataSource& created = model().templateDocument.dmDataSources.values()[1];
  EXPECT_EQ(created.name, "Clubs");
  EXPECT_EQ(created.mainTable, Tsid(50));
  EXPECT_EQ(created.numberOfTables, 2);

  // The view keeps its table: nothing removed, nothing asked, the history kept.
  sendEvent(dsEvent(20, "Squad 2", {Tsid(40), Tsid(41)}));
  ASSERT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataSources.find(Tsid(20))->name == "Squad 2"; }));
  settle();
  EXPECT_EQ(answers.asked, 0u);
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(201)));
  EXPECT_TRUE(window->changeStack().canUndo());
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 1);
}

TEST_F(TemplateFormatDataSourcesFlow, AnEditDroppingTheViewsTableRemovesWhatShowsIt) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  showGroup();
  // A formula reads a cell the edit would take: declined, nothing changes.
  formulas->stored[Tsid(9001)] = "id:201 * 2";
  answers.answers = {false, true};
  const auto rowsBefore = storedRows();
  sendEvent(dsEvent(20, "Squad", {Tsid(41)}));
  ASSERT_TRUE(pumpUntil([&] { return answers.asked == 1; }));
  settle();
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(201)));

  sendEvent(dsEvent(20, "Squad", {Tsid(41)}));
  ASSERT_TRUE(pumpUntil([&] { return !model().topLevelElements.contains(Tsid(201)); }));
  settle();
  EXPECT_FALSE(model().topLevelElements.contains(Tsid(202)));
  EXPECT_FALSE(model().templateDocument.dmDataViews.contains(Tsid(30)));
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 0);
  EXPECT_EQ(count("document_manager__free_doc_elements"), 0);
  EXPECT_FALSE(window->changeStack().canUndo());
}

TEST_F(TemplateFormatDataSourcesFlow, ADeleteTakesTheElementsOnlyWithinTheConfirmedScope) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  showGroup();
  const auto rowsBefore = storedRows();
  send([&] { editor->add<DeleteDMDataSource>(Tsid(20), RemovalScope{}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().snackbarMessage().has_value(); }));
  EXPECT_EQ(editor->state().snackbarMessage()->text, "An error occurred in the intended operation.");
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_TRUE(model().topLevelElements.contains(Tsid(201)));
  EXPECT_TRUE(window->changeStack().canUndo());

  const RemovalScope confirmed = removalScopeForDMDataSourceDelete(model(), Tsid(20));
  send([&] { editor->add<DeleteDMDataSource>(Tsid(20), confirmed); });
  ASSERT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataSources.empty(); }));
  settle();
  EXPECT_FALSE(model().topLevelElements.contains(Tsid(201)));
  EXPECT_TRUE(editor->state().selectedElementIds().empty());
  EXPECT_EQ(count("document_manager__free_doc_data_sources"), 0);
  EXPECT_EQ(count("document_manager__free_doc_data_views"), 0);
  EXPECT_EQ(count("document_manager__free_doc_elements"), 0);
  EXPECT_FALSE(window->changeStack().canUndo());
}

}  // namespace
}  // namespace veltra::document_manager
