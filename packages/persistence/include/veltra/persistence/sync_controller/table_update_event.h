#pragma once
// The broker's notice of a changed row, and the schema entities that name synchronised tables.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/events_broker/event.h"

namespace veltra::persistence {

using platform::tsid::Tsid;

enum class TableUpdateAction { insert, update, delete_ };

#define VELTRA_SCHEMA_ENTITIES(X)                                                                                  \
  X(artifactCoordinates) X(artifactReferences) X(dynamicTables) X(dynamicProperties) X(dynamicColumns)            \
  X(dynamicRelations) X(dynamicForeignKeys) X(dynamicMultipleOptions) X(dynamicMultipleOptionsMapping)            \
  X(dynamicReferencesMapping) X(dynamicTableGenerated) X(assetsManagerAssets) X(navigationBarNavigationBars)      \
  X(navigationBarNavigationEntries) X(tags) X(dataViews) X(dynamicVirtualColumns) X(derivedVirtualColumns)         \
  X(screensElements) X(screensScreenContainers) X(screensScreens) X(exercisesEditorFields)                       \
  X(exercisesEditorProjects) X(exercisesEditorPlayFields) X(exercisesEditorExerciseContainers)                    \
  X(exercisesEditorContainerObjects) X(exercisesEditorAnimations) X(exercisesEditorFrames)                        \
  X(exercisesEditorFrameObjects) X(exercisesEditorExercisesToProjects) X(persistenceChangeLogs)                  \
  X(lastUserSyncEvents) X(tagsHierarchies) X(tagsHierarchiesMapping) X(documentManagerTemplates)                 \
  X(documentManagerContainers) X(documentManagerDocElements) X(documentManagerDocDataSources)                    \
  X(documentManagerDocDataViews) X(documentManagerFormDocuments) X(documentManagerFormTemplates)                 \
  X(documentManagerFormTemplateDataViewReferences) X(documentManagerFormDocumentDataViewReferences)              \
  X(dossierDivider) X(dossierDividerToActions) X(dossierDividerToArtifacts) X(dossierFolder)                     \
  X(dossierFolderToArtifacts) X(users) X(userToFunctionalRoles) X(functionalRoles)                               \
  X(userToFunctionalRoleToFunctionalGroups) X(functionalGroups) X(artifactPermissions) X(maProjects)             \
  X(maVideoCuts) X(maVideoFiles) X(maAnnotations) X(maAnnotationsGroups) X(maProjectVideoCutTags)                \
  X(maProjectMaTagsHierarchies) X(maProjectVideoCutTagHierarchies) X(maTemplateTagsHierarchies)                  \
  X(maTemplateVideoCutTagHierarchies) X(maTemplateVideoCutTags) X(presentationSaves)                             \
  X(presentationSaveVideoCuts) X(presentations) X(presentationVideoCuts) X(projectFields) X(templateFields)       \
  X(templateMarkings) X(teamConfigurations) X(maTeams) X(maPlayers) X(fieldPlayers) X(teamsDataViewData)         \
  X(markings) X(moduleSettings) X(calendarEvents) X(calendarEventToActions) X(systemCalendars)                   \
  X(systemCalendarToActions) X(flowsFormulas) X(flowsFormulaReferences)

enum class SchemaEntity {
#define VELTRA_ENUM_VALUE(name) name,
  VELTRA_SCHEMA_ENTITIES(VELTRA_ENUM_VALUE)
#undef VELTRA_ENUM_VALUE
};

class SchemaEntityError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The JSON text (and stored name) of an entity.
const std::string& schemaEntityName(SchemaEntity e);
std::optional<SchemaEntity> schemaEntityFromName(const std::string& name);
// The entity of an SQL table name; fails with "SchemaEntity::Unknown table name: <name>".
SchemaEntity schemaEntityFromString(const std::string& tableName);
const std::map<std::string, SchemaEntity>& tablesByTableName();
// "dynamic_database__dynamic_" and digits, nothing before or after: a physical user-defined table.
bool isUserTableName(const std::string& tableName);
std::string toString(SchemaEntity e);         // "SchemaEntity.<name>"
std::string toString(TableUpdateAction a);    // "TableUpdateAction.<name>"
const char* actionName(TableUpdateAction a);  // "insert", "update", "delete"

class TableUpdateEventDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TableUpdateEventData {
  // Out of line: every window that hears of a change copies and moves its data.
  TableUpdateEventData();
  TableUpdateEventData(std::string tableName, std::string moduleName, SchemaEntity schemaEntity,
                       TableUpdateAction action, std::map<std::string, Tsid> primaryKey = {},
                       std::optional<std::vector<Tsid>> artifactCoordinateIds = std::nullopt);
  TableUpdateEventData(const TableUpdateEventData&);
  TableUpdateEventData(TableUpdateEventData&&) noexcept;
  TableUpdateEventData& operator=(const TableUpdateEventData&);
  TableUpdateEventData& operator=(TableUpdateEventData&&) noexcept;
  ~TableUpdateEventData();

  std::string tableName;
  std::string moduleName;
  SchemaEntity schemaEntity{};
  TableUpdateAction action{};
  std::map<std::string, Tsid> primaryKey;
  std::optional<std::vector<Tsid>> artifactCoordinateIds;

  // Module and entity taken from the table name, as every repository builds one.
  static TableUpdateEventData forTable(const std::string& tableName, TableUpdateAction action,
                                       std::map<std::string, Tsid> primaryKey,
                                       std::optional<std::vector<Tsid>> artifactCoordinateIds = std::nullopt);

  nlohmann::ordered_json toJson() const;
  static TableUpdateEventData fromJson(const nlohmann::json& json);
  std::string toString() const;

  bool operator==(const TableUpdateEventData&) const = default;
};

class TableUpdateEvent : public core::Event, public core::CrossWindowEvent, public core::DeferrableEvent {
 public:
  TableUpdateEvent() = default;
  explicit TableUpdateEvent(TableUpdateEventData data);
  std::optional<TableUpdateEventData> payload;

  bool shouldRelayFromHost() const override { return payload.has_value(); }
  std::string toString() const override;
};

// The module of a table: its name up to the first "__".
std::string moduleOfTable(const std::string& tableName);

}  // namespace veltra::persistence
