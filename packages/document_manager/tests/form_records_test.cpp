// The records of a form over user-defined tables of a real encrypted file: Contracts -> Players -> Clubs, the form's
// root table Players. Records are browsed, created through the rows of related tables, linked, saved in one
// transaction, cancelled without a trace, cloned and deleted; selections and cache keys follow the rules the form's
// tables rely on.

#include <gtest/gtest.h>

#include <veltra/persistence/data_sources/exceptions.h>

#include "data_view_fixture.h"
#include "logged_lines.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/document_manager/form_document/main/records.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;
using persistence::DynamicColumnType;

class FormRecordsTest : public fixture::DataViewTest {
 protected:
  FormRecordsTest() {
    fc = club("FC");
    ana = player("Ana", fc, 3);
    rui = player("Rui", fc, 7);
    eva = player("Eva", fc, 1);
    contract(ana, "2025");
  }
  ~FormRecordsTest() override {
    if (records) run([&] { return records->dispose(); });
    settle(std::chrono::milliseconds(200));
  }

  std::shared_ptr<Records> open(std::vector<Tsid> columns = {}) {
    if (columns.empty()) columns = {playerName, goalsColumn, clubName, termColumn};
    formView = view(columns);
    records = Records::create();
    run([&] { return records->init(formView, players); });
    return records;
  }
  std::string pathOf(Tsid table) {
    for (const auto& p : records->cache()->graph().vertices())
      if (p.tableId() == table) return p.id();
    ADD_FAILURE() << "no path of table " << table.toDecimal();
    return {};
  }
  static std::string text(const ds::DataViewTableRowPtr& row, Tsid column) {
    for (const auto& cell : row->cells())
      if (cell->columnId() == column) {
        auto v = cell->value();
        const auto* plain = std::get_if<DynamicValue>(&v);
        if (!plain || plain->isNull()) return "null";
        return plain->is<std::string>() ? plain->get<std::string>() : persistence::describe(*plain);
      }
    return "absent";
  }
  std::vector<std::string> rootNames() {
    std::vector<std::string> out;
    for (const auto& r : records->records()) out.push_back(text(r->rootTableRow(), playerName));
    return out;
  }
  std::int64_t rowsOf(Tsid table, const std::string& where = "1 = 1") {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(table) + " WHERE " + where);
  }
  std::string sqlIs(Tsid column, const std::string& value) {
    return "column_" + column.toDecimal() + " = '" + value + "'";
  }
  std::string sqlIs(Tsid column, Tsid id) { return "column_" + column.toDecimal() + " = " + id.toDecimal(); }
  // Each row of a query as one text, its cells joined by '|' ("null" for a null cell).
  std::vector<std::string> stored(const std::string& sql) {
    return run([&] {
      std::function<Future<std::vector<std::string>>(std::shared_ptr<persistence::DatabaseHandle>)> read =
          [sql](std::shared_ptr<persistence::DatabaseHandle> db) {
            return db->select(sql, {}).then([](persistence::SqlRows rows) {
              std::vector<std::string> out;
              for (const auto& row : rows.rows) {
                std::string line;
                for (std::size_t i = 0; i < row.values.size(); ++i) {
                  if (i) line += "|";
                  const auto& v = row.values[i];
                  if (const auto* t = std::get_if<std::string>(&v)) line += *t;
                  else if (const auto* n = std::get_if<std::int64_t>(&v)) line += std::to_string(*n);
                  else if (std::holds_alternative<std::nullptr_t>(v)) line += "null";
                  else line += "?";
                }
                out.push_back(std::move(line));
              }
              return out;
            });
          };
      return host.logged->select<std::vector<std::string>>(std::move(read));
    });
  }
  template <class F>
  void inLoop(F f) {
    run([&] {
      f();
      return Future<void>::value();
    });
  }
  Watched<bool> watchChanges() {
    return watch<bool>([&] { return records->valueChanges(); });
  }
  Watched<std::string> watchErrors() {
    return watch<std::string>([&] { return records->errors(); });
  }
  // The contracts typed into a record's contracts path, by their term.
  std::string typeContract(const std::string& term) {
    auto id = run([&] {
      return records->newRecord() ? records->newRecord()->updateOrCreateRowCell(termColumn, pathOf(contracts),
                                                                                 "placeholder", DynamicValue(term))
                                  : records->editRecord()->updateOrCreateRowCell(termColumn, pathOf(contracts),
                                                                                  "placeholder", DynamicValue(term));
    });
    EXPECT_TRUE(id.has_value());
    return id.value_or("");
  }

  Tsid fc, ana, rui, eva;
  dynamic_database_manager::DynamicTableDataViewPtr formView;
  std::shared_ptr<Records> records;
};

