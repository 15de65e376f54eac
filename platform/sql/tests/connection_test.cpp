#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/raw_key.h"

namespace sql = veltra::platform::sql;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("veltra-sql-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(SqlConnection, EncryptedFileOpensOnlyWithItsKey) {
  TempDir dir;
  auto file = (dir.path / "db.sqlite").string();
  std::vector<std::string> logged;
  {
    auto c = sql::Connection::open(file, {.key = "s3cret passphrase"});
    c->setStatementLogger([&](const std::string& s) { logged.push_back(s); });
    EXPECT_FALSE(c->cipherVersion().empty());
    EXPECT_EQ(c->select("PRAGMA journal_mode;")[0].readString("journal_mode"), "wal");
    c->execute("CREATE TABLE t (v TEXT);");
    c->execute("INSERT INTO t VALUES (?);", {std::string("plain marker text")});
    c->executeScript("PRAGMA wal_checkpoint(TRUNCATE);");
  }
  for (const auto& s : logged) EXPECT_EQ(s.find("s3cret"), std::string::npos) << s;
  EXPECT_EQ(fileBytes(file).find("plain marker text"), std::string::npos);

  auto again = sql::Connection::open(file, {.key = "s3cret passphrase"});
  EXPECT_EQ(again->select("SELECT v FROM t;")[0].readString("v"), "plain marker text");
  again->close();

  EXPECT_THROW(sql::Connection::open(file, {.key = "wrong"}), sql::DatabaseKeyError);
  EXPECT_THROW(sql::Connection::open(file, {}), sql::DatabaseKeyError);
}

TEST(SqlConnection, RawKeyFormIsAccepted) {
  TempDir dir;
  auto file = (dir.path / "raw.sqlite").string();
  std::string raw = "x'" + std::string(64, 'a') + "'";
  sql::Connection::open(file, {.key = raw})->execute("CREATE TABLE t (v);");
  EXPECT_NO_THROW(sql::Connection::open(file, {.key = raw})->select("SELECT * FROM t;"));
  EXPECT_THROW(sql::Connection::open(file, {.key = "x'" + std::string(64, 'b') + "'"}), sql::DatabaseKeyError);
}

// Sets the process's default rounds of the key derivation for one scope, then puts back the one before.
struct DefaultRounds {
  std::string before;
  explicit DefaultRounds(int rounds) {
    auto probe = sql::Connection::openInMemory();
    auto rows = probe->select("PRAGMA cipher_default_kdf_iter;");
    before = rows[0].readString(rows[0].names()[0]);
    probe->executeScript("PRAGMA cipher_default_kdf_iter = " + std::to_string(rounds) + ";");
  }
  ~DefaultRounds() { sql::Connection::openInMemory()->executeScript("PRAGMA cipher_default_kdf_iter = " + before + ";"); }
};

