// Removals asked for from the editor's menus, on a real encrypted file with user-defined tables: a data-view table
// whose removal leaves another table of its view unreachable names that table and asks first (declined: nothing
// goes; confirmed: both go, and come back together with undo); a data-row cell takes its column out of the data
// row once checked; what is no data-row cell is refused and nothing is sent.

#include <gtest/gtest.h>

#include "template_format_live_view_fixture.h"

namespace veltra::document_manager {
namespace {

using namespace live_testing;

class TemplateFormatDeleteEntriesTest : public LiveViewEditorTest {
 protected:
  Tsid create(DataViewDisplayType display, std::vector<Tsid> tables, std::vector<std::vector<Tsid>> columns) {
    EXPECT_TRUE(pumpUntil([&] { return editor->state().isFormatting(); }));
    auto e = std::make_shared<CreateDMDataView>();
    e->dataSource = dataSource;
    e->displayType = display;
    e->position = {40, 60};
    for (std::size_t t = 0; t < tables.size(); ++t) {
      std::vector<lvds::DataSourceColumnPtr> picked;
      for (Tsid c : columns[t]) picked.push_back(columnOf(tables[t], c));
      e->selectedColumns.emplace_back(tableNamed(tables[t]), std::move(picked));
    }
    send([&] { editor->add(std::static_pointer_cast<const TemplateFormatEvent>(e)); });
    EXPECT_TRUE(pumpUntil([&] { return !model().topLevelElements.empty() || !message().empty(); }));
    settle();
    window->changeStack().clear();
    return model().templateDocument.dmDataViews.keys().at(0);
  }
  std::vector<const TableElement*> tables() {
    std::vector<const TableElement*> out;
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::table) out.push_back(static_cast<const TableElement*>(e.ptr.get()));
    return out;
  }
  const TableElement* tableOf(Tsid source) {
    for (const auto* t : tables())
      if (t->sourceTableId == std::optional<Tsid>(source)) return t;
    return nullptr;
  }
  template <class F>
  bool ask(F start) {
    std::optional<Future<bool>> result;
    send([&] { result = start(); });
    EXPECT_TRUE(pumpUntil([&] { return result->isCompleted(); }));
    settle();
    return result->result();
  }
  std::vector<OrphanedTablesQuestion> questions;
  TemplateFormatBloc::ConfirmOrphanedTables answering(bool yes) {
    return [this, yes](const OrphanedTablesQuestion& q) {
      questions.push_back(q);
      return Future<bool>::value(yes);
    };
  }
};

TEST_F(TemplateFormatDeleteEntriesTest, ATableThatOrphansAnotherAsksFirstAndBothGoTogether) {
  create(DataViewDisplayType::list, {players, clubs}, {{playerName}, {clubName}});
  ASSERT_EQ(tables().size(), 2u);
  const Tsid playersTable = tableOf(players)->id, clubsTable = tableOf(clubs)->id;
  const auto before = storedRows();

  // The clubs are reached through the players: removing the players' table leaves the clubs' table unreachable.
  EXPECT_FALSE(ask([&] { return editor->confirmAndRemoveDataViewTable(playersTable, answering(false)); }));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Remove table");
  EXPECT_EQ(questions[0].message,
            "By removing this table, you are also removing the following tables:\n\n• " + *tableOf(clubs)->sourceTableName);
  EXPECT_EQ(questions[0].confirmLabel, "Confirm");
  EXPECT_EQ(tables().size(), 2u);
  EXPECT_EQ(storedRows(), before);
  EXPECT_FALSE(window->changeStack().canUndo());

  EXPECT_TRUE(ask([&] { return editor->confirmAndRemoveDataViewTable(playersTable, answering(true)); }));
  ASSERT_TRUE(pumpUntil([&] { return tables().empty(); }));
  settle();
  EXPECT_EQ(answers.asked, 0u) << "no formula reads them";
  const auto removed = storedRows();
  send([&] { window->requestUndo(); });
  ASSERT_TRUE(pumpUntil([&] { return tables().size() == 2; }));
  settle();
  EXPECT_TRUE(tableOf(players) && tableOf(players)->id == playersTable);
  EXPECT_TRUE(tableOf(clubs) && tableOf(clubs)->id == clubsTable);

  // The clubs' table orphans nothing: it goes without a question.
  questions.clear();
  EXPECT_TRUE(ask([&] { return editor->confirmAndRemoveDataViewTable(clubsTable, answering(false)); }));
  ASSERT_TRUE(pumpUntil([&] { return tables().size() == 1; }));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(tables()[0]->id, playersTable);
  EXPECT_NE(storedRows(), removed);
}

TEST_F(TemplateFormatDeleteEntriesTest, ADataRowCellTakesItsColumnOutOnceChecked) {
  const Tsid view = create(DataViewDisplayType::entry, {players}, {{playerName, goalsColumn}});
  auto cellOf = [&](Tsid column) -> const CellElement* {
    for (const auto& e : model().topLevelElements.values())
      if (e.ptr && e->kind() == ElementKind::cell) {
        const auto& c = static_cast<const CellElement&>(*e.ptr);
        if (c.dataViewDetails && !c.dataViewDetails->isHeader && c.dataViewDetails->dataViewColumnId == column) return &c;
      }
    return nullptr;
  };
  ASSERT_TRUE(cellOf(goalsColumn));
  const auto before = storedRows();
  struct Case {
    const char* what;
    Tsid cell;
    bool sent;
  };
  const Case cases[] = {
      {"no element", Tsid(424242), false},
      {"the goals' value", cellOf(goalsColumn)->id, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask([&] { return editor->confirmAndRemoveIndividualCell(c.cell); }), c.sent) << c.what;
    if (!c.sent) {
      EXPECT_EQ(storedRows(), before) << c.what;
      continue;
    }
    ASSERT_TRUE(pumpUntil([&] { return !cellOf(goalsColumn); })) << c.what;
    settle();
    const auto* dm = model().templateDocument.dmDataViews.find(view);
    ASSERT_TRUE(dm);
    EXPECT_EQ(*dm->selectedColumns.find(players), std::vector<Tsid>{playerName}) << c.what;
    send([&] { window->requestUndo(); });
    ASSERT_TRUE(pumpUntil([&] { return cellOf(goalsColumn) != nullptr; })) << c.what;
  }
}

}  // namespace
}  // namespace veltra::document_manager
