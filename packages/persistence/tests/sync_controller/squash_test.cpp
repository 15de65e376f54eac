// Change-log squashing: the cutting and merging rules on plain values, one run on a real encrypted file with
// the whole schema, and the scheduler on the fake clock.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "veltra/persistence/sync_controller/squash/change_log_squash.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::persistence::testing {
namespace {

using platform::logging::Level;
using platform::logging::LogHub;
using platform::logging::LogRecord;

// Collects what the named loggers log at any level while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(LogHub::instance().level()) {
    LogHub::instance().setLevel(Level::ALL);
    auto records = records_;
    id_ = LogHub::instance().addListener([records](const LogRecord& r) {
      std::lock_guard<std::mutex> lock(records->mutex);
      records->list.push_back(r);
    });
  }
  ~LogCapture() {
    LogHub::instance().removeListener(id_);
    LogHub::instance().setLevel(previous_);
  }
  // How many records of the logger start with the text.
  int count(const std::string& logger, const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(records_->mutex);
    int n = 0;
    for (const auto& r : records_->list) n += r.loggerName == logger && r.message.rfind(prefix, 0) == 0;
    return n;
  }
  std::optional<LogRecord> find(const std::string& logger, const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(records_->mutex);
    for (const auto& r : records_->list) {
      if (r.loggerName == logger && r.message.rfind(prefix, 0) == 0) return r;
    }
    return std::nullopt;
  }

 private:
  struct Records {
    std::mutex mutex;
    std::vector<LogRecord> list;
  };
  std::shared_ptr<Records> records_ = std::make_shared<Records>();
  Level previous_;
  platform::logging::ListenerId id_{};
};

Json change(Json oldValue, Json newValue) { return Json{{"oldValue", std::move(oldValue)}, {"newValue", std::move(newValue)}}; }

ChangeLog update(std::int64_t id, Json changes, std::optional<std::string> hash = std::nullopt,
                 std::string table = "dossier__folder", Json key = Json{{"id", 1}}, std::int64_t schema = 19) {
  ChangeLog log;
  log.id = id;
  log.kind = core::UpdateKind::update;
  log.table = std::move(table);
  log.transactionId = Tsid(100 + id);
  log.objectPrimaryKey = std::move(key);
  log.changes = std::move(changes);
  log.versionHash = std::move(hash);
  log.schemaVersion = schema;
  return log;
}

std::vector<std::vector<std::int64_t>> idsOf(const std::vector<ChangeLogRecordSubGroup>& subgroups) {
  std::vector<std::vector<std::int64_t>> out;
  for (const auto& s : subgroups) {
    out.emplace_back();
    for (const auto& l : s.changeLogs()) out.back().push_back(l.id);
  }
  return out;
}

// ---- rules on plain values -----------------------------------------------------------------------------------

