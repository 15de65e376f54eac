// The formulas a removal breaks, found among the formulas stored in a real encrypted file.

#include <gtest/gtest.h>

#include "../../flows/tests/formulas/storage_fixture.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_locations.h"
#include "veltra/document_manager/free_document/utils/static_cell_formula_dependents.h"

namespace veltra::document_manager {
namespace {

class StoredFormulaDependents : public flows::testing::FormulaStorage {
 protected:
  // A DM data view whose artifact reference is the one the formula made to its first destination.
  DMDataView viewReadBy(const flows::FormulaDto& formula, std::int64_t id) {
    DMDataView view;
    view.id = Tsid(id);
    view.artifactReferenceId = formula.references.at(0).artifactReferenceId;
    view.selectedColumns.put(Tsid(10), {Tsid(11)});
    return view;
  }
  std::vector<std::string> dependents(const RemovalScope& scope, const OrderedMap<DMDataView>& views) {
    auto found = run([&] { return removalFormulaDependents(scope, views, service, references); });
    std::vector<std::string> out;
    for (const auto& f : found) out.push_back(f.formula);
    return out;
  }
};

TEST_F(StoredFormulaDependents, AWholeViewRemovalFindsTheFormulasReadingItsCoordinateOnly) {
  const auto reading = create(text({101}));
  const auto other = create(text({205}));
  const auto both = create(text({205, 101}));
  OrderedMap<DMDataView> views;
  views.put(Tsid(70), viewReadBy(reading, 70));
  // A view whose reference is gone is not asked about.
  DMDataView lost = viewReadBy(other, 71);
  lost.artifactReferenceId = Tsid(999999);
  views.put(Tsid(71), lost);

  RemovalScope whole;
  whole.dmDataViewIdsToDelete = {Tsid(70), Tsid(71)};
  EXPECT_EQ(dependents(whole, views), (std::vector<std::string>{reading.formula, both.formula}));

  // Dropping a column is nothing to a formula reading the whole view.
  RemovalScope narrowed;
  narrowed.droppedColumns = {{Tsid(11), Tsid(70)}};
  EXPECT_TRUE(dependents(narrowed, views).empty());

  // The coordinate's digits as an element id name no element.
  RemovalScope byId;
  byId.elementIds = {documents.at(101).id};
  EXPECT_TRUE(dependents(byId, views).empty());
}

// The file is asked only for texts holding "id:" and the digits; each is then read exactly, so a longer id or one
// glued to a word names no removed element.
TEST_F(StoredFormulaDependents, AnElementRemovalFindsOnlyTheFormulasNamingItsId) {
  const std::string onA = "=Document.ac_id:" + documents.at(101).id.toDecimal();
  const auto named = create(onA + ".id:4242 * 2");
  const auto longer = create(onA + ".id:42421");
  const auto glued = create("=1");
  sql("UPDATE flows__formulas SET formula = ? WHERE id = ?",
      persistence::sqlArgs(onA + ".xid:4242", glued.id.toLong()));
  create("=4242");
  struct Case {
    const char* what;
    std::set<Tsid> removed;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases{
      {"one id", {Tsid(4242)}, {named.formula}},
      {"the longer id", {Tsid(42421)}, {longer.formula}},
      {"both", {Tsid(4242), Tsid(42421)}, {named.formula, longer.formula}},
      {"an id no text names", {Tsid(77)}, {}},
  };
  for (const auto& c : cases) {
    RemovalScope scope;
    scope.elementIds = c.removed;
    EXPECT_EQ(dependents(scope, {}), c.found) << c.what;
  }
}

TEST_F(StoredFormulaDependents, OwnersAreFoundByTheFormulasCoordinate) {
  const auto held = create(text({101}));
  const auto loose = create(text({205}));
  CellElement cell;
  cell.id = Tsid(60);
  artifacts_references::ArtifactReferenceDto reference;
  reference.destinationArtifactCoordinateId = held.artifactCoordinate.id;
  cell.reference = reference;
  FormatBlocModel model;
  model.topLevelElements.put(cell.id, TemplateElementPtr(std::make_shared<const CellElement>(cell)));

  auto owners = run([&] { return dependentFormulaOwners({held.id, loose.id}, model, references); });
  ASSERT_EQ(owners.size(), 1u);
  ASSERT_TRUE(owners.count(held.id));
  ASSERT_TRUE(owners.at(held.id).cell);
  EXPECT_EQ(owners.at(held.id).cell->id, cell.id);
  EXPECT_FALSE(owners.at(held.id).rule);
  EXPECT_TRUE(run([&] { return dependentFormulaOwners({}, model, references); }).empty());
}

}  // namespace
}  // namespace veltra::document_manager