TEST_F(FormRecordsTest, NavigationStaysWithinTheRecordsAndAlwaysPublishes) {
  open();
  ASSERT_EQ(rootNames().size(), 3u);
  struct Step {
    NavigationOperation operation;
    std::int64_t index;
  };
  const std::vector<Step> steps{{NavigationOperation::previous, 0}, {NavigationOperation::next, 1},
                                {NavigationOperation::last, 2},     {NavigationOperation::next, 2},
                                {NavigationOperation::first, 0},    {NavigationOperation::next, 1}};
  auto indexes = watch<std::int64_t>([&] { return records->recordsIndexUpdated(); });
  for (const auto& s : steps) {
    inLoop([&] { records->navigateToRecord(s.operation); });
    EXPECT_EQ(records->currentIndex(), s.index) << toString(s.operation);
  }
  settle();
  EXPECT_EQ(indexes.values->size(), steps.size());
  // The current record follows the index; a row id of no record leaves it.
  const std::string second = records->records()[1]->recordKey();
  inLoop([&] {
    records->navigateToRecord(NavigationOperation::first);
    records->navigateToRecordByRowId(second);
  });
  EXPECT_EQ(records->currentIndex(), 1);
  inLoop([&] { records->navigateToRecordByRowId("{\"nobody\":1}"); });
  EXPECT_EQ(records->currentIndex(), 1);
  EXPECT_EQ(records->currentRecord(), records->records()[1]);
}

TEST_F(FormRecordsTest, AnEmptyRootTableGivesNoRecordAndNavigationStaysAtZero) {
  execute("DELETE FROM " + persistence::dynamicTableName(contracts));
  execute("DELETE FROM " + persistence::dynamicTableName(players));
  open();
  EXPECT_TRUE(records->records().empty());
  EXPECT_EQ(records->mode(), RecordMode::view);
  EXPECT_EQ(records->currentRecord(), nullptr);
  for (auto op : {NavigationOperation::last, NavigationOperation::previous, NavigationOperation::next}) {
    inLoop([&] { records->navigateToRecord(op); });
    EXPECT_EQ(records->currentIndex(), 0) << toString(op);
  }
  // Cancelling a new record with no records keeps the index at 0.
  run([&] { return records->createNewRecord(formView, players); });
  run([&] { return records->cancelRecordWrite(); });
  EXPECT_EQ(records->currentIndex(), 0);
  EXPECT_THROW(run([&] { return records->deleteCurrentRecord(); }), std::logic_error);
}

TEST_F(FormRecordsTest, ANewRecordTypedThroughItsTablesIsSavedInOneTransaction) {
  open();
  auto changes = watchChanges();
  inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
  run([&] { return records->createNewRecord(formView, players); });
  ASSERT_EQ(records->mode(), RecordMode::newRecord);
  auto record = records->newRecord();
  const std::string root = record->rootEntryId();
  EXPECT_FALSE(run([&] {
                 return record->updateOrCreateRowCell(playerName, root, record->recordKey(), DynamicValue("Zé"));
               }).has_value());
  const std::string first = typeContract("2026");
  const std::string second = typeContract("2027");
  EXPECT_NE(first, second);
  EXPECT_EQ(record->getLinkedRows(pathOf(contracts)).size(), 2u);
  // Nothing is stored before the save.
  EXPECT_EQ(rowsOf(players, sqlIs(playerName, "Zé")), 0);
  EXPECT_EQ(rowsOf(contracts), 1);
  run([&] { return records->saveCurrentRecord(); });
  settle();
  EXPECT_EQ(records->mode(), RecordMode::view);
  EXPECT_EQ(rootNames().size(), 4u);
  EXPECT_EQ(records->currentIndex(), 3);
  EXPECT_EQ(text(records->currentRecord()->rootTableRow(), playerName), "Zé");
  EXPECT_EQ(rowsOf(players, sqlIs(playerName, "Zé")), 1);
  // Both contracts point to the new player.
  const std::string zeId = "(SELECT column_" + idColumnOf(players).toDecimal() + " FROM " +
                           persistence::dynamicTableName(players) + " WHERE " + sqlIs(playerName, "Zé") + ")";
  EXPECT_EQ(rowsOf(contracts, "column_" + playerKey.toDecimal() + " = " + zeId), 2);
  ASSERT_FALSE(changes.values->empty());
  EXPECT_TRUE(changes.values->front());
  EXPECT_FALSE(changes.values->back());
}

