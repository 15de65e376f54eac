// Groups of cells and data-row labels on a real encrypted file: a group stored with its undo and redo (the stored
// rows of before and after, its DM data view deferred and taken back), labels hidden and shown with the root
// order stored, and a label not where asked refused with a message.

#include <gtest/gtest.h>
#include "cf_scripted_formula_service.h"
#include "template_format_data_view_fixture.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "template_format_outcome_wait.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using namespace dv_testing;

class TemplateFormatCellGroupsTest : public DataViewEditorTest {};

CellElementPtr cgCell(std::int64_t id, double top, bool header) {
  CellElement c = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id), .rect = Rect::fromLTWH(10, top, 100, 30)});
  c.dataViewDetails = DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110), .isHeader = header};
  return std::make_shared<const CellElement>(std::move(c));
}

TEST_F(TemplateFormatCellGroupsTest, AGroupIsStoredWithItsUndoAndLabelsHideAndShow) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  const auto rowsBefore = storedRows();
  auto value = cgCell(201, 10, false), label = cgCell(202, 50, true), hidden = cgCell(203, 90, true);
  send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{value, label}, std::vector<CellElementPtr>{hidden}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  settle();
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };
  EXPECT_EQ(editor->state().selectedElementIds(), (std::vector<Tsid>{Tsid(201), Tsid(202)}));
  EXPECT_TRUE(model().nestedOrHiddenElements.contains(Tsid(203)));
  EXPECT_EQ(model().orderedIds(), (std::vector<Tsid>{Tsid(201), Tsid(202)}));
  const auto rowsAfter = storedRows();
  EXPECT_NE(rowsAfter, rowsBefore);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return !model().topLevelElements.contains(Tsid(201)) && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
  settle();
  EXPECT_EQ(storedRows(), rowsBefore);
  EXPECT_FALSE(model().nestedOrHiddenElements.contains(Tsid(203)));
  EXPECT_TRUE(model().dmDataViewsToDelete.contains(Tsid(30)));

  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntil([&] { return model().topLevelElements.contains(Tsid(201)) && testing::editorIdle(editor); },
                        testing::kOutcomeWait));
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
    ASSERT_TRUE(pumpUntil(
        [&] { return model().topLevelElements.contains(Tsid(s.label)) != s.visible && testing::editorIdle(editor); },
        testing::kOutcomeWait))
        << s.what;
    settle();
    EXPECT_EQ(storedRows(), before) << s.what;
    send([&] { window->requestRedo(); });
    ASSERT_TRUE(pumpUntil(
        [&] { return model().topLevelElements.contains(Tsid(s.label)) == s.visible && testing::editorIdle(editor); },
        testing::kOutcomeWait))
        << s.what;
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

// Outside formatting (an instance shown) a label is neither hidden nor shown: nothing stored, moved or recorded, and
// the refusal is logged as an error.
TEST_F(TemplateFormatCellGroupsTest, OutsideFormattingALabelToggleChangesNothingAndIsLoggedAsAnError) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto value = cgCell(201, 10, false), label = cgCell(202, 50, true), hidden = cgCell(203, 90, true);
  send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{value, label}, std::vector<CellElementPtr>{hidden}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  settle();
  send([&] { editor->add<DvPresent>(editor->state().sharedModel()); });
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isPresentation(); }));

  struct Toggle {
    const char* what;
    std::int64_t label;
    bool visible;
  };
  const Toggle toggles[] = {{"a shown label hidden", 202, false}, {"a hidden label shown", 203, true}};
  for (const auto& t : toggles) {
    std::vector<platform::logging::LogRecord> records;
    const auto listener = platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
      if (r.loggerName == "TemplateFormatDataRowMixin") records.push_back(r);
    });
    const auto rows = storedRows();
    const auto order = editor->state().model().orderedIds();
    const auto undoable = window->changeStack().undoQueue().size();
    send([&] { editor->add<ToggleVisibilityOfColumnLabel>(Tsid(t.label), t.visible); });
    settle();
    platform::logging::LogHub::instance().removeListener(listener);
    EXPECT_TRUE(editor->state().isPresentation()) << t.what;
    EXPECT_EQ(editor->state().model().topLevelElements.contains(Tsid(t.label)), !t.visible) << t.what;
    EXPECT_EQ(editor->state().model().orderedIds(), order) << t.what;
    EXPECT_EQ(storedRows(), rows) << t.what;
    EXPECT_EQ(window->changeStack().undoQueue().size(), undoable) << t.what;
    bool refused = false;
    for (const auto& r : records)
      refused = refused || (r.level == platform::logging::Level::SEVERE &&
                            r.message == "ToggleVisibilityOfColumnLabel called in state different from TemplateFormatting");
    EXPECT_TRUE(refused) << t.what;
  }
}

}  // namespace
}  // namespace veltra::document_manager
