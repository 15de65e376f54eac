// Change logging at commit: version hashes, stamping, discarding, and what reaches the synchronisation.

#include <nlohmann/json.hpp>

#include "db_test_support.h"

namespace veltra::persistence::testing {
namespace {

using nlohmann::json;


TEST(ChangesHashTest, ValuesEnterTheDigestByTheirTextInKeyOrderWithoutTransient) {
  struct Case {
    json value;
    std::string text;
  };
  std::vector<Case> cases = {
      {json(nullptr), "null"},  {json(3.0), "3"},        {json(-2.0), "-2"},       {json(1.5), "1.5"},
      {json(0.1), "0.1"},       {json(true), "true"},    {json("abc"), "abc"},     {json(""), ""},
      {json(42), "42"},         {json(-7), "-7"},        {json::parse("[1, \"a\", 2.5]"), "[1, a, 2.5]"},
      {json::parse(R"({"k": "v", "n": null})"), "{k: v, n: null}"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(ChangesHash::changeValueText(c.value), c.text);
  }
  std::map<std::string, json> row{{"name", "x"}, {"id", 12}, {"transient", "skipped"}, {"amount", 2.0}};
  EXPECT_EQ(ChangesHash::calculateChangesHash(row), sha1("212x"));
}

// The hash read straight off the text must equal the one from the full parse, for every form the engine writes
// and for every form it could meet; what the full parse refuses is refused with the same error.
TEST(ChangesHashTest, ReadingTheTextAgreesWithTheFullParse) {
  auto isJsonb = [](const std::string& column) { return column == "payload"; };
  auto change = [](const std::string& old) { return R"({"oldValue":)" + old + R"(,"newValue":1})"; };
  std::vector<std::string> olds = {
      "null", "true", "false", "0", "-0", "7", "-12", "9223372036854775807", "-9223372036854775808",
      "9223372036854775808", "18446744073709551615", "123456789012345678901234", "1.5", "-2.0", "0.1", "2.50",
      "1e21", "1E+2", "1.0e-7", "-0.0", "1e400", "1e-400", "5e-324", "3.141592653589793", R"("")", R"("abc")",
      R"("caf\u00e9")", R"("\ud83d\ude00")", "\"\xc3\xa7\xc3\xa3\xe2\x82\xac\xf0\x9f\x98\x80\"",
      R"("q\"uote\\back\/slash\n\t\r\b\f")", R"("{\"digest\":\"d\",\"value\":1}")", "[1,\"a\",2.5]",
      R"({"k":"v","n":null})", "[]", "{}",
      // A JSON column's stored form, its digest standing for it, and the forms only the full parse reads.
      R"({"digest":"d1","value":{"a":[1,2]}})", R"({ "value" : null , "digest" : "d2" })",
      R"({"digest":"x","value":1,"digest":"y"})", R"({"digest":1,"value":2})", R"({"digest":"e\"sc","value":1})",
      R"({"digest":"d"})", R"({"value":1})", R"({"digest":"d","value":})", R"({"digest":"d","value":1,})",
      R"({"digest":"d","value":[1,{"z":"\u0041"}],"other":true})", R"({"digest":null,"value":1})",
      // The same kept as JSON text.
      R"("{\"digest\":\"d3\",\"value\":{}}")", R"(" { \"value\" : [1] , \"digest\" : \"d4\" } ")",
      R"("{\"digest\":\"d\",\"value\":1} x")", R"("{\"digest\":\"d\"}")", R"("{\"digest\":\"a\\\"b\",\"value\":1}")",
      R"("{\"value\":1,\"digest\":\"p\",\"digest\":\"q\"}")", R"("{\"digest\":\"d\",\"value\":tru}")",
  };
  std::vector<std::string> texts;
  for (const auto& old : olds) {
    texts.push_back("{" R"("name":)" + change(old) + "}");
    texts.push_back("{" R"("payload":)" + change(old) + R"(,"id":)" + change("3") + "}");
  }
  std::vector<std::string> more = {
      "{}", " { } ", R"({"b":{"oldValue":"x","newValue":null},"a":{"oldValue":2,"newValue":[1,{"z":"\u0041"}]}})",
      R"({ "a" : { "newValue" : "n" , "oldValue" : 1 } , "transient" : { "oldValue" : "t" } })",
      R"({"a":{"oldValue":1},"a":{"oldValue":2}})", R"({"a":{"oldValue":1,"oldValue":null}})",
      R"({"a":5,"b":"text","c":null,"d":[1,2],"e":{"newValue":3}})", R"({"a":{}})",
      "\xef\xbb\xbf{\"a\":{\"oldValue\":1}}", R"({"id":{"oldValue":1,"newValue":2},"zz":{"oldValue":"\u0000"}})",
      // What the full parse refuses.
      "", "not json", "[1]", "42", R"({"a":)", R"({"a":{"oldValue":1})", R"({"a":{"oldValue":1}} x)",
      R"({"a":{"oldValue":01}})", R"({"a":{"oldValue":1.}})", R"({"a":{"oldValue":"\x"}})",
      "{\"a\":{\"oldValue\":\"tab\tin text\"}}", "{\"a\":{\"oldValue\":\"bad \xff\xfe\"}}",
      "{\"a\":{\"newValue\":\"bad \xc3\"}}", R"({"a":{"oldValue":"\ud800"}})", R"({"a":{"oldValue":tru}})",
      R"({"payload":{"oldValue":"not json"}})", R"({a:1})", R"({"a":{"oldValue":1,}})",
  };
  texts.insert(texts.end(), more.begin(), more.end());
  // Escaped column names; and many decoded and rewritten old values in one log, so that what the reading keeps
  // aside is moved while it grows.
  texts.push_back(R"({"na\"me":{"oldValue":"x"},"a\/b":{"oldValue":1},"c":{"oldValue":"y"}})");
  texts.push_back(R"({"transien\u0074":{"oldValue":"t"},"b":{"oldValue":2}})");
  std::string wide = "{";
  for (int i = 0; i < 60; ++i) {
    if (i) wide += ",";
    std::string value = i % 3 == 0 ? R"("line\n)" + std::string(40 + i, 'v') + R"(\tend")"
                        : i % 3 == 1 ? std::to_string(i) + ".5e1"
                                     : "-" + std::to_string(i);
    wide += "\"c" + std::to_string(59 - i) + "\":" + change(value);
  }
  texts.push_back(wide + "}");
  auto outcome = [&](auto hash, const std::string& text) {
    try {
      return "hash " + hash("test__t", text, isJsonb);
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    std::string parsed = outcome(versionHashOfParsedChanges, text);
    EXPECT_EQ(outcome(versionHashOfChanges, text), parsed);
  }
  // The digest itself, not only the agreement: old values in key order, nulls by their text.
  EXPECT_EQ(versionHashOfChanges("t", R"({"name":{"oldValue":"b"},"id":{"oldValue":-0},"x":{"oldValue":2.0}})",
                                 isJsonb),
            sha1("0b2"));
}

class ChangeLoggingTest : public ::testing::Test {
 protected:
  ChangeLoggingTest() {
    async::testing::failOnUnhandledErrors();
    host.connections->setSessionCredentials(host.credentials->value);
    inWindow(host, all(), [&] { return host.connections->createDatabaseConnection(DatabaseMode::offline); });
  }
  ~ChangeLoggingTest() override { async::Zone::setRootErrorHandler({}); }
  std::vector<Window*> all() { return {&host}; }

