// A club's rights hold at the stand-in as they hold on the devices: a member's transaction that changes what he may
// not change (another's document, its text box, a project, a dossier folder), grants himself a right, or touches
// the club's organisation is refused whole with the error event and leaves every row as it was; the same changes
// pass once he is given the right, and fail again once it is taken. What the Parts let a viewer write passes.

#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "support.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::dev_backend::test {
namespace {

constexpr std::int64_t kRightsDate = 1767323045000000;
const std::string kDocuments = "document_manager__free_documents", kElements = "document_manager__free_doc_elements",
                  kContainers = "document_manager__free_containers", kProjects = "match_analysis__ma_projects",
                  kDividers = "dossier__divider", kFolders = "dossier__folder",
                  kCoordinates = "references_manager__artifact_coordinates",
                  kReferences = "references_manager__artifact_references",
                  kPermissions = "authentication_controller__artifact_permissions";

// The administrator's items: each with its coordinate and his owner permission.
struct Items {
  std::int64_t document = 1001, container = 1002, textBox = 1003, project = 1101, divider = 1201, folder = 1202;
  std::int64_t documentCoordinate = 2001, projectCoordinate = 2101, dividerCoordinate = 2201;
};

class RightsTest : public Backend {
 protected:
  void SetUp() override {
    Backend::SetUp();
    admin = openDevice("admin-device");
    member = openDevice("member-device", "sam@veltra.test");
    ASSERT_NE(admin.userId, member.userId);
    ASSERT_EQ(admin.tenantId, member.tenantId);
  }

  static json changes(const json& values) {
    json out = json::object();
    for (const auto& [column, value] : values.items()) out[column] = {{"oldValue", nullptr}, {"newValue", value}};
    return out;
  }
  json operation(const std::string& kind, const std::string& table, std::int64_t id, const json& values) {
    json op{{"id", std::to_string(id)}, {"creationDate", "2026-01-02T03:04:05.000Z"}, {"kind", kind},
            {"table", table},           {"primaryKey", {{"id", id}}},                 {"changes", changes(values)},
            {"versionHash", nullptr},   {"schemaVersion", 19},                        {"squashedAt", nullptr}};
    if (kind != "INSERT") {
      auto versions = json::parse(client().Get("/control/version-hashes?tenant=" + std::to_string(admin.tenantId))->body);
      op["versionHash"] = heldHash(versions, table, id);
    }
    return op;
  }
  json insert(const std::string& table, std::int64_t id, const json& values) {
    return operation("INSERT", table, id, values);
  }
  json update(const std::string& table, std::int64_t id, const json& values) {
    return operation("UPDATE", table, id, values);
  }
  json remove(const std::string& table, std::int64_t id) { return operation("DELETE", table, id, json::object()); }

  // An artifact's coordinate and its owner's permission, as the device's repository writes them beside its row.
  std::vector<json> artifact(const Device& owner, std::int64_t coordinate, std::int64_t permission,
                             const std::string& module, const std::string& type, std::int64_t artifactId) {
    return {insert(kCoordinates, coordinate,
                   {{"creation_date", kRightsDate}, {"path", "/"}, {"module", module}, {"module_artifact_type", type},
                    {"type", "MODULE"}, {"artifact_id", artifactId}}),
            grant(owner, permission, coordinate, "USER", owner.userId, {"VIEW", "EDIT", "SHARE"})};
  }
  json grant(const Device& by, std::int64_t id, std::int64_t coordinate, const std::string& targetType,
             std::optional<std::int64_t> target, std::vector<std::string> rights) {
    return insert(kPermissions, id,
                  {{"artifact_coordinate_id", coordinate}, {"target_type", targetType},
                   {"target_id", target ? json(*target) : json()},
                   {"permissions", {{"digest", "d"}, {"value", rights}}}, {"updated_by_user_id", by.userId}});
  }
  json document(const Device& owner, std::int64_t id, const std::string& name) {
    return insert(kDocuments, id,
                  {{"name", name}, {"owner_id", owner.userId}, {"creation_date", kRightsDate},
                   {"last_modification_date", kRightsDate}, {"format", "A4"}, {"units", "PIXELS"},
                   {"size", R"({"width":794,"height":1123})"}, {"pages", R"({"portrait":true})"},
                   {"artifact_type", "TEMPLATE"}});
  }
  json textBox(std::int64_t id, std::int64_t container, const std::string& text) {
    return insert(kElements, id,
                  {{"rect", R"({"x":0,"y":0,"width":10,"height":10})"}, {"type", "TEXT"},
                   {"config", json{{"text", text}}.dump()}, {"container_id", container}, {"metadata", "{}"}});
  }

