// Two users of one club, each on his own device, against the backend stand-in: what the member writes through his
// own change log to the administrator's unshared document, its text box, his match-analysis project and a dossier
// folder is refused by the backend, and the member's device ends holding the administrator's rows again and says
// so; a right he grants himself is refused the same way. Once the administrator shares the items with edit the
// same changes reach the administrator's device, as the member's own preferences always do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/persistence/sync_controller/events/transaction_refused_event.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using Device = SyncedDevice;

Future<std::int64_t> runRightsStatements(std::shared_ptr<DatabaseHandle> db, std::vector<std::string> statements) {
  std::int64_t changed = 0;
  for (const auto& statement : statements) changed += co_await db->update(statement);
  co_return changed;
}

const std::string kPermissionSet = R"(jsonb('{"digest":"d","value":["VIEW","EDIT","SHARE"]}'))";
const std::string kViewAndEdit = R"(jsonb('{"digest":"e","value":["VIEW","EDIT"]}'))";

class TwoUsersRightsTest : public TwoSyncedDevicesTest {
 protected:
  TwoUsersRightsTest() : TwoSyncedDevicesTest(false, {}, {}, "sam@veltra.test") {}

  std::string id(const Device& d) const { return std::to_string(d.session.userId); }

  // The statements as one change-logged transaction of the device, as its user makes them.
  void write(Device& d, std::vector<std::string> statements) {
    std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)> body =
        [statements](std::shared_ptr<DatabaseHandle> db) { return runRightsStatements(db, statements); };
    await<std::int64_t>(d, [&] { return d.logged->transaction<std::int64_t>(body); });
  }
  std::string grant(std::int64_t row, std::int64_t coordinate, const Device& to, const std::string& set,
                    const Device& by) {
    return "INSERT INTO authentication_controller__artifact_permissions (id, artifact_coordinate_id, target_type, "
           "target_id, permissions, updated_by_user_id) VALUES (" + std::to_string(row) + ", " +
           std::to_string(coordinate) + ", 'USER', " + id(to) + ", " + set + ", " + id(by) + ")";
  }
  std::string coordinate(std::int64_t row, const std::string& module, const std::string& type, std::int64_t artifact) {
    return "INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
           "module_artifact_type, type, artifact_id) VALUES (" + std::to_string(row) + ", 1767323045000000, '/', '" +
           module + "', '" + type + "', 'MODULE', " + std::to_string(artifact) + ")";
  }

  // The administrator's document with its page and text box, his project, his divider with a folder: each with
  // its coordinate and his owner's permission, in one transaction.
  std::vector<std::string> adminsItems() {
    const std::string owner = id(*a);
    return {
        "INSERT INTO document_manager__free_documents (id, name, owner_id, creation_date, last_modification_date, "
        "format, units, size, pages, artifact_type) VALUES (1001, 'Scouting report', " + owner +
            ", 1767323045000000, 1767323045000000, 'A4', 'PIXELS', jsonb('{\"width\":794,\"height\":1123}'), "
            "jsonb('{\"portrait\":true}'), 'TEMPLATE')",
        "INSERT INTO document_manager__free_containers (id, document_id, type, ordered_ids, rect) VALUES (1002, 1001, "
        "'PAGE', jsonb('[1003]'), jsonb('{\"x\":0,\"y\":0,\"width\":794,\"height\":1123}'))",
        "INSERT INTO document_manager__free_doc_elements (id, rect, type, config, container_id, metadata) VALUES (1003, "
        "jsonb('{\"x\":10,\"y\":10,\"width\":200,\"height\":40}'), 'TEXT', jsonb('{\"text\":\"Kick-off 15:00\"}'), "
        "1002, jsonb('{}'))",
        "INSERT INTO match_analysis__ma_projects (id, name, creation_date, observations, owner_id, teams_placement) "
        "VALUES (1101, 'Derby', 1767323045000000, '', " + owner + ", 'HOME_LEFT')",
        "INSERT INTO dossier__divider (id, name, module_name, creation_date, owner_id) VALUES (1201, 'Scouting', "
        "'document_manager', 1767323045000000, " + owner + ")",
        "INSERT INTO dossier__folder (id, divider_id, name, creation_date) VALUES (1202, 1201, 'Opponents', "
        "1767323045000000)",
        coordinate(2001, "document_manager", "free_template", 1001),
        coordinate(2101, "match_analysis", "project", 1101),
        coordinate(2201, "dossier", "divider", 1201),
        grant(3001, 2001, *a, kPermissionSet, *a),
        grant(3101, 2101, *a, kPermissionSet, *a),
        grant(3201, 2201, *a, kPermissionSet, *a),
    };
  }
  // The member's four changes, each a transaction of its own.
  std::vector<std::vector<std::string>> membersChanges(const std::string& round) {
    return {{"UPDATE document_manager__free_documents SET name = 'Report " + round + "' WHERE id = 1001"},
            {"UPDATE document_manager__free_doc_elements SET config = jsonb('{\"text\":\"" + round + "\"}') WHERE id = "
             "1003"},
            {"UPDATE match_analysis__ma_projects SET name = 'Derby " + round + "', observations = 'weak left side' "
             "WHERE id = 1101"},
            {"DELETE FROM dossier__folder WHERE id = 1202"}};
  }

  // What a device's database holds of the items, as text.
  std::string items(Device& d, DatabaseMode mode) {
    auto db = mode == DatabaseMode::online ? d.connections->onlineDatabase : d.connections->offlineDatabase;
    if (!db) return "<closed>";
    std::string out;
    for (const char* sql :
         {"SELECT name AS v FROM document_manager__free_documents ORDER BY id",
          "SELECT json(config) AS v FROM document_manager__free_doc_elements ORDER BY id",
          "SELECT name || '/' || observations AS v FROM match_analysis__ma_projects ORDER BY id",
          "SELECT name AS v FROM dossier__folder ORDER BY id",
          "SELECT name AS v FROM dossier__divider ORDER BY id",
          "SELECT id || ':' || target_id || ':' || json(permissions) AS v FROM "
          "authentication_controller__artifact_permissions ORDER BY id",
          "SELECT key AS v FROM settings_manager__module_settings ORDER BY id"}) {
      auto rows = await<SqlRows>(d, [&] { return db->select(sql, {}); });
      for (const auto& r : rows.rows) out += r.text("v").value_or("<null>") + "\n";
      out += "--\n";
    }
    return out;
  }
  std::int64_t pendingLogs(Device& d) {
    auto db = d.connections->offlineDatabase;
    if (!db) return -1;
    auto rows = await<SqlRows>(d, [&] { return db->select("SELECT COUNT(*) AS n FROM persistence__change_logs", {}); });
    return *rows.rows.at(0).integer("n");
  }
  // Both devices, both databases, hold `expected`, and nothing waits to be sent.
  bool settledOn(const std::string& expected) {
    return until([&] {
      for (auto* d : {a.get(), b.get()}) {
        if (!d->live() || pendingLogs(*d) != 0) return false;
        for (auto mode : {DatabaseMode::online, DatabaseMode::offline}) {
          if (items(*d, mode) != expected) return false;
        }
      }
      return true;
    });
  }
  std::string describe() {
    std::string out;
    for (auto* d : {a.get(), b.get()}) {
      out += d->describe() + ", pending " + std::to_string(pendingLogs(*d)) + "\nonline:\n" +
             items(*d, DatabaseMode::online) + "offline:\n" + items(*d, DatabaseMode::offline);
    }
    return out;
  }
};

