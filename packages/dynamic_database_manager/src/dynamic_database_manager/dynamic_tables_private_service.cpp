#include "veltra/dynamic_database_manager/dynamic_tables_private_service.h"

#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

namespace veltra::persistence {

std::vector<SynchronizationEventConfiguration<dynamic_database_manager::UpdatedElementType>>
SynchronizationFeatureMixin<dynamic_database_manager::DynamicDatabaseManagerFeatures>::synchronizationEventConfigurations(
    dynamic_database_manager::DynamicDatabaseManagerFeatures feature) {
  using K = dynamic_database_manager::UpdatedElementType;
  using E = SchemaEntity;
  const std::string prefix = "dynamic_database_manager__" + featureName(feature);
  const std::optional<std::string> module = std::string(dynamic_database_manager::kDynamicDatabaseModule);
  auto one = [&](const char* suffix, std::set<E> entities, K kind) {
    return SynchronizationEventConfiguration<K>{prefix + suffix, module, std::move(entities), false, kind};
  };
  return {
      one("__dynamic_tables", {E::dynamicTables}, K::tables),
      one("__dynamic_columns", {E::dynamicProperties, E::dynamicColumns}, K::columns),
      one("__dynamic_relations", {E::dynamicProperties, E::dynamicForeignKeys, E::dynamicRelations}, K::relations),
      one("__dynamic_multiple_options", {E::dynamicMultipleOptions}, K::multipleOptions),
      one("__dynamic_multiple_options_mapping", {E::dynamicMultipleOptionsMapping}, K::multipleOptionsMapping),
      one("__dynamic_references_mapping", {E::dynamicReferencesMapping}, K::columnReferencesMapping),
      one("__dynamic_table_generated", {E::dynamicTableGenerated}, K::tableGenerated),
  };
}

}  // namespace veltra::persistence

namespace veltra::dynamic_database_manager {

using Update = DynamicDatabaseManagerSynchronizationUpdateEvent;

std::string toString(UpdatedElementType type) {
  static const char* const names[] = {"all",          "tables",          "columns",
                                      "relations",    "multipleOptions", "multipleOptionsMapping",
                                      "columnReferencesMapping", "tableGenerated"};
  return std::string("UpdatedElementType.") + names[static_cast<int>(type)];
}

std::string toString(DynamicDatabaseManagerFeatures feature) { return persistence::featureText(feature); }

DynamicTablesPrivateService::DynamicTablesPrivateService(std::shared_ptr<DynamicTablesRepository> repository,
                                                         std::shared_ptr<core::EventBroker> broker,
                                                         std::function<bool()> portuguese,
                                                         std::shared_ptr<artifacts_references::ReferencesService> references)
    : DynamicTablesService(std::move(repository), std::move(portuguese), std::move(references)),
      SynchronizationEventListenerMixin(std::move(broker)) {}

platform::async::Stream<Update> DynamicTablesPrivateService::dynamicDatabaseManagerUIStream() const {
  return getFeatureStream(DynamicDatabaseManagerFeatures::dynamicDatabaseManager);
}

platform::async::Stream<persistence::TableSet> DynamicTablesPrivateService::watchSchemaChanges() {
  return repository()->watchSchemaChanges();
}

std::string DynamicTablesPrivateService::getModuleShortName(const core::Locale& locale) const {
  return dynamic_database_manager::getModuleShortName(locale);
}

std::string DynamicTablesPublicService::getModuleShortName(const core::Locale& locale) const {
  return dynamic_database_manager::getModuleShortName(locale);
}

namespace {

std::vector<Tsid> idsOf(const std::vector<DynamicTable>& tables) {
  std::vector<Tsid> ids;
  for (const auto& t : tables) ids.push_back(t.id);
  return ids;
}

}  // namespace

Future<Update> DynamicTablesPrivateService::reload(UpdatedElementType kind) {
  using K = UpdatedElementType;
  auto self = shared_from_this();
  Update update;
  const bool everything = kind == K::all || kind == K::tableGenerated;
  // Reads in the order the designer expects them, each once.
  std::optional<std::vector<DynamicTable>> active;
  auto activeTables = [self, &active]() -> Future<std::vector<DynamicTable>> {
    if (!active) {
      auto reading = self->getNonSystemTables(true);
      auto tables = co_await reading;
      active = std::move(tables);
    }
    co_return *active;
  };
  if (kind == K::tables || everything) {
    auto allReading = self->getNonSystemTables(false);
    update.allTables = co_await allReading;
    auto tablesReading = activeTables();
    update.tables = co_await tablesReading;
  }
  const bool columns = kind == K::columns || kind == K::columnReferencesMapping || everything;
  std::vector<DynamicColumnProperty> activeColumns;
  if (columns) {
    auto tablesReading = activeTables();
    const auto tables = co_await tablesReading;
    auto columnsReading = self->getColumnsByTableIds(idsOf(tables), persistence::ColumnStatus::active);
    activeColumns = co_await columnsReading;
    if (kind != K::columnReferencesMapping) update.columns = activeColumns;
  }
  if (kind == K::columns || kind == K::relations || everything) {
    auto relationsReading = self->getRelations(true);
    update.relations = co_await relationsReading;
  }
  if (kind == K::multipleOptions || everything) {
    auto optionsReading = self->getMultipleOptions();
    update.multipleOptions = co_await optionsReading;
  }
  if (kind == K::multipleOptionsMapping || everything) {
    auto tablesReading = activeTables();
    const auto tables = co_await tablesReading;
    auto mappingReading = self->getMultipleOptionsMappingByTableIds(idsOf(tables));
    update.multipleOptionsMapping = co_await mappingReading;
  }
  if (kind == K::tables || everything) {
    auto tablesReading = activeTables();
    const auto tables = co_await tablesReading;
    auto rowsReading = self->tablesHaveRows();
    const auto all = co_await rowsReading;
    std::map<Tsid, bool> have;
    for (const auto& t : tables) {
      auto found = all.find(t.id);
      have[t.id] = found != all.end() && found->second;
    }
    update.tablesHaveRows = std::move(have);
  }
  if (kind == K::columnReferencesMapping) {
    std::vector<Tsid> ids;
    for (const auto& c : activeColumns) ids.push_back(c.id);
    auto referencesReading = self->getDynamicColumnReferences(std::move(ids));
    update.columnReferences = co_await referencesReading;
  }
  co_return update;
}

Future<void> DynamicTablesPrivateService::handleFeatureUpdate(DynamicDatabaseManagerFeatures feature,
                                                              UpdatedElementType kind,
                                                              std::optional<ArtifactCoordinateIds>,
                                                              std::optional<persistence::TableUpdateEventData>) {
  auto self = shared_from_this();
  std::function<Future<void>()> body = [self, feature, kind]() -> Future<void> {
    auto reading = self->reload(kind);
    std::optional<Update> update;
    try {
      auto read = co_await reading;
      update = std::move(read);
    } catch (const std::exception& e) {
      // The designer keeps what it shows; the next change reloads again.
      platform::logging::Logger("DynamicTablesPrivateService").warning("Reload of " + toString(kind) + " failed: " + e.what());
    }
    if (update) self->getFeatureController(feature).add(std::move(*update));
  };
  return reloads_.synchronized(std::move(body));
}

}  // namespace veltra::dynamic_database_manager
