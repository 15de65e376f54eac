// Rows of the club's own tables as the stand-in keeps them: a table whose foreign key points at another table of the
// design takes rows though no row of that other table came yet, and the rows are in the tenant's file, which new
// devices' snapshots are copied from. Two devices writing one row of such a table are decided as for any other
// table: the write made against a version no longer held is refused with its whole transaction.

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "support.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h"
#include "veltra/persistence/database/interceptors/interceptors.h"
#include "veltra/platform/sql/connection.h"

namespace veltra::dev_backend::test {
namespace {

using UserTables = Backend;
using platform::tsid::Tsid;

json changed(json value) { return json{{"oldValue", nullptr}, {"newValue", std::move(value)}}; }

json insertOf(std::int64_t tx, const std::string& table, json key, json values) {
  json changes = json::object();
  for (auto& [column, value] : values.items()) changes[column] = changed(value);
  return {{"id", std::to_string(tx)},       {"creationDate", "2026-01-02T03:04:05.000Z"},
          {"kind", "INSERT"},                {"table", table},
          {"transactionId", tx},            {"primaryKey", std::move(key)},
          {"changes", std::move(changes)},  {"versionHash", nullptr},
          {"schemaVersion", 19},            {"squashedAt", nullptr}};
}

constexpr std::int64_t kDate = 1767323045000000;

// Two tables of the design, "Matches" (its key and an opponent) and "Players" (its key, a name and the match it
// belongs to, a foreign key to the key of Matches): the rows the designer writes for them.
struct Design {
  std::int64_t matches = 1001, players = 1002;
  // Table properties and columns, by what they hold.
  std::int64_t matchesIdColumn = 3001, opponentColumn = 3002, playersIdColumn = 3003, nameColumn = 3004,
               matchColumn = 3005;

  std::vector<json> operations(std::int64_t tx, std::int64_t owner) const {
    std::vector<json> ops;
    for (auto [id, name] : {std::pair{matches, "Matches"}, std::pair{players, "Players"}}) {
      ops.push_back(insertOf(tx, "dynamic_database__dynamic_tables", {{"id", id}},
                             {{"name", name}, {"owner_id", owner}, {"status", "ACTIVE"}, {"max_entries", 0},
                              {"version", 1}, {"system", 0}, {"creation_date", kDate}}));
    }
    struct Column {
      std::int64_t id, property, table;
      const char* name;
      const char* type;
      bool system, nullable;
    };
    const std::vector<Column> columns{{matchesIdColumn, 2001, matches, "id", "TSID", true, false},
                                      {opponentColumn, 2002, matches, "Opponent", "TEXT", false, true},
                                      {playersIdColumn, 2003, players, "id", "TSID", true, false},
                                      {nameColumn, 2004, players, "Name", "TEXT", false, true},
                                      {matchColumn, 2005, players, "match", "TSID", false, true}};
    for (const auto& c : columns) {
      ops.push_back(insertOf(tx, "dynamic_database__dynamic_table_properties", {{"id", c.property}},
                             {{"name", c.name}, {"table_id", c.table}}));
      ops.push_back(insertOf(tx, "dynamic_database__dynamic_columns", {{"id", c.id}},
                             {{"table_property_id", c.property}, {"column_type", c.type}, {"system", c.system ? 1 : 0},
                              {"is_unique", c.system ? 1 : 0}, {"is_nullable", c.nullable ? 1 : 0},
                              {"multiple_values", nullptr}, {"creation_date", kDate}, {"transient", 0},
                              {"column_status", "ACTIVE"}}));
    }
    // The relation's side in Matches, then the relation and the foreign key it makes.
    ops.push_back(insertOf(tx, "dynamic_database__dynamic_table_properties", {{"id", 2006}},
                           {{"name", "players"}, {"table_id", matches}}));
    ops.push_back(insertOf(tx, "dynamic_database__dynamic_relations", {{"id", 4001}},
                           {{"source_property_id", 2005}, {"target_property_id", 2006},
                            {"relation_type", "MANY_TO_ONE"}, {"creation_date", kDate}}));
    ops.push_back(insertOf(tx, "dynamic_database__dynamic_table_foreign_keys", {{"id", 5001}},
                           {{"relation_id", 4001}, {"source_property_id", matchColumn},
                            {"target_property_id", matchesIdColumn}}));
    return ops;
  }
  static std::string table(std::int64_t id) { return persistence::dynamicTableName(Tsid(id)); }
  static std::string column(std::int64_t id) { return persistence::dynamicColumnName(Tsid(id)); }
};

TEST_F(UserTables, ARowOfATableWithAForeignKeyIsKeptBeforeAnyRowOfTheTableItPointsAt) {
  auto d = openDevice("device-A");
  SseReader stream(process_->port(), d.headers(), "/sse/v1/database/events?sinceId=0");
  ASSERT_TRUE(stream.waitFor([](const SseEvent& e) { return e.event == "syncFinishedEvent"; }));
  const Design design;
  auto outcome = [&](std::int64_t tx, std::vector<json> operations) {
    auto posted = postTransaction(d, transaction(tx, std::move(operations)));
    EXPECT_TRUE(posted && posted->status == 200) << (posted ? posted->body : std::string("no answer"));
    EXPECT_TRUE(stream.waitFor([tx](const SseEvent& e) {
      return isUserEventOf(e, tx, "DATABASE_CHANGES") || isUserEventOf(e, tx, "GENERAL_ERROR");
    })) << tx;
    auto event = userEventOf(stream.events(), tx);
    return event.is_object() ? event.value("eventType", std::string()) : std::string("none");
  };
  ASSERT_EQ(outcome(301, design.operations(301, d.userId)), "DATABASE_CHANGES");

  struct Case {
    const char* what;
    std::vector<json> operations;
  };
  const std::int64_t ana = 7001, derby = 6001, bea = 7002, cup = 6002, caro = 7003;
  const auto player = [&](std::int64_t tx, std::int64_t id, const char* name, json match) {
    return insertOf(tx, Design::table(design.players), {{Design::column(design.playersIdColumn), id}},
                    {{Design::column(design.nameColumn), name}, {Design::column(design.matchColumn), match}});
  };
  const auto match = [&](std::int64_t tx, std::int64_t id, const char* opponent) {
    return insertOf(tx, Design::table(design.matches), {{Design::column(design.matchesIdColumn), id}},
                    {{Design::column(design.opponentColumn), opponent}});
  };
  const std::vector<Case> cases{
      {"a player of no match, before any match", {player(302, ana, "Ana", nullptr)}},
      {"a match, then a player of it", {match(303, derby, "Derby"), player(303, bea, "Bea", derby)}},
      {"a player first, then in the same transaction the match it belongs to",
       {player(304, caro, "Caro", cup), match(304, cup, "Cup")}},
  };
  std::int64_t tx = 302;
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(tx++, c.operations), "DATABASE_CHANGES") << c.what;
  }