TEST(SqlConnection, TheDerivedKeyOpensWhatItsPassphraseMadeAndNothingElse) {
  TempDir dir;
  const std::string passphrase = "s3cret passphrase";
  auto makeFile = [&](const std::string& name, int rounds) {
    DefaultRounds set(rounds);
    auto file = (dir.path / name).string();
    auto c = sql::Connection::open(file, {.key = passphrase});
    c->execute("CREATE TABLE t (v TEXT);");
    c->execute("INSERT INTO t VALUES ('kept');");
    c->close();
    return file;
  };
  // The derivation follows the rounds the engine uses by default when it runs, as the files' makers did.
  for (int rounds : {64, 1000}) {
    SCOPED_TRACE("rounds " + std::to_string(rounds));
    auto file = makeFile("r" + std::to_string(rounds) + ".sqlite", rounds);
    DefaultRounds set(rounds);
    auto raw = sql::derivedRawKey(file, passphrase);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->find(passphrase), std::string::npos);
    EXPECT_EQ(sql::Connection::open(file, {.key = *raw})->select("SELECT v FROM t;")[0].readString("v"), "kept");
    // The file itself is as it was: the passphrase still opens it.
    EXPECT_EQ(sql::Connection::open(file, {.key = passphrase})->select("SELECT v FROM t;")[0].readString("v"), "kept");

    auto wrong = sql::derivedRawKey(file, "another passphrase");
    ASSERT_TRUE(wrong);
    EXPECT_THROW(sql::Connection::open(file, {.key = *wrong}), sql::DatabaseKeyError);
  }
  {
    // A file made at other rounds than the default refuses the key derived now; its passphrase decides.
    auto file = makeFile("other.sqlite", 1000);
    DefaultRounds set(64);
    auto raw = sql::derivedRawKey(file, passphrase);
    ASSERT_TRUE(raw);
    EXPECT_THROW(sql::Connection::open(file, {.key = *raw}), sql::DatabaseKeyError);
  }

  // Nothing to derive from: no file, an empty one, a plaintext database, no passphrase.
  auto empty = (dir.path / "empty.sqlite").string();
  std::ofstream(empty).close();
  auto plain = (dir.path / "plain.sqlite").string();
  sql::Connection::open(plain)->execute("CREATE TABLE t (v);");
  auto made = makeFile("made.sqlite", 64);
  const std::vector<std::pair<std::string, std::string>> none = {
      {(dir.path / "missing.sqlite").string(), passphrase}, {empty, passphrase}, {plain, passphrase}, {made, ""}};
  for (const auto& [file, key] : none) {
    SCOPED_TRACE(file + " with \"" + key + "\"");
    EXPECT_FALSE(sql::derivedRawKey(file, key));
  }
}

