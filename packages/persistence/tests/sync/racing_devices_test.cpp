// Two devices of one user write the same rows at the same moment, round after round, through the backend
// stand-in: one device updates a row the other updates too, or deletes, both delete it, both insert one key, and
// in one transaction each adds an element to one page's element list, a child to one dossier folder and a row to
// a table the user designed. The stand-in keeps the write it took first and refuses the other's whole
// transaction; the refused device sends again what no other change decided (the new rows, the merged element
// list). After each round both devices' two databases and the stand-in hold the same rows, compared row by row,
// both devices' additions stand, every accepted write stands, every transaction made was decided once, and a
// device's user is told exactly when a change of his lost. The same again with the stand-in killed and with one
// device killed between rounds. VELTRA_SYNC_RACE_ROUNDS sets the rounds (default 20, 10 for the killing ones).

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/tables/dynamic_database__dynamic_tables.h"
#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"
#include "veltra/persistence/testing/stand_in_devices.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::persistence::testing {
namespace {

using namespace std::chrono_literals;
using core::SyncEvent;
using nlohmann::json;

Future<std::int64_t> runStatements(std::shared_ptr<DatabaseHandle> db, std::vector<std::string> statements) {
  std::int64_t changed = 0;
  for (const auto& statement : statements) changed += co_await db->update(statement);
  co_return changed;
}

// One transaction of the statements, as a device's logged database takes it.
using Write = std::function<Future<std::int64_t>(std::shared_ptr<DatabaseHandle>)>;
Write statementsWrite(std::vector<std::string> statements) {
  return [statements = std::move(statements)](std::shared_ptr<DatabaseHandle> db) {
    return runStatements(std::move(db), statements);
  };
}

std::string sqlText(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A JSON column's value as the application stores it: the value and its digest, as JSONB.
std::string digested(const Json& value) {
  return "jsonb(" + sqlText(DigestedValue::fromValue(value).toJson().dump()) + ")";
}

constexpr std::int64_t kDocument = 100, kPage = 110, kDivider = 120, kFolder = 125, kUserTable = 131000;
constexpr const char* kCreated = "1767323045000";

// A table the devices race on: how a row of it is made, how its value is written, and which columns are compared.
struct RacedTable {
  std::string what;
  std::string table;
  std::string columns;      // the select list, the key first; JSON columns through json()
  std::string valueColumn;  // what the event's fields and the select show of the written value
  std::function<std::string(std::int64_t id, const std::string& value)> insert;
  std::function<std::string(std::int64_t id, const std::string& value)> update;
  std::string key = "id";
};

// The rows of the modules' own tables.
const std::vector<RacedTable>& moduleTables() {
  static const std::vector<RacedTable> tables = {
      {"a free document's text box", "document_manager__free_doc_elements",
       "id, json(rect) AS rect, type, json(config) AS config, container_id, json(metadata) AS metadata, parent_element",
       "config",
       [](std::int64_t id, const std::string& text) {
         return "INSERT INTO document_manager__free_doc_elements (id, rect, type, config, container_id, metadata) "
                "VALUES (" + std::to_string(id) + ", " + digested({{"x", 10}, {"y", 10}, {"w", 80}, {"h", 20}}) +
                ", 'TEXT', " + digested({{"text", text}}) + ", " + std::to_string(kPage) + ", " + digested(Json::object()) + ")";
       },
       [](std::int64_t id, const std::string& text) {
         return "UPDATE document_manager__free_doc_elements SET config = " + digested({{"text", text}}) +
                " WHERE id = " + std::to_string(id);
       }},
      {"a match-analysis project's name", "match_analysis__ma_projects",
       "id, name, creation_date, observations, status, owner_id, teams_placement", "name",
       [](std::int64_t id, const std::string& name) {
         return "INSERT INTO match_analysis__ma_projects (id, name, creation_date, observations, owner_id, "
                "teams_placement) VALUES (" + std::to_string(id) + ", " + sqlText(name) + ", " + kCreated +
                ", '', 7, 'LEFT')";
       },
       [](std::int64_t id, const std::string& name) {
         return "UPDATE match_analysis__ma_projects SET name = " + sqlText(name) + " WHERE id = " + std::to_string(id);
       }},
      {"a dossier folder", "dossier__folder", "id, divider_id, name, parent_id, position_in_level, creation_date", "name",
       [](std::int64_t id, const std::string& name) {
         return "INSERT INTO dossier__folder (id, divider_id, name, position_in_level, creation_date) VALUES (" +
                std::to_string(id) + ", " + std::to_string(kDivider) + ", " + sqlText(name) + ", 0, " + kCreated + ")";
       },
       [](std::int64_t id, const std::string& name) {
         return "UPDATE dossier__folder SET name = " + sqlText(name) + " WHERE id = " + std::to_string(id);
       }},
      {"a calendar event", "calendar__calendar_events",
       "id, name, color_rgb, start_time, end_time, description, status, creation_date, owner_id", "name",
       [](std::int64_t id, const std::string& name) {
         return "INSERT INTO calendar__calendar_events (id, name, color_rgb, start_time, end_time, status, "
                "creation_date, owner_id) VALUES (" + std::to_string(id) + ", " + sqlText(name) + ", 1, " + kCreated +
                ", 1767326645000, 'ACTIVE', " + kCreated + ", 7)";
       },
       [](std::int64_t id, const std::string& name) {
         return "UPDATE calendar__calendar_events SET name = " + sqlText(name) + " WHERE id = " + std::to_string(id);
       }},
  };
  return tables;
}

// A designer table's rows, by the physical names of its key, its system dates and the text column "Name".
RacedTable userTableRows(const std::map<std::string, std::string>& column) {
  const auto table = dynamicTableName(Tsid(kUserTable));
  const auto id = column.at("id"), name = column.at("Name"), created = column.at("created_at"),
             updated = column.at("updated_at");
  return {"a designer table's row", table, id + ", " + created + ", " + updated + ", " + name, name,
          [=](std::int64_t key, const std::string& value) {
            return "INSERT INTO " + table + " (" + id + ", " + created + ", " + updated + ", " + name + ") VALUES (" +
                   std::to_string(key) + ", " + kCreated + ", " + kCreated + ", " + sqlText(value) + ")";
          },
          [=](std::int64_t key, const std::string& value) {
            return "UPDATE " + table + " SET " + name + " = " + sqlText(value) + " WHERE " + id + " = " +
                   std::to_string(key);
          },
          id};
}

enum class Race { updateUpdate, sameUpdate, updateDelete, deleteDelete, insertInsert };
constexpr Race kRaces[] = {Race::updateUpdate, Race::sameUpdate, Race::updateDelete, Race::deleteDelete,
                           Race::insertInsert};

std::string raceName(Race race) {
  switch (race) {
    case Race::updateUpdate: return "update against update";
    case Race::sameUpdate: return "the same update on both";
    case Race::updateDelete: return "update against delete";
    case Race::deleteDelete: return "delete against delete";
    case Race::insertInsert: return "insert of one key on both";
  }
  return "?";
}

enum class Between { nothing, standInKilled, deviceKilled };

class RacingDevicesTest : public TwoSyncedDevicesTest {
 protected:
  using Rows = std::vector<std::string>;

  // Both devices make the tables a user designed as their rows come. Every refused write restarts a device's run,
  // so its back-off grows to the longest steps within a few rounds: a tenth of it lets the rounds come sooner on
  // the loops' clocks and still makes each restart wait before it runs again.
  RacingDevicesTest()
      : TwoSyncedDevicesTest(true, [](int attempts, int sameCause) { return restartBackoff(attempts, sameCause) / 10; }) {}

  const std::vector<RacedTable>& racedTables() const { return racedTables_; }

  static Rows rowsOf(const SqlRows& result) {
    Rows out;
    for (const auto& row : result.rows) {
      std::string line;
      for (const auto& value : row.values) line += (line.empty() ? "" : " | ") + sqlValueText(value);
      out.push_back(std::move(line));
    }
    return out;
  }
  static std::string selectAll(const std::string& table, const std::string& columns) {
    return "SELECT " + columns + " FROM " + table + " ORDER BY 1";
  }
  std::vector<std::pair<std::string, std::string>> comparedTables() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& t : racedTables()) out.emplace_back(t.table, t.columns);
    out.emplace_back("document_manager__free_containers", "id, document_id, type, parent_container, json(ordered_ids) AS ordered_ids, json(rect) AS rect");
    return out;
  }
  // Every compared table's rows in one database of a device.
  Rows deviceRows(SyncedDevice& d, DatabaseMode mode) {
    auto db = mode == DatabaseMode::online ? d.connections->onlineDatabase : d.connections->offlineDatabase;
    if (!db) return {"<closed>"};
    Rows out;
    for (const auto& [table, columns] : comparedTables()) {
      out.push_back("-- " + table);
      // A device holds a designed table from the moment its design came, rows or none.
      auto made = await<SqlRows>(d, [&] {
        return db->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = " + sqlText(table));
      });
      if (made.empty()) {
        out.push_back("<no table>");
        continue;
      }
      // Its columns come one by one while the design's rows are applied.
      try {
        auto result = await<SqlRows>(d, [&] { return db->select(selectAll(table, columns)); });
        for (auto& line : rowsOf(result)) out.push_back(std::move(line));
      } catch (const std::exception& e) {
        out.push_back(std::string("<unreadable: ") + e.what() + ">");
      }
    }
    return out;
  }
  // The same of the stand-in's own file of the tenant; none while it cannot be read (the stand-in is starting
  // again and rolls back what its kill left).
  Rows standInRows() {
    try {
      return readStandInRows();
    } catch (const std::exception& e) {
      return {std::string("<unreadable: ") + e.what() + ">"};
    }
  }
  Rows readStandInRows() {
    Rows out;
    auto file = openStandInFile();
    for (const auto& [table, columns] : comparedTables()) {
      out.push_back("-- " + table);
      // A designed table is made in the stand-in's file with its first row.
      if (file->select("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).empty()) continue;
      for (const auto& row : file->select(selectAll(table, columns))) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
          const auto& v = row[i];
          std::string text = std::holds_alternative<std::monostate>(v) ? std::string("null")
                             : std::holds_alternative<std::int64_t>(v) ? std::to_string(std::get<std::int64_t>(v))
                             : std::holds_alternative<std::string>(v) ? std::get<std::string>(v)
                             : std::string("?");
          line += (i ? " | " : "") + text;
        }
        out.push_back(std::move(line));
      }
    }
    file->close();
    return out;
  }
  // Read only: the stand-in's commit across its files relies on their rollback journal, which a reader opening
  // them with WAL would switch.
  std::shared_ptr<platform::sql::Connection> openStandInFile() {
    platform::sql::OpenOptions options;
    options.readOnly = true;
    options.wal = false;
    options.create = false;
    return platform::sql::Connection::open(backendDir_ + "/tenants/" + std::to_string(a->session.tenantId) + ".sqlite",
                                           options);
  }
  std::int64_t pendingLogs(SyncedDevice& d) {
    auto db = d.connections->offlineDatabase;
    if (!db) return -1;
    auto rows = await<SqlRows>(d, [&] { return db->select("SELECT COUNT(*) AS n FROM persistence__change_logs"); });
    return *rows.rows.at(0).integer("n");
  }
  // Called after every step of the loops: the cheap conditions first, so that the stand-in's file is read only
  // once both devices are live with nothing left to send.
  bool agree() {
    if (!a->live() || !b->live() || pendingLogs(*a) != 0 || pendingLogs(*b) != 0) return false;
    auto held = standInRows();
    return deviceRows(*a, DatabaseMode::offline) == held && deviceRows(*b, DatabaseMode::offline) == held &&
           deviceRows(*a, DatabaseMode::online) == held && deviceRows(*b, DatabaseMode::online) == held;
  }
  // A device whose send failed went to forced offline mode, and one whose restarted run met the stand-in away
  // ended in the error notice: its user goes offline and online again, as the stream test's users do.
  void bringBackOnline(SyncedDevice& d) {
    if (d.live() || d.controller->runUnderWay()) return;
    if (!d.modes->online && d.preparedOffline()) {
      ++userRecoveries;
      setOnline(d, true);
      return;
    }
    auto last = std::find_if(d.notices->rbegin(), d.notices->rend(),
                             [](SyncEvent e) { return e != SyncEvent::otherDeviceChangeKept; });
    if (!d.controller->onlineSyncRunning() && last != d.notices->rend() && *last == SyncEvent::error) {
      ++userRecoveries;
      setOnline(d, false);
      ASSERT_TRUE(until([&] { return d.preparedOffline(); })) << d.describe();
      setOnline(d, true);
    }
  }
  void expectAgreement(const std::string& when) {
    bool agreed = until([&] {
      for (auto* d : {a.get(), b.get()}) bringBackOnline(*d);
      return agree();
    }, 120s);
    if (!agreed) {
      auto held = standInRows();
      trail.print(400);
      ADD_FAILURE() << when << ": the devices never held the stand-in's rows; " << a->describe() << "; "
                    << b->describe() << "; pending " << pendingLogs(*a) << "/" << pendingLogs(*b);
      // The rows that differ, each side's.
      auto differ = [&](const Rows& rows, const std::string& which) {
        std::string out;
        for (const auto& row : rows) {
          if (std::find(held.begin(), held.end(), row) == held.end()) out += "\n  only on " + which + ": " + row;
        }
        for (const auto& row : held) {
          if (std::find(rows.begin(), rows.end(), row) == rows.end()) out += "\n  only on the stand-in: " + row;
        }
        return out;
      };
      EXPECT_EQ(differ(deviceRows(*a, DatabaseMode::offline), "A offline"), "") << when;
      EXPECT_EQ(differ(deviceRows(*b, DatabaseMode::offline), "B offline"), "") << when;
      EXPECT_EQ(differ(deviceRows(*a, DatabaseMode::online), "A online"), "") << when;
      EXPECT_EQ(differ(deviceRows(*b, DatabaseMode::online), "B online"), "") << when;
    }
  }

