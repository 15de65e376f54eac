#include "rights.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string_view>

#include "veltra/persistence/persistence_constants.h"
#include "veltra/platform/json/nesting.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::dev_backend {

using platform::sql::Args;
using platform::sql::Connection;
using platform::sql::SqlValue;

namespace {

constexpr const char* kCoordinates = "references_manager__artifact_coordinates";
constexpr const char* kReferences = "references_manager__artifact_references";
constexpr const char* kPermissions = "authentication_controller__artifact_permissions";

// How a table's rows reach their artifact. A root row is an artifact: its coordinate names it by its module, its
// kind and the row's id. A child row belongs to the artifact of the row its column points at.
struct RootRule {
  const char* module;
  std::vector<const char*> types;  // the module's kinds of artifact this table's rows are
  bool ownerColumn;                // the row names its owner in owner_id
};
struct ChildRule {
  const char* column;
  const char* parent;
};

const std::map<std::string, RootRule>& roots() {
  static const std::map<std::string, RootRule> rules{
      {"assets_manager__assets", {"assets_manager", {"asset"}, true}},
      {"calendar__calendar_events", {"calendar", {"event"}, true}},
      {"calendar__system_calendars", {"calendar", {"system_calendar"}, false}},
      {"document_manager__form_documents", {"document_manager", {"form_instance"}, true}},
      {"document_manager__form_templates", {"document_manager", {"form_template"}, true}},
      {"document_manager__free_documents", {"document_manager", {"free_template", "free_instance"}, true}},
      {"dossier__divider", {"dossier", {"divider"}, true}},
      {"dynamic_database__dynamic_multiple_options", {"dynamic_database", {"multiple_options"}, true}},
      {"dynamic_database__dynamic_table_data_views", {"dynamic_database", {"data_view_dynamic_table"}, true}},
      {"dynamic_database__dynamic_tables", {"dynamic_database", {"dynamic_table"}, true}},
      {"exercises_editor__exercise_containers", {"exercises_editor", {"container"}, true}},
      {"exercises_editor__projects", {"exercises_editor", {"project"}, true}},
      {"flows__formulas", {"flows", {"formula"}, true}},
      {"match_analysis__ma_projects", {"match_analysis", {"project"}, true}},
      {"match_analysis__ma_template_tags_hierarchies", {"match_analysis", {"tag-hierarchy"}, true}},
      {"match_analysis__presentation_saves", {"match_analysis", {"presentation-save"}, true}},
      {"match_analysis__template_fields", {"match_analysis", {"template-field"}, true}},
      {"navigation_bar__navigation_bars", {"NavigationBar", {"navigation-bar"}, false}},
      {"navigation_bar__navigation_entries", {"NavigationBar", {"navigation-entry"}, false}},
      {"persistence__derived_data_views", {"document_manager", {"derived_data_view"}, true}},
      {"screens__screens", {"screens", {"screen"}, true}},
      {"tags__tags", {"tags", {"tag"}, true}},
      {"tags__tags_hierarchies", {"tags", {"tag-hierarchy"}, true}},
  };
  return rules;
}

const std::map<std::string, ChildRule>& children() {
  static const std::map<std::string, ChildRule> rules{
      {"calendar__calendar_event_to_actions", {"calendar_event_id", "calendar__calendar_events"}},
      {"calendar__system_calendar_to_actions", {"system_calendar_id", "calendar__system_calendars"}},
      {"document_manager__form_document_data_view_references", {"document_id", "document_manager__form_documents"}},
      {"document_manager__form_template_data_view_references", {"document_id", "document_manager__form_templates"}},
      {"document_manager__free_containers", {"document_id", "document_manager__free_documents"}},
      {"document_manager__free_doc_data_sources", {"document_id", "document_manager__free_documents"}},
      {"document_manager__free_doc_data_views", {"document_id", "document_manager__free_documents"}},
      {"document_manager__free_doc_elements", {"container_id", "document_manager__free_containers"}},
      {"dossier__divider_to_actions", {"divider_id", "dossier__divider"}},
      {"dossier__divider_to_artifacts", {"divider_id", "dossier__divider"}},
      {"dossier__folder", {"divider_id", "dossier__divider"}},
      {"dossier__folder_to_artifacts", {"folder_id", "dossier__folder"}},
      {"dynamic_database__dynamic_columns", {"table_property_id", "dynamic_database__dynamic_table_properties"}},
      {"dynamic_database__dynamic_multiple_options_mapping", {"column_id", "dynamic_database__dynamic_columns"}},
      {"dynamic_database__dynamic_references_mapping", {"column_id", "dynamic_database__dynamic_columns"}},
      {"dynamic_database__dynamic_relations", {"source_property_id", "dynamic_database__dynamic_table_properties"}},
      {"dynamic_database__dynamic_table_data_view_virtual_columns",
       {"data_view_id", "dynamic_database__dynamic_table_data_views"}},
      {"dynamic_database__dynamic_table_foreign_keys", {"relation_id", "dynamic_database__dynamic_relations"}},
      {"dynamic_database__dynamic_table_properties", {"table_id", "dynamic_database__dynamic_tables"}},
      {"exercises_editor__animations", {"exercise_id", "exercises_editor__exercise_containers"}},
      {"exercises_editor__container_objects", {"container_id", "exercises_editor__exercise_containers"}},
      {"exercises_editor__exercises_to_projects", {"exercise_id", "exercises_editor__exercise_containers"}},
      {"exercises_editor__frame_objects", {"frame_id", "exercises_editor__frames"}},
      {"exercises_editor__frames", {"animation_id", "exercises_editor__animations"}},
      {"exercises_editor__play_fields", {"project_id", "exercises_editor__projects"}},
      {"flows__formula_references", {"formula_id", "flows__formulas"}},
      {"match_analysis__annotations", {"video_cut_id", "match_analysis__video_cuts"}},
      {"match_analysis__annotations_groups", {"video_cut_id", "match_analysis__video_cuts"}},
      {"match_analysis__field_players", {"ma_team_configuration_id", "match_analysis__team_configurations"}},
      {"match_analysis__ma_players", {"team_id", "match_analysis__ma_teams"}},
      {"match_analysis__ma_project_ma_tags_hierarchies", {"ma_project_id", "match_analysis__ma_projects"}},
      {"match_analysis__ma_project_video_cut_tag_hierarchies",
       {"ma_tags_hierarchy_id", "match_analysis__ma_project_ma_tags_hierarchies"}},
      {"match_analysis__ma_project_video_cut_tags",
       {"video_cut_tag_hierarchy_id", "match_analysis__ma_project_video_cut_tag_hierarchies"}},
      {"match_analysis__ma_teams", {"ma_team_configuration_id", "match_analysis__team_configurations"}},
      {"match_analysis__ma_template_video_cut_tag_hierarchies",
       {"ma_tags_hierarchy_id", "match_analysis__ma_template_tags_hierarchies"}},
      {"match_analysis__ma_template_video_cut_tags",
       {"video_cut_tag_hierarchy_id", "match_analysis__ma_template_video_cut_tag_hierarchies"}},
      {"match_analysis__markings", {"ma_team_configuration_id", "match_analysis__team_configurations"}},
      {"match_analysis__presentation_save_video_cuts", {"presentation_save_id", "match_analysis__presentation_saves"}},
      {"match_analysis__presentation_video_cuts", {"presentation_id", "match_analysis__presentations"}},
      {"match_analysis__presentations", {"ma_project_id", "match_analysis__ma_projects"}},
      {"match_analysis__project_fields", {"ma_project_id", "match_analysis__ma_projects"}},
      {"match_analysis__team_configurations", {"ma_project_id", "match_analysis__ma_projects"}},
      {"match_analysis__teams_dataview_data", {"team_id", "match_analysis__ma_teams"}},
      {"match_analysis__template_markings", {"template_field_id", "match_analysis__template_fields"}},
      {"match_analysis__video_cuts", {"ma_project_id", "match_analysis__ma_projects"}},
      {"match_analysis__video_files", {"ma_project_id", "match_analysis__ma_projects"}},
      {"persistence__derived_data_view_virtual_columns", {"data_view_id", "persistence__derived_data_views"}},
      {"screens__elements", {"screen_container_id", "screens__screen_containers"}},
      {"screens__screen_containers", {"screen_id", "screens__screens"}},
      {"tags__tags_hierarchies_mapping", {"hierarchy_id", "tags__tags_hierarchies"}},
  };
  return rules;
}

// The club's organisation and what each receiver may open: the administrator's to change.
const std::set<std::string>& administratorTables() {
  static const std::set<std::string> tables{
      "authentication_controller__users",
      "authentication_controller__functional_roles",
      "authentication_controller__functional_groups",
      "authentication_controller__user_to_functional_roles",
      "authentication_controller__user_to_functional_role_to_functional_groups",
      "authentication_controller__functional_group_to_functional_roles",
      "authentication_controller__module_application_permissions",
  };
  return tables;
}

// Small per-user configuration records: no column names their user, so the stand-in keeps who made each row
// (`ctl.row_users`), and only that user writes it (one an administrator made, every administrator).
const std::set<std::string>& perUserTables() {
  static const std::set<std::string> tables{"settings_manager__module_settings"};
  return tables;
}

// Rows every member writes: the system's one pitch, which whoever saves the first exercise project makes.
const std::set<std::string>& everyonesTables() {
  static const std::set<std::string> tables{"exercises_editor__fields"};
  return tables;
}

constexpr const char* kDesignedTables = "dynamic_database__dynamic_tables";
constexpr const char* kRelations = "dynamic_database__dynamic_relations";
constexpr const char* kSchemaDataViews = "dynamic_database__schema_data_views";

// The designer table whose rows a physical table holds ("dynamic_database__dynamic_" and its id in decimal).
std::optional<std::int64_t> designedTableOf(const std::string& table) {
  constexpr std::string_view prefix = "dynamic_database__dynamic_";
  if (table.size() <= prefix.size() || table.size() > prefix.size() + 19 || !table.starts_with(prefix)) {
    return std::nullopt;
  }
  if (!std::all_of(table.begin() + prefix.size(), table.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  try {
    return std::stoll(table.substr(prefix.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool plainName(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  });
}

SqlValue bound(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return std::int64_t(v.get<bool>() ? 1 : 0);
  if (v.is_null()) return std::monostate{};
  return v.dump();
}

// "USER_IN_ROLE", "userInRole" and "USERINROLE" alike.
std::string targetKey(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch != '_') out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return out;
}

std::string rightName(int right) {
  return right == rights::share ? "share" : right == rights::edit ? "edit" : "view";
}

bool isInsert(const nlohmann::json& op) { return op.value("kind", "") == "INSERT"; }
bool isDelete(const nlohmann::json& op) { return op.value("kind", "") == "DELETE"; }

// The operations this check reads: objects with a text table and an object key (the rest are refused as
// malformed when applied).
bool readable(const nlohmann::json& op) {
  return op.is_object() && op.contains("table") && op["table"].is_string() && op.contains("primaryKey") &&
         op["primaryKey"].is_object() && !op["primaryKey"].empty() && plainName(op["table"].get<std::string>());
}

std::optional<std::int64_t> keyId(const nlohmann::json& op) {
  const auto& key = op["primaryKey"];
  if (!key.contains("id")) return std::nullopt;
  const auto& id = key["id"];
  if (id.is_number_integer()) return id.get<std::int64_t>();
  if (id.is_string()) {
    try {
      return std::stoll(id.get<std::string>());
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

}  // namespace

int rights::parsePermissions(const std::string& jsonText) {
  if (platform::json::textTooDeep(jsonText)) return 0;
  auto parsed = nlohmann::json::parse(jsonText, nullptr, false);
  if (parsed.is_string()) {
    // A set kept as its JSON text: its own nesting is measured before it is parsed.
    const auto inner = parsed.get<std::string>();
    if (platform::json::textTooDeep(inner)) return 0;
    parsed = nlohmann::json::parse(inner, nullptr, false);
  }
  // Read in place: a copy of a member recurses once per level.
  const nlohmann::json* list = &parsed;
  if (parsed.is_object() && parsed.contains("value")) list = &parsed["value"];
  int out = 0;
  if (!list->is_array()) return out;
  for (const auto& each : *list) {
    if (!each.is_string()) continue;
    const auto name = targetKey(each.get<std::string>());
    if (name == "VIEW") out |= view;
    else if (name == "EDIT") out |= edit;
    else if (name == "SHARE") out |= share;
  }
  return out;
}

TransactionRights::TransactionRights(Connection& tenant, std::int64_t tenantId, std::int64_t senderId)
    : c_(tenant), tenantId_(tenantId), sender_(senderId) {
  c_.execute("CREATE TABLE IF NOT EXISTS ctl.coordinate_creators (tenant_id INTEGER NOT NULL, coordinate_id INTEGER "
             "NOT NULL, user_id INTEGER NOT NULL, PRIMARY KEY (tenant_id, coordinate_id))");
  c_.execute("CREATE TABLE IF NOT EXISTS ctl.row_users (tenant_id INTEGER NOT NULL, table_name TEXT NOT NULL, "
             "primary_key TEXT NOT NULL, user_id INTEGER NOT NULL, PRIMARY KEY (tenant_id, table_name, primary_key))");
  admin_ = administrator(senderId);
  // Through whom the sender holds rights, as the club's rows stand before the transaction.
  auto& user = sources_["USER"];
  user.insert(senderId);
  auto& roleIds = sources_["ROLE"];
  auto& links = sources_["USERINROLE"];
  for (const auto& r : c_.select("SELECT id, functional_role_id FROM main.authentication_controller__user_to_functional_"
                                 "roles WHERE user_id = ?",
                                 {senderId})) {
    links.insert(r.readInt("id"));
    roleIds.insert(r.readInt("functional_role_id"));
  }
  auto& groups = sources_["GROUP"];
  for (const auto& r : c_.select("SELECT m.functional_group_id AS g FROM main.authentication_controller__user_to_"
                                 "functional_role_to_functional_groups m JOIN main.authentication_controller__user_to_"
                                 "functional_roles l ON l.id = m.user_to_functional_role_id WHERE l.user_id = ?",
                                 {senderId})) {
    groups.insert(r.readInt("g"));
  }
  auto& inGroups = sources_["ROLEINGROUP"];
  for (const auto& r : c_.select("SELECT g.id AS id FROM main.authentication_controller__functional_group_to_"
                                 "functional_roles g WHERE g.functional_group_id IN (SELECT m.functional_group_id FROM "
                                 "main.authentication_controller__user_to_functional_role_to_functional_groups m JOIN "
                                 "main.authentication_controller__user_to_functional_roles l ON l.id = "
                                 "m.user_to_functional_role_id WHERE l.user_id = ?) AND g.functional_role_id IN "
                                 "(SELECT functional_role_id FROM main.authentication_controller__user_to_functional_"
                                 "roles WHERE user_id = ?)",
                                 {senderId, senderId})) {
    inGroups.insert(r.readInt("id"));
  }
}

void TransactionRights::refuse(std::size_t index, const std::string& table, const std::string& why) const {
  throw RightsRefusal("user " + std::to_string(sender_) + " may not write operation " + std::to_string(index) +
                      " (a row of " + table + "): " + why);
}

bool TransactionRights::coordinateExists(std::int64_t coordinate) {
  return !c_.select(std::string("SELECT 1 FROM main.") + kCoordinates + " WHERE id = ?", {coordinate}).empty();
}

std::vector<TransactionRights::Artifact> TransactionRights::artifactsOfRoot(const std::string& table,
                                                                            const std::string& where,
                                                                            const std::vector<nlohmann::json>& values,
                                                                            int depth) {
  std::vector<Artifact> out;
  if (depth > 16) return out;
  Args args;
  for (const auto& v : values) args.push_back(bound(v));
  if (auto root = roots().find(table); root != roots().end()) {
    const std::string owner = root->second.ownerColumn ? ", owner_id" : "";
    for (const auto& r : c_.select("SELECT id" + owner + " FROM main." + table + " WHERE " + where, args)) {
      const bool owned = root->second.ownerColumn && r.readNullableInt("owner_id") == sender_;
      // By the coordinates' unique key first; a coordinate of another kind of the module names the row too.
      Args named{std::string(root->second.module)};
      std::string kinds;
      for (const char* type : root->second.types) {
        kinds += kinds.empty() ? "?" : ", ?";
        named.emplace_back(std::string(type));
      }
      named.emplace_back(r.readInt("id"));
      auto found = c_.select(std::string("SELECT id FROM main.") + kCoordinates +
                                 " WHERE module = ? AND module_artifact_type IN (" + kinds + ") AND artifact_id = ?",
                             named);
      if (found.empty()) {
        found = c_.select(std::string("SELECT id FROM main.") + kCoordinates + " WHERE module = ? AND artifact_id = ?",
                          {std::string(root->second.module), r.readInt("id")});
      }
      for (const auto& k : found) out.push_back({k.readInt("id"), owned});
      if (!found.empty()) continue;
      // A junction table of a many-to-many relation has no coordinate of its own: it is its relation's.
      if (table == kDesignedTables) {
        auto relation = artifactsOfRoot(kRelations, "id = ?", {nlohmann::json(r.readInt("id"))}, depth + 1);
        if (!relation.empty()) {
          out.insert(out.end(), relation.begin(), relation.end());
          continue;
        }
      }
      // No coordinate: the row is its owner's alone, and nobody's to change where it names none.
      out.push_back({0, owned});
    }
    return out;
  }
  if (auto child = children().find(table); child != children().end()) {
    const std::string column = child->second.column;
    for (const auto& r : c_.select("SELECT " + column + " AS parent FROM main." + table + " WHERE " + where, args)) {
      auto parent = r.readNullableInt("parent");
      auto found = parent ? artifactsOfRoot(child->second.parent, "id = ?", {nlohmann::json(*parent)}, depth + 1)
                          : std::vector<Artifact>{};
      if (found.empty()) found.push_back({0, false});
      out.insert(out.end(), found.begin(), found.end());
    }
    return out;
  }
  if (table == kSchemaDataViews) {
    for (const auto& r : c_.select("SELECT schema_table_name AS t FROM main." + table + " WHERE " + where, args)) {
      auto found = artifactsOfDesignedRows(r.readNullableString("t").value_or(""), depth + 1);
      out.insert(out.end(), found.begin(), found.end());
    }
    return out;
  }
  return out;
}

// A designer table's rows follow the table: its coordinate, or for a junction table its relation's.
std::vector<TransactionRights::Artifact> TransactionRights::artifactsOfDesignedRows(const std::string& table,
                                                                                    int depth) {
  auto id = designedTableOf(table);
  if (!id) return {{0, false}};
  auto found = artifactsOfRoot(kDesignedTables, "id = ?", {nlohmann::json(*id)}, depth);
  if (found.empty()) found = artifactsOfRoot(kRelations, "id = ?", {nlohmann::json(*id)}, depth);
  if (found.empty()) found.push_back({0, false});
  return found;
}

std::vector<TransactionRights::Artifact> TransactionRights::artifactsOfRow(const std::string& table,
                                                                           const nlohmann::json& key, int depth) {
  std::string where;
  std::vector<nlohmann::json> values;
  for (const auto& [column, value] : key.items()) {
    if (!plainName(column)) return {};
    if (!where.empty()) where += " AND ";
    where += "\"" + column + "\" = ?";
    values.push_back(value);
  }
  if (where.empty()) return {};
  if (designedTableOf(table)) return artifactsOfDesignedRows(table, depth);
  if (everyonesTables().count(table)) return {};
  if (!roots().count(table) && !children().count(table) && table != kSchemaDataViews) {
    // A table no rule here knows: its rows lead to nobody who could be asked.
    return {{0, false}};
  }
  return artifactsOfRoot(table, where, values, depth);
}

// The club's administrator: by his membership's role, or by the administrator's role given in the club's rows as
// they stand before the transaction.
bool TransactionRights::administrator(std::int64_t userId) {
  auto memberships = c_.select("SELECT authorization_roles FROM ctl.memberships WHERE user_id = ? AND tenant_id = ?",
                               {userId, tenantId_});
  if (!memberships.empty()) {
    auto roles = nlohmann::json::parse(memberships.front().readString("authorization_roles"), nullptr, false);
    if (roles.is_array() && std::find(roles.begin(), roles.end(), "veltra_admin") != roles.end()) return true;
  }
  return !c_.select("SELECT 1 FROM main.authentication_controller__user_to_functional_roles WHERE user_id = ? AND "
                    "functional_role_id = ?",
                    {userId, persistence::adminRoleTsid().toLong()})
              .empty();
}

// Who made a per-user record; none when it was made before such records were kept.
std::optional<std::int64_t> TransactionRights::userOfRecord(const std::string& table, const nlohmann::json& key) {
  auto rows = c_.select("SELECT user_id FROM ctl.row_users WHERE tenant_id = ? AND table_name = ? AND primary_key = ?",
                        {tenantId_, table, key.dump()});
  if (rows.empty()) return std::nullopt;
  return rows.front().readInt("user_id");
}

std::optional<TransactionRights::PermissionRow> TransactionRights::permissionRow(std::int64_t id) {
  auto rows = c_.select(std::string("SELECT artifact_coordinate_id, target_type, target_id, json(permissions) AS p "
                                    "FROM main.") +
                            kPermissions + " WHERE id = ?",
                        {id});
  if (rows.empty()) return std::nullopt;
  const auto& r = rows.front();
  return PermissionRow{r.readInt("artifact_coordinate_id"), targetKey(r.readString("target_type")),
                       r.readNullableInt("target_id"), rights::parsePermissions(r.readNullableString("p").value_or(""))};
}

// The artifact's permission rows as they stood before the transaction: once it is applied, those it wrote are
// taken as they were.
std::vector<TransactionRights::PermissionRow> TransactionRights::rowsBefore(std::int64_t coordinate) {
  std::vector<PermissionRow> out;
  for (const auto& r : c_.select(std::string("SELECT id FROM main.") + kPermissions + " WHERE artifact_coordinate_id = ?",
                                 {coordinate})) {
    const auto id = r.readInt("id");
    if (applied_ && permissionsBefore_.count(id)) continue;
    if (auto row = permissionRow(id)) out.push_back(*row);
  }
  if (applied_) {
    for (const auto& [id, row] : permissionsBefore_) {
      if (row && row->coordinate == coordinate) out.push_back(*row);
    }
  }
  return out;
}

// What the sender held on an artifact before the transaction. An administrator holds every right; the coordinate
// of an artifact this transaction makes is the sender's; one he made without its owner's permission yet is his
// until it has one; the club's system artifacts are every member's to post to, not to share.
int TransactionRights::heldOn(std::int64_t coordinate) {
  if (admin_ || newCoordinates_.count(coordinate)) return rights::all;
  if (auto cached = held_.find(coordinate); cached != held_.end()) return cached->second;
  int held = 0;
  const auto rows = rowsBefore(coordinate);
  auto creator = c_.select("SELECT user_id FROM ctl.coordinate_creators WHERE tenant_id = ? AND coordinate_id = ?",
                           {tenantId_, coordinate});
  if (rows.empty() && !creator.empty() && creator.front().readInt("user_id") == sender_) held = rights::all;
  auto type = c_.select(std::string("SELECT type FROM main.") + kCoordinates + " WHERE id = ?", {coordinate});
  if (!type.empty() && targetKey(type.front().readString("type")) == "SYSTEM") held |= rights::view | rights::edit;
  for (const auto& row : rows) {
    bool reaches = row.targetType == "ALL";
    if (!reaches && row.targetId) {
      auto source = sources_.find(row.targetType);
      reaches = source != sources_.end() && source->second.count(*row.targetId);
    }
    if (reaches) held |= row.rights;
  }
  // Edit counts as view.
  if (held & rights::edit) held |= rights::view;
  held_[coordinate] = held;
  return held;
}

bool TransactionRights::mayEdit(const Artifact& artifact) {
  return artifact.owned || (artifact.coordinate != 0 && (heldOn(artifact.coordinate) & rights::edit));
}

void TransactionRights::beforeApplying(const nlohmann::json& operations) {
  std::size_t index = 0;
  for (const auto& op : operations) {
    const std::size_t at = index++;
    if (!readable(op)) continue;
    const auto table = op["table"].get<std::string>();
    if (perUserTables().count(table)) {
      // Only its user changes a per-user record; one made before they were kept, an administrator. A record an
      // administrator made is the club's administrators' (the dossier's forced divider names, which only an
      // administrator sets and every member reads), so another administrator changes it too.
      if (isInsert(op)) continue;
      const auto user = userOfRecord(table, op["primaryKey"]);
      const bool own = user ? *user == sender_ || (admin_ && administrator(*user)) : admin_;
      required_.push_back({at, table, {{0, own}}});
      continue;
    }
    // An administrator may write every other row: only the coordinates he makes are looked at (an import of many
    // rows costs him nothing more).
    if (admin_ && table != kCoordinates) continue;
    if (administratorTables().count(table)) {
      if (!admin_) refuse(at, table, "only an administrator changes the club's users, roles, groups and module rights");
      continue;
    }
    if (table == kPermissions) {
      if (auto id = keyId(op); id && !permissionsBefore_.count(*id)) permissionsBefore_[*id] = permissionRow(*id);
      continue;
    }
    if (table == kCoordinates) {
      auto id = keyId(op);
      if (id && isInsert(op) && !coordinateExists(*id)) newCoordinates_.insert(*id);
      if (id && !isInsert(op) && coordinateExists(*id)) required_.push_back({at, table, {{*id, false}}});
      continue;
    }
    if (table == kReferences) {
      auto id = keyId(op);
      if (!id || isInsert(op)) continue;
      auto rows = c_.select(std::string("SELECT source_artifact_coordinate_id AS s, destination_artifact_coordinate_id "
                                        "AS d FROM main.") + kReferences + " WHERE id = ?",
                            {*id});
      if (rows.empty()) continue;
      referencesBefore_[at] = {{{rows.front().readInt("s"), false}}, {{rows.front().readInt("d"), false}}};
      continue;
    }
    if (isInsert(op)) continue;
    auto artifacts = artifactsOfRow(table, op["primaryKey"]);
    if (!artifacts.empty()) required_.push_back({at, table, std::move(artifacts)});
  }
  // What the sender held on each artifact named so far, before anything is applied.
  for (const auto& requirement : required_) {
    for (const auto& artifact : requirement.artifacts) {
      if (artifact.coordinate != 0) heldOn(artifact.coordinate);
    }
  }
  for (const auto& [at, ends] : referencesBefore_) {
    for (const auto& artifact : ends.first) heldOn(artifact.coordinate);
    for (const auto& artifact : ends.second) heldOn(artifact.coordinate);
  }
  for (const auto& [id, row] : permissionsBefore_) {
    if (row) heldOn(row->coordinate);
  }
}

void TransactionRights::checkPermissionWrite(std::size_t index, const nlohmann::json& op,
                                             const std::optional<PermissionRow>& before,
                                             const std::optional<PermissionRow>& after) {
  for (const auto* row : {&before, &after}) {
    if (!*row) continue;
    const auto coordinate = (*row)->coordinate;
    const int held = heldOn(coordinate);
    if (held == rights::all) continue;
    // An artifact's deletion takes its permissions with it: the right to delete the artifact is enough.
    if (row == &before && !after && isDelete(op) && !coordinateExists(coordinate) && (held & rights::edit)) continue;
    const int changed = (before ? before->rights : 0) ^ (after ? after->rights : 0);
    const bool own = (*row)->targetType == "USER" && (*row)->targetId == sender_;
    if (changed & ~held) {
      refuse(index, kPermissions, "it changes a right the sender does not hold on coordinate " +
                                      std::to_string(coordinate));
    }
    // One may give up what one holds without the share; anything else is sharing.
    if (own && !(after && (after->rights & ~(before ? before->rights : 0)))) continue;
    if (!(held & rights::share)) {
      refuse(index, kPermissions, "no share right on coordinate " + std::to_string(coordinate));
    }
  }
}

void TransactionRights::afterApplying(const nlohmann::json& operations) {
  applied_ = true;
  std::size_t index = 0;
  std::vector<std::int64_t> created;
  for (const auto& op : operations) {
    const std::size_t at = index++;
    if (!readable(op)) continue;
    const auto table = op["table"].get<std::string>();
    if (perUserTables().count(table)) {
      if (isInsert(op)) madeRecords_.emplace_back(table, op["primaryKey"].dump());
      if (isDelete(op)) removedRecords_.emplace_back(table, op["primaryKey"].dump());
      continue;
    }
    if (admin_ && table != kCoordinates) continue;
    if (table == kPermissions) {
      auto id = keyId(op);
      if (!id) continue;
      auto before = permissionsBefore_.count(*id) ? permissionsBefore_[*id] : std::nullopt;
      checkPermissionWrite(at, op, before, isDelete(op) ? std::nullopt : permissionRow(*id));
      continue;
    }
    if (table == kCoordinates) {
      auto id = keyId(op);
      if (id && newCoordinates_.count(*id) && coordinateExists(*id)) created.push_back(*id);
      continue;
    }
    if (table == kReferences) {
      auto id = keyId(op);
      if (!id) continue;
      std::vector<std::pair<std::vector<Artifact>, std::vector<Artifact>>> ends;
      if (auto before = referencesBefore_.find(at); before != referencesBefore_.end()) ends.push_back(before->second);
      if (!isDelete(op)) {
        auto rows = c_.select(std::string("SELECT source_artifact_coordinate_id AS s, "
                                          "destination_artifact_coordinate_id AS d FROM main.") + kReferences +
                                  " WHERE id = ?",
                              {*id});
        if (!rows.empty()) ends.push_back({{{rows.front().readInt("s"), false}}, {{rows.front().readInt("d"), false}}});
      }
      // A reference is its source's: made by who may change the source, or by who may view the source and
      // change what it leads to (an instance made from a template); taken away also by who may change either.
      for (const auto& [sources, destinations] : ends) {
        for (const auto& source : sources) {
          if (mayEdit(source)) continue;
          const bool destinationEditable = std::all_of(destinations.begin(), destinations.end(),
                                                       [&](const Artifact& d) { return mayEdit(d); });
          const bool viewsSource = heldOn(source.coordinate) & rights::view;
          if (destinationEditable && (viewsSource || isDelete(op))) continue;
          refuse(at, table, "no edit right on coordinate " + std::to_string(source.coordinate));
        }
      }
      continue;
    }
    if (administratorTables().count(table) || isDelete(op)) continue;
    auto artifacts = artifactsOfRow(table, op["primaryKey"]);
    if (!artifacts.empty()) required_.push_back({at, table, std::move(artifacts)});
  }
  std::stable_sort(required_.begin(), required_.end(),
                   [](const Requirement& a, const Requirement& b) { return a.operation < b.operation; });
  for (const auto& requirement : required_) {
    for (const auto& artifact : requirement.artifacts) {
      if (mayEdit(artifact)) continue;
      if (perUserTables().count(requirement.table)) {
        refuse(requirement.operation, requirement.table, "the record is another user's");
      }
      if (artifact.coordinate == 0) {
        refuse(requirement.operation, requirement.table, "the row leads to no coordinate and is not the sender's");
      }
      refuse(requirement.operation, requirement.table,
             "no " + rightName(rights::edit) + " right on coordinate " + std::to_string(artifact.coordinate));
    }
  }
  for (auto id : created) {
    c_.execute("INSERT OR IGNORE INTO ctl.coordinate_creators (tenant_id, coordinate_id, user_id) VALUES (?, ?, ?)",
               {tenantId_, id, sender_});
  }
  for (const auto& [table, key] : removedRecords_) {
    c_.execute("DELETE FROM ctl.row_users WHERE tenant_id = ? AND table_name = ? AND primary_key = ?",
               {tenantId_, table, key});
  }
  for (const auto& [table, key] : madeRecords_) {
    c_.execute("INSERT OR REPLACE INTO ctl.row_users (tenant_id, table_name, primary_key, user_id) VALUES (?, ?, ?, ?)",
               {tenantId_, table, key, sender_});
  }
}

}  // namespace veltra::dev_backend
