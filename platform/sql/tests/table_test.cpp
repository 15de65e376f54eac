#include <gtest/gtest.h>

#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"
#include "veltra/platform/sql/query_stream.h"
#include "veltra/platform/sql/row_reader.h"
#include "veltra/platform/sql/table.h"
#include "veltra/platform/async/test_support.h"

namespace sql = veltra::platform::sql;
using sql::DefaultKind;

namespace {

const sql::TableLayout kParents{
    "m__parents",
    {{"id", "id", "INTEGER", false, false, DefaultKind::none, "", "", true},
     {"name", "name", "TEXT", false, true, DefaultKind::none, "", "", false}},
    {"id"},
    {}};

const sql::TableLayout kChildren{
    "m__children",
    {{"id", "id", "INTEGER", false, false, DefaultKind::none, "", "", true},
     {"parent_id", "parentId", "INTEGER", false, true, DefaultKind::none, "", "REFERENCES m__parents (id)", true},
     {"flag", "flag", "INTEGER", false, true, DefaultKind::none, "", "CHECK (\"flag\" IN (0, 1))", false},
     {"note", "note", "TEXT", true, false, DefaultKind::none, "", "", false},
     {"status", "status", "TEXT", false, false, DefaultKind::constant, "'ACTIVE'", "", false},
     {"created", "created", "INTEGER", false, false, DefaultKind::expression, "unixepoch('now', 'subsec') * 1000000",
      "", true}},
    {"id"},
    {"CONSTRAINT one_note UNIQUE (parent_id, note)"}};

struct Tables : ::testing::Test {
  std::shared_ptr<sql::Connection> c = sql::Connection::openInMemory();
  std::shared_ptr<sql::QueryExecutor> e = sql::connectionExecutor(c);
  std::shared_ptr<sql::TableInfo> parents = std::make_shared<sql::TableInfo>(kParents, std::nullopt);
  std::shared_ptr<sql::TableInfo> children = std::make_shared<sql::TableInfo>(kChildren, std::nullopt);
  Tables() {
    e->runCustom(parents->createStatement());
    e->runCustom(children->createStatement());
    e->runInsert("INSERT INTO m__parents VALUES (1, 'one'), (2, 'two');", {});
    e->runInsert("INSERT INTO m__children (id, parent_id, flag, note) VALUES (10, 1, 0, 'a'), (11, 1, 1, 'b'),"
                 " (12, 2, 1, 'c');",
                 {});
  }
  std::vector<std::int64_t> ids(const std::vector<sql::Row>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(r.readInt("id"));
    return out;
  }
};

}  // namespace

