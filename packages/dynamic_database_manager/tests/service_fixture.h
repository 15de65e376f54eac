#pragma once

// A service over a real encrypted database file that holds the metadata tables of the user-defined database and
// one table "Players"; the main locator gives the current user and makes coordinates and permissions.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <type_traits>

#include <veltra/persistence/tables/dynamic_column_properties.h>
#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_columns.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_references_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_relations.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_properties.h>
#include <veltra/persistence/tables/dynamic_columns_multiple_options.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options_mapping.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/models/references_manager/artifact_coordinate_dto.h>
#include <veltra/persistence/tables/dynamic_relation_properties.h>
#include <veltra/persistence/tables/references_manager__artifact_coordinates.h>
#include <veltra/persistence/tables/references_manager__artifact_references.h>

#include <veltra/artifacts_references/references.h>

#include "veltra/dynamic_database_manager/dynamic_tables_service.h"
#include "veltra/persistence/testing/database_windows.h"
#include "veltra/platform/async/idle_pause.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::dynamic_database_manager::test_support {

using namespace persistence::testing;
using persistence::DynamicColumnValues;
using persistence::DynamicValue;
using persistence::QueryExecutor;
using T = DynamicColumnType;

inline Future<void> dynamicSchema(std::shared_ptr<QueryExecutor> db) {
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

inline const Tsid kTable(10);

class ServiceTest : public ::testing::Test {
 protected:
  template <class F, class R>
  static R callStep(void* f) {
    return (*static_cast<F*>(f))();
  }
  template <class T>
  auto runIn(Future<T> (*step)(void*), void* f) {
    return inWindow(host, std::vector<Window*>{&host}, [step, f] { return step(f); });
  }

  // Runs f in the window and waits for the future it returns. Only a call through a pointer is made for each
  // lambda; the waiting is compiled once for each value type.
  template <class F>
  auto run(F f) {
    using R = std::invoke_result_t<F&>;
    return runIn<typename R::value_type>(&callStep<F, R>, &f);
  }
  ServiceTest() {
    platform::async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
    run([&] { return host.connections->createDatabaseConnection(persistence::DatabaseMode::offline); });
    auto next = std::make_shared<std::int64_t>(1000);
    auto issued = identities;
    auto repository = std::make_shared<DynamicTablesRepository>(
        host.logged,
        [next, issued](std::optional<persistence::IdentityValues> identity) {
          issued->push_back(identity);
          return Future<Tsid>::value(Tsid((*next)++));
        },
        &locator);
    registerArtifactServices();
    service = std::make_shared<DynamicTablesService>(repository, [this] { return portuguese; });
    run([&] { return repository->manager()->createTable("Players", kTable, Tsid(77)); });
  }
  ~ServiceTest() override { platform::async::Zone::setRootErrorHandler({}); }
  // Drained while the members declared after the window (and the derived fixtures' own) are alive.
  void TearDown() override {
    platform::async::Zone::setRootErrorHandler({});
    host.close();
  }
  // The current user, and coordinates and permissions of new artifacts, as the references service and the
  // authentication register them: each coordinate stored inside the caller's transaction.
  void registerArtifactServices() {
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
  std::int64_t count(const std::string& sql) {
    return run([&] {
      std::function<Future<std::int64_t>(std::shared_ptr<persistence::DatabaseHandle>)> read =
          [sql](std::shared_ptr<persistence::DatabaseHandle> db) {
            return db->select(sql, {}).then(
                [](persistence::SqlRows rows) { return std::get<std::int64_t>(rows.rows.front().values.at(0)); });
          };
      return host.logged->select<std::int64_t>(std::move(read));
    });
  }
  // The failure type of a change, or "accepted".
  template <class F>
  std::string outcome(F change) {
    try {
      run(change);
      return "accepted";
    } catch (const InvalidUpdateColumnException& e) {
      return toString(e.type);
    }
  }

  DynamicColumnProperty add(const std::string& name, T type, std::optional<std::int64_t> multiple = std::nullopt,
                            bool unique = false, std::optional<DynamicReferencesMappingData> mapping = std::nullopt) {
    DynamicColumnProperty column(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true, unique,
                                 name, false, kTable, Tsid(1), multiple);
    return run([&] { return service->addColumn(column, mapping); });
  }
  void insert(DynamicColumnValues values) {
    run([&] { return service->repository()->manager()->insertRowIntoOneTable(kTable, std::nullopt, values, false); });
  }
  DynamicColumnProperty column(Tsid id) {
    return run([&] { return service->getColumnById(id); });
  }

  // What a stream emitted, listened to in the window.
  template <class V>
  struct Watched {
    std::shared_ptr<std::vector<V>> values = std::make_shared<std::vector<V>>();
    platform::async::StreamSubscription subscription;
  };
  template <class V>
  Watched<V> watch(const std::function<platform::async::Stream<V>()>& make) {
    Watched<V> w;
    platform::async::Loop::Scope scope(host.loop);
    auto values = w.values;
    w.subscription = make().listen([values](V v) { values->push_back(std::move(v)); });
    return w;
  }
  template <class V>
  void cancel(Watched<V>& w) {
    platform::async::Loop::Scope scope(host.loop);
    w.subscription.cancel().ignore();
  }
  // Runs the window until nothing more happens for `quietRounds` idle turns. A worker's reply still on its way
  // is not quiet: under load it can take longer than the quiet window.
  void settleFor(int quietRounds) {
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
  // Runs the window until `done` holds; false when the time runs out.
  bool pumpUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    platform::async::testing::IdlePause pause;
    while (!done()) {
      bool ran = host.loop.runOnce();
      if (!ran && std::chrono::steady_clock::now() > deadline) return false;
      pause.after(ran);
    }
    return true;
  }
  // Links an option column to an option set the way the option sets do: a reference from a coordinate to the
  // set's coordinate, and the column's mapping row to that reference.
  void mapToOptionSet(Tsid columnId, Tsid optionSetReference) {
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
  std::optional<Tsid> optionSetOf(Tsid columnId) {
    return run([&] { return service->repository()->getColumnOptionSetReference(columnId); });
  }

  platform::locator::Locator locator;
  std::shared_ptr<std::vector<std::optional<persistence::IdentityValues>>> identities =
      std::make_shared<std::vector<std::optional<persistence::IdentityValues>>>();
  std::vector<std::pair<Tsid, Tsid>> permissions;
  std::vector<persistence::ArtifactCoordinateDto> requestedCoordinates;
  std::int64_t nextCoordinate = 9000;
  bool refuseCoordinates = false;
  TempDir dir;
  Window host{dir.path(), false, dynamicSchema};
  std::shared_ptr<DynamicTablesService> service;
  bool portuguese = false;
};

// The service with the real references service, which option sets need for their coordinates and references.
class OptionSetsServiceTest : public ServiceTest {
 protected:
  OptionSetsServiceTest() {
    auto next = std::make_shared<std::int64_t>(50000);
    auto repository = std::make_shared<artifacts_references::ReferencesRepository>(
        host.logged, host.broker,
        [next](persistence::IdentityValues, bool) { return Future<Tsid>::value(Tsid((*next)++)); },
        persistence::ArtifactOwnersLookup{}, &locator);
    references = std::make_shared<artifacts_references::ReferencesServiceImplementation>(repository, &locator);
    sets = std::make_shared<DynamicTablesService>(service->repository(), std::function<bool()>{}, references);
  }
  // A table with its artifact coordinate.
  Tsid table() { return run([&] { return service->createTable(); }).table.id; }
  Tsid textColumn(Tsid tableId, const std::string& name, DynamicColumnType type = DynamicColumnType::text) {
    DynamicColumnProperty c(persistence::ColumnStatus::active, type, core::currentDateTime(), Tsid(1), true, false,
                            name, false, tableId, Tsid(1));
    return run([&] { return service->addColumn(c); }).id;
  }
  persistence::DynamicMultipleOption save(persistence::DynamicMultipleOption set) {
    return run([&] { return sets->createOrUpdateMultipleOption(set); });
  }
  persistence::DynamicColumnMultipleOption link(Tsid column, Tsid set) {
    return run([&] { return sets->linkColumnWithMultipleOption(column, set); });
  }

  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<DynamicTablesService> sets;
};

}  // namespace veltra::dynamic_database_manager::test_support