TEST_F(FormRecordsTest, EmptyingEveryCellOfOneOfTwoRowsRemovesItButTheOnlyRowStays) {
  open({playerName, termColumn});
  run([&] { return records->createNewRecord(formView, players); });
  auto record = records->newRecord();
  const std::string path = pathOf(contracts);
  const std::string first = typeContract("2026");
  const std::string second = typeContract("2027");
  run([&] { return record->updateOrCreateRowCell(termColumn, path, second, DynamicValue("")); });
  ASSERT_EQ(record->getLinkedRows(path).size(), 1u);
  EXPECT_EQ(record->getLinkedRows(path).front()->rowId(), first);
  run([&] { return record->updateOrCreateRowCell(termColumn, path, first, DynamicValue("")); });
  EXPECT_EQ(record->getLinkedRows(path).size(), 1u);
  // An empty text counts as empty; a value that is not empty is removed from the empty columns again.
  EXPECT_EQ(record->emptyColumnsByRowId().at(first).count(termColumn), 1u);
  run([&] { return record->updateOrCreateRowCell(termColumn, path, first, DynamicValue("0")); });
  EXPECT_EQ(record->emptyColumnsByRowId().at(first).count(termColumn), 0u);
}

TEST_F(FormRecordsTest, DeletingARelatedRowByIdOffersTheSaveAndAnUnknownIdChangesNothing) {
  open({playerName, termColumn});
  inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
  run([&] { return records->startEditRecord(); });
  auto edit = records->editRecord();
  const std::string path = pathOf(contracts);
  auto stored = run([&] { return edit->getTableRelatedRows(path); });
  ASSERT_EQ(stored.size(), 1u);
  auto changes = watchChanges();
  run([&] { return edit->deleteDataTableRowById(path, "{\"nobody\":1}"); });
  settle();
  EXPECT_TRUE(changes.values->empty());
  EXPECT_EQ(edit->getLinkedRows(path).size(), 1u);
  run([&] { return edit->deleteDataTableRowById(path, stored.front()->rowId()); });
  settle();
  EXPECT_EQ(*changes.values, std::vector<bool>{true});
  EXPECT_TRUE(edit->getLinkedRows(path).empty());
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(contracts), 0);
}

TEST_F(FormRecordsTest, AViewEventOfAKindTheRecordDoesNotFollowIsReportedAsAFailure) {
  open({playerName, termColumn});
  run([&] { return records->createNewRecord(formView, players); });
  ASSERT_TRUE(records->newRecord());
  testing::LoggedLines severe(
      [](const platform::logging::LogRecord& r) {
        return r.loggerName == "NewRecord" && r.level == platform::logging::Level::SEVERE;
      },
      true);
  run([&] { return formView->setName("Renamed while writing"); });
  settle();
  const auto lines = severe.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines.front().find("Unsupported data view event type: DataViewUpdatedDataViewEvent("), std::string::npos)
      << lines.front();
  // The record still follows its rows afterwards.
  const std::string path = pathOf(contracts);
  typeContract("2030");
  EXPECT_EQ(records->newRecord()->getLinkedRows(path).size(), 1u);
}

TEST_F(FormRecordsTest, ACancelledNewRecordLeavesNothing) {
  open();
  inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
  run([&] { return records->createNewRecord(formView, players); });
  auto record = records->newRecord();
  run([&] { return record->updateOrCreateRowCell(playerName, record->rootEntryId(), record->recordKey(), DynamicValue("Zé")); });
  typeContract("2030");
  run([&] { return records->cancelRecordWrite(); });
  EXPECT_EQ(records->mode(), RecordMode::view);
  // The last existing record becomes current.
  EXPECT_EQ(records->currentIndex(), 2);
  EXPECT_EQ(rowsOf(players), 3);
  EXPECT_EQ(rowsOf(contracts), 1);
  // Loading again (a new filter) does not bring the dropped record back.
  run([&] { return records->init(formView, players); });
  EXPECT_EQ(rootNames().size(), 3u);
}

