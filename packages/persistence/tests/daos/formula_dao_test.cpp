// Formulas and their references on a real encrypted file: active-only reads and updates, the soft delete that
// ignores the status, the text-only watch, and the references the schema removes with their artifact reference.

#include "veltra/persistence/database/daos/flows/formula_dao.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {


class FormulaDaoTest : public ModuleDaoTest {
 protected:
  void addFormula(std::int64_t id, std::string name, std::string text) {
    transaction<FormulaDao>([=](auto dao) { return dao->insertFormula(text, Tsid(id), name, Tsid(7)); });
  }
};

TEST_F(FormulaDaoTest, UpdatesTouchOnlyActiveFormulasAndTheSoftDeleteAnyFormula) {
  addFormula(1, "sum", "a + b");
  addFormula(2, "sum", "c");
  addFormula(3, "other", "d");
  auto stored = *read<FormulaDao>([](auto dao) { return dao->getFormulaById(Tsid(1)); });
  EXPECT_EQ(stored.status, "ACTIVE");
  auto updated = transaction<FormulaDao>([](auto dao) { return dao->updateFormula(Tsid(1), "a - b", std::nullopt); });
  EXPECT_EQ(updated.formula, "a - b");
  EXPECT_EQ(updated.name, "sum");
  EXPECT_EQ(updated.creationDate, stored.creationDate);

  EXPECT_EQ(transaction<FormulaDao>([](auto dao) { return dao->deleteFormula(Tsid(2)); }).status, "DELETED");
  EXPECT_EQ(transaction<FormulaDao>([](auto dao) { return dao->deleteFormula(Tsid(2)); }).status, "DELETED")
      << "deleting again writes again";
  EXPECT_EQ(failureOf([&] { transaction<FormulaDao>([](auto dao) { return dao->deleteFormula(Tsid(9)); }); }),
            "Expected exactly one row, got 0");

  struct Case {
    const char* name;
    std::int64_t id;
    std::optional<std::string> text, newName;
  };
  for (const auto& c : std::vector<Case>{{"deleted formula", 2, "x", std::nullopt},
                                         {"missing formula", 9, "x", std::nullopt},
                                         {"nothing to write", 1, std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    auto before = changeLogs("flows__formulas").size();
    EXPECT_EQ(failureOf([&] {
                transaction<FormulaDao>([c](auto dao) { return dao->updateFormula(Tsid(c.id), c.text, c.newName); });
              }),
              "This method is intended to update one and only one row.");
    EXPECT_EQ(changeLogs("flows__formulas").size(), before);
  }

  EXPECT_EQ(read<FormulaDao>([](auto dao) { return dao->getFormulaIdsByName("sum"); }), std::vector<Tsid>{Tsid(1)});
  EXPECT_EQ(read<FormulaDao>([](auto dao) { return dao->getAllActiveFormulas(); }).size(), 2u);
  struct MetadataCase {
    std::vector<Tsid> ids;
    std::size_t found;
  };
  for (const auto& c : std::vector<MetadataCase>{{{}, 0}, {{Tsid(2)}, 0}, {{Tsid(1)}, 1}, {{Tsid(1), Tsid(2), Tsid(3)}, 2}}) {
    EXPECT_EQ(read<FormulaDao>([ids = c.ids](auto dao) { return dao->getFormulasMetadataByIds(ids); }).size(), c.found);
  }
  EXPECT_EQ(read<FormulaDao>([](auto dao) { return dao->getFormulaMetadataById(Tsid(3)); })->name, "other");
  EXPECT_EQ(read<FormulaDao>([](auto dao) { return dao->getFormulaMetadataById(Tsid(2)); }), std::nullopt);
}

TEST_F(FormulaDaoTest, TheWatchFollowsTheTextOnly) {
  addFormula(1, "sum", "a + b");
  auto watched = collect<FormulaDao, std::optional<Formula>>([](auto dao) { return dao->watchFormulaById(Tsid(1)); }, &secondary);
  ASSERT_TRUE(pumpUntil([&] { return watched.values->size() == 1; }));
  struct Step {
    const char* name;
    std::optional<std::string> text, newName;
    bool emits;
  };
  for (const auto& s : std::vector<Step>{{"renamed", std::nullopt, "total", false},
                                         {"new text", "a * b", std::nullopt, true},
                                         {"same text", "a * b", std::nullopt, false}}) {
    SCOPED_TRACE(s.name);
    auto before = watched.values->size();
    transaction<FormulaDao>([s](auto dao) { return dao->updateFormula(Tsid(1), s.text, s.newName); });
    // The other window hears of the commit a little later on a busy machine: wait for what is due, then for quiet.
    auto due = before + (s.emits ? 1 : 0);
    pumpUntil([&] { return watched.values->size() >= due; });
    settle();
    EXPECT_EQ(watched.values->size(), due);
  }
  EXPECT_EQ(watched.values->back()->formula, "a * b");
  transaction<FormulaDao>([](auto dao) { return dao->deleteFormula(Tsid(1)); });
  ASSERT_TRUE(pumpUntil([&] { return !watched.values->back().has_value(); })) << "a deleted formula reads as none";
  transaction<FormulaDao>([](auto dao) { return dao->deleteFormula(Tsid(1)); });
  settle();
  EXPECT_EQ(watched.values->size(), 3u);
  cancel(watched, &secondary);
}

TEST_F(FormulaDaoTest, ReferencesOutliveTheSoftDeleteButNotTheirArtifactReference) {
  addFormula(1, "sum", "a");
  addReference(50);
  addReference(51);
  transaction<FormulaDao>([](auto dao) -> Future<void> {
    co_await dao->insertFormulaReference(Tsid(50), Tsid(1), Tsid(5));
    co_await dao->insertFormulaReference(Tsid(51), Tsid(1), Tsid(6));
  });
  EXPECT_THROW(transaction<FormulaDao>([](auto dao) { return dao->insertFormulaReference(Tsid(99), Tsid(1), Tsid(7)); }), SqlError);
  transaction<FormulaDao>([](auto dao) { return dao->deleteFormula(Tsid(1)); });
  EXPECT_EQ(read<FormulaDao>([](auto dao) { return dao->getFormulaReferencesByFormulaId(Tsid(1)); }).size(), 2u);
  sql("DELETE FROM references_manager__artifact_references WHERE id = 51");
  EXPECT_EQ(read<FormulaDao>([](auto dao) { return dao->getFormulaReferencesByFormulaId(Tsid(1)); }).size(), 1u);
  EXPECT_EQ(transaction<FormulaDao>([](auto dao) { return dao->deleteFormulaReferenceById(Tsid(5)); })->artifactReferenceId, Tsid(50));
  EXPECT_EQ(transaction<FormulaDao>([](auto dao) { return dao->deleteFormulaReferenceById(Tsid(5)); }), std::nullopt);
  EXPECT_EQ(kinds("flows__formula_references"), (std::vector<std::string>{"INSERT", "INSERT", "DELETE"}));
}

}  // namespace
}  // namespace veltra::persistence::testing
