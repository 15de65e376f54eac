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

// The metadata tables of the user-defined database, the coordinates and references, and the change log.
Future<void> dynamicSchema(std::shared_ptr<QueryExecutor> db);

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
  ServiceTest();
  ~ServiceTest() override;
  // Drained while the members declared after the window (and the derived fixtures' own) are alive.
  void TearDown() override;
  // The current user, and coordinates and permissions of new artifacts, as the references service and the
  // authentication register them: each coordinate stored inside the caller's transaction.
  void registerArtifactServices();
  std::int64_t count(const std::string& sql);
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
                            bool unique = false, std::optional<DynamicReferencesMappingData> mapping = std::nullopt);
  void insert(DynamicColumnValues values);
  DynamicColumnProperty column(Tsid id);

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
  void settleFor(int quietRounds);
  // Runs the window until `done` holds; false when the time runs out.
  bool pumpUntil(const std::function<bool()>& done);
  // Links an option column to an option set the way the option sets do: a reference from a coordinate to the
  // set's coordinate, and the column's mapping row to that reference.
  void mapToOptionSet(Tsid columnId, Tsid optionSetReference);
  std::optional<Tsid> optionSetOf(Tsid columnId);

  platform::locator::Locator locator;
  std::shared_ptr<std::vector<std::optional<persistence::IdentityValues>>> identities =
      std::make_shared<std::vector<std::optional<persistence::IdentityValues>>>();
  // When on, identity values give the identifier they gave before, as the backend's do.
  struct BackendIds {
    bool on = false;
    std::vector<std::pair<persistence::IdentityValues, Tsid>> issued;
  };
  std::shared_ptr<BackendIds> backendIds = std::make_shared<BackendIds>();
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
  OptionSetsServiceTest();
  ~OptionSetsServiceTest() override;
  // A table with its artifact coordinate.
  Tsid table();
  Tsid textColumn(Tsid tableId, const std::string& name, DynamicColumnType type = DynamicColumnType::text);
  persistence::DynamicMultipleOption save(persistence::DynamicMultipleOption set);
  persistence::DynamicColumnMultipleOption link(Tsid column, Tsid set);

  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<DynamicTablesService> sets;
};

}  // namespace veltra::dynamic_database_manager::test_support