  SqlRows logs() {
    return inWindow(host, all(), [&] {
      return host.unlogged->select<SqlRows>([](auto db) {
        return db->select("SELECT id, transaction_id, version_hash, kind FROM persistence__change_logs ORDER BY id");
      });
    });
  }
  template <class F>
  void logged(F body) {
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> action = body;
    inWindow(host, all(), [&] { return host.logged->transaction<void>(action); });
  }
  template <class F>
  void unlogged(F body) {
    std::function<Future<void>(std::shared_ptr<DatabaseHandle>)> action = body;
    inWindow(host, all(), [&] { return host.unlogged->transaction<void>(action); });
  }

  TempDir dir;
  TestWindow host{dir.path(), false};
};

// Rows written by the engine's triggers, with values of every kind: each stamped hash equals the full parse's.
TEST_F(ChangeLoggingTest, StampedHashesAgreeWithTheFullParseForEngineWrittenChanges) {
  std::vector<std::string> names = {"plain", "", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "quote \" and \\",
                                    "line\nbreak\ttab", "\x01 control", "{\"looks\":\"like json\"}", "1.5"};
  std::vector<std::string> payloads = {"null", R"({"digest":"d1","value":[1,2]})", R"({"plain":true,"n":1.25})",
                                       "[1,\"two\",3.5e10]", "-4"};
  logged([&](auto db) -> Future<void> {
    std::int64_t id = 0;
    for (const auto& name : names) {
      for (const auto& payload : payloads) {
        ++id;
        co_await db->insert("INSERT INTO test__items (id, name, payload) VALUES (?, ?, jsonb(?))",
                            sqlArgs(id, name, payload));
      }
    }
  });
  logged([](auto db) -> Future<void> {
    co_await db->update("UPDATE test__items SET name = name || '!', payload = NULL");
    co_await db->remove("DELETE FROM test__items WHERE id % 3 = 0");
  });
  auto rows = inWindow(host, all(), [&] {
    return host.unlogged->select<SqlRows>([](auto db) {
      return db->select("SELECT changes, version_hash FROM persistence__change_logs ORDER BY id");
    });
  });
  std::size_t expected = names.size() * payloads.size();
  ASSERT_EQ(rows.size(), 2 * expected + expected / 3);
  auto isJsonb = [](const std::string& column) { return column == "payload"; };
  for (const auto& row : rows.rows) {
    auto changes = *row.text("changes");
    SCOPED_TRACE(changes);
    EXPECT_EQ(*row.text("version_hash"), versionHashOfParsedChanges("test__items", changes, isJsonb));
  }
}

TEST_F(ChangeLoggingTest, JsonColumnsContributeTheirDigestOrTheirPlainValue) {
  logged([](auto db) -> Future<void> {
    co_await db->insert("INSERT INTO test__items (id, name, payload) VALUES (?, ?, jsonb(?))",
                        sqlArgs(std::int64_t(1), std::string("a"), std::string(R"({"digest":"d1","value":[1,2]})")));
    co_await db->insert("INSERT INTO test__items (id, name, payload) VALUES (?, ?, jsonb(?))",
                        sqlArgs(std::int64_t(2), std::string("b"), std::string(R"({"plain":true})")));
  });
  logged([](auto db) -> Future<void> {
    co_await db->update("UPDATE test__items SET name = ? WHERE id IN (1, 2)", sqlArgs(std::string("z")));
  });
  auto rows = logs();
  ASSERT_EQ(rows.size(), 4u);
  // Old values in key order: id, name, parent_id, payload.
  EXPECT_EQ(*rows.rows[2].text("version_hash"), sha1("1anulld1"));
  EXPECT_EQ(*rows.rows[3].text("version_hash"), sha1("2bnull{plain: true}"));
}

TEST_F(ChangeLoggingTest, UntaggedLogsAreStampedOrDiscardedAtTheOutermostCommitOnly) {
  // A change log left untagged by a connection without these interceptors is stamped by the next logged commit.
  inWindow(host, all(), [&] {
    return host.connections->offlineDatabase->insert("INSERT INTO test__items (id, name) VALUES (?, ?)",
                                                     sqlArgs(std::int64_t(1), std::string("raw")));
  });
  logged([](auto db) -> Future<void> {
    co_await db->insert("INSERT INTO test__items (id, name) VALUES (?, ?)", sqlArgs(std::int64_t(2), std::string("x")));
  });
  auto rows = logs();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(host.intake->received.size(), 1u);
  for (auto& r : rows.rows) EXPECT_EQ(asInt(*r.find("transaction_id")), host.intake->received[0].toLong());

  // A transaction that writes only a table without triggers hands nothing on.
  logged([](auto db) -> Future<void> {
    co_await db->insert("INSERT INTO test__unlogged (id, v) VALUES (?, ?)", sqlArgs(std::int64_t(1), std::string("v")));
  });
  EXPECT_EQ(host.intake->received.size(), 1u);

  // Unlogged commits leave no untagged change log behind, nested or not.
  unlogged([](auto db) -> Future<void> {
    co_await db->insert("INSERT INTO test__items (id, name) VALUES (?, ?)", sqlArgs(std::int64_t(3), std::string("u")));
    std::function<Future<void>()> nested = [db]() {
      return db->update("UPDATE test__items SET name = ? WHERE id = ?", sqlArgs(std::string("v"), std::int64_t(3)))
          .then([](std::int64_t) {});
    };
    co_await db->template transaction<void>(std::move(nested));
  });
  EXPECT_EQ(logs().size(), 2u);
  EXPECT_EQ(host.intake->received.size(), 1u);
}

TEST_F(ChangeLoggingTest, AFailingHashFailsTheCommitAndNothingIsHandedOn) {
  struct Refused : std::runtime_error {
    Refused() : std::runtime_error("refused") {}
  };
  // A change log whose changes are not a JSON object cannot be hashed.
  EXPECT_ANY_THROW(logged([](auto db) -> Future<void> {
    co_await db->insert("INSERT INTO test__items (id, name) VALUES (?, ?)", sqlArgs(std::int64_t(1), std::string("x")));
    co_await db->insert(
        "INSERT INTO persistence__change_logs (kind, \"table\", changes, object_primary_key, schema_version) VALUES "
        "('INSERT', 'test__items', '[1]', '{}', 19)");
  }));
  EXPECT_TRUE(host.intake->received.empty());
  EXPECT_EQ(logs().size(), 0u);
  EXPECT_EQ(inWindow(host, all(), [&] {
              return host.unlogged->select<SqlRows>([](auto db) { return db->select("SELECT id FROM test__items"); });
            }).size(),
            0u);
}

TEST_F(ChangeLoggingTest, TextThatIsNotUtf8FailsTheCommitNamingTheTableAndColumn) {
  try {
    logged([](auto db) -> Future<void> {
      co_await db->insert("INSERT INTO test__items (id, name) VALUES (?, ?)",
                          sqlArgs(std::int64_t(1), std::string("bad \xff\xfe text")));
    });
    ADD_FAILURE() << "the commit succeeded";
  } catch (const platform::sql::SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("test__items.name"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
  }
  // Rolled back whole: neither the row nor its change log is there.
  EXPECT_EQ(logs().size(), 0u);
  EXPECT_TRUE(host.intake->received.empty());
  EXPECT_EQ(inWindow(host, all(), [&] {
              return host.unlogged->select<SqlRows>([](auto db) { return db->select("SELECT id FROM test__items"); });
            }).size(),
            0u);
}

TEST(QueryUnlogInterceptorTest, TheLogShowsTheShapeOfAStatementNeverItsValues) {
  auto text = QueryUnlogInterceptor::describe("UPDATE t SET secret = ? WHERE id = ?",
                                              sqlArgs(std::string("hunter2"), std::int64_t(991)));
  EXPECT_EQ(text, "UPDATE t SET secret = ? WHERE id = ? with [?, ?]");
}

}  // namespace
}  // namespace veltra::persistence::testing
