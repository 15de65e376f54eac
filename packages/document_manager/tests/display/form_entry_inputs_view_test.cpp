// The inputs of a form in a real window over user-defined tables of a real encrypted file: Players with a
// true/false, a date, a date-time, a single and a multi select column, their Contracts with a number and a
// true/false column. The record's own entries of every kind, the related rows' cells (typed, walked with Tab, the
// insertion row), the column labels edited in place, and what each refuses.

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <gdkmm/pixbuf.h>

#include "data_view_fixture.h"
#include "form_page_fixture.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/document_manager/form_document/cell/form_cell_inputs.h"
#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"
#include "veltra/document_manager/form_document/table/form_column_label.h"
#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/document_manager/form_document/view/table_bloc_provider.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/dynamic_database_manager/option_sets.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace fit_ui = platform::ui::testing;
using persistence::DynamicColumnType;

class InputsFormService : public FormServicePrivate {
 public:
  Future<bool> updateFormName(Tsid, std::string) override { return Future<bool>::value(true); }
  Stream<FormDataViewUpdate> dataViewUpdates() override { return updates.stream(); }
  Future<std::optional<ds::DataViewPtr>> updateFormTemplateDataView(ds::DataViewPtr, Tsid, Tsid,
                                                                     FormColumnsByTable) override {
    return Future<std::optional<ds::DataViewPtr>>::value(std::nullopt);
  }
  StreamController<FormDataViewUpdate> updates = StreamController<FormDataViewUpdate>::broadcast();
};

const Tsid kInputsForm(6262);
const Tsid kStriker(11), kKeeper(12);

class FormInputsViewTest : public SquadFormTest {
 protected:
  static void SetUpTestSuite() { fit_ui::initToolkit(); }

  FormInputsViewTest() {
    // The players' table has its coordinate, which linking its columns to a set needs.
    execute("INSERT INTO references_manager__artifact_coordinates "
            "(id, creation_date, path, module, module_artifact_type, type, artifact_id) VALUES (88001, 0, '', '" +
            std::string(dynamic_database_manager::kDynamicDatabaseModule) + "', '" +
            dynamic_database_manager::kDynamicTableArtifactType + "', 'module', " + players.toDecimal() + ")");
    save(persistence::DynamicMultipleOption(Tsid(760), "Positions", Tsid(77),
                                            std::vector<persistence::ManualListingOption>{{kStriker, 0, "Striker"},
                                                                                          {kKeeper, 1, "Keeper"}}));
    link(position, Tsid(760));
    link(roles, Tsid(760));
    ana = player("Ana", club("FC"), 3);
    contract(ana, "2025");
  }
  void TearDown() override {
    {
      platform::async::Loop::Scope scope(host.loop);
      if (other.window.get_child()) other.window.remove();
      other.working.reset();
      if (other.area) other.area->close().ignore();
      if (other.form) other.form->close().ignore();
      other.window.hide();
      if (window.get_child()) window.remove();
      working.reset();
      if (area) area->close().ignore();
      if (layout) layout->close().ignore();
      if (form) form->close().ignore();
    }
    fit_ui::drain();
    settle();
    DataViewTest::TearDown();
  }
  void calm() { fit_ui::iterateUntilQuiet(host.loop, 300); }
  bool until(fit_ui::Condition done) {
    return fit_ui::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  void open(FormMode mode, std::vector<Tsid> columns) {
    openView(std::move(columns));
    FormBlocArgs a = squadArgs(kInputsForm, mode);
    FormBlocServices s;
    s.formService = formService;
    FormDocument document = a4Document(kInputsForm);
    WorkingAreaServices w;
    w.visualizationModeChanges = [this] { return modes.stream(); };
    w.dataViewUpdates = [this] { return formService->updates.stream(); };
    w.updateFormTemplateUiConfigs = [](Tsid, FormUiConfigs) { return Future<void>::value(); };
    // The layout settings are stored and come back, as from the template's file.
    UiConfigsServices u;
    u.watchFormUiConfigs = [this](Tsid) { return storedLayouts.stream(); };
    u.updateFormTemplateUiConfigs = [this](Tsid, FormUiConfigs c) {
      stored.push_back(c);
      storedLayouts.add(c);
      return Future<void>::value();
    };
    platform::async::Loop::Scope scope(host.loop);
    form = FormBloc::create(a, s);
    area = std::make_shared<WorkingAreaBloc>(document, *graph, w);
    layout = std::make_shared<UiConfigsBloc>(document, u);
    ASSERT_TRUE(until([&] {
      return !form->state().isLoadingRecords && (mode == FormMode::formatting || form->state().currentRecord);
    }));
    calm();
  }
  void show() {
    platform::async::Loop::Scope scope(host.loop);
    FormViewContext c;
    c.form = form;
    c.workingArea = area;
    c.uiConfigs = layout;
    c.updateFormTemplateUiConfigs = [](Tsid, FormUiConfigs) { return Future<void>::value(); };
    working = std::make_unique<FormWorkingArea>(c);
    window.set_default_size(1280, 1000);
    window.add(*working);
    window.show_all();
    ASSERT_TRUE(fit_ui::iterateFrames(window, 3));
    calm();
  }
  FormDataViewFrame* frameOf(Tsid table) { return frameOf(table, *working); }
  FormDataViewFrame* frameOf(Tsid table, FormWorkingArea& shown) {
    auto& entries = shown.page().dataViews().entries();
    for (int i = 0; i < static_cast<int>(entries.items().size()); ++i) {
      auto* provider = dynamic_cast<TableBlocProvider*>(entries.entryView(i));
      auto* frame = provider ? dynamic_cast<FormDataViewFrame*>(provider->child()) : nullptr;
      if (frame && frame->tableId() == table) return frame;
    }
    return nullptr;
  }
  FormDataRowView* dataRow() {
    auto* frame = frameOf(players);
    if (!frame) return nullptr;
    for (Gtk::Widget* child : frame->body().get_children())
      if (auto* row = dynamic_cast<FormDataRowView*>(child)) return row;
    return nullptr;
  }
  FormTableView* contractsTable() { return contractsTable(*working); }
  FormTableView* contractsTable(FormWorkingArea& shown) {
    auto* frame = frameOf(contracts, shown);
    if (!frame) return nullptr;
    for (Gtk::Widget* child : frame->body().get_children())
      if (auto* table = dynamic_cast<FormTableView*>(child)) return table;
    return nullptr;
  }
  template <class T>
  T* entryOf(Tsid column) {
    auto* row = dataRow();
    if (!row) return nullptr;
    for (int i = 0; i < row->entryCount(); ++i)
      if (auto* input = row->input(i); input && input->column()->id == column) return dynamic_cast<T*>(input);
    return nullptr;
  }
  // The column's position in the contracts table.
  int tableColumn(Tsid column) {
    auto* table = contractsTable();
    for (int i = 0; table && i < table->columnCount(); ++i)
      if (table->columnLabel(i)->get_name() == "dm_table_header:" + column.toString()) return i;
    return -1;
  }
  std::string grab(const std::string& name) {
    auto win = window.get_window();
    auto pixels = Gdk::Pixbuf::create(win, 0, 0, win->get_width(), win->get_height());
    const std::string path = ::testing::TempDir() + name;
    pixels->save(path, "png");
    return path;
  }
  std::int64_t playersWhere(const std::string& condition) {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(players) + " WHERE " + condition);
  }
  std::int64_t contractsWhere(const std::string& condition) {
    return count("SELECT COUNT(*) FROM " + persistence::dynamicTableName(contracts) + " WHERE " + condition);
  }
  void startEditing() {
    form->add<StartEditRecord>();
    ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::edit; }));
    calm();
  }
  void saveRecord() {
    form->add<EndRecordWrite>();
    ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));
    calm();
  }
  // A column holding a list of values, at most `limit` of them (0: no limit).
  Tsid listColumn(Tsid table, const std::string& name, DynamicColumnType type, std::int64_t limit) {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1),
                                         true, false, name, false, table, Tsid(1), limit);
    return run([&] { return service->addColumn(c); }).id;
  }
  FormMultiValueEntry* valuesOf(Tsid column) {
    auto* row = dataRow();
    if (!row) return nullptr;
    for (int i = 0; i < row->entryCount(); ++i)
      if (auto* values = row->multiValueEntry(i); values && values->get_name() == "dm_multi_entry:" + column.toString())
        return values;
    return nullptr;
  }

  Tsid fit = textColumn(players, "fit", DynamicColumnType::boolean);
  Tsid born = textColumn(players, "born", DynamicColumnType::date);
  Tsid kickoff = textColumn(players, "kickoff", DynamicColumnType::dateTime);
  Tsid position = textColumn(players, "position", DynamicColumnType::singleSelect);
  Tsid roles = textColumn(players, "roles", DynamicColumnType::multiSelect);
  Tsid fee = textColumn(contracts, "fee", DynamicColumnType::number);
  Tsid signedColumn = textColumn(contracts, "signed", DynamicColumnType::boolean);
  Tsid ana;
  std::shared_ptr<InputsFormService> formService = std::make_shared<InputsFormService>();
  std::shared_ptr<FormBloc> form;
  std::shared_ptr<WorkingAreaBloc> area;
  std::shared_ptr<UiConfigsBloc> layout;
  std::vector<FormUiConfigs> stored;
  StreamController<FormUiConfigs> storedLayouts = StreamController<FormUiConfigs>::broadcast();
  StreamController<FormVisualizationMode> modes = StreamController<FormVisualizationMode>::broadcast();
  Gtk::Window window;
  std::unique_ptr<FormWorkingArea> working;
  // A second window showing the same form, as a form popped out of the main window does.
  struct OtherWindow {
    std::shared_ptr<FormBloc> form;
    std::shared_ptr<WorkingAreaBloc> area;
    Gtk::Window window;
    std::unique_ptr<FormWorkingArea> working;
  } other;
  // Its own view of the tables, as another window reads them through its own.
  void showOther(std::vector<Tsid> columns) {
    FormBlocArgs a = squadArgs(kInputsForm, FormMode::presentation);
    a.dataView = view(std::move(columns));
    platform::async::Loop::Scope scope(host.loop);
    FormBlocServices s;
    s.formService = formService;
    other.form = FormBloc::create(a, s);
    other.area = std::make_shared<WorkingAreaBloc>(a4Document(kInputsForm), *graph, WorkingAreaServices{});
    ASSERT_TRUE(until([&] { return !other.form->state().isLoadingRecords && other.form->state().currentRecord; }));
    FormViewContext c;
    c.form = other.form;
    c.workingArea = other.area;
    c.uiConfigs = layout;
    c.updateFormTemplateUiConfigs = [](Tsid, FormUiConfigs) { return Future<void>::value(); };
    other.working = std::make_unique<FormWorkingArea>(c);
    other.window.set_default_size(1000, 800);
    other.window.add(*other.working);
    other.window.show_all();
    ASSERT_TRUE(fit_ui::iterateFrames(other.window, 3));
    calm();
  }
};

