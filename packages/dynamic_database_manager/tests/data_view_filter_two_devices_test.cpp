// A stored view over the user's players open on one device while the other device sets its filter: the filter
// travels through the backend stand-in, the open view on the first device takes it and shows only the rows it
// lets through, and what a filter dialog loads there (the view's conditions as shown) is the other device's.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "two_devices_support.h"
#include "veltra/dynamic_database_manager/data_source/data_views_repository.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_data_view.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::dynamic_database_manager {
namespace {

namespace fds = persistence::data_sources;
using persistence::DynamicColumnValues;
using persistence::DynamicValue;
using persistence::testing::SyncedDevice;

// One device's user tables with its stored views; new view coordinates drawn in the device's own file.
struct FilterDevice {
  explicit FilterDevice(SyncedDevice& d) : tables(d) {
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
    views = std::make_shared<DataViewsRepository>(d.logged, d.broker, &tables.locator);
    useDataViewsRepository(tables.source, views);
  }
  test::UserTables tables;
  std::shared_ptr<DataViewsRepository> views;
};

class DataViewFilterTwoDevicesTest : public test::TwoDevicesTest {
 protected:
  ~DataViewFilterTwoDevicesTest() override {
    for (auto [device, view] : {std::pair{a.get(), &viewOnA}, std::pair{b.get(), &viewOnB}}) {
      if (!device || !*view) continue;
      platform::async::Loop::Scope scope(device->loop);
      (*view)->close();
      view->reset();
    }
    std::unique_ptr<test::UserTables> none;
    for (auto [device, side] : {std::pair{a.get(), &onA}, std::pair{b.get(), &onB}}) {
      if (!device || !*side) continue;
      platform::async::Loop::Scope scope(device->loop);
      (*side)->tables.source->onLoggedOut();
      side->reset();
    }
  }

  Tsid idColumnOf(SyncedDevice& d, FilterDevice& side, Tsid table) {
    for (const auto& c : on(d, [&] { return side.tables.service->getColumnsByTableIds({table}); }))
      if (c.system && c.name == "id") return c.id;
    ADD_FAILURE() << "no id column";
    return Tsid(0);
  }
  // The players a view shows, sorted.
  std::vector<std::string> namesIn(SyncedDevice& d, DynamicTableDataView& view) {
    std::vector<std::string> out;
    for (const auto& r : on(d, [&] { return view.getTabularRows(); })) {
      auto v = std::static_pointer_cast<DynamicDataViewTabularRow>(r)->read(players, playerName);
      out.push_back(v.is<std::string>() ? v.get<std::string>() : persistence::describe(v));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string jsonOf(const fds::FilterExpressionPtr& f) { return f ? f->toJson().dump() : "<none>"; }

  std::unique_ptr<FilterDevice> onA, onB;
  std::shared_ptr<DynamicTableDataView> viewOnA, viewOnB;
  Tsid players, playerName, goals;
};

TEST_F(DataViewFilterTwoDevicesTest, AFilterSetOnOneDeviceReachesTheOpenViewAndTheDialogOnTheOther) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<FilterDevice>(*a);
  onB = std::make_unique<FilterDevice>(*b);

  // A makes Players with three rows and a stored view over them.
  players = onA->tables.ids->next();
  on(*a, [&] { return onA->tables.repository->manager()->createTable("Players", players, Tsid(a->session.userId)); });
  auto column = [&](const std::string& name, DynamicColumnType type) {
    DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true, false,
                            name, false, players, Tsid(1));
    return on(*a, [&] { return onA->tables.service->addColumn(c); }).id;
  };
  playerName = column("player", DynamicColumnType::text);
  goals = column("goals", DynamicColumnType::number);
  const Tsid idColumn = idColumnOf(*a, *onA, players);
  for (auto [name, scored] : std::vector<std::pair<std::string, std::int64_t>>{{"Ana", 12}, {"Rui", 3}, {"Zé", 7}}) {
    persistence::DynamicTableValues t;
    t[players] = DynamicColumnValues{{idColumn, DynamicValue(onA->tables.ids->next())},
                                     {playerName, DynamicValue(name)},
                                     {goals, DynamicValue(scored)}};
    persistence::DynamicTableRow row(t);
    JoinMetadata alone{{}, {players}};
    on(*a, [&] { return onA->tables.rows->insertRow(row, alone).then([](auto) {}); });
  }
  DynamicDataViewDefinition definition;
  definition.id = onA->tables.ids->next();
  definition.columnIds = {playerName, goals};
  definition.createdByArtifactCoordinateId = onA->tables.ids->next();
  definition.name = "Doc-1";
  definition.ownerId = Tsid(a->session.userId);
  {
    platform::async::Loop::Scope scope(a->loop);
    onA->tables.source->watch();
  }
  viewOnA = on(*a, [&] { return DynamicTableDataView::build(onA->tables.source, definition, true); });
  on(*a, [&] { return onA->views->createDynamicTableDataView(*viewOnA); });
  ASSERT_EQ(namesIn(*a, *viewOnA), (std::vector<std::string>{"Ana", "Rui", "Zé"}));
  auto filterEvents = std::make_shared<int>(0);
  platform::async::StreamSubscription listening;
  {
    platform::async::Loop::Scope scope(a->loop);
    listening = viewOnA->watch().listen([filterEvents](fds::DataViewEventPtr e) {
      if (std::dynamic_pointer_cast<const fds::DataViewUpdatedDataViewEvent>(e)) ++*filterEvents;
    });
  }

  // B receives the view, opens it, and sets a filter on it.
  std::optional<DynamicDataViewDefinition> received;
  ASSERT_TRUE(until([&] { return (received = on(*b, [&] { return onB->views->getDynamicTableDataView(definition.id); })).has_value(); },
                    std::chrono::seconds(60)))
      << "the view never reached B";
  EXPECT_EQ(jsonOf(received->filter), "<none>");
  viewOnB = on(*b, [&] { return DynamicTableDataView::build(onB->tables.source, *received, true); });
  ASSERT_TRUE(until([&] { return namesIn(*b, *viewOnB).size() == 3; }, std::chrono::seconds(60))) << "B's rows";
  const fds::FilterExpressionPtr scorers =
      fds::BaseFilterExpressionBuilder().greaterThan(goals, fds::LiteralFilterValue::fromObject(std::int64_t(5)));
  on(*b, [&] { return viewOnB->setFilter(scorers); });
  EXPECT_EQ(namesIn(*b, *viewOnB), (std::vector<std::string>{"Ana", "Zé"}));

  // A's open view is told, takes the filter, and its rows follow.
  ASSERT_TRUE(until([&] { return *filterEvents > 0; }, std::chrono::seconds(60))) << "A's view was not told";
  EXPECT_EQ(jsonOf(viewOnA->filter), jsonOf(scorers));
  EXPECT_TRUE(until([&] { return namesIn(*a, *viewOnA) == std::vector<std::string>{"Ana", "Zé"}; }, std::chrono::seconds(20)))
      << ::testing::PrintToString(namesIn(*a, *viewOnA));

  // What a filter dialog opened on A loads: the stored view with B's filter, its one condition shown.
  auto stored = on(*a, [&] { return onA->views->getDynamicTableDataView(definition.id); });
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(jsonOf(stored->filter), jsonOf(scorers));
  auto shown = on(*a, [&] { return onA->tables.source->getDisplayableFiltersForDataView(definition.id); });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front()->filter->toJson(), std::static_pointer_cast<const fds::ConditionalFilterExpression>(scorers)->toJson());
  {
    platform::async::Loop::Scope scope(a->loop);
    listening.cancel().ignore();
  }
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
