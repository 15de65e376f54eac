// The state container of an open form over user-defined tables of a real encrypted file (Contracts -> Players ->
// Clubs, root Players): what the form page reads after opening, saving, refusing a save, reverting, deleting the last
// record, filtering, renaming and importing, and that record actions sent together run in the order sent.

#include <gtest/gtest.h>

#include <fstream>

#include <veltra/persistence/data_sources/filters/filter_builder.h>

#include "data_view_fixture.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/document_manager/form_document/cell/cell_bloc.h"
#include "veltra/document_manager/form_document/main/form_bloc.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"

namespace veltra::document_manager {
namespace {

namespace fixture = dynamic_database_manager::test_support;
using persistence::DynamicColumnType;

// The form services as far as the container uses them; names containing "refused" are not stored.
class RecordingFormService : public FormServicePrivate {
 public:
  Future<bool> updateFormName(Tsid, std::string name) override {
    asked.push_back(name);
    return Future<bool>::value(name.find("refused") == std::string::npos);
  }
  Stream<FormDataViewUpdate> dataViewUpdates() override { return updates.stream(); }
  Future<std::optional<ds::DataViewPtr>> updateFormTemplateDataView(ds::DataViewPtr, Tsid, Tsid,
                                                                     FormColumnsByTable) override {
    return Future<std::optional<ds::DataViewPtr>>::value(std::nullopt);
  }
  std::vector<std::string> asked;
  StreamController<FormDataViewUpdate> updates = StreamController<FormDataViewUpdate>::broadcast();
};

class FormBlocTest : public fixture::DataViewTest {
 protected:
  FormBlocTest() {
    fc = club("FC");
    player("Ana", fc, 3);
    player("Rui", fc, 7);
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, DynamicColumnType::text,
                                         core::currentDateTime(), Tsid(1), true, true, "shirt", false, players, Tsid(1));
    shirt = run([&] { return service->addColumn(c); }).id;
    execute("UPDATE " + persistence::dynamicTableName(players) + " SET column_" + shirt.toDecimal() +
            " = 'n' || column_" + goalsColumn.toDecimal());
  }
  ~FormBlocTest() override {
    if (bloc) run([&] { return bloc->close(); });
    settle(std::chrono::milliseconds(200));
  }
  void openForm(std::vector<Tsid> columns = {}) {
    if (columns.empty()) columns = {playerName, goalsColumn, shirt, termColumn};
    formView = view(columns);
    auto schema = run([&] { return formView->schemaGraph(); });
    FormBlocArgs a;
    a.formId = Tsid(4242);
    a.name = "Squad";
    a.dataView = formView;
    a.rootTableId = players;
    a.tableIds = {players, contracts, clubs};
    a.graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, players));
    FormBlocServices s;
    s.formService = formService;
    s.nameRequests = names.stream();
    s.importSessions = importer;
    run([&] {
      bloc = FormBloc::create(a, s);
      return Future<void>::value();
    });
    states = watch<FormState>([&] { return bloc->stream(); });
    ASSERT_TRUE(pumpUntil([&] { return !bloc->state().isLoadingRecords; }));
    settle();
  }
  template <class E, class... A>
  void send(A&&... args) {
    run([&] {
      bloc->add<E>(std::forward<A>(args)...);
      return Future<void>::value();
    });
  }
  void type(Tsid column, const std::string& value) {
    auto record = bloc->records()->newRecord() ? bloc->records()->newRecord() : bloc->records()->editRecord();
    ASSERT_TRUE(record);
    run([&] { return record->updateOrCreateRowCell(column, record->rootEntryId(), record->recordKey(), DynamicValue(value)); });
  }
  std::int64_t rowsOf(Tsid table, const std::string& where = "1 = 1") {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(table) + " WHERE " + where);
  }
  const FormState& now() const { return bloc->state(); }

  Tsid fc, shirt;
  dynamic_database_manager::DynamicTableDataViewPtr formView;
  std::shared_ptr<RecordingFormService> formService = std::make_shared<RecordingFormService>();
  StreamController<std::string> names = StreamController<std::string>::broadcast();
  GpsSessionsImport importer;
  std::shared_ptr<FormBloc> bloc;
  Watched<FormState> states;
};

