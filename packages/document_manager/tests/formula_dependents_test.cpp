// Which formulas a removal breaks, which tables a removal cuts off, and where the broken formulas live.

#include <gtest/gtest.h>

#include "veltra/core/shared/models/formulas/path_component.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_label.h"
#include "veltra/document_manager/free_document/utils/static_cell_formula_dependents.h"
#include "veltra/document_manager/free_document/utils/table_path_finder.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::document_manager {
namespace {

using core::PathComponentPtr;

PathComponentPtr depCoordinate(std::int64_t id) {
  return std::make_shared<const core::ArtifactCoordinatePathComponent>(Tsid(id));
}
PathComponentPtr depId(std::int64_t id) { return std::make_shared<const core::TsidPathComponent>(Tsid(id)); }
PathComponentPtr depIndex(std::int64_t i) { return std::make_shared<const core::IndexPathComponent>(i); }
PathComponentPtr depName(std::string n) { return std::make_shared<const core::NamedPathComponent>(std::move(n)); }

TEST(FormulaDependentsByElementId, MatchesOnlyAnIdNotGluedToAWord) {
  const std::set<std::string> ids{"12", "7"};
  struct Case {
    std::string text;
    bool names;
  };
  const std::vector<Case> cases{
      {"=id:12 + 1", true},
      {"=(id:7)*2", true},
      {"=sum(1,id:12)", true},
      {"id:12", true},
      {"=xid:12", false},
      {"=ac_id:12", false},
      {"=_id:12", false},
      {"=9id:12", false},
      {"=id:123", false},
      {"=id:1", false},
      {"=id:", false},
      {"=id:x12", false},
      // A view token with the same digits does not hide a real element reference after it.
      {"=ac_id:12 + id:12", true},
      {"=ac_id:5.id:12", true},
      {"=Document.ac_id:12.id:600.id:601", false},
  };
  for (const auto& c : cases) EXPECT_EQ(namesElementId(c.text, ids), c.names) << c.text;
  EXPECT_FALSE(namesElementId("=id:12", {}));
}

// View at coordinate 900: table 10 shows columns 11 and 12, table 20 shows column 21.
OrderedMap<std::vector<Tsid>> depSelected() {
  OrderedMap<std::vector<Tsid>> selected;
  selected.put(Tsid(10), {Tsid(11), Tsid(12)});
  selected.put(Tsid(20), {Tsid(21)});
  return selected;
}

TEST(FormulaDependentsByDataView, RowReadsBreakOnADroppedColumnWholeReadsOnlyWhenItGoes) {
  struct Case {
    std::string what;
    bool whole;
    std::set<Tsid> dropped;
    std::set<Tsid> deleted;
    std::vector<PathComponentPtr> path;
    bool read;
  };
  const std::vector<Case> cases{
      {"another view", true, {}, {}, {depName("Document"), depCoordinate(901), depId(10)}, false},
      {"whole view, bare coordinate", true, {}, {}, {depName("Document"), depCoordinate(900)}, true},
      {"whole view, any path", true, {}, {}, {depCoordinate(900), depId(20), depId(21)}, true},
      {"column dropped, whole column", false, {Tsid(11)}, {}, {depCoordinate(900), depId(10), depId(11)}, false},
      {"column dropped, row of it", false, {Tsid(11)}, {}, {depCoordinate(900), depId(10), depId(11), depIndex(1)},
       true},
      {"column dropped, row of the other column", false, {Tsid(11)}, {},
       {depCoordinate(900), depId(10), depId(12), depIndex(0)}, false},
      {"column dropped, row of its table", false, {Tsid(11)}, {}, {depCoordinate(900), depId(10), depIndex(0)}, true},
      {"column dropped, row of another table", false, {Tsid(11)}, {}, {depCoordinate(900), depId(20), depIndex(0)},
       false},
      {"column dropped, whole table", false, {Tsid(11)}, {}, {depCoordinate(900), depId(10)}, false},
      {"every column of the table dropped", false, {Tsid(11), Tsid(12)}, {}, {depCoordinate(900), depId(10)}, true},
      {"only column of the table dropped", false, {Tsid(21)}, {}, {depCoordinate(900), depId(20), depId(21)}, true},
      {"column deleted, whole column", false, {}, {Tsid(12)}, {depCoordinate(900), depId(10), depId(12)}, true},
      {"column deleted, other column", false, {}, {Tsid(12)}, {depCoordinate(900), depId(10), depId(11)}, false},
  };
  for (const auto& c : cases) {
    DataViewRemovalRead read(Tsid(900), c.whole, c.dropped, c.deleted, depSelected());
    EXPECT_EQ(read.isReadBy(c.path), c.read) << c.what;
  }
  DataViewRemovalRead read(Tsid(900), false, {Tsid(11), Tsid(12)}, {}, depSelected());
  EXPECT_EQ(read.tablesTouched(), std::set<Tsid>{Tsid(10)});
  EXPECT_EQ(read.tablesEmptied(), std::set<Tsid>{Tsid(10)});
  EXPECT_EQ(read.token(), "ac_id:900");
}

DMDataView depView(std::int64_t id) {
  DMDataView view;
  view.id = Tsid(id);
  view.artifactReferenceId = Tsid(id + 1);
  view.selectedColumns = depSelected();
  return view;
}

TEST(FormulaDependentsByDataView, ScopeGivesOneReadPerChangedViewWithACoordinate) {
  OrderedMap<DMDataView> views;
  views.put(Tsid(50), depView(50));
  views.put(Tsid(60), depView(60));
  views.put(Tsid(70), depView(70));
  RemovalScope scope;
  scope.droppedColumns = {{Tsid(11), Tsid(60)}, {Tsid(21), Tsid(50)}};
  scope.dmDataViewIdsToDelete = {Tsid(70)};
  scope.deletedColumns = {{Tsid(12), Tsid(60)}};
  // Deleted views first, then by the order of the dropped and the deleted columns.
  EXPECT_EQ(dmDataViewsChangedBy(scope, views), (std::vector<Tsid>{Tsid(70), Tsid(60), Tsid(50)}));

  // View 50 has no coordinate: it is left out.
  auto reads = dataViewRemovalReads(scope, views, {{Tsid(60), Tsid(960)}, {Tsid(70), Tsid(970)}});
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].coordinateId(), Tsid(970));
  EXPECT_TRUE(reads[0].isReadBy({depCoordinate(970), depId(10), depId(11)}));
  EXPECT_EQ(reads[1].coordinateId(), Tsid(960));
  EXPECT_TRUE(reads[1].isReadBy({depCoordinate(960), depId(10), depId(11), depIndex(0)}));
  EXPECT_TRUE(reads[1].isReadBy({depCoordinate(960), depId(10), depId(12)}));
  EXPECT_FALSE(reads[1].isReadBy({depCoordinate(960), depId(20), depId(21), depIndex(0)}));

  RemovalScope unknown;
  unknown.droppedColumns = {{Tsid(11), Tsid(99)}};
  try {
    dmDataViewsChangedBy(unknown, views);
    ADD_FAILURE() << "a view the scope names but was not given passed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "removalFormulaDependents: the scope names a data view it was not given");
  }
}

