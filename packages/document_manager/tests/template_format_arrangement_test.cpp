// Stacking order, grid, guidelines and the document lock, on a real encrypted file: the order and the lock are
// stored and undone to the rows of before; moves that change nothing, elements outside the root's list and failed
// saves record nothing; a locked instance refuses layout changes but still takes the lock toggle.

#include <gtest/gtest.h>

#include "template_format_layout_fixture.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {
namespace {

using namespace layout_testing;

class TemplateFormatArrangementTest : public LayoutEditorTest {
 protected:
  std::vector<Tsid> order() { return editor->state().model().orderedIds(); }
  std::vector<Tsid> storedOrder() {
    auto list = run([&] { return service->getContainerOrderedList(Tsid(kLayoutRoot)); });
    return list.value_or(std::vector<Tsid>{});
  }
  static std::vector<Tsid> ids(std::initializer_list<std::int64_t> list) {
    std::vector<Tsid> out;
    for (auto i : list) out.push_back(Tsid(i));
    return out;
  }
};

TEST_F(TemplateFormatArrangementTest, OrderMovesAreStoredAndUndoneOrChangeNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  ASSERT_EQ(order(), ids({101, 102, 103}));
  struct Case {
    const char* what;
    std::vector<Tsid> selected;
    std::function<void()> act;
    std::vector<Tsid> expected;  // the start order when nothing changes
  };
  const Case cases[] = {
      {"to the front", ids({101}), [&] { editor->add<BringToFront>(true); }, ids({102, 103, 101})},
      {"one step forward", ids({101}), [&] { editor->add<BringToFront>(false); }, ids({102, 101, 103})},
      {"to the back", ids({103}), [&] { editor->add<SendToBack>(true); }, ids({103, 101, 102})},
      {"one step back", ids({102}), [&] { editor->add<SendToBack>(false); }, ids({102, 101, 103})},
      {"the front-most forward", ids({103}), [&] { editor->add<BringToFront>(false); }, ids({101, 102, 103})},
      {"the back-most backward", ids({101}), [&] { editor->add<SendToBack>(false); }, ids({101, 102, 103})},
      {"two selected", ids({101, 102}), [&] { editor->add<BringToFront>(true); }, ids({101, 102, 103})},
      {"not in the root's list", ids({999}), [&] { editor->add<BringToFront>(true); }, ids({101, 102, 103})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(model, c.selected);
    const auto before = storedRows();
    const bool changes = c.expected != ids({101, 102, 103});
    const auto entriesBefore = entries();
    const auto after = sendAndSettle(c.act);
    EXPECT_EQ(order(), c.expected);
    EXPECT_EQ(storedOrder(), c.expected);
    EXPECT_EQ(snackText(), "");
    if (!changes) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(entries(), entriesBefore);
      continue;
    }
    EXPECT_EQ(entries(), entriesBefore + 1);
    expectUndoRedo(before, after);
    EXPECT_EQ(order(), c.expected);
    undo();
    EXPECT_EQ(storedOrder(), ids({101, 102, 103}));
  }
}

TEST_F(TemplateFormatArrangementTest, GridAndGuidelinesChangeTheStateOnly) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto before = storedRows();
  const bool grid = editor->state().gridEnabled(), guides = editor->state().guidelinesEnabled();
  sendAndSettle([&] { editor->add<UpdateGrid>(std::nullopt, 40); });
  EXPECT_EQ(editor->state().gridEnabled(), grid);
  EXPECT_EQ(editor->state().gridSpacing(), 40);
  // A given toggle flips the grid whatever it carries.
  sendAndSettle([&] { editor->add<UpdateGrid>(grid); });
  EXPECT_EQ(editor->state().gridEnabled(), !grid);
  EXPECT_EQ(editor->state().gridSpacing(), 40);
  sendAndSettle([&] { editor->add<ToggleGuidelines>(); });
  EXPECT_EQ(editor->state().guidelinesEnabled(), !guides);
  EXPECT_EQ(storedRows(), before);
  EXPECT_FALSE(undoable());
}