TEST(FormInputValues, EachKindShowsOnlyWhatItsColumnCanHold) {
  setenv("TZ", "UTC", 1);
  tzset();
  const core::DateTime noon = core::Date(2024, 3, 5).toDateTime() + std::chrono::hours(12);
  struct Case {
    const char* what;
    std::optional<DynamicValue> value;
    std::optional<bool> boolean;
    std::optional<core::DateTime> moment;
    std::optional<Tsid> reference;
  };
  const std::vector<Case> cases{
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a null value", DynamicValue(), std::nullopt, std::nullopt, std::nullopt},
      {"true", DynamicValue(true), true, std::nullopt, std::nullopt},
      {"false", DynamicValue(false), false, std::nullopt, std::nullopt},
      {"text in a true/false cell", DynamicValue("yes"), std::nullopt, std::nullopt, std::nullopt},
      {"a number", DynamicValue(std::int64_t(1)), std::nullopt, std::nullopt, std::nullopt},
      {"a date, at midnight", DynamicValue(core::Date(2024, 3, 5)), std::nullopt, core::Date(2024, 3, 5).toDateTime(),
       std::nullopt},
      {"a date-time", DynamicValue(noon), std::nullopt, noon, std::nullopt},
      {"an identifier", DynamicValue(Tsid(500)), std::nullopt, std::nullopt, Tsid(500)},
      {"text in a reference cell", DynamicValue("500"), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(booleanInputValue(c.value), c.boolean) << c.what;
    EXPECT_EQ(dateTimeInputValue(c.value), c.moment) << c.what;
    EXPECT_EQ(referenceInputValue(c.value), c.reference) << c.what;
  }
  // A picked moment: a date column keeps its day only.
  EXPECT_EQ(dateTimeWritten(persistence::ColumnType::date, noon), DynamicValue(core::Date(2024, 3, 5)));
  EXPECT_EQ(dateTimeWritten(persistence::ColumnType::dateTime, noon), DynamicValue(noon));
  unsetenv("TZ");
  tzset();
}

TEST(FormInputValues, SelectionsKeepOnlyIdsAnOptionHas) {
  const std::vector<MultipleOptionEntry> options{{kStriker, "Striker"}, {kKeeper, "Keeper"}};
  const auto entry = [](Tsid id, const char* label) {
    return dynamic_database_manager::optionEntryValue({id, label});
  };
  struct Case {
    const char* what;
    std::optional<ds::CellValue> value;
    std::optional<DynamicValue> typed;
    std::vector<Tsid> shown;
  };
  const std::vector<Case> cases{
      {"nothing", std::nullopt, std::nullopt, {}},
      {"the view's entries", ds::CellValue(std::vector<MultipleOptionEntry>{{kKeeper, "Keeper"}}), std::nullopt,
       {kKeeper}},
      {"an id no option has", ds::CellValue(DynamicValue(Tsid(999))), std::nullopt, {}},
      {"a list with an unknown id", ds::CellValue(DynamicValue(DynamicList{DynamicValue(Tsid(999)), DynamicValue(kStriker)})),
       std::nullopt, {kStriker}},
      {"a typed entry wins over the view's", ds::CellValue(DynamicValue(kKeeper)), entry(kStriker, "Striker"), {kStriker}},
      {"typed entries, an unknown one dropped", std::nullopt,
       DynamicValue(DynamicList{entry(Tsid(998), "Gone"), entry(kKeeper, "Keeper")}), {kKeeper}},
      {"typed nothing clears", ds::CellValue(DynamicValue(kKeeper)), DynamicValue(), {}},
  };
  for (const auto& c : cases) {
    CellState s;
    s.kind = CellKind::presentation;
    s.value = c.value;
    s.transientValue = c.typed;
    EXPECT_EQ(selectedOptionIds(s, options), c.shown) << c.what;
  }
  const std::vector<MultipleOptionEntry> both{{kStriker, "Striker"}, {kKeeper, "Keeper"}};
  EXPECT_EQ(selectionWritten(persistence::ColumnType::singleSelect, both), entry(kStriker, "Striker"));
  EXPECT_EQ(selectionWritten(persistence::ColumnType::singleSelect, {}), DynamicValue());
  EXPECT_EQ(selectionWritten(persistence::ColumnType::multiSelect, both),
            DynamicValue(DynamicList{entry(kStriker, "Striker"), entry(kKeeper, "Keeper")}));
  EXPECT_EQ(selectionWritten(persistence::ColumnType::multiSelect, {}), DynamicValue());
}

TEST(FormColumnLabels, TooltipsOfLongLabelsAreCutBetweenCharacters) {
  EXPECT_EQ(columnLabelTooltip("Duration"), "Duration");
  const std::string thousand(kColumnLabelTooltipLimit, 'a');
  EXPECT_EQ(columnLabelTooltip(thousand), thousand);
  EXPECT_EQ(columnLabelTooltip(std::string(10000, 'a')), thousand + "…");
  // Two bytes a character: the cut falls after the thousandth character, not inside one.
  std::string accents;
  for (int i = 0; i < 2000; ++i) accents += "é";
  const std::string cut = columnLabelTooltip(accents);
  EXPECT_EQ(cut.size(), 2 * kColumnLabelTooltipLimit + std::string("…").size());
  EXPECT_TRUE(Glib::ustring(cut).validate());
}

TEST_F(FormInputsViewTest, TheRecordsEntriesOfEveryKindWriteOnlyWhatChangedAndSave) {
  open(FormMode::presentation, {playerName, fit, born, kickoff, position, roles});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return entryOf<FormBooleanInput>(fit) && entryOf<FormSelectInput>(roles); }));

  // Viewed: every input is read-only and a press changes nothing.
  auto* box = entryOf<FormBooleanInput>(fit);
  EXPECT_TRUE(box->readOnly());
  EXPECT_TRUE(box->box().get_inconsistent()) << "no value: neither true nor false";
  EXPECT_FALSE(box->box().get_sensitive());
  auto* date = entryOf<FormDateTimeInput>(born);
  ASSERT_NE(date, nullptr);
  fit_ui::click(date->cell());
  calm();
  EXPECT_FALSE(date->cell().pickerOpen());
  auto* single = entryOf<FormSelectInput>(position);
  ASSERT_NE(single, nullptr);
  fit_ui::click(single->cell());
  calm();
  EXPECT_FALSE(single->cell().menuOpen());

  startEditing();
  EXPECT_FALSE(form->state().saveButtonEnabled);
  // True/false: none, then true, then false.
  box = entryOf<FormBooleanInput>(fit);
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(box->readOnly());
  fit_ui::click(box->box());
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  EXPECT_EQ(box->value(), std::optional<bool>(true));
  EXPECT_FALSE(box->box().get_inconsistent());
  fit_ui::click(box->box());
  calm();
  EXPECT_EQ(box->value(), std::optional<bool>(false));
  EXPECT_FALSE(box->box().get_active());

  // A date and a date-time through the picker.
  date = entryOf<FormDateTimeInput>(born);
  fit_ui::click(date->cell());
  ASSERT_TRUE(until([&] { return date->cell().pickerOpen() && date->cell().picker(); }));
  EXPECT_FALSE(date->cell().picker()->showsTime());
  date->cell().picker()->pickDay(core::Date(2024, 4, 9));
  date->cell().togglePicker();
  auto* moment = entryOf<FormDateTimeInput>(kickoff);
  ASSERT_NE(moment, nullptr);
  fit_ui::click(moment->cell());
  ASSERT_TRUE(until([&] { return moment->cell().pickerOpen() && moment->cell().picker(); }));
  ASSERT_TRUE(moment->cell().picker()->showsTime());
  moment->cell().picker()->pickDay(core::Date(2025, 1, 2));
  moment->cell().picker()->pickTime(18, 30);
  moment->cell().togglePicker();
  calm();

  // The selects: one option, and two.
  auto tapLabelled = [&](CellSelectWidget& cell, const std::string& label) {
    if (!cell.menuOpen()) cell.openMenu();
    const auto rows = cell.menuRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].first == label) return cell.tapOption(i);
    ADD_FAILURE() << "no option " << label;
  };
  single = entryOf<FormSelectInput>(position);
  tapLabelled(single->cell(), "Striker");
  auto* many = entryOf<FormSelectInput>(roles);
  tapLabelled(many->cell(), "Keeper");
  tapLabelled(many->cell(), "Striker");
  many->cell().closeMenu();
  calm();
  grab("form_entries_edit.png");
  saveRecord();

  const auto column = [&](Tsid c) { return "column_" + c.toDecimal(); };
  EXPECT_EQ(playersWhere(column(fit) + " = 0"), 1) << "the last tap, false, is stored";
  EXPECT_EQ(playersWhere(column(born) + " IS NOT NULL AND " + column(kickoff) + " IS NOT NULL"), 1);
  EXPECT_EQ(playersWhere(column(position) + " IS NOT NULL"), 1);
  // Read back with fresh containers: what the file holds now.
  ASSERT_TRUE(until([&] { return entryOf<FormDateTimeInput>(born) && entryOf<FormDateTimeInput>(born)->cell().value(); }));
  EXPECT_EQ(entryOf<FormDateTimeInput>(born)->cell().shownText(), "09/04/2024");
  EXPECT_EQ(core::pickedDateTimeOf(*entryOf<FormDateTimeInput>(kickoff)->cell().value()),
            (core::PickedDateTime{core::Date(2025, 1, 2), 18, 30}));
  EXPECT_EQ(entryOf<FormSelectInput>(position)->cell().selectedValues(), std::vector<Tsid>{kStriker});
  auto manyShown = entryOf<FormSelectInput>(roles)->cell().selectedValues();
  std::sort(manyShown.begin(), manyShown.end());
  EXPECT_EQ(manyShown, (std::vector<Tsid>{kStriker, kKeeper}));
  EXPECT_EQ(entryOf<FormBooleanInput>(fit)->value(), std::optional<bool>(false));

  // The same choice again writes nothing: the record is not changed; Tab walks the entries in their order.
  startEditing();
  single = entryOf<FormSelectInput>(position);
  tapLabelled(single->cell(), "Striker");
  single->cell().closeMenu();
  calm();
  EXPECT_FALSE(form->state().saveButtonEnabled);
  fit_ui::activate(window);
  auto* name = entryOf<FormEntryTextField>(playerName);
  ASSERT_NE(name, nullptr);
  name->entry().grab_focus();
  fit_ui::pressKey(window, GDK_KEY_Tab);
  ASSERT_TRUE(until([&] { return entryOf<FormBooleanInput>(fit)->box().has_focus(); }));
  grab("form_entries_saved.png");
}

