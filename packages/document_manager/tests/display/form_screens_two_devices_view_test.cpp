// A form open on the screen of one device of the user while the other device writes the same user-defined tables,
// through the backend stand-in: the record's own field renamed there and a related row added there are drawn in
// the open form's entry and its table without reopening it; the form's page is kept as a screenshot.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "two_devices_support.h"
#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"
#include "veltra/document_manager/form_document/table/form_table_view.h"
#include "veltra/document_manager/form_document/view/table_bloc_provider.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace ddm = dynamic_database_manager;
namespace fst = platform::ui::testing;
using persistence::testing::SyncedDevice;

class FormScreensTwoDevicesTest : public ddm::test::TwoDevicesTest {
 protected:
  static void SetUpTestSuite() { fst::initToolkit(); }
  ~FormScreensTwoDevicesTest() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      if (window.get_child()) window.remove();
      working.reset();
      if (area) area->close().ignore();
      if (layout) layout->close().ignore();
      if (form) form->close().ignore();
      fst::drain();
    }
    until([] { return false; }, std::chrono::milliseconds(200));
    window.hide();
    ddm::test::releaseUserTables({{a.get(), &onA}, {b.get(), &onB}});
  }
  // Both devices' loops and the toolkit turned until `done` holds.
  bool shown(std::function<bool()> done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return until(
        [&] {
          fst::drain();
          return done();
        },
        limit);
  }
  bool tableExistsOn(SyncedDevice& d, Tsid table) {
    auto rows = on(d, [&] {
      return d.connections->offlineDatabase->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                                                    persistence::sqlArgs(persistence::dynamicTableName(table)));
    });
    return !rows.rows.empty();
  }
  std::int64_t rowsOn(SyncedDevice& d, Tsid table) {
    auto rows = on(d, [&] {
      return d.connections->offlineDatabase->select("SELECT COUNT(*) AS n FROM " + persistence::dynamicTableName(table));
    });
    return rows.rows.empty() ? 0 : rows.rows.front().integer("n").value_or(0);
  }
  // Whether a device's data source holds every one of those columns in its tables.
  bool knows(ddm::test::UserTables& tables, SyncedDevice& d, const std::vector<Tsid>& columns) {
    std::set<Tsid> found;
    for (const auto& table : on(d, [&] { return tables.source->getSchemaTables(false); }))
      for (const auto& c : table->columns()) found.insert(c->id);
    return std::all_of(columns.begin(), columns.end(), [&](Tsid c) { return found.count(c) > 0; });
  }
  Tsid idColumnOf(Tsid table) {
    for (const auto& c : on(*a, [&] { return onA->service->getColumnsByTableIds({table}); }))
      if (c.system && c.name == "id") return c.id;
    return Tsid();
  }
  void write(ddm::test::UserTables& tables, SyncedDevice& d, Tsid table, persistence::DynamicColumnValues values,
             bool update) {
    persistence::DynamicTableValues all;
    all[table] = std::move(values);
    on(d, [&] {
      persistence::DynamicTableRow row(all);
      ddm::JoinMetadata joins{{}, {table}};
      return (update ? tables.rows->updateRow(row, joins) : tables.rows->insertRow(row, joins)).then([](auto) {});
    });
  }
  FormDataRowView* dataRow() { return bodyOf<FormDataRowView>(players); }
  FormTableView* contractsTable() { return bodyOf<FormTableView>(contracts); }
  template <class View>
  View* bodyOf(Tsid table) {
    if (!working) return nullptr;
    auto& entries = working->page().dataViews().entries();
    for (int i = 0; i < static_cast<int>(entries.items().size()); ++i) {
      auto* provider = dynamic_cast<TableBlocProvider*>(entries.entryView(i));
      auto* frame = provider ? dynamic_cast<FormDataViewFrame*>(provider->child()) : nullptr;
      if (!frame || frame->tableId() != table) continue;
      for (Gtk::Widget* child : frame->body().get_children())
        if (auto* view = dynamic_cast<View*>(child)) return view;
    }
    return nullptr;
  }
  std::string shownName() {
    auto* row = dataRow();
    auto* field = row ? row->textField(0) : nullptr;
    return field ? std::string(field->entry().get_text()) : std::string();
  }
  std::size_t shownContracts() {
    auto* table = contractsTable();
    return table && table->column(0) ? table->column(0)->rowCount() : 0;
  }

  std::unique_ptr<ddm::test::UserTables> onA, onB;
  Tsid players, contracts;
  std::shared_ptr<FormBloc> form;
  std::shared_ptr<WorkingAreaBloc> area;
  std::shared_ptr<UiConfigsBloc> layout;
  Gtk::Window window;
  std::unique_ptr<FormWorkingArea> working;
};