  // The stand-in's user events after `after`, ascending.
  json eventsAfter(std::int64_t after) {
    httplib::Headers h;
    for (const auto& [name, value] : a->session.headers()) h.emplace(name, value);
    auto r = control().Get("/r/v1/database/events?startId=" + std::to_string(after + 1) + "&endId=1000000000", h);
    if (!r || r->status != 200) return json::array();
    return json::parse(r->body);
  }
  std::int64_t lastEventId() {
    auto all = eventsAfter(0);
    return all.empty() ? 0 : all.back()["userEventId"].get<std::int64_t>();
  }

  // One transaction of the statements begun on the device's loop; the future completes with its commit.
  static Future<std::int64_t> commitOn(SyncedDevice& d, std::vector<std::string> statements) {
    async::Loop::Scope scope(d.loop);
    auto write = statementsWrite(std::move(statements));
    return d.logged->transaction<std::int64_t>(write);
  }
  // Commits each device's transactions at once on both loops, so that neither has heard of the other's.
  void commitTogether(const std::vector<std::vector<std::string>>& onA, const std::vector<std::vector<std::string>>& onB) {
    std::vector<Future<std::int64_t>> commits;
    for (auto [d, transactions] : {std::pair{a.get(), &onA}, std::pair{b.get(), &onB}}) {
      for (const auto& statements : *transactions) commits.push_back(commitOn(*d, statements));
    }
    ASSERT_TRUE(until([&] {
      return std::all_of(commits.begin(), commits.end(), [](const Future<std::int64_t>& f) { return f.isCompleted(); });
    }));
    for (auto& commit : commits) EXPECT_GE(commit.result(), 1);
  }
  // Appends an element to the page's order as it stands when the transaction runs; the digest names the write,
  // so each order has its own.
  static std::string appendToPage(std::int64_t element) {
    return "UPDATE document_manager__free_containers SET ordered_ids = jsonb(json_object('digest', 'order-" +
           std::to_string(element) + "', 'value', json_insert(json(ordered_ids) -> '$.value', '$[#]', " +
           std::to_string(element) + "))) WHERE id = " + std::to_string(kPage);
  }