TEST_F(FormInputsViewTest, ANewRecordsFirstEmptyFieldTakesTheCaretAndAnotherFieldsCaretIsLeftAlone) {
  open(FormMode::presentation, {playerName, goalsColumn});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return entryOf<FormEntryTextField>(playerName) != nullptr; }));
  fit_ui::activate(window);
  EXPECT_FALSE(entryOf<FormEntryTextField>(playerName)->entry().has_focus()) << "viewed";
  form->add<StartNewRecordCreation>();
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::newRecord; }));
  calm();
  ASSERT_TRUE(until([&] {
    auto* name = entryOf<FormEntryTextField>(playerName);
    return name && !name->readOnly() && name->entry().has_focus();
  }));
  EXPECT_FALSE(entryOf<FormEntryTextField>(goalsColumn)->entry().has_focus());
  // The caret moved on by the user stays where it was put.
  entryOf<FormEntryTextField>(goalsColumn)->entry().grab_focus();
  calm();
  EXPECT_TRUE(entryOf<FormEntryTextField>(goalsColumn)->entry().has_focus());
  fit_ui::iterateFrames(window, 2);
  grab("form_new_record_caret.png");
}

TEST_F(FormInputsViewTest, AnOptionIdNoOptionHasIsShownAsNothingAndNeverWrittenBack) {
  // A select cell holding an id no option has, straight in the file.
  const auto column = [&](Tsid c) { return "column_" + c.toDecimal(); };
  execute("UPDATE " + persistence::dynamicTableName(players) + " SET " +
          column(position) + " = '[999]' WHERE " + column(idColumnOf(players)) + " = " + ana.toDecimal());
  open(FormMode::presentation, {playerName, fit, position});
  show();
  platform::async::Loop::Scope scope(host.loop);
  startEditing();
  ASSERT_TRUE(until([&] { return entryOf<FormBooleanInput>(fit) && entryOf<FormSelectInput>(position); }));
  EXPECT_FALSE(entryOf<FormBooleanInput>(fit)->value().has_value());
  EXPECT_TRUE(entryOf<FormBooleanInput>(fit)->box().get_inconsistent());
  EXPECT_TRUE(entryOf<FormSelectInput>(position)->cell().selectedValues().empty());
  calm();
  EXPECT_FALSE(form->state().saveButtonEnabled) << "shown values are not written";

  // A choice writes only options the column has.
  auto& select = entryOf<FormSelectInput>(position)->cell();
  select.openMenu();
  ASSERT_EQ(select.menuRows().size(), 2u);
  select.tapOption(1);
  select.closeMenu();
  fit_ui::click(entryOf<FormBooleanInput>(fit)->box());
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  saveRecord();
  EXPECT_EQ(playersWhere(column(fit) + " = 1"), 1);
  EXPECT_EQ(playersWhere(column(position) + " LIKE '%999%'"), 0);
  EXPECT_EQ(playersWhere(column(position) + " IS NOT NULL"), 1);
}

TEST_F(FormInputsViewTest, RelatedRowsAreTypedInPlaceWalkedWithTabAndAddedOnlyWhenTyped) {
  open(FormMode::presentation, {playerName, termColumn, fee, signedColumn});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && contractsTable()->columnCount() == 3; }));
  EXPECT_FALSE(contractsTable()->editable()) << "viewed";
  EXPECT_EQ(contractsTable()->cellInput(0, 0), nullptr);

  startEditing();
  auto* table = contractsTable();
  ASSERT_TRUE(until([&] {
    table = contractsTable();
    return table && table->editable() && table->cellInput(1, 0);
  }));
  const int term = tableColumn(termColumn), money = tableColumn(fee), flag = tableColumn(signedColumn);
  ASSERT_GE(term, 0);
  ASSERT_GE(money, 0);
  ASSERT_GE(flag, 0);
  auto text = [&](std::size_t row, int c) { return dynamic_cast<FormEntryTextField*>(contractsTable()->cellInput(row, c)); };
  auto columnAt = [&](int c) -> std::optional<Tsid> {
    for (Tsid id : {termColumn, fee, signedColumn})
      if (tableColumn(id) == c) return id;
    return std::nullopt;
  };
  ASSERT_NE(text(0, term), nullptr);
  EXPECT_EQ(std::string(text(0, term)->entry().get_text()), "2025");
  ASSERT_NE(dynamic_cast<FormBooleanInput*>(table->cellInput(0, flag)), nullptr);

  // Escape puts back what the cell had; leaving it then writes nothing.
  fit_ui::activate(window);
  text(0, term)->entry().grab_focus();
  calm();
  text(0, term)->entry().set_text("2099");
  fit_ui::pressKey(window, GDK_KEY_Escape);
  calm();
  EXPECT_EQ(std::string(text(0, term)->entry().get_text()), "2025");

  // Tab walks along the row, then to the next row; Shift+Tab walks back.
  std::vector<std::pair<std::size_t, int>> order;
  for (int c = 0; c < 3; ++c) order.emplace_back(0, c);
  order.emplace_back(1, 0);
  auto focused = [&]() -> std::optional<std::pair<std::size_t, int>> {
    for (std::size_t r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c)
        if (auto* in = contractsTable()->cellInput(r, c); in && in->focusTarget().has_focus()) return std::pair{r, c};
    return std::nullopt;
  };
  contractsTable()->cellInput(0, 0)->focusTarget().grab_focus();
  calm();
  // The cell taking the focus is the table's selected row and column.
  const auto firstRow = orderedTableRows(contractsTable()->tableBloc()->state())[0]->rowId();
  ASSERT_TRUE(until([&] {
    const auto& s = contractsTable()->tableBloc()->state();
    return s.selectedRowId == std::optional<std::string>(firstRow) && s.selectedColumnId == columnAt(0);
  }));
  for (std::size_t step = 1; step < order.size(); ++step) {
    fit_ui::pressKey(window, GDK_KEY_Tab);
    ASSERT_TRUE(until([&] { return focused() == order[step]; })) << "step " << step;
  }
  fit_ui::pressKey(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
  ASSERT_TRUE(until([&] { return focused() == order[2]; }));
  calm();
  EXPECT_FALSE(form->state().saveButtonEnabled) << "walking writes nothing";
  EXPECT_EQ(contractsTable()->tableBloc()->state().rows->size(), 1u) << "an empty insertion row made no row";

  // The number cell refuses what a whole number cannot be.
  auto& amount = text(0, money)->entry();
  struct Typed {
    const char* what;
    std::string text;
    std::string kept;
  };
  const std::vector<Typed> typed{
      {"digits", "12", "12"},
      {"a letter after them", "12a", "12"},
      {"nineteen digits", "1234567890123456789", "1234567890123456789"},
      {"a twentieth digit", "12345678901234567890", "1234567890123456789"},
      {"past 64 bits", "9999999999999999999", "1234567890123456789"},
      {"a lone minus", "-", "-"},
      {"a negative number", "-40", "-40"},
  };
  for (const auto& t : typed) {
    amount.set_text(t.text);
    EXPECT_EQ(std::string(amount.get_text()), t.kept) << t.what;
  }
  // A typed value's field stands at the cell's start, 20 px short of its end.
  {
    auto* field = text(0, money);
    ASSERT_NE(field->get_parent(), nullptr);
    EXPECT_EQ(field->entry().get_allocated_width(), field->get_parent()->get_allocated_width() - 20);
  }
  // Enter writes the cell and leaves it.
  amount.grab_focus();
  amount.activate();
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  EXPECT_FALSE(text(0, money)->entry().has_focus()) << "Enter leaves the cell";

  // Something typed into the insertion row makes one row, which becomes the selected one.
  auto* entryTerm = text(1, term);
  ASSERT_NE(entryTerm, nullptr);
  entryTerm->entry().grab_focus();
  entryTerm->entry().set_text("2031");
  entryTerm->entry().activate();
  ASSERT_TRUE(until([&] { return contractsTable()->tableBloc()->state().rows->size() == 2u; }));
  const auto& state = contractsTable()->tableBloc()->state();
  ASSERT_TRUE(state.selectedRowId.has_value());
  bool selectedIsNew = false;
  for (const auto& r : *state.rows)
    if (r->rowId() == *state.selectedRowId && cellOfColumn(*r, termColumn)) selectedIsNew = true;
  EXPECT_TRUE(selectedIsNew);
  calm();
  grab("form_table_cells_edit.png");
  saveRecord();
  const auto column = [&](Tsid c) { return "column_" + c.toDecimal(); };
  EXPECT_EQ(contractsWhere(column(termColumn) + " = '2025' AND " + column(fee) + " = -40"), 1);
  EXPECT_EQ(contractsWhere(column(termColumn) + " = '2031'"), 1);
  EXPECT_EQ(contractsWhere(column(termColumn) + " = '2099'"), 0);
}

