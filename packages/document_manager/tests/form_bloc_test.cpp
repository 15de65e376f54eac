// The state container of an open form over user-defined tables of a real encrypted file (Contracts -> Players ->
// Clubs, root Players): what the form page reads after opening, saving, refusing a save, reverting, deleting the last
// record, filtering, renaming and importing, and that record actions sent together run in the order sent.

#include <gtest/gtest.h>

#include <fstream>

#include <veltra/persistence/data_sources/filters/filter_builder.h>

#include "data_view_fixture.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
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
  Future<void> updateFormTemplateDataView(ds::DataViewPtr, Tsid, Tsid, FormColumnsByTable) override {
    return Future<void>::value();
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
                 ds::DataViewGraphRowPtr row) -> Future<void> {
    ++imported;
    auto root = rootTableRowOf(*row);
    return root->updateValue(playerName, DynamicValue(sessions.playerNames().at(0)));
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

}  // namespace
}  // namespace veltra::document_manager
