#pragma once

// The dynamic tables data source over a real encrypted file, with helpers to make tables, relations and rows.

#include "service_fixture.h"
#include "veltra/platform/async/idle_pause.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"

namespace veltra::dynamic_database_manager::test_support {

namespace ds = persistence::data_sources;

class DataSourceTest : public OptionSetsServiceTest {
 protected:
  DataSourceTest() {
    services.tables = service;
    services.options = options;
    services.rows = rowOperations;
    services.broker = host.broker;
    services.coordinateById = [this](Tsid id) {
      auto found = coordinates.find(id);
      return Future<std::optional<persistence::ArtifactCoordinateDto>>::value(
          found == coordinates.end() ? std::nullopt : std::optional<persistence::ArtifactCoordinateDto>(found->second));
    };
    source = std::make_shared<DynamicTablesDataSource>(services);
  }
  ~DataSourceTest() override {
    platform::async::Loop::Scope scope(host.loop);
    // Shared views hold their data source; log-out lets go of them, as at the end of a session.
    source->onLoggedOut();
    source.reset();
  }

  // Runs the window a moment, so that deliveries already queued arrive.
  void settle(std::chrono::milliseconds time = std::chrono::milliseconds(150)) {
    auto until = std::chrono::steady_clock::now() + time;
    platform::async::testing::IdlePause pause;
    while (std::chrono::steady_clock::now() < until) pause.after(host.loop.runOnce());
  }
  Tsid newTable(const std::string& name) {
    const Tsid id(nextTable++);
    run([&] { return service->repository()->manager()->createTable(name, id, Tsid(77)); });
    return id;
  }
  Tsid column(Tsid tableId, const std::string& name, DynamicColumnType type = DynamicColumnType::text) {
    return textColumn(tableId, name, type);
  }
  Tsid idColumnOf(Tsid tableId) {
    for (const auto& c : run([&] { return service->getColumnsByTableIds({tableId}); }))
      if (c.system && c.name == "id") return c.id;
    ADD_FAILURE() << "no id column";
    return Tsid(0);
  }
  persistence::DynamicRelationProperty relate(RelationType type, Tsid source, Tsid target, bool nullable = true,
                                              const std::string& sourceName = "s") {
    return run([&] { return service->addRelation(nullable, type, sourceName, source, "t", target); });
  }
  std::vector<ds::DataSourceTablePtr> schemaTables(bool activeOnly = false) {
    return run([&] { return source->getSchemaTables(activeOnly); });
  }
  static std::vector<std::string> namesOf(const std::vector<ds::DataSourceTablePtr>& tables) {
    std::vector<std::string> out;
    for (const auto& t : tables) out.push_back(t->name());
    return out;
  }

  std::shared_ptr<MultipleOptionsQueryService> options =
      std::make_shared<MultipleOptionsQueryService>(service->repository());
  std::shared_ptr<DynamicTableRowOperations> rowOperations = std::make_shared<DynamicTableRowOperations>(
      service->repository(), options,
      std::make_shared<ArtifactCoordinateReferencesQueryService>(
          service->repository(),
          [](std::vector<Tsid>) { return Future<std::vector<ArtifactReferenceDto>>::value({}); }),
      host.broker);
  std::map<Tsid, persistence::ArtifactCoordinateDto> coordinates;
  DynamicDataSourceServices services;
  std::shared_ptr<DynamicTablesDataSource> source;
  std::int64_t nextTable = 200;
};

}  // namespace veltra::dynamic_database_manager::test_support