TEST(SqlConnection, BoundValuesRoundTripExactly) {
  auto c = sql::Connection::openInMemory();
  c->execute("CREATE TABLE t (v);");
  const std::vector<sql::SqlValue> cases = {
      std::monostate{},
      std::int64_t{INT64_MIN},
      std::int64_t{INT64_MAX},
      std::int64_t{0},
      0.1,
      -1e300,
      std::string("it's \"quoted\"; DROP TABLE t; --"),
      std::string("\xc3\xa7\xe2\x82\xac"),
      std::string(),
      sql::Blob{0, 1, 0, 255},
      sql::Blob{},
  };
  for (const auto& v : cases) {
    c->execute("DELETE FROM t;");
    c->execute("INSERT INTO t VALUES (?);", {v});
    auto rows = c->select("SELECT v FROM t;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], v) << sql::describe(v);
  }
  EXPECT_EQ(c->select("SELECT count(*) AS n FROM t;")[0].readInt("n"), 1);
}

TEST(SqlConnection, RowsSteppedInPlaceAreTheRowsASelectGives) {
  auto c = sql::Connection::openInMemory();
  c->execute("CREATE TABLE t (k INTEGER PRIMARY KEY, a, b);");
  // Each column changes storage type and length from row to row: a buffer kept from one row never shows in the next.
  const std::vector<std::pair<sql::SqlValue, sql::SqlValue>> cases = {
      {std::string("a text well past the short-string size"), sql::Blob{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {std::string("short"), sql::Blob{9}},
      {sql::Blob{0, 255, 0}, std::string("now text")},
      {std::monostate{}, sql::Blob{}},
      {std::int64_t{-7}, std::string()},
      {2.5, std::monostate{}},
      {std::string(), sql::Blob{4, 4}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    c->execute("INSERT INTO t VALUES (?, ?, ?);", {std::int64_t(i), cases[i].first, cases[i].second});
  }
  const std::string query = "SELECT a, b, k AS key FROM t ORDER BY k;";
  auto selected = c->select(query);
  std::vector<sql::Row> stepped;
  c->eachRow(query, {}, [&](const sql::Row& row) { stepped.push_back(row); });
  ASSERT_EQ(stepped.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(stepped[i].values(), selected[i].values()) << "row " << i;
    EXPECT_EQ(stepped[i].names(), selected[i].names());
    EXPECT_EQ(stepped[i].readInt("key"), static_cast<std::int64_t>(i));
  }
  bool called = false;
  c->eachRow("SELECT a FROM t WHERE k < 0;", {}, [&](const sql::Row&) { called = true; });
  EXPECT_FALSE(called);
}

// A cell's type is the row's own, whatever the row before held and whatever a read converted it to; its length
// is a text's or blob's and nothing for any other.
TEST(SqlConnection, CellsTellEachRowsOwnTypeAndLength) {
  using Type = sql::Connection::Cells::Type;
  auto c = sql::Connection::openInMemory();
  c->execute("CREATE TABLE t (k INTEGER PRIMARY KEY, a);");
  const std::string text = "h\xc3\xa9llo, a text past the short-string size";
  const sql::Blob blob{0, 255, 0, 7};
  const std::vector<std::pair<sql::SqlValue, std::pair<Type, std::size_t>>> cases = {
      {std::int64_t{1234567}, {Type::integer, 0}}, {text, {Type::text, text.size()}},
      {blob, {Type::blob, blob.size()}},           {std::monostate{}, {Type::null, 0}},
      {2.5, {Type::real, 0}},                      {std::string(), {Type::text, 0}},
      {std::int64_t{-7}, {Type::integer, 0}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    c->execute("INSERT INTO t VALUES (?, ?);", {std::int64_t(i), cases[i].first});
  }
  std::size_t row = 0;
  c->each("SELECT a FROM t ORDER BY k;", {}, [&](const sql::Connection::Cells& cells) {
    ASSERT_LT(row, cases.size());
    const auto& [type, length] = cases[row].second;
    EXPECT_EQ(cells.type(0), type) << "row " << row;
    EXPECT_EQ(cells.bytes(0), length) << "row " << row;
    // Read as text, which converts a number in place: the row's type stays the one it was stepped with.
    (void)cells.text(0);
    EXPECT_EQ(cells.type(0), type) << "row " << row << " after a text read";
    ++row;
  });
  EXPECT_EQ(row, cases.size());
}

TEST(SqlConnection, ReadersRefuseNullAndWrongTypes) {
  auto c = sql::Connection::openInMemory();
  auto row = c->select("SELECT NULL AS n, 'x' AS s, 5 AS i;")[0];
  EXPECT_THROW(row.readInt("n"), sql::SqlReadError);
  EXPECT_EQ(row.readNullableInt("n"), std::nullopt);
  EXPECT_THROW(row.readInt("s"), sql::SqlReadError);
  EXPECT_THROW(row.readString("missing"), sql::SqlReadError);
  EXPECT_EQ(row.readDouble("i"), 5.0);
  EXPECT_TRUE(row.readBool("i"));
}

TEST(SqlConnection, WrongArgumentCountAndBadSqlFail) {
  auto c = sql::Connection::openInMemory();
  EXPECT_THROW(c->select("SELECT ?;"), sql::SqlError);
  EXPECT_THROW(c->select("SELECT ?;", {std::int64_t{1}, std::int64_t{2}}), sql::SqlError);
  try {
    c->execute("INSERT INTO nowhere VALUES (1);");
    FAIL();
  } catch (const sql::SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos);
    EXPECT_EQ(e.sql(), "INSERT INTO nowhere VALUES (1);");
  }
}

TEST(SqlConnection, TableUpdatesArriveAfterCommitOnly) {
  auto c = sql::Connection::openInMemory();
  c->executeScript(
      "CREATE TABLE a (v); CREATE TABLE b (v); CREATE TABLE log (v);"
      "CREATE TRIGGER a_log AFTER INSERT ON a BEGIN INSERT INTO log VALUES (NEW.v); END;");
  std::vector<sql::TableSet> seen;
  int id = c->addTableUpdateListener([&](const sql::TableSet& t) { seen.push_back(t); });
  auto executor = sql::connectionExecutor(c);

  executor->runInsert("INSERT INTO b VALUES (1);", {});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (sql::TableSet{"b"}));

  auto tx = executor->beginTransaction();
  tx->runInsert("INSERT INTO a VALUES (1);", {});
  EXPECT_EQ(seen.size(), 1u) << "nothing before the commit";
  tx->commit();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (sql::TableSet{"a", "log"}));

  auto rolledBack = executor->beginTransaction();
  rolledBack->runInsert("INSERT INTO b VALUES (2);", {});
  rolledBack->rollback();
  executor->runSelect("SELECT * FROM b;", {});
  EXPECT_EQ(seen.size(), 2u);

  c->removeTableUpdateListener(id);
  executor->runInsert("INSERT INTO b VALUES (3);", {});
  EXPECT_EQ(seen.size(), 2u);
}

// A statement prepared before another connection changed the table's columns reports the columns it returns
// now, with their values, not the ones of its first preparation.
TEST(SqlConnection, AStatementKeptAcrossAnotherConnectionsSchemaChangeNamesItsNewColumns) {
  TempDir dir;
  auto file = (dir.path / "db.sqlite").string();
  auto writer = sql::Connection::open(file);
  auto reader = sql::Connection::open(file);
  writer->executeScript("CREATE TABLE t (id TEXT PRIMARY KEY, a TEXT, b TEXT); INSERT INTO t VALUES ('1', 'x', 'y');");
  auto columns = [&] {
    auto r = reader->run("SELECT * FROM t");
    std::string out;
    for (const auto& name : *r.columns) out += name + ";";
    for (const auto& row : r.rows) {
      EXPECT_EQ(row.size(), r.columns->size());
      for (const auto& name : *r.columns) out += name + "=" + (sql::isNull(row.at(name)) ? "null" : sql::asString(row.at(name), name)) + ";";
    }
    return out;
  };
  struct Step {
    const char* change;
    const char* expected;
  };
  std::vector<Step> steps = {
      {nullptr, "id;a;b;id=1;a=x;b=y;"},
      {"ALTER TABLE t DROP COLUMN a", "id;b;id=1;b=y;"},
      {"ALTER TABLE t ADD COLUMN c TEXT DEFAULT 'z'", "id;b;c;id=1;b=y;c=z;"},
      {"ALTER TABLE t RENAME COLUMN b TO d", "id;d;c;id=1;d=y;c=z;"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change ? step.change : "as created");
    if (step.change) writer->executeScript(step.change);
    EXPECT_EQ(columns(), step.expected);
  }
}

// Every file the engine writes for a database (the file, its WAL and shared memory, a copy made with VACUUM INTO,
// an attached database) is readable by its owner only, whatever the process's umask lets through.
TEST(SqlConnection, DatabaseFilesAreOwnerOnly) {
  TempDir dir;
  mode_t previous = ::umask(022);
  auto modeOf = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  auto file = dir.path / "db.sqlite";
  auto copy = dir.path / "copy.sqlite";
  auto attached = dir.path / "attached.sqlite";
  {
    auto c = sql::Connection::open(file.string(), {.key = "k"});
    c->execute("CREATE TABLE t (v INTEGER)");
    c->execute("INSERT INTO t VALUES (1)");
    sql::createPrivateDatabaseFile(copy.string());
    c->execute("VACUUM INTO ?", {copy.string()});
    sql::createPrivateDatabaseFile(attached.string());
    c->execute("ATTACH DATABASE ? AS other KEY 'k2'", {attached.string()});
    c->execute("CREATE TABLE other.u (v INTEGER)");
    c->execute("DETACH DATABASE other");
    struct Case {
      fs::path path;
    } cases[] = {{file}, {fs::path(file.string() + "-wal")}, {fs::path(file.string() + "-shm")}, {copy}, {attached}};
    for (const auto& entry : cases) {
      ASSERT_TRUE(fs::exists(entry.path)) << entry.path;
      EXPECT_EQ(modeOf(entry.path), fs::perms::owner_read | fs::perms::owner_write) << entry.path;
    }
  }
  // An existing file keeps its mode and its contents: the creation never truncates a database.
  auto reopened = sql::Connection::open(copy.string(), {.key = "k"});
  EXPECT_EQ(reopened->select("SELECT v FROM t").size(), 1u);
  ::umask(previous);
}
