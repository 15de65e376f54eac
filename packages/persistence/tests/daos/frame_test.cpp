// The frame of the access objects on a real encrypted file shared by two windows: named queries, writes with
// their change logs, single-row updates, and watches that follow commits of either window.

#include "veltra/persistence/database/daos/settings_manager/settings_manager_dao.h"
#include "veltra/persistence/tables/tags__tags.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::persistence::testing {
namespace {

// The frame's forms as a small access object over the tags table.
class TagsProbe : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;
  std::shared_ptr<const TagsTable> tagsTable() const { return tables().tags(); }

  Future<Tag> add(std::int64_t id, std::string name, std::string status = "ACTIVE") const {
    auto row = TagsCompanion::insert(name, name, 0xff0000, core::DateTime(std::chrono::microseconds(id * 1000)),
                                     Tsid(77));
    row.id = Tsid(id);
    row.status = std::optional<std::string>(std::move(status));
    return insertReturning(tagsTable(), std::move(row));
  }
  Query<Tag> byPrefix(std::string prefix) const {
    return selectWhere(tagsTable(), where("display_name LIKE ? ESCAPE '\\'", likePrefix(prefix)), "ORDER BY id");
  }
  Future<std::vector<Tag>> withPrefix(std::string prefix) const { return list(byPrefix(std::move(prefix))); }
  platform::async::Stream<std::vector<Tag>> watchPrefix(std::string prefix) const {
    return watchList(byPrefix(std::move(prefix)));
  }
  platform::async::Stream<std::vector<std::string>> watchNames() const {
    return watchList(query<std::string>("SELECT display_name FROM tags__tags WHERE status = 'ACTIVE' ORDER BY id", {},
                                        {"tags__tags"}, [](SqlRowRef r) { return r.readString("display_name"); }))
        .distinct();
  }
  platform::async::Stream<TableSet> changes() const { return tableChanges({"tags__tags", "tags__tags_hierarchies"}); }
  Future<Tag> paint(Condition c, std::int64_t colour) const {
    return updateSingle(tagsTable(), TagsCompanion{.colorRGB = colour}, std::move(c),
                        "Expected to update one and only one tag");
  }
  Future<std::int64_t> recolour(std::int64_t colour) const {
    return update(tagsTable(), TagsCompanion{.colorRGB = colour}, where("status = ?", "ACTIVE"));
  }
  Future<std::int64_t> softDelete(Tsid id) const { return setStatus(tagsTable(), where("id = ?", id)); }
  Future<std::vector<Tag>> drop(Tsid id) const { return removeReturning(tagsTable(), where("id = ?", id)); }
  Future<std::int64_t> upsertName(std::int64_t id, std::string name) const {
    auto row = TagsCompanion::insert(name, name, 1, core::DateTime{}, Tsid(77));
    row.id = Tsid(id);
    return insertOrUpdate(tagsTable(), std::move(row));
  }
};

class FrameTest : public DaoTest {};

