// Data rows over live views of user-defined tables on a real encrypted file: a data row bound to another record
// (its cells show it, are stored and the view keeps that record's filter), a record the view does not hold or a
// row id that does not read changing nothing and leaving the filter as it was, and a data row duplicated over a
// data view of its own, undone and redone, its rules with formulas of their own.

#include <gtest/gtest.h>

#include "template_format_live_view_fixture.h"

#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/utils/cell_values.h"

namespace veltra::document_manager {
namespace {

using namespace live_testing;

class TemplateFormatDataRowRecordsTest : public LiveViewEditorTest {
 protected:
  // An entry view of the players' names and goals: one data row with a label over each value.
  DMDataView createRow() {
    EXPECT_TRUE(pumpUntilOutcome([&] { return editor->state().isFormatting(); }));
    auto e = std::make_shared<CreateDMDataView>();
    e->dataSource = dataSource;
    e->displayType = DataViewDisplayType::entry;
    e->position = {40, 60};
    e->selectedColumns.emplace_back(tableNamed(players),
                                    std::vector<lvds::DataSourceColumnPtr>{columnOf(players, playerName),
                                                                           columnOf(players, goalsColumn)});
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    EXPECT_TRUE(pumpUntil([&] { return model().templateDocument.dmDataViews.size() == 1 && values().size() == 2; }));
    settle();
    return model().templateDocument.dmDataViews.values()[0];
  }
  std::vector<const CellElement*> values() {
    std::vector<const CellElement*> out;
    for (const auto& e : model().topLevelElements.values()) {
      if (!e.ptr || e->kind() != ElementKind::cell) continue;
      const auto* c = static_cast<const CellElement*>(e.ptr.get());
      if (c->dataViewDetails && !c->dataViewDetails->isHeader) out.push_back(c);
    }
    return out;
  }
  std::vector<std::string> shownTexts() {
    std::vector<std::string> out;
    for (const auto* c : values()) {
      auto v = effectiveValue(*c->dataViewDetails);
      const auto* plain = std::get_if<persistence::DynamicValue>(&v);
      out.push_back(plain ? persistence::describe(*plain) : "?");
    }
    return out;
  }
  // The row id of the player named so, as the view gives it.
  std::string rowIdOf(const lvds::DataViewPtr& live, const std::string& name) {
    auto rows = run([&] { return live->fetchTabularRows(); });
    for (const auto& row : rows)
      for (const auto& cell : row->cells())
        if (cell->columnId() == playerName) {
          auto v = cell->value();
          const auto* plain = std::get_if<persistence::DynamicValue>(&v);
          if (plain && plain->is<std::string>() && plain->get<std::string>() == name) return row->rowId();
        }
    ADD_FAILURE() << "no row for " << name;
    return "";
  }
};

TEST_F(TemplateFormatDataRowRecordsTest, ADataRowTakesAnotherRecordOnlyWhenTheViewHoldsIt) {
  const DMDataView view = createRow();
  auto live = model().getDataViewByDMDataViewId(view.id);
  ASSERT_TRUE(live);
  const std::string bia = rowIdOf(live, "Bia");
  ASSERT_FALSE(bia.empty());

  send([&] { editor->add<UpdateDataRowWithRecord>(bia, view.id); });
  ASSERT_TRUE(pumpUntil([&] {
    const auto v = values();
    return !v.empty() && v[0]->dataViewDetails->dataViewRowId == bia;
  }));
  settle();
  for (const auto* c : values()) {
    EXPECT_EQ(c->dataViewDetails->dataViewRowId, bia);
    EXPECT_TRUE(c->dataViewDetails->keyPersisted());
  }
  const auto texts = shownTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("Bia"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find('5'), std::string::npos) << texts[1];
  EXPECT_EQ(run([&] { return live->getTabularRows(); }).size(), 1u) << "the view keeps the record's filter";
  const auto bound = storedRows();
  const auto filter = live->filter;
  EXPECT_EQ(window->changeStack().undoQueue().size(), 1u) << "only the creation is recorded";

  struct Case {
    const char* what;
    std::string rowId;
    std::string message;
  };
  std::string stranger = bia;
  const std::string biaId = [&] {
    // The players' row ids end in the record's id; one no record has.
    const auto at = bia.find_last_of("0123456789");
    return at == std::string::npos ? std::string() : bia.substr(0, at + 1);
  }();
  stranger.insert(biaId.size(), "99");
  const Case cases[] = {
      {"a record the view does not hold", stranger, ""},
      {"a row id that does not read", "not a row", "An error occurred in the intended operation."},
  };
  for (const auto& c : cases) {
    send([&] { editor->add<ClearSnackbarMessage>(); });
    send([&] { editor->add<UpdateDataRowWithRecord>(c.rowId, view.id); });
    settle(std::chrono::milliseconds(400));
    EXPECT_EQ(message(), c.message) << c.what;
    EXPECT_EQ(storedRows(), bound) << c.what;
    for (const auto* v : values()) EXPECT_EQ(v->dataViewDetails->dataViewRowId, bia) << c.what;
    EXPECT_EQ(live->filter, filter) << c.what << ": the filter is the one it had";
    EXPECT_EQ(run([&] { return live->getTabularRows(); }).size(), 1u) << c.what;
  }
}

TEST_F(TemplateFormatDataRowRecordsTest, ADuplicatedDataRowHasItsOwnViewAndGoesWithItsUndo) {
  const DMDataView view = createRow();
  const auto originals = values();
  ASSERT_EQ(originals.size(), 2u);
  send([&] { editor->add<selection::ChangeSelectedElement>(originals[0]->id); });
  settle();
  send([&] { editor->add<SelectAllDataRow>(); });
  settle();
  ASSERT_EQ(editor->state().selectedElementIds().size(), 4u) << "values and labels";
  ASSERT_EQ(editor->state().dataRowSelected().size(), 2u);
  std::vector<Rect> rects;
  for (const auto* c : values()) rects.push_back(c->rect);
  const auto activeBefore = count("SELECT id FROM dynamic_database__dynamic_table_data_views WHERE status IS NULL OR status <> 'DELETED'");

  send([&] { editor->add<DuplicateDMDataRow>(dataSource, view); });
  ASSERT_TRUE(pumpUntil([&] { return values().size() == 4; }));
  settle();
  ASSERT_EQ(model().templateDocument.dmDataViews.size(), 2u);
  const DMDataView copy = model().templateDocument.dmDataViews.values()[1];
  EXPECT_NE(copy.id, view.id);
  EXPECT_NE(copy.artifactReferenceId, view.artifactReferenceId);
  EXPECT_EQ(copy.selectedColumns, view.selectedColumns);
  ASSERT_TRUE(model().getDataViewByDMDataViewId(copy.id));
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_data_views"), 2);
  EXPECT_EQ(count("SELECT id FROM dynamic_database__dynamic_table_data_views WHERE status IS NULL OR status <> 'DELETED'"),
            activeBefore + 1);
  const auto all = values();
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* made = all[2 + i];
    EXPECT_EQ(made->dataViewDetails->dmDataViewId, copy.id) << i;
    EXPECT_EQ(made->dataViewDetails->dataViewColumnId, all[i]->dataViewDetails->dataViewColumnId) << i;
    EXPECT_EQ(made->rect, Rect::fromLTWH(rects[i].left + 10, rects[i].top + 10, rects[i].width(), rects[i].height())) << i;
    ASSERT_TRUE(made->headerId.has_value()) << i;
    EXPECT_NE(*made->headerId, *all[i]->headerId) << i;
    const auto* label = model().topLevelElements.find(*made->headerId);
    ASSERT_TRUE(label) << "the copy's label is shown";
    EXPECT_EQ(label->ptr->dmDataViewId(), copy.id) << i;
  }
  EXPECT_EQ(editor->state().selectedElementIds().size(), 4u) << "the copies are selected";
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements"), 8);

  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return values().size() == 2 && testing::editorIdle(editor); }));
  settle();
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements"), 4);
  EXPECT_TRUE(model().dmDataViewsToDelete.contains(copy.id)) << "its view waits to be deleted";
  send([&] { window->requestRedo(); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return values().size() == 4 && testing::editorIdle(editor); }));
  settle();
  EXPECT_FALSE(model().dmDataViewsToDelete.contains(copy.id));
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_elements"), 8);
}

