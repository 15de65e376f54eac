// Removing a selection on a real encrypted file: what each selection takes (a data cell takes its label, a table its
// cells), one entry whose undo gives back the stored rows and root order of before and whose redo those of after,
// and the selections that remove nothing or more than was confirmed, which change no row and record nothing.

#include <gtest/gtest.h>
#include "cf_scripted_formula_service.h"
#include "template_format_data_view_fixture.h"

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;
using namespace dv_testing;

class TemplateFormatRemovalTest : public DataViewEditorTest {
 protected:
  TemplateFormatRemovalTest() : DataViewEditorTest(true) {}
};

CellElementPtr rmtCell(std::int64_t id, double top, std::optional<DataViewDetails> details = std::nullopt,
                       std::optional<std::int64_t> header = std::nullopt) {
  CellElement c = CellElement::init({.containerId = Tsid(kDvRoot), .id = Tsid(id), .rect = Rect::fromLTWH(10, top, 100, 30)});
  c.dataViewDetails = details;
  if (header) c.headerId = Tsid(*header);
  return std::make_shared<const CellElement>(std::move(c));
}

DataViewDetails rmtBound(bool header) {
  return DataViewDetails{.dmDataViewId = Tsid(30), .dataViewColumnId = Tsid(110), .isHeader = header};
}

std::vector<std::pair<std::string, std::string>> rmtTitles() { return {{"k0", "Name"}, {"k1", "Goals"}}; }
std::vector<QueryResult> rmtRows() {
  std::vector<QueryResult> out;
  for (std::int64_t r = 0; r < 2; ++r)
    out.push_back({{"k0", DynamicValue(r)}, {"k1", DynamicValue(r + 10)}});
  return out;
}

TEST_F(TemplateFormatRemovalTest, EachSelectionTakesWhatGoesWithItAsOneEntryUndoneAndRedone) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  // Two free text boxes, a data cell (value 202 with its shown label 203) and a query table.
  auto first = rmtCell(201, 10), value = rmtCell(202, 50, rmtBound(false), 203), label = rmtCell(203, 90, rmtBound(true)),
       second = rmtCell(204, 130);
  send([&] {
    editor->add<DvAddGroup>(std::vector<CellElementPtr>{first, value, label, second}, std::vector<CellElementPtr>{});
  });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  send([&] { editor->add<AddLLMQueryTable>(Point{300, 400}, rmtTitles(), rmtRows()); });
  ASSERT_TRUE(pumpUntil([&] { return dvTables().size() == 1; }));
  settle();
  const Tsid table = dvTables().front()->id;
  std::vector<Tsid> tableCells;
  for (const auto& c : dvTables().front()->cellMap.values()) tableCells.push_back(c->id);
  ASSERT_FALSE(tableCells.empty());
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };
  auto present = [&](Tsid id) { return model().topLevelElements.contains(id) || model().nestedOrHiddenElements.contains(id); };

  struct Case {
    const char* what;
    std::vector<Tsid> selection;
    std::vector<Tsid> gone, kept;
  };
  const Case cases[] = {
      {"one text box", {Tsid(204)}, {Tsid(204)}, {Tsid(201), Tsid(202), Tsid(203), table}},
      {"a data cell takes its unselected label", {Tsid(202)}, {Tsid(202), Tsid(203)}, {Tsid(201), Tsid(204), table}},
      {"a text box, the table and a data cell together",
       {Tsid(201), table, Tsid(202)},
       {Tsid(201), table, Tsid(202), Tsid(203), tableCells.front()},
       {Tsid(204)}},
  };
  for (const auto& c : cases) {
    const auto rowsBefore = storedRows();
    const auto orderBefore = model().orderedIds();
    const auto entries = window->changeStack().undoQueue().size();
    send([&] { editor->add<RemoveSelectedElements>(c.selection, removalScopeWith(model(), c.selection, true)); });
    ASSERT_TRUE(pumpUntil([&] { return !present(c.gone.front()); })) << c.what;
    settle();
    for (Tsid id : c.gone) EXPECT_FALSE(present(id)) << c.what << ": " << id.toString();
    for (Tsid id : c.kept) EXPECT_TRUE(present(id)) << c.what << ": " << id.toString();
    EXPECT_TRUE(editor->state().selectedElementIds().empty()) << c.what;
    EXPECT_EQ(window->changeStack().undoQueue().size(), entries + 1) << c.what;
    const auto rowsAfter = storedRows();
    EXPECT_NE(rowsAfter, rowsBefore) << c.what;

    send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return present(c.gone.front()); })) << c.what;
    settle();
    for (Tsid id : c.gone) EXPECT_TRUE(present(id)) << c.what << ": " << id.toString();
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
    EXPECT_EQ(model().orderedIds(), orderBefore) << c.what;

    send([&] { window->requestRedo(); });
    ASSERT_TRUE(pumpUntil([&] { return !present(c.gone.front()); })) << c.what;
    settle();
    EXPECT_EQ(storedRows(), rowsAfter) << c.what;
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return present(c.gone.front()); })) << c.what;
    settle();
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
  }
}

TEST_F(TemplateFormatRemovalTest, SelectionsThatRemoveNothingOrMoreThanConfirmedChangeNoRow) {
  ASSERT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
  auto box = rmtCell(201, 10), value = rmtCell(202, 50, rmtBound(false), 203), label = rmtCell(203, 90, rmtBound(true));
  send([&] { editor->add<DvAddGroup>(std::vector<CellElementPtr>{box, value, label}, std::vector<CellElementPtr>{}); });
  ASSERT_TRUE(pumpUntil([&] { return editor->groups == 1; }));
  settle();
  const auto& model = [&]() -> const FormatBlocModel& { return editor->state().model(); };

  struct Case {
    const char* what;
    std::vector<Tsid> selection;
    std::optional<RemovalScope> confirmed;
    std::string message;
  };
  // Confirmed for the text box alone: the data cell would take its label and column too.
  const RemovalScope boxOnly = removalScopeWith(model(), {Tsid(201)}, true);
  const Case cases[] = {
      {"no ids", {}, std::nullopt, ""},
      {"an id naming no element", {Tsid(999)}, std::nullopt, ""},
      {"a column label alone", {Tsid(203)}, std::nullopt, ""},
      {"more than the warning checked", {Tsid(201), Tsid(202)}, boxOnly, "An error occurred in the intended operation."},
      {"nothing checked at all", {Tsid(202)}, RemovalScope{}, "An error occurred in the intended operation."},
  };
  for (const auto& c : cases) {
    const auto rowsBefore = storedRows();
    const auto entries = window->changeStack().undoQueue().size();
    send([&] { editor->add<RemoveSelectedElements>(c.selection, c.confirmed); });
    settle();
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_EQ(storedRows(), rowsBefore) << c.what;
    EXPECT_EQ(window->changeStack().undoQueue().size(), entries) << c.what;
    for (std::int64_t id : {201, 202, 203}) EXPECT_TRUE(model().topLevelElements.contains(Tsid(id))) << c.what;
  }
}

}  // namespace
}  // namespace veltra::document_manager