  // The tenant's file, which snapshots for a new device are copied from, holds every row, linked.
  auto file = platform::sql::Connection::open(dataDir() + "/tenants/" + std::to_string(d.tenantId) + ".sqlite");
  std::set<std::string> names;
  for (const auto& r : file->select("SELECT p." + Design::column(design.nameColumn) + " AS name, m." +
                                    Design::column(design.opponentColumn) + " AS opponent FROM " +
                                    Design::table(design.players) + " p LEFT JOIN " + Design::table(design.matches) +
                                    " m ON m." + Design::column(design.matchesIdColumn) + " = p." +
                                    Design::column(design.matchColumn))) {
    names.insert(r.readString("name") + "/" + r.readNullableString("opponent").value_or("-"));
  }
  EXPECT_EQ(names, (std::set<std::string>{"Ana/-", "Bea/Derby", "Caro/Cup"}));
  file->close();
}

// Both devices write one row of Matches against the version both read; the first write stands, the second's
// transaction, with a row of its own, is refused whole with a version-hash mismatch for its device. The version is
// the one a device stamps on its change log: the hash of the row's values before the change, every column of the
// table as its design makes it.
TEST_F(UserTables, ARowWrittenOnTwoDevicesAgainstOneVersionKeepsTheFirstWrite) {
  auto a = openDevice("device-A");
  auto b = openDevice("device-B");
  const Design design;
  std::int64_t tx = 400;
  auto c = client();
  auto send = [&](const Device& d, std::vector<json> operations) {
    const auto id = ++tx;
    for (auto& op : operations) op["transactionId"] = id;
    auto posted = postTransaction(d, transaction(id, std::move(operations)));
    EXPECT_TRUE(posted && posted->status == 200) << (posted ? posted->body : std::string("no answer"));
    auto all = json::parse(c.Get("/r/v1/database/events?startId=1&endId=100000", a.headers())->body);
    for (const auto& e : all) {
      if (e["header"]["originTransactionId"] == id) return e;
    }
    return json();
  };
  ASSERT_EQ(send(a, design.operations(tx + 1, a.userId))["eventType"], "DATABASE_CHANGES");

  const auto table = Design::table(design.matches);
  const auto idColumn = Design::column(design.matchesIdColumn), opponent = Design::column(design.opponentColumn);
  // The version of a match as its values make it.
  auto version = [&](std::int64_t id, const std::string& against) {
    return persistence::ChangesHash::calculateChangesHash({{idColumn, id}, {opponent, against}});
  };
  auto key = [&](std::int64_t id) { return json{{idColumn, id}}; };
  auto insert = [&](std::int64_t id, const std::string& against) {
    return insertOf(0, table, key(id), {{opponent, against}});
  };
  auto update = [&](std::int64_t id, const std::string& from, const std::string& to) {
    auto op = insertOf(0, table, key(id), json::object());
    op["kind"] = "UPDATE";
    op["changes"] = {{opponent, {{"oldValue", from}, {"newValue", to}}}};
    op["versionHash"] = version(id, from);
    return op;
  };
  auto removal = [&](std::int64_t id, const std::string& from) {
    auto op = insertOf(0, table, key(id), json::object());
    op["kind"] = "DELETE";
    op["changes"] = {{idColumn, {{"oldValue", id}, {"newValue", nullptr}}}, {opponent, {{"oldValue", from}, {"newValue", nullptr}}}};
    op["versionHash"] = version(id, from);
    return op;
  };
  auto stored = [&](std::int64_t id) -> std::optional<std::string> {
    auto file = platform::sql::Connection::open(dataDir() + "/tenants/" + std::to_string(a.tenantId) + ".sqlite");
    auto rows = file->select("SELECT " + opponent + " AS o FROM " + table + " WHERE " + idColumn + " = ?", {id});
    file->close();
    if (rows.empty()) return std::nullopt;
    return rows.front().readNullableString("o").value_or("<null>");
  };

  struct Case {
    std::string name;
    // Each device's write of row `id`, which stood as "Base" before either (unless the case inserts it).
    std::function<json(std::int64_t id)> first, second;
    bool inserts;
    bool ignorable;                   // the second write alone left the row as held
    std::optional<std::string> kept;  // the row afterwards; none when gone
  };
  const std::vector<Case> cases = {
      {"update against update", [&](auto id) { return update(id, "Base", "Derby"); },
       [&](auto id) { return update(id, "Base", "Cup"); }, false, false, "Derby"},
      {"the same update on both", [&](auto id) { return update(id, "Base", "Derby"); },
       [&](auto id) { return update(id, "Base", "Derby"); }, false, true, "Derby"},
      {"update against delete", [&](auto id) { return removal(id, "Base"); },
       [&](auto id) { return update(id, "Base", "Cup"); }, false, false, std::nullopt},
      {"delete against update", [&](auto id) { return update(id, "Base", "Derby"); },
       [&](auto id) { return removal(id, "Base"); }, false, false, "Derby"},
      {"insert of one key on both", [&](auto id) { return insert(id, "Derby"); },
       [&](auto id) { return insert(id, "Cup"); }, true, false, "Derby"},
  };
  std::int64_t row = 8000;
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    row += 10;
    if (!each.inserts) {
      ASSERT_EQ(send(a, {insert(row, "Base")})["eventType"], "DATABASE_CHANGES");
    }
    EXPECT_EQ(send(a, {each.first(row)})["eventType"], "DATABASE_CHANGES") << "made against the version held";
    const auto afterFirst = stored(row);
    EXPECT_EQ(afterFirst, each.kept);

    auto refused = send(b, {insert(row + 5, "Own"), each.second(row)});
    ASSERT_EQ(refused["eventType"], "VERSION_HASH_MISMATCH_ERROR") << refused.dump();
    EXPECT_EQ(refused["header"]["originDeviceId"], "device-B");
    EXPECT_EQ(refused["payload"]["tableName"], table);
    EXPECT_EQ(refused["payload"]["primaryKey"], key(row));
    EXPECT_EQ(refused["payload"]["versionHash"], each.kept ? version(row, *each.kept) : std::string());
    EXPECT_FALSE(refused["payload"]["ignorable"].get<bool>()) << "its own new row is not held";
    EXPECT_EQ(stored(row), afterFirst) << "nothing of it applied";
    EXPECT_EQ(stored(row + 5), std::nullopt) << "nothing of it applied";

    auto alone = send(b, {each.second(row)});
    ASSERT_EQ(alone["eventType"], "VERSION_HASH_MISMATCH_ERROR") << alone.dump();
    EXPECT_EQ(alone["payload"]["ignorable"].get<bool>(), each.ignorable);
    EXPECT_EQ(stored(row), afterFirst);

    // Made against the version now held, the second device's write goes through.
    if (each.kept) {
      EXPECT_EQ(send(b, {update(row, *each.kept, "Later")})["eventType"], "DATABASE_CHANGES");
      EXPECT_EQ(stored(row), std::optional<std::string>("Later"));
    }
  }
}

}  // namespace
}  // namespace veltra::dev_backend::test