class FormulaDependentsSearch : public platform::async::testing::LoopFixture {
 protected:
  // Parsed paths by formula text; every parse is counted.
  std::map<std::string, std::vector<std::vector<PathComponentPtr>>> parsed;
  std::vector<std::string> parses;
  DataReferenceExtractor extractor() {
    return [this](std::string text) {
      parses.push_back(text);
      std::vector<flows::DataReference> out;
      for (const auto& path : parsed[text]) out.push_back({path});
      return platform::async::Future<std::vector<flows::DataReference>>::value(std::move(out));
    };
  }
  static std::vector<std::string> namesOf(const std::vector<DependentFormula>& found) {
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.name);
    return out;
  }
};

TEST_F(FormulaDependentsSearch, ParsesOnlyFormulasHoldingAViewTokenAndListsEachOnce) {
  const std::string byRow = "=Document.ac_id:900.id:10.id:11[1]";
  const std::string byColumn = "=Document.ac_id:900.id:10.id:11";
  const std::string both = "=id:12 + Document.ac_id:900.id:10.id:11[0]";
  const std::string sameDigits = "=Document.ac_id:12";
  parsed[byRow] = {{depName("Document"), depCoordinate(900), depId(10), depId(11), depIndex(1)}};
  parsed[byColumn] = {{depName("Document"), depCoordinate(900), depId(10), depId(11)}};
  parsed[both] = {{depName("Document"), depCoordinate(900), depId(10), depId(11), depIndex(0)}};
  const std::vector<flows::FormulaText> formulas{
      {byColumn, Tsid(1), "column"},   {"=1 + 2", Tsid(2), "plain"},    {byRow, Tsid(3), "row"},
      {sameDigits, Tsid(4), "digits"}, {both, Tsid(5), "both"},         {both, Tsid(5), "both again"},
      {"=id:12", Tsid(6), "element"},
  };
  std::vector<DataViewRemovalRead> reads{DataViewRemovalRead(Tsid(900), false, {Tsid(11)}, {}, depSelected())};
  auto found = await(formulaDependentsAmong(formulas, {"12"}, reads, extractor()));
  EXPECT_EQ(namesOf(found), (std::vector<std::string>{"row", "both", "element"}));
  // Formulas without "ac_id:900" and those matched by element id are never parsed.
  EXPECT_EQ(parses, (std::vector<std::string>{byColumn, byRow}));
}