// A duplicated data row's rules have formula artifacts of their own: the copy's rule names the formula copied for
// it, the original's keeps its own.
TEST_F(TemplateFormatDataRowRecordsTest, ADuplicatedDataRowsRulesHaveFormulasOfTheirOwn) {
  const DMDataView view = createRow();
  ASSERT_EQ(values().size(), 2u);
  ConditionalFormattingRule rule;
  rule.id = "F";
  rule.type = ConditionalFormattingRuleType::formula;
  rule.formula = "=$value > 1";
  rule.formulaArtifactCoordinateId = Tsid(7001);
  ConditionalFormattingRuleSet rules;
  rules.rules = {rule};
  CellElement ruled = *values()[0];
  ruled.metadata = rules.writeToMetadata(ruled.metadata);
  auto shown = std::make_shared<const FormatBlocModel>(
      model().replaceTemplateElement(std::make_shared<const CellElement>(ruled)));
  send([&] { editor->add<LvShow>(shown); });
  std::vector<Tsid> copied;
  formulaService->onCloneFormula = [&](Tsid id, std::map<Tsid, Tsid>) {
    copied.push_back(id);
    flows::ArtifactCoordinateDto coordinate(Tsid(7002), "flows", "formula", "/");
    coordinate.id = Tsid(7002);
    return Future<flows::FormulaDto>::value(
        flows::FormulaDto{Tsid(7002), "Formula", "=$value > 1", Tsid(1), {}, "ACTIVE", coordinate, {}});
  };
  send([&] { editor->add<selection::ChangeSelectedElement>(ruled.id); });
  settle();
  send([&] { editor->add<SelectAllDataRow>(); });
  settle();
  ASSERT_EQ(editor->state().dataRowSelected().size(), 2u);

  send([&] { editor->add<DuplicateDMDataRow>(dataSource, view); });
  ASSERT_TRUE(pumpUntil([&] { return values().size() == 4; }));
  settle();
  EXPECT_EQ(copied, std::vector<Tsid>{Tsid(7001)}) << "one formula copied, the ruled cell's";
  auto ruleOf = [](const CellElement& cell) {
    auto read = ConditionalFormattingRuleSet::fromMetadata(cell.metadata, cell.id.toDecimal());
    return read && read->rules.size() == 1 ? read->rules[0].formulaArtifactCoordinateId : std::nullopt;
  };
  const auto all = values();
  EXPECT_EQ(ruleOf(*all[0]), Tsid(7001));
  EXPECT_EQ(ruleOf(*all[2]), Tsid(7002)) << "the copy's rule names its own formula";
  EXPECT_EQ(ruleOf(*all[3]), std::nullopt);
}