// A related row's cell is typed and Save clicked while the cursor is still in it: Save is offered for the typing
// alone, and its one click keeps what was typed, for a row there and for the insertion row alike.
TEST_F(FormInputsViewTest, ARelatedRowsCellHoldingTheCursorIsSavedAtTheFirstClickOfSave) {
  open(FormMode::presentation, {playerName, termColumn, fee});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && tableColumn(termColumn) >= 0; }));
  const int term = tableColumn(termColumn);
  auto cell = [&](std::size_t row) {
    auto* table = contractsTable();
    return table ? dynamic_cast<FormEntryTextField*>(table->cellInput(row, term)) : nullptr;
  };
  auto save = [&] { return working->page().header().saveButton(); };
  const auto column = [&](Tsid c) { return "column_" + c.toDecimal(); };
  fit_ui::activate(window);
  struct Typed {
    const char* what;
    std::size_t row;
    std::string text;
    std::int64_t contractsAfter;
  };
  const std::vector<Typed> typed{{"the contract's own row", 0, "2030", 1}, {"the insertion row", 1, "2031", 2}};
  for (const auto& t : typed) {
    startEditing();
    ASSERT_TRUE(until([&] { return cell(t.row) && save(); })) << t.what;
    ASSERT_FALSE(save()->get_sensitive()) << t.what << ": nothing typed yet";
    const std::size_t rowsBefore = contractsTable()->tableBloc()->state().rows->size();
    auto& entry = cell(t.row)->entry();
    entry.grab_focus();
    ASSERT_TRUE(until([&] { return entry.has_focus(); })) << t.what;
    entry.set_text(t.text);
    ASSERT_TRUE(until([&] { return save() && save()->get_sensitive(); })) << t.what << ": Save is offered";
    EXPECT_FALSE(form->state().saveButtonEnabled) << t.what << ": the cell is not written before it is left";
    EXPECT_EQ(contractsTable()->tableBloc()->state().rows->size(), rowsBefore) << t.what << ": no row is made while typing";
    ASSERT_TRUE(cell(t.row) && cell(t.row)->entry().has_focus()) << t.what;
    if (t.row == 0) {
      fit_ui::iterateFrames(window, 2);
      grab("form_table_cell_typed_before_save.png");
    }
    fit_ui::click(*save());
    ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; })) << t.what << ": one click saved";
    calm();
    EXPECT_EQ(contractsWhere(column(termColumn) + " = '" + t.text + "'"), 1) << t.what;
    EXPECT_EQ(contractsWhere("1"), t.contractsAfter) << t.what;
  }
  EXPECT_EQ(contractsWhere(column(termColumn) + " = '2025'"), 0) << "the first save replaced the old term";
}

// The same record shown in two windows: a related row's cell saved in one is drawn with its new value in the other,
// where the rows are the same and only what a cell holds changed.
TEST_F(FormInputsViewTest, ACellSavedInOneWindowIsDrawnWithItsNewValueInTheOther) {
  open(FormMode::presentation, {playerName, termColumn, fee});
  show();
  showOther({playerName, termColumn, fee});
  platform::async::Loop::Scope scope(host.loop);
  auto shownTerm = [&](FormWorkingArea& shown) -> std::optional<std::string> {
    auto* table = contractsTable(shown);
    if (!table || tableColumn(termColumn) < 0) return std::nullopt;
    auto* grid = table->column(tableColumn(termColumn));
    return grid ? grid->paintedText(0, 0) : std::nullopt;
  };
  ASSERT_TRUE(until([&] { return shownTerm(*working) == std::optional<std::string>("2025"); }));
  ASSERT_TRUE(until([&] { return shownTerm(*other.working) == std::optional<std::string>("2025"); }));

  // Written in the other window, as a user does there: typed into the cell, saved by Save's click.
  other.form->add<StartEditRecord>();
  auto* table = contractsTable(*other.working);
  ASSERT_TRUE(until([&] {
    table = contractsTable(*other.working);
    return table && table->editable() && dynamic_cast<FormEntryTextField*>(table->cellInput(0, tableColumn(termColumn)));
  }));
  auto& cell = dynamic_cast<FormEntryTextField*>(table->cellInput(0, tableColumn(termColumn)))->entry();
  fit_ui::activate(other.window);
  cell.grab_focus();
  cell.set_text("2032");
  cell.activate();
  ASSERT_TRUE(until([&] { return other.form->state().saveButtonEnabled; }));
  other.form->add<EndRecordWrite>();
  ASSERT_TRUE(until([&] { return other.form->state().recordMode == RecordMode::view; }));
  ASSERT_EQ(contractsWhere("column_" + termColumn.toDecimal() + " = '2032'"), 1);

  EXPECT_TRUE(until([&] { return shownTerm(*working) == std::optional<std::string>("2032"); }))
      << "the first window still draws " << shownTerm(*working).value_or("nothing");
  EXPECT_TRUE(until([&] { return shownTerm(*other.working) == std::optional<std::string>("2032"); }));
  EXPECT_EQ(form->state().recordMode, RecordMode::view);
  // Drawn from the widgets: the other window lies over this one on the screen.
  fit_ui::iterateFrames(window, 2);
  const std::string path = ::testing::TempDir() + "form_table_cell_followed_from_another_window.png";
  ASSERT_TRUE(fit_ui::snapshot(window, path)) << path;
}

