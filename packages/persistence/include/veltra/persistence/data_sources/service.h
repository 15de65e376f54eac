#pragma once
// The registry through which modules find data sources, the repository behind default view names, and the
// per-feature subscription to the broker's table updates.

#include <veltra/platform/locator/locator.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/database/daos/dynamic_database/data_views_dao.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/sync_controller/table_update_event.h"

namespace veltra::core {
struct ApplicationModeStatus;
}

namespace veltra::persistence::data_sources {

inline constexpr const char* kDynamicTablesDataSourceName = "dynamicTablesDataSource";
inline constexpr const char* kDerivedDataSourceName = "derivedDataSource-document_manager";

class DataSourceService {
 public:
  virtual ~DataSourceService() = default;
  // Fails with DataSourceStateError for a name no source has.
  virtual DataSourcePtr getDataSource(const std::string& name) = 0;
  // Module name to its sources, both in registry order.
  virtual std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> getAllDataSources() = 0;
  virtual std::vector<DataSourcePtr> getDataSourcesByModule(const std::string& moduleName) = 0;
};

// Collects the locator's data sources on first use, keyed by name; a later source with a name already taken
// replaces the earlier one in its place. Sources registered after the first use are not seen.
class DataSourceServiceImp : public DataSourceService {
 public:
  // The locator outlives the service (it holds it).
  explicit DataSourceServiceImp(platform::locator::Locator& locator) : locator_(&locator) {}

  DataSourcePtr getDataSource(const std::string& name) override;
  std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> getAllDataSources() override;
  std::vector<DataSourcePtr> getDataSourcesByModule(const std::string& moduleName) override;

 private:
  const std::vector<std::pair<std::string, DataSourcePtr>>& sources();
  platform::locator::Locator* locator_;
  std::optional<std::vector<std::pair<std::string, DataSourcePtr>>> sources_;
};

class DataSourcesRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;
  // The active stored views of the user-defined database, then the active derived views.
  virtual Future<std::vector<DataViewNameAndCreator>> getAllDataViewsNamesAndCreatedByArtifactCoordinateId();
};

// prefix, "-" and one more than the highest n among the artifact's views named exactly prefix-n (1 for none).
// Counting names instead would repeat a surviving name after a deletion.
std::string defaultDataViewName(const std::vector<DataViewNameAndCreator>& records, const std::string& prefix,
                                Tsid createdByArtifactCoordinateId);
// The part of a copied view's name before its first "-".
std::string copyPrefixOf(const std::string& name);

struct SynchronizationEventListenerOptions {
  std::optional<std::set<Tsid>> artifactCoordinateIdsToListenTo;
  std::optional<std::string> moduleToListenTo;
  std::function<void(const core::ApplicationModeStatus&)> onApplicationModeEvent;
  std::function<void()> onDatabaseUpdateEvent;
};

// A strong broker subscriber for application-mode, table-update and database-update events. Table updates pass
// when their module, schema entity and artifacts match; a paused listener drops every event.
class SynchronizationEventListener {
 public:
  using OnTableUpdate = std::function<void(const TableUpdateEventData&)>;

  // Fails when the broker already has a subscriber of that module and name.
  SynchronizationEventListener(std::shared_ptr<core::EventBroker> broker, OnTableUpdate onTableUpdate,
                               std::optional<std::set<SchemaEntity>> schemaEntities, std::string moduleName,
                               std::string subscriberName, SynchronizationEventListenerOptions options = {});
  ~SynchronizationEventListener();
  SynchronizationEventListener(const SynchronizationEventListener&) = delete;
  SynchronizationEventListener& operator=(const SynchronizationEventListener&) = delete;

  void pause();
  void resume(std::function<void()> actionOnResume = {});
  // Ends the subscription and removes the subscriber from the broker.
  void cancel();
  bool isPaused() const { return *paused_; }

  // Whether a table update passes the module, entity and artifact tests.
  static bool accepts(const TableUpdateEventData& data, const std::optional<std::string>& moduleToListenTo,
                      const std::optional<std::set<SchemaEntity>>& schemaEntities,
                      const std::optional<std::set<Tsid>>& artifactCoordinateIdsToListenTo);

 private:
  std::shared_ptr<core::EventBroker> broker_;
  std::string moduleName_;
  std::string subscriberName_;
  std::shared_ptr<bool> paused_ = std::make_shared<bool>(false);
  platform::async::StreamSubscription subscription_;
  bool cancelled_ = false;
};

}  // namespace veltra::persistence::data_sources