TEST_F(FormRecordsTest, ACancelledEditPutsBackTheRootValuesAndTheRelatedRows) {
  open();
  inLoop([&] { records->navigateToRecordByRowId(records->records()[0]->recordKey()); });
  const auto before = rootNames();
  const std::string anaKey = records->currentRecord()->recordKey();
  ASSERT_EQ(text(records->currentRecord()->rootTableRow(), playerName), "Ana");
  run([&] { return records->startEditRecord(); });
  auto edit = records->editRecord();
  const std::string path = pathOf(contracts);
  // The stored contract of Ana is read, then unlinked; a new one is typed; the root name changed.
  auto stored = run([&] { return edit->getTableRelatedRows(path); });
  ASSERT_EQ(stored.size(), 1u);
  run([&] { return edit->unlinkTableRow(path, stored); });
  typeContract("2031");
  run([&] { return edit->updateOrCreateRowCell(playerName, edit->rootEntryId(), anaKey, DynamicValue("Anabela")); });
  run([&] { return records->cancelRecordWrite(); });
  EXPECT_EQ(records->mode(), RecordMode::view);
  EXPECT_EQ(records->currentIndex(), 0);
  EXPECT_EQ(rootNames(), before);
  // A later save of the same record writes nothing of the cancelled edit.
  run([&] { return records->startEditRecord(); });
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(players, sqlIs(playerName, "Anabela")), 0);
  EXPECT_EQ(rowsOf(contracts), 1);
  EXPECT_EQ(rowsOf(contracts, sqlIs(playerKey, ana)), 1);
}

TEST_F(FormRecordsTest, LinkingReportsTheOneConflictAndLinksTheOthers) {
  Tsid free1 = addRow(contracts, {{termColumn, DynamicValue("F1")}});
  Tsid taken = contract(rui, "R1");
  Tsid free2 = addRow(contracts, {{termColumn, DynamicValue("F2")}});
  open({playerName, termColumn});
  inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
  run([&] { return records->startEditRecord(); });
  auto edit = records->editRecord();
  const std::string path = pathOf(contracts);
  auto candidates = run([&] { return edit->getTableRows(contracts); });
  std::vector<ds::DataViewTableRowPtr> chosen;
  for (Tsid id : {free1, taken, free2})
    for (const auto& r : candidates)
      if (r->rowId().find(id.toDecimal()) != std::string::npos) chosen.push_back(r);
  ASSERT_EQ(chosen.size(), 3u);
  auto errors = watchErrors();
  run([&] { return edit->linkTableRow(path, chosen); });
  settle();
  ASSERT_EQ(errors.values->size(), 1u);
  EXPECT_EQ(errors.values->front().rfind("Row ", 0), 0u) << errors.values->front();
  EXPECT_NE(errors.values->front().find("R1"), std::string::npos) << errors.values->front();
  EXPECT_NE(errors.values->front().find(" is already related to row "), std::string::npos);
  std::vector<std::string> linked;
  for (const auto& r : edit->getLinkedRows(path)) linked.push_back(text(r, termColumn));
  EXPECT_EQ(linked, (std::vector<std::string>{"F1", "F2"}));
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(contracts, sqlIs(playerKey, ana)), 2 + 1);
  EXPECT_EQ(rowsOf(contracts, sqlIs(playerKey, rui)), 1);
}

TEST_F(FormRecordsTest, CloneAndDeleteMoveTheIndexAsTheListChanges) {
  open();
  struct Case {
    std::string name;
    std::function<void()> act;
    std::vector<std::string> names;
    std::int64_t index;
  };
  const std::vector<Case> cases{
      {"clone the first", [&] {
         inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
         run([&] { return records->cloneCurrentRecord(); });
       }, {"Ana", "Rui", "Eva", "Ana"}, 3},
      {"delete the last", [&] { run([&] { return records->deleteCurrentRecord(); }); }, {"Ana", "Rui", "Eva"}, 2},
      {"delete the first", [&] {
         inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
         run([&] { return records->deleteCurrentRecord(); });
       }, {"Rui", "Eva"}, 0},
      {"delete the last of two", [&] {
         inLoop([&] { records->navigateToRecord(NavigationOperation::last); });
         run([&] { return records->deleteCurrentRecord(); });
       }, {"Rui"}, 0},
      {"delete the only one", [&] { run([&] { return records->deleteCurrentRecord(); }); }, {}, 0},
  };
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(rootNames(), c.names) << c.name;
    EXPECT_EQ(records->currentIndex(), c.index) << c.name;
    EXPECT_EQ(rowsOf(players), static_cast<std::int64_t>(c.names.size())) << c.name;
  }
  // Ana's contract went with her record.
  EXPECT_EQ(rowsOf(contracts, sqlIs(playerKey, ana)), 0);
}