TEST(SquashRules, AKeyOrReferenceChangeEndsItsRunAndAnInsertOrDeleteSplitsIt) {
  TableMetadata folder{{"divider_id", "parent_id"}, {"code"}, {"id"}};
  struct Case {
    const char* name;
    std::vector<ChangeLog> logs;
    std::vector<std::int64_t> barriers;
    std::vector<std::vector<std::int64_t>> expected;
  };
  std::vector<Case> cases{
      {"only a plain column",
       {update(1, {{"name", change("a", "b")}}), update(2, {{"name", change("b", "c")}}),
        update(3, {{"name", change("c", "d")}})},
       {},
       {{1, 2, 3}}},
      {"a foreign key change in the middle",
       {update(1, {{"name", change("a", "b")}}), update(2, {{"parent_id", change(5, 6)}}),
        update(3, {{"name", change("b", "c")}})},
       {},
       {{1, 2}, {3}}},
      {"a foreign key written with the value it had",
       {update(1, {{"name", change("a", "b")}}), update(2, {{"parent_id", change(5, 5)}, {"name", change("b", "c")}}),
        update(3, {{"name", change("c", "d")}})},
       {},
       {{1, 2, 3}}},
      {"a unique column and then the key",
       {update(1, {{"code", change("x", "y")}}), update(2, {{"name", change("a", "b")}}),
        update(3, {{"id", change(1, 2)}})},
       {},
       {{1}, {2, 3}}},
      {"equal lists in a key column still count as a change",
       {update(1, {{"divider_id", change(Json::array({1}), Json::array({1}))}}),
        update(2, {{"name", change("a", "b")}})},
       {},
       {{1}, {2}}},
      {"a delete and insert of the same key between two updates",
       {update(1, {{"name", change("a", "b")}}), update(2, {{"name", change("b", "c")}}),
        update(5, {{"name", change("x", "y")}}), update(6, {{"name", change("y", "z")}})},
       {3, 4},
       {{1, 2}, {5, 6}}},
      {"a barrier before the first or after the last changes nothing",
       {update(5, {{"name", change("a", "b")}}), update(6, {{"name", change("b", "c")}})},
       {4, 7},
       {{5, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(idsOf(cutSubgroups(c.logs, folder, c.barriers)), c.expected);
  }
}

TEST(SquashRules, MergingKeepsTheFirstOldValueTheLastNewValueAndTheFirstVersionHash) {
  ChangeLogRecordSubGroup run({update(3, {{"name", change("c", "d")}, {"position_in_level", change(2, 3)}}, "h3"),
                               update(1, {{"name", change("a", "b")}}, "h1"),
                               update(2, {{"name", change("b", "c")}}, std::nullopt)});
  EXPECT_EQ(run.last().id, 3) << "sorted by identifier";
  ASSERT_EQ(run.previousChangeLogs().size(), 2u);
  auto merged = mergeChanges(run);
  EXPECT_EQ(merged.id, 3);
  EXPECT_EQ(merged.transactionId, Tsid(103));
  EXPECT_EQ(merged.versionHash, "h1");
  // A column first seen in a later update takes that update's old value, and comes after the first's columns.
  EXPECT_EQ(merged.changes.dump(),
            R"({"name":{"oldValue":"a","newValue":"d"},"position_in_level":{"oldValue":2,"newValue":3}})");

  ChangeLogRecordSubGroup noFirstHash({update(1, {{"name", change("a", "b")}}), update(2, {{"name", change("b", "c")}}, "h2")});
  EXPECT_EQ(mergeChanges(noFirstHash).versionHash, "h2");
  ChangeLogRecordSubGroup noHash({update(1, {{"name", change("a", "b")}}), update(2, {{"name", change("b", "c")}})});
  EXPECT_FALSE(mergeChanges(noHash).versionHash.has_value());
}

TEST(SquashRules, GroupsAreRecordsOfOneSchemaVersionInOrderOfFirstAppearance) {
  Json ab = Json::parse(R"({"a":1,"b":2})");
  Json ba = Json::parse(R"({"b":2,"a":1})");
  std::vector<ChangeLog> logs{update(4, {}, {}, "t", ab),    update(1, {}, {}, "u", ab),
                              update(2, {}, {}, "t", ba),    update(3, {}, {}, "t", ab, 18),
                              update(5, {}, {}, "t", Json{{"a", 2}, {"b", 2}})};
  auto groups = RecordGrouper().groupUpdatesByRecord(logs);
  ASSERT_EQ(groups.size(), 4u);
  std::vector<std::vector<std::int64_t>> ids;
  for (const auto& g : groups) {
    ids.emplace_back();
    for (const auto& l : g.changeLogs) ids.back().push_back(l.id);
  }
  EXPECT_EQ(ids, (std::vector<std::vector<std::int64_t>>{{1}, {2, 4}, {3}, {5}}));
  EXPECT_EQ(groups[1].key, (RecordChangeLogKey{"t", ab, 19}));
  EXPECT_FALSE(groups[1].key == (RecordChangeLogKey{"t", ab, 18}));
  EXPECT_EQ(groups[1].key.primaryKeyText(), "{b: 2, a: 1}");
  EXPECT_EQ(durationText(std::chrono::seconds(300)), "0:05:00.000000");
  EXPECT_EQ(durationText(std::chrono::microseconds(3'723'000'042)), "1:02:03.000042");
}

TEST(SquashRules, StoredUpdatesGroupAsTheirKeysReadWhateverTheMemberOrder) {
  struct Stored {
    std::int64_t id;
    std::string table;
    std::string key;
    std::int64_t schema;
  };
  std::vector<Stored> rows{{1, "u", R"({"a":1,"b":2})", 19}, {2, "t", R"({"b":2,"a":1})", 19},
                           {3, "t", R"({"a":1,"b":2})", 18}, {4, "t", R"({ "a": 1, "b": 2 })", 19},
                           {5, "t", R"({"a":2,"b":2})", 19},   {6, "t", R"({"b":2,"a":1})", 19}};
  StoredUpdateGrouper grouper;
  for (const auto& r : rows) grouper.add(r.id, r.table, r.key, r.schema, R"({})", std::nullopt);
  auto groups = grouper.take();
  std::vector<std::vector<std::int64_t>> ids;
  for (const auto& g : groups) {
    ids.emplace_back();
    for (const auto& l : g.changeLogs) ids.back().push_back(l.id);
  }
  EXPECT_EQ(ids, (std::vector<std::vector<std::int64_t>>{{1}, {2, 4, 6}, {3}, {5}}));
  // The record's statements look it up by the written form of its first update's key.
  EXPECT_EQ(groups[1].keyText, R"({"b":2,"a":1})");
  EXPECT_EQ(groups[1].schemaVersion, 19);
  EXPECT_THROW(grouper.add(7, "t", "[1]", 19, "{}", std::nullopt), JsonTypeError);
}

TEST(SquashRules, StoredChangesAreMergedInTheFormTheJsonLibraryWrites) {
  // Stored by hand or by an older version, the text may differ from what the library writes; the merge must
  // read it as the library reads it.
  struct Case {
    const char* name;
    std::vector<std::string> stored;
    std::string merged;
  };
  std::vector<Case> cases{
      {"written form", {R"({"name":{"oldValue":"a","newValue":"b"}})", R"({"name":{"oldValue":"b","newValue":"c"}})"},
       R"({"name":{"oldValue":"a","newValue":"c"}})"},
      {"blanks", {R"( { "name" : { "oldValue" : "a" , "newValue" : "b" } } )", R"({"name":{"oldValue":"b","newValue":"c"}})"},
       R"({"name":{"oldValue":"a","newValue":"c"}})"},
      {"members in another order and missing",
       {R"({"name":{"newValue":"b","oldValue":"a"},"size":{"newValue":3}})", R"({"size":7,"name":{"newValue":"c"}})"},
       R"({"name":{"oldValue":"a","newValue":"c"},"size":{"oldValue":null,"newValue":null}})"},
      {"escapes the library does not write",
       {R"({"name":{"oldValue":"caf\u00e9","newValue":"\/"}})", R"({"name":{"oldValue":"x","newValue":"\u0041\u001F"}})"},
       "{\"name\":{\"oldValue\":\"caf\xC3\xA9\",\"newValue\":\"A\\u001f\"}}"},
      {"escapes it writes, and UTF-8",
       {"{\"name\":{\"oldValue\":\"a\\tb\\\"\\\\\\u0001\",\"newValue\":\"x\"}}",
        "{\"name\":{\"oldValue\":\"x\",\"newValue\":\"\xE2\x82\xAC \xF0\x9F\x98\x80\"}}"},
       "{\"name\":{\"oldValue\":\"a\\tb\\\"\\\\\\u0001\",\"newValue\":\"\xE2\x82\xAC \xF0\x9F\x98\x80\"}}"},
      {"numbers", {R"({"n":{"oldValue":1.50,"newValue":-0}})", R"({"n":{"oldValue":0,"newValue":1E2},"m":{"oldValue":12345678901234567890,"newValue":-9223372036854775808}})"},
       R"({"n":{"oldValue":1.5,"newValue":100.0},"m":{"oldValue":12345678901234567890,"newValue":-9223372036854775808}})"},
      {"a name given twice keeps its place and its last value",
       {R"({"a":{"oldValue":1,"newValue":2},"b":{"oldValue":5,"newValue":6},"a":{"oldValue":3,"newValue":4}})",
        R"({"b":{"oldValue":6,"newValue":7}})"},
       R"({"a":{"oldValue":3,"newValue":4},"b":{"oldValue":5,"newValue":7}})"},
      {"maps and lists as values",
       {R"({"meta":{"oldValue":{"b":1, "a":[true,false,null]},"newValue":[1,{"x":"y"}]}})", R"({"meta":{"oldValue":[],"newValue":{}}})"},
       R"({"meta":{"oldValue":{"b":1,"a":[true,false,null]},"newValue":{}}})"},
      {"no column", {"{}", " {} "}, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChangesText> texts;
    for (const auto& s : c.stored) texts.push_back(ChangesText::fromStored(s));
    std::vector<const ChangesText*> run;
    for (const auto& t : texts) {
      // What the library writes of the stored text is what was cut.
      EXPECT_EQ(t.text(), Json::parse(t.text()).dump());
      run.push_back(&t);
    }
    EXPECT_EQ(mergeChangesText(run), c.merged);
    // The merge cuts its own text where the reader would: a carried merge is merged again from these slices.
    auto merged = ChangesText::merge(run);
    auto reread = ChangesText::fromWritten(merged.text());
    ASSERT_EQ(merged.columns().size(), reread.columns().size());
    for (std::size_t i = 0; i < merged.columns().size(); ++i) {
      const auto& a = merged.columns()[i];
      const auto& b = reread.columns()[i];
      EXPECT_EQ(merged.view(a.name), reread.view(b.name));
      EXPECT_EQ(merged.view(a.oldValue), reread.view(b.oldValue));
      EXPECT_EQ(merged.view(a.newValue), reread.view(b.newValue));
    }
  }
  for (std::string bad : {"[1]", "\"name\"", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ChangesText::fromStored(bad), JsonTypeError);
  }
  for (std::string bad : {"{\"name\":", "{\"name\":{\"oldValue\":01}}", "{\"a\":\"\xC3\"}", "{} {}"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ChangesText::fromStored(bad), JsonFormatError);
  }
}

TEST(SquashRules, AKeyColumnWrittenWithTheSameValueInAnotherFormIsNoChange) {
  TableMetadata folder{{"parent_id"}, {}, {"id"}};
  struct Case {
    std::string stored;
    bool dangerous;
  };
  std::vector<Case> cases{
      {R"({"parent_id":{"oldValue":7,"newValue":7}})", false},
      {R"({"parent_id":{"oldValue":7,"newValue":7.0}})", false},
      {R"({"parent_id":{"oldValue":7, "newValue":70e-1}})", false},
      {R"({"parent_id":{"oldValue":"7","newValue":7}})", true},
      {R"({"parent_id":{"oldValue":7,"newValue":8}})", true},
      {R"({"parent_id":{"oldValue":null}})", false},
      {R"({"parent_id":{"oldValue":[1],"newValue":[1]}})", true},
      {R"({"parent_id":{"oldValue":[1],"newValue":{"a":1}}})", true},
      {R"({"name":{"oldValue":1,"newValue":2},"id":{"oldValue":"\u0061","newValue":"a"}})", false},
      {R"({"name":{"oldValue":1,"newValue":2},"id":{"oldValue":"a","newValue":"b"}})", true},
      {R"({"parent\u005fid":{"oldValue":1,"newValue":2}})", true},
      {R"({"na\"me":{"oldValue":1,"newValue":2}})", false},
  };
  const DangerousColumns gathered(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(touchesDangerousColumn(ChangesText::fromStored(c.stored), folder), c.dangerous);
    // Gathered once for a table, the columns give the same answer.
    EXPECT_EQ(gathered.touchedBy(ChangesText::fromStored(c.stored)), c.dangerous);
    // The same rule as on the library's values.
    ChangeLog log = update(1, Json::parse(c.stored));
    EXPECT_EQ(touchesDangerousColumn(log, folder), c.dangerous);
  }
}

// ---- one run on the database ---------------------------------------------------------------------------------

class SquashTest : public DaoTest {
 protected:
  SquashTest() {
    async::Loop::Scope scope(host.loop);
    locator->registerSingleton<DatabaseConnections>(host.connections);
    registerChangeLogSquash(locator);
  }

  void addLog(std::int64_t id, std::string kind, Json changes, std::optional<std::string> hash = "h",
              std::optional<std::int64_t> tx = 1, std::string table = "dossier__folder", Json key = Json{{"id", 1}},
              std::int64_t schema = 19) {
    plainSql(
        "INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, changes, "
        "version_hash, schema_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        sqlArgs(id, kind, table, tx ? SqlValue(*tx) : SqlValue(nullptr), key.dump(), changes.dump(),
                hash ? SqlValue(*hash) : SqlValue(nullptr), schema));
  }
  void addUpdate(std::int64_t id, Json changes, std::optional<std::string> hash = "h", std::int64_t tx = 1,
                 Json key = Json{{"id", 1}}, std::string table = "dossier__folder") {
    addLog(id, "UPDATE", std::move(changes), std::move(hash), tx, std::move(table), std::move(key));
  }

  SquashSummary squash() {
    auto service = locator->get<ChangeLogSquashService>();
    return inWindow(host, all(), [&] { return service->squash(); });
  }
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> out;
    for (const auto& r : sql("SELECT id FROM persistence__change_logs ORDER BY id").rows) out.push_back(*r.integer("id"));
    return out;
  }
  SqlRow row(std::int64_t id) {
    auto rows = sql("SELECT * FROM persistence__change_logs WHERE id = ?", sqlArgs(id));
    EXPECT_EQ(rows.size(), 1u);
    return rows.rows.at(0);
  }
  Json changesOf(std::int64_t id) { return Json::parse(*row(id).text("changes")); }

  std::shared_ptr<platform::locator::Locator> locator = std::make_shared<platform::locator::Locator>();
};

TEST_F(SquashTest, FiveNameUpdatesBecomeTheFifthWithTheValuesBeforeTheFirstAndAfterTheLast) {
  LogCapture logs;
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  for (int i = 1; i <= 5; ++i) {
    addUpdate(i, Json{{"name", change(names[i - 1], names[i])}}, "hash" + std::to_string(i), 10 + i);
  }
  auto before = core::currentDateTime();
  auto summary = squash();
  EXPECT_EQ(summary.processed, 5);
  EXPECT_EQ(summary.squashed, 4);
  EXPECT_EQ(ids(), std::vector<std::int64_t>{5});
  auto r = row(5);
  EXPECT_EQ(changesOf(5).dump(), R"({"name":{"oldValue":"a","newValue":"f"}})");
  EXPECT_EQ(*r.text("version_hash"), "hash1");
  EXPECT_EQ(*r.integer("transaction_id"), 15);
  ASSERT_TRUE(r.integer("squashed_at"));
  EXPECT_GE(*r.integer("squashed_at"), before.time_since_epoch().count());
  EXPECT_EQ(logs.count("ChangeLogSquashService", "Squash completed: 5 records processed and 4 updates squashed in "), 1);
  EXPECT_EQ(logs.count("RecordSquasher", "Squashing: 5 updates (4 to delete) into change log 5"), 1);

  // Nothing is left to merge: a second run changes nothing.
  auto again = squash();
  EXPECT_EQ(again.squashed, 0);
  EXPECT_EQ(changesOf(5).dump(), R"({"name":{"oldValue":"a","newValue":"f"}})");
}

TEST_F(SquashTest, TableMetadataComesFromBoundPragmasOfSchemaTablesOnly) {
  LogCapture logs;
  auto cache = locator->get<TableMetadataCache>();
  auto folder = inWindow(host, all(), [&] { return cache->getMetadata("dossier__folder"); });
  EXPECT_EQ(folder.foreignKeyColumns, (std::set<std::string>{"divider_id", "parent_id"}));
  EXPECT_EQ(folder.primaryKeyColumns, (std::set<std::string>{"id"}));
  EXPECT_TRUE(folder.isSafeToSquash("name"));
  auto coordinates =
      inWindow(host, all(), [&] { return cache->getMetadata("references_manager__artifact_coordinates"); });
  EXPECT_EQ(coordinates.uniqueColumns, (std::set<std::string>{"artifact_id", "module", "module_artifact_type"}));
  EXPECT_EQ(logs.count("TableMetadataCache", "Table dossier__folder - FK: {divider_id, parent_id}, Unique: {}, PK: {id}"), 1);
  // Kept: the second look-up reads nothing.
  inWindow(host, all(), [&] { return cache->getMetadata("dossier__folder"); });
  EXPECT_EQ(logs.count("TableMetadataCache", "Fetching metadata for table: dossier__folder"), 1);

  // A name from a change-log row that is not a table of the schema never reaches the database.
  for (std::string bad : {"dossier__folder') UNION SELECT 1 --", "persistence__nothing", "sqlite_master"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(inWindow(host, all(), [&] { return cache->getMetadata(bad); }), TableMetadataUnknownTableError);
  }
  addUpdate(1, Json{{"name", change("a", "b")}}, "h", 1, Json{{"id", 1}}, "dossier__folder') --");
  addUpdate(2, Json{{"name", change("b", "c")}}, "h", 2, Json{{"id", 1}}, "dossier__folder') --");
  EXPECT_EQ(squash().squashed, 0);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(logs.count("RecordSquasher", "Skipping table: dossier__folder') --"), 1);
}

TEST_F(SquashTest, InsertsDeletesUnstampedLogsAndUserTablesAreLeftAsTheyAre) {
  Json name = Json{{"name", change("a", "b")}};
  addLog(1, "INSERT", name);
  addUpdate(2, name);
  addLog(3, "DELETE", name);
  addLog(4, "INSERT", name);
  addUpdate(5, name);
  addLog(6, "UPDATE", name, "h", std::nullopt);  // not committed yet
  addUpdate(7, name, "h", 1, Json{{"id", 9}}, "dynamic_database__dynamic_3");
  addUpdate(8, name, "h", 1, Json{{"id", 9}}, "dynamic_database__dynamic_3");
  // Read on the plain connection: a commit of the unlogged one drops unstamped change logs by design.
  auto before = plainSql("SELECT * FROM persistence__change_logs ORDER BY id");
  ASSERT_EQ(before.size(), 8u);
  auto summary = squash();
  EXPECT_EQ(summary.processed, 4) << "the committed updates 2, 5, 7 and 8";
  EXPECT_EQ(summary.squashed, 0);
  auto after = plainSql("SELECT * FROM persistence__change_logs ORDER BY id");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after.rows[i].values, before.rows[i].values) << i;
}

TEST_F(SquashTest, ARecordsChainCarriesAcrossBatchesAndRunsButNotAcrossSchemaVersions) {
  // 1,500 updates of one row span two batches of 1,000; the merged change log of the first batch is merged
  // again with the second.
  std::string batch = "INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, "
                      "changes, version_hash, schema_version) VALUES ";
  for (int i = 1; i <= 1500; ++i) {
    Json c{{"name", change("n" + std::to_string(i - 1), "n" + std::to_string(i))}};
    batch += (i > 1 ? ",(" : "(") + std::to_string(i) + ", 'UPDATE', 'dossier__folder', " + std::to_string(i) +
             ", '{\"id\":1}', '" + c.dump() + "', 'h" + std::to_string(i) + "', 19)";
  }
  plainSql(batch);
  auto summary = squash();
  EXPECT_EQ(summary.processed, 1500);
  EXPECT_EQ(summary.squashed, 1499);
  EXPECT_EQ(ids(), std::vector<std::int64_t>{1500});
  EXPECT_EQ(changesOf(1500).dump(), R"({"name":{"oldValue":"n0","newValue":"n1500"}})");
  EXPECT_EQ(*row(1500).text("version_hash"), "h1");

  // A later run: one new update of that row joins the squashed one; an update under another schema version
  // of the same row stays apart.
  addUpdate(1501, Json{{"name", change("n1500", "last")}}, "h1501", 1501);
  addLog(1502, "UPDATE", Json{{"name", change("old", "schema 18")}}, "h1502", 1502, "dossier__folder",
         Json{{"id", 1}}, 18);
  summary = squash();
  EXPECT_EQ(summary.processed, 2) << "the run starts after the newest squashed update";
  EXPECT_EQ(summary.squashed, 1);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{1501, 1502}));
  EXPECT_EQ(changesOf(1501).dump(), R"({"name":{"oldValue":"n0","newValue":"last"}})");
  EXPECT_EQ(*row(1501).text("version_hash"), "h1");
}

// The batches one at a time, each written before the next is read: the rules as they read, beside which the run
// that carries records from batch to batch and writes once must leave the same change logs.
Future<std::int64_t> squashBatchByBatch(std::shared_ptr<ChangeLogService> changeLogs,
                                        std::shared_ptr<RecordSquasher> squasher) {
  std::int64_t deleted = 0;
  auto lastId = co_await changeLogs->getLastUpdateIdChangeLogSquashed();
  const RecordGrouper grouper;
  for (;;) {
    auto batch = co_await changeLogs->getOldUpdates(lastId);
    if (batch.empty()) break;
    auto next = batch.back().id;
    deleted += co_await squasher->squashRecordGroups(grouper.groupUpdatesByRecord(std::move(batch)));
    lastId = next;
  }
  co_return deleted;
}

TEST_F(SquashTest, ARunOverManyBatchesLeavesWhatBatchByBatchSquashingLeaves) {
  // 2,700 change logs of four rows, interleaved over three batches: row 1 only renamed; row 2 changes its parent
  // in the second batch and again in the third; row 3 is deleted and inserted again in the second batch; row 4
  // changes its parent as the last update of the first batch, so its merged update is carried unmerged.
  auto fill = [&] {
    plainSql("DELETE FROM persistence__change_logs");
    std::string values;
    for (int i = 1; i <= 2700; ++i) {
      const int row = (i - 1) % 4 + 1;
      std::string kind = "UPDATE";
      Json c{{"name", change("n" + std::to_string(i - 4), "n" + std::to_string(i))}};
      if (row == 2 && (i == 1302 || i == 2402)) c = Json{{"parent_id", change(i, i + 1)}};
      if (row == 3 && i == 1503) kind = "DELETE";
      if (row == 3 && i == 1507) kind = "INSERT";
      if (row == 4 && i == 1000) c = Json{{"parent_id", change(nullptr, 9)}};
      values += (i > 1 ? ",(" : "(") + std::to_string(i) + ", '" + kind + "', 'dossier__folder', " + std::to_string(i) +
                ", '{\"id\":" + std::to_string(row) + "}', '" + c.dump() + "', 'h" + std::to_string(i) + "', 19)";
    }
    plainSql("INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, changes, "
             "version_hash, schema_version) VALUES " + values);
  };
  auto left = [&] {
    return plainSql("SELECT id, kind, changes, version_hash, transaction_id, squashed_at IS NOT NULL AS squashed FROM "
                    "persistence__change_logs ORDER BY id");
  };
  fill();
  auto changeLogs = locator->get<ChangeLogService>();
  auto squasher = locator->get<RecordSquasher>();
  const auto byBatch = inWindow(host, all(), [&] { return squashBatchByBatch(changeLogs, squasher); });
  const auto expected = left();
  fill();
  const auto summary = squash();
  EXPECT_EQ(summary.processed, 2698);
  EXPECT_EQ(summary.squashed, byBatch);
  const auto after = left();
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after.rows[i].values, expected.rows[i].values) << i;
  // Something of each kind was merged and something kept apart.
  EXPECT_GT(byBatch, 2600);
  EXPECT_GT(after.size(), 6u);
}

TEST_F(SquashTest, EveryKindOfHistoryLeavesWhatBatchByBatchSquashingOfDecodedLogsLeaves) {
  // The run reads the stored text in the engine's cells; the reference reads every log through the access object
  // into JSON trees, one batch written before the next is read. Both must leave the same rows, byte for byte.
  struct Log {
    std::string kind;
    int record;
    std::string changes;  // as stored
    bool committed = true;
    std::int64_t schema = 19;
  };
  auto name = [](int i) {
    return R"({"name":{"oldValue":"n)" + std::to_string(i - 1) + R"(","newValue":"n)" + std::to_string(i) + R"("}})";
  };
  auto many = [&](int count, int records) {
    std::vector<Log> out;
    for (int i = 1; i <= count; ++i) out.push_back({"UPDATE", (i - 1) % records + 1, name(i)});
    return out;
  };
  struct History {
    const char* what;
    std::vector<Log> logs;
  };
  std::vector<History> histories{
      {"updates only", many(12, 3)},
      {"delete and insert again between updates",
       {{"UPDATE", 1, name(1)}, {"UPDATE", 1, name(2)}, {"DELETE", 1, R"({"name":{"oldValue":"n2","newValue":null}})"},
        {"INSERT", 1, R"({"name":{"oldValue":null,"newValue":"p"}})"}, {"UPDATE", 1, name(3)}, {"UPDATE", 1, name(4)}}},
      {"a reference change among name changes",
       {{"UPDATE", 1, name(1)}, {"UPDATE", 1, R"({"parent_id":{"oldValue":null,"newValue":4}})"}, {"UPDATE", 1, name(2)},
        {"UPDATE", 1, R"({"parent_id":{"oldValue":4,"newValue":4.0}})"}, {"UPDATE", 1, name(3)}}},
      {"JSON values, escapes and other spellings",
       {{"UPDATE", 2, R"({"meta":{"oldValue":{"b":1,"a":[true,null]},"newValue":[1,{"x":"y"}]}})"},
        {"UPDATE", 2, R"( { "meta" : { "newValue" : {"z":"\u00e9"}, "oldValue" : [1,{"x":"y"}] } } )"},
        {"UPDATE", 2, "{\"name\":{\"oldValue\":\"a\\tb\",\"newValue\":\"\xE2\x82\xAC\"},\"big\":{\"oldValue\":"
                      "12345678901234567890,\"newValue\":1.50}}"},
        {"UPDATE", 2, R"({"name":{"oldValue":"x","newValue":"\/"}})"}}},
      {"uncommitted updates and another schema version",
       {{"UPDATE", 1, name(1)}, {"UPDATE", 1, name(2), false}, {"UPDATE", 1, name(3)}, {"UPDATE", 1, name(4), true, 18},
        {"UPDATE", 1, name(5), true, 18}, {"UPDATE", 1, name(6)}}},
      {"records carried over three batches", many(2500, 7)},
  };
  // Over three batches: a reference change and a recreated row in the middle of the long history.
  histories.back().logs[1200] = {"UPDATE", 2, R"({"parent_id":{"oldValue":1,"newValue":2}})"};
  histories.back().logs[1500].kind = "DELETE";
  histories.back().logs[1507].kind = "INSERT";
  auto fill = [&](const std::vector<Log>& logs) {
    plainSql("DELETE FROM persistence__change_logs");
    // One statement, every value bound.
    std::string statement = "INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, "
                            "object_primary_key, changes, version_hash, schema_version) VALUES ";
    SqlArgs args;
    std::int64_t id = 0;
    for (const auto& l : logs) {
      ++id;
      statement += id > 1 ? ",(?, ?, 'dossier__folder', ?, ?, ?, ?, ?)" : "(?, ?, 'dossier__folder', ?, ?, ?, ?, ?)";
      for (SqlValue v : {SqlValue(id), SqlValue(l.kind), l.committed ? SqlValue(id) : SqlValue(nullptr),
                         SqlValue("{\"id\":" + std::to_string(l.record) + "}"), SqlValue(l.changes),
                         SqlValue("h" + std::to_string(id)), SqlValue(l.schema)}) {
        args.push_back(std::move(v));
      }
    }
    plainSql(statement, args);
  };
  auto left = [&] {
    return plainSql("SELECT id, kind, \"table\", transaction_id, object_primary_key, changes, version_hash, "
                    "schema_version, squashed_at IS NOT NULL AS squashed FROM persistence__change_logs ORDER BY id");
  };
  auto changeLogs = locator->get<ChangeLogService>();
  auto squasher = locator->get<RecordSquasher>();
  for (const auto& h : histories) {
    SCOPED_TRACE(h.what);
    fill(h.logs);
    const auto byBatch = inWindow(host, all(), [&] { return squashBatchByBatch(changeLogs, squasher); });
    const auto expected = left();
    fill(h.logs);
    const auto summary = squash();
    EXPECT_EQ(summary.squashed, byBatch);
    EXPECT_GT(summary.squashed, 0);
    const auto after = left();
    ASSERT_EQ(after.size(), expected.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after.rows[i].values, expected.rows[i].values) << i;
  }
}

TEST_F(SquashTest, ExactlyTheReplacedChangeLogsGoWhetherTheyLieInSpansOrScattered) {
  // Dense: every update but each record's last lies in one unbroken span. Scattered: an update of a table that is
  // not squashed sits after every update, so no two replaced logs are neighbours (far more spans than are
  // deleted one by one).
  struct Layout {
    const char* what;
    int records;
    int updates;
    bool otherTableBetween;
  };
  for (const auto& layout : {Layout{"dense", 20, 100, false}, Layout{"scattered", 80, 160, true}}) {
    SCOPED_TRACE(layout.what);
    plainSql("DELETE FROM persistence__change_logs");
    std::int64_t id = 0;
    std::map<int, std::int64_t> newest;
    std::vector<std::int64_t> others;
    for (int i = 0; i < layout.updates; ++i) {
      const int record = i % layout.records + 1;
      ++id;
      addUpdate(id, Json{{"name", change(i, i + 1)}}, "h", id, Json{{"id", record}});
      newest[record] = id;
      if (layout.otherTableBetween) {
        ++id;
        addUpdate(id, Json{{"name", change("x", "y")}}, "h", id, Json{{"id", record}}, "dynamic_database__dynamic_3");
        others.push_back(id);
      }
    }
    std::vector<std::int64_t> kept = others;
    for (const auto& [record, last] : newest) kept.push_back(last);
    std::sort(kept.begin(), kept.end());
    const auto summary = squash();
    EXPECT_EQ(summary.squashed, layout.updates - layout.records);
    EXPECT_EQ(ids(), kept);
  }
}

TEST_F(SquashTest, AReferenceChangeOrARecreatedRowSplitsTheRecordsUpdates) {
  addUpdate(1, Json{{"name", change("a", "b")}}, "h1", 1);
  addUpdate(2, Json{{"parent_id", change(nullptr, 77)}}, "h2", 2);
  addUpdate(3, Json{{"name", change("b", "c")}}, "h3", 3);
  // Row 2: deleted and inserted again between its updates (the same identity comes back).
  addUpdate(4, Json{{"name", change("x", "y")}}, "h4", 4, Json{{"id", 2}});
  addLog(5, "DELETE", Json{{"name", change("y", nullptr)}}, "h5", 5, "dossier__folder", Json{{"id", 2}});
  addLog(6, "INSERT", Json{{"name", change(nullptr, "p")}}, "h6", 6, "dossier__folder", Json{{"id", 2}});
  addUpdate(7, Json{{"name", change("p", "q")}}, "h7", 7, Json{{"id", 2}});
  addUpdate(8, Json{{"name", change("q", "r")}}, "h8", 8, Json{{"id", 2}});
  auto summary = squash();
  EXPECT_EQ(summary.squashed, 2);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{2, 3, 4, 5, 6, 8}));
  EXPECT_EQ(changesOf(2).dump(),
            R"({"name":{"oldValue":"a","newValue":"b"},"parent_id":{"oldValue":null,"newValue":77}})");
  EXPECT_EQ(*row(2).text("version_hash"), "h1");
  EXPECT_EQ(changesOf(3).dump(), R"({"name":{"oldValue":"b","newValue":"c"}})");
  EXPECT_FALSE(row(3).integer("squashed_at").has_value());
  EXPECT_EQ(changesOf(4).dump(), R"({"name":{"oldValue":"x","newValue":"y"}})");
  EXPECT_EQ(changesOf(8).dump(), R"({"name":{"oldValue":"p","newValue":"r"}})");
}

