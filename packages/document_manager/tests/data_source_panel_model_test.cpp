// The data-source panel's choice of a main table and its related tables over a real encrypted file (Contracts ->
// Players2 -> Clubs, and an empty table), soft-deleted tables, the order of categories and reloads that overtake
// each other.
#include "veltra/document_manager/document_setup/data_source_panel_model.h"

#include <gtest/gtest.h>

#include "../../persistence/tests/data_sources/schema_source.h"
#include "data_view_fixture.h"

namespace veltra::document_manager {
namespace {

namespace dspm_fixture = dynamic_database_manager::test_support;
namespace dspm = persistence::data_sources;

class DataSourcePanelTest : public dspm_fixture::DataViewTest {
 protected:
  std::shared_ptr<DataSourcePanelModel> model(std::optional<Tsid> main = std::nullopt, std::set<Tsid> related = {}) {
    DataSourcePanelModel::Inputs in;
    in.dataSources = {source, other};
    in.selectedDataSourceName = source->dataSourceName();
    in.mainSelected = main;
    in.relatedSelected = std::move(related);
    in.onSelectionChanged = [this](std::optional<Tsid> m, std::set<Tsid> r) { reported.push_back({m, r}); };
    in.onDataSourceChanged = [this](std::string name) { switched.push_back(name); };
    auto made = DataSourcePanelModel::create(std::move(in));
    made->onError = [this](std::string message) { errors.push_back(message); };
    run([&] { return made->reload(); });
    return made;
  }
  std::set<Tsid> listed(const DataSourcePanelModel& m) {
    std::set<Tsid> out;
    for (const auto& [category, tables] : m.listing())
      for (const auto& [id, name] : tables) out.insert(id);
    return out;
  }

  Tsid empty = newTable("Empty");
  std::shared_ptr<dspm::testing::SchemaSource> other =
      std::make_shared<dspm::testing::SchemaSource>("derivedDataSource-document_manager");
  std::vector<PanelTables> reported;
  std::vector<std::string> switched, errors;
};

TEST_F(DataSourcePanelTest, TickingAMainTableBringsItsReachableTablesAndSoftDeletedOnesCanOnlyLeave) {
  auto m = model();
  const std::set<Tsid> ours{clubs, players, contracts, empty};
  for (Tsid id : ours) EXPECT_TRUE(listed(*m).count(id)) << id.toDecimal();
  ASSERT_EQ(m->listing().size(), 1u);
  EXPECT_FALSE(m->listing()[0].first) << "the database has one group without a name";
  EXPECT_TRUE(reported.empty()) << "nothing to prune";

  // The main table, and every active table reachable from it.
  run([&] { return m->toggleTable(players); });
  const PanelTables chosen{players, {clubs, contracts}};
  EXPECT_EQ(m->selection(), chosen);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.back(), chosen);

  struct Case {
    const char* what;
    Tsid table;
    bool ticked, enabled;
  };
  const std::vector<Case> cases{{"the main table", players, true, true},
                                {"a related table", clubs, true, false},
                                {"an unrelated table", empty, false, false}};
  for (const auto& c : cases) {
    const auto f = tableItemFlags(c.table, m->selection(), m->softDeletedIds());
    EXPECT_EQ(f.selected || f.related, c.ticked) << c.what;
    EXPECT_EQ(f.enabled, c.enabled) << c.what;
  }
  EXPECT_FALSE(chipPressable(other->dataSourceName(), m->chipName(), true));
  EXPECT_TRUE(chipPressable(m->chipName(), m->chipName(), true));
  run([&] { return m->pressChip(other->dataSourceName()); });
  EXPECT_EQ(m->chipName(), source->dataSourceName()) << "another source waits for the main table to go";
  run([&] { return m->toggleTable(empty); });
  EXPECT_EQ(m->selection(), chosen) << "a disabled table does not change";

  // Clubs leaves the model: still listed, ticked and enabled until unticked, then blocked.
  ASSERT_EQ(run([&] { return service->deleteTable(clubs); }), persistence::Errors::none);
  // What the source does when its schema watch reports the change.
  source->invalidateCaches();
  run([&] { return m->reload(); });
  EXPECT_TRUE(listed(*m).count(clubs));
  EXPECT_TRUE(m->softDeletedIds().count(clubs));
  auto f = tableItemFlags(clubs, m->selection(), m->softDeletedIds());
  EXPECT_TRUE(f.related && f.enabled);
  run([&] { return m->toggleTable(clubs); });
  EXPECT_EQ(m->selection(), (PanelTables{players, {contracts}})) << "the main table stays";
  f = tableItemFlags(clubs, m->selection(), m->softDeletedIds());
  EXPECT_TRUE(f.reselectBlocked);
  EXPECT_FALSE(f.enabled);
  run([&] { return m->toggleTable(clubs); });
  EXPECT_EQ(m->selection(), (PanelTables{players, {contracts}}));
  run([&] { return m->reload(); });
  EXPECT_FALSE(listed(*m).count(clubs)) << "gone once nothing keeps it";

