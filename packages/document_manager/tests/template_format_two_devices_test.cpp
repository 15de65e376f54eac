// An editor open on one device of the user while the other device changes the document: B's moves, edits,
// deletion, new order and new name reach A's open editor through the backend stand-in, an edit A saves meanwhile
// stays, and the document deleted on B ends on A's deleted screen.

#include <gtest/gtest.h>

#include "free_documents_on_device.h"
#include "local_references.h"

#include "cf_scripted_formula_service.h"
#include "template_format_documents.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_rendering.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/bloc/template_format_removal_events.h"
#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::document_manager {
namespace {

using persistence::testing::SyncedDevice;
using namespace testing;

// One device's free-document service over its own files, the user holding every permission.
using TwoDevicesDocuments = testing::FreeDocumentsOnDevice;

class TemplateFormatTwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~TemplateFormatTwoDevicesTest() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      editor.reset();
      onA.reset();
    }
    if (b) {
      platform::async::Loop::Scope scope(b->loop);
      onB.reset();
    }
  }
  template <class F>
  auto on(SyncedDevice& d, F start) {
    using T = typename decltype(start())::value_type;
    return await<T>(d, std::function<Future<T>()>(start));
  }
  TemplateElementPtr shown(std::int64_t id) {
    if (!editor->state().isEditing()) return nullptr;
    const auto* e = editor->state().model().topLevelElements.find(Tsid(id));
    return e ? e->ptr : nullptr;
  }

  std::unique_ptr<TwoDevicesDocuments> onA, onB;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::unique_ptr<DocsEditor> editor;
};

TEST_F(TemplateFormatTwoDevicesTest, ChangesMadeOnTheOtherDeviceShowInTheOpenEditorBesideItsOwnEdits) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<TwoDevicesDocuments>(*a);
  onB = std::make_unique<TwoDevicesDocuments>(*b);
  const std::int64_t document = 930001, root = 9300010;
  const std::int64_t moved = 930100, edited = 930101, deleted = 930102, mine = 930103;
  ElementContainer rootContainer;
  rootContainer.id = Tsid(root);
  FreeDocument d = docsDocument(document, "Plan");
  d.rootContainerId = Tsid(root);
  ASSERT_EQ(on(*a, [&] { return onA->service->createTemplate(rootContainer, d); }), Tsid(document));
  for (std::int64_t id : {moved, edited, deleted, mine}) {
    ASSERT_TRUE(on(*a, [&] {
      return onA->service->createCellElement(docsCell(id, Rect::fromLTWH(10, 20, 100, 30), 0, Tsid(root)), true);
    }));
  }
  auto onBHas = [&] { return on(*b, [&] { return onB->service->getDocElementById(Tsid(mine)); }); };
  ASSERT_TRUE(readUntil(*b, onBHas, [](const auto& row) { return row.has_value(); }));
  auto storedOnB = [&](std::int64_t id) -> TemplateElementPtr {
    auto loaded = on(*b, [&] { return onB->service->getTemplateById(Tsid(document)); });
    closeDataViewsOf(loaded.dataViewsByDMDataViewId);
    const auto* e = loaded.templateElements.find(Tsid(id));
    return e ? e->ptr : nullptr;
  };
  const auto movedOnB = storedOnB(moved)->updateRectOf(Rect::fromLTWH(60, 70, 100, 30));
  const auto editedOnB = storedOnB(edited)->updateRectOf(Rect::fromLTWH(10, 20, 150, 45));

  {
    platform::async::Loop::Scope scope(a->loop);
    editor = std::make_unique<DocsEditor>(Tsid(document), TemplateFormatContext{.documentService = window,
                                                                                .service = onA->service});
    editor->add<TemplateFormatInitialize>();
  }
  ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
  // The editor follows the document once its listeners are open.
  ASSERT_TRUE(until([&] {
    try {
      onA->service->getFeatureStream(DocManagerFeatures::docElements);
      onA->service->getFeatureStream(DocManagerFeatures::containers);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }));

  // A edits its own box, then B changes the others.
  const auto mineBefore = shown(mine);
  const auto mineAfter = mineBefore->updateRectOf(Rect::fromLTWH(15, 200, 100, 30));
  {
    platform::async::Loop::Scope scope(a->loop);
    editor->add<DocsEdit>(mineBefore, mineAfter);
  }
  // B writes once it holds A's edit: rows both devices write race and one of them is refused (that race has tests
  // of its own); here each device's changes must show beside the other's.
  ASSERT_TRUE(readUntil(*b, [&] { return storedOnB(mine); },
                        [&](const TemplateElementPtr& e) { return e && e->rect == mineAfter->rect; }))
      << "A's edit reaching B";
  ASSERT_TRUE(on(*b, [&] { return onB->service->updateTemplateElement(movedOnB); }));
  ASSERT_TRUE(on(*b, [&] { return onB->service->updateTemplateElement(editedOnB); }));
  ASSERT_TRUE(on(*b, [&] {
    return onB->service->deleteCellElement(docsCell(deleted, Rect::fromLTWH(10, 20, 100, 30), 0, Tsid(root)), true);
  }));
  const std::vector<Tsid> order{Tsid(mine), Tsid(edited), Tsid(moved)};
  ASSERT_TRUE(on(*b, [&] { return onB->service->updateOrderedList(Tsid(root), order); }));
  ASSERT_TRUE(on(*b, [&] { return onB->service->updateTemplateInfo(Tsid(document), "Renamed"); }));

  EXPECT_TRUE(until([&] { return shown(moved) && shown(moved)->rect == movedOnB->rect; })) << "the move";
  EXPECT_TRUE(until([&] { return shown(edited) && shown(edited)->rect == editedOnB->rect; })) << "the edit";
  EXPECT_TRUE(until([&] { return editor->state().isEditing() && !shown(deleted); })) << "the deletion";
  EXPECT_TRUE(until([&] {
    return editor->state().isEditing() && editor->state().model().getContainerById(Tsid(root))->childObjects == order;
  })) << "the order";
  EXPECT_TRUE(until([&] {
    return editor->state().isEditing() &&
           editor->state().model().templateDocument.name == std::optional<std::string>("Renamed");
  })) << "the name";
  EXPECT_TRUE(until([&] { return editor->edits == 1; }));
  ASSERT_TRUE(shown(mine));
  EXPECT_EQ(shown(mine)->rect, mineAfter->rect) << "A's own edit stays";
  EXPECT_TRUE(window->changeStack().canUndo(editor->editorKey()));

  // B deletes the document: A shows the deleted screen.
  ASSERT_TRUE(on(*b, [&] { return onB->service->deleteTemplate(Tsid(document)); }));
  EXPECT_TRUE(until([&] { return editor->state().isError(); }));
  EXPECT_TRUE(dynamic_cast<const DocumentDeletedException*>(editor->state().exception().get()));
}