TEST_F(FormRecordsTest, OperationsOutsideTheirModeAreRefused) {
  open();
  EXPECT_THROW(run([&] { return records->saveCurrentRecord(); }), std::logic_error);
  run([&] { return records->createNewRecord(formView, players); });
  for (const auto& [name, op] : std::vector<std::pair<std::string, std::function<Future<void>()>>>{
           {"create", [&] { return records->createNewRecord(formView, players); }},
           {"edit", [&] { return records->startEditRecord(); }},
           {"clone", [&] { return records->cloneCurrentRecord(); }},
           {"delete", [&] { return records->deleteCurrentRecord(); }}})
    EXPECT_THROW(run(op), std::logic_error) << name;
  EXPECT_EQ(records->mode(), RecordMode::newRecord);
}

TEST_F(FormRecordsTest, ADuplicateUniqueValueRefusesTheSaveAndKeepsTheTypedValues) {
  persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, DynamicColumnType::text,
                                       core::currentDateTime(), Tsid(1), true, true, "shirt", false, players, Tsid(1));
  const Tsid shirt = run([&] { return service->addColumn(c); }).id;
  execute("UPDATE " + persistence::dynamicTableName(players) + " SET column_" + shirt.toDecimal() + " = '10' WHERE " +
          sqlIs(idColumnOf(players), ana));
  open({playerName, shirt});
  run([&] { return records->createNewRecord(formView, players); });
  auto record = records->newRecord();
  run([&] { return record->updateOrCreateRowCell(playerName, record->rootEntryId(), record->recordKey(), DynamicValue("Zé")); });
  run([&] { return record->updateOrCreateRowCell(shirt, record->rootEntryId(), record->recordKey(), DynamicValue("10")); });
  EXPECT_THROW(run([&] { return records->saveCurrentRecord(); }), ds::UniqueConstraintViolationException);
  EXPECT_EQ(records->mode(), RecordMode::newRecord);
  EXPECT_EQ(text(records->currentRecord()->rootTableRow(), playerName), "Zé");
  EXPECT_EQ(rowsOf(players), 3);
  // Another number saves.
  run([&] { return record->updateOrCreateRowCell(shirt, record->rootEntryId(), record->recordKey(), DynamicValue("11")); });
  run([&] { return records->saveCurrentRecord(); });
  EXPECT_EQ(rowsOf(players, sqlIs(shirt, "11")), 1);
}

