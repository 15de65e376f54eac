#include "veltra/persistence/sync_controller/table_update_event.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace veltra::persistence {
namespace {

const std::vector<std::string>& entityNames() {
  static const std::vector<std::string> names = {
#define VELTRA_ENUM_NAME(name) #name,
      VELTRA_SCHEMA_ENTITIES(VELTRA_ENUM_NAME)
#undef VELTRA_ENUM_NAME
  };
  return names;
}

constexpr std::array<const char*, 3> kActionNames = {"insert", "update", "delete"};

[[noreturn]] void decodeError(const std::string& key, const std::string& why) {
  throw TableUpdateEventDataError("Error decoding TableUpdateEventData, key \"" + key + "\": " + why);
}

Tsid readDecimal(const nlohmann::json& v, const std::string& key) {
  if (!v.is_string()) decodeError(key, "expected a decimal text");
  try {
    return Tsid::fromDecimal(v.get<std::string>());
  } catch (const std::exception& e) {
    decodeError(key, e.what());
  }
}

}  // namespace

const std::string& schemaEntityName(SchemaEntity e) { return entityNames().at(static_cast<std::size_t>(e)); }

std::optional<SchemaEntity> schemaEntityFromName(const std::string& name) {
  const auto& names = entityNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<SchemaEntity>(i);
  }
  return std::nullopt;
}

const std::map<std::string, SchemaEntity>& tablesByTableName() {
  using E = SchemaEntity;
  static const std::map<std::string, SchemaEntity> map = [] {
    const std::vector<std::pair<std::string, E>> pairs = {
        {"references_manager__artifact_coordinates", E::artifactCoordinates},
        {"references_manager__artifact_references", E::artifactReferences},
        {"assets_manager__assets", E::assetsManagerAssets},
        {"dynamic_database__dynamic_tables", E::dynamicTables},
        {"dynamic_database__dynamic_table_properties", E::dynamicProperties},
        {"dynamic_database__dynamic_columns", E::dynamicColumns},
        {"dynamic_database__dynamic_relations", E::dynamicRelations},
        {"dynamic_database__dynamic_table_foreign_keys", E::dynamicForeignKeys},
        {"dynamic_database__dynamic_multiple_options", E::dynamicMultipleOptions},
        {"dynamic_database__dynamic_multiple_options_mapping", E::dynamicMultipleOptionsMapping},
        {"dynamic_database__dynamic_references_mapping", E::dynamicReferencesMapping},
        {"dynamic_database__schema_data_views", E::dataViews},
        {"dynamic_database__dynamic_table_data_views", E::dataViews},
        {"dynamic_database__dynamic_table_data_view_virtual_columns", E::dynamicVirtualColumns},
        {"persistence__derived_data_views", E::dataViews},
        {"persistence__derived_data_view_virtual_columns", E::derivedVirtualColumns},
        {"document_manager__free_documents", E::documentManagerTemplates},
        {"document_manager__free_containers", E::documentManagerContainers},
        {"document_manager__free_doc_elements", E::documentManagerDocElements},
        {"document_manager__free_doc_data_sources", E::documentManagerDocDataSources},
        {"document_manager__free_doc_data_views", E::documentManagerDocDataViews},
        {"document_manager__form_documents", E::documentManagerFormDocuments},
        {"document_manager__form_templates", E::documentManagerFormTemplates},
        {"document_manager__form_template_data_view_references", E::documentManagerFormTemplateDataViewReferences},
        {"document_manager__form_document_data_view_references", E::documentManagerFormDocumentDataViewReferences},
        {"dossier__divider", E::dossierDivider},
        {"dossier__divider_to_actions", E::dossierDividerToActions},
        {"dossier__divider_to_artifacts", E::dossierDividerToArtifacts},
        {"dossier__folder", E::dossierFolder},
        {"dossier__folder_to_artifacts", E::dossierFolderToArtifacts},
        {"document_manager__free_doc_data_sources", E::documentManagerDocDataSources},
        {"authentication_controller__users", E::users},
        {"authentication_controller__user_to_functional_roles", E::userToFunctionalRoles},
        {"authentication_controller__functional_roles", E::functionalRoles},
        {"authentication_controller__user_to_functional_role_to_functional_groups",
         E::userToFunctionalRoleToFunctionalGroups},
        {"authentication_controller__functional_groups", E::functionalGroups},
        {"authentication_controller__artifact_permissions", E::artifactPermissions},
        {"match_analysis__ma_projects", E::maProjects},
        {"match_analysis__video_cuts", E::maVideoCuts},
        {"match_analysis__video_files", E::maVideoFiles},
        {"match_analysis__annotations", E::maAnnotations},
        {"match_analysis__annotations_groups", E::maAnnotationsGroups},
        {"match_analysis__ma_project_video_cut_tags", E::maProjectVideoCutTags},
        {"match_analysis__ma_project_ma_tags_hierarchies", E::maProjectMaTagsHierarchies},
        {"match_analysis__ma_project_video_cut_tag_hierarchies", E::maProjectVideoCutTagHierarchies},
        {"match_analysis__ma_template_tags_hierarchies", E::maTemplateTagsHierarchies},
        {"match_analysis__ma_template_video_cut_tag_hierarchies", E::maTemplateVideoCutTagHierarchies},
        {"match_analysis__ma_template_video_cut_tags", E::maTemplateVideoCutTags},
        {"tags__tags", E::tags},
        {"tags__tags_hierarchies", E::tagsHierarchies},
        {"tags__tags_hierarchies_mapping", E::tagsHierarchiesMapping},
        {"match_analysis__presentation_saves", E::presentationSaves},
        {"match_analysis__presentation_save_video_cuts", E::presentationSaveVideoCuts},
        {"match_analysis__presentations", E::presentations},
        {"match_analysis__presentation_video_cuts", E::presentationVideoCuts},
        {"match_analysis__project_fields", E::projectFields},
        {"match_analysis__template_fields", E::templateFields},
        {"match_analysis__template_markings", E::templateMarkings},
        {"match_analysis__team_configurations", E::teamConfigurations},
        {"match_analysis__ma_teams", E::maTeams},
        {"match_analysis__ma_players", E::maPlayers},
        {"match_analysis__field_players", E::fieldPlayers},
        {"match_analysis__teams_dataview_data", E::teamsDataViewData},
        {"match_analysis__markings", E::markings},
        {"settings_manager__module_settings", E::moduleSettings},
        {"exercises_editor__fields", E::exercisesEditorFields},
        {"exercises_editor__projects", E::exercisesEditorProjects},
        {"exercises_editor__play_fields", E::exercisesEditorPlayFields},
        {"exercises_editor__exercise_containers", E::exercisesEditorExerciseContainers},
        {"exercises_editor__container_objects", E::exercisesEditorContainerObjects},
        {"exercises_editor__animations", E::exercisesEditorAnimations},
        {"exercises_editor__frames", E::exercisesEditorFrames},
        {"exercises_editor__frame_objects", E::exercisesEditorFrameObjects},
        {"exercises_editor__exercises_to_projects", E::exercisesEditorExercisesToProjects},
        {"calendar__calendar_events", E::calendarEvents},
        {"calendar__calendar_event_to_actions", E::calendarEventToActions},
        {"calendar__system_calendars", E::systemCalendars},
        {"calendar__system_calendar_to_actions", E::systemCalendarToActions},
        {"flows__formulas", E::flowsFormulas},
        {"flows__formula_references", E::flowsFormulaReferences},
        // The entities exist for these five; without them a server change to a screen or a navigation bar could
        // never be announced and failed its whole event.
        {"screens__screens", E::screensScreens},
        {"screens__screen_containers", E::screensScreenContainers},
        {"screens__elements", E::screensElements},
        {"navigation_bar__navigation_bars", E::navigationBarNavigationBars},
        {"navigation_bar__navigation_entries", E::navigationBarNavigationEntries},
    };
    return std::map<std::string, SchemaEntity>(pairs.begin(), pairs.end());
  }();
  return map;
}