  // Unticking the main table takes its reachable tables with it.
  run([&] { return m->toggleTable(players); });
  EXPECT_EQ(m->selection(), PanelTables{});
  run([&] { return m->pressChip(other->dataSourceName()); });
  EXPECT_EQ(m->chipName(), other->dataSourceName());
  EXPECT_EQ(switched, std::vector<std::string>{other->dataSourceName()});
  EXPECT_TRUE(m->listing().empty()) << "the other source has nothing";
}

TEST_F(DataSourcePanelTest, ATableWithoutColumnsIsRefusedAndASelectionTheSourceLostIsPruned) {
  auto m = model();
  run([&] { return m->toggleTable(empty); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Table \"Empty\" does not have any columns. Please insert at least one column before selecting "
                       "it.");
  EXPECT_EQ(m->selection(), PanelTables{});
  EXPECT_EQ(dataSourcePanelTexts(true).noColumns("Vazia"),
            "A tabela \"Vazia\" não tem colunas. Por favor, insira pelo menos uma coluna antes de a selecionar.");

  // Ids the source does not know leave at the first reload, and the side sheet is told.
  reported.clear();
  auto pruned = model(Tsid(987654), {players, Tsid(987655)});
  EXPECT_EQ(pruned->selection(), (PanelTables{std::nullopt, {players}}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], pruned->selection());
}

// A source whose listings wait until the test answers them, in any order.
class HeldSource : public dspm::testing::SchemaSource {
 public:
  std::vector<std::shared_ptr<platform::async::Completer<dspm::CategorizedTables>>> held;
  Future<dspm::CategorizedTables> categorizedSchemaTables() override {
    held.push_back(std::make_shared<platform::async::Completer<dspm::CategorizedTables>>());
    return held.back()->future();
  }
};

TEST_F(DataSourcePanelTest, CategoriesAreOrderedAndAReloadThatWasOvertakenIsDropped) {
  auto t = [](std::int64_t id, std::string name, std::string status = dspm::kActiveStatus) -> dspm::DataSourceTablePtr {
    return dspm::testing::table(id, std::move(name), {}, status);
  };
  const dspm::CategorizedTables categories{{"beta", {t(1, "b")}},
                                           {std::nullopt, {t(2, "n")}},
                                           {"Alpha", {t(3, "A")}},
                                           {"alpha", {t(4, "a")}},
                                           {"gone", {t(5, "g", "DELETED")}}};
  const auto reloaded = panelReload(categories, {});
  std::vector<std::optional<std::string>> order;
  for (const auto& [category, tables] : reloaded.listing) order.push_back(category);
  EXPECT_EQ(order, (std::vector<std::optional<std::string>>{"Alpha", "alpha", "beta", std::nullopt}))
      << "capitals first, no name last, a category of deleted tables left out";

  auto held = std::make_shared<HeldSource>();
  DataSourcePanelModel::Inputs in;
  in.dataSources = {held};
  in.selectedDataSourceName = held->dataSourceName();
  auto m = DataSourcePanelModel::create(std::move(in));
  std::optional<Future<void>> first, second;
  {
    platform::async::Loop::Scope scope(host.loop);
    first = m->reload();
    second = m->reload();
  }
  ASSERT_EQ(held->held.size(), 2u);
  held->held[1]->complete(dspm::CategorizedTables{{std::nullopt, {t(7, "newer")}}});
  run([&] { return *second; });
  held->held[0]->complete(dspm::CategorizedTables{{std::nullopt, {t(6, "older")}}});
  run([&] { return *first; });
  ASSERT_EQ(m->listing().size(), 1u);
  ASSERT_EQ(m->listing()[0].second.size(), 1u);
  EXPECT_EQ(m->listing()[0].second[0].second, "newer");
  EXPECT_EQ(m->reloadsApplied(), 1);
  EXPECT_FALSE(m->expanded("Alpha"));
}

}  // namespace
}  // namespace veltra::document_manager
