#include "veltra/persistence/data_sources/service.h"

#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <cctype>

#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/persistence/database/daos/persistence/derived_data_view_dao.h"

namespace veltra::persistence::data_sources {

// ---- registry -----------------------------------------------------------------------------------------------

const std::vector<std::pair<std::string, DataSourcePtr>>& DataSourceServiceImp::sources() {
  if (sources_) return *sources_;
  std::vector<std::pair<std::string, DataSourcePtr>> map;
  std::vector<DataSourcePtr> all;
  try {
    all = locator_->getAll<DataSource>();
  } catch (const platform::locator::LocatorStateError&) {
    // No source registered yet: an empty registry.
  }
  for (auto& source : all) {
    auto name = source->dataSourceName();
    auto it = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == name; });
    if (it != map.end()) it->second = std::move(source);
    else map.emplace_back(std::move(name), std::move(source));
  }
  sources_ = std::move(map);
  return *sources_;
}

DataSourcePtr DataSourceServiceImp::getDataSource(const std::string& name) {
  for (const auto& [key, source] : sources())
    if (key == name) return source;
  throw DataSourceStateError("No data source named " + name + " is registered");
}

std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> DataSourceServiceImp::getAllDataSources() {
  std::vector<std::pair<std::string, std::vector<DataSourcePtr>>> byModule;
  for (const auto& [key, source] : sources()) {
    auto module = source->moduleName();
    auto it = std::find_if(byModule.begin(), byModule.end(), [&](const auto& e) { return e.first == module; });
    if (it == byModule.end()) byModule.emplace_back(module, std::vector<DataSourcePtr>{source});
    else it->second.push_back(source);
  }
  return byModule;
}

std::vector<DataSourcePtr> DataSourceServiceImp::getDataSourcesByModule(const std::string& moduleName) {
  std::vector<DataSourcePtr> out;
  for (const auto& [key, source] : sources())
    if (source->moduleName() == moduleName) out.push_back(source);
  return out;
}

// ---- default names ------------------------------------------------------------------------------------------

namespace {

Future<std::vector<DataViewNameAndCreator>> allNames(std::shared_ptr<DatabaseExecutor> executor) {
  std::function<Future<std::vector<DataViewNameAndCreator>>(std::shared_ptr<DatabaseHandle>)> dynamicViews =
      [](std::shared_ptr<DatabaseHandle> db) {
        return db->accessObject<DataViewsDao>()->getDynamicTableDataViewNamesAndCreatedByArtifactCoordinateId();
      };
  std::function<Future<std::vector<DataViewNameAndCreator>>(std::shared_ptr<DatabaseHandle>)> derivedViews =
      [](std::shared_ptr<DatabaseHandle> db) {
        return db->accessObject<DerivedDataViewDao>()->getDerivedDataViewNamesAndCreatedByArtifactCoordinateId();
      };
  auto records = co_await executor->select<std::vector<DataViewNameAndCreator>>(dynamicViews);
  auto derived = co_await executor->select<std::vector<DataViewNameAndCreator>>(derivedViews);
  records.insert(records.end(), derived.begin(), derived.end());
  co_return records;
}

// The n of "prefix-n" (decimal digits only), or nothing.
std::optional<std::uint64_t> numberAfter(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
    return std::nullopt;
  std::uint64_t n = 0;
  for (std::size_t i = prefix.size() + 1; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isdigit(c)) return std::nullopt;
    if (n > (UINT64_MAX - 9) / 10) return std::nullopt;  // too long to be one of ours
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

Future<std::vector<DataViewNameAndCreator>> DataSourcesRepository::getAllDataViewsNamesAndCreatedByArtifactCoordinateId() {
  return allNames(executor);
}

std::string defaultDataViewName(const std::vector<DataViewNameAndCreator>& records, const std::string& prefix,
                                Tsid createdByArtifactCoordinateId) {
  std::uint64_t highest = 0;
  for (const auto& r : records) {
    if (r.createdByArtifactCoordinateId != createdByArtifactCoordinateId) continue;
    if (auto n = numberAfter(r.name, prefix)) highest = std::max(highest, *n);
  }
  return prefix + "-" + std::to_string(highest + 1);
}

std::string copyPrefixOf(const std::string& name) { return name.substr(0, name.find('-')); }

// ---- synchronisation listener -------------------------------------------------------------------------------

bool SynchronizationEventListener::accepts(const TableUpdateEventData& data,
                                           const std::optional<std::string>& moduleToListenTo,
                                           const std::optional<std::set<SchemaEntity>>& schemaEntities,
                                           const std::optional<std::set<Tsid>>& artifactIds) {
  if (moduleToListenTo && *moduleToListenTo != data.moduleName) return false;
  if (schemaEntities && !schemaEntities->count(data.schemaEntity)) return false;
  if (data.artifactCoordinateIds && artifactIds) {
    const auto& ids = *data.artifactCoordinateIds;
    if (std::none_of(ids.begin(), ids.end(), [&](Tsid id) { return artifactIds->count(id) != 0; })) return false;
  }
  return true;
}

SynchronizationEventListener::SynchronizationEventListener(std::shared_ptr<core::EventBroker> broker,
                                                           OnTableUpdate onTableUpdate,
                                                           std::optional<std::set<SchemaEntity>> schemaEntities,
                                                           std::string moduleName, std::string subscriberName,
                                                           SynchronizationEventListenerOptions options)
    : broker_(std::move(broker)), moduleName_(std::move(moduleName)), subscriberName_(std::move(subscriberName)) {
  auto stream = broker_->subscribe(
      moduleName_, subscriberName_,
      core::eventTypes<core::ApplicationModeEvent, TableUpdateEvent, core::DatabaseUpdateEvent>(), false);
  auto paused = paused_;
  // The callbacks hold what they need, never the listener.
  subscription_ = stream.listen([paused, onTableUpdate = std::move(onTableUpdate),
                                 schemaEntities = std::move(schemaEntities),
                                 options = std::move(options)](core::EventPtr event) {
    static const platform::logging::Logger log("SynchronizationEventListener");
    if (*paused) return;
    if (auto* mode = dynamic_cast<const core::ApplicationModeEvent*>(event.get())) {
      if (!mode->payload) throw DataSourceStateError("ApplicationModeEvent without an ApplicationModeStatus");
      const auto& s = *mode->payload;
      log.info("ApplicationModeEvent Received with payload=ApplicationModeStatus(appStatus: " +
               std::to_string(static_cast<int>(s.appStatus)) + ", hasConnectivity: " +
               (s.hasConnectivity ? "true" : "false") + ", inMaintenance: " + (s.inMaintenance ? "true" : "false") +
               ")");
      if (options.onApplicationModeEvent) options.onApplicationModeEvent(s);
    } else if (auto* update = dynamic_cast<const TableUpdateEvent*>(event.get())) {
      if (!update->payload) throw DataSourceStateError("TableUpdateEvent without payload");
      const auto& data = *update->payload;
      if (!accepts(data, options.moduleToListenTo, schemaEntities, options.artifactCoordinateIdsToListenTo)) return;
      // One a written row: the text is made only when it is logged.
      if (log.isLoggable(platform::logging::Level::INFO))
        log.info("TableUpdateEvent Received with payload=" + data.toString());
      onTableUpdate(data);
    } else if (dynamic_cast<const core::DatabaseUpdateEvent*>(event.get())) {
      log.info("DatabaseUpdateEvent Received with payload=" + event->toString());
      if (options.onDatabaseUpdateEvent) options.onDatabaseUpdateEvent();
    }
  });
}

SynchronizationEventListener::~SynchronizationEventListener() { cancel(); }

void SynchronizationEventListener::pause() { *paused_ = true; }

void SynchronizationEventListener::resume(std::function<void()> actionOnResume) {
  if (!*paused_) return;
  *paused_ = false;
  if (actionOnResume) actionOnResume();
}

void SynchronizationEventListener::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  subscription_.cancel().ignore();
  broker_->unsubscribe(moduleName_, subscriberName_);
}

}  // namespace veltra::persistence::data_sources