TEST_F(FormBlocTest, OpeningShowsTheFirstRecordAndAnEmptyFormOpensANewOne) {
  openForm();
  EXPECT_EQ(now().recordMode, RecordMode::view);
  EXPECT_EQ(now().totalRecords, 2);
  EXPECT_EQ(now().currentFormRecordIndex, 0);
  ASSERT_TRUE(now().currentRecord);
  EXPECT_EQ(now().dmDataSource.mainTable, players);
  EXPECT_EQ(now().dmDataSource.numberOfTables, 3);
  run([&] { return bloc->close(); });
  bloc.reset();
  execute("DELETE FROM " + persistence::dynamicTableName(players));
  openForm();
  EXPECT_EQ(now().recordMode, RecordMode::newRecord);
  EXPECT_EQ(now().totalRecords, 0);
  EXPECT_FALSE(now().isLoadingRecords);
}

TEST_F(FormBlocTest, SavingANewRecordAndRefusingADuplicateNumber) {
  openForm();
  send<StartNewRecordCreation>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::newRecord; }));
  type(playerName, "Zé");
  type(shirt, "n3");  // Ana's
  ASSERT_TRUE(pumpUntil([&] { return now().saveButtonEnabled; }));
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const auto version = now().recordVersion;
    send<EndRecordWrite>();
    ASSERT_TRUE(pumpUntil([&] { return now().recordVersion == version + 1; })) << attempt;
    ASSERT_TRUE(now().errorMessage);
    EXPECT_NE(now().errorMessage->find("n3"), std::string::npos) << *now().errorMessage;
    EXPECT_EQ(now().recordMode, RecordMode::newRecord);
  }
  EXPECT_EQ(rowsOf(players), 2);
  // Nothing typed was lost: another number saves the same record.
  type(shirt, "n9");
  send<EndRecordWrite>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::view; }));
  EXPECT_EQ(now().totalRecords, 3);
  EXPECT_EQ(now().currentFormRecordIndex, 2);
  EXPECT_FALSE(now().saveButtonEnabled);
  EXPECT_EQ(rowsOf(players, "column_" + playerName.toDecimal() + " = 'Zé'"), 1);
}

TEST_F(FormBlocTest, RecordActionsSentTogetherRunInTheOrderSent) {
  openForm();
  send<StartNewRecordCreation>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::newRecord; }));
  type(playerName, "Zé");
  type(shirt, "n5");
  // The save must end before the next record is opened.
  run([&] {
    bloc->add<EndRecordWrite>();
    bloc->add<StartNewRecordCreation>();
    return Future<void>::value();
  });
  ASSERT_TRUE(pumpUntil([&] { return now().totalRecords == 3 && now().recordMode == RecordMode::newRecord; }));
  EXPECT_EQ(rowsOf(players), 3);
}

TEST_F(FormBlocTest, RevertingOpensAFreshRecordAndRaisesTheVersion) {
  openForm();
  send<StartNewRecordCreation>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::newRecord; }));
  const auto first = now().currentRecord;
  const auto version = now().recordVersion;
  send<RevertUnsavedChanges>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordVersion == version + 1; }));
  EXPECT_EQ(now().recordMode, RecordMode::newRecord);
  EXPECT_NE(now().currentRecord, first);
  // Editing: the typed name goes back.
  send<CancelRecordWrite>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::view; }));
  send<StartEditRecord>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::edit; }));
  type(playerName, "Renamed");
  send<RevertUnsavedChanges>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordVersion == version + 2; }));
  EXPECT_EQ(now().recordMode, RecordMode::edit);
  for (const auto& cell : now().currentRecord->rootTableRow()->cells()) {
    if (cell->columnId() == playerName) {
      EXPECT_NE(std::get<DynamicValue>(cell->value()), DynamicValue("Renamed"));
    }
  }
}

TEST_F(FormBlocTest, DeletingTheOnlyRecordOpensANewOne) {
  execute("DELETE FROM " + persistence::dynamicTableName(players) + " WHERE column_" + playerName.toDecimal() +
          " = 'Rui'");
  openForm();
  ASSERT_EQ(now().totalRecords, 1);
  send<DeleteCurrentRecord>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::newRecord; }));
  EXPECT_EQ(now().totalRecords, 0);
  EXPECT_EQ(rowsOf(players), 0);
}

