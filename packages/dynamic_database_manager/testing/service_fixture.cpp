// The service fixtures' members, compiled once for a test program instead of in every batch that uses them.

#include "service_fixture.h"

namespace veltra::dynamic_database_manager::test_support {

Future<void> dynamicSchema(std::shared_ptr<QueryExecutor> db) {
  co_await createChangeLogTable(db);
  std::vector<std::string> statements{persistence::ArtifactCoordinatesTable().createStatement(),
                                      persistence::ArtifactReferencesTable().createStatement(),
                                      persistence::DynamicTablesTable().createStatement(),
                                      persistence::DynamicTablePropertiesTable().createStatement(),
                                      persistence::DynamicColumnsTable().createStatement(),
                                      persistence::DynamicRelationsTable().createStatement(),
                                      persistence::DynamicColumnPropertiesView().createStatement(),
                                      persistence::DynamicTableForeignKeysTable().createStatement(),
                                      persistence::DynamicReferencesMappingTable().createStatement(),
                                      persistence::DynamicColumnsWithForeignKeysView().createStatement(),
                                      persistence::DynamicRelationPropertiesView().createStatement(),
                                      persistence::DynamicMultipleOptionsTable().createStatement(),
                                      persistence::DynamicMultipleOptionsMappingTable().createStatement(),
                                      persistence::DynamicColumnsMultipleOptionsView().createStatement()};
  for (auto& s : statements) co_await db->runCustom(s, {});
}

ServiceTest::ServiceTest() {
  platform::async::testing::failOnUnhandledErrors();
  host.connections->setSessionCredentials(host.credentials->value);
  run([&] { return host.connections->createDatabaseConnection(persistence::DatabaseMode::offline); });
  auto next = std::make_shared<std::int64_t>(1000);
  auto issued = identities;
  auto keyed = backendIds;
  auto repository = std::make_shared<DynamicTablesRepository>(
      host.logged,
      [next, issued, keyed](std::optional<persistence::IdentityValues> identity) {
        issued->push_back(identity);
        // As the backend does: the same identity values, the same identifier.
        if (keyed->on && identity) {
          for (const auto& [seen, id] : keyed->issued) {
            if (seen.table == identity->table && seen.columns == identity->columns) return Future<Tsid>::value(id);
          }
          keyed->issued.emplace_back(*identity, Tsid(*next));
        }
        return Future<Tsid>::value(Tsid((*next)++));
      },
      &locator);
  registerArtifactServices();
  service = std::make_shared<DynamicTablesService>(repository, [this] { return portuguese; });
  run([&] { return repository->manager()->createTable("Players", kTable, Tsid(77)); });
}

ServiceTest::~ServiceTest() { platform::async::Zone::setRootErrorHandler({}); }

void ServiceTest::TearDown() {
  platform::async::Zone::setRootErrorHandler({});
  host.close();
}

void ServiceTest::registerArtifactServices() {
  locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(Tsid(77)); }, "currentUserId");
  locator.registerFactoryParam<Future<void>, Tsid, Tsid>(
      [this](Tsid coordinate, Tsid user) {
        permissions.emplace_back(coordinate, user);
        return std::make_shared<Future<void>>(Future<void>::value());
      },
      persistence::kCreatePermissionsName);
  locator.registerFactoryParam<Future<persistence::ArtifactCoordinateDto>, persistence::ArtifactCoordinateDto, bool>(
      [this](persistence::ArtifactCoordinateDto c, bool requiresIdentity) {
        requestedCoordinates.push_back(c);
        EXPECT_TRUE(requiresIdentity);
        if (refuseCoordinates) {
          return std::make_shared<Future<persistence::ArtifactCoordinateDto>>(
              Future<persistence::ArtifactCoordinateDto>::error(
                  std::make_exception_ptr(std::runtime_error("no backend identity"))));
        }
        c.id = Tsid(nextCoordinate++);
        std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> store =
            [c](std::shared_ptr<persistence::DatabaseHandle> db) {
              return db->insert("INSERT INTO references_manager__artifact_coordinates "
                                "(id, creation_date, path, module, module_artifact_type, type, artifact_id) "
                                "VALUES (?, 0, ?, ?, ?, 'module', ?)",
                                persistence::sqlArgs(c.id.toLong(), c.path, c.module, c.moduleArtifactType,
                                                     c.artifactId.toLong()));
            };
        return std::make_shared<Future<persistence::ArtifactCoordinateDto>>(
            host.logged->transaction<std::int64_t>(std::move(store)).then([c](std::int64_t) { return c; }));
      },
      persistence::kCreateArtifactCoordinateName);
}