TEST_F(SquashTest, ChangesStoredInAnotherSpellingAreMergedAsTheyRead) {
  auto addStored = [&](std::int64_t id, std::string changes, std::int64_t record) {
    plainSql("INSERT INTO persistence__change_logs (id, kind, \"table\", transaction_id, object_primary_key, changes, "
             "version_hash, schema_version) VALUES (?, 'UPDATE', 'dossier__folder', ?, ?, ?, ?, 19)",
             sqlArgs(id, id, "{\"id\": " + std::to_string(record) + "}", changes, "h" + std::to_string(id)));
  };
  // Record 1: its reference written again with the same value in another form; record 2: a real move.
  addStored(1, R"( { "name" : {"oldValue":"caf\u00e9","newValue":"b"} } )", 1);
  addStored(2, R"({"parent_id":{"oldValue":7,"newValue":7.0},"name":{"oldValue":"b","newValue":"c"}})", 1);
  addStored(3, R"({"name":{"oldValue":"c","newValue":"d"}})", 1);
  addStored(4, R"({"name":{"oldValue":"a","newValue":"b"}})", 2);
  addStored(5, R"({"parent_id":{"oldValue":7,"newValue":8}})", 2);
  addStored(6, R"({"name":{"oldValue":"b","newValue":"c"}})", 2);
  auto summary = squash();
  EXPECT_EQ(summary.processed, 6);
  EXPECT_EQ(summary.squashed, 3);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 5, 6}));
  EXPECT_EQ(*row(3).text("changes"),
            "{\"name\":{\"oldValue\":\"caf\xC3\xA9\",\"newValue\":\"d\"},\"parent_id\":{\"oldValue\":7,\"newValue\":7.0}}");
  EXPECT_EQ(*row(3).text("version_hash"), "h1");
  EXPECT_EQ(*row(5).text("changes"), R"({"name":{"oldValue":"a","newValue":"b"},"parent_id":{"oldValue":7,"newValue":8}})");
  EXPECT_EQ(*row(6).text("changes"), R"({"name":{"oldValue":"b","newValue":"c"}})");

  // A stored text that is no JSON map fails the run, as reading it always did, and leaves every row.
  addStored(7, "[1]", 3);
  addStored(8, R"({"name":{"oldValue":"x","newValue":"y"}})", 3);
  auto service = locator->get<ChangeLogSquashService>();
  EXPECT_THROW(inWindow(host, all(), [&] { return service->squash(); }), JsonTypeError);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{3, 5, 6, 7, 8}));
}

