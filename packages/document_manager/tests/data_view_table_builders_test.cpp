// Tables built from a live view over user-defined tables (Contracts -> Players -> Clubs) on a real file: their
// shape and height by listing, the internal column ids kept across rebuilds through the stored identity, headers
// the user renamed kept, and one table per selected source table stacked in one relation group.

#include <gtest/gtest.h>

#include "template_format_live_view_fixture.h"

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/free_document/utils/reconstruct_table.h"

namespace veltra::document_manager {
namespace {

using namespace live_testing;

class DataViewTableBuildersTest : public LiveViewEditorTest {
 protected:
  DataViewTableBuildersTest() {
    view = run([&] {
      return source->createDataView({}, {playerName, goalsColumn, clubName, termColumn}, documentCoordinate, "Doc",
                                    false);
    });
  }
  ~DataViewTableBuildersTest() override {
    if (view) view->close();
  }
  DMDataView dmOver(std::vector<std::pair<Tsid, std::vector<Tsid>>> selection) {
    DMDataView dm;
    dm.id = Tsid(30);
    dm.dmDataSourceId = kLvSource;
    for (auto& [table, columns] : selection) dm.selectedColumns.put(table, columns);
    return dm;
  }
  TableElement table(const DMDataView& dm, std::optional<Tsid> sourceTable, TableFromDataViewOptions options,
                     Rect rect = Rect::fromLTWH(10, 20, 0, 0)) {
    NewTsid ids = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
    return run([&] {
      return createTableInTemplateFromDataView(kLvRoot, view, dm, 0, {players, clubs, contracts}, rect, ids, ids,
                                               sourceTable, options);
    });
  }
  std::vector<TableElement> tables(const DMDataView& dm) {
    NewTsid ids = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
    return run([&] {
      return createTablesInTemplateFromDataView(kLvRoot, view, dm, 0, {players, clubs, contracts}, false,
                                                Rect::fromLTWH(10, 20, 600, 0), 7, ids, ids);
    });
  }
  static std::string headerText(const TableElement& t, Tsid column) {
    return extractStoredDeltaPlainText(t.headersMap.find(column)->get()->configs.quillController, "header").value_or("");
  }
  lvds::DataViewPtr view;
};

TEST_F(DataViewTableBuildersTest, TheListingDecidesTheRowsBuiltAndTheHeightIsMeasured) {
  struct Case {
    const char* what;
    std::optional<TableListing> listing;
    std::size_t rows;
    TableListing shown;
  };
  const Case cases[] = {
      {"dynamic: one row more than shown", TableListing::dynamic, 6, TableListing::dynamic},
      {"manual: as many as shown", TableListing::manual, 5, TableListing::manual},
      {"no listing: as manual, listed dynamic", std::nullopt, 5, TableListing::dynamic},
  };
  const DMDataView dm = dmOver({{players, {playerName, goalsColumn}}});
  for (const auto& c : cases) {
    TableFromDataViewOptions o;
    o.tableListing = c.listing;
    const TableElement t = table(dm, players, o);
    EXPECT_EQ(t.rows.size(), c.rows) << c.what;
    EXPECT_EQ(t.listing, c.shown) << c.what;
    // The header's 30 and five rows of 30; two columns of 300.
    EXPECT_EQ(t.rect, Rect::fromLTWH(10, 20, 600, 180)) << c.what;
    EXPECT_EQ(t.maxNumberOfVisibleRows, std::optional<std::int64_t>(5)) << c.what;
    EXPECT_EQ(t.sourceTableId, std::optional<Tsid>(players)) << c.what;
  }
  // Over several tables with no source table there is no governing table.
  const TableElement loose = table(dmOver({{players, {playerName}}, {clubs, {clubName}}}), std::nullopt, {});
  EXPECT_EQ(loose.readOnlyReason, std::optional<ReadOnlyReason>(ReadOnlyReason::missingTable));
  EXPECT_TRUE(loose.configs.readOnly);
}

TEST_F(DataViewTableBuildersTest, ARebuiltTableKeepsItsColumnIdsAndTheHeadersTheUserRenamed) {
  const DMDataView two = dmOver({{players, {playerName, goalsColumn}}});
  TableFromDataViewOptions first;
  first.tableId = Tsid(900);
  first.tableListing = TableListing::dynamic;
  const TableElement built = table(two, players, first);
  const Tsid nameId = built.dmColumnIdByDataViewColumnId->at(playerName);
  const Tsid goalsId = built.dmColumnIdByDataViewColumnId->at(goalsColumn);

  auto again = [&](const TableElement& old, const DMDataView& dm) {
    TableFromDataViewOptions o;
    o.tableId = old.id;
    o.tableListing = old.listing;
    o.metadata = old.metadata;
    std::map<Tsid, CellElement> headers;
    for (std::size_t i = 0; i < old.headersMap.size(); ++i)
      headers.emplace(old.headersMap.keys()[i], *old.headersMap.values()[i]);
    o.currentHeaders = headers;
    std::map<Tsid, double> widths(old.headersWidths.begin(), old.headersWidths.end());
    o.headersWidths = widths;
    return table(dm, players, o, old.rect);
  };
  // The user renamed the goals header.
  TableElement renamed = built;
  CellElement goalsHeader = *renamed.headersMap.find(goalsId)->get();
  goalsHeader = goalsHeader.copyWith({.overridden = true});
  goalsHeader = goalsHeader.updateConfigs(ConfigChanges{.quillController = quillInitialConfigs("Scored")});
  renamed.headersMap.put(goalsId, Shared<CellElement>(goalsHeader));

  const TableElement same = again(renamed, two);
  EXPECT_EQ(same.id, Tsid(900));
  EXPECT_EQ(same.columns, (std::vector<Tsid>{nameId, goalsId}));
  EXPECT_EQ(headerText(same, goalsId), "Scored");
  EXPECT_EQ(headerText(same, nameId), "player");

  // The goals column leaves: the name keeps its id; when it comes back later it takes its old id again.
  const TableElement one = again(same, dmOver({{players, {playerName}}}));
  EXPECT_EQ(one.columns, std::vector<Tsid>{nameId});
  const TableElement back = again(one, dmOver({{players, {playerName, goalsColumn}}, {clubs, {clubName}}}));
  ASSERT_EQ(back.columns.size(), 2u) << "only the source table's columns";
  EXPECT_EQ(back.columns[0], nameId);
  EXPECT_EQ(back.columns[1], goalsId);
  EXPECT_EQ(back.rect.width(), one.rect.width()) << "the table keeps its width, the columns share it";
}

// A table over a view of one table other than the data source's main one (clubs, reached from players), rebuilt in
// a template and in an instance, reads as it is: neither deleted nor cut off.
TEST_F(DataViewTableBuildersTest, ARebuiltTableOverOneRelatedTableReadsAsItIs) {
  auto clubsView = run([&] { return source->createDataView({}, {clubName}, documentCoordinate, "Doc", false); });
  const DMDataView dm = dmOver({{clubs, {clubName}}});
  NewTsid ids = [this] { return Future<Tsid>::value(Tsid(nextId++)); };
  TableFromDataViewOptions o;
  o.tableListing = TableListing::dynamic;
  const TableElement built = run([&] {
    return createTableInTemplateFromDataView(kLvRoot, clubsView, dm, 0, {players, clubs, contracts},
                                             Rect::fromLTWH(10, 20, 0, 0), ids, ids, clubs, o);
  });
  ASSERT_EQ(built.readOnlyReason, std::nullopt);
  for (auto type : {FreeDocumentArtifactType::template_, FreeDocumentArtifactType::instance}) {
    SCOPED_TRACE(static_cast<int>(type));
    const TableElement rebuilt = run([&] { return reconstructTable(clubsView, dm, players, built, ids, ids, type); });
    EXPECT_EQ(rebuilt.readOnlyReason, std::nullopt);
    EXPECT_FALSE(rebuilt.configs.readOnly);
  }
  clubsView->close();
}

TEST_F(DataViewTableBuildersTest, OneTablePerSelectedTableStacksInOneGroupLeavingNoGapForTablesWithoutColumns) {
  struct Case {
    const char* what;
    std::vector<std::pair<Tsid, std::vector<Tsid>>> selection;
    std::vector<Tsid> sources;
    bool grouped;
  };
  const Case cases[] = {
      {"one table: no group", {{players, {playerName, goalsColumn}}}, {players}, false},
      {"three tables", {{players, {playerName}}, {clubs, {clubName}}, {contracts, {termColumn}}},
       {players, clubs, contracts}, true},
      {"a table without a known column is left out",
       {{players, {playerName}}, {Tsid(999), {Tsid(998)}}, {clubs, {clubName}}}, {players, clubs}, true},
  };
  for (const auto& c : cases) {
    const auto built = tables(dmOver(c.selection));
    ASSERT_EQ(built.size(), c.sources.size()) << c.what;
    for (std::size_t i = 0; i < built.size(); ++i) {
      EXPECT_EQ(built[i].sourceTableId, std::optional<Tsid>(c.sources[i])) << c.what;
      EXPECT_EQ(built[i].rect.left, 10) << c.what;
      EXPECT_EQ(built[i].rect.width(), 600) << c.what;
      EXPECT_EQ(built[i].rows.size(), 5u) << c.what;
      EXPECT_EQ(built[i].relationGroupId.has_value(), c.grouped) << c.what;
      EXPECT_EQ(built[i].relationIndicatorColorIndex, c.grouped ? std::optional<std::int64_t>(7) : std::nullopt)
          << c.what;
      if (i == 0) {
        EXPECT_EQ(built[i].rect.top, 20) << c.what;
        continue;
      }
      EXPECT_EQ(built[i].relationGroupId, built[0].relationGroupId) << c.what;
      EXPECT_EQ(built[i].rect.top, built[i - 1].rect.bottom + 50) << c.what;
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager
