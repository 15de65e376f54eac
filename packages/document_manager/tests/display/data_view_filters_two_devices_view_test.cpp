// A stored view over the user's players open on the first device while the second device opens the real filter
// dialog on it, through the backend stand-in: the dialog shows the condition the first device set and a column it
// adds while the dialog is open, and the condition removed and confirmed there lets every player back into the
// first device's open view.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "two_devices_support.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_configuration_view.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/persistence/data_sources/widgets/filters_panel/filters_panel_view.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace fdt_ddm = dynamic_database_manager;
namespace fdt_ds = persistence::data_sources;
namespace fdt_ut = platform::ui::testing;
using persistence::DynamicColumnValues;
using persistence::DynamicValue;
using persistence::testing::SyncedDevice;
using platform::async::Future;

Gtk::Widget* fdtFind(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto* found = fdtFind(*child, name)) return found;
  return nullptr;
}

DataViewFiltersConfigurationView* fdtDialog() {
  for (auto* w : Gtk::Window::list_toplevels())
    if (w->get_visible())
      if (auto* found = dynamic_cast<DataViewFiltersConfigurationView*>(fdtFind(*w, "dm_filters_dialog"))) return found;
  return nullptr;
}

class FdtSources final : public fdt_ds::DataSourceService {
 public:
  explicit FdtSources(fdt_ds::DataSourcePtr s) : source_(std::move(s)) {}
  fdt_ds::DataSourcePtr getDataSource(const std::string& name) override {
    return name == source_->dataSourceName() ? source_ : nullptr;
  }
  std::vector<std::pair<std::string, std::vector<fdt_ds::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<fdt_ds::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  fdt_ds::DataSourcePtr source_;
};

// One device's window over its files: the user tables, a data source whose views are stored with their
// coordinates, and which finds a view by its coordinate as the document's dialogs do.
struct FilterDialogDevice {
  explicit FilterDialogDevice(SyncedDevice& d) : tables(d) {
    auto logged = d.logged;
    auto ids = tables.ids;
    tables.locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
        [](Tsid, Tsid) { return std::make_shared<Future<void>>(Future<void>::value()); },
        persistence::kCreatePermissionsName);
    tables.locator.registerFactoryParam<Future<persistence::ArtifactCoordinateDto>, persistence::ArtifactCoordinateDto,
                                        bool>(
        [logged, ids](persistence::ArtifactCoordinateDto c, bool) {
          c.id = ids->next();
          std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> insert =
              [c](std::shared_ptr<persistence::DatabaseHandle> db) {
                return db->insert("INSERT INTO references_manager__artifact_coordinates "
                                  "(id, creation_date, path, module, module_artifact_type, type, artifact_id) "
                                  "VALUES (?, 0, ?, ?, ?, 'module', ?)",
                                  persistence::sqlArgs(c.id.toLong(), c.path, c.module, c.moduleArtifactType,
                                                       c.artifactId.toLong()));
              };
          return std::make_shared<Future<persistence::ArtifactCoordinateDto>>(
              logged->transaction<std::int64_t>(std::move(insert)).then([c](std::int64_t) { return c; }));
        },
        persistence::kCreateArtifactCoordinateName);
    fdt_ddm::DynamicDataSourceServices s;
    s.tables = tables.service;
    s.options = tables.options;
    s.rows = tables.rows;
    s.broker = d.broker;
    s.coordinateById = [logged](Tsid id) {
      std::function<Future<std::optional<persistence::ArtifactCoordinateDto>>(std::shared_ptr<persistence::DatabaseHandle>)>
          read = [id](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<std::optional<persistence::ArtifactCoordinateDto>> {
        auto rows = co_await db->select(
            "SELECT module, module_artifact_type, artifact_id FROM references_manager__artifact_coordinates WHERE id = ?",
            persistence::sqlArgs(id.toLong()));
        if (rows.rows.empty()) co_return std::nullopt;
        const auto& r = rows.rows.front().values;
        co_return persistence::ArtifactCoordinateDto(Tsid(std::get<std::int64_t>(r.at(2))), std::get<std::string>(r.at(0)),
                                                     std::get<std::string>(r.at(1)), "");
      };
      return logged->select<std::optional<persistence::ArtifactCoordinateDto>>(std::move(read));
    };
    s.newId = [ids] { return Future<Tsid>::value(ids->next()); };
    const Tsid user(d.session.userId);
    s.currentUserId = [user] { return user; };
    source = std::make_shared<fdt_ddm::DynamicTablesDataSource>(s);
    views = std::make_shared<fdt_ddm::DataViewsRepository>(d.logged, d.broker, &tables.locator);
    fdt_ddm::useDataViewsRepository(source, views);
  }
  fdt_ddm::test::UserTables tables;
  std::shared_ptr<fdt_ddm::DynamicTablesDataSource> source;
  std::shared_ptr<fdt_ddm::DataViewsRepository> views;
};