TEST_F(SquashTest, AFailingSubgroupIsUndoneAloneAndTheRunGoesOn) {
  LogCapture logs;
  // Record 1: the merged change log is written, then deleting the one before it fails.
  addUpdate(1, Json{{"name", change("a", "b")}}, "h1", 1);
  addUpdate(2, Json{{"name", change("b", "c")}}, "h2", 2);
  sql("CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON persistence__change_logs WHEN OLD.id = 1 BEGIN "
      "SELECT RAISE(ABORT, 'refused'); END");
  // Record 2 has no version hash at all: its merge cannot be written.
  addUpdate(3, Json{{"name", change("x", "y")}}, std::nullopt, 3, Json{{"id", 2}});
  addUpdate(4, Json{{"name", change("y", "z")}}, std::nullopt, 4, Json{{"id", 2}});
  addUpdate(5, Json{{"name", change("p", "q")}}, "h5", 5, Json{{"id", 3}});
  addUpdate(6, Json{{"name", change("q", "r")}}, "h6", 6, Json{{"id", 3}});
  auto summary = squash();
  EXPECT_EQ(summary.squashed, 1);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 2, 3, 4, 6}));
  for (std::int64_t id : {2, 4}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(row(id).integer("squashed_at").has_value()) << "undone";
  }
  EXPECT_EQ(changesOf(2).dump(), R"({"name":{"oldValue":"b","newValue":"c"}})");
  EXPECT_EQ(*row(2).text("version_hash"), "h2");
  EXPECT_EQ(changesOf(6).dump(), R"({"name":{"oldValue":"p","newValue":"r"}})");
  for (std::string key : {"{id: 1}: ", "{id: 2}: "}) {
    auto record = logs.find("RecordSquasher", "Error squashing subgroup of record: dossier__folder - " + key);
    ASSERT_TRUE(record) << key;
    EXPECT_EQ(record->level, Level::SEVERE);
  }
}

