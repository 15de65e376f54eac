// Page orientation and structure on a real encrypted file: what a change stores, the same rows back after its undo
// and again after its redo, every turned page's elements brought back onto it, and a failed save that stores,
// shows and records nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "template_format_layout_fixture.h"
#include "veltra/document_manager/utils/element_boxes.h"

namespace veltra::document_manager {
namespace {

using namespace layout_testing;

class TemplateFormatPageTest : public LayoutEditorTest {
 protected:
  bool inside(const TemplateElement& e) {
    const Rect bounds = getPageBounds(shownDocument(), static_cast<int>(e.pageIndex));
    return e.rect.left >= bounds.left && e.rect.top >= bounds.top && e.rect.right <= bounds.right &&
           e.rect.bottom <= bounds.bottom;
  }
};

TEST_F(TemplateFormatPageTest, TurningPagesBringsTheirElementsBackOntoThemAndUndoRestoresTheRows) {
  struct Case {
    const char* what;
    std::optional<int> selectedPage;
    OrientationValue orientation;
    bool all;
    std::vector<bool> portrait;
    std::vector<std::int64_t> moved;  // ids whose stored row changes
  };
  const Case cases[] = {
      {"the first page to landscape", 0, OrientationValue::landscape, false, {false, true}, {103}},
      {"every page to landscape: each turned page is corrected", 0, OrientationValue::landscape, true, {false, false},
       {102, 103}},
      {"a page to the orientation it has", 1, OrientationValue::portrait, false, {true, true}, {}},
      {"no page selected: every page", std::nullopt, OrientationValue::landscape, false, {false, false}, {102, 103}},
  };
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = storedRows();
    const Rect untouched = shown(101)->rect;
    std::map<std::int64_t, Rect> rectsBefore;
    for (std::int64_t id : {101, 102, 103}) rectsBefore[id] = shown(id)->rect;
    if (c.selectedPage) {
      send([&] { editor->add<ChangeSelectedPage>(*c.selectedPage); });
    } else {
      show(editor->state().sharedModel());
    }
    const auto entriesBefore = entries();
    const auto after = sendAndSettle([&] { editor->add<ChangePageOrientation>(c.orientation, c.all); });
    EXPECT_EQ(shownDocument().pagesPortrait, c.portrait);
    EXPECT_EQ(entries(), entriesBefore + 1);
    EXPECT_EQ(shown(101)->rect, untouched);
    for (std::int64_t id : {101, 102, 103}) {
      EXPECT_TRUE(inside(*shown(id))) << id;
      const bool moved = std::find(c.moved.begin(), c.moved.end(), id) != c.moved.end();
      EXPECT_EQ(shown(id)->rect != rectsBefore[id], moved) << id;
    }
    if (c.portrait != std::vector<bool>{true, true}) {
      EXPECT_NE(after, before);
    }
    expectUndoRedo(before, after);
    EXPECT_EQ(shownDocument().pagesPortrait, c.portrait);
    undo();
    EXPECT_EQ(storedRows(), before);
    EXPECT_EQ(shownDocument().pagesPortrait, (std::vector<bool>{true, true}));
    for (std::int64_t id : {101, 102, 103}) EXPECT_EQ(shown(id)->rect, rectsBefore[id]) << id;
  }
}

TEST_F(TemplateFormatPageTest, AFailedCorrectionStoresNothingOfTheTurnAndRecordsNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  // A box the file does not hold, low on the first page: its correction cannot be stored.
  auto top = model->topLevelElements;
  top.put(Tsid(999), Shared<TemplateElement>(std::make_shared<const CellElement>(
                         layoutCell(999, Rect::fromLTWH(20, 1000, 50, 50), 0))));
  show(std::make_shared<const FormatBlocModel>(model->replaceAllTemplateElements(top)), {});
  send([&] { editor->add<ChangeSelectedPage>(0); });
  const auto before = storedRows();
  const auto after = sendAndSettle([&] { editor->add<ChangePageOrientation>(OrientationValue::landscape, false); });
  EXPECT_EQ(after, before);
  EXPECT_EQ(snackText(), kLayoutGeneric);
  EXPECT_EQ(shownDocument().pagesPortrait, (std::vector<bool>{true, true}));
  EXPECT_EQ(shown(103)->rect, Rect::fromLTWH(300, 900, 200, 100));
  EXPECT_FALSE(undoable());
}

TEST_F(TemplateFormatPageTest, AStructureChangeIsStoredForTheSelectedPageAndUndone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  show(model, {Tsid(101)});
  send([&] { editor->add<ChangeSelectedPage>(1); });
  settle();
  EXPECT_EQ(editor->state().selectedPageIndex(), 1);
  EXPECT_TRUE(editor->state().selectedElementIds().empty());

  const auto before = storedRows();
  const auto after = sendAndSettle([&] { editor->add<ChangePageStructure>(StructureValue::adjustable, false); });
  EXPECT_NE(after, before);
  EXPECT_EQ(shownDocument().pagesStructure, (std::vector<StructureValue>{StructureValue::fixed, StructureValue::adjustable}));
  expectUndoRedo(before, after);
  EXPECT_EQ(shownDocument().pagesStructure.back(), StructureValue::adjustable);

  // With no page selected, every page takes it.
  show(editor->state().sharedModel());
  sendAndSettle([&] { editor->add<ChangePageStructure>(StructureValue::adjustable, false); });
  EXPECT_EQ(shownDocument().pagesStructure, (std::vector<StructureValue>(2, StructureValue::adjustable)));
}

TEST_F(TemplateFormatPageTest, PagesAreAddedUpToTheOneAnElementNeedsAndStoredWithTheTemplate) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  std::shared_ptr<const FormatBlocModel> grown;
  send([&] { editor->ensurePageExistsOnModel(model, 3).then([&](std::shared_ptr<const FormatBlocModel> m) { grown = m; }).ignore(); });
  ASSERT_TRUE(pumpUntil([&] { return grown != nullptr; }));
  EXPECT_EQ(grown->templateDocument.pagesPortrait, (std::vector<bool>(4, true)));
  EXPECT_EQ(grown->templateDocument.pagesStructure, (std::vector<StructureValue>(4, StructureValue::fixed)));
  EXPECT_EQ(grown->pages.size(), 4u);
  auto stored = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kLayoutDoc)); });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pagesPortrait.size(), 4u);
  EXPECT_FALSE(undoable());

  std::shared_ptr<const FormatBlocModel> same;
  send([&] { editor->ensurePageExistsOnModel(grown, 1).then([&](std::shared_ptr<const FormatBlocModel> m) { same = m; }).ignore(); });
  ASSERT_TRUE(pumpUntil([&] { return same != nullptr; }));
  EXPECT_EQ(same, grown);
}

}  // namespace
}  // namespace veltra::document_manager