  void makeDocument() {
    std::vector<std::string> statements = {
        "INSERT INTO document_manager__free_documents (id, name, owner_id, creation_date, last_modification_date, "
        "format, units, size, pages, artifact_type) VALUES (" + std::to_string(kDocument) + ", 'Race', 7, " + kCreated +
            ", " + kCreated + ", 'A4', 'MM', " + digested({{"width", 210}, {"height", 297}}) + ", " +
            digested(Json::array({kPage})) + ", 'FREE_DOCUMENT')",
        "INSERT INTO document_manager__free_containers (id, document_id, type, ordered_ids, rect) VALUES (" +
            std::to_string(kPage) + ", " + std::to_string(kDocument) + ", 'PAGE', " + digested(Json::array()) + ", " +
            digested(Json::object()) + ")",
        "INSERT INTO dossier__divider (id, name, module_name, creation_date, owner_id) VALUES (" +
            std::to_string(kDivider) + ", 'Race', 'dossier', " + kCreated + ", 7)",
        "INSERT INTO dossier__folder (id, divider_id, name, position_in_level, creation_date) VALUES (" +
            std::to_string(kFolder) + ", " + std::to_string(kDivider) + ", 'Parent', 0, " + kCreated + ")",
    };
    auto write = statementsWrite(statements);
    EXPECT_EQ(await<std::int64_t>(*a, [&] { return a->logged->transaction<std::int64_t>(write); }), 4);
  }

  // A table designed on A, with its system columns and a text column "Name", as the table designer makes it.
  void makeUserTable() {
    auto next = std::make_shared<std::int64_t>(kUserTable);
    auto manager = std::make_shared<DynamicDatabaseManager>(
        [next](std::optional<IdentityValues>) { return Future<Tsid>::value(Tsid(++*next)); }, a->logged);
    await<DynamicTable>(*a, [&] { return manager->createTable("Squad", Tsid(kUserTable), Tsid(7)); });
    AddColumnOptions options;
    options.name = "Name";
    await<std::pair<DynamicColumnProperty, std::optional<AddedForeignKey>>>(
        *a, [&] { return manager->addColumn(Tsid(kUserTable), DynamicColumnType::text, true, options); });
    auto db = a->connections->offlineDatabase;
    auto rows = await<SqlRows>(*a, [&] {
      return db->select("SELECT p.name AS name, c.id AS id FROM dynamic_database__dynamic_columns c JOIN "
                        "dynamic_database__dynamic_table_properties p ON p.id = c.table_property_id WHERE p.table_id = " +
                        std::to_string(kUserTable));
    });
    std::map<std::string, std::string> column;
    for (const auto& row : rows.rows) column[*row.text("name")] = dynamicColumnName(Tsid(*row.integer("id")));
    ASSERT_EQ(column.size(), 5u) << "four system columns and Name";
    racedTables_.push_back(userTableRows(column));
  }

