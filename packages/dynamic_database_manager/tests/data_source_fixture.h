#pragma once

// The dynamic tables data source over a real encrypted file, with helpers to make tables, relations and rows.

#include "service_fixture.h"
#include "veltra/platform/async/idle_pause.h"
#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"

namespace veltra::dynamic_database_manager::test_support {

namespace ds = persistence::data_sources;

class DataSourceTest : public OptionSetsServiceTest {
 protected:
  DataSourceTest();
  ~DataSourceTest() override;

  // Runs the window a moment, so that deliveries already queued arrive.
  void settle(std::chrono::milliseconds time = std::chrono::milliseconds(150));
  Tsid newTable(const std::string& name);
  Tsid column(Tsid tableId, const std::string& name, DynamicColumnType type = DynamicColumnType::text);
  Tsid idColumnOf(Tsid tableId);
  persistence::DynamicRelationProperty relate(RelationType type, Tsid source, Tsid target, bool nullable = true,
                                              const std::string& sourceName = "s");
  std::vector<ds::DataSourceTablePtr> schemaTables(bool activeOnly = false);
  static std::vector<std::string> namesOf(const std::vector<ds::DataSourceTablePtr>& tables);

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