TEST_F(FormBlocTest, AFilterRecountsAndTheSaveButtonStillFollowsChanges) {
  openForm();
  ds::BaseFilterExpressionBuilder b;
  auto filter = ds::AndFilterExpression::create(std::vector<ds::FilterExpressionPtr>{
      b.equals(playerName, ds::LiteralFilterValue::fromObject(ds::FilterRawValue(std::string("Rui"))))});
  send<UpdateDataViewFilter>(filter);
  ASSERT_TRUE(pumpUntil([&] { return now().totalRecords == 1; }));
  settle();
  send<StartEditRecord>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::edit; }));
  type(playerName, "Rui Costa");
  EXPECT_TRUE(pumpUntil([&] { return now().saveButtonEnabled; }));
}

TEST_F(FormBlocTest, RenamesAndDataViewUpdatesOfThisFormOnly) {
  openForm();
  struct Case {
    std::string requested;
    std::string shown;
  };
  for (const auto& c : std::vector<Case>{{"First team", "First team"}, {"refused name", "First team"}, {"B team", "B team"}}) {
    run([&] {
      names.add(c.requested);
      return Future<void>::value();
    });
    settle();
    EXPECT_EQ(now().name, c.shown) << c.requested;
  }
  EXPECT_EQ(formService->asked.size(), 3u);
  auto other = view({playerName});
  run([&] {
    formService->updates.add(FormDataViewUpdate{Tsid(1), other, nullptr, {}});
    return Future<void>::value();
  });
  settle();
  EXPECT_EQ(now().dataView, formView);
  run([&] {
    formService->updates.add(FormDataViewUpdate{Tsid(4242), other, nullptr, {}});
    return Future<void>::value();
  });
  ASSERT_TRUE(pumpUntil([&] { return now().dataView == other; }));
}

TEST_F(FormBlocTest, ImportingAFileSavesTheRecordAndAnObjectChangesNothing) {
  int imported = 0;
  importer = [&](PlayerSessionsCollection sessions, std::shared_ptr<const FormPathGraph>, std::vector<DataSourceRelation>,
                 ds::DataViewGraphRowPtr row) -> Future<GpsImportOutcome> {
    ++imported;
    auto root = rootTableRowOf(*row);
    return root->updateValue(playerName, DynamicValue(sessions.playerNames().at(0))).then([] {
      return GpsImportOutcome{};
    });
  };
  openForm();
  send<StartNewRecordCreation>();
  ASSERT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::newRecord; }));
  type(shirt, "n77");
  const auto dir = std::filesystem::path(this->dir.path());
  std::ofstream(dir / "object.json") << R"({"Player Name": "Rui 07"})";
  send<ImportJsonData>(dir / "object.json");
  settle();
  EXPECT_EQ(imported, 0);
  EXPECT_EQ(now().recordMode, RecordMode::newRecord);
  std::ofstream(dir / "broken.json") << "[{";
  const auto version = now().recordVersion;
  send<ImportJsonData>(dir / "broken.json");
  ASSERT_TRUE(pumpUntil([&] { return now().recordVersion == version + 1; }));
  EXPECT_EQ(now().errorMessage->rfind(kGpsImportErrorPrefix, 0), 0u) << *now().errorMessage;
  EXPECT_EQ(rowsOf(players), 2);
}

// ---- one cell of the form: what it writes into the record being written -----------------------------------------

TEST(FormCellLists, AListLeftWithoutAnyValueIsWrittenAsNone) {
  using L = DynamicList;
  const DynamicValue none;
  struct Case {
    const char* name;
    L list;
    DynamicValue written;
  };
  const std::vector<Case> cases{
      {"values", L{DynamicValue("A"), none}, DynamicValue(L{DynamicValue("A"), none})},
      {"one value of three", L{none, DynamicValue(std::int64_t{0}), DynamicValue("")},
       DynamicValue(L{none, DynamicValue(std::int64_t{0}), DynamicValue("")})},
      {"false is a value", L{DynamicValue(false)}, DynamicValue(L{DynamicValue(false)})},
      {"nones", L{none, none}, none},
      {"emptied texts", L{DynamicValue(""), none}, none},
      {"an empty list", L{}, none},
  };
  for (const auto& c : cases) EXPECT_EQ(multiValueWritten(c.list), c.written) << c.name;
}