  void restartDevice(std::unique_ptr<SyncedDevice>& d, std::int64_t owner) {
    restartsBefore += d->controller->restartsMade();
    resendsBefore[d->session.deviceId] += d->controller->resendsMade();
    toldBefore[d->session.deviceId] += told(*d);
    auto session = d->session;
    d.reset();
    d = std::make_unique<SyncedDevice>(dir.path() / (owner == 1001 ? "a" : "b"), backend, session, owner, true,
                                       sameMillisecond(), restartBackoff_);
    logInOnline(*d);
  }
  static int told(const SyncedDevice& d) {
    return static_cast<int>(std::count(d.notices->begin(), d.notices->end(), SyncEvent::otherDeviceChangeKept));
  }
  int toldTotal(const SyncedDevice& d) { return toldBefore[d.session.deviceId] + told(d); }
  int resendsTotal(const SyncedDevice& d) { return resendsBefore[d.session.deviceId] + d.controller->resendsMade(); }
  // A child folder of the shared folder, as the dossier adds one.
  static std::string childFolder(std::int64_t id, const std::string& name) {
    return "INSERT INTO dossier__folder (id, divider_id, name, parent_id, position_in_level, creation_date) VALUES (" +
           std::to_string(id) + ", " + std::to_string(kDivider) + ", " + sqlText(name) + ", " + std::to_string(kFolder) +
           ", 0, " + kCreated + ")";
  }

  void runRounds(int rounds, Between between);

  std::vector<RacedTable> racedTables_ = moduleTables();
  int userRecoveries = 0;
  int restartsBefore = 0;
  std::map<std::string, int> toldBefore;
  std::map<std::string, int> resendsBefore;
};