TEST_F(FormInputsViewTest, ColumnLabelsAreEditedInPlaceStoredAndGiveTheColumnItsNameBackWhenBlank) {
  open(FormMode::formatting, {playerName, termColumn, fee});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && tableColumn(termColumn) >= 0; }));
  auto label = [&]() { return contractsTable()->columnLabel(tableColumn(termColumn)); };
  ASSERT_TRUE(label()->editable());
  const std::string contractsPath = contractsTable()->tableBloc()->state().pathId();

  // A press edits; Enter stores; the label draws what came back and the table is selected.
  fit_ui::activate(window);
  fit_ui::click(*label());
  ASSERT_TRUE(until([&] { return label()->editing(); }));
  EXPECT_EQ(std::string(label()->field().get_text()), "term");
  ASSERT_TRUE(until([&] { return area->state().selectedFormComponentId == std::optional<std::string>(contractsPath); }));
  label()->field().set_text("Duration");
  label()->field().activate();
  ASSERT_TRUE(until([&] { return std::string(label()->label().get_text()) == "Duration"; }));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(layout->state().getColumnLabel(contracts, termColumn), std::optional<std::string>("Duration"));

  struct Edit {
    const char* what;
    std::string typed;
    bool escape;
    std::size_t storedAfter;
    std::string shown;
  };
  const std::string sql = "x'); DROP TABLE " + persistence::dynamicTableName(contracts) + "; --";
  const std::string huge(10000, 'L');
  const std::vector<Edit> edits{
      {"Escape cancels", "Other", true, 1, "Duration"},
      {"blanks give the column its own name back", "   ", false, 2, "term"},
      {"SQL text is only text", sql, false, 3, sql},
      {"a 10,000-character label", huge, false, 4, huge},
      {"its column's own name drops the label", "term", false, 5, "term"},
  };
  for (const auto& e : edits) {
    label()->startEditing();
    ASSERT_TRUE(label()->editing()) << e.what;
    label()->field().set_text(e.typed);
    if (e.escape) {
      fit_ui::pressKey(window, GDK_KEY_Escape);
    } else {
      label()->field().activate();
    }
    ASSERT_TRUE(until([&] { return !label()->editing() && label()->text() == e.shown; })) << e.what;
    calm();
    EXPECT_EQ(stored.size(), e.storedAfter) << e.what;
    if (e.typed == huge) {
      // Cut to its column, the whole text kept and its tooltip bounded.
      EXPECT_EQ(layout->state().getColumnLabel(contracts, termColumn), std::optional<std::string>(huge));
      EXPECT_LE(label()->get_allocated_width(), 400) << "the label does not widen its column";
      EXPECT_EQ(std::string(label()->label().get_tooltip_text()), columnLabelTooltip(huge));
      grab("form_table_long_label.png");
    }
  }
  EXPECT_EQ(contractsWhere("1 = 1"), 1) << "the table is still there";

  // An entry's label over the record's own fields is edited the same way.
  auto* nameLabel = dataRow()->columnLabel(0);
  ASSERT_NE(nameLabel, nullptr);
  ASSERT_TRUE(nameLabel->editable());
  fit_ui::click(*nameLabel);
  ASSERT_TRUE(until([&] { return dataRow()->columnLabel(0)->editing(); }));
  dataRow()->columnLabel(0)->field().set_text("  Name  ");
  dataRow()->columnLabel(0)->field().activate();
  ASSERT_TRUE(until([&] { return dataRow()->columnLabel(0)->text() == "Name"; })) << "stored trimmed";
  EXPECT_EQ(layout->state().getColumnLabel(players, playerName), std::optional<std::string>("Name"));

  // In preview nothing is edited.
  modes.add(FormVisualizationMode{kInputsForm, true});
  ASSERT_TRUE(until([&] {
    return area->state().isPreview && contractsTable() && !label()->editable() && !dataRow()->columnLabel(0)->editable();
  }));
  fit_ui::click(*label());
  calm();
  EXPECT_FALSE(label()->editing());
}

TEST(FormInputValues, ALaidOutColumnTellsItsTypeAndItsLimit) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> limit;
    std::string suffix;
  };
  const std::vector<Case> cases{
      {"one value", std::nullopt, ""},
      {"no limit", 0, " • Multi value · [∞]"},
      {"at most three", 3, " • Multi value · [3]"},
  };
  auto typeOf = [](persistence::ColumnType kind) {
    ds::DataSourceColumnType type;
    type.columnType = kind;
    return type;
  };
  for (const auto& c : cases) {
    const ds::DataSourceColumn column(Tsid(1), Tsid(2), typeOf(persistence::ColumnType::date), "born",
                                      true, c.limit);
    const std::string name = persistence::typeName(persistence::ColumnType::date, "en");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(columnTypeDescription(column, false), name + c.suffix) << c.what;
  }
  const ds::DataSourceColumn many(Tsid(1), Tsid(2), typeOf(persistence::ColumnType::text), "tags",
                                  true, 0);
  EXPECT_NE(columnTypeDescription(many, true).find(" • Multi valor · [∞]"), std::string::npos);
}

TEST(FormInputValues, ACellOfSeveralReferencesShowsItsLabelAndCountsThemAgainstTheLimit) {
  struct Case {
    std::size_t count;
    std::optional<std::int64_t> limit;
    std::string counter;
  };
  for (const auto& c : std::vector<Case>{{2, std::nullopt, "[2/∞]"}, {2, 0, "[2/∞]"}, {1, 5, "[1/5]"}, {0, 3, "[0/3]"}})
    EXPECT_EQ(multiValueReferenceCounter(c.count, c.limit), c.counter) << c.count;

  // Painted: the counter in gold at the end, the label's card before it.
  FormCellPaint paint;
  paint.bindBadge(0, "Contracts", multiValueReferenceCounter(2, 5), FormTableCellLook{});
  EXPECT_EQ(paint.counter(0), std::optional<std::string>("[2/5]"));
  Gtk::Label font;
  const int w = 240, h = 40;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, w, h);
  {
    auto cr = Cairo::Context::create(surface);
    cr->set_source_rgb(1, 1, 1);
    cr->paint();
    paint.paint(cr, 0, w, h, font);
  }
  surface->flush();
  auto pixel = [&](int x, int y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride());
    return row[x] & 0xFFFFFF;
  };
  auto gold = [](std::uint32_t c) { return fit_ui::contrastRatio(c, 0x97781C) < 1.3; };
  int goldAtEnd = 0, goldElsewhere = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (x >= w - 60 ? goldAtEnd : goldElsewhere) += gold(pixel(x, y)) ? 1 : 0;
  EXPECT_GT(goldAtEnd, 10);
  EXPECT_EQ(goldElsewhere, 0);
  // Bound again as a plain value, the row is a plain value.
  paint.bind(0, "text", FormTableCellLook{});
  EXPECT_EQ(paint.counter(0), std::nullopt);
}

TEST_F(FormInputsViewTest, LaidOutEntriesAndCellsTellTheirColumnsTypes) {
  Tsid clauses = listColumn(contracts, "clauses", DynamicColumnType::text, 3);
  open(FormMode::formatting, {playerName, born, termColumn, fee, clauses});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return dataRow() && contractsTable() && tableColumn(fee) >= 0; }));
  fit_ui::iterateFrames(window, 2);
  auto* row = dataRow();
  ASSERT_EQ(row->entryCount(), 2);
  EXPECT_EQ(row->input(1), nullptr) << "no input while laid out";
  auto typeOf = [](persistence::ColumnType type) { return persistence::typeName(type, "en"); };
  // The entry of the date column describes it where its value goes.
  Gtk::Label* bornType = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (w.get_name() == "dm_entry_type:" + born.toString()) bornType = dynamic_cast<Gtk::Label*>(&w);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) find(*child);
  };
  find(*row);
  ASSERT_NE(bornType, nullptr);
  EXPECT_EQ(std::string(bornType->get_text()), typeOf(persistence::ColumnType::date));
  // Every shown cell of a table column tells its type.
  auto* money = contractsTable()->column(tableColumn(fee));
  ASSERT_GT(money->rowCount(), 0u);
  std::size_t described = 0;
  for (std::size_t r = 0; r < money->rowCount(); ++r) {
    const auto text = money->paintedText(r, 0);
    if (!text) continue;
    EXPECT_EQ(*text, typeOf(persistence::ColumnType::number)) << r;
    ++described;
  }
  EXPECT_GT(described, 0u);
  // A table cell names the type alone, also for a column of several values.
  ASSERT_GE(tableColumn(clauses), 0);
  auto* list = contractsTable()->column(tableColumn(clauses));
  ASSERT_GT(list->rowCount(), 0u);
  for (std::size_t r = 0; r < list->rowCount(); ++r) {
    if (const auto text = list->paintedText(r, 0)) EXPECT_EQ(*text, typeOf(persistence::ColumnType::text)) << r;
  }
  grab("form_entries_laid_out.png");
}

TEST_F(FormInputsViewTest, AMandatoryChoiceFailsThePagesCheckUntilAValueIsChosen) {
  open(FormMode::presentation, {playerName, fit, born, position});
  show();
  platform::async::Loop::Scope scope(host.loop);
  startEditing();
  ASSERT_TRUE(until([&] { return entryOf<FormSelectInput>(position) && form->state().currentRecord; }));
  auto root = form->state().currentRecord->rootTableRow();
  const std::string pathId = frameOf(players)->pathId();
  auto scope2 = std::make_shared<FormValidationScope>();
  FormViewContext c;
  c.form = form;
  c.uiConfigs = layout;
  c.validation = scope2;
  struct Case {
    const char* what;
    Tsid column;
    std::function<void(FormValueInput&)> choose;
  };
  const std::vector<Case> cases{
      {"true/false", fit, [](FormValueInput& in) { dynamic_cast<FormBooleanInput&>(in).tap(); }},
      {"a date",
       born,
       [&](FormValueInput& in) {
         auto& date = dynamic_cast<FormDateTimeInput&>(in).cell();
         date.togglePicker();
         ASSERT_TRUE(until([&] { return date.picker() != nullptr; }));
         date.picker()->pickDay(core::Date(2024, 2, 29));
         date.togglePicker();
       }},
      {"an option",
       position,
       [](FormValueInput& in) {
         auto& select = dynamic_cast<FormSelectInput&>(in).cell();
         select.openMenu();
         select.tapOption(0);
         select.closeMenu();
       }},
  };
  Gtk::Window side;
  for (const auto& k : cases) {
    const auto* shown = entryOf<FormValueInput>(k.column);
    ASSERT_NE(shown, nullptr) << k.what;
    // The same column, mandatory.
    auto required = std::make_shared<ds::DataSourceColumn>(*shown->column());
    required->isNullable = false;
    FormInputArgs args;
    args.context = c;
    args.cell = CellBloc::presentation(cellOfColumn(*root, k.column), pathId, form->records());
    args.column = required;
    args.readOnly = false;
    args.mandatory = true;
    auto* input = makeFormChoiceInput(args);
    ASSERT_NE(input, nullptr) << k.what;
    side.add(*input);
    side.show_all();
    fit_ui::iterateFrames(side, 2);
    EXPECT_EQ(scope2->size(), 1u) << k.what;
    EXPECT_FALSE(scope2->validate()) << k.what;
    EXPECT_TRUE(input->showsError()) << k.what;
    EXPECT_TRUE(input->get_style_context()->has_class("error")) << k.what;
    k.choose(*input);
    calm();
    EXPECT_TRUE(scope2->validate()) << k.what;
    EXPECT_FALSE(input->showsError()) << k.what;
    side.remove();
    delete input;
    EXPECT_EQ(scope2->size(), 0u) << "a gone input files no check: " << k.what;
    args.cell->close().ignore();
  }
  side.hide();
}