TEST_F(TemplateFormatTwoDevicesTest, ARuleAddedOnTheOtherDeviceRecoloursTheOpenDocumentsCellWhenItArrives) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<TwoDevicesDocuments>(*a);
  onB = std::make_unique<TwoDevicesDocuments>(*b);
  const std::int64_t document = 931001, root = 9310010, hot = 931100, cold = 931101;
  ElementContainer rootContainer;
  rootContainer.id = Tsid(root);
  FreeDocument d = docsDocument(document, "Scores");
  d.rootContainerId = Tsid(root);
  ASSERT_EQ(on(*a, [&] { return onA->service->createTemplate(rootContainer, d); }), Tsid(document));
  const Color own(0xFFEEEEEEu);
  for (const auto& [id, text] : {std::pair{hot, "12"}, std::pair{cold, "3"}}) {
    auto cell = docsCell(id, Rect::fromLTWH(10, 20 + 40 * (id - hot), 100, 30), 0, Tsid(root));
    cell.configs.quillController = R"([{"insert":")" + std::string(text) + R"(\n"}])";
    cell.configs.backgroundColor = own;
    // A box whose text is declared a number compares as one.
    cell.metadata = metadataWithDeclaredContentType(std::nullopt, CellType::decimalNumber);
    ASSERT_TRUE(on(*a, [&] { return onA->service->createCellElement(cell, true); }));
  }
  auto onBHas = [&] { return on(*b, [&] { return onB->service->getDocElementById(Tsid(cold)); }); };
  ASSERT_TRUE(readUntil(*b, onBHas, [](const auto& row) { return row.has_value(); }));

  // A's editor compares through the formula language, as the application's does.
  auto formulas = std::make_shared<cf_testing::ScriptedFormulaService>();
  {
    platform::async::Loop::Scope scope(a->loop);
    editor = std::make_unique<DocsEditor>(
        Tsid(document),
        TemplateFormatContext{.documentService = window, .service = onA->service, .formulaService = formulas});
    editor->add<TemplateFormatInitialize>();
  }
  ASSERT_TRUE(until([&] { return editor->state().isFormatting(); }));
  ASSERT_TRUE(until([&] {
    try {
      onA->service->getFeatureStream(DocManagerFeatures::docElements);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }));
  // The fill A draws a cell with: its own, or the first matching rule's.
  auto drawnFill = [&](std::int64_t id) -> std::optional<Color> {
    auto element = shown(id);
    if (!element) return std::nullopt;
    const auto& cell = static_cast<const CellElement&>(*element);
    auto rules = ConditionalFormattingRuleSet::fromMetadata(cell.metadata, Tsid(id).toString());
    std::optional<ConditionalFormattingFormat> format;
    if (rules) {
      platform::async::Loop::Scope scope(a->loop);
      auto evaluation = editor->conditionalFormattingEvaluator().evaluateCell(
          Tsid(id).toString(), *rules, ConditionalFormattingValueSource::ofCell(cell));
      if (evaluation.matchedRule) format = evaluation.matchedRule->format;
    }
    return applyConditionalFormattingToConfigs(cell.configs, format).backgroundColor;
  };
  EXPECT_EQ(drawnFill(hot), own);

  // B writes two rules on each cell: the first match wins, a cell matching neither keeps its own fill.
  const auto rules = ConditionalFormattingRuleSet::fromJson(Json::parse(
      R"({"schemaVersion":1,"rules":[)"
      R"({"id":"big","scope":"self","condition":{"operator":"greaterThan","values":["10"],"valueType":"number"},"format":{"backgroundColorHex":"#FFF44336"}},)"
      R"({"id":"any","scope":"self","condition":{"operator":"greaterThan","values":["5"],"valueType":"number"},"format":{"backgroundColorHex":"#FF2196F3"}}]})"));
  for (std::int64_t id : {hot, cold}) {
    auto loaded = on(*b, [&] { return onB->service->getTemplateById(Tsid(document)); });
    closeDataViewsOf(loaded.dataViewsByDMDataViewId);
    const auto* stored = loaded.templateElements.find(Tsid(id));
    ASSERT_NE(stored, nullptr);
    auto withRules = std::make_shared<CellElement>(static_cast<const CellElement&>(*stored->ptr));
    withRules->metadata = rules.writeToMetadata(withRules->metadata);
    TemplateElementPtr updated = withRules;
    ASSERT_TRUE(on(*b, [&] { return onB->service->updateTemplateElement(updated); }));
  }
  EXPECT_TRUE(until([&] { return drawnFill(hot) == Color(0xFFF44336u); })) << "12 matches the first rule";
  EXPECT_TRUE(until([&] {
    auto element = shown(cold);
    return element && static_cast<const CellElement&>(*element).metadata.has_value();
  }));
  EXPECT_EQ(drawnFill(cold), own) << "3 matches neither rule";
  ASSERT_TRUE(shown(hot));
  EXPECT_EQ(static_cast<const CellElement&>(*shown(hot)).configs.backgroundColor, own)
      << "the stored look stays the cell's own";
  EXPECT_EQ(declaredContentTypeFrom(static_cast<const CellElement&>(*shown(hot)).metadata), CellType::decimalNumber)
      << "the rules join what the cell's metadata held";
  EXPECT_EQ(editor->edits, 0) << "nothing A did";
  EXPECT_GT(formulas->evaluations, 0) << "compared on A";
}

// A's removal of two boxes is one write, raced by B's move of one of them while both are offline. Reaching the
// backend first, it is kept whole and B's move is refused: neither box is left anywhere. Reaching it second, it is
// refused: the moved box stays on both devices where B put it, A's editor shows it again, and the other box, which
// nothing raced, still goes.
TEST_F(TemplateFormatTwoDevicesTest, ARemovalRacedByAMoveOnTheOtherDeviceIsKeptOrRefusedAsOneWrite) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<TwoDevicesDocuments>(*a);
  onB = std::make_unique<TwoDevicesDocuments>(*b);
  struct Case {
    const char* what;
    bool removalFirst;
  };
  const Case cases[] = {{"the removal reaches the backend first", true}, {"the move reaches the backend first", false}};
  std::int64_t document = 932000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++document;
    const std::int64_t root = document * 10, moved = document * 100, other = document * 100 + 1;
    ElementContainer rootContainer;
    rootContainer.id = Tsid(root);
    FreeDocument d = docsDocument(document, "Plan");
    d.rootContainerId = Tsid(root);
    ASSERT_EQ(on(*a, [&] { return onA->service->createTemplate(rootContainer, d); }), Tsid(document));
    for (std::int64_t id : {moved, other}) {
      ASSERT_TRUE(on(*a, [&] {
        return onA->service->createCellElement(
            docsCell(id, Rect::fromLTWH(10, 20 + 50 * static_cast<double>(id - moved), 100, 30), 0, Tsid(root)), true);
      }));
    }
    auto storedOn = [&](SyncedDevice& device, TwoDevicesDocuments& documents, std::int64_t id) -> TemplateElementPtr {
      auto loaded = on(device, [&] { return documents.service->getTemplateById(Tsid(document)); });
      closeDataViewsOf(loaded.dataViewsByDMDataViewId);
      const auto* e = loaded.templateElements.find(Tsid(id));
      return e ? e->ptr : nullptr;
    };
    auto onBHas = [&] { return on(*b, [&] { return onB->service->getDocElementById(Tsid(other)); }); };
    ASSERT_TRUE(readUntil(*b, onBHas, [](const auto& row) { return row.has_value(); }));
    {
      platform::async::Loop::Scope scope(a->loop);
      editor.reset();
      editor = std::make_unique<DocsEditor>(Tsid(document), TemplateFormatContext{.documentService = window,
                                                                                  .service = onA->service});
      editor->add<TemplateFormatInitialize>();
    }
    ASSERT_TRUE(until([&] { return editor->state().isFormatting() && shown(moved) && shown(other); }));
    ASSERT_TRUE(until([&] {
      try {
        onA->service->getFeatureStream(DocManagerFeatures::docElements);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    }));

    setOnline(*a, false);
    setOnline(*b, false);
    ASSERT_TRUE(until([&] { return a->preparedOffline() && b->preparedOffline(); }));
    {
      platform::async::Loop::Scope scope(a->loop);
      const std::vector<Tsid> ids{Tsid(moved), Tsid(other)};
      editor->add<RemoveSelectedElements>(ids, removalScopeWith(editor->state().model(), ids, true));
    }
    ASSERT_TRUE(until([&] { return editor->state().isEditing() && !shown(moved) && !shown(other); }));
    ASSERT_EQ(readUntil(*a, [&] { return storedOn(*a, *onA, moved); },
                        [](const TemplateElementPtr& e) { return e == nullptr; }),
              nullptr)
        << "removed on A";
    const Rect placeOnB = Rect::fromLTWH(300, 400, 100, 30);
    const auto movedOnB = storedOn(*b, *onB, moved)->updateRectOf(placeOnB);
    ASSERT_TRUE(on(*b, [&] { return onB->service->updateTemplateElement(movedOnB); }));

    SyncedDevice& first = c.removalFirst ? *a : *b;
    SyncedDevice& second = c.removalFirst ? *b : *a;
    setOnline(first, true);
    ASSERT_TRUE(until([&] { return first.live(); })) << first.describe();
    setOnline(second, true);
    ASSERT_TRUE(until([&] { return second.live(); })) << second.describe();

    const bool movedStays = !c.removalFirst;
    for (auto* device : {a.get(), b.get()}) {
      SCOPED_TRACE(device == a.get() ? "on A" : "on B");
      auto& documents = device == a.get() ? *onA : *onB;
      auto movedRow = readUntil(*device, [&] { return storedOn(*device, documents, moved); },
                                [&](const TemplateElementPtr& e) { return movedStays ? e && e->rect == placeOnB : !e; });
      EXPECT_EQ(movedRow != nullptr, movedStays);
      if (movedRow) EXPECT_EQ(movedRow->rect, placeOnB);
      auto otherRow = readUntil(*device, [&] { return storedOn(*device, documents, other); },
                                [](const TemplateElementPtr& e) { return e == nullptr; });
      EXPECT_EQ(otherRow, nullptr) << "the box nothing raced goes";
    }
    EXPECT_TRUE(until([&] {
      return editor->state().isEditing() && !shown(other) &&
             (movedStays ? shown(moved) && shown(moved)->rect == placeOnB : !shown(moved));
    })) << "A's editor shows what the backend kept";
  }
}

}  // namespace
}  // namespace veltra::document_manager