class FilterDialogTwoDevicesTest : public fdt_ddm::test::TwoDevicesTest {
 protected:
  static void SetUpTestSuite() { fdt_ut::initToolkit(); }
  ~FilterDialogTwoDevicesTest() override {
    while (auto* left = fdtDialog()) left->get_toplevel()->hide();
    shell.hide();
    if (a && b) ui([] { return false; }, std::chrono::milliseconds(400));
    if (a && viewOnA) {
      platform::async::Loop::Scope scope(a->loop);
      listening.cancel().ignore();
      viewOnA->close();
      viewOnA.reset();
    }
    for (auto [device, side] : {std::pair{a.get(), &onA}, std::pair{b.get(), &onB}}) {
      if (!device || !*side) continue;
      platform::async::Loop::Scope scope(device->loop);
      (*side)->source->onLoggedOut();
      (*side)->tables.source->onLoggedOut();
      side->reset();
    }
  }

  // Both loops and the toolkit turn until `done` holds; the toolkit's handlers run on the second device's loop,
  // whose window shows the dialog.
  bool ui(platform::async::FunctionRef<bool()> done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return until(
        [&] {
          {
            platform::async::Loop::Scope scope(b->loop);
            while (gtk_events_pending()) gtk_main_iteration_do(false);
          }
          return done();
        },
        limit);
  }
  void click(Gtk::Widget& w) {
    platform::async::Loop::Scope scope(b->loop);
    fdt_ut::click(w);
  }
  Tsid idColumnOf(SyncedDevice& d, FilterDialogDevice& side, Tsid table) {
    for (const auto& c : on(d, [&] { return side.tables.service->getColumnsByTableIds({table}); }))
      if (c.system && c.name == "id") return c.id;
    ADD_FAILURE() << "no id column";
    return Tsid(0);
  }
  // The players a view shows, sorted.
  std::vector<std::string> namesIn(SyncedDevice& d, fdt_ds::DataView& view) {
    std::vector<std::string> out;
    for (const auto& r : on(d, [&] { return view.getTabularRows(); })) {
      auto v = std::static_pointer_cast<fdt_ddm::DynamicDataViewTabularRow>(r)->read(players, playerName);
      out.push_back(v.is<std::string>() ? v.get<std::string>() : persistence::describe(v));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string jsonOf(const fdt_ds::FilterExpressionPtr& f) { return f ? f->toJson().dump() : "<none>"; }

  std::unique_ptr<FilterDialogDevice> onA, onB;
  fdt_ds::DataViewPtr viewOnA;
  platform::async::StreamSubscription listening;
  Gtk::Window shell;
  platform::ui::OverlayHost overlay;
  Tsid players, playerName, goals;
};

TEST_F(FilterDialogTwoDevicesTest,
       TheSecondDevicesDialogShowsTheFirstDevicesConditionAndColumnsAndWhatItConfirmsComesBack) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<FilterDialogDevice>(*a);
  onB = std::make_unique<FilterDialogDevice>(*b);
  auto& A = *onA;
  auto& B = *onB;

  // The first device designs Players with three rows and keeps a view over them, with its coordinate.
  players = A.tables.ids->next();
  on(*a, [&] { return A.tables.repository->manager()->createTable("Players", players, Tsid(a->session.userId)); });
  auto column = [&](const std::string& name, fdt_ddm::DynamicColumnType type) {
    persistence::DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true,
                                         false, name, false, players, Tsid(1));
    return on(*a, [&] { return A.tables.service->addColumn(c); }).id;
  };
  playerName = column("player", fdt_ddm::DynamicColumnType::text);
  goals = column("goals", fdt_ddm::DynamicColumnType::number);
  const Tsid idColumn = idColumnOf(*a, A, players);
  for (auto [name, scored] : std::vector<std::pair<std::string, std::int64_t>>{{"Ana", 12}, {"Rui", 3}, {"Zé", 7}}) {
    persistence::DynamicTableValues t;
    t[players] = DynamicColumnValues{{idColumn, DynamicValue(A.tables.ids->next())},
                                     {playerName, DynamicValue(name)},
                                     {goals, DynamicValue(scored)}};
    on(*a, [&] {
      return A.tables.rows->insertRow(persistence::DynamicTableRow(t), fdt_ddm::JoinMetadata{{}, {players}}).then([](auto) {});
    });
  }
  for (auto [device, side] : {std::pair{a.get(), &A}, std::pair{b.get(), &B}}) {
    platform::async::Loop::Scope scope(device->loop);
    side->source->watch();
  }
  const Tsid documentCoordinate = A.tables.ids->next();
  viewOnA = on(*a, [&] { return A.source->createDataView({}, {playerName, goals}, documentCoordinate, "Doc", false, false); });
  ASSERT_TRUE(viewOnA);
  const auto coordinate = on(*a, [&] { return viewOnA->getArtifactCoordinateId(); });
  ASSERT_TRUE(coordinate.has_value());
  ASSERT_EQ(namesIn(*a, *viewOnA), (std::vector<std::string>{"Ana", "Rui", "Zé"}));
  auto filterEvents = std::make_shared<int>(0);
  {
    platform::async::Loop::Scope scope(a->loop);
    listening = viewOnA->watch().listen([filterEvents](fdt_ds::DataViewEventPtr e) {
      if (std::dynamic_pointer_cast<const fdt_ds::DataViewUpdatedDataViewEvent>(e)) ++*filterEvents;
    });
  }

