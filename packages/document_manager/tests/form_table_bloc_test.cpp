// The state container of one form table over user-defined tables of a real encrypted file (Contracts -> Players ->
// Clubs, root Players): the related rows of the shown record and when they scroll, selections kept per record,
// links, unlinks and deletes through the record being written, the column order shown at once and stored for this
// table only, and the root list that moves the form and follows its navigation.

#include <gtest/gtest.h>

#include <algorithm>

#include "data_view_fixture.h"
#include "veltra/document_manager/form_document/table/table_bloc.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;

class FormTableBlocTest : public fixture::DataViewTest {
 protected:
  FormTableBlocTest() {
    fc = club("FC");
    ana = player("Ana", fc, 3);
    rui = player("Rui", fc, 7);
    player("Eva", fc, 1);
    contract(ana, "2025");
    contract(ana, "2026");
    contract(rui, "R1");
    free = addRow(contracts, {{termColumn, DynamicValue("F1")}});
  }
  ~FormTableBlocTest() override {
    for (auto& t : tables) run([&] { return t->close(); });
    if (records) run([&] { return records->dispose(); });
    settle(std::chrono::milliseconds(200));
  }
  void open() {
    formView = view({playerName, goalsColumn, clubName, termColumn});
    records = Records::create();
    run([&] { return records->init(formView, players); });
    for (const auto& r : records->records())
      if (termOf(r->rootTableRow(), playerName) == "Ana") {
        inLoop([&] { records->navigateToRecordByRowId(r->recordKey()); });
      }
    ASSERT_EQ(termOf(records->currentRecord()->rootTableRow(), playerName), "Ana");
  }
  FormPathWithUI pathOf(Tsid table) {
    for (const auto& p : records->cache()->graph().vertices())
      if (p.tableId() == table) return FormPathWithUI{p, 0};
    ADD_FAILURE() << "no path of table " << table.toDecimal();
    return {};
  }
  TableBlocArgs argsFor(Tsid table) {
    TableBlocArgs a;
    a.records = records;
    a.recordKey = records->currentRecord()->recordKey();
    a.path = pathOf(table);
    a.mode = TableElementMode::associateAndInsert;
    a.formId = Tsid(77);
    a.updateFormTemplateUiConfigs = [this](Tsid id, FormUiConfigs c) {
      written.emplace_back(id, std::move(c));
      return Future<void>::value();
    };
    return a;
  }
  std::shared_ptr<TableBloc> make(std::function<std::shared_ptr<TableBloc>()> build) {
    std::shared_ptr<TableBloc> made;
    inLoop([&] { made = build(); });
    tables.push_back(made);
    settle();
    return made;
  }
  std::shared_ptr<TableBloc> tableOf(TableBlocArgs a) {
    return make([&] { return TableBloc::create(std::move(a)); });
  }
  template <class E, class... A>
  void send(const std::shared_ptr<TableBloc>& t, A&&... args) {
    // A handler's failure is reported to the zone its event came from.
    inLoop([&] {
      platform::async::runZoned(
          {}, [&] { t->add<E>(std::forward<A>(args)...); }, [this](std::exception_ptr) { ++reported; });
    });
  }
  template <class F>
  void inLoop(F f) {
    run([&] {
      f();
      return Future<void>::value();
    });
  }
  static std::string termOf(const ds::DataViewTableRowPtr& row, Tsid column) {
    for (const auto& cell : row->cells())
      if (cell->columnId() == column) {
        auto v = cell->value();
        const auto* plain = std::get_if<DynamicValue>(&v);
        if (!plain || plain->isNull()) return "null";
        return plain->is<std::string>() ? plain->get<std::string>() : persistence::describe(*plain);
      }
    return "absent";
  }
  std::vector<std::string> shownTerms(const TableState& s) {
    std::vector<std::string> out;
    for (const auto& r : s.rows.value_or(std::vector<ds::DataViewTableRowPtr>{})) out.push_back(termOf(r, termColumn));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::int64_t rowsOf(Tsid table, const std::string& where = "1 = 1") {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(table) + " WHERE " + where);
  }
  std::string ofPlayer(Tsid id) { return "column_" + playerKey.toDecimal() + " = " + id.toDecimal(); }

  Tsid fc, ana, rui, free;
  dynamic_database_manager::DynamicTableDataViewPtr formView;
  std::shared_ptr<Records> records;
  std::vector<std::shared_ptr<TableBloc>> tables;
  std::vector<std::pair<Tsid, FormUiConfigs>> written;
  int reported = 0;
};