// A failure that the engine answers by undoing the whole transaction takes the batch's other subgroups with it:
// they are written again one transaction each, and only the failing one stays as it was.
TEST_F(SquashTest, AFailureThatUndoesTheWholeBatchStillLeavesTheOtherSubgroupsSquashed) {
  LogCapture logs;
  for (std::int64_t record = 1; record <= 3; ++record) {
    addUpdate(2 * record - 1, Json{{"name", change("a", "b")}}, "h", 2 * record - 1, Json{{"id", record}});
    addUpdate(2 * record, Json{{"name", change("b", "c")}}, "h", 2 * record, Json{{"id", record}});
  }
  sql("CREATE TEMP TRIGGER refuse_all BEFORE DELETE ON persistence__change_logs WHEN OLD.id = 3 BEGIN "
      "SELECT RAISE(ROLLBACK, 'refused'); END");
  auto summary = squash();
  EXPECT_EQ(summary.squashed, 2);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{2, 3, 4, 6}));
  EXPECT_FALSE(row(4).integer("squashed_at").has_value()) << "undone";
  for (std::int64_t id : {2, 6}) EXPECT_EQ(changesOf(id).dump(), R"({"name":{"oldValue":"a","newValue":"c"}})") << id;
  EXPECT_TRUE(logs.find("RecordSquasher", "Error squashing subgroup of record: dossier__folder - {id: 2}: "));
  EXPECT_FALSE(logs.find("RecordSquasher", "Error squashing subgroup of record: dossier__folder - {id: 1}: "));
}