  std::vector<json> adminsItems(const Items& i) {
    std::vector<json> ops{document(admin, i.document, "Scouting report"),
                          insert(kContainers, i.container,
                                 {{"document_id", i.document}, {"type", "PAGE"}, {"ordered_ids", "[]"},
                                  {"rect", R"({"x":0,"y":0,"width":1,"height":1})"}}),
                          textBox(i.textBox, i.container, "Kick-off 15:00"),
                          insert(kProjects, i.project,
                                 {{"name", "Derby"}, {"creation_date", kRightsDate}, {"observations", ""},
                                  {"owner_id", admin.userId}, {"teams_placement", "HOME_LEFT"}}),
                          insert(kDividers, i.divider,
                                 {{"name", "Scouting"}, {"module_name", "document_manager"}, {"creation_date", kRightsDate},
                                  {"owner_id", admin.userId}}),
                          insert(kFolders, i.folder,
                                 {{"divider_id", i.divider}, {"name", "Opponents"}, {"creation_date", kRightsDate}})};
    for (auto part : {artifact(admin, i.documentCoordinate, 3001, "document_manager", "free_template", i.document),
                      artifact(admin, i.projectCoordinate, 3101, "match_analysis", "project", i.project),
                      artifact(admin, i.dividerCoordinate, 3201, "dossier", "divider", i.divider)}) {
      ops.insert(ops.end(), part.begin(), part.end());
    }
    return ops;
  }

  // Sends the operations as one transaction of the device and answers the type of the event it became.
  std::string send(const Device& d, std::vector<json> ops) {
    const std::int64_t tx = nextTransaction_++;
    for (auto& op : ops) op["transactionId"] = tx;
    auto posted = postTransaction(d, transaction(tx, ops));
    EXPECT_TRUE(posted && posted->status == 200) << (posted ? posted->body : "no answer");
    const auto id = std::to_string(++events_);
    auto events = json::parse(client().Get("/r/v1/database/events?startId=" + id + "&endId=" + id, d.headers())->body);
    if (!events.is_array() || events.size() != 1) return "no event";
    EXPECT_EQ(events[0]["header"]["originTransactionId"], tx);
    return events[0]["eventType"].get<std::string>();
  }

  // Every stored row of the tables the cases write, as text.
  std::string stored(const std::vector<std::string>& tables) {
    platform::sql::OpenOptions options;
    options.wal = false;  // the stand-in's own journal stays
    options.readOnly = true;
    auto file = platform::sql::Connection::open(dataDir() + "/tenants/" + std::to_string(admin.tenantId) + ".sqlite",
                                                options);
    std::string out;
    for (const auto& table : tables) {
      for (const auto& r : file->select("SELECT * FROM " + table + " ORDER BY 1")) {
        out += table + ":";
        for (std::size_t i = 0; i < r.size(); ++i) {
          const auto& v = r[i];
          if (const auto* n = std::get_if<std::int64_t>(&v)) out += std::to_string(*n);
          else if (const auto* t = std::get_if<std::string>(&v)) out += *t;
          else if (const auto* b = std::get_if<platform::sql::Blob>(&v)) out += std::to_string(b->size()) + " bytes";
          out += "|";
        }
        out += "\n";
      }
    }
    file->close();
    return out;
  }