bool isUserTableName(const std::string& tableName) {
  // The whole name, the prefix and digits only: a table name that merely contains one is not a user-defined table.
  constexpr std::string_view prefix = "dynamic_database__dynamic_";
  if (tableName.size() <= prefix.size() || !tableName.starts_with(prefix)) return false;
  return std::all_of(tableName.begin() + prefix.size(), tableName.end(), [](char c) { return c >= '0' && c <= '9'; });
}

SchemaEntity schemaEntityFromString(const std::string& tableName) {
  const auto& map = tablesByTableName();
  if (auto it = map.find(tableName); it != map.end()) return it->second;
  if (isUserTableName(tableName)) {
    return SchemaEntity::dynamicTableGenerated;
  }
  throw SchemaEntityError("SchemaEntity::Unknown table name: " + tableName);
}

std::string toString(SchemaEntity e) { return "SchemaEntity." + schemaEntityName(e); }
const char* actionName(TableUpdateAction a) { return kActionNames[static_cast<std::size_t>(a)]; }
std::string toString(TableUpdateAction a) { return std::string("TableUpdateAction.") + actionName(a); }

std::string moduleOfTable(const std::string& tableName) {
  auto pos = tableName.find("__");
  return pos == std::string::npos ? tableName : tableName.substr(0, pos);
}

TableUpdateEventData::TableUpdateEventData() = default;
TableUpdateEventData::TableUpdateEventData(std::string tableName, std::string moduleName, SchemaEntity schemaEntity,
                                           TableUpdateAction action, std::map<std::string, Tsid> primaryKey,
                                           std::optional<std::vector<Tsid>> artifactCoordinateIds)
    : tableName(std::move(tableName)),
      moduleName(std::move(moduleName)),
      schemaEntity(schemaEntity),
      action(action),
      primaryKey(std::move(primaryKey)),
      artifactCoordinateIds(std::move(artifactCoordinateIds)) {}
