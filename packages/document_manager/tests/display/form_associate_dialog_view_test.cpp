// Relating rows to a form's record through the "Search" control under a related table: the dialog marks what is
// linked, applying unlinks and links as the marks changed, cancelling changes nothing, and a table of at most one
// row keeps one mark. Over the real encrypted file: what is saved is what the marks said.

#include <gtkmm/treeview.h>

#include "form_page_fixture.h"
#include "veltra/document_manager/form_document/widgets/associate_dialog.h"

namespace veltra::document_manager {
namespace {

// Ana (of FC) holds contract "2025"; "Free1" and "Free2" belong to nobody; SC is a second club.
class FormAssociateViewTest : public FormPageViewTest {
 protected:
  FormAssociateViewTest() {
    addRow(contracts, {{termColumn, DynamicValue(std::string("Free1"))}});
    addRow(contracts, {{termColumn, DynamicValue(std::string("Free2"))}});
    club("SC");
  }
  AssociateButton* searchOf(Tsid table) {
    auto* view = tableViewOf(table);
    return view ? view->associateButton() : nullptr;
  }
  // The text of `column`'s cell of a row, as the related table stores it.
  std::string cellOf(const rsd::RowPtr& row, Tsid column) {
    auto cell = cellOfColumn(*row, column);
    if (!cell) return {};
    const ds::CellValue value = cell->value();
    const auto* shown = std::get_if<DynamicValue>(&value);
    return shown && shown->is<std::string>() ? shown->get<std::string>() : std::string();
  }
  std::vector<std::string> shownTerms(Tsid table, Tsid column) {
    std::vector<std::string> out;
    auto* view = tableViewOf(table);
    if (!view) return out;
    for (const auto& row : view->tableBloc()->state().rows.value_or(std::vector<ds::DataViewTableRowPtr>{}))
      out.push_back(cellOf(row, column));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Once the table has settled (a rebuilt footer makes a new control), its control pressed.
  RecordSelectionDialog* openSearch(Tsid table) {
    calm();
    auto* search = searchOf(table);
    if (!search) return nullptr;
    fpt::click(*search);
    RecordSelectionDialog* dialog = search->dialog();
    if (!dialog || !until([&] { return dialog->rowsState().kind == RecordRowsState::Kind::loaded; })) return nullptr;
    calm();
    return dialog;
  }
  std::size_t rowNamed(RecordSelectionDialog& d, Tsid column, const std::string& text) {
    const auto& rows = d.shownRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (cellOf(rows[i], column) == text) return i;
    ADD_FAILURE() << "no row " << text;
    return 0;
  }
  std::vector<std::string> ticked(RecordSelectionDialog& d, Tsid column) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < d.shownRows().size(); ++i)
      if (d.rowTicked(i)) out.push_back(cellOf(d.shownRows()[i], column));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::int64_t saved(const std::string& where) {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(contracts) + " WHERE " + where);
  }
  std::string anaKey() {
    return "(SELECT column_" + idColumnOf(players).toDecimal() + " FROM " + persistence::dynamicTableName(players) +
           " WHERE " + sqlColumn(players, "player") + " = 'Ana')";
  }
};

TEST_F(FormAssociateViewTest, MarksShowTheLinkedRowsAndApplyingUnlinksThenLinksWhatChanged) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return tableViewOf(contracts) != nullptr; }));
  ASSERT_EQ(tableViewOf(contracts)->tableBloc()->state().mode, TableElementMode::associateAndInsert);
  // Read: nothing to relate.
  EXPECT_EQ(searchOf(contracts), nullptr);
  EXPECT_EQ(searchOf(clubs), nullptr);

  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return searchOf(contracts) && searchOf(clubs); }));
  EXPECT_TRUE(fpt::showsText(*searchOf(contracts), "Search"));
  calm();
  grab("form_associate_footer.png");

  // Opened: the related table's rows, the linked one marked, the dialog named after the table.
  RecordSelectionDialog* dialog = openSearch(contracts);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(fpt::showsText(dialog->window(), "Choose Contracts"));
  EXPECT_FALSE(dialog->selection().singleSelection());
  ASSERT_EQ(dialog->shownRows().size(), 3u) << "every contract: linked, free";
  EXPECT_EQ(ticked(*dialog, termColumn), std::vector<std::string>{"2025"});
  grabWidget(dialog->window(), "form_associate_dialog.png");

  // Applied unchanged: the table keeps its row.
  auto applied = dialog->result();
  dialog->apply();
  ASSERT_TRUE(until([&] { return applied.isCompleted(); }));
  calm();
  EXPECT_EQ(shownTerms(contracts, termColumn), std::vector<std::string>{"2025"});
  EXPECT_TRUE(tableViewOf(contracts)->tableBloc()->errors().empty());

  // Cancelled after changing the marks: nothing changes.
  dialog = openSearch(contracts);
  ASSERT_NE(dialog, nullptr);
  dialog->toggleRow(rowNamed(*dialog, termColumn, "Free1"));
  auto cancelled = dialog->result();
  dialog->cancel();
  ASSERT_TRUE(until([&] { return cancelled.isCompleted(); }));
  calm();
  EXPECT_EQ(shownTerms(contracts, termColumn), std::vector<std::string>{"2025"});

  // One unmarked, two marked: the table shows the two.
  dialog = openSearch(contracts);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ticked(*dialog, termColumn), std::vector<std::string>{"2025"}) << "the cancelled mark is gone";
  dialog->toggleRow(rowNamed(*dialog, termColumn, "2025"));
  dialog->toggleRow(rowNamed(*dialog, termColumn, "Free1"));
  dialog->toggleRow(rowNamed(*dialog, termColumn, "Free2"));
  dialog->apply();
  ASSERT_TRUE(until([&] { return shownTerms(contracts, termColumn) == std::vector<std::string>{"Free1", "Free2"}; }));
  EXPECT_TRUE(tableViewOf(contracts)->tableBloc()->errors().empty());

  // A single club: marking SC takes the mark off FC.
  dialog = openSearch(clubs);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->selection().singleSelection());
  EXPECT_EQ(ticked(*dialog, clubName), std::vector<std::string>{"FC"});
  dialog->toggleRow(rowNamed(*dialog, clubName, "SC"));
  EXPECT_EQ(ticked(*dialog, clubName), std::vector<std::string>{"SC"});
  dialog->apply();
  ASSERT_TRUE(until([&] { return shownTerms(clubs, clubName) == std::vector<std::string>{"SC"}; }));

  // Nothing is written before the save; saved, the file holds what the marks said.
  EXPECT_EQ(saved(sqlColumn(contracts, "term") + " = '2025' AND column_" + playerKey.toDecimal() + " IS NOT NULL"), 1);
  form->add<EndRecordWrite>();
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));
  EXPECT_EQ(saved("column_" + playerKey.toDecimal() + " = " + anaKey()), 2);
  EXPECT_EQ(saved(sqlColumn(contracts, "term") + " IN ('Free1', 'Free2') AND column_" + playerKey.toDecimal() + " = " +
                  anaKey()),
            2);
  EXPECT_EQ(saved(sqlColumn(contracts, "term") + " = '2025' AND column_" + playerKey.toDecimal() + " IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(players) + " p JOIN " +
                  persistence::dynamicTableName(clubs) + " c ON p.column_" + clubKey.toDecimal() + " = c.column_" +
                  idColumnOf(clubs).toDecimal() + " WHERE c." + sqlColumn(clubs, "club") + " = 'SC'"),
            1);
  // Read again: no control.
  ASSERT_TRUE(until([&] { return tableViewOf(contracts) && !searchOf(contracts); }));
}