  Device admin, member;
  std::int64_t nextTransaction_ = 900001;
  int events_ = 0;
};

const std::vector<std::string> kWatched{kDocuments,  kContainers, kElements,  kProjects,
                                        kDividers,   kFolders,    kCoordinates, kPermissions,
                                        "authentication_controller__functional_roles",
                                        "authentication_controller__user_to_functional_roles",
                                        "authentication_controller__module_application_permissions", "tags__tags"};

// Each change of the administrator's unshared items, each self-granted right and each change of the club's
// organisation the member sends is refused whole; nothing of them is stored, his own row sent beside one neither.
TEST_F(RightsTest, AMembersChangesToWhatHeMayNotChangeAreRefusedWhole) {
  const Items i;
  ASSERT_EQ(send(admin, adminsItems(i)), "DATABASE_CHANGES");
  const std::string before = stored(kWatched);
  struct Case {
    const char* what;
    std::function<std::vector<json>()> operations;
  };
  const std::vector<Case> cases{
      {"renames the document", [&] { return std::vector{update(kDocuments, i.document, {{"name", "Mine now"}})}; }},
      {"overwrites its text box",
       [&] { return std::vector{update(kElements, i.textBox, {{"config", R"({"text":"gone"})"}})}; }},
      {"adds a box to its page", [&] { return std::vector{textBox(1901, i.container, "extra")}; }},
      {"renames the project", [&] { return std::vector{update(kProjects, i.project, {{"name", "Mine"}})}; }},
      {"annotates the project",
       [&] { return std::vector{update(kProjects, i.project, {{"observations", "weak left side"}})}; }},
      {"deletes the dossier folder", [&] { return std::vector{remove(kFolders, i.folder)}; }},
      {"deletes the document's coordinate", [&] { return std::vector{remove(kCoordinates, i.documentCoordinate)}; }},
      {"grants himself the document",
       [&] {
         return std::vector{grant(member, 3901, i.documentCoordinate, "USER", member.userId, {"VIEW", "EDIT", "SHARE"})};
       }},
      {"opens the document to everyone",
       [&] { return std::vector{grant(member, 3902, i.documentCoordinate, "ALL", std::nullopt, {"VIEW"})}; }},
      {"takes the owner's permission away", [&] { return std::vector{remove(kPermissions, 3001)}; }},
      {"makes a role",
       [&] { return std::vector{insert("authentication_controller__functional_roles", 3903, {{"name", "Coach"}})}; }},
      {"takes the administrator's role",
       [&] {
         return std::vector{insert("authentication_controller__user_to_functional_roles", 3904,
                                   {{"user_id", member.userId}, {"functional_role_id", 1}})};
       }},
      {"opens a module to himself",
       [&] {
         return std::vector{insert("authentication_controller__module_application_permissions", 3905,
                                   {{"module_application_name", "match_analysis"}, {"target_type", "USER"},
                                    {"target_id", member.userId}, {"permissions", "[0,1]"}})};
       }},
      {"sends his own tag with the document's rename",
       [&] { return std::vector{tagInsert(3906, "Mine"), update(kDocuments, i.document, {{"name", "Mine now"}})}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send(member, c.operations()), "GENERAL_ERROR");
    EXPECT_EQ(stored(kWatched), before);
  }
  // The administrator's own writes pass.
  EXPECT_EQ(send(admin, {update(kDocuments, i.document, {{"name", "Scouting report 2"}})}), "DATABASE_CHANGES");
  EXPECT_EQ(send(admin, {insert("authentication_controller__functional_roles", 3907, {{"name", "Analyst"}})}),
            "DATABASE_CHANGES");
}

// Given edit on the document, the project and the divider, the member's same four changes pass; taken away again,
// they are refused. A right held through a role counts as one given to him; without share he gives none on.
TEST_F(RightsTest, AChangeNeedsTheEditRightOnlyWhileItIsHeld) {
  const Items i;
  ASSERT_EQ(send(admin, adminsItems(i)), "DATABASE_CHANGES");
  auto fourChanges = [&](const std::string& round) {
    return std::vector<std::vector<json>>{{update(kDocuments, i.document, {{"name", "Report " + round}})},
                                          {update(kElements, i.textBox, {{"config", json{{"text", round}}.dump()}})},
                                          {update(kProjects, i.project, {{"observations", "note " + round}})},
                                          {update(kFolders, i.folder, {{"name", "Folder " + round}})}};
  };
  for (const auto& change : fourChanges("before")) EXPECT_EQ(send(member, change), "GENERAL_ERROR");

  ASSERT_EQ(send(admin, {grant(admin, 3301, i.documentCoordinate, "USER", member.userId, {"VIEW", "EDIT"}),
                         grant(admin, 3302, i.projectCoordinate, "USER", member.userId, {"VIEW", "EDIT"}),
                         grant(admin, 3303, i.dividerCoordinate, "USER", member.userId, {"VIEW", "EDIT"})}),
            "DATABASE_CHANGES");
  for (const auto& change : fourChanges("shared")) EXPECT_EQ(send(member, change), "DATABASE_CHANGES");
  EXPECT_NE(stored({kDocuments}).find("Report shared"), std::string::npos);
  EXPECT_EQ(send(member, {grant(member, 3304, i.documentCoordinate, "ALL", std::nullopt, {"VIEW"})}), "GENERAL_ERROR")
      << "edit without share gives nothing on";
  EXPECT_EQ(send(member, {update(kPermissions, 3301, {{"permissions", R"({"digest":"e","value":["VIEW","EDIT","SHARE"]})"}})}),
            "GENERAL_ERROR")
      << "nor adds the share to his own row";

  ASSERT_EQ(send(admin, {remove(kPermissions, 3301), remove(kPermissions, 3302), remove(kPermissions, 3303)}),
            "DATABASE_CHANGES");
  for (const auto& change : fourChanges("taken")) EXPECT_EQ(send(member, change), "GENERAL_ERROR");

  // Through a role the administrator gives him and the project's permission for that role.
  ASSERT_EQ(send(admin, {insert("authentication_controller__functional_roles", 5001, {{"name", "Analyst"}}),
                         insert("authentication_controller__user_to_functional_roles", 5002,
                                {{"user_id", member.userId}, {"functional_role_id", 5001}}),
                         grant(admin, 5003, i.projectCoordinate, "ROLE", 5001, {"VIEW", "EDIT", "SHARE"})}),
            "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {update(kProjects, i.project, {{"name", "Derby (role)"}})}), "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {grant(member, 5004, i.projectCoordinate, "ALL", std::nullopt, {"VIEW"})}), "DATABASE_CHANGES")
      << "with share he gives on what he holds";
  EXPECT_EQ(send(member, {update(kDocuments, i.document, {{"name", "Report role"}})}), "GENERAL_ERROR")
      << "the role holds nothing on the document";

  // Through a group he holds the role in, then through the club's administrator role.
  ASSERT_EQ(send(admin, {insert("authentication_controller__functional_groups", 5101, {{"name", "Scouts"}}),
                         insert("authentication_controller__user_to_functional_role_to_functional_groups", 5102,
                                {{"user_to_functional_role_id", 5002}, {"functional_group_id", 5101}}),
                         grant(admin, 5103, i.documentCoordinate, "GROUP", 5101, {"VIEW", "EDIT"})}),
            "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {update(kDocuments, i.document, {{"name", "Report group"}})}), "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {update(kFolders, i.folder, {{"name", "Folder group"}})}), "GENERAL_ERROR")
      << "the group holds nothing on the divider";
  EXPECT_EQ(send(member, {insert("authentication_controller__functional_roles", 5201, {{"name", "Coach"}})}),
            "GENERAL_ERROR");
  ASSERT_EQ(send(admin, {insert("authentication_controller__functional_roles", 1, {{"name", "Administrator"}}),
                         insert("authentication_controller__user_to_functional_roles", 5202,
                                {{"user_id", member.userId}, {"functional_role_id", 1}})}),
            "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {insert("authentication_controller__functional_roles", 5201, {{"name", "Coach"}})}),
            "DATABASE_CHANGES")
      << "holding the administrator's role";
  EXPECT_EQ(send(member, {update(kFolders, i.folder, {{"name", "Folder admin"}})}), "DATABASE_CHANGES");
}