void RacingDevicesTest::runRounds(int rounds, Between between) {
  const auto started = std::chrono::steady_clock::now();
  const int port = backend.port();
  goLive();
  makeDocument();
  makeUserTable();
  if (HasFatalFailure()) return;
  expectAgreement("the document and the designed table");
  if (HasFatalFailure()) return;
  int refusals = 0, ignorable = 0, kills = 0, resends = 0;
  std::map<Race, int> raced;
  std::int64_t nextElement = 700000;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string r = "r" + std::to_string(round);
    // The rows the round's races need, made on A and held by both.
    std::vector<std::vector<std::string>> prepare;
    std::vector<Race> races;
    for (std::size_t t = 0; t < racedTables().size(); ++t) {
      const auto race = kRaces[(static_cast<std::size_t>(round) + t) % std::size(kRaces)];
      races.push_back(race);
      ++raced[race];
      const auto id = static_cast<std::int64_t>(10000 * (t + 1) + round);
      if (race != Race::insertInsert) prepare.push_back({racedTables()[t].insert(id, "start " + r)});
    }
    commitTogether(prepare, {});
    expectAgreement("the rows of " + r);
    if (HasFatalFailure()) return;
    const auto from = lastEventId();
    const int toldA = toldTotal(*a), toldB = toldTotal(*b);
    const int resentA = resendsTotal(*a), resentB = resendsTotal(*b);

    // The races, one transaction per table on each device, and each device's element on the one page.
    std::vector<std::vector<std::string>> onA, onB;
    std::map<std::int64_t, std::string> keys;  // raced row -> table
    for (std::size_t t = 0; t < racedTables().size(); ++t) {
      const auto& table = racedTables()[t];
      const auto id = static_cast<std::int64_t>(10000 * (t + 1) + round);
      keys[id] = table.table;
      const bool aDeletes = round % 2 == 0;
      auto remove = "DELETE FROM " + table.table + " WHERE " + table.key + " = " + std::to_string(id);
      switch (races[t]) {
        case Race::updateUpdate:
          onA.push_back({table.update(id, "A " + r)});
          onB.push_back({table.update(id, "B " + r)});
          break;
        case Race::sameUpdate:
          onA.push_back({table.update(id, "same " + r)});
          onB.push_back({table.update(id, "same " + r)});
          break;
        case Race::updateDelete:
          (aDeletes ? onA : onB).push_back({remove});
          (aDeletes ? onB : onA).push_back({table.update(id, (aDeletes ? "B " : "A ") + r)});
          break;
        case Race::deleteDelete:
          onA.push_back({remove});
          onB.push_back({remove});
          break;
        case Race::insertInsert:
          onA.push_back({table.insert(id, "A " + r)});
          onB.push_back({table.insert(id, "B " + r)});
          break;
      }
    }
    // Each device's additions, in one transaction: an element of the page, a child of the folder, a row of the
    // designed table.
    std::vector<std::int64_t> added;
    for (auto [d, list] : {std::pair{a.get(), &onA}, std::pair{b.get(), &onB}}) {
      const auto element = nextElement++;
      added.push_back(element);
      const auto what = d->session.deviceId + " addition " + r;
      list->push_back({racedTables()[0].insert(element, what), appendToPage(element), childFolder(element, what),
                       racedTables().back().insert(element, what)});
    }
    const auto madeA = onA.size(), madeB = onB.size();

    if (between == Between::standInKilled && round % 2 == 0) {
      // Away while both write: their transactions wait, and race when it is back.
      backend.kill();
      ++kills;
      commitTogether(onA, onB);
      until([] { return false; }, std::chrono::milliseconds(300));
      backend.start(port);
    } else {
      commitTogether(onA, onB);
    }
    if (between == Between::deviceKilled && round % 2 == 1) {
      // Stopped as it committed, whatever it had sent: its work goes out when it starts again.
      ++kills;
      if (round % 4 == 1) restartDevice(a, 1001);
      else restartDevice(b, 1002);
    }
    expectAgreement("after the races of " + r);
    if (HasFatalFailure()) return;

    // Every transaction made was decided once; every accepted write stands as the last accepted change of its
    // row left it, and no refused one does.
    auto events = eventsAfter(from);
    std::map<std::string, int> decided, refused, lost;
    std::map<std::int64_t, json> lastChange;  // raced row -> the last accepted change record of it
    std::map<std::int64_t, int> accepted;     // raced row -> accepted changes of it
    for (const auto& e : events) {
      const auto device = e["header"].value("originDeviceId", "");
      ++decided[device];
      if (e["eventType"] == "VERSION_HASH_MISMATCH_ERROR") {
        ++refused[device];
        ++refusals;
        if (e["payload"]["ignorable"].get<bool>()) {
          ++ignorable;
          continue;
        }
        // The write it names decides whether the device's user lost a change: a raced row that only one side's
        // write can hold (not a delete on both), never the additions' transaction.
        const auto& key = e["payload"]["primaryKey"];
        const auto id = key.size() == 1 && key.begin()->is_number_integer() ? key.begin()->get<std::int64_t>() : 0;
        for (std::size_t t = 0; t < racedTables().size(); ++t) {
          if (id == static_cast<std::int64_t>(10000 * (t + 1) + round) &&
              e["payload"]["tableName"] == racedTables()[t].table && races[t] != Race::deleteDelete &&
              races[t] != Race::sameUpdate) {
            ++lost[device];
          }
        }
        continue;
      }
      EXPECT_EQ(e["eventType"], "DATABASE_CHANGES") << e.dump();
      if (e["eventType"] != "DATABASE_CHANGES") continue;
      for (const auto& change : e["payload"]) {
        const auto& record = change["payload"];
        const auto& key = record["primaryKey"];
        const auto id = key.size() == 1 && key.begin()->is_number_integer() ? key.begin()->get<std::int64_t>() : 0;
        if (keys.count(id) && record["table"] == keys[id]) {
          lastChange[id] = record;
          ++accepted[id];
        }
      }
    }
    const int resendsA = resendsTotal(*a) - resentA, resendsB = resendsTotal(*b) - resentB;
    resends += resendsA + resendsB;
    EXPECT_EQ(decided[a->session.deviceId], static_cast<int>(madeA) + resendsA) << "A's transactions, each decided once";
    EXPECT_EQ(decided[b->session.deviceId], static_cast<int>(madeB) + resendsB) << "B's transactions, each decided once";
    EXPECT_GE(refused[a->session.deviceId] + refused[b->session.deviceId], 1) << "the round raced nothing";
    auto file = openStandInFile();
    EXPECT_EQ(file->select("PRAGMA journal_mode").front().readString("journal_mode"), "delete");
    for (std::size_t t = 0; t < racedTables().size(); ++t) {
      const auto& table = racedTables()[t];
      const auto id = static_cast<std::int64_t>(10000 * (t + 1) + round);
      SCOPED_TRACE(table.what + ", " + raceName(races[t]));
      // Both wrote it against one version: one write was taken, the other refused.
      EXPECT_EQ(accepted[id], 1);
      auto stored = file->select("SELECT " + std::string(table.valueColumn == "config" ? "json(config)" : table.valueColumn) +
                                 " AS v FROM " + table.table + " WHERE " + table.key + " = ?", {id});
      const bool deleted = lastChange.count(id) && lastChange[id]["action"] == "DELETE";
      if (races[t] == Race::deleteDelete || (races[t] == Race::updateDelete && deleted)) {
        EXPECT_TRUE(stored.empty());
        continue;
      }
      ASSERT_EQ(stored.size(), 1u);
      ASSERT_TRUE(lastChange.count(id)) << "the row stands, so a write of it was accepted";
      EXPECT_EQ(stored.front().readString("v"), lastChange[id]["fields"][table.valueColumn].get<std::string>());
    }
    // Both devices' additions stand: the page lists both elements (and every element stored on it), the folder
    // holds both children, the designed table both rows. Two additions never conflict.
    auto order = Json::parse(file->select("SELECT json(ordered_ids) AS o FROM document_manager__free_containers")
                                 .front()
                                 .readString("o"))["value"];
    std::set<std::int64_t> listed, stored, children, designed;
    for (const auto& id : order) listed.insert(id.get<std::int64_t>());
    for (const auto& row : file->select("SELECT id FROM document_manager__free_doc_elements WHERE id >= 700000")) {
      stored.insert(row.readInt("id"));
    }
    for (const auto& row : file->select("SELECT id FROM dossier__folder WHERE parent_id = ?", {kFolder})) {
      children.insert(row.readInt("id"));
    }
    const auto& userTable = racedTables().back();
    for (const auto& row : file->select("SELECT " + userTable.key + " AS k FROM " + userTable.table)) {
      designed.insert(row.readInt("k"));
    }
    file->close();
    EXPECT_EQ(listed, stored);
    for (const auto id : added) {
      SCOPED_TRACE("addition " + std::to_string(id));
      EXPECT_TRUE(listed.count(id)) << "listed on the page";
      EXPECT_TRUE(stored.count(id)) << "the element stored";
      EXPECT_TRUE(children.count(id)) << "a child of the folder";
      EXPECT_TRUE(designed.count(id)) << "a row of the designed table";
    }
    // The page's order lost neither device's element: the refused one was sent again, merged.
    EXPECT_GE(resendsA + resendsB, 1) << "the additions raced on the page";
    // The user of a device whose edit lost was told; the other was not.
    if (between != Between::deviceKilled) {
      EXPECT_EQ(toldTotal(*a) > toldA, lost[a->session.deviceId] > 0);
      EXPECT_EQ(toldTotal(*b) > toldB, lost[b->session.deviceId] > 0);
    }
  }

  // New changes still travel both ways.
  commitTogether({{racedTables()[1].insert(99001, "after the races, from A")}}, {});
  expectAgreement("A's change after the races");
  commitTogether({}, {{racedTables()[3].insert(99002, "after the races, from B")}});
  expectAgreement("B's change after the races");
  auto held = standInRows();
  for (const std::string travelled : {"99001 | after the races, from A", "99002 | after the races, from B"}) {
    EXPECT_TRUE(std::any_of(held.begin(), held.end(), [&](const std::string& row) { return row.rfind(travelled, 0) == 0; }))
        << travelled;
  }

  const auto restarts = restartsBefore + a->controller->restartsMade() + b->controller->restartsMade();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string kinds;
  for (const auto& [race, times] : raced) kinds += (kinds.empty() ? "" : ", ") + raceName(race) + " " + std::to_string(times);
  std::cout << "races: " << rounds << " rounds (" << kinds << "), " << refusals << " transactions refused (" << ignorable
            << " ignorable), " << resends << " sent again, " << restarts << " restarts, " << kills << " kills, " << userRecoveries
            << " times a user went online again, told " << toldTotal(*a) << "/" << toldTotal(*b) << ", " << seconds
            << " s" << std::endl;
  RecordProperty("refusals", refusals);
  RecordProperty("restarts", restarts);
  RecordProperty("resends", resends);
}