// A module's references drawn as labels.
class BadgeColumnType final : public core::DynamicArtifactForReferenceColumnType {
 public:
  BadgeColumnType() : DynamicArtifactForReferenceColumnType("assets_manager", "asset", "asset") {}
  Gtk::Widget* builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata&) override {
    return Gtk::manage(new Gtk::Label("badge " + container.artifactCoordinateId.toDecimal()));
  }
  Gtk::Widget* artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>&,
                                   core::ArtifactCreatedCallback) override {
    return new Gtk::Label("add badge");
  }
};

TEST_F(FormInputsViewTest, AReferenceIsChosenThroughItsDialogAndOneToAGoneArtifactShowsNothing) {
  // A column of references to the assets module's assets.
  const Tsid badge = [&] {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, DynamicColumnType::artifactCoordinateId,
                                         core::currentDateTime(), Tsid(1), true, false, "badge", false, players,
                                         Tsid(1));
    persistence::DynamicReferencesMappingData target{Tsid(0), "assets_manager", "asset", "asset"};
    return run([&] { return service->addColumn(c, target); }).id;
  }();
  const auto column = [&](Tsid c) { return "column_" + c.toDecimal(); };
  // The artifact the stored reference named is gone: nothing knows it.
  execute("UPDATE " + persistence::dynamicTableName(players) + " SET " + column(badge) + " = 9999 WHERE " +
          column(idColumnOf(players)) + " = " + ana.toDecimal());
  auto type = std::make_shared<BadgeColumnType>();
  std::vector<std::vector<Tsid>> asked;
  auto services = std::make_shared<CellReferenceServices>();
  services->coordinate = [](Tsid id) {
    std::optional<std::pair<std::string, std::string>> found;
    if (id == Tsid(500)) found = std::pair{std::string("assets_manager"), std::string("asset")};
    return Future<std::optional<std::pair<std::string, std::string>>>::value(found);
  };
  services->subtype = [](std::string, Tsid id) {
    return Future<std::optional<std::string>>::value(id == Tsid(500) ? std::optional<std::string>("asset")
                                                                     : std::nullopt);
  };
  services->columnType = [type](const std::string&) -> std::shared_ptr<core::DynamicArtifactForReferenceColumnType> {
    return type;
  };
  services->selectionDialog = [&asked](Gtk::Widget&, std::shared_ptr<core::DynamicArtifactForReferenceColumnType>,
                                       std::vector<Tsid> current, std::optional<nlohmann::json>) {
    asked.push_back(current);
    return Future<std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>>>::value(
        std::pair{std::vector<Tsid>{Tsid(500)}, std::optional<nlohmann::json>()});
  };
  open(FormMode::presentation, {playerName, badge});
  {
    platform::async::Loop::Scope scope(host.loop);
    FormViewContext c;
    c.form = form;
    c.workingArea = area;
    c.uiConfigs = layout;
    c.references = services;
    working = std::make_unique<FormWorkingArea>(c);
    window.set_default_size(1280, 1000);
    window.add(*working);
    window.show_all();
  }
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return entryOf<FormReferenceInput>(badge) != nullptr; }));
  calm();
  auto* reference = entryOf<FormReferenceInput>(badge);
  EXPECT_NE(reference->cell().shownState(), "artifact") << "a gone artifact is not drawn";
  EXPECT_EQ(reference->value(), std::optional<Tsid>(Tsid(9999)));
  fit_ui::click(reference->cell());
  calm();
  EXPECT_TRUE(asked.empty()) << "viewed: nothing is chosen";

  startEditing();
  EXPECT_FALSE(form->state().saveButtonEnabled) << "what is shown is not written back";
  reference = entryOf<FormReferenceInput>(badge);
  ASSERT_NE(reference, nullptr);
  // A press on the gone reference chooses another.
  fit_ui::click(reference->cell());
  ASSERT_TRUE(until([&] { return !asked.empty() && form->state().saveButtonEnabled; }));
  reference = entryOf<FormReferenceInput>(badge);
  EXPECT_EQ(reference->value(), std::optional<Tsid>(Tsid(500)));
  EXPECT_EQ(asked, std::vector<std::vector<Tsid>>{{Tsid(9999)}});
  ASSERT_TRUE(until([&] { return reference->cell().shownState() == "artifact"; }));
  EXPECT_TRUE(fit_ui::showsText(reference->cell(), "badge 500"));
  grab("form_entry_reference.png");
}

TEST(FormInputValues, AMultiValuedCellShowsOneInputPerValueAndTellsItsLimit) {
  const DynamicList two{DynamicValue("A"), DynamicValue()};
  struct Case {
    const char* what;
    std::optional<DynamicValue> value;
    std::size_t inputs;
    std::optional<DynamicValue> second;
  };
  const std::vector<Case> cases{
      {"no value: one empty input", std::nullopt, 1, std::nullopt},
      {"a null value", DynamicValue(), 1, std::nullopt},
      {"an empty list still offers one input", DynamicValue(DynamicList{}), 1, std::nullopt},
      {"a lone value is the list's only one", DynamicValue("solo"), 1, std::nullopt},
      {"two values, the second none", DynamicValue(two), 2, DynamicValue()},
      {"three values", DynamicValue(DynamicList{DynamicValue("A"), DynamicValue("B"), DynamicValue("C")}), 3,
       DynamicValue("B")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(multiValuesShown(c.value).size(), c.inputs) << c.what;
    EXPECT_EQ(multiValueElement(c.value, 1), c.second) << c.what;
  }
  EXPECT_EQ(multiValueElement(DynamicValue("solo"), 0), std::optional<DynamicValue>(DynamicValue("solo")));
  EXPECT_EQ(multiValueElement(DynamicValue(two), -1), std::nullopt);
  EXPECT_EQ(multiValueElement(DynamicValue(two), 9), std::nullopt);

  struct Info {
    std::int64_t limit;
    std::size_t shown;
    bool offered;
    std::string text;
  };
  const std::vector<Info> infos{
      {0, 1, true, "You can add up to ∞ fields. Click + Add to insert more."},
      {0, 40, true, "You can add up to ∞ fields. Click + Add to insert more."},
      {3, 2, true, "You can add up to 3 fields. Click + Add to insert more."},
      {3, 3, false, "You can add up to 3 fields."},
      {1, 1, false, "You can add up to 1 fields."},
  };
  for (const auto& i : infos) {
    EXPECT_EQ(multiValueAddOffered(i.limit, i.shown), i.offered) << i.limit << "/" << i.shown;
    EXPECT_EQ(multiValueInfoText(i.limit, i.shown, false), i.text) << i.limit << "/" << i.shown;
  }
  EXPECT_EQ(multiValueInfoText(0, 1, true), "Pode adicionar até ∞ campos. Clique + Adicionar para inserir mais.");
}

TEST_F(FormInputsViewTest, AMultiValuedEntryAddsTypesAndRemovesOneValueAndSavesTheRest) {
  const Tsid nicknames = listColumn(players, "nicknames", DynamicColumnType::text, 0);
  open(FormMode::presentation, {playerName, nicknames});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return valuesOf(nicknames) != nullptr; }));

  // Viewed: one empty input, read-only, nothing to add; the line tells the limit.
  auto* values = valuesOf(nicknames);
  EXPECT_EQ(values->valueCount(), 1);
  EXPECT_TRUE(values->input(0)->readOnly());
  EXPECT_EQ(values->addButton(), nullptr);
  EXPECT_EQ(std::string(values->info().get_text()), "You can add up to ∞ fields. Click + Add to insert more.");

  startEditing();
  values = valuesOf(nicknames);
  ASSERT_NE(values, nullptr);
  ASSERT_NE(values->addButton(), nullptr);
  fit_ui::activate(window);
  auto typeAt = [&](int index, const std::string& text) {
    auto* field = dynamic_cast<FormEntryTextField*>(valuesOf(nicknames)->input(index));
    ASSERT_NE(field, nullptr) << index;
    field->entry().grab_focus();
    field->entry().set_text(text);
    field->entry().activate();
    calm();
  };
  auto shown = [&]() {
    std::vector<std::string> out;
    auto* v = valuesOf(nicknames);
    for (int i = 0; v && i < v->valueCount(); ++i)
      if (auto* field = dynamic_cast<FormEntryTextField*>(v->input(i))) out.push_back(field->entry().get_text());
    return out;
  };

  typeAt(0, "Ace");
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  // Add makes a second, empty input, which takes the keyboard focus.
  fit_ui::click(*valuesOf(nicknames)->addButton());
  ASSERT_TRUE(until([&] { return valuesOf(nicknames)->valueCount() == 2; }));
  EXPECT_TRUE(valuesOf(nicknames)->input(1)->focusTarget().has_focus());
  typeAt(1, "Bee");
  fit_ui::click(*valuesOf(nicknames)->addButton());
  ASSERT_TRUE(until([&] { return valuesOf(nicknames)->valueCount() == 3; }));
  typeAt(2, "Cee");
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ace", "Bee", "Cee"}));

  // A text value shows its remove button while it has the focus; removing the middle one leaves the others.
  auto* middle = valuesOf(nicknames)->slot(1);
  ASSERT_TRUE(middle->removable());
  middle->input().focusTarget().grab_focus();
  calm();
  ASSERT_TRUE(middle->removeShown());
  fit_ui::click(middle->removeButton());
  ASSERT_TRUE(until([&] { return valuesOf(nicknames)->valueCount() == 2; }));
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ace", "Cee"}));
  fit_ui::iterateFrames(window, 2);
  grab("form_multi_value_text.png");
  saveRecord();

  const auto column = [&](Tsid c) { return "column_" + c.toDecimal(); };
  EXPECT_EQ(playersWhere(column(nicknames) + " LIKE '%Ace%' AND " + column(nicknames) + " LIKE '%Cee%'"), 1);
  EXPECT_EQ(playersWhere(column(nicknames) + " LIKE '%Bee%'"), 0);
  // Read back with fresh containers.
  ASSERT_TRUE(until([&] { return valuesOf(nicknames) && valuesOf(nicknames)->valueCount() == 2; }));
  EXPECT_EQ(shown(), (std::vector<std::string>{"Ace", "Cee"}));
  EXPECT_EQ(valuesOf(nicknames)->addButton(), nullptr) << "viewed";

  // Leaving a value unchanged writes nothing.
  startEditing();
  auto* first = dynamic_cast<FormEntryTextField*>(valuesOf(nicknames)->input(0));
  ASSERT_NE(first, nullptr);
  first->entry().grab_focus();
  first->entry().activate();
  valuesOf(nicknames)->input(1)->focusTarget().grab_focus();
  calm();
  EXPECT_FALSE(form->state().saveButtonEnabled);
}