TEST_F(TwoUsersRightsTest, TheBackendRefusesAMembersChangesToWhatHeMayNotChangeUntilHeIsGivenTheRight) {
  goLive();
  std::vector<std::string> told;
  async::StreamSubscription refusals;
  {
    async::Loop::Scope scope(b->loop);
    refusals = b->broker->subscribe("test", "refusals", core::eventTypes<TransactionRefusedEvent>())
                   .listen([&](core::EventPtr e) {
                     told.push_back(static_cast<const TransactionRefusedEvent&>(*e).transactionId.toDecimal());
                   });
  }
  write(*a, adminsItems());
  ASSERT_TRUE(until([&] { return items(*b, DatabaseMode::online) == items(*a, DatabaseMode::online) &&
                                 items(*a, DatabaseMode::online).find("Opponents") != std::string::npos; }))
      << describe();
  const std::string adminsRows = items(*a, DatabaseMode::online);

  // Four changes of rows the member holds no right on, then a right he gives himself: each refused.
  for (const auto& change : membersChanges("by the member")) write(*b, change);
  write(*b, {grant(3901, 2001, *b, kPermissionSet, *b)});
  EXPECT_TRUE(settledOn(adminsRows)) << "refused changes are not kept anywhere\n" << describe();
  EXPECT_EQ(told.size(), 5u) << "each refusal is told once";

  // Shared with edit, the same changes pass and reach the administrator.
  write(*a, {grant(3301, 2001, *b, kViewAndEdit, *a), grant(3302, 2101, *b, kViewAndEdit, *a),
             grant(3303, 2201, *b, kViewAndEdit, *a)});
  ASSERT_TRUE(until([&] { return items(*b, DatabaseMode::online).find("3303:") != std::string::npos; })) << describe();
  for (const auto& change : membersChanges("shared")) write(*b, change);
  // His own preferences are his to write whatever he may do elsewhere; the administrator writes his own as ever.
  write(*b, {"INSERT INTO settings_manager__module_settings (id, module_name, key, value, creation_date, update_date) "
             "VALUES (6001, 'dynamic_database', 'graph_scale', jsonb('1.5'), 1767323045000000, 1767323045000000)"});
  write(*a, {"UPDATE dossier__divider SET name = 'kept by the owner' WHERE id = 1201"});
  ASSERT_TRUE(until([&] {
    const auto held = items(*a, DatabaseMode::online);
    return held.find("Report shared") != std::string::npos && held.find("graph_scale") != std::string::npos &&
           held.find("kept by the owner") != std::string::npos;
  })) << describe();
  const std::string shared = items(*a, DatabaseMode::online);
  EXPECT_NE(shared.find("{\"text\":\"shared\"}"), std::string::npos) << shared;
  EXPECT_EQ(shared.find("Opponents"), std::string::npos) << "the folder is deleted";
  EXPECT_TRUE(settledOn(shared)) << describe();
  EXPECT_EQ(told.size(), 5u) << "nothing more was refused";
  {
    async::Loop::Scope scope(b->loop);
    refusals.cancel().ignore();
  }
}

}  // namespace
}  // namespace veltra::persistence::testing