TEST_F(Tables, CreateStatementWritesEveryDeclaration) {
  EXPECT_EQ(children->createStatement(),
            "CREATE TABLE IF NOT EXISTS \"m__children\" (\"id\" INTEGER NOT NULL, \"parent_id\" INTEGER NOT NULL "
            "REFERENCES m__parents (id), \"flag\" INTEGER NOT NULL CHECK (\"flag\" IN (0, 1)), \"note\" TEXT NULL, "
            "\"status\" TEXT NOT NULL DEFAULT 'ACTIVE', \"created\" INTEGER NOT NULL DEFAULT (unixepoch('now', "
            "'subsec') * 1000000), PRIMARY KEY (\"id\"), CONSTRAINT one_note UNIQUE (parent_id, note));");
  auto row = e->runSelect("SELECT status, created FROM m__children WHERE id = 10;")[0];
  EXPECT_EQ(row.readString("status"), "ACTIVE");
  EXPECT_GT(row.readInt("created"), 1'600'000'000'000'000);
}

TEST_F(Tables, AliasQualifiesEveryColumn) {
  EXPECT_EQ(children->aliasedName(), "m__children");
  sql::TableInfo aliased(kChildren, "x");
  EXPECT_EQ(aliased.aliasedName(), "x");
  EXPECT_EQ(aliased.actualTableName(), "m__children");
  for (const auto& col : aliased.columns()) EXPECT_EQ(col.qualified().rfind("\"x\".", 0), 0u);
  EXPECT_EQ(aliased.fromClause(), "\"m__children\" AS \"x\"");
}

TEST_F(Tables, IntegrityCheckNamesEveryFailingField) {
  // parent_id has a converter: absent, it passes the check and the engine refuses it.
  sql::ColumnValues missing = {{"note", std::monostate{}}};
  try {
    sql::validateIntegrity(*children, missing, true, "ChildrenCompanion(note: null)");
    FAIL();
  } catch (const sql::InvalidDataError& err) {
    EXPECT_STREQ(err.what(),
                 "Sorry, ChildrenCompanion(note: null) cannot be used for that because: \n"
                 "\u2022 flag: This value was required, but isn't present\n");
  }
  sql::ColumnValues nullFlag = {{"flag", std::monostate{}}};
  try {
    sql::validateIntegrity(*children, nullFlag, false, "C()");
    FAIL();
  } catch (const sql::InvalidDataError& err) {
    EXPECT_STREQ(err.what(),
                 "Sorry, C() cannot be used for that because: \n\u2022 flag: This column is not nullable and doesn't "
                 "have a default value. Null fields thus can't be inserted.\n");
  }
  EXPECT_NO_THROW(sql::validateIntegrity(*children, {}, false, "C()"));
  EXPECT_NO_THROW(sql::validateIntegrity(*children, {{"flag", std::int64_t{1}}}, true, "C()"));
}

TEST_F(Tables, InsertModesAndReplace) {
  sql::ColumnValues row = {{"id", std::int64_t{3}}, {"name", std::string("three")}};
  EXPECT_EQ(sql::insertValues(*e, *parents, row, sql::InsertMode::insert), 3);
  EXPECT_THROW(sql::insertValues(*e, *parents, row, sql::InsertMode::insert), sql::SqlError);
  EXPECT_NO_THROW(sql::insertValues(*e, *parents, row, sql::InsertMode::insertOrIgnore));
  auto back = sql::insertValuesReturning(*e, *parents, {{"id", std::int64_t{3}}, {"name", std::string("III")}},
                                         sql::InsertMode::insertOrReplace);
  EXPECT_EQ(back.readString("name"), "III");
  EXPECT_TRUE(sql::replaceRow(*e, *parents, {{"id", std::int64_t{3}}, {"name", std::string("3")}}));
  EXPECT_FALSE(sql::replaceRow(*e, *parents, {{"id", std::int64_t{99}}, {"name", std::string("x")}}));
  EXPECT_EQ(e->runSelect("SELECT name FROM m__parents WHERE id = 3;")[0].readString("name"), "3");
}

TEST_F(Tables, ManagerFiltersNavigatesAndWritesByKey) {
  sql::TableManagerCore manager(e, children);
  auto composer = manager.composer();
  // Two navigations to the same table record one join.
  std::string alias = composer.navigate("parent_id", "m__parents", "id");
  EXPECT_EQ(alias, "m__children__parent_id__m__parents__id");
  composer.navigate("parent_id", "m__parents", "id");
  EXPECT_EQ(composer.joins->size(), 1u);

  sql::ColumnFilters<std::string> parentName("\"" + alias + "\".\"name\"",
                                             [](const std::string& s) { return sql::SqlValue(s); });
  auto byParent = manager.filtered(parentName.equals("one"), *composer.joins);
  EXPECT_EQ(ids(byParent.select()), (std::vector<std::int64_t>{10, 11}));

  sql::ColumnFilters<bool> flag(composer.column("flag"), [](bool b) { return sql::SqlValue(std::int64_t{b}); });
  auto flagged = byParent.filtered(flag.equals(true), {});
  EXPECT_EQ(ids(flagged.select()), (std::vector<std::int64_t>{11}));
  EXPECT_TRUE(flagged.exists());
  EXPECT_FALSE(byParent.filtered(flag.isIn({}), {}).exists());

  // With joins, update and delete choose their rows by key through a sub-select.
  EXPECT_EQ(flagged.update({{"note", std::string("changed")}}), 1);
  EXPECT_EQ(e->runSelect("SELECT note FROM m__children WHERE id = 11;")[0].readString("note"), "changed");
  EXPECT_EQ(byParent.remove(), 2);
  EXPECT_EQ(ids(manager.select()), (std::vector<std::int64_t>{12}));

  sql::ColumnFilters<int> broken(composer.column("id"), [](int) { return sql::SqlValue(); });
  EXPECT_THROW(broken.equals(1), std::invalid_argument);
  EXPECT_EQ(sql::singleRow(manager.select()).readInt("id"), 12);
  EXPECT_THROW(sql::singleRow(manager.filtered(flag.isIn({}), {}).select()), sql::SqlError);
  EXPECT_EQ(sql::singleRowOrNull(manager.filtered(flag.isIn({}), {}).select()), nullptr);
}

using QueryStreams = veltra::platform::async::testing::LoopFixture;

// A table's columns read in their declared order find what a lookup by name finds, whatever the result's own
// order, repeated names and prefixes; a missing column is the same read error.
TEST(OrderedRowReaders, FindWhatALookupByNameFinds) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string prefix;
  };
  const std::vector<std::string> declared{"id", "name", "note"};
  const std::vector<Case> cases = {
      {"the declared order", {"id", "name", "note"}, ""},
      {"more columns after", {"id", "name", "note", "extra"}, ""},
      {"another order", {"note", "id", "name"}, ""},
      {"one swapped pair", {"id", "note", "name"}, ""},
      {"a name repeated after its place", {"id", "name", "note", "id"}, ""},
      {"a name repeated before its place", {"id", "id", "name", "note"}, ""},
      {"a later name where an earlier one belongs", {"name", "name", "note"}, ""},
      {"a column missing", {"id", "note"}, ""},
      {"prefixed", {"t.id", "t.name", "t.note"}, "t."},
      {"another table first", {"u.id", "t.id", "t.name", "t.note"}, "t."},
      {"a prefix that is a longer name's start", {"t.idx", "t.id", "t.name", "t.note"}, "t."},
      {"unprefixed names under a prefix", {"id", "name", "note"}, "t."},
      {"fewer values than names", {"id", "name", "note"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<sql::SqlValue> values;
    for (std::size_t i = 0; i < c.names.size(); ++i) values.emplace_back(static_cast<std::int64_t>(i * 10));
    if (std::string(c.what) == "fewer values than names") values.pop_back();
    sql::Row row(std::make_shared<const std::vector<std::string>>(c.names), values);
    sql::OrderedRowReader reader(row, c.prefix);
    for (const auto& name : declared) {
      const std::string full = c.prefix + name;
      if (const sql::SqlValue* want = row.find(full)) {
        EXPECT_EQ(&reader.next(name), want) << c.what << ": " << full;
      } else {
        EXPECT_THROW(reader.next(name), sql::SqlReadError) << c.what << ": " << full;
      }
    }
  }
}

TEST_F(QueryStreams, EmitsNowAndAfterEveryCommittedWriteToATableItReads) {
  auto c = sql::Connection::openInMemory();
  auto e = sql::connectionExecutor(c);
  e->runCustom("CREATE TABLE a (v); CREATE TABLE other (v);");
  std::vector<std::int64_t> seen;
  auto stream = sql::watchQuery<std::int64_t>(
      c, {"a"}, [e] { return e->runSelect("SELECT count(*) AS n FROM a;")[0].readInt("n"); });
  auto sub = stream.listen([&](std::int64_t n) { seen.push_back(n); });
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0}));

  e->runInsert("INSERT INTO a VALUES (1);", {});
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1}));

  e->runInsert("INSERT INTO other VALUES (1);", {});
  auto tx = e->beginTransaction();
  tx->runInsert("INSERT INTO a VALUES (2);", {});
  tx->runInsert("INSERT INTO a VALUES (3);", {});
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 2u) << "nothing before the commit, nothing for other tables";
  tx->commit();
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 3}));

  sub.cancel().ignore();
  e->runInsert("INSERT INTO a VALUES (4);", {});
  loop.runUntilIdle();
  EXPECT_EQ(seen.size(), 3u);
}