  // The first device sets its condition on the open view.
  const fdt_ds::FilterExpressionPtr scorers =
      fdt_ds::BaseFilterExpressionBuilder().greaterThan(goals, fdt_ds::LiteralFilterValue::fromObject(std::int64_t(5)));
  on(*a, [&] { return viewOnA->setFilter(scorers); });
  ASSERT_EQ(namesIn(*a, *viewOnA), (std::vector<std::string>{"Ana", "Zé"}));

  // The second device has the view with that condition, found by its coordinate as the dialog finds it.
  auto storedOnB = [&] {
    auto stored = on(*b, [&] { return B.views->getDynamicTableDataView(viewOnA->id); });
    return stored ? jsonOf(stored->filter) : std::string("<no view>");
  };
  ASSERT_TRUE(until([&] { return storedOnB() == jsonOf(scorers); }, std::chrono::seconds(90))) << storedOnB();
  ASSERT_TRUE(until([&] {
    auto found = on(*b, [&] { return B.source->getDataViewByCoordinateId(*coordinate, false); });
    if (found) found->close();
    return found != nullptr;
  }, std::chrono::seconds(90))) << "the second device cannot find the view by its coordinate";

  // The real dialog on the second device.
  shell.add(overlay);
  shell.set_default_size(1400, 900);
  shell.show_all();
  DataViewFiltersInputs inputs;
  inputs.dataViewCoordinateId = *coordinate;
  inputs.documentArtifactCoordinateId = documentCoordinate;
  inputs.initialExpandedTableId = players;
  inputs.tablesInUse = {players};
  DMDataSource dm;
  dm.name = "Squad";
  dm.sourceName = B.source->dataSourceName();
  dm.mainTable = players;
  dm.tables = {players};
  dm.numberOfTables = 1;
  inputs.service = std::make_shared<DocumentManagerServiceDataViewFiltersServiceAdapter>(
      Future<fdt_ds::DataSourcePtr>::value(B.source), dm, std::make_shared<FdtSources>(B.source));
  inputs.connectivity = [] { return Future<bool>::value(false); };
  Future<bool> closed = Future<bool>::value(false);
  {
    platform::async::Loop::Scope scope(b->loop);
    fdt_ut::activate(shell);
    closed = showDataViewFiltersDialog(overlay, std::move(inputs));
  }
  ASSERT_TRUE(ui([] { return fdtDialog() != nullptr; }));
  auto& dialog = *fdtDialog();
  ASSERT_TRUE(ui([&] { return !dialog.sections().empty() && !dialog.loadingShown(); }));
  ASSERT_NE(dialog.section(players), nullptr);
  EXPECT_TRUE(dialog.section(players)->isExpanded());
  auto& panel = dialog.section(players)->panel();
  ASSERT_TRUE(ui([&] { return panel.chipTexts().size() == 1; })) << "the first device's one condition";
  const std::string chip = panel.chipTexts().front();
  EXPECT_NE(chip.find("goals"), std::string::npos) << chip;
  EXPECT_NE(chip.find('5'), std::string::npos) << chip;
  EXPECT_FALSE(dialog.confirmButton().get_sensitive()) << "nothing changed here yet";
  ui([] { return false; }, std::chrono::milliseconds(100));
  // A column the first device adds reaches the open dialog: the panel offers it, and the condition stays.
  auto offered = [&] {
    std::vector<std::string> names;
    for (const auto& c : panel.state().params().columns) names.push_back(c.name);
    return names;
  };
  const auto before = offered();
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(std::count(before.begin(), before.end(), "assists"), 0);
  const Tsid assists = column("assists", fdt_ddm::DynamicColumnType::number);
  ASSERT_TRUE(ui([&] {
    const auto names = offered();
    return std::find(names.begin(), names.end(), "assists") != names.end();
  }, std::chrono::seconds(90))) << ::testing::PrintToString(offered());
  EXPECT_NE(dialog.bloc()->state().m().getColumnById(assists), nullptr);
  EXPECT_EQ(panel.chipTexts().size(), 1u);
  EXPECT_FALSE(dialog.confirmButton().get_sensitive()) << "a new column is no edit";
  const std::string shots = std::string(VELTRA_SOURCE_DIR) + "/build/test/working-area";
  std::filesystem::create_directories(shots);
  EXPECT_TRUE(fdt_ut::snapshot(*dialog.get_toplevel(), shots + "/filters-dialog-second-device.png"));

  // The condition removed there and confirmed: the first device's open view lets every player back.
  ASSERT_EQ(panel.chipRemoveButtons().size(), 1u);
  ASSERT_NE(panel.chipRemoveButtons().front(), nullptr) << "the condition is the user's own, not inherited";
  const int eventsBefore = *filterEvents;
  click(*panel.chipRemoveButtons().front());
  ASSERT_TRUE(ui([&] { return dialog.confirmButton().get_sensitive(); }));
  click(dialog.confirmButton());
  ASSERT_TRUE(ui([&] { return closed.isCompleted(); }));
  EXPECT_TRUE(closed.result());
  EXPECT_EQ(storedOnB(), "<none>");
  ASSERT_TRUE(until([&] { return *filterEvents > eventsBefore; }, std::chrono::seconds(90))) << "the first device was not told";
  EXPECT_EQ(jsonOf(viewOnA->filter), "<none>");
  EXPECT_TRUE(until([&] { return namesIn(*a, *viewOnA) == std::vector<std::string>{"Ana", "Rui", "Zé"}; },
                    std::chrono::seconds(20)))
      << ::testing::PrintToString(namesIn(*a, *viewOnA));
}

}  // namespace
}  // namespace veltra::document_manager