// What decides whether a refused write was ignorable: each device reads every synchronised row's version as the
// stand-in holds it, JSON columns (a text box's config, a page's element order) by their digest as the change logs
// carry them.
TEST_F(RacingDevicesTest, EveryRowsVersionReadOnTheDevicesIsTheStandIns) {
  goLive();
  makeDocument();
  makeUserTable();
  if (HasFatalFailure()) return;
  expectAgreement("the document and the designed table");
  if (HasFatalFailure()) return;
  std::vector<std::string> made, changed;
  for (std::size_t t = 0; t < racedTables().size(); ++t) {
    const auto id = static_cast<std::int64_t>(10000 * (t + 1) + 1);
    made.push_back(racedTables()[t].insert(id, "made"));
    changed.push_back(racedTables()[t].update(id, "changed"));
  }
  made.push_back(appendToPage(10001));
  commitTogether({made}, {});
  expectAgreement("the rows made on A");
  if (HasFatalFailure()) return;
  commitTogether({}, {changed});
  expectAgreement("the rows made on A and changed on B");
  if (HasFatalFailure()) return;
  auto answer = control().Get("/control/version-hashes?tenant=" + std::to_string(a->session.tenantId));
  ASSERT_TRUE(answer && answer->status == 200);
  std::set<std::string> tables{"document_manager__free_containers"};
  for (const auto& t : racedTables()) tables.insert(t.table);
  int compared = 0;
  const auto versions = json::parse(answer->body);
  for (const auto& record : versions["records"]) {
    const auto table = record["table"].get<std::string>();
    if (!tables.count(table)) continue;
    for (auto* d : {a.get(), b.get()}) {
      for (auto mode : {DatabaseMode::offline, DatabaseMode::online}) {
        SCOPED_TRACE(table + " " + record["primaryKey"].dump() + " on " + d->session.deviceId +
                     (mode == DatabaseMode::online ? " online" : " offline"));
        auto held = await<std::optional<std::string>>(
            *d, [&] { return d->hashes->getCurrentRecordVersionHash(mode, table, record["primaryKey"]); });
        EXPECT_EQ(held.value_or("<none>"), record["versionHash"].get<std::string>());
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, static_cast<int>(tables.size()) * 4) << "every table's rows compared";
}

// A device stopped after the stand-in received its transaction and before the refusal of it came sends again,
// once started, what the refusal spared: both devices' elements stand on the page, on the stand-in and on both
// devices, and no copy of a decided transaction is left to be sent again.
TEST_F(RacingDevicesTest, ADeviceStoppedBetweenItsSendAndItsRefusalSendsAgainWhatTheRefusalSpared) {
  goLive();
  makeDocument();
  if (HasFatalFailure()) return;
  expectAgreement("the document");
  if (HasFatalFailure()) return;
  const auto from = lastEventId();
  auto addition = [&](SyncedDevice& d, std::int64_t element) {
    return std::vector<std::string>{racedTables()[0].insert(element, d.session.deviceId + " addition"),
                                    appendToPage(element)};
  };
  // A's element reaches the stand-in while B's loop stands still, so that B adds its own to the order A replaced.
  auto onA = commitOn(*a, addition(*a, 800001));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  auto lastLook = std::chrono::steady_clock::time_point{};
  bool accepted = false;
  while (!accepted && std::chrono::steady_clock::now() < deadline) {
    if (a->loop.runOnce()) continue;
    if (std::chrono::steady_clock::now() - lastLook < 20ms) {
      std::this_thread::sleep_for(1ms);
      continue;
    }
    lastLook = std::chrono::steady_clock::now();
    accepted = !eventsAfter(from).empty();
  }
  ASSERT_TRUE(accepted) << "A's transaction never reached the stand-in: " << a->describe();

  // The event streams end and cannot come back for now: the refusal of B's transaction waits on the stand-in,
  // and B, stopped once its transaction is received and its change logs are no longer pending, has nothing of
  // it in hand (a stop lets the event in hand end).
  const json hold = {{"rules", {{{"kind", "hold"}, {"path", "/sse/v1/database/events"}, {"count", -1}}}}};
  ASSERT_TRUE(control().Put("/control/faults", hold.dump(), "application/json"));
  ASSERT_TRUE(control().Post("/control/close-streams"));
  bool received = false;
  const async::Loop* watched = &b->loop;
  struct Listening {
    platform::logging::ListenerId id;
    ~Listening() { platform::logging::LogHub::instance().removeListener(id); }
  } listening{platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName != "sync_controller" || async::Loop::currentOrNull() != watched) return;
    if (r.message.find(" was received by the backend") != std::string::npos) received = true;
  })};
  auto onB = commitOn(*b, addition(*b, 800002));
  ASSERT_TRUE(until([&] { return received; }, 60s)) << "B never sent its transaction: " << b->describe();
  watched = nullptr;
  ASSERT_TRUE(onB.isCompleted());
  EXPECT_EQ(onB.result(), 2);
  auto events = eventsAfter(from);
  ASSERT_EQ(events.size(), 2u) << events.dump();
  EXPECT_EQ(events[1]["eventType"], "VERSION_HASH_MISMATCH_ERROR") << "B's transaction was not refused";
  EXPECT_EQ(events[1]["header"].value("originDeviceId", ""), b->session.deviceId);
  auto session = b->session;
  resendsBefore[session.deviceId] += b->controller->resendsMade();
  toldBefore[session.deviceId] += told(*b);
  b.reset();
  ASSERT_TRUE(control().Delete("/control/faults"));
  b = std::make_unique<SyncedDevice>(dir.path() / "b", backend, session, 1002, true, sameMillisecond(), restartBackoff_);
  logInOnline(*b);

  expectAgreement("after B started again");
  if (HasFatalFailure()) return;
  EXPECT_EQ(onA.result(), 2);
  auto file = openStandInFile();
  auto order = Json::parse(file->select("SELECT json(ordered_ids) AS o FROM document_manager__free_containers")
                               .front()
                               .readString("o"))["value"];
  auto stored = file->select("SELECT id FROM document_manager__free_doc_elements WHERE id >= 800000 ORDER BY id");
  file->close();
  EXPECT_EQ(order, Json::array({800001, 800002})) << "A's element first, B's after it";
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(resendsTotal(*b), 1) << "B sent the spared changes again once";
  EXPECT_EQ(toldTotal(*b), 0) << "B lost no edit: two additions do not conflict";
  // The stand-in decided every transaction once: A's, B's refused one and its re-send.
  EXPECT_EQ(eventsAfter(from).size(), 3u);
  // Nothing of a decided transaction waits to be sent again on either device.
  auto kept = [&](SyncedDevice& d) {
    auto db = d.connections->offlineDatabase;
    auto rows = await<SqlRows>(d, [&] {
      return db->select("SELECT COUNT(*) AS n FROM sqlite_master WHERE name = 'persistence__sent_change_logs'");
    });
    if (*rows.rows.at(0).integer("n") == 0) return std::int64_t(0);
    rows = await<SqlRows>(d, [&] { return db->select("SELECT COUNT(*) AS n FROM persistence__sent_change_logs"); });
    return *rows.rows.at(0).integer("n");
  };
  for (auto* d : {a.get(), b.get()}) {
    SCOPED_TRACE(d->session.deviceId);
    std::int64_t left = -1;
    EXPECT_TRUE(until([&] { return (left = kept(*d)) == 0; }, 30s)) << left << " change logs kept as sent";
  }
}