// What a viewer may write: his own preferences, an instance made from a template he may view, giving up his own
// right; and a new artifact's owner permission comes from its creator only.
TEST_F(RightsTest, AViewersOwnWritesPassAndAnOwnersPermissionComesFromTheCreator) {
  const Items i;
  ASSERT_EQ(send(admin, adminsItems(i)), "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {insert("settings_manager__module_settings", 6001,
                                 {{"module_name", "dynamic_database"}, {"key", "graph_scale"}, {"value", "1.5"},
                                  {"creation_date", kRightsDate}, {"update_date", kRightsDate}})}),
            "DATABASE_CHANGES");

  // An instance: his new document, its coordinate and owner permission, and the reference from the template.
  auto instance = [&](std::int64_t id) {
    std::vector<json> ops{document(member, id, "Scouting report - " + std::to_string(id))};
    auto part = artifact(member, id + 1, id + 2, "document_manager", "free_instance", id);
    ops.insert(ops.end(), part.begin(), part.end());
    ops.push_back(insert(kReferences, id + 3,
                         {{"creation_date", kRightsDate}, {"source_artifact_coordinate_id", i.documentCoordinate},
                          {"destination_artifact_coordinate_id", id + 1}, {"type", "ASSOCIATION"}}));
    return ops;
  };
  EXPECT_EQ(send(member, instance(7000)), "GENERAL_ERROR") << "from a template he may not view";
  ASSERT_EQ(send(admin, {grant(admin, 3401, i.documentCoordinate, "USER", member.userId, {"VIEW"})}),
            "DATABASE_CHANGES");
  EXPECT_EQ(send(member, instance(7100)), "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {update(kDocuments, 7100, {{"name", "My copy"}})}), "DATABASE_CHANGES")
      << "the instance is his";

  EXPECT_EQ(send(member, {update(kPermissions, 3401, {{"permissions", R"({"digest":"f","value":["VIEW","EDIT"]})"}})}),
            "GENERAL_ERROR")
      << "no edit granted to himself";
  EXPECT_EQ(send(member, {remove(kPermissions, 3401)}), "DATABASE_CHANGES") << "giving up his own view";

  // A coordinate made without its owner's permission: its maker's to complete, nobody else's.
  EXPECT_EQ(send(member, {artifact(member, 7201, 7202, "tags", "tag", 7200).front()}), "DATABASE_CHANGES");
  EXPECT_EQ(send(admin, {artifact(admin, 7301, 7302, "tags", "tag", 7300).front()}), "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {grant(member, 7303, 7301, "USER", member.userId, {"VIEW", "EDIT", "SHARE"})}),
            "GENERAL_ERROR");
  EXPECT_EQ(send(member, {grant(member, 7203, 7201, "USER", member.userId, {"VIEW", "EDIT", "SHARE"})}),
            "DATABASE_CHANGES");
}

