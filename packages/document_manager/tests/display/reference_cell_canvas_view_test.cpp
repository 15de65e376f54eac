// A formula cell on the page canvas, as the toolbar's insert menu places it: the formula module's placeholder shows
// over its frame, given the document as the formula's context; the formula the placeholder creates becomes the
// cell's reference through the editor, and the module's view of that formula then shows in its place. The cell's
// rule ("greater than 1300", filled red) reads the result the view shows, never the text the cell was made with.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../cf_scripted_formula_service.h"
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
// The formula cell's own look, as the toolbar leaves it: large, bold, dark blue, to the right.
constexpr const char* kResultLookText =
    R"([{"insert":"Texto","attributes":{"size":24,"bold":true,"color":"#1E3A8A"}},)"
    R"({"insert":"\n","attributes":{"align":"right"}}])";
constexpr std::uint32_t kResultLookColour = 0x1E3A8A;

// The formula module as the canvas meets it: a placeholder whose button creates the formula `made`, and a view
// naming the formula it shows; both keep the contexts they were given.
class RecordingFormulas final : public core::DynamicArtifactForReferenceColumnType {
 public:
  RecordingFormulas() : DynamicArtifactForReferenceColumnType("flows", "formula", "formula") {}
  Gtk::Widget* builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata& properties) override {
    shownContexts = contextsOf(properties);
    results = flows::FormulaDynamicColumn::extractResultBuilderFromMetadata(properties);
    auto* box = Gtk::manage(new Gtk::Box());
    box->pack_start(*Gtk::manage(new Gtk::Label("formula " + container.artifactCoordinateId.toDecimal())));
    shown = box;
    return box;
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
  // The formula's result as the module's view presents it, through the cell's own result view.
  void present(flows::FormulaResultPresentation result) {
    ASSERT_TRUE(results) << "the cell gave no result view";
    ASSERT_NE(shown, nullptr);
    // The view then shows the result alone, as the module's result view does.
    for (auto* child : shown->get_children()) shown->remove(*child);
    delete resultView;
    resultView = results(result);
    ASSERT_NE(resultView, nullptr);
    shown->pack_start(*resultView);
    shown->show_all();
  }
  std::optional<Tsid> made;
  flows::ResultModeWidget::ResultBuilder results;
  Gtk::Box* shown = nullptr;
  Gtk::Widget* resultView = nullptr;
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

// The fixture's editor with the formula language, which the cell's rules are evaluated in.
class RuledEditor : public TemplateFormatBloc {
 public:
  RuledEditor(std::shared_ptr<DocumentService> window, std::shared_ptr<FreeDocumentServicePrivate> service,
              std::shared_ptr<flows::FormulaService> formulas, platform::locator::Locator* locator)
      : TemplateFormatBloc({}, {}, Tsid(kFixtureDoc),
                           {.documentService = std::move(window), .service = std::move(service),
                            .formulaService = std::move(formulas), .locator = locator}) {
    onSync<ShowFixtureModel>([](const ShowFixtureModel& e, TemplateFormatEmitter& emit) {
      emit(TemplateFormatState::formatting(e.model));
    });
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
         .configs = GeneralConfigs::make(kResultLookText, BorderSide::solid(Color(0xFF000000), 1), BorderRadius::zero(),
                                         Color(0xFFFFFFFF), VerticalAlignment::center, false),
         .metadata = JsonObject(Json::parse(
             R"({"isFormula":true,"moduleName":"flows","artifactType":"formula","cf":{"schemaVersion":2,"rules":[)"
             R"({"id":"R1","enabled":true,"scope":"self","type":"cellValue",)"
             R"("condition":{"operator":"greaterThan","values":["1300"]},"format":{"backgroundColorHex":"#FF0000"}}]}})")),
         .pageIndex = 0});
    auto stored = storeFixtureTemplate([this](auto f) { return run(f); }, service, {true}, {formulaCell});
    documentCoordinate =
        run([&] { return service->getCoordinateIdByArtifactId(Tsid(kFixtureDoc), kFreeTemplateArtifactType); })
            .value_or(Tsid(0));
    ASSERT_NE(documentCoordinate, Tsid(0));
    model = std::make_shared<const FormatBlocModel>(stored->copyWith({.documentArtifactCoordinateId = documentCoordinate}));
    editor = std::make_unique<RuledEditor>(documents, service, language, &locator);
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
  // The frame's own fill, in the band beside the module's view.
  std::uint32_t frameFill() {
    auto* frame = core::findByKey(window, "dm_element:" + std::to_string(kFormulaCell));
    if (!frame) return 0;
    ut::iterateFrames(window, 2);
    const std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area/formula-cell-frame.png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!ut::snapshot(*frame, path)) return 0;
    return ut::PngPixels(path).at(2, frame->get_allocated_height() / 2);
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
  std::shared_ptr<cf_testing::ScriptedFormulaService> language = std::make_shared<cf_testing::ScriptedFormulaService>();
  std::unique_ptr<RuledEditor> editor;
  std::unique_ptr<ScrollableArea> area;
  Gtk::Window window;
  Tsid documentCoordinate;
  std::int64_t lastId = 5000;
};

TEST_F(ReferenceCellCanvas, AFormulaCellShowsThePlaceholderAndThenTheFormulaItCreated) {
  ASSERT_TRUE(until([&] { return referenceView() && referenceView()->shownState() == "placeholder"; }))
      << "the canvas shows no module view over the formula cell";
  // The text the cell was made with ("Texto") is no result: the rule does not colour it, once its rules have had
  // their turn.
  ut::iterateUntilQuiet(host.loop, 600);
  EXPECT_NE(frameFill(), 0xFF0000u);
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

  struct Case {
    const char* what;
    flows::FormulaResultPresentation result;
    std::string text;
    bool red;
  };
  const Case cases[] = {
      {"below the rule's bound", flows::FormulaResultValue{flows::FormulaValue(std::int64_t(1275))}, "1275", false},
      {"above it", flows::FormulaResultValue{flows::FormulaValue(std::int64_t(1371))}, "1371", true},
      {"a formula that fails", flows::FormulaResultFailed{}, "Error", false},
      {"above it again", flows::FormulaResultValue{flows::FormulaValue(std::int64_t(1400))}, "1400", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    formulas->present(c.result);
    EXPECT_TRUE(ut::showsText(*referenceView(), c.text));
    EXPECT_TRUE(until([&] { return (frameFill() == 0xFF0000u) == c.red; })) << std::hex << frameFill();
  }
}

// The result is the cell's text: drawn in the cell's own size, weight, colour and alignment, as a text cell draws
// its own, and a failure in the error colour at the same place; never the theme's small grey label.
TEST_F(ReferenceCellCanvas, AFormulaResultIsDrawnInTheCellsOwnTextStyle) {
  ASSERT_TRUE(until([&] { return referenceView() && referenceView()->shownState() == "placeholder"; }));
  auto* placeholder = dynamic_cast<Gtk::Button*>(core::findByKey(*referenceView(), "test_formula_placeholder"));
  ASSERT_NE(placeholder, nullptr);
  formulas->made = run([&] { return references->createArtifactCoordinate(Tsid(44), "flows", "formula", "", false); }).id;
  ut::click(*placeholder);
  ASSERT_TRUE(until([&] { return referenceView() && referenceView()->shownState() == "artifact"; }));

  struct Case {
    const char* what;
    flows::FormulaResultPresentation result;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {"a value above the rule's bound, on its red fill", flows::FormulaResultValue{flows::FormulaValue(std::int64_t(1356))},
       kResultLookColour},
      {"a value below it", flows::FormulaResultValue{flows::FormulaValue(std::int64_t(42))}, kResultLookColour},
      {"a formula that fails", flows::FormulaResultFailed{}, flows::formulaFailureAppearance("en").first & 0xFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    formulas->present(c.result);
    auto* shown = core::findByKey(window, "dm_formula_result:" + std::to_string(kFormulaCell));
    ASSERT_NE(shown, nullptr);
    ut::iterateFrames(window, 2);
    const int w = shown->get_allocated_width(), h = shown->get_allocated_height();
    // It takes the cell's room, as the cell's text would.
    const Rect frame = *area->contentRectOf(Tsid(kFormulaCell));
    EXPECT_GT(w, frame.width() * 0.8);
    EXPECT_GT(h, frame.height() * 0.6);
    const std::string path = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area/formula-result.png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(ut::snapshot(*shown, path));
    ut::PngPixels pixels(path);
    ASSERT_TRUE(pixels.ok());
    int left = w, right = -1, top = h, bottom = -1;
    std::uint32_t strongest = 0xFFFFFF;
    int strongestDistance = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = pixels.at(x, y);
        const int distance = (255 - int(p >> 16 & 0xFF)) + (255 - int(p >> 8 & 0xFF)) + (255 - int(p & 0xFF));
        if (distance < 120) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        if (distance > strongestDistance) strongestDistance = distance, strongest = p;
      }
    ASSERT_GE(right, 0) << "nothing drawn";
    // Its colour where the ink is full: the cell's (or the error's), not a grey.
    EXPECT_GT(ut::contrastRatio(strongest, 0xFFFFFF), 0.8 * ut::contrastRatio(c.colour, 0xFFFFFF)) << std::hex << strongest;
    const auto channel = [](std::uint32_t v, int shift) { return int(v >> shift & 0xFF); };
    for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(strongest, shift), channel(c.colour, shift), 40) << std::hex << strongest;
    // To the right, as the cell's text is aligned, and as tall as its 24-pixel size makes digits.
    EXPECT_GT(left, w / 2);
    EXPECT_GE(bottom - top + 1, 14);
    // Centred vertically, as the cell asks.
    EXPECT_NEAR((top + bottom) / 2.0, h / 2.0, h / 5.0);
  }
}

// A formula cell moves as any box does when its frame's band is dragged, on each side, with its placeholder or its
// result shown over the rest of it.
TEST_F(ReferenceCellCanvas, AFormulaCellIsDraggedByItsFrameBand) {
  ASSERT_TRUE(until([&] { return referenceView() && referenceView()->shownState() == "placeholder"; }));
  struct Case {
    const char* what;
    double x, y;  // in the frame, as shares of its size; the band is its outer pixels
    bool result;
  };
  const Case cases[] = {
      {"the top band, the placeholder shown", 0.5, 0, false},
      {"the left band", 0, 0.5, false},
      {"the bottom band", 0.5, 1, false},
      {"the right band", 1, 0.5, false},
      {"the top band, a result shown", 0.5, 0, true},
      {"the bottom band, a result shown", 0.5, 1, true},
  };
  bool resultShown = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.result && !resultShown) {
      auto* placeholder = dynamic_cast<Gtk::Button*>(core::findByKey(*referenceView(), "test_formula_placeholder"));
      ASSERT_NE(placeholder, nullptr);
      formulas->made =
          run([&] { return references->createArtifactCoordinate(Tsid(44), "flows", "formula", "", false); }).id;
      ut::click(*placeholder);
      ASSERT_TRUE(until([&] { return referenceView() && referenceView()->shownState() == "artifact"; }));
      formulas->present(flows::FormulaResultValue{flows::FormulaValue(std::int64_t(1356))});
      ut::iterateFrames(window, 3);
      resultShown = true;
    }
    auto* frame = core::findByKey(window, "dm_element:" + std::to_string(kFormulaCell));
    ASSERT_NE(frame, nullptr);
    const Rect before = cell()->rect;
    const int w = frame->get_allocated_width(), h = frame->get_allocated_height();
    const double x = std::clamp(c.x * w, 1.0, w - 2.0), y = std::clamp(c.y * h, 1.0, h - 2.0);
    ut::drag(*frame, x, y, *frame, x + 60, y + 40);
    ASSERT_TRUE(until([&] { return cell() && cell()->rect.left != before.left; })) << "the cell did not move";
    // Where the guidelines let it land, about as far as the pointer went.
    EXPECT_NEAR(cell()->rect.left - before.left, 60, 12);
    EXPECT_NEAR(cell()->rect.top - before.top, 40, 12);
    ut::iterateFrames(window, 3);
  }
}

}  // namespace
}  // namespace veltra::document_manager::working_area