TEST(FormCellLists, EachListEditGivesTheListTheCellShows) {
  using L = DynamicList;
  const DynamicValue none;
  struct Case {
    const char* name;
    std::function<L()> edit;
    L expected;
  };
  const std::vector<Case> cases{
      {"add to no list", [&] { return multiValueAdded(std::nullopt, DynamicValue(std::string())); },
       L{DynamicValue(std::string()), DynamicValue(std::string())}},
      {"add keeps the others, emptied texts become none",
       [&] { return multiValueAdded(L{DynamicValue(""), DynamicValue("A")}, DynamicValue(std::int64_t{0})); },
       L{none, DynamicValue("A"), DynamicValue(std::int64_t{0})}},
      {"update past the end appends once", [&] { return multiValueUpdated(L{DynamicValue("A"), DynamicValue("B")}, 5, DynamicValue("C")); },
       L{DynamicValue("A"), DynamicValue("B"), DynamicValue("C")}},
      {"update inside, the others normalised", [&] { return multiValueUpdated(L{DynamicValue(""), DynamicValue("A")}, 1, DynamicValue("B")); },
       L{none, DynamicValue("B")}},
      {"the new value is kept as typed", [&] { return multiValueUpdated(L{DynamicValue(""), DynamicValue("A")}, 0, DynamicValue("")); },
       L{DynamicValue(""), DynamicValue("A")}},
      {"update of no list", [&] { return multiValueUpdated(std::nullopt, 3, DynamicValue("X")); }, L{DynamicValue("X")}},
      {"remove", [&] { return multiValueRemoved(L{DynamicValue(""), DynamicValue("A")}, 0); }, L{DynamicValue("A")}},
      {"remove past the end", [&] { return multiValueRemoved(L{DynamicValue("A"), DynamicValue("B")}, 7); },
       L{DynamicValue("A"), DynamicValue("B")}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.edit(), c.expected) << c.name;
  EXPECT_THROW(multiValueRemoved(L{DynamicValue("A")}, 0), std::out_of_range);
  EXPECT_THROW(multiValueRemoved(std::nullopt, 0), std::out_of_range);
  try {
    multiValueUpdated(L{}, -1, DynamicValue("A"));
    ADD_FAILURE() << "a negative index was taken";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), "Index -1 cannot be negative");
  }
  EXPECT_EQ(cellDefaultValue(persistence::ColumnType::number), DynamicValue(std::int64_t{0}));
  EXPECT_EQ(cellDefaultValue(persistence::ColumnType::multiSelect), DynamicValue(DynamicList{}));
  EXPECT_TRUE(cellDefaultValue(persistence::ColumnType::artifactCoordinateId).isNull());
  EXPECT_ANY_THROW(cellDefaultValue(persistence::ColumnType::tsid));
}

class FormCellBlocTest : public FormBlocTest {
 protected:
  std::shared_ptr<CellBloc> make(std::function<std::shared_ptr<CellBloc>()> build) {
    std::shared_ptr<CellBloc> made;
    run([&] {
      made = build();
      return Future<void>::value();
    });
    cells.push_back(made);
    return made;
  }
  template <class E, class... A>
  void tell(const std::shared_ptr<CellBloc>& cell, A&&... args) {
    run([&] {
      cell->add<E>(std::forward<A>(args)...);
      return Future<void>::value();
    });
  }
  std::string pathOfTable(Tsid table) {
    for (const auto& p : now().graph->vertices())
      if (p.tableId() == table) return p.id();
    ADD_FAILURE() << "no path of " << table.toDecimal();
    return {};
  }
  void closeCells() {
    for (auto& c : cells) run([&] { return c->close(); });
    cells.clear();
  }
  ~FormCellBlocTest() override { closeCells(); }
  std::vector<std::shared_ptr<CellBloc>> cells;
};