TEST_F(FormInputsViewTest, AValuesRemoveButtonFollowsThePointerWithA200MsDelayAndTheLimitStopsAdding) {
  const Tsid checks = listColumn(players, "checks", DynamicColumnType::boolean, 2);
  open(FormMode::presentation, {playerName, checks});
  show();
  platform::async::Loop::Scope scope(host.loop);
  startEditing();
  ASSERT_TRUE(until([&] { return valuesOf(checks) && valuesOf(checks)->addButton(); }));
  auto box = [&](int index) { return dynamic_cast<FormBooleanInput*>(valuesOf(checks)->input(index)); };
  ASSERT_NE(box(0), nullptr);
  EXPECT_FALSE(valuesOf(checks)->slot(0)->removable()) << "a lone value is not removed";
  box(0)->tap();
  ASSERT_TRUE(until([&] { return form->state().saveButtonEnabled; }));
  fit_ui::click(*valuesOf(checks)->addButton());
  ASSERT_TRUE(until([&] { return valuesOf(checks)->valueCount() == 2; }));
  EXPECT_EQ(box(0)->value(), std::optional<bool>(true));
  EXPECT_EQ(box(1)->value(), std::optional<bool>(false)) << "a new true/false value starts false";
  // Two of at most two: no more are offered.
  EXPECT_EQ(valuesOf(checks)->addButton(), nullptr);
  EXPECT_EQ(std::string(valuesOf(checks)->info().get_text()), "You can add up to 2 fields.");

  // The pointer over the value, in its box or beside it, reaches the value's own window; onto the box inside it
  // is still over the value. The button stays 200 ms after the pointer left, unless it came back.
  auto cross = [&](Gtk::Widget& slot, GdkEventType type, GdkNotifyType detail) {
    GdkEvent* event = gdk_event_new(type);
    event->crossing.window = GDK_WINDOW(g_object_ref(slot.get_window()->gobj()));
    event->crossing.time = GDK_CURRENT_TIME;
    event->crossing.x = 2;
    event->crossing.y = 2;
    event->crossing.mode = GDK_CROSSING_NORMAL;
    event->crossing.detail = detail;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
    fit_ui::drain();
  };
  auto* second = valuesOf(checks)->slot(1);
  fit_ui::iterateFrames(window, 2);
  ASSERT_TRUE(second->get_has_window());
  EXPECT_FALSE(second->removeShown());
  cross(*second, GDK_ENTER_NOTIFY, GDK_NOTIFY_NONLINEAR);
  ASSERT_TRUE(second->removeShown());
  cross(*second, GDK_LEAVE_NOTIFY, GDK_NOTIFY_INFERIOR);
  host.loop.advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(second->removeShown()) << "onto the box inside";
  cross(*second, GDK_LEAVE_NOTIFY, GDK_NOTIFY_NONLINEAR);
  host.loop.advance(std::chrono::milliseconds(150));
  EXPECT_TRUE(second->removeShown());
  cross(*second, GDK_ENTER_NOTIFY, GDK_NOTIFY_NONLINEAR);
  host.loop.advance(std::chrono::milliseconds(150));
  EXPECT_TRUE(second->removeShown()) << "coming back cancelled the hide";
  cross(*second, GDK_LEAVE_NOTIFY, GDK_NOTIFY_NONLINEAR);
  host.loop.advance(std::chrono::milliseconds(199));
  EXPECT_TRUE(second->removeShown());
  host.loop.advance(std::chrono::milliseconds(2));
  EXPECT_FALSE(second->removeShown());
  cross(*second, GDK_ENTER_NOTIFY, GDK_NOTIFY_NONLINEAR);
  calm();
  fit_ui::iterateFrames(window, 2);
  grab("form_multi_value_checks.png");

  // Removing the first leaves the second; one value of two may be added again.
  auto* firstSlot = valuesOf(checks)->slot(0);
  cross(*firstSlot, GDK_ENTER_NOTIFY, GDK_NOTIFY_NONLINEAR);
  ASSERT_TRUE(firstSlot->removeShown());
  fit_ui::click(firstSlot->removeButton());
  ASSERT_TRUE(until([&] { return valuesOf(checks)->valueCount() == 1; }));
  EXPECT_EQ(box(0)->value(), std::optional<bool>(false));
  EXPECT_NE(valuesOf(checks)->addButton(), nullptr);
  saveRecord();
  ASSERT_TRUE(until([&] { return valuesOf(checks) && box(0); }));
  EXPECT_EQ(valuesOf(checks)->valueCount(), 1);
  EXPECT_EQ(box(0)->value(), std::optional<bool>(false)) << "what the file holds now";
}

TEST_F(FormInputsViewTest, TheMandatoryFieldsMessageShowsUnderTheTableWhileAMandatoryValueThereIsMissing) {
  // The player's name and the contract's term take no empty value from now on.
  for (Tsid column : {playerName, termColumn})
    run([&] {
      return service->updateColumn(column, std::nullopt, std::nullopt,
                                   dynamic_database_manager::UpdateColumnArguments{false, std::nullopt, std::nullopt,
                                                                                   std::nullopt});
    });
  open(FormMode::presentation, {playerName, termColumn, fee});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return dataRow() && contractsTable(); }));
  auto rowMessage = [&] { return dataRow()->mandatoryMessage().get_visible(); };
  auto tableMessage = [&] { return contractsTable()->mandatoryMessage().get_visible(); };
  EXPECT_FALSE(rowMessage());
  EXPECT_FALSE(tableMessage());
  EXPECT_EQ(std::string(dataRow()->mandatoryMessage().text().get_text()), "Fill in the mandatory fields in this table");

  startEditing();
  ASSERT_TRUE(until([&] { return contractsTable()->editable() && contractsTable()->cellInput(1, 0); }));
  fit_ui::activate(window);
  auto leaveWith = [&](FormEntryTextField* field, const std::string& text) {
    ASSERT_NE(field, nullptr);
    field->entry().grab_focus();
    field->entry().set_text(text);
    field->entry().activate();
    calm();
  };
  const int term = tableColumn(termColumn), money = tableColumn(fee);
  auto cell = [&](std::size_t row, int column) {
    return dynamic_cast<FormEntryTextField*>(contractsTable()->cellInput(row, column));
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool row;
    bool table;
  };
  const std::vector<Step> steps{
      {"the insertion row left empty is never checked", [&] { leaveWith(cell(1, term), ""); }, false, false},
      {"a value that may be empty", [&] { leaveWith(cell(0, money), ""); }, false, false},
      {"the contract's term emptied", [&] { leaveWith(cell(0, term), ""); }, false, true},
      {"the player's name emptied", [&] { leaveWith(entryOf<FormEntryTextField>(playerName), ""); }, true, true},
      {"the term typed again", [&] { leaveWith(cell(0, term), "2040"); }, true, false},
      {"a refused save says it again", [&] { working->page().header().save(); calm(); }, true, false},
      {"the name typed again", [&] { leaveWith(entryOf<FormEntryTextField>(playerName), "Bia"); }, false, false},
      {"emptied once more", [&] { leaveWith(entryOf<FormEntryTextField>(playerName), ""); }, true, false},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(rowMessage(), step.row) << step.what;
    EXPECT_EQ(tableMessage(), step.table) << step.what;
    if (std::string(step.what) == "a refused save says it again") {
      EXPECT_EQ(form->state().recordMode, RecordMode::edit) << "nothing saved";
      fit_ui::iterateFrames(window, 2);
      grab("form_mandatory_message.png");
    }
  }
  // The record's mandatory field emptied wrote nothing: the record still holds the name typed before.
  {
    auto nameCell = cellOfColumn(*form->state().currentRecord->rootTableRow(), playerName);
    ASSERT_NE(nameCell, nullptr);
    const auto value = nameCell->value();
    const auto* plain = std::get_if<persistence::DynamicValue>(&value);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->is<std::string>());
    EXPECT_EQ(plain->get<std::string>(), "Bia");
  }
  // Cancelled: the fields are viewed again and nothing is missing any more.
  form->add<CancelRecordWrite>();
  ASSERT_TRUE(until([&] { return form->state().recordMode == RecordMode::view; }));
  calm();
  EXPECT_FALSE(rowMessage());
  EXPECT_FALSE(tableMessage());
  EXPECT_EQ(playersWhere("1 = 1"), 1);
  EXPECT_EQ(contractsWhere("column_" + termColumn.toDecimal() + " = '2025'"), 1) << "nothing was stored";
}