// A state's row places are shared by its copies, yet two states compare by the places they hold: the container
// drops a state equal to the one it has, so rows read again unchanged must still equal, and moved rows must not.
TEST(TableRowsIndexesTest, CopiesShareTheirPlacesAndStatesCompareByWhatThePlacesHold) {
  using Places = TableRowsIndexes::Places;
  const TableRowsIndexes none;
  const TableRowsIndexes two(Places{{"a", 0}, {"b", 1}});
  struct Case {
    const char* name;
    TableRowsIndexes left, right;
    bool equal;
  };
  for (const Case& c : std::vector<Case>{
           {"none and none", none, TableRowsIndexes{}, true},
           {"none and an empty list", none, TableRowsIndexes(Places{}), false},
           {"a copy", two, two, true},
           {"the same places made again", two, TableRowsIndexes(Places{{"b", 1}, {"a", 0}}), true},
           {"the rows swapped", two, TableRowsIndexes(Places{{"a", 1}, {"b", 0}}), false},
           {"a row more", two, TableRowsIndexes(Places{{"a", 0}, {"b", 1}, {"c", 2}}), false},
       }) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.name;
    EXPECT_EQ(c.right == c.left, c.equal) << c.name;
  }
  const TableRowsIndexes copy = two;
  EXPECT_TRUE(copy.sameAs(two));
  EXPECT_FALSE(TableRowsIndexes(Places{{"a", 0}, {"b", 1}}).sameAs(two));
  EXPECT_FALSE(none);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->at("b"), 1);

  TableState shown, readAgain;
  shown.rowsIndexes = two;
  readAgain.rowsIndexes = TableRowsIndexes(Places{{"a", 0}, {"b", 1}});
  EXPECT_EQ(shown, readAgain);
  readAgain.rowsIndexes = TableRowsIndexes(Places{{"a", 1}, {"b", 0}});
  EXPECT_NE(shown, readAgain);
}

TEST_F(FormTableBlocTest, RelatedRowsScrollPastTheVisibleRowsAndSelectionsStayWithTheRecord) {
  open();
  auto contractsTable = tableOf(argsFor(contracts));
  EXPECT_EQ(contractsTable->state().rows, std::vector<ds::DataViewTableRowPtr>{});  // nothing before the watch
  struct Case {
    std::int64_t maxRows;
    bool scroll;
  };
  // Each watch replaces the one before on the same container.
  for (const Case& c : {Case{1, true}, Case{2, false}, Case{5, false}}) {
    send<table::WatchTableRows>(contractsTable, c.maxRows);
    settle();
    const auto& s = contractsTable->state();
    EXPECT_EQ(shownTerms(s), (std::vector<std::string>{"2025", "2026"})) << c.maxRows;
    EXPECT_EQ(s.scrollEnabled, c.scroll) << c.maxRows;
    ASSERT_TRUE(s.rowsIndexes);
    for (std::size_t i = 0; i < s.rows->size(); ++i) {
      EXPECT_EQ(s.rowsIndexes->at((*s.rows)[i]->rowId()), static_cast<std::int64_t>(i));
    }
    EXPECT_TRUE(s.unselectedParentTableNames.empty());
  }

  const std::string second = (*contractsTable->state().rows)[1]->rowId();
  send<table::SelectRowAndColumn>(contractsTable, core::Wrapped<std::string>(second), core::Wrapped<Tsid>(termColumn));
  settle();
  EXPECT_EQ(contractsTable->state().selectedRowId, second);
  EXPECT_EQ(contractsTable->state().selectedColumnId, termColumn);
  const std::string key = records->currentRecord()->recordKey();
  const std::string path = pathOf(contracts).path.id();
  EXPECT_EQ(records->currentRecord()->selectionService().getSelectedRowId(key, path), second);
  // A column cleared alone keeps the row, in the state and in the record's selections.
  send<table::SelectRowAndColumn>(contractsTable, std::nullopt, core::Wrapped<Tsid>());
  settle();
  EXPECT_EQ(contractsTable->state().selectedRowId, second);
  EXPECT_EQ(contractsTable->state().selectedColumnId, std::nullopt);
  EXPECT_EQ(records->currentRecord()->selectionService().getSelectedRowId(key, path), second);

  // The container that replaces this one (a new record version) starts from the record's selection.
  auto again = tableOf(argsFor(contracts));
  send<table::WatchTableRows>(again, 5);
  settle();
  EXPECT_EQ(again->state().selectedRowId, second);

  // In formatting nothing is watched or selected.
  auto a = argsFor(contracts);
  a.isFormatting = true;
  auto layout = tableOf(a);
  send<table::WatchTableRows>(layout, 5);
  send<table::SelectRowAndColumn>(layout, core::Wrapped<std::string>(second), std::nullopt);
  settle();
  EXPECT_FALSE(layout->state().isPresentation());
  EXPECT_EQ(layout->state().rows, std::nullopt);
  EXPECT_EQ(layout->state().selectedRowId, std::nullopt);
  EXPECT_TRUE(layout->errors().empty());
}