TableUpdateEventData::TableUpdateEventData(const TableUpdateEventData&) = default;
TableUpdateEventData::TableUpdateEventData(TableUpdateEventData&&) noexcept = default;
TableUpdateEventData& TableUpdateEventData::operator=(const TableUpdateEventData&) = default;
TableUpdateEventData& TableUpdateEventData::operator=(TableUpdateEventData&&) noexcept = default;
TableUpdateEventData::~TableUpdateEventData() = default;

TableUpdateEvent::TableUpdateEvent(TableUpdateEventData data) : payload(std::move(data)) {}

TableUpdateEventData TableUpdateEventData::forTable(const std::string& tableName, TableUpdateAction action,
                                                    std::map<std::string, Tsid> primaryKey,
                                                    std::optional<std::vector<Tsid>> artifactCoordinateIds) {
  return {tableName, moduleOfTable(tableName), schemaEntityFromString(tableName), action, std::move(primaryKey),
          std::move(artifactCoordinateIds)};
}

nlohmann::ordered_json TableUpdateEventData::toJson() const {
  nlohmann::ordered_json j;
  j["tableName"] = tableName;
  j["moduleName"] = moduleName;
  j["schemaEntity"] = schemaEntityName(schemaEntity);
  j["action"] = actionName(action);
  nlohmann::ordered_json pk = nlohmann::ordered_json::object();
  for (auto& [k, v] : primaryKey) pk[k] = v.toDecimal();
  j["primaryKey"] = pk;
  if (artifactCoordinateIds) {
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (auto id : *artifactCoordinateIds) ids.push_back(id.toDecimal());
    j["artifactCoordinateIds"] = ids;
  } else {
    j["artifactCoordinateIds"] = nullptr;
  }
  return j;
}

TableUpdateEventData TableUpdateEventData::fromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw TableUpdateEventDataError("Error decoding TableUpdateEventData: expected an object");
  auto text = [&](const char* key) {
    auto it = j.find(key);
    if (it == j.end()) decodeError(key, "missing");
    if (!it->is_string()) decodeError(key, "expected a text");
    return it->get<std::string>();
  };
  TableUpdateEventData d;
  d.tableName = text("tableName");
  d.moduleName = text("moduleName");
  auto entity = schemaEntityFromName(text("schemaEntity"));
  if (!entity) decodeError("schemaEntity", "unknown entity");
  d.schemaEntity = *entity;
  auto action = text("action");
  bool known = false;
  for (std::size_t i = 0; i < kActionNames.size(); ++i) {
    if (action == kActionNames[i]) {
      d.action = static_cast<TableUpdateAction>(i);
      known = true;
    }
  }
  if (!known) decodeError("action", "unknown action");
  auto pk = j.find("primaryKey");
  if (pk == j.end() || !pk->is_object()) decodeError("primaryKey", "expected an object");
  for (auto it = pk->begin(); it != pk->end(); ++it) d.primaryKey[it.key()] = readDecimal(it.value(), "primaryKey");
  auto ids = j.find("artifactCoordinateIds");
  if (ids != j.end() && !ids->is_null()) {
    if (!ids->is_array()) decodeError("artifactCoordinateIds", "expected a list");
    std::vector<Tsid> out;
    for (auto& v : *ids) out.push_back(readDecimal(v, "artifactCoordinateIds"));
    d.artifactCoordinateIds = std::move(out);
  }
  return d;
}

// The JSON form's fields as text (keys and texts bare, ", " between), written straight from the fields: the
// event broker writes this text for every event it delivers.
std::string TableUpdateEventData::toString() const {
  std::string out;
  out.reserve(128 + tableName.size() + moduleName.size());
  out += "{tableName: ";
  out += tableName;
  out += ", moduleName: ";
  out += moduleName;
  out += ", schemaEntity: ";
  out += schemaEntityName(schemaEntity);
  out += ", action: ";
  out += actionName(action);
  out += ", primaryKey: {";
  bool first = true;
  for (const auto& [k, v] : primaryKey) {
    if (!first) out += ", ";
    first = false;
    out += k;
    out += ": ";
    out += v.toDecimal();
  }
  out += "}, artifactCoordinateIds: ";
  if (artifactCoordinateIds) {
    out += '[';
    for (std::size_t i = 0; i < artifactCoordinateIds->size(); ++i) {
      if (i) out += ", ";
      out += (*artifactCoordinateIds)[i].toDecimal();
    }
    out += ']';
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

std::string TableUpdateEvent::toString() const {
  return "TableUpdateEvent(" + (payload ? payload->toString() : std::string("null")) + ")";
}

}  // namespace veltra::persistence
