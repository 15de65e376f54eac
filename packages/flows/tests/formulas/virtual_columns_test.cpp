// Virtual columns of data views backed by stored formulas: the view found by data source and coordinate, held
// for one call, the formula and the view's columns changed together or not at all.

#include "data_view_fake.h"
#include "storage_fixture.h"
#include "veltra/flows/formulas/formula_adapters.h"

namespace veltra::flows {
namespace {

using testing::FakeDataSource;
using testing::FakeDataSources;
using testing::FakeDataView;
using testing::failureOf;

class VirtualColumns : public testing::FormulaStorage {
 protected:
  VirtualColumns() {
    registry->sources = {tables, derived};
    derived->views[Tsid(500)] = view;
    dataSources = registry;
    columnResolver = std::make_shared<FormulaVirtualColumnResolver>(service);
    registeredColumnResolver = std::make_shared<FormulaVirtualColumnResolver>(service);
    world->values[documents.at(101).id.toLong()] = FormulaValue(std::int64_t(10));
  }
  VirtualColumnWithFormula createColumn(std::string name, std::string text) {
    return run([&] {
      return service->createVirtualColumn(name, ds::kDerivedDataSourceName, Tsid(500), text, Tsid(7));
    });
  }
  std::string formulaText(Tsid coordinate) {
    auto f = run([&] { return service->getFormulaByArtifactCoordinateId(coordinate); });
    return f ? f->formula : "(none)";
  }

  std::shared_ptr<FakeDataSources> registry = std::make_shared<FakeDataSources>();
  std::shared_ptr<FakeDataSource> tables = std::make_shared<FakeDataSource>(ds::kDynamicTablesDataSourceName);
  std::shared_ptr<FakeDataSource> derived = std::make_shared<FakeDataSource>(ds::kDerivedDataSourceName);
  std::shared_ptr<FakeDataView> view = std::make_shared<FakeDataView>();
};

TEST_F(VirtualColumns, ACreatedColumnIsComputedByAFormulaNamedAfterIt) {
  const auto before = counts();
  auto made = createColumn("Goals", text({101}) + " + 1");
  ASSERT_TRUE(made.column);
  EXPECT_EQ(made.formula.name, "Goals");
  EXPECT_EQ(made.column->name, "Goals");
  EXPECT_EQ(made.column->tableId, Tsid(7));
  EXPECT_EQ(made.column->formulaArtifactCoordinateId, made.formula.artifactCoordinate.id);
  ASSERT_EQ(view->created.size(), 1u);
  EXPECT_EQ(view->created[0].resolver, columnResolver) << "a new column gets the new-column resolver";
  EXPECT_EQ(view->created[0].formulaArtifactCoordinateId, made.formula.artifactCoordinate.id);
  EXPECT_EQ(derived->watchingAsked, std::vector<bool>{false}) << "the lookup starts no change watching";
  EXPECT_TRUE(tables->watchingAsked.empty()) << "the data source is chosen by name";
  EXPECT_EQ(view->closes, 1);
  EXPECT_EQ(counts()["formulas"], before.at("formulas") + 1);
  EXPECT_EQ(destinationsOf(made.formula), coordinatesOf({101}));
  EXPECT_EQ(run([&] { return columnResolver->resolve(made.formula.artifactCoordinate.id); }),
            (std::vector<ds::VirtualColumnResult>{
                {ds::VirtualColumnValue{persistence::ColumnType::number, persistence::DynamicValue(std::int64_t(11))}}}));
}

TEST_F(VirtualColumns, AFailedCreationLeavesNoFormulaAndClosesTheView) {
  const auto before = counts();
  struct Case {
    const char* name;
    std::string source;
    Tsid viewCoordinate;
    std::string text;
    bool viewRefuses;
    std::string message;
    int closes;
  };
  for (const auto& c : std::vector<Case>{
           {"a text that does not parse", ds::kDerivedDataSourceName, Tsid(500), "=1 +", false,
            "Formula does not parse: =1 +", 1},
           {"the view refuses the column", ds::kDerivedDataSourceName, Tsid(500), "=2", true,
            "view refused the column", 2},
           {"no view with the coordinate", ds::kDynamicTablesDataSourceName, Tsid(500), "=2", false,
            "DataView not found: 500", 2},
       }) {
    SCOPED_TRACE(c.name);
    view->failCreate = c.viewRefuses;
    EXPECT_EQ(failureOf([&] {
                run([&] { return service->createVirtualColumn("Goals", c.source, c.viewCoordinate, c.text, Tsid(7)); });
              }),
              c.message);
    EXPECT_EQ(counts(), before) << "the formula, its coordinate and references are rolled back";
    EXPECT_EQ(view->closes, c.closes);
  }
  EXPECT_TRUE(view->named("Goals").empty());
}

TEST_F(VirtualColumns, UpdatingRenamesTheColumnAndReplacesTheFormulaSeparately) {
  auto made = createColumn("Goals", "=1");
  const Tsid columnId = made.column->id;
  const Tsid formula = made.formula.artifactCoordinate.id;
  auto update = [&](std::string name, std::optional<std::string> text) {
    return failureOf([&] {
      run([&] { return service->updateVirtualColumn(Tsid(500), columnId, ds::kDerivedDataSourceName, name, text); });
    });
  };

  EXPECT_EQ(update("Scored", std::nullopt), "");
  ASSERT_EQ(view->edited.size(), 1u);
  EXPECT_EQ(view->edited[0].first, columnId);
  EXPECT_EQ(view->edited[0].second.name, "Scored");
  EXPECT_EQ(view->edited[0].second.tableId, Tsid(7));
  EXPECT_EQ(view->edited[0].second.formulaArtifactCoordinateId, formula);
  EXPECT_EQ(view->edited[0].second.resolver, registeredColumnResolver) << "an edited column gets the registered one";
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(formula); })->name, "Goals")
      << "the formula keeps its own name";
  EXPECT_EQ(formulaText(formula), "=1");

  EXPECT_EQ(update("Scored", text({205})), "") << "the same name: only the formula changes";
  EXPECT_EQ(view->edited.size(), 1u);
  EXPECT_EQ(formulaText(formula), text({205}));
  EXPECT_EQ(destinationsOf(*run([&] { return service->getFormulaByArtifactCoordinateId(formula); })),
            coordinatesOf({205}));

  EXPECT_EQ(update("Other", "=2 *"), "Formula does not parse: =2 *") << "reported, not dropped in silence";
  EXPECT_EQ(view->edited.size(), 1u) << "and the name is not changed either";
  EXPECT_EQ(formulaText(formula), text({205}));
  EXPECT_EQ(view->closes, 4);
}