TEST_F(FormTableBlocTest, LinksUnlinksAndDeletesGoThroughTheRecordBeingWrittenAndAreSavedWithIt) {
  open();
  // Shown but not being written: the edit is refused and nothing changes.
  auto shown = tableOf(argsFor(contracts));
  send<table::WatchTableRows>(shown, 5);
  settle();
  send<table::DeleteRow>(shown, (*shown->state().rows)[0]->rowId());
  settle();
  ASSERT_EQ(shown->errors().size(), 1u);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(rowsOf(contracts, ofPlayer(ana)), 2);

  run([&] { return records->startEditRecord(); });
  auto edit = records->editRecord();
  auto contractsTable = tableOf(argsFor(contracts));
  send<table::WatchTableRows>(contractsTable, 5);
  settle();
  ASSERT_EQ(shownTerms(contractsTable->state()), (std::vector<std::string>{"2025", "2026"}));
  ds::DataViewTableRowPtr freeRow, y2025, y2026;
  for (const auto& r : run([&] { return edit->getTableRows(contracts); }))
    if (r->rowId().find(free.toDecimal()) != std::string::npos) freeRow = r;
  for (const auto& r : *contractsTable->state().rows) (termOf(r, termColumn) == "2025" ? y2025 : y2026) = r;
  ASSERT_TRUE(freeRow && y2025 && y2026);

  send<table::LinkDataTableRows>(contractsTable, std::vector<ds::DataViewTableRowPtr>{},
                          std::vector<ds::DataViewTableRowPtr>{});
  send<table::LinkDataTableRows>(contractsTable, std::vector{freeRow}, std::vector{y2025});
  send<table::DeleteRow>(contractsTable, y2026->rowId());
  settle();
  EXPECT_TRUE(contractsTable->errors().empty());
  EXPECT_EQ(shownTerms(contractsTable->state()), (std::vector<std::string>{"F1"}));
  // Nothing is stored before the record's save.
  EXPECT_EQ(rowsOf(contracts, ofPlayer(ana)), 2);
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(contracts, ofPlayer(ana)), 1);
  EXPECT_EQ(rowsOf(contracts, ofPlayer(ana) + " AND column_" + termColumn.toDecimal() + " = 'F1'"), 1);
  EXPECT_EQ(rowsOf(contracts, "column_" + termColumn.toDecimal() + " = '2026'"), 0);
  EXPECT_EQ(rowsOf(contracts, "column_" + termColumn.toDecimal() + " = '2025'"), 1);  // unlinked, not deleted
}

TEST_F(FormTableBlocTest, AColumnOrderIsShownAtOnceAndStoredForThisTableOnly) {
  open();
  const std::vector<Tsid> ids = {Tsid(11), Tsid(12), Tsid(13), Tsid(14)};
  auto indexesOf = [&](const core::OrderedMap<std::int64_t>& m) {
    std::vector<std::int64_t> out;
    for (Tsid id : ids) out.push_back(m.at(id));
    return out;
  };
  struct Case {
    const char* what;
    bool formatting;
    bool stored;
  };
  for (const Case& c : {Case{"presentation", false, true}, Case{"formatting", true, true},
                        Case{"transient form", true, false}}) {
    written.clear();
    reported = 0;
    auto a = argsFor(contracts);
    a.isFormatting = c.formatting;
    if (!c.stored) a.formId.reset();
    auto t = tableOf(a);
    // Two quick drags both apply, in order: the empty stored order numbers the given ids first.
    send<table::ReorderColumn>(t, Tsid(11), 0, 2, ids);
    send<table::ReorderColumn>(t, Tsid(14), 3, 0, std::vector<Tsid>{Tsid(12), Tsid(13), Tsid(11), Tsid(14)});
    settle();
    EXPECT_EQ(indexesOf(t->state().columnsIndexes), (std::vector<std::int64_t>{3, 1, 2, 0})) << c.what;
    if (!c.stored) {
      EXPECT_TRUE(written.empty()) << c.what;
      EXPECT_EQ(t->errors(), (std::vector<std::string>{kTransientFormUiConfigs, kTransientFormUiConfigs})) << c.what;
      EXPECT_EQ(reported, 2) << c.what;
      continue;
    }
    EXPECT_TRUE(t->errors().empty()) << c.what;
    ASSERT_EQ(written.size(), 2u) << c.what;
    FormUiConfigs expected;
    expected.columnsIndexes.put(contracts, t->state().columnsIndexes);
    EXPECT_EQ(written.back().first, Tsid(77));
    EXPECT_EQ(written.back().second, expected) << c.what;
    EXPECT_EQ(indexesOf(written.front().second.columnsIndexes.at(contracts)), (std::vector<std::int64_t>{2, 0, 1, 3}));
  }
}