TEST_F(FrameTest, WritesLeaveTheirRowsAndChangeLogsAndSingleRowUpdatesRefuseAnyOtherCount) {
  transaction<TagsProbe>([](auto dao) -> Future<void> {
    co_await dao->add(1, "alpha");
    co_await dao->add(2, "al_pha");
    co_await dao->add(3, "beta", "DELETED");
  });
  // Literal prefixes: "_" matches only itself.
  auto found = read<TagsProbe>([](auto dao) { return dao->withPrefix("al_"); });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].displayName, "al_pha");
  EXPECT_EQ(read<TagsProbe>([](auto dao) { return dao->withPrefix("%"); }).size(), 0u);

  struct Case {
    const char* name;
    Condition condition;
    bool ok;
  };
  std::vector<Case> cases{{"one row", where("id = ?", Tsid(1)), true},
                          {"no row", where("id = ?", Tsid(99)), false},
                          {"two rows", where("owner_id = ? AND status = ?", Tsid(77), "ACTIVE"), false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = changeLogs("tags__tags").size();
    if (c.ok) {
      auto row = transaction<TagsProbe>([cond = c.condition](auto dao) { return dao->paint(cond, 0x00ff00); });
      EXPECT_EQ(row.colorRGB, 0x00ff00);
      EXPECT_EQ(row.displayName, "alpha") << "only the present columns are written";
      EXPECT_EQ(changeLogs("tags__tags").size(), before + 1);
    } else {
      // In the caller's transaction: the earlier write of the same transaction is undone too.
      try {
        transaction<TagsProbe>([cond = c.condition](auto dao) -> Future<void> {
          co_await dao->recolour(5);
          co_await dao->paint(cond, 7);
        });
        ADD_FAILURE() << "no failure";
      } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Expected to update one and only one tag");
      }
      EXPECT_EQ(count("tags__tags", "color_r_g_b IN (5, 7)"), 0);
      EXPECT_EQ(changeLogs("tags__tags").size(), before);
    }
  }

  EXPECT_EQ(transaction<TagsProbe>([](auto dao) { return dao->softDelete(Tsid(2)); }), 1);
  EXPECT_EQ(count("tags__tags", "status = 'DELETED'"), 2);
  auto dropped = transaction<TagsProbe>([](auto dao) { return dao->drop(Tsid(3)); });
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].displayName, "beta");
  transaction<TagsProbe>([](auto dao) { return dao->upsertName(2, "upserted"); });
  transaction<TagsProbe>([](auto dao) { return dao->upsertName(4, "fresh"); });
  EXPECT_EQ(count("tags__tags", "id = 2 AND display_name = 'upserted' AND status = 'DELETED'"), 1)
      << "an existing key keeps its other columns";
  EXPECT_EQ(count("tags__tags"), 3);

  auto logs = changeLogs("tags__tags");
  std::vector<std::string> kinds;
  for (const auto& l : logs) kinds.push_back(l.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"INSERT", "INSERT", "INSERT", "UPDATE", "UPDATE", "DELETE", "UPDATE",
                                             "INSERT"}));
  EXPECT_EQ(logs[3].changes["color_r_g_b"]["oldValue"], 0xff0000);
  EXPECT_EQ(logs[3].changes["color_r_g_b"]["newValue"], 0x00ff00);
  for (const auto& l : logs) EXPECT_TRUE(l.transactionId.has_value()) << "stamped at the commit";
}

TEST_F(FrameTest, AWatchInOneWindowFollowsTheCommitsOfTheOtherAndNotItsRollbacks) {
  auto watched = collect<TagsProbe, std::vector<Tag>>([](auto dao) { return dao->watchPrefix("a"); }, &secondary);
  ASSERT_TRUE(pumpUntil([&] { return watched.values->size() == 1; }));
  EXPECT_TRUE(watched.values->back().empty()) << "the current result at once";

  transaction<TagsProbe>([](auto dao) { return dao->add(1, "alpha"); });
  ASSERT_TRUE(pumpUntil([&] { return !watched.values->back().empty(); }));
  EXPECT_EQ(watched.values->back().at(0).displayName, "alpha");

  auto seen = watched.values->size();
  EXPECT_THROW(transaction<TagsProbe>([](auto dao) -> Future<void> {
                 co_await dao->add(2, "another");
                 throw std::runtime_error("rolled back");
               }),
               std::runtime_error);
  settle();
  EXPECT_EQ(watched.values->size(), seen) << "a rollback emits nothing";

  // A write of the watching window itself, and of another table the query does not read.
  transaction<TagsProbe>([](auto dao) { return dao->add(3, "apex"); }, &secondary);
  ASSERT_TRUE(pumpUntil([&] { return watched.values->back().size() == 2; }));
  seen = watched.values->size();
  transaction<SettingsManagerDao>([](auto dao) { return dao->insertModuleSetting(Tsid(1), "m", "k", JsonObject()); });
  settle();
  EXPECT_EQ(watched.values->size(), seen);

  cancel(watched, &secondary);
  transaction<TagsProbe>([](auto dao) { return dao->add(4, "after"); });
  settle();
  EXPECT_EQ(watched.values->size(), seen) << "a cancelled watch stops";
  EXPECT_TRUE(watched.errors->empty());
}