TEST_F(FormulaDependentsSearch, ANoOpScopeAsksNothingAndAMissingServiceIsTheGenericError) {
  auto none = await(removalFormulaDependents(RemovalScope{}, {}, nullptr, nullptr));
  EXPECT_TRUE(none.empty());
  RemovalScope scope;
  scope.elementIds = {Tsid(12)};
  auto failed = removalFormulaDependents(scope, {}, nullptr, nullptr);
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(10));
  EXPECT_THROW(failed.result(), GenericError);
}

TEST(OrphanedTables, TablesCutOffFromTheMainTable) {
  namespace ds = persistence::data_sources;
  auto link = [](std::int64_t a, std::int64_t b) {
    ds::DataSourceRelation r;
    r.sourceTableId = Tsid(a);
    r.targetTableId = Tsid(b);
    return r;
  };
  const Tsid a(1), b(2), c(3), d(4);
  struct Case {
    std::string what;
    std::vector<Tsid> tables;
    Tsid main;
    std::vector<ds::DataSourceRelation> relations;
    Tsid removed;
    std::vector<Tsid> orphaned;
  };
  const std::vector<Case> cases{
      {"one table", {a}, a, {}, a, {}},
      {"A-B-C, B goes", {a, b, c}, a, {link(1, 2), link(2, 3)}, b, {c}},
      {"A-B-C, C goes", {a, b, c}, a, {link(1, 2), link(2, 3)}, c, {}},
      {"A-B-C reversed, B goes", {a, b, c}, a, {link(2, 1), link(3, 2)}, b, {c}},
      {"main goes", {a, b, c}, a, {link(1, 2), link(2, 3)}, a, {b, c}},
      {"main not listed", {b, c}, a, {link(2, 3)}, d, {b, c}},
      {"cycle A-B-C-A, B goes", {a, b, c}, a, {link(1, 2), link(2, 3), link(3, 1)}, b, {}},
      {"cycle B-C-D off A, B goes", {a, b, c, d}, a, {link(1, 2), link(2, 3), link(3, 4), link(4, 2)}, b, {c, d}},
      {"a link to a table outside", {a, b}, a, {link(2, 9), link(9, 1)}, c, {b}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(TablePathFinder::findOrphanedTables(k.tables, k.main, k.relations, k.removed), k.orphaned) << k.what;
}

std::shared_ptr<const CellElement> depCell(std::int64_t id, std::int64_t page = 0,
                                           std::optional<std::string> referenceName = std::nullopt) {
  CellElement cell;
  cell.id = Tsid(id);
  cell.pageIndex = page;
  cell.referenceName = std::move(referenceName);
  return std::make_shared<const CellElement>(cell);
}

// Two columns (headers 31, 32), two rows of three cells (41-43, 51-53), on page index 2.
std::shared_ptr<const TableElement> depTable(std::optional<std::string> sourceName) {
  TableElement table;
  table.id = Tsid(30);
  table.pageIndex = 2;
  table.sourceTableName = std::move(sourceName);
  table.columns = {Tsid(31), Tsid(32)};
  table.headersMap.put(Tsid(31), depCell(31));
  table.headersMap.put(Tsid(32), depCell(32));
  for (std::int64_t row : {40, 50}) {
    TableElementRow r;
    for (std::int64_t i = 1; i <= 3; ++i) {
      TableElementCell cell;
      cell.id = Tsid(row + i);
      cell.columnId = Tsid(31);
      r.cells.push_back(cell);
      table.cellMap.put(Tsid(row + i), depCell(row + i));
    }
    table.rows.push_back(r);
  }
  return std::make_shared<const TableElement>(table);
}

TEST(DependentFormulaLabels, NamesTheCellOrTableInTheDocumentsLanguage) {
  const auto en = lookupDocumentManagerLocalizations(core::Locale("en"));
  const auto pt = lookupDocumentManagerLocalizations(core::Locale("pt"));
  const auto named = depTable(" Jogadores ");
  const auto unnamed = depTable("  ");
  struct Case {
    DependentFormulaOwner owner;
    std::string english;
    std::string portuguese;
  };
  const std::vector<Case> cases{
      {{depCell(53), named}, "Cell at row 2, column 3 — Table “Jogadores”",
       "Célula na linha 2, coluna 3 — Tabela «Jogadores»"},
      {{depCell(41), unnamed}, "Cell at row 1, column 1 — Table on page 3",
       "Célula na linha 1, coluna 1 — Tabela na página 3"},
      {{depCell(32), named}, "Header of column 2 — Table “Jogadores”", "Cabeçalho da coluna 2 — Tabela «Jogadores»"},
      {{depCell(99), named}, "Table “Jogadores”", "Tabela «Jogadores»"},
      {{depCell(52, 0, "Goals"), named}, "Goals", "Goals"},
      {{depCell(7, 4), nullptr}, "Cell on page 5", "Célula na página 5"},
      {{nullptr, unnamed}, "Table on page 3", "Tabela na página 3"},
      {{nullptr, named, true}, "Conditional formatting — Table “Jogadores”",
       "Formatação condicional — Tabela «Jogadores»"},
      {{depCell(42), named, true}, "Conditional formatting — Cell at row 1, column 2 — Table “Jogadores”",
       "Formatação condicional — Célula na linha 1, coluna 2 — Tabela «Jogadores»"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dependentFormulaLabel(c.owner, *en), c.english);
    EXPECT_EQ(dependentFormulaLabel(c.owner, *pt), c.portuguese);
  }
  try {
    dependentFormulaLabel({}, *en);
    ADD_FAILURE() << "an owner with nothing was labelled";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "_ownerLocation was given an owner with neither a cell nor a table");
  }
}

std::optional<JsonObject> depRuleMetadata(std::int64_t coordinate) {
  ConditionalFormattingRule rule;
  rule.id = "F";
  rule.type = ConditionalFormattingRuleType::formula;
  rule.scope = ConditionalFormattingScope::self;
  rule.formulaArtifactCoordinateId = Tsid(coordinate);
  ConditionalFormattingRuleSet set;
  set.rules = {rule};
  return set.writeToMetadata(std::nullopt);
}

std::shared_ptr<const CellElement> depFormulaCell(std::int64_t id, std::int64_t coordinate) {
  CellElement cell = *depCell(id);
  artifacts_references::ArtifactReferenceDto reference;
  reference.destinationArtifactCoordinateId = Tsid(coordinate);
  cell.reference = reference;
  return std::make_shared<const CellElement>(cell);
}

TEST(DependentFormulaOwners, FindsFormulaCellsAndRulesOnCellsAndTables) {
  TableElement table = *depTable("Jogadores");
  table.metadata = depRuleMetadata(802);
  table.cellMap.put(Tsid(42), depFormulaCell(42, 801));
  CellElement ruled = *depCell(43);
  ruled.metadata = depRuleMetadata(803);
  table.cellMap.put(Tsid(43), std::make_shared<const CellElement>(ruled));
  FormatBlocModel model;
  model.topLevelElements.put(Tsid(30), TemplateElementPtr(std::make_shared<const TableElement>(table)));
  model.topLevelElements.put(Tsid(60), TemplateElementPtr(depFormulaCell(60, 804)));
  // Hidden copies of table cells are read with their table; a hidden cell of no table stands alone.
  model.nestedOrHiddenElements.put(Tsid(51), depFormulaCell(51, 805));
  model.nestedOrHiddenElements.put(Tsid(42), depFormulaCell(42, 806));
  model.nestedOrHiddenElements.put(Tsid(70), depFormulaCell(70, 807));

  const auto owners = formulaOwnersByCoordinate(model);
  const auto en = lookupDocumentManagerLocalizations(core::Locale("en"));
  std::map<std::int64_t, std::string> labels;
  for (const auto& [coordinate, owner] : owners) labels[coordinate.toLong()] = dependentFormulaLabel(owner, *en);
  const std::map<std::int64_t, std::string> expected{
      {801, "Cell at row 1, column 2 — Table “Jogadores”"},
      {802, "Conditional formatting — Table “Jogadores”"},
      {803, "Conditional formatting — Cell at row 1, column 3 — Table “Jogadores”"},
      {804, "Cell on page 1"},
      {806, "Cell at row 1, column 2 — Table “Jogadores”"},
      {805, "Cell at row 2, column 1 — Table “Jogadores”"},
      {807, "Cell on page 1"},
  };
  EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace veltra::document_manager
