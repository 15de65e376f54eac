#pragma once
// An editor over a real encrypted file showing a one-page template with a stored DM data source (table 40) and its
// data view 30 (column 110), referenced from the document; it answers the dependents warning from a list and can add
// a cell group through the container's own routine.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cf_scripted_formula_service.h"
#include "local_references.h"
#include "free_document_test_service.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager::dv_testing {

using namespace persistence::testing;

inline const Tsid kDvUser(78);
inline constexpr std::int64_t kDvDoc = 1, kDvRoot = 10;

struct DvShow final : TemplateFormatEvent {
  explicit DvShow(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "DvShow"; }
};

// The shown model in the presentation state, as an instance opens.
struct DvPresent final : TemplateFormatEvent {
  explicit DvPresent(std::shared_ptr<const FormatBlocModel> m) : model(std::move(m)) {}
  std::shared_ptr<const FormatBlocModel> model;
  std::string name() const override { return "DvPresent"; }
};

struct DvAddGroup final : TemplateFormatEvent, LayoutChange {
  DvAddGroup(std::vector<CellElementPtr> t, std::vector<CellElementPtr> n) : topLevel(std::move(t)), nested(std::move(n)) {}
  std::vector<CellElementPtr> topLevel, nested;
  std::string name() const override { return "DvAddGroup"; }
};

// Answers the dependents warning as told, and counts what it was asked.
struct DvAnswers {
  std::vector<bool> answers;
  std::size_t asked = 0;
};

class DvEditor : public TemplateFormatBloc {
 public:
  DvEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
           std::shared_ptr<flows::FormulaService> formulas, DvAnswers& answers)
      : TemplateFormatBloc({},
                           [&answers](const std::vector<DependentFormula>&, const FormatBlocModel&) {
                             const bool yes = answers.asked < answers.answers.size() && answers.answers[answers.asked];
                             ++answers.asked;
                             return Future<bool>::value(yes);
                           },
                           Tsid(kDvDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .formulaService = std::move(formulas)}) {
    onSync<DvShow>([](const DvShow& e, TemplateFormatEmitter& emit) { emit(TemplateFormatState::formatting(e.model)); });
    onSync<DvPresent>([](const DvPresent& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::presentation(e.model, {}, std::nullopt));
    });
    on<DvAddGroup>([this](const DvAddGroup& e, TemplateFormatEmitter& emit) {
      auto top = e.topLevel;
      auto nested = e.nested;
      return lock().synchronized([this, top, nested, emit] {
        return addCellGroup(emit, top, nested, true).then([this] { ++groups; });
      });
    });
  }
  int groups = 0;
};

class DataViewEditorTest : public DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  // `withDataSource`: the shown model holds the DM data source too, and the stored rows include data sources and views.
  explicit DataViewEditorTest(bool withDataSource = false) : withDataSource_(withDataSource) {
    references = testing::localReferences(host, locator, kDvUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });

    FreeDocument d = testing::a4TestTemplate(Tsid(kDvDoc), kDvUser, Tsid(kDvRoot), {true});
    d.logicalPixelsSize = d.computedLogicalPixelsSize();
    ElementContainer root;
    root.id = Tsid(kDvRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, d); }), Tsid(kDvDoc));
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kDvDoc)); });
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
    EXPECT_TRUE(run([&] { return service->createDMDataSource(dm, Tsid(kDvDoc)); }));
    auto target = run([&] { return references->createArtifactCoordinate(Tsid(41), "dynamic_database", "data_view", "", false); });
    auto documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kDvDoc), kFreeTemplateArtifactType); });
    EXPECT_TRUE(documentCoordinate.has_value());
    auto reference = run([&] {
      return references->createReference(target.id, documentCoordinate.value_or(Tsid(0)), std::nullopt, false);
    });
    DMDataView view;
    view.id = Tsid(30);
    view.dmDataSourceId = dm.id;
    view.artifactReferenceId = reference.id;
    view.selectedColumns.put(Tsid(40), {Tsid(110)});
    EXPECT_TRUE(run([&] { return service->createOrUpdateDV(view, dm.id, Tsid(kDvDoc)); }));
    auto document = withDataSource_ ? model->templateDocument.addOrUpdateDMDataSource(dm) : model->templateDocument;
    auto shown = std::make_shared<const FormatBlocModel>(model->replaceTemplate(document.addOrUpdateDMDataView(view)));
    editor = std::make_unique<DvEditor>(window, service, formulas, answers);
    editor->add<DvShow>(shown);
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
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    for (const auto& row : sql("SELECT * FROM document_manager__free_containers ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    if (!withDataSource_) return out;
    for (const auto& row : sql("SELECT * FROM document_manager__free_doc_data_sources ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    for (const auto& row : sql("SELECT * FROM document_manager__free_doc_data_views ORDER BY id").rows)
      for (const auto& v : row.values) out.push_back(testing::storedValueText(v));
    return out;
  }
  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
    settle();
  }
  std::vector<const TableElement*> dvTables() {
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
  DvAnswers answers;
  std::unique_ptr<DvEditor> editor;
  std::int64_t lastId = 5000;

 private:
  bool withDataSource_;
};

}  // namespace veltra::document_manager::dv_testing