TEST_F(FrameTest, DistinctWatchesEmitOnRealChangesAndTableChangesCarryNoRows) {
  auto names = collect<TagsProbe, std::vector<std::string>>([](auto dao) { return dao->watchNames(); });
  auto changes = collect<TagsProbe, TableSet>([](auto dao) { return dao->changes(); }, &secondary);
  ASSERT_TRUE(pumpUntil([&] { return names.values->size() == 1; }));
  transaction<TagsProbe>([](auto dao) { return dao->add(1, "one"); });
  ASSERT_TRUE(pumpUntil([&] { return names.values->size() == 2 && !changes.values->empty(); }));
  // A colour change re-runs the query, but the names stay the same.
  transaction<TagsProbe>([](auto dao) { return dao->recolour(9); });
  ASSERT_TRUE(pumpUntil([&] { return changes.values->size() == 2; }));
  settle();
  EXPECT_EQ(names.values->size(), 2u);
  EXPECT_EQ(names.values->back(), std::vector<std::string>{"one"});
  EXPECT_EQ(changes.values->back(), TableSet{"tags__tags"});
  cancel(names);
  cancel(changes, &secondary);
}

TEST_F(FrameTest, ModuleSettingsAreReadAndUpdatedByModuleAndKey) {
  JsonObject first(Json{{"visible", true}});
  JsonObject second(Json{{"visible", false}, {"order", 3}});
  auto stored = transaction<SettingsManagerDao>(
      [first](auto dao) { return dao->insertModuleSetting(Tsid(10), "dossier", "module_divider__tags", first); });
  EXPECT_EQ(stored.creationDate, stored.updateDate) << "one instant";

  struct Case {
    const char* name;
    std::string module, key;
    bool found;
  };
  for (const auto& c : std::vector<Case>{{"stored pair", "dossier", "module_divider__tags", true},
                                         {"other key", "dossier", "module_divider__assets", false},
                                         {"other module", "assets", "module_divider__tags", false}}) {
    SCOPED_TRACE(c.name);
    auto got = read<SettingsManagerDao>([c](auto dao) { return dao->getModuleSettingByModuleNameAndKey(c.module, c.key); });
    EXPECT_EQ(got.has_value(), c.found);
    auto updated = transaction<SettingsManagerDao>(
        [c, second](auto dao) { return dao->updateModuleSettingByModuleNameAndKey(c.module, c.key, second); });
    EXPECT_EQ(updated.has_value(), c.found);
    if (updated) {
      EXPECT_EQ(updated->value, std::optional<JsonObject>(second));
      EXPECT_EQ(updated->creationDate, stored.creationDate);
      EXPECT_EQ(updated->key, "module_divider__tags");
      EXPECT_GE(updated->updateDate, stored.updateDate);
    }
  }
  EXPECT_EQ(count("settings_manager__module_settings"), 1);
  auto logs = changeLogs("settings_manager__module_settings");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1].kind, "UPDATE");
  EXPECT_THROW(transaction<SettingsManagerDao>(
                   [first](auto dao) { return dao->insertModuleSetting(Tsid(10), "x", "y", first); }),
               SqlError);

  // Each database object has its own access objects.
  async::Loop::Scope scope(host.loop);
  auto logged = host.connections->offlineLoggingDatabase;
  auto unlogged = host.connections->offlineUnloggedDatabase;
  EXPECT_EQ(logged->accessObject<SettingsManagerDao>(), logged->accessObject<SettingsManagerDao>());
  EXPECT_NE(static_cast<void*>(logged->accessObject<SettingsManagerDao>().get()),
            static_cast<void*>(unlogged->accessObject<SettingsManagerDao>().get()));
}

}  // namespace
}  // namespace veltra::persistence::testing