TEST_F(TemplateFormatArrangementTest, TheLockIsStoredAndUndoneAndALockedInstanceRefusesLayoutChanges) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto storedLock = [&] {
    auto d = run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kLayoutDoc)); });
    return d && d->locked;
  };
  const auto unlocked = storedRows();
  const auto locked = sendAndSettle([&] { editor->add<ToggleDocumentLock>(); });
  EXPECT_TRUE(storedLock());
  sendAndSettle([&] { editor->add<ToggleDocumentLock>(); });
  EXPECT_FALSE(storedLock());
  EXPECT_EQ(storedRows(), unlocked);
  // Toggled twice, undone once: locked as after the first toggle.
  undo();
  EXPECT_EQ(storedRows(), locked);
  EXPECT_TRUE(shownDocument().locked);

  // The same document shown as a locked instance.
  FreeDocument instance = shownDocument();
  instance.artifactType = FreeDocumentArtifactType::instance;
  const auto shownModel = std::make_shared<const FormatBlocModel>(editor->state().model().replaceTemplate(instance));
  send([&] {
    editor->add<LayoutShow>(TemplateFormatState::presentation(shownModel, {}, std::nullopt, {.selectedElementIds = ids({101})}));
  });
  settle();
  ASSERT_TRUE(editor->state().layoutLocked());
  const auto entriesBefore = entries();
  sendAndSettle([&] {
    editor->add<BringToFront>(true);
    editor->add<geometry::UpdateRect>(Tsid(101), Rect::fromLTWH(200, 200, 100, 30));
    editor->add<ChangePageOrientation>(OrientationValue::landscape, true);
  });
  EXPECT_EQ(storedRows(), locked);
  EXPECT_EQ(entries(), entriesBefore);
  // Grid, guidelines and the lock itself still work.
  sendAndSettle([&] { editor->add<ToggleGuidelines>(); editor->add<ToggleDocumentLock>(); });
  EXPECT_FALSE(storedLock());
  EXPECT_FALSE(editor->state().layoutLocked());
  EXPECT_EQ(entries(), entriesBefore + 1);
}

TEST_F(TemplateFormatArrangementTest, SavesThatFailShowTheMessageAndRecordNothing) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  // A document and root container the file does not hold.
  FreeDocument elsewhere = model->templateDocument;
  elsewhere.id = Tsid(77);
  elsewhere.rootContainerId = Tsid(77);
  const auto before = storedRows();
  for (auto act : std::vector<std::function<void()>>{
           [&] { editor->add<BringToFront>(true); }, [&] { editor->add<ToggleDocumentLock>(); },
           [&] { editor->add<ChangePageStructure>(StructureValue::adjustable, false); }}) {
    show(std::make_shared<const FormatBlocModel>(model->replaceTemplate(elsewhere)), ids({101}));
    EXPECT_EQ(sendAndSettle(act), before);
    EXPECT_EQ(snackText(), kLayoutGeneric);
    EXPECT_FALSE(undoable());
    EXPECT_FALSE(editor->state().model().templateDocument.locked);
    EXPECT_EQ(editor->state().model().templateDocument.pagesStructure.back(), StructureValue::fixed);
  }
}

TEST_F(TemplateFormatArrangementTest, WaitingHandlersWorkOnTheSelectionOfTheirArrival) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  send([&] {
    editor->add<LayoutShow>(
        TemplateFormatState::formatting(model, {.selectedPageIndex = 0, .selectedElementIds = ids({101})}));
  });
  settle();
  platform::async::Completer<void> held;
  send([&] {
    editor->lock().synchronized([f = held.future()] { return f; }).ignore();
    editor->add<BringToFront>(true);
    editor->add<ChangePageOrientation>(OrientationValue::landscape, false);
    // Selection runs without the lock, while the two wait for it.
    editor->add<selection::ChangeSelectedElement>(Tsid(103));
    editor->add<ChangeSelectedPage>(1);
  });
  settle();
  EXPECT_EQ(order(), ids({101, 102, 103}));
  EXPECT_EQ(editor->state().selectedPageIndex(), 1);
  send([&] { held.complete(); });
  settle();
  EXPECT_EQ(order(), ids({102, 103, 101}));
  EXPECT_EQ(storedOrder(), ids({102, 103, 101}));
  EXPECT_EQ(shownDocument().pagesPortrait, (std::vector<bool>{false, true}));
  EXPECT_EQ(entries(), 2u);
}

TEST_F(TemplateFormatArrangementTest, AReplayThatCannotBeStoredKeepsItsEntryAndShowsTheMessage) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  FreeDocument elsewhere = model->templateDocument;
  elsewhere.id = Tsid(77);
  elsewhere.rootContainerId = Tsid(77);
  const auto unstorable = std::make_shared<const FormatBlocModel>(model->replaceTemplate(elsewhere));
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"an order change", [&] { editor->add<BringToFront>(true); }},
      {"a lock toggle", [&] { editor->add<ToggleDocumentLock>(); }},
      {"a page structure change", [&] { editor->add<ChangePageStructure>(StructureValue::adjustable, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show(model, ids({101}));
    const auto before = storedRows();
    const auto after = sendAndSettle(c.act);
    ASSERT_NE(after, before);
    ASSERT_TRUE(undoable());
    // The document shown now cannot be stored: the undo fails, its entry stays and the message shows.
    show(unstorable, ids({101}));
    failingUndo();
    EXPECT_EQ(snackText(), kLayoutGeneric);
    EXPECT_EQ(storedRows(), after);
    EXPECT_TRUE(undoable());
    // Back on the stored document, the same entry undoes.
    show(model, ids({101}));
    undo();
    EXPECT_EQ(storedRows(), before);
    EXPECT_FALSE(undoable());
  }
}

}  // namespace
}  // namespace veltra::document_manager
