// A formula cell on the page canvas, as the toolbar's insert menu places it: the formula module's placeholder shows
// over its frame, given the document as the formula's context; the formula the placeholder creates becomes the
// cell's reference through the editor, and the module's view of that formula then shows in its place.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../template_format_editor_fixture.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/formula_column_type.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager::working_area {
namespace {

namespace ut = platform::ui::testing;
using namespace editor_testing;
using persistence::testing::DaoTest;

constexpr std::int64_t kFormulaCell = 301;

// The formula module as the canvas meets it: a placeholder whose button creates the formula `made`, and a view
// naming the formula it shows; both keep the contexts they were given.
class RecordingFormulas final : public core::DynamicArtifactForReferenceColumnType {
 public:
  RecordingFormulas() : DynamicArtifactForReferenceColumnType("flows", "formula", "formula") {}
  Gtk::Widget* builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata& properties) override {
    shownContexts = contextsOf(properties);
    return Gtk::manage(new Gtk::Label("formula " + container.artifactCoordinateId.toDecimal()));
  }
  Gtk::Widget* artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>& properties,
                                   core::ArtifactCreatedCallback created) override {
    placeholderContexts = properties ? contextsOf(*properties) : flows::FormulaContexts{};
    auto* button = new Gtk::Button("Enter formula");
    button->set_name("test_formula_placeholder");
    button->signal_clicked().connect([this, created] {
      if (created && made) created(*made, std::nullopt);
    });
    return button;
  }
  static flows::FormulaContexts contextsOf(const core::ArtifactCellMetadata& properties) {
    auto it = properties.find(flows::kCellContextsKey);
    if (it == properties.end()) return {};
    const auto* contexts = std::any_cast<flows::FormulaContexts>(&it->second);
    return contexts ? *contexts : flows::FormulaContexts{};
  }
  std::optional<Tsid> made;
  flows::FormulaContexts placeholderContexts;
  flows::FormulaContexts shownContexts;
};

// The formula module names its artifacts' subtype "formula".
class FormulaSubtypes final : public core::ArtifactSubtypeResolver {
 public:
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid) override {
    return Future<std::optional<std::string>>::value(std::string("formula"));
  }
};

class ReferenceCellCanvas : public DaoTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  void SetUp() override {
    DaoTest::SetUp();
    references = testing::localReferences(host, locator, kFixtureUser);
    service = testing::testFreeDocumentService(host, locator, references,
                                               [this] { return Future<Tsid>::value(Tsid(++lastId)); });
    locator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(formulas,
                                                                           formulas->getLocatorInstanceName());
    locator.registerSingleton<core::ArtifactSubtypeResolver>(std::make_shared<FormulaSubtypes>(),
                                                             core::ArtifactSubtypeResolver::getInstanceName("flows"));
    // What "Formula" of the insert menu places: a reference cell of the formula module that references nothing yet.
    const CellElement formulaCell = CellElement::init(
        {.containerId = Tsid(kFixtureRoot),
         .id = Tsid(kFormulaCell),
         .rect = Rect::fromLTWH(100, 100, 200, 50),
         .type = CellType::artifactReference,
         .metadata = JsonObject(Json{{"isFormula", true}, {"moduleName", "flows"}, {"artifactType", "formula"}}),
         .pageIndex = 0});
    auto stored = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true}, {formulaCell});
    documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kFixtureDoc), kFreeTemplateArtifactType); })
            .value_or(Tsid(0));
    ASSERT_NE(documentCoordinate, Tsid(0));
    model = std::make_shared<const FormatBlocModel>(stored->copyWith({.documentArtifactCoordinateId = documentCoordinate}));
    editor = std::make_unique<FixtureEditor>(documents, service, TemplateFormatBloc::ConfirmContentTypeClear{}, &locator);
    editor->add<ShowFixtureModel>(model);
    ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
    area = std::make_unique<ScrollableArea>(*editor);
    window.set_default_size(900, 700);
    window.add(*area);
    window.show_all();
    ASSERT_TRUE(until([&] { return area->get_allocated_width() > 800 && area->contentRectOf(Tsid(kFormulaCell)); }));
    ut::iterateFrames(window, 3);
  }
  void TearDown() override {
    window.remove();
    area.reset();
    ut::drain();
    if (editor) inWindow(host, all(), [&] { return editor->close(); });
    editor.reset();
    DaoTest::TearDown();
  }

  bool until(ut::Condition done) { return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done); }
  CellReferenceWidget* referenceView() {
    return dynamic_cast<CellReferenceWidget*>(core::findByKey(window, "dm_reference_cell:" + std::to_string(kFormulaCell)));
  }
  const CellElement* cell() {
    const auto* e = editor->state().model().topLevelElements.find(Tsid(kFormulaCell));
    return e && e->ptr->kind() == ElementKind::cell ? static_cast<const CellElement*>(e->ptr.get()) : nullptr;
  }

  platform::async::Loop::Scope scope{host.loop};
  platform::locator::Locator locator;
  std::shared_ptr<RecordingFormulas> formulas = std::make_shared<RecordingFormulas>();
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> documents = std::make_shared<DocumentService>();
  std::shared_ptr<const FormatBlocModel> model;
  std::unique_ptr<FixtureEditor> editor;
  std::unique_ptr<ScrollableArea> area;
  Gtk::Window window;
  Tsid documentCoordinate;
  std::int64_t lastId = 5000;
};

TEST_F(ReferenceCellCanvas, AFormulaCellShowsThePlaceholderAndThenTheFormulaItCreated) {
  ASSERT_TRUE(until([&] { return referenceView() && referenceView()->shownState() == "placeholder"; }))
      << "the canvas shows no module view over the formula cell";
  auto* placeholder = dynamic_cast<Gtk::Button*>(core::findByKey(*referenceView(), "test_formula_placeholder"));
  ASSERT_NE(placeholder, nullptr);
  // Over the cell's frame, inside it.
  const Rect frame = *area->contentRectOf(Tsid(kFormulaCell));
  EXPECT_GT(referenceView()->get_allocated_width(), frame.width() / 2);
  EXPECT_LE(referenceView()->get_allocated_width(), frame.width());
  ASSERT_EQ(formulas->placeholderContexts.size(), 1u) << "the formula editor is told of the document";
  EXPECT_EQ(formulas->placeholderContexts.front()->artifactId, documentCoordinate);
  EXPECT_EQ(formulas->placeholderContexts.front()->name, "Document");

  const auto formula = run([&] { return references->createArtifactCoordinate(Tsid(44), "flows", "formula", "", false); });
  formulas->made = formula.id;
  ut::click(*placeholder);
  ASSERT_TRUE(until([&] { return cell() && cell()->reference.has_value(); }));
  EXPECT_EQ(cell()->reference->destinationArtifactCoordinateId, formula.id);
  ASSERT_TRUE(until([&] { return referenceView() && referenceView()->shownState() == "artifact"; }));
  EXPECT_TRUE(ut::showsText(*referenceView(), "formula " + formula.id.toDecimal()));
  ASSERT_EQ(formulas->shownContexts.size(), 1u);
  EXPECT_EQ(formulas->shownContexts.front()->artifactId, documentCoordinate);
  // One step the editor can undo.
  EXPECT_EQ(documents->changeStack().undoQueue().size(), 1u);
}

}  // namespace
}  // namespace veltra::document_manager::working_area
