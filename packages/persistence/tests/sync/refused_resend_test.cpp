// What a device sends again after a refusal: the rows another device changed first decide only what both changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/sync_controller/refused_resend.h"

namespace veltra::persistence {
namespace {

using core::UpdateKind;

Json ids(std::initializer_list<int> values) {
  Json out = Json::array();
  for (int v : values) out.push_back(v);
  return out;
}

TEST(MergeOrderedIds, KeepsTheAcceptedOrderWithTheDevicesAdditionsWhereTheyStoodAndItsRemovals) {
  struct Case {
    const char* what;
    Json base, ours, theirs, merged;
  };
  const Case cases[] = {
      {"both appended", ids({1, 2}), ids({1, 2, 4}), ids({1, 2, 3}), ids({1, 2, 3, 4})},
      {"ours inserted in the middle, theirs appended", ids({1, 2, 3}), ids({1, 9, 2, 3}), ids({1, 2, 3, 4}),
       ids({1, 9, 2, 3, 4})},
      {"ours at the front", ids({1, 2}), ids({7, 1, 2}), ids({1, 2, 3}), ids({7, 1, 2, 3})},
      {"ours removed one, theirs reordered", ids({1, 2, 3}), ids({1, 3}), ids({3, 2, 1}), ids({3, 1})},
      {"theirs removed the one ours followed", ids({1, 2}), ids({1, 2, 5}), ids({1}), ids({1, 5})},
      {"both added the same id", ids({1}), ids({1, 2}), ids({1, 2}), ids({1, 2})},
      {"from empty on both", ids({}), ids({8}), ids({9}), ids({9, 8})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto merged = mergeOrderedIds(c.base, c.ours, c.theirs);
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged, c.merged);
  }
}

TEST(MergeOrderedIds, MergesDigestedListsAndRefusesWhatIsNoListOfIds) {
  auto wrap = [](const Json& v) { return DigestedValue::fromValue(v).toJson(); };
  auto merged = mergeOrderedIds(wrap(ids({1})), wrap(ids({1, 2})), wrap(ids({1, 3})));
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, wrap(ids({1, 3, 2}))) << "wrapped again with the merged list's own digest";
  EXPECT_FALSE(mergeOrderedIds(Json("a"), Json("b"), Json("c")));
  EXPECT_FALSE(mergeOrderedIds(ids({1}), Json::parse(R"([{"x":1}])"), ids({1})));
  EXPECT_FALSE(mergeOrderedIds(wrap(Json::object({{"x", 1}})), wrap(ids({1})), wrap(ids({1}))));
}

ChangeLog logOf(UpdateKind kind, const std::string& table, int key, Json changes,
                std::optional<std::string> version) {
  ChangeLog log;
  log.id = key;
  log.kind = kind;
  log.table = table;
  log.transactionId = platform::tsid::Tsid(42);
  log.objectPrimaryKey = Json::object({{"id", key}});
  log.changes = std::move(changes);
  log.versionHash = std::move(version);
  log.schemaVersion = 19;
  return log;
}

Json change(Json oldValue, Json newValue) { return Json::object({{"oldValue", oldValue}, {"newValue", newValue}}); }

TEST(RebaseRefusedTransaction, SendsAgainWhatNoOtherChangeDecidedAndNamesWhatLost) {
  const platform::tsid::Tsid resend(77);
  // A page whose order both changed, a new element, an element both renamed, one edited here and deleted there,
  // one deleted here and edited there, one deleted on both, one nobody else touched, and a row both changed in
  // different columns.
  std::vector<ChangeLog> refused = {
      logOf(UpdateKind::insert, "elements", 5, Json::object({{"text", change(nullptr, "new")}}), std::nullopt),
      logOf(UpdateKind::update, "pages", 1, Json::object({{"order", change(ids({1, 2}), ids({1, 2, 5}))}}), "p0"),
      logOf(UpdateKind::update, "elements", 2, Json::object({{"text", change("a", "mine")}}), "e2"),
      logOf(UpdateKind::update, "elements", 3, Json::object({{"text", change("b", "mine")}}), "e3"),
      logOf(UpdateKind::delete_, "elements", 4, Json::object({{"text", change("c", nullptr)}}), "e4"),
      logOf(UpdateKind::delete_, "elements", 6, Json::object({{"text", change("d", nullptr)}}), "e6"),
      logOf(UpdateKind::update, "elements", 7, Json::object({{"text", change("e", "mine")}}), "e7"),
      logOf(UpdateKind::update, "elements", 8,
            Json::object({{"text", change("f", "mine")}, {"x", change(1, 2)}}), "e8"),
  };
  HeldRows held;
  held[rowKey("elements", Json::object({{"id", 5}}))] = std::nullopt;
  held[rowKey("pages", Json::object({{"id", 1}}))] = HeldRow{Json::object({{"id", 1}, {"order", ids({1, 2, 9})}}), "p1"};
  held[rowKey("elements", Json::object({{"id", 2}}))] = HeldRow{Json::object({{"id", 2}, {"text", "theirs"}}), "e2b"};
  held[rowKey("elements", Json::object({{"id", 3}}))] = std::nullopt;
  held[rowKey("elements", Json::object({{"id", 4}}))] = HeldRow{Json::object({{"id", 4}, {"text", "edited"}}), "e4b"};
  held[rowKey("elements", Json::object({{"id", 6}}))] = std::nullopt;
  held[rowKey("elements", Json::object({{"id", 7}}))] = HeldRow{Json::object({{"id", 7}, {"text", "e"}}), "e7"};
  held[rowKey("elements", Json::object({{"id", 8}}))] =
      HeldRow{Json::object({{"id", 8}, {"text", "f"}, {"x", 5}}), "e8b"};

  auto out = rebaseRefusedTransaction(refused, held, resend);

  std::vector<std::string> sent;
  for (const auto& log : out.changeLogs) {
    EXPECT_EQ(log.transactionId, resend);
    sent.push_back(log.table + " " + log.objectPrimaryKey.dump() + " " + log.changes.dump() + " " +
                   log.versionHash.value_or("null"));
  }
  const std::vector<std::string> expected = {
      R"(elements {"id":5} {"text":{"oldValue":null,"newValue":"new"}} null)",
      R"(pages {"id":1} {"order":{"oldValue":[1,2,9],"newValue":[1,2,9,5]}} p1)",
      R"(elements {"id":7} {"text":{"oldValue":"e","newValue":"mine"}} e7)",
      R"(elements {"id":8} {"text":{"oldValue":"f","newValue":"mine"}} e8b)",
  };
  EXPECT_EQ(sent, expected);
  const std::vector<std::string> lost = {R"(elements {"id":2})", R"(elements {"id":3})", R"(elements {"id":4})",
                                         R"(elements {"id":8})"};
  EXPECT_EQ(out.lost, lost);
}

TEST(RebaseRefusedTransaction, ATransactionWhoseListChangeAloneRacedLosesNothing) {
  // A change log names every column of its row: those the device left as they were lose nothing to the other
  // side's change of them, and a value read back with its keys in another order is the same value.
  std::vector<ChangeLog> refused = {logOf(
      UpdateKind::update, "pages", 1,
      Json::object({{"order", change(ids({}), ids({5}))},
                    {"name", change("n", "n")},
                    {"rect", change(Json::parse(R"({"x":1,"y":2})"), Json::parse(R"({"x":3,"y":2})"))}}),
      "p0")};
  HeldRows held;
  held[rowKey("pages", Json::object({{"id", 1}}))] =
      HeldRow{Json::object({{"order", ids({6})}, {"name", "renamed"}, {"rect", Json::parse(R"({"y":2,"x":1})")}}), "p1"};
  auto out = rebaseRefusedTransaction(refused, held, platform::tsid::Tsid(9));
  EXPECT_TRUE(out.lost.empty());
  ASSERT_EQ(out.changeLogs.size(), 1u);
  EXPECT_EQ(out.changeLogs[0].changes.dump(),
            R"({"order":{"oldValue":[6],"newValue":[6,5]},"rect":{"oldValue":{"y":2,"x":1},"newValue":{"x":3,"y":2}}})");
}

TEST(RebaseRefusedTransaction, WritesAJsonColumnAsItsJsonTextAsTheChangeLogCarriesIt) {
  auto wrap = [](const Json& v) { return DigestedValue::fromValue(v).toJson(); };
  std::vector<ChangeLog> refused = {logOf(
      UpdateKind::update, "pages", 1,
      Json::object({{"order", change(Json(wrap(ids({})).dump()), Json(wrap(ids({5})).dump()))}}), "p0")};
  HeldRows held;
  held[rowKey("pages", Json::object({{"id", 1}}))] = HeldRow{Json::object({{"order", wrap(ids({6}))}}), "p1"};
  auto out = rebaseRefusedTransaction(refused, held, platform::tsid::Tsid(9));
  EXPECT_TRUE(out.lost.empty());
  ASSERT_EQ(out.changeLogs.size(), 1u);
  const auto& order = out.changeLogs[0].changes["order"];
  ASSERT_TRUE(order["oldValue"].is_string());
  ASSERT_TRUE(order["newValue"].is_string());
  EXPECT_EQ(Json::parse(order["oldValue"].get<std::string>()), wrap(ids({6})));
  EXPECT_EQ(Json::parse(order["newValue"].get<std::string>()), wrap(ids({6, 5})));
}

// An element row and its id in its list are decided once: after the re-send each element the list holds is
// stored, and each stored element of the device's is listed, whatever the list column and its stored form.
TEST(RebaseRefusedTransaction, AnElementAndItsPlaceInTheListAreDecidedTogether) {
  auto wrap = [](const Json& v) { return DigestedValue::fromValue(v).toJson(); };
  // The list column's forms: a bare list, and a stored list of identifiers ({"ids": decimal texts}, digested,
  // carried by the change log as its JSON text).
  struct Form {
    const char* what;
    std::function<Json(std::initializer_list<int>)> logged, held;
  };
  const Form forms[] = {
      {"a bare list", [](std::initializer_list<int> v) { return ids(v); },
       [](std::initializer_list<int> v) { return ids(v); }},
      {"a stored list of identifiers",
       [wrap](std::initializer_list<int> v) {
         Json texts = Json::array();
         for (int id : v) texts.push_back(std::to_string(id));
         return Json(wrap(Json::object({{"ids", texts}})).dump());
       },
       [wrap](std::initializer_list<int> v) {
         Json texts = Json::array();
         for (int id : v) texts.push_back(std::to_string(id));
         return wrap(Json::object({{"ids", texts}}));
       }},
  };
  // The lists' columns as the table descriptions name them, each holding ids of rows of another table.
  struct Column {
    const char* table;
    const char* column;
    const char* rows;
  };
  const Column columns[] = {
      {"document_manager__free_containers", "ordered_ids", "document_manager__free_doc_elements"},
      {"document_manager__form_documents", "tables_ids", "document_manager__free_containers"},
      {"document_manager__free_doc_data_sources", "tables_ids", "dynamic_database__dynamic_tables"},
      {"dynamic_database__dynamic_table_data_views", "columns", "dynamic_database__dynamic_columns"},
  };
  struct Case {
    const char* what;
    // The refused transaction: logs on the list's row (1) and on element rows, in order.
    std::function<std::vector<ChangeLog>(const Form&, const Column&)> refused;
    std::function<HeldRows(const Form&, const Column&)> held;
    std::optional<std::vector<int>> list;  // the list as re-sent; none when the list goes not again
    std::vector<int> insertsResent;
    std::vector<int> rowsLost;  // element rows; 0 for the list's row
  };
  auto listLog = [](const Column& c, Json oldValue, Json newValue, const char* version) {
    return logOf(UpdateKind::update, c.table, 1, Json::object({{c.column, change(oldValue, newValue)}}), version);
  };
  auto heldList = [](const Column& c, Json value, const char* version) {
    return HeldRow{Json::object({{"id", 1}, {c.column, value}}), version};
  };
  auto element = [](const Column& c, int id) { return rowKey(c.rows, Json::object({{"id", id}})); };
  auto listRow = [](const Column& c) { return rowKey(c.table, Json::object({{"id", 1}})); };
  const Case cases[] = {
      {"both added one: the list written twice here (the removal of the victim, then the new one) is one change",
       [&](const Form& f, const Column& c) {
         return std::vector<ChangeLog>{
             logOf(UpdateKind::insert, c.rows, 5, Json::object({{"text", change(nullptr, "new")}}), std::nullopt),
             listLog(c, f.logged({1, 2}), f.logged({1}), "l0"), listLog(c, f.logged({1}), f.logged({1, 5}), "l0b")};
       },
       [&](const Form& f, const Column& c) {
         HeldRows h;
         h[listRow(c)] = heldList(c, f.held({1, 2, 9}), "l1");
         h[element(c, 5)] = std::nullopt;
         return h;
       },
       std::vector<int>{1, 9, 5}, {5}, {}},
      {"deleted here, edited there: the row stays and so does its id, beside both additions",
       [&](const Form& f, const Column& c) {
         return std::vector<ChangeLog>{
             logOf(UpdateKind::delete_, c.rows, 3, Json::object({{"text", change("v", nullptr)}}), "e3"),
             listLog(c, f.logged({1, 3}), f.logged({1}), "l0"),
             logOf(UpdateKind::insert, c.rows, 5, Json::object({{"text", change(nullptr, "new")}}), std::nullopt),
             listLog(c, f.logged({1}), f.logged({1, 5}), "l0b")};
       },
       [&](const Form& f, const Column& c) {
         HeldRows h;
         h[element(c, 3)] = HeldRow{Json::object({{"id", 3}, {"text", "edited"}}), "e3b"};
         h[listRow(c)] = heldList(c, f.held({1, 3, 9}), "l1");
         h[element(c, 5)] = std::nullopt;
         return h;
       },
       std::vector<int>{1, 5, 3, 9}, {5}, {3}},
      {"deleted here, edited there, the list changed only here: the id is not taken out",
       [&](const Form& f, const Column& c) {
         return std::vector<ChangeLog>{
             logOf(UpdateKind::delete_, c.rows, 3, Json::object({{"text", change("v", nullptr)}}), "e3"),
             listLog(c, f.logged({1, 3}), f.logged({1}), "l0")};
       },
       [&](const Form& f, const Column& c) {
         HeldRows h;
         h[element(c, 3)] = HeldRow{Json::object({{"id", 3}, {"text", "edited"}}), "e3b"};
         h[listRow(c)] = heldList(c, f.held({1, 3}), "l0");
         return h;
       },
       std::nullopt, {}, {3}},
      {"moved here into the list, deleted there: the id is not put back",
       [&](const Form& f, const Column& c) {
         return std::vector<ChangeLog>{
             logOf(UpdateKind::update, c.rows, 3, Json::object({{"parent", change(7, 1)}}), "e3"),
             listLog(c, f.logged({1}), f.logged({1, 3}), "l0")};
       },
       [&](const Form& f, const Column& c) {
         HeldRows h;
         h[element(c, 3)] = std::nullopt;
         h[listRow(c)] = heldList(c, f.held({1}), "l0");
         return h;
       },
       std::nullopt, {}, {3}},
      {"added here to a list whose row is deleted there: the new row goes with it",
       [&](const Form& f, const Column& c) {
         return std::vector<ChangeLog>{
             logOf(UpdateKind::insert, c.rows, 5, Json::object({{"text", change(nullptr, "new")}}), std::nullopt),
             listLog(c, f.logged({1}), f.logged({1, 5}), "l0")};
       },
       [&](const Form&, const Column& c) {
         HeldRows h;
         h[element(c, 5)] = std::nullopt;
         h[listRow(c)] = std::nullopt;
         return h;
       },
       std::nullopt, {}, {5, 0}},
  };
  for (const auto& form : forms) {
    for (const auto& column : columns) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + "; " + column.table + "." + column.column + " as " + form.what);
        auto out = rebaseRefusedTransaction(c.refused(form, column), c.held(form, column), platform::tsid::Tsid(9));
        std::optional<Json> list;
        std::vector<int> inserted;
        for (const auto& log : out.changeLogs) {
          if (log.table == column.table) {
            ASSERT_FALSE(list) << "the list's row goes once";
            ASSERT_TRUE(log.changes.contains(column.column));
            list = log.changes[column.column]["newValue"];
          } else if (log.kind == UpdateKind::insert) {
            inserted.push_back(log.objectPrimaryKey["id"].get<int>());
          }
        }
        if (c.list) {
          ASSERT_TRUE(list) << "the list goes again";
          auto expected = form.logged({});
          Json want = Json::array();
          for (int id : *c.list) want.push_back(id);
          if (expected.is_string()) {
            Json texts = Json::array();
            for (int id : *c.list) texts.push_back(std::to_string(id));
            want = wrap(Json::object({{"ids", texts}}));
            EXPECT_EQ(Json::parse(list->get<std::string>()), want) << "in the form the change log has";
          } else {
            EXPECT_EQ(*list, want);
          }
        } else {
          EXPECT_FALSE(list) << (list ? list->dump() : "");
        }
        EXPECT_EQ(inserted, c.insertsResent);
        std::vector<std::string> lost;
        for (int id : c.rowsLost) lost.push_back(id ? element(column, id) : listRow(column));
        std::sort(lost.begin(), lost.end());
        auto named = out.lost;
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, lost);
      }
    }
  }
}