// The duplicate shortcut and button send DuplicateTextBox: with a whole data row selected that is the data row's
// duplicate, not free copies of its bound cells (which would be left out).
TEST_F(TemplateFormatDataRowRecordsTest, DuplicatingAWholeDataRowCopiesItAsADataRow) {
  const DMDataView view = createRow();
  const auto originals = values();
  ASSERT_EQ(originals.size(), 2u);
  send([&] { editor->add<selection::ChangeSelectedElement>(originals[0]->id); });
  settle();
  send([&] { editor->add<SelectAllDataRow>(); });
  settle();
  ASSERT_EQ(editor->state().dataRowSelected().size(), 2u);

  send([&] { editor->add<DuplicateTextBox>(); });
  ASSERT_TRUE(pumpUntil([&] { return values().size() == 4; }));
  settle();
  ASSERT_EQ(model().templateDocument.dmDataViews.size(), 2u);
  const DMDataView copy = model().templateDocument.dmDataViews.values()[1];
  EXPECT_NE(copy.id, view.id);
  const auto all = values();
  EXPECT_EQ(all[2]->dataViewDetails->dmDataViewId, copy.id);
  EXPECT_EQ(all[3]->dataViewDetails->dmDataViewId, copy.id);
  EXPECT_EQ(message(), "") << "nothing was left out";
  EXPECT_EQ(window->changeStack().undoQueue().size(), 2u) << "the creation and the duplicate";
}

TEST_F(TemplateFormatDataRowRecordsTest, RemovingOneCellDropsItsColumnWithinWhatWasConfirmed) {
  const DMDataView view = createRow();
  auto live = model().getDataViewByDMDataViewId(view.id);
  ASSERT_TRUE(live);
  const auto cells = values();
  ASSERT_EQ(cells.size(), 2u);
  const Tsid goalsCell = cells[1]->id;
  ASSERT_EQ(cells[1]->dataViewDetails->dataViewColumnId, goalsColumn);
  const auto before = storedRows();
  const auto entriesBefore = window->changeStack().undoQueue().size();

  // A scope that does not cover the column drop is refused: nothing changes.
  send([&] { editor->add<RemoveIndividualCell>(goalsCell, RemovalScope{}); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return !message().empty(); }));
  EXPECT_EQ(message(), "An error occurred in the intended operation.");
  EXPECT_EQ(storedRows(), before);
  EXPECT_EQ(liveColumns(live), (std::vector<Tsid>{playerName, goalsColumn}));
  send([&] { editor->add<ClearSnackbarMessage>(); });

  // No formula reads the column: it goes from the view with its cell and label, and comes back with undo.
  send([&] { editor->add<RemoveIndividualCell>(goalsCell); });
  ASSERT_TRUE(pumpUntil([&] { return values().size() == 1; }));
  settle();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(answers.asked, 0u) << "nothing to warn about";
  EXPECT_EQ(values()[0]->dataViewDetails->dataViewColumnId, playerName);
  EXPECT_EQ(*model().templateDocument.dmDataViews.find(view.id)->selectedColumns.find(players),
            std::vector<Tsid>{playerName});
  EXPECT_EQ(liveColumns(model().getDataViewByDMDataViewId(view.id)), std::vector<Tsid>{playerName});
  EXPECT_EQ(window->changeStack().undoQueue().size(), entriesBefore + 1);
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntilOutcome([&] { return values().size() == 2 && testing::editorIdle(editor); }));
  settle();
  EXPECT_EQ(liveColumns(model().getDataViewByDMDataViewId(view.id)), (std::vector<Tsid>{playerName, goalsColumn}));
}

}  // namespace
}  // namespace veltra::document_manager