// The administrator's private rows that lead to no document of his: the rows of his unshared designer table
// (whose coordinate and owner permission are there), his own module setting, a root row naming him its owner with
// no coordinate. Each of the member's writes of them is refused whole and leaves them as they were; shared with
// edit, the table's rows and the root row are the member's to write, the setting stays his owner's.
TEST_F(RightsTest, AMembersWritesOfTheAdministratorsPrivateRowsAreRefusedUntilShared) {
  const std::int64_t table = 8001, idProperty = 8002, idColumn = 8003, nameProperty = 8004, nameColumn = 8005,
                     tableCoordinate = 8006, setting = 8101, tag = 8201, tagCoordinate = 8202;
  const std::string rows = "dynamic_database__dynamic_" + std::to_string(table), settings = "settings_manager__module_settings",
                    tags = "tags__tags";
  const std::string idName = "column_" + std::to_string(idColumn), nameName = "column_" + std::to_string(nameColumn);
  std::vector<json> design{insert("dynamic_database__dynamic_tables", table,
                                  {{"name", "Contracts"}, {"owner_id", admin.userId}, {"status", "ACTIVE"},
                                   {"max_entries", 0}, {"version", 1}, {"system", 0}, {"creation_date", kRightsDate}})};
  for (auto [property, column, name, type, system] : {std::tuple{idProperty, idColumn, "id", "TSID", 1},
                                                      std::tuple{nameProperty, nameColumn, "Name", "TEXT", 0}}) {
    design.push_back(insert("dynamic_database__dynamic_table_properties", property, {{"name", name}, {"table_id", table}}));
    design.push_back(insert("dynamic_database__dynamic_columns", column,
                            {{"table_property_id", property}, {"column_type", type}, {"system", system},
                             {"is_unique", system}, {"is_nullable", 1 - system}, {"multiple_values", nullptr},
                             {"creation_date", kRightsDate}, {"transient", 0}, {"column_status", "ACTIVE"}}));
  }
  for (auto& op : artifact(admin, tableCoordinate, 8007, "dynamic_database", "dynamic_table", table)) design.push_back(op);
  ASSERT_EQ(send(admin, design), "DATABASE_CHANGES");

  // A designer row keyed by its id column, with the version the stand-in holds of it.
  auto row = [&](const std::string& kind, std::int64_t id, const json& values) {
    auto op = operation(kind == "UPDATE" ? "INSERT" : kind, rows, id, values);
    op["kind"] = kind;
    op["primaryKey"] = {{idName, id}};
    if (kind != "INSERT") {
      auto versions = json::parse(client().Get("/control/version-hashes?tenant=" + std::to_string(admin.tenantId))->body);
      for (const auto& record : versions["records"]) {
        if (record["table"] == rows && record["primaryKey"] == op["primaryKey"]) op["versionHash"] = record["versionHash"];
      }
    }
    return op;
  };
  ASSERT_EQ(send(admin, {row("INSERT", 8301, {{nameName, "Ana"}}), row("INSERT", 8302, {{nameName, "Bea"}}),
                         insert(settings, setting,
                                {{"module_name", "dynamic_database"}, {"key", "graph_scale"}, {"value", "1.5"},
                                 {"creation_date", kRightsDate}, {"update_date", kRightsDate}}),
                         insert(tags, tag,
                                {{"display_name", "Scouted"}, {"normalized_name", "scouted"}, {"color_r_g_b", 255},
                                 {"creation_date", kRightsDate}, {"owner_id", admin.userId}})}),
            "DATABASE_CHANGES");
  const std::vector<std::string> watched{rows, settings, tags};
  const std::string before = stored(watched);

  struct Case {
    const char* what;
    std::function<std::vector<json>()> operations;
    bool passesOnceShared;
  };
  const std::vector<Case> cases{
      {"changes a row of the table", [&] { return std::vector{row("UPDATE", 8301, {{nameName, "Mine"}})}; }, true},
      {"adds a row to the table", [&] { return std::vector{row("INSERT", 8303, {{nameName, "Caro"}})}; }, true},
      {"deletes a row of the table", [&] { return std::vector{row("DELETE", 8302, json::object())}; }, true},
      {"changes the administrator's setting", [&] { return std::vector{update(settings, setting, {{"value", "3"}})}; },
       false},
      {"deletes the administrator's setting", [&] { return std::vector{remove(settings, setting)}; }, false},
      {"renames the administrator's tag", [&] { return std::vector{update(tags, tag, {{"display_name", "Mine"}})}; },
       true},
      {"makes a tag in the administrator's name",
       [&] {
         return std::vector{insert(tags, 8203, {{"display_name", "His"}, {"normalized_name", "his"}, {"color_r_g_b", 1},
                                                {"creation_date", kRightsDate}, {"owner_id", admin.userId}})};
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send(member, c.operations()), "GENERAL_ERROR");
    EXPECT_EQ(stored(watched), before);
  }
  // His own setting and his own tag are his to write.
  EXPECT_EQ(send(member, {insert(settings, 8102,
                                 {{"module_name", "dynamic_database"}, {"key", "graph_node_positions"}, {"value", "{}"},
                                  {"creation_date", kRightsDate}, {"update_date", kRightsDate}})}),
            "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {update(settings, 8102, {{"value", R"({"a":1})"}})}), "DATABASE_CHANGES");
  EXPECT_EQ(send(admin, {update(settings, 8102, {{"value", R"({"b":2})"}})}), "GENERAL_ERROR")
      << "a member's setting is his alone, also to the administrator";

  // Shared with edit: the table through its coordinate, the tag through the coordinate it is given.
  ASSERT_EQ(send(admin, {grant(admin, 8401, tableCoordinate, "USER", member.userId, {"VIEW", "EDIT"})}),
            "DATABASE_CHANGES");
  std::vector<json> tagShared = artifact(admin, tagCoordinate, 8402, "tags", "tag", tag);
  tagShared.push_back(grant(admin, 8403, tagCoordinate, "USER", member.userId, {"VIEW", "EDIT"}));
  ASSERT_EQ(send(admin, tagShared), "DATABASE_CHANGES");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send(member, c.operations()), c.passesOnceShared ? "DATABASE_CHANGES" : "GENERAL_ERROR");
  }
  const auto after = stored(watched);
  for (const char* written : {"Mine", "Caro"}) EXPECT_NE(after.find(written), std::string::npos) << written;
  EXPECT_EQ(after.find("Bea"), std::string::npos) << "the deleted row is gone";
  EXPECT_NE(after.find("graph_scale"), std::string::npos) << "the administrator's setting stays";
}