std::int64_t ServiceTest::count(const std::string& sql) {
  return run([&] {
    std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> read =
        [sql](std::shared_ptr<persistence::DatabaseHandle> db) {
          return db->select(sql, {}).then(
              [](persistence::SqlRows rows) { return std::get<std::int64_t>(rows.rows.front().values.at(0)); });
        };
    return host.logged->select<std::int64_t>(std::move(read));
  });
}

DynamicColumnProperty ServiceTest::add(const std::string& name, T type, std::optional<std::int64_t> multiple,
                                       bool unique, std::optional<DynamicReferencesMappingData> mapping) {
  DynamicColumnProperty column(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true, unique,
                               name, false, kTable, Tsid(1), multiple);
  return run([&] { return service->addColumn(column, mapping); });
}

void ServiceTest::insert(DynamicColumnValues values) {
  run([&] { return service->repository()->manager()->insertRowIntoOneTable(kTable, std::nullopt, values, false); });
}

DynamicColumnProperty ServiceTest::column(Tsid id) {
  return run([&] { return service->getColumnById(id); });
}

void ServiceTest::settleFor(int quietRounds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int quiet = 0; quiet < quietRounds && std::chrono::steady_clock::now() < deadline;) {
    if (host.loop.runOnce()) quiet = 0;
    else if (host.loop.expectingPosts()) {
      quiet = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      ++quiet;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

bool ServiceTest::pumpUntil(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  platform::async::testing::IdlePause pause;
  while (!done()) {
    bool ran = host.loop.runOnce();
    if (!ran && std::chrono::steady_clock::now() > deadline) return false;
    pause.after(ran);
  }
  return true;
}

void ServiceTest::mapToOptionSet(Tsid columnId, Tsid optionSetReference) {
  run([&] {
    std::function<Future<void>(std::shared_ptr<persistence::DatabaseHandle>)> body =
        [columnId, optionSetReference](std::shared_ptr<persistence::DatabaseHandle> db) -> Future<void> {
      const std::int64_t coordinate = optionSetReference.toLong() + 100000;
      co_await db->insert("INSERT INTO references_manager__artifact_coordinates "
                          "(id, creation_date, path, module, module_artifact_type, type, artifact_id) "
                          "VALUES (?, 0, '', 'dynamic_database', 'multiple_options', 'module', ?)",
                          persistence::sqlArgs(coordinate, optionSetReference.toLong()));
      co_await db->insert("INSERT INTO references_manager__artifact_references "
                          "(id, creation_date, source_artifact_coordinate_id, destination_artifact_coordinate_id, "
                          "type) VALUES (?, 0, ?, ?, 'moduleInternalUsage')",
                          persistence::sqlArgs(optionSetReference.toLong(), coordinate, coordinate));
      co_await db->insert("INSERT INTO dynamic_database__dynamic_multiple_options_mapping "
                          "(column_id, multiple_options_reference_id) VALUES (?, ?)",
                          persistence::sqlArgs(columnId.toLong(), optionSetReference.toLong()));
    };
    return host.logged->transaction<void>(std::move(body));
  });
}

std::optional<Tsid> ServiceTest::optionSetOf(Tsid columnId) {
  return run([&] { return service->repository()->getColumnOptionSetReference(columnId); });
}

OptionSetsServiceTest::OptionSetsServiceTest() {
  auto next = std::make_shared<std::int64_t>(50000);
  auto repository = std::make_shared<artifacts_references::ReferencesRepository>(
      host.logged, host.broker,
      [next](persistence::IdentityValues, bool) { return Future<Tsid>::value(Tsid((*next)++)); },
      persistence::ArtifactOwnersLookup{}, &locator);
  references = std::make_shared<artifacts_references::ReferencesServiceImplementation>(repository, &locator);
  sets = std::make_shared<DynamicTablesService>(service->repository(), std::function<bool()>{}, references);
}

OptionSetsServiceTest::~OptionSetsServiceTest() = default;

Tsid OptionSetsServiceTest::table() { return run([&] { return service->createTable(); }).table.id; }

Tsid OptionSetsServiceTest::textColumn(Tsid tableId, const std::string& name, DynamicColumnType type) {
  DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true, false,
                          name, false, tableId, Tsid(1));
  return run([&] { return service->addColumn(c); }).id;
}

persistence::DynamicMultipleOption OptionSetsServiceTest::save(persistence::DynamicMultipleOption set) {
  return run([&] { return sets->createOrUpdateMultipleOption(set); });
}

persistence::DynamicColumnMultipleOption OptionSetsServiceTest::link(Tsid column, Tsid set) {
  return run([&] { return sets->linkColumnWithMultipleOption(column, set); });
}

}  // namespace veltra::dynamic_database_manager::test_support