TEST_F(FormTableBlocTest, TheRootListMovesTheFormAndFollowsItsNavigation) {
  open();
  auto rootList = make([&] {
    return TableBloc::root({}, records, pathOf(players));
  });
  settle();
  ASSERT_TRUE(rootList->state().rows);
  ASSERT_EQ(rootList->state().rows->size(), 3u);
  EXPECT_EQ(rootList->state().mode, TableElementMode::view);
  const std::string third = records->records()[2]->recordKey();
  EXPECT_EQ(rootList->state().rowsIndexes->at(third), 2);

  send<table::SelectRowAndColumn>(rootList, core::Wrapped<std::string>(third), std::nullopt);
  settle();
  EXPECT_EQ(records->currentIndex(), 2);
  EXPECT_EQ(rootList->state().selectedRowId, third);
  inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
  settle();
  EXPECT_EQ(rootList->state().selectedRowId, records->records()[0]->recordKey());

  // A root row is chosen by its id; none is refused and the form stays.
  send<table::SelectRowAndColumn>(rootList, core::Wrapped<std::string>(), std::nullopt);
  settle();
  EXPECT_EQ(rootList->errors().size(), 1u);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(records->currentIndex(), 0);

  // Deleting from the list deletes the current record, whatever row id it is given.
  const auto before = rowsOf(players);
  send<table::DeleteRow>(rootList, third);
  // The deletion runs through the records, the file and the list's own query: under load that takes longer than
  // one settle.
  for (int i = 0; i < 100 && (rowsOf(players) != before - 1 || rootList->state().rows->size() != 2u); ++i) settle();
  EXPECT_EQ(rowsOf(players), before - 1);
  EXPECT_EQ(rootList->state().rows->size(), 2u);
  EXPECT_EQ(rootList->state().rowsIndexes->count(third), 1u);  // the first record went, not the third
}

// The root list shows the values its rows hold now: a record saved here, and a record's row stored elsewhere (the
// synchronisation's notice), are each a new state of the list with the new name, though its rows are the same.
TEST_F(FormTableBlocTest, TheRootListShowsARecordSavedHereAndARowStoredElsewhere) {
  open();
  auto rootList = make([&] { return TableBloc::root({}, records, pathOf(players)); });
  settle();
  auto shownNames = [&] {
    std::set<std::string> names;
    for (const auto& row : rootList->state().rows.value_or(std::vector<ds::DataViewTableRowPtr>{}))
      names.insert(termOf(row, playerName));
    return names;
  };
  ASSERT_EQ(shownNames(), (std::set<std::string>{"Ana", "Rui", "Eva"}));

  auto revision = rootList->state().rowsRevision;
  run([&] { return records->startEditRecord(); });
  auto edited = records->currentRecord()->rootTableRow();
  run([&] { return edited->updateValue(playerName, DynamicValue("Ana Maria")); });
  run([&] { return records->saveCurrentRecord(); });
  for (int i = 0; i < 50 && rootList->state().rowsRevision == revision; ++i) settle();
  EXPECT_GT(rootList->state().rowsRevision, revision) << "saved here";
  EXPECT_EQ(shownNames(), (std::set<std::string>{"Ana Maria", "Rui", "Eva"}));

  inLoop([&] { source->watch(); });
  settle();
  revision = rootList->state().rowsRevision;
  execute("UPDATE " + persistence::dynamicTableName(players) + " SET " + sqlColumn(players, "player") +
          " = 'Rui Costa' WHERE " + sqlColumn(players, "id") + " = " + rui.toDecimal());
  run([&] {
    return source->onSyncEvent(persistence::TableUpdateEventData{
        persistence::dynamicTableName(players), dynamic_database_manager::kDynamicDatabaseModule,
        persistence::SchemaEntity::dynamicTableGenerated, persistence::TableUpdateAction::update,
        {{sqlColumn(players, "id"), rui}}, std::nullopt});
  });
  for (int i = 0; i < 50 && rootList->state().rowsRevision == revision; ++i) settle();
  EXPECT_GT(rootList->state().rowsRevision, revision) << "stored elsewhere";
  EXPECT_EQ(shownNames(), (std::set<std::string>{"Ana Maria", "Rui Costa", "Eva"}));
}

}  // namespace
}  // namespace veltra::document_manager