TEST_F(FormRecordsTest, ManyNewRelatedRowsAreWrittenTogetherOrNotAtAll) {
  persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, DynamicColumnType::text,
                                       core::currentDateTime(), Tsid(1), true, true, "code", false, contracts, Tsid(1));
  const Tsid code = run([&] { return service->addColumn(c); }).id;
  execute("UPDATE " + persistence::dynamicTableName(contracts) + " SET column_" + code.toDecimal() + " = 'X'");
  open({playerName, termColumn, code});
  run([&] { return records->createNewRecord(formView, players); });
  auto record = records->newRecord();
  run([&] { return record->updateOrCreateRowCell(playerName, record->rootEntryId(), record->recordKey(), DynamicValue("Zé")); });
  const std::string path = pathOf(contracts);
  // Rows of one table with and without a code, in no regular pattern, so that rows next to each other fill
  // different columns; the seventh repeats the stored contract's code.
  const std::vector<std::optional<std::string>> codes{std::nullopt, "A", "B", std::nullopt, std::nullopt, "C", "X",
                                                      std::nullopt, "D", std::nullopt, "E", "F"};
  std::vector<std::string> typed;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    typed.push_back(typeContract("T" + std::to_string(k)));
    if (codes[k]) run([&] { return record->updateOrCreateRowCell(code, path, typed.back(), DynamicValue(*codes[k])); });
  }
  const auto logsBefore = count("SELECT COUNT(*) FROM persistence__change_logs");
  const auto lastLog = count("SELECT COALESCE(MAX(id), 0) FROM persistence__change_logs");
  try {
    run([&] { return records->saveCurrentRecord(); });
    ADD_FAILURE() << "a repeated code was saved";
  } catch (const ds::UniqueConstraintViolationException& e) {
    EXPECT_EQ(e.columnId, code);
  }
  // Nothing of the record is stored, not even the rows before the refused one, and what was typed stays.
  EXPECT_EQ(records->mode(), RecordMode::newRecord);
  EXPECT_EQ(rowsOf(players), 3);
  EXPECT_EQ(rowsOf(contracts), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM persistence__change_logs"), logsBefore);
  auto linked = record->getLinkedRows(path);
  ASSERT_EQ(linked.size(), codes.size());
  for (std::size_t k = 0; k < codes.size(); ++k) {
    EXPECT_EQ(linked[k]->rowId(), typed[k]);
    EXPECT_EQ(text(linked[k], termColumn), "T" + std::to_string(k));
    EXPECT_EQ(text(linked[k], code), codes[k].value_or("null"));
  }
  EXPECT_EQ(text(records->currentRecord()->rootTableRow(), playerName), "Zé");

  run([&] { return record->updateOrCreateRowCell(code, path, typed[6], DynamicValue("G")); });
  run([&] { return records->saveCurrentRecord(); });
  settle();
  EXPECT_EQ(records->mode(), RecordMode::view);
  // Every contract points to the one new player, in the order typed (ids are handed out as rows are made), with
  // the columns each was given.
  const std::string zeId = "(SELECT column_" + idColumnOf(players).toDecimal() + " FROM " +
                           persistence::dynamicTableName(players) + " WHERE " + sqlIs(playerName, "Zé") + ")";
  const auto saved = stored("SELECT column_" + termColumn.toDecimal() + ", column_" + code.toDecimal() + " FROM " +
                            persistence::dynamicTableName(contracts) + " WHERE column_" + playerKey.toDecimal() +
                            " = " + zeId + " ORDER BY column_" + idColumnOf(contracts).toDecimal());
  std::vector<std::string> expected;
  for (std::size_t k = 0; k < codes.size(); ++k)
    expected.push_back("T" + std::to_string(k) + "|" + (k == 6 ? std::string("G") : codes[k].value_or("null")));
  EXPECT_EQ(saved, expected);
  // One change log a row, the player before its contracts, all stamped with one transaction.
  const auto logs = stored("SELECT kind, \"table\" FROM persistence__change_logs WHERE id > " +
                           std::to_string(lastLog) + " ORDER BY id");
  std::vector<std::string> expectedLogs{"INSERT|" + persistence::dynamicTableName(players)};
  for (std::size_t k = 0; k < codes.size(); ++k) expectedLogs.push_back("INSERT|" + persistence::dynamicTableName(contracts));
  EXPECT_EQ(logs, expectedLogs);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT transaction_id) FROM persistence__change_logs WHERE id > " +
                  std::to_string(lastLog) + " AND transaction_id IS NOT NULL AND version_hash IS NOT NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM persistence__change_logs WHERE id > " + std::to_string(lastLog) +
                  " AND transaction_id IS NULL"),
            0);
}

TEST_F(FormRecordsTest, AShownRecordsRelatedRowsFollowAnotherWritersNewRow) {
  open({playerName, termColumn});
  inLoop([&] { records->navigateToRecord(NavigationOperation::first); });
  auto record = records->currentRecord();
  auto shown = watch<RowEntries>([&] { return record->createTableRelatedRowsStream(pathOf(contracts)); });
  settle();
  ASSERT_FALSE(shown.values->empty());
  EXPECT_EQ(shown.values->back().size(), 1u);
  // Another window's insert, announced through the broker once it commits.
  persistence::DynamicTableValues t;
  const Tsid id(nextRowId++);
  t[contracts] = {{idColumnOf(contracts), DynamicValue(id)}, {termColumn, DynamicValue("2040")}, {playerKey, DynamicValue(ana)}};
  persistence::DynamicPrimaryKeys keys;
  keys[contracts][idColumnOf(contracts)] = id;
  persistence::DynamicTableRow row(t, std::nullopt, keys);
  dynamic_database_manager::JoinMetadata alone{{}, {contracts}};
  run([&] { return rowOperations->insertRow(row, alone); });
  EXPECT_TRUE(pumpUntil([&] { return !shown.values->empty() && shown.values->back().size() == 2u; }));
  cancel(shown);
}