TEST(FormTableCellLooks, TheSelectedRowLightsUpAndTheSelectedCellIsClosed) {
  const Tsid term(31), fee(32);
  const std::string dummyTerm = "dummy_" + term.toString(), dummyFee = "dummy_" + fee.toString();
  struct Case {
    const char* what;
    std::string row;
    bool insertion;
    Tsid column;
    std::optional<std::string> selectedRow;
    std::optional<Tsid> selectedColumn;
    bool last;
    FormTableCellLook look;
  };
  const std::vector<Case> cases{
      {"nothing selected", "r1", false, term, std::nullopt, std::nullopt, false, {false, false, false}},
      {"nothing selected, last column", "r1", false, fee, std::nullopt, std::nullopt, true, {false, false, true}},
      {"the selected cell", "r1", false, term, "r1", term, false, {true, true, true}},
      {"its row's other cell", "r1", false, fee, "r1", term, true, {true, false, true}},
      {"a row chosen without a column", "r1", false, term, "r1", std::nullopt, false, {true, false, false}},
      {"another row", "r2", false, term, "r1", term, false, {false, false, false}},
      {"a row whose id starts like the insertion row's", "dummy_x", false, term, dummyFee, fee, false,
       {false, false, false}},
      {"the insertion row lights up whole", dummyTerm, true, term, dummyFee, fee, false, {true, false, false}},
      {"its selected cell", dummyFee, true, fee, dummyFee, fee, true, {true, true, true}},
      {"laid out: no row id, nothing lit", "", false, term, "r1", term, false, {false, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formTableCellLook(c.row, c.insertion, c.column, c.selectedRow, c.selectedColumn, c.last), c.look)
        << c.what;
}

TEST_F(FormInputsViewTest, ATableCellPressedSelectsItsRowAndAMissingMandatoryValueIsBorderedInTheErrorColour) {
  run([&] {
    return service->updateColumn(termColumn, std::nullopt, std::nullopt,
                                 dynamic_database_manager::UpdateColumnArguments{false, std::nullopt, std::nullopt,
                                                                                 std::nullopt});
  });
  open(FormMode::presentation, {playerName, termColumn, fee});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return contractsTable() && contractsTable()->cellLook(0, 0); }));
  const int term = tableColumn(termColumn), money = tableColumn(fee);
  // A cell with an input is a widget; one that only shows its value is painted by its column's body.
  auto cellAt = [&](std::size_t row, int column) {
    return dynamic_cast<FormTableCell*>(contractsTable()->column(column)->cellContent(row, 0));
  };
  auto lookAt = [&](std::size_t row, int column) {
    return contractsTable()->cellLook(row, column).value_or(FormTableCellLook{});
  };
  struct CellBox {
    Gtk::Widget* at;  // the widget the box is in
    int x, y, w, h;
  };
  auto boxOf = [&](std::size_t row, int column) {
    if (auto* cell = cellAt(row, column))
      return CellBox{cell, 0, 0, cell->get_allocated_width(), cell->get_allocated_height()};
    auto* grid = contractsTable()->column(column);
    const auto origin = grid->cellOrigin(row, 0).value_or(std::pair{0.0, 0.0});
    return CellBox{&grid->body(), static_cast<int>(origin.first), static_cast<int>(origin.second),
                   static_cast<int>(grid->widths().at(0)), static_cast<int>(grid->style().rowHeight)};
  };
  const auto& colors = core::mainTheme().colorScheme;
  const std::uint32_t lit = colors.secondaryContainer.value & 0xFFFFFF, error = colors.error.value & 0xFFFFFF;
  // The window's pixel at a point of a cell.
  auto pixel = [&](const CellBox& cell, int x, int y) {
    fit_ui::iterateFrames(window, 2);
    int wx = 0, wy = 0;
    cell.at->translate_coordinates(window, cell.x + x, cell.y + y, wx, wy);
    fit_ui::PngPixels pixels(grab("form_table_cell_pixels.png"));
    return pixels.at(wx, wy);
  };

  // Viewed: a press on a cell selects its row and column; the row lights up, the cell is closed on top and right.
  EXPECT_EQ(cellAt(0, term), nullptr) << "a value only shown needs no widget";
  EXPECT_FALSE(lookAt(0, term).rowHighlighted);
  {
    const CellBox pressed = boxOf(0, term);
    fit_ui::click(*pressed.at, pressed.x + 4, pressed.y + 4);
  }
  const std::string firstRow = orderedTableRows(contractsTable()->tableBloc()->state())[0]->rowId();
  ASSERT_TRUE(until([&] {
    const auto& s = contractsTable()->tableBloc()->state();
    return s.selectedRowId == std::optional<std::string>(firstRow) && s.selectedColumnId == std::optional<Tsid>(termColumn);
  }));
  calm();
  ASSERT_TRUE(until([&] { return lookAt(0, term).selected; }));
  EXPECT_TRUE(lookAt(0, money).rowHighlighted);
  EXPECT_FALSE(lookAt(0, money).selected);
  EXPECT_TRUE(lookAt(0, money).rightBorder) << "the last column";
  const int w = boxOf(0, term).w;
  EXPECT_EQ(pixel(boxOf(0, term), w / 2, 4), lit);
  EXPECT_EQ(pixel(boxOf(0, money), w / 2, 4), lit);
  EXPECT_EQ(pixel(boxOf(0, term), w / 2, 0), colors.outlineVariant.value & 0xFFFFFF) << "the top border";
  EXPECT_NE(pixel(boxOf(0, money), w / 2, 0), colors.outlineVariant.value & 0xFFFFFF) << "no top border";

  // Written: the term emptied and left shows the error tint and border all round.
  startEditing();
  ASSERT_TRUE(until([&] {
    return contractsTable()->editable() && cellAt(0, term) && cellAt(0, term)->input();
  }));
  fit_ui::activate(window);
  auto* field = dynamic_cast<FormEntryTextField*>(cellAt(0, term)->input());
  ASSERT_NE(field, nullptr);
  field->entry().grab_focus();
  field->entry().set_text("");
  field->entry().activate();
  calm();
  ASSERT_TRUE(cellAt(0, term)->showsError());
  const int ew = cellAt(0, term)->get_allocated_width(), eh = cellAt(0, term)->get_allocated_height();
  for (auto [x, y] : std::vector<std::pair<int, int>>{{ew / 2, 0}, {0, eh / 2}, {ew - 1, eh / 2}, {ew / 2, eh - 1}})
    EXPECT_EQ(pixel(boxOf(0, term), x, y), error) << x << "," << y;
  // Between the border and the input inside it.
  const std::uint32_t tint = pixel(boxOf(0, term), 1, eh / 2);
  EXPECT_NE(tint, lit);
  EXPECT_GT((tint >> 16) & 0xFF, tint & 0xFF) << "reddish";
  // Typed again: the error goes, the row stays lit.
  field = dynamic_cast<FormEntryTextField*>(cellAt(0, term)->input());
  field->entry().grab_focus();
  field->entry().set_text("2026");
  field->entry().activate();
  calm();
  EXPECT_FALSE(cellAt(0, term)->showsError());
  EXPECT_EQ(pixel(boxOf(0, term), 1, eh / 2), lit);
  grab("form_table_cell_selected.png");
}

TEST_F(FormInputsViewTest, AMultiValuedFieldClearedOfItsValuesIsSavedAsNoValue) {
  const Tsid nicknames = listColumn(players, "nicknames", DynamicColumnType::text, 0);
  const auto column = "column_" + nicknames.toDecimal();
  execute("UPDATE " + persistence::dynamicTableName(players) + " SET " + column + " = '[\"Ace\",\"Bee\"]' WHERE " +
          "column_" + idColumnOf(players).toDecimal() + " = " + ana.toDecimal());
  open(FormMode::presentation, {playerName, nicknames});
  show();
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return valuesOf(nicknames) && valuesOf(nicknames)->valueCount() == 2; }));
  startEditing();
  fit_ui::activate(window);
  for (int index : {0, 1}) {
    auto* field = dynamic_cast<FormEntryTextField*>(valuesOf(nicknames)->input(index));
    ASSERT_NE(field, nullptr) << index;
    field->entry().grab_focus();
    field->entry().set_text("");
    field->entry().activate();
    calm();
  }
  ASSERT_TRUE(form->state().saveButtonEnabled);
  saveRecord();
  EXPECT_EQ(form->state().recordMode, RecordMode::view) << "saved";
  EXPECT_EQ(playersWhere(column + " IS NULL"), 1) << "no list of nothing is stored";
  ASSERT_TRUE(until([&] { return valuesOf(nicknames) && valuesOf(nicknames)->valueCount() == 1; }));
}

}  // namespace
}  // namespace veltra::document_manager