// The dossier's divider settings, which only an administrator forces and every member reads: the record an
// administrator made is refused to a member, and is another administrator's to change while he holds the role.
TEST_F(RightsTest, AModuleSettingAnAdministratorMadeIsChangedByAnAdministratorOnly) {
  const std::string settings = "settings_manager__module_settings";
  ASSERT_EQ(send(admin, {insert(settings, 9001,
                                {{"module_name", "dossier"}, {"key", "module_divider__document_manager"},
                                 {"value", R"({"force_name":true,"name":"Reports"})"}, {"creation_date", kRightsDate},
                                 {"update_date", kRightsDate}})}),
            "DATABASE_CHANGES");
  // Each against the version the stand-in holds when it is sent.
  auto change = [&] { return std::vector{update(settings, 9001, {{"value", R"({"force_name":false,"name":"Mine"})"}})}; };
  auto removal = [&] { return std::vector{remove(settings, 9001)}; };
  const std::string before = stored({settings});
  for (const auto& ops : {change(), removal()}) {
    EXPECT_EQ(send(member, ops), "GENERAL_ERROR");
    EXPECT_EQ(stored({settings}), before);
  }

  const json link = insert("authentication_controller__user_to_functional_roles", 9102,
                           {{"user_id", member.userId}, {"functional_role_id", 1}});
  ASSERT_EQ(send(admin, {insert("authentication_controller__functional_roles", 1, {{"name", "Administrator"}}), link}),
            "DATABASE_CHANGES");
  EXPECT_EQ(send(member, change()), "DATABASE_CHANGES") << "an administrator now";
  EXPECT_NE(stored({settings}), before);
  ASSERT_EQ(send(admin, {remove("authentication_controller__user_to_functional_roles", 9102)}), "DATABASE_CHANGES");
  EXPECT_EQ(send(member, removal()), "GENERAL_ERROR") << "the role taken away";
}