// A new filter reads the records again: until the new list replaces them, the listed records keep a cache with their
// selections, so a table's row watch or cell selection arriving in the wait still finds them. Afterwards the new
// records have their own, and the replaced notice streams end.
TEST_F(FormRecordsTest, RecordsReadAgainKeepTheirCacheUntilTheNewListReplacesThem) {
  open();
  const auto old = records->records();
  ASSERT_EQ(old.size(), 3u);
  const std::string root = old.front()->rootEntry().id();
  // What a listed record finds when a stream of the replaced cache ends: its end runs inside the wait.
  auto listedWithoutSelections = [&] {
    const auto& now = records->records();
    if (std::find(now.begin(), now.end(), old.front()) == now.end()) return false;
    auto selections = old.front()->selectionsIfAny();
    return !selections || !selections->getSelectedRowId(old.front()->recordKey(), root);
  };
  bool oldEnded = false, oldSelectionsEnded = false;
  std::vector<std::string> atEnd;
  platform::async::StreamSubscription oldChanges, oldSelections;
  std::optional<Future<void>> reading;
  {
    platform::async::Loop::Scope scope(host.loop);
    oldChanges = records->valueChanges().listen([](bool) {}, {}, [&] {
      oldEnded = true;
      if (listedWithoutSelections()) atEnd.push_back("the save button's notices");
    });
    oldSelections = old.front()->selectionService().selectionStream(old.front()->recordKey()).listen(
        [](RecordSelections) {}, {}, [&] {
          oldSelectionsEnded = true;
          if (listedWithoutSelections()) atEnd.push_back("the record's selections");
        });
    reading = records->init(formView, players);
  }
  std::size_t steps = 0;
  std::vector<std::string> lost;
  ASSERT_TRUE(pumpUntil([&] {
    if (records->records().empty() || records->records().front() != old.front()) return true;
    ++steps;
    for (const auto& r : old) {
      auto selections = r->selectionsIfAny();
      if (!selections || !r->cache()->initialized() ||
          selections->getSelectedRowId(r->recordKey(), root) != std::optional<std::string>(r->recordKey()))
        lost.push_back(text(r->rootTableRow(), playerName));
    }
    return false;
  }));
  EXPECT_GT(steps, 0u);
  EXPECT_TRUE(lost.empty()) << lost.size() << " checks found a listed record without its selections, first "
                            << lost.front();
  run([&] { return std::move(*reading); });
  settle();
  ASSERT_EQ(records->records().size(), 3u);
  for (const auto& r : records->records()) {
    EXPECT_EQ(std::find(old.begin(), old.end(), r), old.end());
    EXPECT_EQ(r->selectionService().getSelectedRowId(r->recordKey(), root), std::optional<std::string>(r->recordKey()));
  }
  EXPECT_TRUE(oldEnded);
  EXPECT_TRUE(oldSelectionsEnded);
  EXPECT_EQ(atEnd, std::vector<std::string>{}) << "a listed record had no selections when these ended";
  // The new notice stream carries what is told from now on.
  auto changes = watchChanges();
  inLoop([&] { records->cache()->notifyValueChanges(true); });
  settle();
  EXPECT_EQ(*changes.values, std::vector<bool>{true});
}

// ---- selections and keys, without a file ----

TEST(FormSelectionsTest, SelectingARowClearsTheSameTableOnOtherPathsOnly) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  SelectionService s;
  const Tsid players(1), clubs(2);
  const std::string viaA = "none&" + Tsid(9).toString() + "/" + Tsid(5).toString() + "&" + players.toString();
  const std::string viaB = "none&" + Tsid(9).toString() + "/" + Tsid(6).toString() + "&" + players.toString();
  const std::string club = "none&" + Tsid(9).toString() + "/" + Tsid(7).toString() + "&" + clubs.toString();
  s.selectColumn("r1", viaA, core::Wrapped<Tsid>(Tsid(40)));
  s.selectRow("r1", viaA, players, core::Wrapped<std::string>(std::string("p1")));
  s.selectRow("r1", club, clubs, core::Wrapped<std::string>(std::string("c1")));
  s.selectRow("r2", viaA, players, core::Wrapped<std::string>(std::string("q1")));
  s.selectRow("r1", viaB, players, core::Wrapped<std::string>(std::string("p2")));
  const auto& all = s.currentSelection();
  EXPECT_EQ(all.at("r1").at(viaA), (RowSelection{Tsid(40), std::nullopt}));
  EXPECT_EQ(all.at("r1").at(viaB), (RowSelection{std::nullopt, std::string("p2")}));
  EXPECT_EQ(all.at("r1").at(club), (RowSelection{std::nullopt, std::string("c1")}));
  EXPECT_EQ(s.getSelectedRowId("r2", viaA), std::optional<std::string>("q1"));
  // A column choice keeps the row; no wrapper changes nothing; an explicit "no row" clears it.
  s.selectColumn("r1", viaB, core::Wrapped<Tsid>(Tsid(41)));
  s.selectColumn("r1", viaB, std::nullopt);
  EXPECT_EQ(s.currentSelection().at("r1").at(viaB), (RowSelection{Tsid(41), std::string("p2")}));
  s.selectRow("r1", viaB, players, core::Wrapped<std::string>());
  EXPECT_EQ(s.getSelectedRowId("r1", viaB), std::nullopt);
  loop.runUntilIdle();
}