TEST_F(VirtualColumns, OnlyASingleFormulaColumnCanBeUpdatedOrDeleted) {
  auto made = createColumn("Goals", "=1");
  // A stored column and two columns sharing one id stand beside the formula column.
  view->allColumns.push_back(std::make_shared<const ds::DataSourceColumn>(
      Tsid(40), Tsid(7), ds::DataSourceColumnType{persistence::ColumnType::text, {}, std::nullopt}, "Name"));
  for (int i = 0; i < 2; ++i) {
    view->allColumns.push_back(std::make_shared<const ds::DataSourceColumn>(
        Tsid(41), Tsid(7), ds::DataSourceColumnType{persistence::ColumnType::text, {}, std::nullopt}, "Twin"));
  }
  struct Case {
    Tsid column;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{{Tsid(40), "Column 40 is not a formula column"},
                                         {Tsid(41), "Expected one column with id 41, found 2"},
                                         {Tsid(42), "Expected one column with id 42, found 0"}}) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(failureOf([&] {
                run([&] {
                  return service->updateVirtualColumn(Tsid(500), c.column, ds::kDerivedDataSourceName, "X", "=3");
                });
              }),
              c.message);
    EXPECT_EQ(failureOf([&] {
                run([&] { return service->deleteVirtualColumn(Tsid(500), c.column, ds::kDerivedDataSourceName); });
              }),
              c.message);
  }
  EXPECT_TRUE(view->edited.empty());
  EXPECT_TRUE(view->deleted.empty());
  EXPECT_EQ(formulaText(made.formula.artifactCoordinate.id), "=1");
}

TEST_F(VirtualColumns, DeletingRemovesTheColumnAndItsFormula) {
  auto made = createColumn("Goals", text({101, 205}));
  const auto referencesBefore = count("references_manager__artifact_references");
  run([&] { return service->deleteVirtualColumn(Tsid(500), made.column->id, ds::kDerivedDataSourceName); });
  EXPECT_EQ(view->deleted, std::vector<Tsid>{made.column->id});
  EXPECT_TRUE(view->named("Goals").empty());
  EXPECT_EQ(run([&] { return service->getFormulaByArtifactCoordinateId(made.formula.artifactCoordinate.id); }),
            std::nullopt);
  EXPECT_EQ(count("flows__formulas", "status = 'DELETED'"), 1);
  EXPECT_EQ(count("references_manager__artifact_references"), referencesBefore - 2);
  EXPECT_EQ(view->closes, 2);

  // A formula that a live artifact still references is kept, and the failure reaches the caller.
  auto kept = createColumn("Assists", "=5");
  run([&] {
    return references->createReference(kept.formula.artifactCoordinate.id, documents.at(303).id,
                                       core::ArtifactReferenceType::moduleInternalUsage, false);
  });
  EXPECT_EQ(failureOf([&] {
              run([&] { return service->deleteVirtualColumn(Tsid(500), kept.column->id, ds::kDerivedDataSourceName); });
            }),
            "This operation is not allowed when at least one Reference is pointing to the Artifact");
  EXPECT_EQ(formulaText(kept.formula.artifactCoordinate.id), "=5");
  EXPECT_EQ(view->closes, 4);
}

}  // namespace
}  // namespace veltra::flows