TEST_F(FormAssociateViewTest, WhatApplyingSendsIsTheDifferenceOfTheMarksByRowId) {
  open(FormMode::presentation);
  show();
  platform::async::Loop::Scope scope(host.loop);
  form->add<StartEditRecord>();
  ASSERT_TRUE(until([&] { return searchOf(contracts) != nullptr; }));
  RecordSelectionDialog* dialog = openSearch(contracts);
  ASSERT_NE(dialog, nullptr);
  std::map<std::string, rsd::RowPtr> byTerm;
  for (const auto& row : dialog->rowsState().rows) byTerm[cellOf(row, termColumn)] = row;
  ASSERT_EQ(byTerm.size(), 3u);
  // A row fetched again is another object with the same id.
  auto again = [&](const std::string& term) {
    auto row = std::static_pointer_cast<ds::DataViewTableRow>(byTerm.at(term));
    return rsd::RowPtr(row, row.get());
  };
  struct Case {
    std::vector<std::string> selected, initial, link, unlink;
  };
  const std::vector<Case> cases = {
      {{"2025"}, {"2025"}, {}, {}},
      {{}, {}, {}, {}},
      {{"Free1", "Free1"}, {}, {"Free1"}, {}},
      {{}, {"2025", "Free1"}, {}, {"2025", "Free1"}},
      {{"Free2", "2025"}, {"2025", "Free1"}, {"Free2"}, {"Free1"}},
  };
  auto terms = [&](const std::vector<ds::DataViewTableRowPtr>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(cellOf(r, termColumn));
    return out;
  };
  for (const auto& c : cases) {
    rsd::Rows selected, initial;
    for (const auto& t : c.selected) selected.push_back(again(t));
    for (const auto& t : c.initial) initial.push_back(byTerm.at(t));
    const auto changes = associateChanges(selected, initial);
    EXPECT_EQ(terms(changes.rowsToLink), c.link) << ::testing::PrintToString(c.selected);
    EXPECT_EQ(terms(changes.rowsToUnlink), c.unlink) << ::testing::PrintToString(c.initial);
  }
  dialog->cancel();
  calm();

  EXPECT_EQ(associateSubtitle("Clubes", true), "Escolher Clubes");
  // A table whose rows cannot be chosen, a read record or a laid-out form: no control.
  TableState table = tableViewOf(contracts)->tableBloc()->state();
  FormState shown = form->state();
  EXPECT_TRUE(offersAssociation(table, shown));
  for (int i = 0; i < 4; ++i) {
    TableState t = table;
    FormState f = shown;
    if (i == 0) t.mode = TableElementMode::insert;
    if (i == 1) f.recordMode = RecordMode::view;
    if (i == 2) f.mode = FormMode::formatting;
    if (i == 3) t.unselectedParentTableNames = {"Players2"};
    EXPECT_FALSE(offersAssociation(t, f)) << i;
  }
}

}  // namespace
}  // namespace veltra::document_manager
