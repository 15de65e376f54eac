#pragma once
// What the two-device tests of the user-defined database share: one device's repository as its window holds it,
// with new identifiers from the device's own node, and a step run on a device and awaited.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"
#include "veltra/dynamic_database_manager/dynamic_tables_repository.h"
#include "veltra/dynamic_database_manager/dynamic_tables_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::dynamic_database_manager::test {

struct DeviceRepository {
  explicit DeviceRepository(persistence::testing::SyncedDevice& d)
      : ids(std::make_shared<platform::tsid::TsidGenerator>(d.session.node, 10)) {
    const Tsid user(d.session.userId);
    locator.registerFactory<Tsid>([user] { return std::make_shared<Tsid>(user); }, "currentUserId");
    auto next = ids;
    repository = std::make_shared<DynamicTablesRepository>(
        d.logged, [next](std::optional<persistence::IdentityValues>) { return Future<Tsid>::value(next->next()); },
        &locator);
  }
  std::shared_ptr<platform::tsid::TsidGenerator> ids;
  platform::locator::Locator locator;
  std::shared_ptr<DynamicTablesRepository> repository;
};

// The user-defined database's services over one device's files, as a window of the application holds them; new
// identifiers from the device's own node. With `references`, reference cells are read and written through the
// device's references service (a row hands a coordinate, the table stores a reference to it) and a shared view is
// found by its coordinate there; without, reference cells read as empty and no coordinate is known.
struct UserTables : DeviceRepository {
  explicit UserTables(persistence::testing::SyncedDevice& d,
                      std::shared_ptr<artifacts_references::ReferencesService> references = nullptr)
      : DeviceRepository(d) {
    auto next = ids;
    service = std::make_shared<DynamicTablesService>(repository, [] { return false; });
    options = std::make_shared<MultipleOptionsQueryService>(repository);
    ArtifactCoordinateReferencesQueryService::ReferenceReader read =
        [](std::vector<Tsid>) { return Future<std::vector<ArtifactReferenceDto>>::value({}); };
    if (references) read = [references](std::vector<Tsid> ids) { return references->getReferences(std::move(ids)); };
    rows = std::make_shared<DynamicTableRowOperations>(
        repository, options,
        std::make_shared<ArtifactCoordinateReferencesQueryService>(repository, std::move(read), references),
        d.broker);
    DynamicDataSourceServices s;
    s.tables = service;
    s.options = options;
    s.rows = rows;
    s.broker = d.broker;
    s.coordinateById = [](Tsid) {
      return Future<std::optional<persistence::ArtifactCoordinateDto>>::value(std::nullopt);
    };
    if (references) s.coordinateById = [references](Tsid id) { return references->getArtifactCoordinateById(id); };
    s.newId = [next] { return Future<Tsid>::value(next->next()); };
    source = std::make_shared<DynamicTablesDataSource>(s);
  }

  std::shared_ptr<DynamicTablesService> service;
  std::shared_ptr<MultipleOptionsQueryService> options;
  std::shared_ptr<DynamicTableRowOperations> rows;
  std::shared_ptr<DynamicTablesDataSource> source;
};

// Lets go of each device's services on its own loop, as at the end of a session: shared views hold their data
// source, and log-out lets go of them.
inline void releaseUserTables(std::initializer_list<std::pair<persistence::testing::SyncedDevice*,
                                                              std::unique_ptr<UserTables>*>> devices) {
  for (auto [device, tables] : devices) {
    if (!device || !*tables) continue;
    platform::async::Loop::Scope scope(device->loop);
    (*tables)->source->onLoggedOut();
    tables->reset();
  }
}

class TwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  TwoDevicesTest() : TwoSyncedDevicesTest(true) {}

  // Runs a step of a device's services and waits for it, both devices' loops turning.
  template <class F>
  auto on(persistence::testing::SyncedDevice& d, F start) {
    using T = typename decltype(start())::value_type;
    return await<T>(d, std::function<Future<T>()>(start));
  }
};

}  // namespace veltra::dynamic_database_manager::test