// A device stopped after it wrote the re-send of a refused transaction and before that re-send went out goes on
// counting the refusals behind it once started again: the other device changes the page's order before each of
// its re-sends arrives, so each is refused in turn, and after the third the device sends its change no more and
// its user is told. The stand-in decided each of its transactions once.
TEST_F(RacingDevicesTest, AReSendLeftPendingByAStopKeepsItsCountOfRefusalsAfterTheRestart) {
  goLive();
  makeDocument();
  if (HasFatalFailure()) return;
  expectAgreement("the document");
  if (HasFatalFailure()) return;
  const auto from = lastEventId();
  // One device's loop alone, its clock moved on while it is idle, until done() holds; the other stands still.
  auto only = [&](SyncedDevice& d, auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    auto idleSince = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (d.loop.runOnce()) {
        idleSince = std::chrono::steady_clock::now();
        continue;
      }
      if (std::chrono::steady_clock::now() - idleSince > 20ms) {
        d.loop.advance(clockStep_);
        idleSince = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(1ms);
    }
    return true;
  };
  auto fromDevice = [&](const std::string& device) {
    json out = json::array();
    for (const auto& e : eventsAfter(from)) {
      if (e["header"].value("originDeviceId", "") == device) out.push_back(e);
    }
    return out;
  };
  // A's next element on the page, on the stand-in before B's loop runs again.
  std::int64_t nextOnA = 910001;
  auto appendOnA = [&] {
    const auto before = fromDevice(a->session.deviceId).size();
    auto done = commitOn(*a, {racedTables()[0].insert(nextOnA, "A's element"), appendToPage(nextOnA)});
    ++nextOnA;
    auto lastLook = std::chrono::steady_clock::time_point{};
    return only(*a, [&] {
      if (!done.isCompleted() || std::chrono::steady_clock::now() - lastLook < 20ms) return false;
      lastLook = std::chrono::steady_clock::now();
      return fromDevice(a->session.deviceId).size() > before;
    });
  };
  int resendsWritten = 0;
  const async::Loop* watched = &b->loop;
  struct Listening {
    platform::logging::ListenerId id;
    ~Listening() { platform::logging::LogHub::instance().removeListener(id); }
  } listening{platform::logging::LogHub::instance().addListener([&](const platform::logging::LogRecord& r) {
    if (r.loggerName != "sync_controller" || async::Loop::currentOrNull() != watched) return;
    if (r.message.find(" is sent again as transaction ") != std::string::npos) ++resendsWritten;
  })};

  ASSERT_TRUE(appendOnA()) << a->describe();
  auto onB = commitOn(*b, {racedTables()[0].insert(900002, "B's element"), appendToPage(900002)});
  // B's transaction refused, its survivors written to go again: B stops before they go.
  ASSERT_TRUE(only(*b, [&] { return resendsWritten == 1; })) << b->describe();
  ASSERT_TRUE(onB.isCompleted());
  ASSERT_TRUE(appendOnA()) << a->describe();
  auto session = b->session;
  resendsBefore[session.deviceId] += b->controller->resendsMade();
  toldBefore[session.deviceId] += told(*b);
  b.reset();
  ASSERT_EQ(fromDevice(a->session.deviceId).size(), 2u);
  ASSERT_EQ(fromDevice(session.deviceId).size(), 1u) << "B's re-send had not gone out";
  b = std::make_unique<SyncedDevice>(dir.path() / "b", backend, session, 1002, true, sameMillisecond(), restartBackoff_);
  watched = &b->loop;
  logInOnline(*b);
  // Each later re-send is refused too: A changed the order again before it arrived.
  for (int written = 2; written <= 3; ++written) {
    ASSERT_TRUE(only(*b, [&] { return resendsWritten == written; })) << written << " re-sends: " << b->describe();
    ASSERT_TRUE(appendOnA()) << a->describe();
  }
  expectAgreement("after B's third re-send was refused");
  if (HasFatalFailure()) return;

  auto events = fromDevice(b->session.deviceId);
  int refused = 0;
  for (const auto& e : events) refused += e["eventType"] == "VERSION_HASH_MISMATCH_ERROR" ? 1 : 0;
  EXPECT_EQ(events.size(), 4u) << "its transaction and three re-sends, each decided once: " << events.dump();
  EXPECT_EQ(refused, static_cast<int>(events.size())) << events.dump();
  EXPECT_EQ(resendsTotal(*b), 3) << "the bound holds across the restart";
  EXPECT_GE(toldTotal(*b), 1) << "B's user was told that his change was not kept";
  auto file = openStandInFile();
  auto order = Json::parse(file->select("SELECT json(ordered_ids) AS o FROM document_manager__free_containers")
                               .front()
                               .readString("o"))["value"];
  file->close();
  EXPECT_EQ(order, Json::array({910001, 910002, 910003, 910004})) << "A's elements, in their order";
}

int roundsOr(int fallback) {
  const char* env = std::getenv("VELTRA_SYNC_RACE_ROUNDS");
  return env ? std::max(1, std::atoi(env)) : fallback;
}

// The page's order in the form the documents store it: the element ids' decimal texts under "ids", digested.
class PageListsTest : public RacingDevicesTest {
 protected:
  static std::string storedOrder(const std::vector<std::int64_t>& elements, const std::string& digest) {
    Json texts = Json::array();
    for (auto id : elements) texts.push_back(std::to_string(id));
    return "UPDATE document_manager__free_containers SET ordered_ids = jsonb(" +
           sqlText(Json::object({{"digest", digest}, {"value", {{"ids", texts}}}}).dump()) + ") WHERE id = " +
           std::to_string(kPage);
  }
  // One statement each, as the documents' repository writes an addition and a removal.
  static std::string listed(std::int64_t element) {
    return "UPDATE document_manager__free_containers SET ordered_ids = jsonb(json_object('digest', 'in-" +
           std::to_string(element) + "', 'value', json_object('ids', json_insert(json(ordered_ids) -> '$.value.ids', "
           "'$[#]', '" + std::to_string(element) + "')))) WHERE id = " + std::to_string(kPage);
  }
  static std::string unlisted(std::int64_t element) {
    return "UPDATE document_manager__free_containers SET ordered_ids = jsonb(json_object('digest', 'out-" +
           std::to_string(element) + "', 'value', json_object('ids', json((SELECT json_group_array(value) FROM "
           "json_each(json(ordered_ids) -> '$.value.ids') WHERE value != '" + std::to_string(element) +
           "'))))) WHERE id = " + std::to_string(kPage);
  }
  std::string text(std::int64_t element, const std::string& value) const { return racedTables()[0].update(element, value); }
  std::string added(std::int64_t element, const std::string& value) const { return racedTables()[0].insert(element, value); }