// ---- scheduler -------------------------------------------------------------------------------------------------

// A squash whose runs complete when the test says so, or fail.
class ControlledSquash final : public ChangeLogSquashService {
 public:
  ControlledSquash() : ChangeLogSquashService(nullptr, nullptr) {}
  Future<SquashSummary> squash() override {
    ++runs;
    pending.emplace_back();
    return pending.back().future();
  }
  int runs = 0;
  std::vector<async::Completer<SquashSummary>> pending;
};

struct SchedulerTest : async::testing::LoopFixture {
  std::shared_ptr<ControlledSquash> service = std::make_shared<ControlledSquash>();
  std::shared_ptr<ChangeLogSquashScheduler> scheduler = std::make_shared<ChangeLogSquashScheduler>(service);
  LogCapture logs;
};

TEST_F(SchedulerTest, RunsEveryIntervalAfterTheStartAndSkipsATickWhileARunIsUnderWay) {
  scheduler->start();
  EXPECT_EQ(logs.count("ChangeLogSquashScheduler", "Starting squash scheduler (interval: 0:05:00.000000)"), 1);
  scheduler->start();
  EXPECT_EQ(logs.count("ChangeLogSquashScheduler", "Scheduler already started"), 1);
  EXPECT_EQ(loop.pendingTimers(), 1u);

  loop.advance(std::chrono::seconds(299));
  EXPECT_EQ(service->runs, 0);
  loop.advance(std::chrono::seconds(1));
  EXPECT_EQ(service->runs, 1);
  EXPECT_TRUE(scheduler->isRunning());

  loop.advance(std::chrono::seconds(300));
  EXPECT_EQ(service->runs, 1) << "the tick during the run starts nothing";
  EXPECT_EQ(logs.count("ChangeLogSquashScheduler", "Squash already running, skipping this cycle"), 1);

  auto idle = scheduler->whenIdle();
  service->pending[0].complete(SquashSummary{});
  loop.runUntilIdle();
  EXPECT_TRUE(idle.isCompleted());
  EXPECT_FALSE(scheduler->isRunning());

  // A failed run is logged and the next tick tries again.
  loop.advance(std::chrono::seconds(300));
  ASSERT_EQ(service->runs, 2);
  service->pending[1].completeException(std::runtime_error("disk I/O error"));
  loop.runUntilIdle();
  auto failure = logs.find("ChangeLogSquashScheduler", "Squash failed with exception: disk I/O error");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->level, Level::SEVERE);
  loop.advance(std::chrono::seconds(300));
  EXPECT_EQ(service->runs, 3);

  // Stopping leaves the run under way alone and starts no more.
  scheduler->stop();
  EXPECT_EQ(logs.count("ChangeLogSquashScheduler", "Stopping squash scheduler"), 1);
  scheduler->stop();
  EXPECT_EQ(logs.count("ChangeLogSquashScheduler", "Stopping squash scheduler"), 1);
  EXPECT_TRUE(scheduler->isRunning());
  auto stoppedIdle = scheduler->whenIdle();
  loop.advance(std::chrono::seconds(900));
  EXPECT_EQ(service->runs, 3);
  EXPECT_FALSE(stoppedIdle.isCompleted());
  service->pending[2].complete(SquashSummary{});
  loop.runUntilIdle();
  EXPECT_TRUE(stoppedIdle.isCompleted());

  // Started again: a new first interval.
  scheduler->start();
  loop.advance(std::chrono::seconds(300));
  EXPECT_EQ(service->runs, 4);
  service->pending[3].complete(SquashSummary{});
  loop.runUntilIdle();
}

TEST_F(SquashTest, TheRegisteredSchedulerSquashesTheOfflineDatabaseOnItsTick) {
  addUpdate(1, Json{{"name", change("a", "b")}}, "h1", 1);
  addUpdate(2, Json{{"name", change("b", "c")}}, "h2", 2);
  auto scheduler = locator->get<ChangeLogSquashScheduler>();
  {
    async::Loop::Scope scope(host.loop);
    scheduler->start();
    host.loop.advance(ChangeLogSquashScheduler::kInterval);
  }
  ASSERT_TRUE(pumpUntil([&] { return !scheduler->isRunning(); }));
  EXPECT_EQ(ids(), std::vector<std::int64_t>{2});
  async::Loop::Scope scope(host.loop);
  scheduler->stop();
}

}  // namespace
}  // namespace veltra::persistence::testing
