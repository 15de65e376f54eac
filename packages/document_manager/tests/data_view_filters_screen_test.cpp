// What the filter dialog's screens show without a window: the grouping of the offered tables with their labels and
// order, the active-filter count, what each table's panel receives, the explanation's table name; and the AI
// dialogs' description rule and the shape a question's answer takes for the editor's query table.
#include <gtest/gtest.h>

#include "veltra/document_manager/free_document/widgets/ai_dialogs/ai_dialogs.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filters_configuration_view.h"
#include "veltra/persistence/data_sources/filters/filter_value.h"

namespace veltra::document_manager {
namespace {

namespace dvfs = persistence::data_sources;
using DvfsOp = persistence::ConditionalFilterExpressionOperator;
using DvfsType = persistence::ColumnType;
using DvfsMeta = dvfs::DynamicFilterResolverMetadata;

dvfs::DataSourceColumnPtr dvfsColumn(Tsid id, Tsid table, DvfsType type) {
  dvfs::DataSourceColumnType columnType;
  columnType.columnType = type;
  return std::make_shared<const dvfs::DataSourceColumn>(id, table, columnType, "c" + id.toDecimal());
}

DataViewTableColumnFilter dvfsLiteral(Tsid column, bool editable = true) {
  auto f = DataViewTableColumnFilter::createNew(column, DvfsOp::greaterThan);
  f.value = dvfs::LiteralFilterValue::fromObject(std::int64_t(3));
  f.isEditable = editable;
  return f;
}

DataViewTableColumnFilter dvfsDynamic(Tsid column, bool valid) {
  auto f = DataViewTableColumnFilter::createNew(column, DvfsOp::equals);
  f.resolverName = "formula_filter_resolver";
  f.resolverMetadata = DvfsMeta{"formula_filter_resolver", Json::object(), valid, std::nullopt};
  // A stored value does not count while a pending configuration is not valid.
  f.value = dvfs::LiteralFilterValue::fromObject(std::int64_t(1));
  return f;
}

// A table with number columns id*10+1 and id*10+2 and the given filters.
DataViewFilterTableData dvfsTable(std::int64_t id, std::vector<DataViewTableColumnFilter> filters = {}) {
  DataViewFilterTableData t{Tsid(id), "T" + std::to_string(id), {}, {}};
  for (std::int64_t c : {id * 10 + 1, id * 10 + 2}) t.columns.put(Tsid(c), dvfsColumn(Tsid(c), t.id, DvfsType::number));
  return t.addFilters(filters);
}

DataViewFilterConfigurationBlocModel dvfsModel(std::vector<DataViewFilterTableData> tables, std::set<Tsid> inUse) {
  DataViewFilterConfigurationBlocModel m;
  m.dataViewCoordinateId = Tsid(500);
  m.tablesInUse = std::move(inUse);
  return m.setDataViewTables(tables);
}

std::vector<std::pair<std::string, std::vector<std::int64_t>>> dvfsShape(const std::vector<DataViewFiltersGroup>& groups) {
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> out;
  for (const auto& g : groups) {
    std::vector<std::int64_t> ids;
    for (const auto& t : g.tables) ids.push_back(t.id.toLong());
    out.emplace_back(g.label.value_or("-"), ids);
  }
  return out;
}

TEST(DataViewFiltersScreenTest, TablesAreGroupedLabelledAndOrderedByActiveFilters) {
  using Shape = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;
  struct Case {
    const char* what;
    std::vector<DataViewFilterTableData> tables;
    std::set<Tsid> inUse;
    bool portuguese;
    Shape expected;
  };
  const std::vector<Case> cases{
      {"one table: no label, even in use", {dvfsTable(1)}, {Tsid(1)}, false, {{"-", {1}}}},
      {"no tables: no group", {}, {}, false, {}},
      {"in use keep the offered order; the others put active ones first",
       {dvfsTable(1), dvfsTable(2, {dvfsLiteral(Tsid(21))}), dvfsTable(3), dvfsTable(4, {dvfsLiteral(Tsid(41))}),
        dvfsTable(5, {dvfsLiteral(Tsid(51))})},
       {Tsid(2), Tsid(1)},
       false,
       {{"IN USE IN DOCUMENT (2)", {1, 2}}, {"OTHER RELATED TABLES (3)", {4, 5, 3}}}},
      {"no table in use: only the other group", {dvfsTable(1), dvfsTable(2)}, {}, true,
       {{"OUTRAS TABELAS RELACIONADAS (2)", {1, 2}}}},
      {"all in use: only the first group", {dvfsTable(1), dvfsTable(2)}, {Tsid(1), Tsid(2)}, true,
       {{"EM USO NO DOCUMENTO (2)", {1, 2}}}},
      {"an invalid pending dynamic filter is not active; a new filter without a value neither",
       {dvfsTable(1), dvfsTable(2, {dvfsDynamic(Tsid(21), false)}),
        dvfsTable(3, {DataViewTableColumnFilter::createNew(Tsid(31), DvfsOp::equals)}), dvfsTable(4, {dvfsDynamic(Tsid(41), true)})},
       {Tsid(9)},
       false,
       {{"OTHER RELATED TABLES (4)", {4, 1, 2, 3}}}},
  };
  for (const auto& c : cases) {
    const auto groups = dataViewFiltersGroups(dvfsModel(c.tables, c.inUse), dataViewFiltersTexts(c.portuguese));
    EXPECT_EQ(dvfsShape(groups), c.expected) << c.what;
  }
  EXPECT_EQ(activeFilterCount(dvfsTable(1, {dvfsLiteral(Tsid(11)), dvfsDynamic(Tsid(12), false)})), 1u);
  EXPECT_EQ(activeFilterCount(dvfsTable(1, {dvfsLiteral(Tsid(11)), dvfsDynamic(Tsid(12), true)})), 2u);
}

TEST(DataViewFiltersScreenTest, EachPanelGetsItsLiteralReadOnlyAndPendingFiltersApart) {
  auto table = dvfsTable(1, {dvfsLiteral(Tsid(11)), dvfsLiteral(Tsid(12), false), dvfsDynamic(Tsid(13), false),
                             DataViewTableColumnFilter::createNew(Tsid(14), DvfsOp::equals),
                             // Not among the filterable columns: kept by the model, shown by no chip.
                             dvfsLiteral(Tsid(99))});
  table.columns.put(Tsid(13), dvfsColumn(Tsid(13), table.id, DvfsType::text));
  table.columns.put(Tsid(14), dvfsColumn(Tsid(14), table.id, DvfsType::boolean));
  const auto p = tableFiltersPanelParams(table);
  std::vector<std::int64_t> columns, editable, readOnly, pending;
  for (const auto& c : p.columns) columns.push_back(c.id.toLong());
  for (const auto& f : *p.filters) editable.push_back(f->columnId().toLong());
  for (const auto& f : p.nonEditableFilters) readOnly.push_back(f->columnId().toLong());
  for (const auto& e : p.resolvedFilters) pending.push_back(e.columnId.toLong());
  EXPECT_EQ(columns, (std::vector<std::int64_t>{11, 12, 13, 14}));
  EXPECT_EQ(editable, (std::vector<std::int64_t>{11}));
  EXPECT_EQ(readOnly, (std::vector<std::int64_t>{12}));
  EXPECT_EQ(pending, (std::vector<std::int64_t>{13})) << "shown for editing even while not valid";
  EXPECT_TRUE(p.allowDynamicValues);
  EXPECT_EQ((*p.filters)[0]->operator_(), DvfsOp::greaterThan);

  // A formula in a filter may name the document, in the user's language, once the document has its coordinate.
  struct Context {
    std::optional<Tsid> document;
    bool portuguese;
    std::vector<std::pair<std::int64_t, std::string>> expected;
  };
  for (const auto& c : std::vector<Context>{{std::nullopt, false, {}},
                                            {Tsid(500), false, {{500, "Document"}}},
                                            {Tsid(501), true, {{501, "Documento"}}}}) {
    std::vector<std::pair<std::int64_t, std::string>> contexts;
    for (const auto& f : tableFiltersPanelParams(table, c.document, c.portuguese).formulaContexts)
      contexts.emplace_back(f->artifactId.toLong(), f->name);
    EXPECT_EQ(contexts, c.expected);
  }
}

TEST(DataViewFiltersScreenTest, TheExplanationNamesTheTableAsGiven) {
  struct Case {
    bool portuguese;
    std::optional<std::string> name;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{
           {false, "Squad <b>", "Define the filters that will be applied to the data displayed in the Squad <b> table"},
           {true, "Plantel", "Defina os filtros que serão aplicados aos dados apresentados na tabela Plantel"},
           {false, std::nullopt, "Define the filters that will be applied to the data displayed in this table"},
           {true, std::string(), "Defina os filtros que serão aplicados aos dados apresentados nesta tabela"}}) {
    EXPECT_EQ(dataViewFiltersTexts(c.portuguese).explanation(c.name), c.expected);
  }
}

TEST(AiDialogsTest, TheDescriptionCountsTrimmedCharacters) {
  struct Case {
    std::string text;
    bool accepted;
  };
  for (const auto& c : std::vector<Case>{{"abcd", false},
                                         {" abcd ", false},
                                         {"\n\tabcde\t ", true},
                                         {"ábcdé", true},
                                         {"ábcd", false},
                                         {"     ", false},
                                         {"", false},
                                         {"a   b", true}}) {
    EXPECT_EQ(aiDescriptionAccepted(c.text, kAiMinimumDescription), c.accepted) << "[" << c.text << "]";
  }
  // The upper bound counts characters of the trimmed text too.
  auto times = [](const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Long {
    std::string text;
    bool tooLong;
  };
  for (const auto& c : std::vector<Long>{{times("a", kAiMaximumDescription), false},
                                         {times("é", kAiMaximumDescription), false},
                                         {"  " + times("a", kAiMaximumDescription) + "\n ", false},
                                         {times("a", kAiMaximumDescription + 1), true},
                                         {times("é", kAiMaximumDescription + 1), true},
                                         {times("x", 1 << 20), true}}) {
    EXPECT_EQ(aiDescriptionTooLong(c.text), c.tooLong) << c.text.size() << " bytes";
  }
  EXPECT_EQ(aiTrimmed("  only Bia \n"), "only Bia");
  EXPECT_EQ(aiTrimmed(" \t "), "");
}

TEST(AiDialogsTest, AnAnswerBecomesTitledColumnsAndRowsInOneOrder) {
  dvfs::QueryDataResult result;
  result.columnNames = {{Tsid(20), "Goals"}, {Tsid(10), "Name <b>"}};
  result.rows = {{{Tsid(10), persistence::DynamicValue(std::string("Ana"))}, {Tsid(20), persistence::DynamicValue(std::int64_t(3))}},
                 // A row without a value of one column keeps its place with an empty value.
                 {{Tsid(20), persistence::DynamicValue(std::int64_t(5))}}};
  const auto table = llmQueryTableOf("who scores", result);
  EXPECT_EQ(table.description, "who scores");
  ASSERT_EQ(table.columnNames.size(), 2u);
  EXPECT_EQ(table.columnNames[0], (std::pair<std::string, std::string>{"10", "Name <b>"}));
  EXPECT_EQ(table.columnNames[1], (std::pair<std::string, std::string>{"20", "Goals"}));
  ASSERT_EQ(table.rows.size(), 2u);
  for (const auto& row : table.rows) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].first, "10");
    EXPECT_EQ(row[1].first, "20");
  }
  EXPECT_EQ(table.rows[0][0].second, persistence::DynamicValue(std::string("Ana")));
  EXPECT_EQ(table.rows[1][0].second, persistence::DynamicValue());
  EXPECT_EQ(table.rows[1][1].second, persistence::DynamicValue(std::int64_t(5)));
}

}  // namespace
}  // namespace veltra::document_manager
