#pragma once
// The module's service as the designer sees it: the tables service plus the synchronisation listeners of the
// designer feature, which turn changes of the schema tables (the user's own and those arriving by sync) into
// reloads of the affected parts on one broadcast stream.

#include <veltra/core/shared/interfaces/module_services.h>
#include <veltra/persistence/sync_controller/synchronization_event_listener_mixin.h>

#include "veltra/dynamic_database_manager/dynamic_tables_service.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

enum class DynamicDatabaseManagerFeatures { dynamicDatabaseManager };

enum class UpdatedElementType {
  all,
  tables,
  columns,
  relations,
  multipleOptions,
  multipleOptionsMapping,
  columnReferencesMapping,
  tableGenerated,
};

// "UpdatedElementType.tables"
std::string toString(UpdatedElementType type);
// "DynamicDatabaseManagerFeatures.dynamicDatabaseManager"
std::string toString(DynamicDatabaseManagerFeatures feature);

// Each field holds freshly read data, or is absent when that part was not reloaded.
struct DynamicDatabaseManagerSynchronizationUpdateEvent {
  std::optional<std::vector<DynamicTable>> allTables;
  std::optional<std::vector<DynamicTable>> tables;
  std::optional<std::vector<DynamicColumnProperty>> columns;
  std::optional<std::vector<persistence::DynamicRelationProperty>> relations;
  std::optional<std::vector<persistence::DynamicMultipleOption>> multipleOptions;
  std::optional<std::map<Tsid, std::map<Tsid, Tsid>>> multipleOptionsMapping;
  std::optional<std::map<Tsid, bool>> tablesHaveRows;
  std::optional<std::vector<DynamicReferencesMappingData>> columnReferences;
};

}  // namespace veltra::dynamic_database_manager

namespace veltra::persistence {
template <>
struct SynchronizationFeatureMixin<dynamic_database_manager::DynamicDatabaseManagerFeatures> {
  using UpdatedElementType = dynamic_database_manager::UpdatedElementType;
  static constexpr const char* enumName = "DynamicDatabaseManagerFeatures";
  static std::string valueName(dynamic_database_manager::DynamicDatabaseManagerFeatures) {
    return "dynamicDatabaseManager";
  }
  static std::vector<SynchronizationEventConfiguration<UpdatedElementType>> synchronizationEventConfigurations(
      dynamic_database_manager::DynamicDatabaseManagerFeatures feature);
};
}  // namespace veltra::persistence

namespace veltra::dynamic_database_manager {

class DynamicTablesPrivateService
    : public DynamicTablesService,
      public persistence::SynchronizationEventListenerMixin<DynamicDatabaseManagerFeatures,
                                                            DynamicDatabaseManagerSynchronizationUpdateEvent>,
      public std::enable_shared_from_this<DynamicTablesPrivateService> {
 public:
  static constexpr const char* serviceName = "service-dynamic_database";

  DynamicTablesPrivateService(std::shared_ptr<DynamicTablesRepository> repository,
                              std::shared_ptr<core::EventBroker> broker, std::function<bool()> portuguese = {},
                              std::shared_ptr<artifacts_references::ReferencesService> references = nullptr);

  // The designer feature's updates; FeatureNotInitializedException until its listeners were started.
  platform::async::Stream<DynamicDatabaseManagerSynchronizationUpdateEvent> dynamicDatabaseManagerUIStream() const;
  // Sets of changed tables of the user-defined database.
  platform::async::Stream<persistence::TableSet> watchSchemaChanges();
  std::string getModuleShortName(const core::Locale& locale) const;

  // What a change of that kind reloads.
  virtual Future<DynamicDatabaseManagerSynchronizationUpdateEvent> reload(UpdatedElementType kind);

 protected:
  std::string moduleName() const override { return kDynamicDatabaseModule; }
  Future<void> handleFeatureUpdate(DynamicDatabaseManagerFeatures feature, UpdatedElementType kind,
                                   std::optional<ArtifactCoordinateIds> artifactCoordinateIds,
                                   std::optional<persistence::TableUpdateEventData> eventData) override;

 private:
  // Reloads run one after the other, so a later change never shows before an earlier one.
  platform::async::FifoLock reloads_;
};

// What other modules reach under "service-dynamic_database".
class DynamicTablesPublicService final : public core::BaseService {
 public:
  // The private service is made on first use: naming the module needs no database.
  explicit DynamicTablesPublicService(std::function<std::shared_ptr<DynamicTablesPrivateService>()> service)
      : service_(std::move(service)) {}
  std::string moduleName() const override { return kDynamicDatabaseModule; }
  std::string getModuleShortName(const core::Locale& locale) const override;
  std::shared_ptr<DynamicTablesPrivateService> service() const { return service_(); }

 private:
  std::function<std::shared_ptr<DynamicTablesPrivateService>()> service_;
};

}  // namespace veltra::dynamic_database_manager