TEST_F(FormCellBlocTest, TypedValuesGoIntoTheRecordInOrderAndNothingOrAnUnchangedValueWritesNothing) {
  openForm();
  send<StartEditRecord>();
  settle();
  auto record = bloc->records()->editRecord();
  ASSERT_TRUE(record);
  ds::DataViewCellPtr nameCell;
  for (const auto& c : record->rootTableRow()->cells())
    if (c->columnId() == playerName) nameCell = c;
  ASSERT_TRUE(nameCell);
  const auto shownName = std::get<DynamicValue>(nameCell->value());
  auto cell = make([&] { return CellBloc::presentation(nameCell, record->rootEntryId(), bloc->records()); });
  auto layout = make([&] { return CellBloc::formatting(playerName, bloc->records()); });
  std::vector<std::string> created;
  auto insertion = make([&] {
    return CellBloc::dummy(termColumn, [&](std::string id) { created.push_back(id); }, pathOfTable(contracts),
                           bloc->records());
  });

  // The value it shows already: nothing is written, nothing is typed.
  tell<UpdateTransientValue>(cell, shownName);
  settle();
  EXPECT_FALSE(cell->state().transientValue);
  EXPECT_FALSE(now().saveButtonEnabled);
  // Two edits in a row: the last one typed stays.
  tell<UpdateTransientValue>(cell, DynamicValue("Anabela"));
  tell<UpdateTransientValue>(cell, DynamicValue("Anita"));
  // Nothing typed on the insertion row is no row; a formatting cell ignores edits.
  tell<UpdateTransientValue>(insertion, DynamicValue());
  tell<UpdateTransientValue>(insertion, DynamicValue(""));
  tell<UpdateTransientValue>(layout, DynamicValue("x"));
  settle();
  EXPECT_EQ(cell->state().transientValue, DynamicValue("Anita"));
  EXPECT_EQ(cell->state().presentedValue(), DynamicValue("Anita"));
  EXPECT_TRUE(created.empty());
  EXPECT_EQ(insertion->state().kind, CellKind::dummy);
  EXPECT_FALSE(layout->state().presentedValue());
  tell<UpdateTransientValue>(insertion, DynamicValue("2031"));
  settle();
  EXPECT_EQ(created.size(), 1u);
  EXPECT_EQ(insertion->state().kind, CellKind::dummy);

  const auto contractsBefore = rowsOf(contracts);
  closeCells();
  send<EndRecordWrite>();
  // A loaded machine may take longer than a moment to save.
  EXPECT_TRUE(pumpUntil([&] { return now().recordMode == RecordMode::view; }));
  EXPECT_EQ(rowsOf(players, "column_" + playerName.toDecimal() + " = 'Anita'"), 1);
  EXPECT_EQ(rowsOf(players, "column_" + playerName.toDecimal() + " = 'Anabela'"), 0);
  EXPECT_EQ(rowsOf(contracts), contractsBefore + 1);
  EXPECT_EQ(rowsOf(contracts, "column_" + termColumn.toDecimal() + " = '2031'"), 1);
}

TEST_F(FormCellBlocTest, AShownCellFollowsAnotherWritersChangesOfItsStoredValue) {
  openForm();
  auto record = now().currentRecord;
  ASSERT_TRUE(record);
  ds::DataViewCellPtr nameCell;
  for (const auto& c : record->rootTableRow()->cells())
    if (c->columnId() == playerName) nameCell = c;
  ASSERT_TRUE(nameCell);
  const std::string name = std::get<DynamicValue>(nameCell->value()).get<std::string>();
  const Tsid shown(count("SELECT " + sqlColumn(players, "id") + " FROM " + persistence::dynamicTableName(players) +
                         " WHERE column_" + playerName.toDecimal() + " = '" + name + "'"));
  auto cell = make([&] { return CellBloc::presentation(nameCell, record->rootEntry().id(), bloc->records()); });
  settle();
  // Another window renames the player, then changes only the goals, then renames again: each stored name shows.
  struct Change {
    Tsid column;
    DynamicValue value;
    std::string shownName;
  };
  for (const Change& c : std::vector<Change>{{playerName, DynamicValue("Renamed"), "Renamed"},
                                             {goalsColumn, DynamicValue(std::int64_t{40}), "Renamed"},
                                             {playerName, DynamicValue("Again"), "Again"}}) {
    persistence::DynamicTableValues values;
    values[players] = {{idColumnOf(players), DynamicValue(shown)}, {c.column, c.value}};
    persistence::DynamicPrimaryKeys keys;
    keys[players][idColumnOf(players)] = shown;
    run([&] {
      return rowOperations->updateRow(persistence::DynamicTableRow(values, std::nullopt, keys),
                                      dynamic_database_manager::JoinMetadata{{}, {players}});
    });
    EXPECT_TRUE(pumpUntil([&] { return cell->state().presentedValue() == std::optional<DynamicValue>(DynamicValue(c.shownName)); }))
        << c.shownName;
  }
  EXPECT_FALSE(cell->state().transientValue);
  // Closing the cell ends its watch.
  run([&] { return cell->close(); });
  EXPECT_TRUE(cell->isClosed());
}

}  // namespace
}  // namespace veltra::document_manager