TEST_F(FormScreensTwoDevicesTest, ARecordAndARelatedRowWrittenOnTheOtherDeviceAreDrawnInTheOpenForm) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<ddm::test::UserTables>(*a);
  onB = std::make_unique<ddm::test::UserTables>(*b);
  players = onA->ids->next();
  contracts = onA->ids->next();
  on(*a, [&] { return onA->repository->manager()->createTable("Players", players, Tsid(a->session.userId)); });
  on(*a, [&] { return onA->repository->manager()->createTable("Contracts", contracts, Tsid(a->session.userId)); });
  auto addColumn = [&](Tsid table, const std::string& name) {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, ddm::DynamicColumnType::text,
                                         core::currentDateTime(), Tsid(1), true, false, name, false, table, Tsid(1));
    return on(*a, [&] { return onA->service->addColumn(c); }).id;
  };
  const Tsid name = addColumn(players, "player");
  const Tsid term = addColumn(contracts, "term");
  const Tsid toPlayers = on(*a, [&] {
    return onA->service->addRelation(true, persistence::RelationType::manyToOne, "player", contracts, "t", players);
  }).id;
  const Tsid playerKey = on(*a, [&] { return onA->service->getTableJoins(contracts, {toPlayers}); }).nodes.at(0).sourceProperty;
  const Tsid playerId = idColumnOf(players), contractId = idColumnOf(contracts);
  const Tsid ana = onA->ids->next();
  write(*onA, *a, players, {{playerId, DynamicValue(ana)}, {name, DynamicValue("Ana")}}, false);
  write(*onA, *a, contracts,
        {{contractId, DynamicValue(onA->ids->next())}, {term, DynamicValue("2025")}, {playerKey, DynamicValue(ana)}},
        false);
  ASSERT_TRUE(until([&] { return tableExistsOn(*b, players) && tableExistsOn(*b, contracts); }, std::chrono::seconds(60)));
  for (auto [tables, device] : {std::pair{onA.get(), a.get()}, std::pair{onB.get(), b.get()}}) {
    platform::async::Loop::Scope scope(device->loop);
    tables->source->watch();
  }
  const std::vector<Tsid> designed{name, term, playerKey, playerId, contractId};
  ASSERT_TRUE(until([&] { return knows(*onA, *a, designed) && knows(*onB, *b, designed); }, std::chrono::seconds(60)));

  // A's form over Players, with their contracts, shown in presentation.
  ddm::DynamicDataViewDefinition definition;
  definition.id = onA->ids->next();
  definition.columnIds = {name, term};
  definition.name = "squad";
  definition.transient = true;
  auto view = on(*a, [&] { return ddm::DynamicTableDataView::build(onA->source, definition, true); });
  auto schema = on(*a, [&] { return view->schemaGraph(); });
  auto graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, players));
  FormBlocArgs args;
  args.formId = onA->ids->next();
  args.name = "Squad";
  args.dataView = view;
  args.rootTableId = players;
  args.tableIds = {players, contracts};
  args.graph = graph;
  args.mode = FormMode::presentation;
  args.relations = on(*a, [&] { return onA->source->schemaRelations(); });
  FormDocument document;
  document.id = *args.formId;
  document.format = persistence::FormatType::a4;
  const auto dims = formatDimensions(persistence::FormatType::a4);
  document.width = static_cast<std::int64_t>(dims.width);
  document.height = static_cast<std::int64_t>(dims.height);
  document.units = dims.units;
  document = document.updateLogicalPixelsSize();
  {
    platform::async::Loop::Scope scope(a->loop);
    form = FormBloc::create(args, FormBlocServices{});
    area = std::make_shared<WorkingAreaBloc>(document, *graph, WorkingAreaServices{});
    layout = UiConfigsBloc::readOnly(FormUiConfigs{});
  }
  ASSERT_TRUE(shown([&] { return !form->state().isLoadingRecords && form->state().currentRecord; }));
  {
    platform::async::Loop::Scope scope(a->loop);
    FormViewContext c;
    c.form = form;
    c.workingArea = area;
    c.uiConfigs = layout;
    c.updateFormTemplateUiConfigs = [](Tsid, FormUiConfigs) { return Future<void>::value(); };
    working = std::make_unique<FormWorkingArea>(c);
    window.set_default_size(1100, 900);
    window.add(*working);
    window.show_all();
  }
  ASSERT_TRUE(shown([&] { return shownName() == "Ana" && shownContracts() == 1u; })) << shownName();

  // B renames the player and gives her a second contract; A's open form draws both. B changes rows it holds:
  // the first record and its contract reach it by sync, later than the tables on a loaded machine.
  ASSERT_TRUE(until([&] { return rowsOn(*b, players) == 1 && rowsOn(*b, contracts) == 1; }, std::chrono::seconds(60)));
  write(*onB, *b, players, {{playerId, DynamicValue(ana)}, {name, DynamicValue("Ana Sousa")}}, true);
  write(*onB, *b, contracts,
        {{contractId, DynamicValue(onB->ids->next())}, {term, DynamicValue("2026")}, {playerKey, DynamicValue(ana)}},
        false);
  EXPECT_TRUE(shown([&] { return shownName() == "Ana Sousa"; })) << shownName();
  EXPECT_TRUE(shown([&] { return shownContracts() == 2u; })) << shownContracts();
  EXPECT_EQ(form->state().totalRecords, 1) << "the same record, not a second one";
  EXPECT_EQ(form->state().recordMode, RecordMode::view);

  const std::string dir = ::testing::TempDir() + "form-two-devices";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/open-form-after-the-other-device.png";
  ASSERT_TRUE(fst::snapshot(window, path)) << path;
  EXPECT_GT(fst::imageStats(path).distinctColours, 8) << path;
}

}  // namespace
}  // namespace veltra::document_manager