TEST(FormSelectionsTest, APathsSelectionStreamGivesTheCurrentValueThenOnlyChanges) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  SelectionService s;
  s.selectRow("r", "none&A/x&B", Tsid(2), core::Wrapped<std::string>(std::string("b1")));
  std::vector<RowSelection> seen;
  auto sub = s.getSelectionStreamForTable("r", "none&A/x&B").listen([&](RowSelection v) { seen.push_back(v); });
  loop.runUntilIdle();
  s.selectRow("r", "none&A/y&C", Tsid(3), core::Wrapped<std::string>(std::string("c1")));  // another path
  s.selectRow("r", "none&A/x&B", Tsid(2), core::Wrapped<std::string>(std::string("b2")));
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<RowSelection>{{std::nullopt, std::string("b1")}, {std::nullopt, std::string("b2")}}));
  sub.cancel().ignore();
  s.dispose().ignore();
  loop.runUntilIdle();
}

TEST(FormSelectionsTest, ARecordsSelectionStreamCarriesThatRecordOnlyOnEveryChange) {
  platform::async::Loop loop;
  platform::async::Loop::Scope scope(loop);
  SelectionService s;
  const std::string path = "none&A/x&B";
  s.selectRow("r1", path, Tsid(2), core::Wrapped<std::string>(std::string("a1")));
  std::map<std::string, std::vector<RecordSelections>> seen;
  std::vector<platform::async::StreamSubscription> subs;
  for (const std::string key : {"r1", "r2", "none"})
    subs.push_back(s.selectionStream(key).listen([&seen, key](RecordSelections v) { seen[key].push_back(v); }));
  loop.runUntilIdle();
  // One change of each record, then one after a listener left.
  s.selectRow("r2", path, Tsid(2), core::Wrapped<std::string>(std::string("b1")));
  s.selectRow("r1", path, Tsid(2), core::Wrapped<std::string>(std::string("a2")));
  loop.runUntilIdle();
  subs[1].cancel().ignore();
  loop.runUntilIdle();
  s.selectColumn("r1", path, core::Wrapped<Tsid>(Tsid(40)));
  loop.runUntilIdle();
  const RecordSelections a1{{path, RowSelection{std::nullopt, std::string("a1")}}};
  const RecordSelections a2{{path, RowSelection{std::nullopt, std::string("a2")}}};
  const RecordSelections a2With40{{path, RowSelection{Tsid(40), std::string("a2")}}};
  const RecordSelections b1{{path, RowSelection{std::nullopt, std::string("b1")}}};
  EXPECT_EQ(seen["r1"], (std::vector<RecordSelections>{a1, a1, a2, a2With40}));
  EXPECT_EQ(seen["r2"], (std::vector<RecordSelections>{{}, b1, b1}));
  EXPECT_EQ(seen["none"], (std::vector<RecordSelections>(4, RecordSelections{})));
  s.dispose().ignore();
  loop.runUntilIdle();
  // After disposal a new listener gets the record's last selections and the stream ends.
  bool done = false;
  std::vector<RecordSelections> late;
  auto after = s.selectionStream("r1").listen([&](RecordSelections v) { late.push_back(v); }, nullptr,
                                               [&] { done = true; });
  loop.runUntilIdle();
  EXPECT_EQ(late, (std::vector<RecordSelections>{a2With40}));
  EXPECT_TRUE(done);
}

TEST(FormSelectionsTest, CacheKeysIgnoreTheOrderOfTheAncestors) {
  RowsCacheKey a{"p", {}};
  a.parentRowIds["x"] = "1";
  a.parentRowIds["y"] = std::nullopt;
  RowsCacheKey b{"p", {}};
  b.parentRowIds["y"] = std::nullopt;
  b.parentRowIds["x"] = "1";
  EXPECT_EQ(a, b);
  b.parentRowIds["y"] = "2";
  EXPECT_NE(a, b);
}

TEST(FormSelectionsTest, TheCacheRefusesReadsBeforeItIsInitialisedButIgnoresNotices) {
  RecordCache cache;
  EXPECT_THROW(cache.graph(), std::logic_error);
  EXPECT_THROW(cache.schemaGraph(), std::logic_error);
  EXPECT_THROW(cache.errors(), std::logic_error);
  EXPECT_THROW(cache.valueChanges(), std::logic_error);
  cache.notifyError("x");
  cache.notifyValueChanges(true);
  try {
    cache.graph();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), kGraphNotInitialized);
  }
}

}  // namespace
}  // namespace veltra::document_manager