  // The page's elements as the stand-in stores them and as its order lists them.
  struct Page {
    std::set<std::string> stored, listed;
    std::size_t listedTimes = 0;
  };
  Page standInPage() {
    Page page;
    auto file = openStandInFile();
    for (const auto& row : file->select("SELECT id FROM document_manager__free_doc_elements WHERE container_id = " +
                                        std::to_string(kPage))) {
      page.stored.insert(std::to_string(std::get<std::int64_t>(row[0])));
    }
    auto order = Json::parse(file->select("SELECT json(ordered_ids) AS o FROM document_manager__free_containers WHERE id = " +
                                          std::to_string(kPage))
                                 .front()
                                 .readString("o"));
    file->close();
    for (const auto& id : order["value"]["ids"]) {
      page.listed.insert(id.get<std::string>());
      ++page.listedTimes;
    }
    return page;
  }
  static std::string described(const std::set<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ", ") + id;
    return "[" + out + "]";
  }
  // Every stored element listed once, every listed one stored, on the stand-in; the devices hold its rows.
  Page expectEveryElementListed(const std::string& when) {
    expectAgreement(when);
    auto page = standInPage();
    EXPECT_EQ(described(page.stored), described(page.listed)) << when << ": the elements stored and those listed";
    EXPECT_EQ(page.listedTimes, page.listed.size()) << when << ": each listed once";
    return page;
  }
  void makePage() {
    goLive();
    makeDocument();
    if (HasFatalFailure()) return;
    commitTogether({{storedOrder({}, "empty")}}, {});
    expectAgreement("the page");
  }
};

// Each round both devices edit one text box; one edits a second box while the other deletes it and takes it out
// of the page's order; and each adds a box of its own. Whoever's transaction the stand-in took first, every
// element row stored is in the page's order on both devices and the stand-in, both additions stand, and the
// second box is either stored and listed, or gone from both.
TEST_F(PageListsTest, AnEditAgainstADeleteAndTwoAdditionsLeaveEveryElementInItsPagesOrder) {
  makePage();
  if (HasFatalFailure()) return;
  const int rounds = roundsOr(20);
  int kept = 0, deleted = 0;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::int64_t shared = 600000 + round * 10, victim = shared + 1, onA = shared + 2, onB = shared + 3;
    commitTogether({{added(shared, "shared"), listed(shared), added(victim, "victim"), listed(victim)}}, {});
    expectEveryElementListed("the boxes of the round");
    if (HasFatalFailure()) return;
    // The deleting side alternates, so that each order of arrival is met by both roles.
    const bool aDeletes = round % 2 == 0;
    std::vector<std::string> edits = {text(shared, "edited"), text(victim, "edited"), added(onA, "A's"), listed(onA)};
    std::vector<std::string> deletes = {text(shared, "changed"), "DELETE FROM document_manager__free_doc_elements WHERE id = " +
                                        std::to_string(victim), unlisted(victim), added(onB, "B's"), listed(onB)};
    if (aDeletes) {
      std::swap(edits[2], deletes[3]);
      std::swap(edits[3], deletes[4]);
    }
    commitTogether({aDeletes ? deletes : edits}, {aDeletes ? edits : deletes});
    auto page = expectEveryElementListed("after the race");
    if (HasFatalFailure()) return;
    for (auto id : {onA, onB}) EXPECT_TRUE(page.listed.count(std::to_string(id))) << "the addition " << id << " stands";
    EXPECT_TRUE(page.listed.count(std::to_string(shared)));
    (page.stored.count(std::to_string(victim)) ? kept : deleted)++;
  }
  std::cout << "edit against delete: the box kept " << kept << " times, deleted " << deleted << " times in " << rounds
            << " rounds" << std::endl;
}

// Two devices add a box to one page at once, the order written in the documents' own form; both stand, listed.
TEST_F(PageListsTest, TwoAdditionsToOnePageAtOnceBothStandListed) {
  makePage();
  if (HasFatalFailure()) return;
  const int rounds = roundsOr(20) / 4 + 1;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::int64_t onA = 650000 + round * 10, onB = onA + 1;
    commitTogether({{added(onA, "A's"), listed(onA)}}, {{added(onB, "B's"), listed(onB)}});
    auto page = expectEveryElementListed("after both additions");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(page.listed.count(std::to_string(onA)));
    EXPECT_TRUE(page.listed.count(std::to_string(onB)));
    EXPECT_EQ(told(*a) + told(*b), 0) << "nobody's addition lost";
  }
}

// B, offline, adds a box and then types into it, two transactions; A adds one online. Back online, B's are
// refused (A changed the order first): its box goes again with the merged order, and its text after it.
TEST_F(PageListsTest, AnAdditionMadeOfflineAndTypedIntoStandsBesideOneMadeOnline) {
  makePage();
  if (HasFatalFailure()) return;
  setOnline(*b, false);
  ASSERT_TRUE(until([&] { return b->preparedOffline(); })) << b->describe();
  const std::int64_t onA = 660001, onB = 660002;
  commitTogether({}, {{added(onB, "B's"), listed(onB)}, {text(onB, "typed offline")}});
  commitTogether({{added(onA, "A's"), listed(onA)}}, {});
  setOnline(*b, true);
  auto page = expectEveryElementListed("B back online");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(page.listed.count(std::to_string(onA)));
  EXPECT_TRUE(page.listed.count(std::to_string(onB)));
  auto file = openStandInFile();
  auto typed = file->select("SELECT json(config) -> '$.value.text' FROM document_manager__free_doc_elements WHERE id = " +
                            std::to_string(onB));
  file->close();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(std::get<std::string>(typed[0][0]), "\"typed offline\"") << "B's text followed its box";
  EXPECT_EQ(told(*b), 0) << "B lost nothing";
}

TEST_F(RacingDevicesTest, BothDevicesEndWithTheStandInsRowsWhateverRaced) { runRounds(roundsOr(20), Between::nothing); }

TEST_F(RacingDevicesTest, TheSameWithTheStandInKilledBetweenRounds) { runRounds(roundsOr(10), Between::standInKilled); }

TEST_F(RacingDevicesTest, TheSameWithADeviceKilledBetweenRounds) { runRounds(roundsOr(10), Between::deviceKilled); }

}  // namespace
}  // namespace veltra::persistence::testing