TEST(RebaseRefusedTransaction, AChangeOfARowAnEarlierReSendInsertsFollowsIt) {
  // Made offline: the element's insert in one transaction, its edit in the next. The first was refused for its
  // list and sent again; the edit, refused because the backend did not hold the element yet, goes after it.
  std::vector<ChangeLog> refused = {
      logOf(UpdateKind::update, "elements", 5, Json::object({{"text", change("new", "typed")}}), "e5")};
  HeldRows held;
  held[rowKey("elements", Json::object({{"id", 5}}))] = std::nullopt;
  auto out = rebaseRefusedTransaction(refused, held, platform::tsid::Tsid(9), {rowKey("elements", Json::object({{"id", 5}}))});
  EXPECT_TRUE(out.lost.empty());
  ASSERT_EQ(out.changeLogs.size(), 1u);
  EXPECT_EQ(out.changeLogs[0].versionHash, "e5") << "against the row as the earlier re-send makes it";
  // Without it the edit lost to a delete.
  out = rebaseRefusedTransaction(refused, held, platform::tsid::Tsid(9));
  EXPECT_TRUE(out.changeLogs.empty());
  EXPECT_EQ(out.lost, std::vector<std::string>{rowKey("elements", Json::object({{"id", 5}}))});
}

TEST(SentTransactions, KeepsEachTransactionsLogsOnceUntilTaken) {
  SentTransactions sent;
  auto a = logOf(UpdateKind::insert, "t", 1, Json::object(), std::nullopt);
  auto b = logOf(UpdateKind::insert, "t", 2, Json::object(), std::nullopt);
  // Same identifier, other content: a different log, kept beside the first.
  auto aChanged = logOf(UpdateKind::insert, "t", 1, Json::object({{"name", {{"newValue", "x"}}}}), std::nullopt);
  sent.keep({a, b, b});
  sent.keep({a, aChanged});  // a page sent again, with one log more
  auto taken = sent.take(platform::tsid::Tsid(42));
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->size(), 3u);
  EXPECT_EQ((*taken)[0], a);
  EXPECT_EQ((*taken)[1], b);
  EXPECT_EQ((*taken)[2], aChanged);
  EXPECT_FALSE(sent.take(platform::tsid::Tsid(42)));
  for (int i = 0; i < 300; ++i) {
    auto log = a;
    log.transactionId = platform::tsid::Tsid(1000 + i);
    sent.keep({log});
  }
  EXPECT_EQ(sent.size(), 256u) << "only the latest are kept";
  EXPECT_FALSE(sent.take(platform::tsid::Tsid(1000)));
  EXPECT_TRUE(sent.take(platform::tsid::Tsid(1299)));
}

}  // namespace
}  // namespace veltra::persistence