// A many-to-many relation's junction table has no coordinate of its own: its rows are the relation's source
// table's, refused to the member until that table is shared with him to edit.
TEST_F(RightsTest, AJunctionTablesRowsFollowTheRelationsSourceTable) {
  const std::int64_t players = 8501, teams = 8511, relation = 8521;
  std::vector<json> design;
  auto table = [&](std::int64_t id, const std::string& name) {
    design.push_back(insert("dynamic_database__dynamic_tables", id,
                            {{"name", name}, {"owner_id", admin.userId}, {"status", "ACTIVE"}, {"max_entries", 0},
                             {"version", 1}, {"system", 0}, {"creation_date", kRightsDate}}));
  };
  auto column = [&](std::int64_t property, std::int64_t column, std::int64_t ofTable, const std::string& name) {
    design.push_back(insert("dynamic_database__dynamic_table_properties", property, {{"name", name}, {"table_id", ofTable}}));
    design.push_back(insert("dynamic_database__dynamic_columns", column,
                            {{"table_property_id", property}, {"column_type", "TSID"}, {"system", 1},
                             {"is_unique", name == "id" ? 1 : 0}, {"is_nullable", 0}, {"multiple_values", nullptr},
                             {"creation_date", kRightsDate}, {"transient", 0}, {"column_status", "ACTIVE"}}));
  };
  table(players, "Players");
  column(8502, 8503, players, "id");
  table(teams, "Teams");
  column(8512, 8513, teams, "id");
  design.push_back(insert("dynamic_database__dynamic_table_properties", 8504, {{"name", "teams"}, {"table_id", players}}));
  design.push_back(insert("dynamic_database__dynamic_table_properties", 8514, {{"name", "players"}, {"table_id", teams}}));
  design.push_back(insert("dynamic_database__dynamic_relations", relation,
                          {{"source_property_id", 8504}, {"target_property_id", 8514}, {"relation_type", "MANY_TO_MANY"},
                           {"creation_date", kRightsDate}}));
  table(relation, "'" + std::to_string(relation) + "'");
  column(8522, 8523, relation, "source");
  column(8524, 8525, relation, "target");
  for (auto coordinate : {std::pair{8531, players}, std::pair{8541, teams}}) {
    for (auto& op : artifact(admin, coordinate.first, coordinate.first + 1, "dynamic_database", "dynamic_table",
                             coordinate.second)) {
      design.push_back(op);
    }
  }
  ASSERT_EQ(send(admin, design), "DATABASE_CHANGES");

  const std::string junction = "dynamic_database__dynamic_" + std::to_string(relation);
  auto link = [&](std::int64_t player, std::int64_t team) {
    auto op = insert(junction, player, json::object());
    op["primaryKey"] = {{"column_8523", player}, {"column_8525", team}};
    return op;
  };
  EXPECT_EQ(send(member, {link(9001, 9101)}), "GENERAL_ERROR");
  ASSERT_EQ(send(admin, {grant(admin, 8551, 8531, "USER", member.userId, {"VIEW", "EDIT"})}), "DATABASE_CHANGES");
  EXPECT_EQ(send(member, {link(9001, 9101)}), "DATABASE_CHANGES");
  EXPECT_NE(stored({junction}).find("9001|9101|"), std::string::npos);
}

}  // namespace
}  // namespace veltra::dev_backend::test
