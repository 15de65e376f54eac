#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/models/formulas/test_formula_lexer.h"
#include "veltra/core/shared/models/enum_members.h"
#include "veltra/core/shared/models/formulas/formula_values.h"
#include "veltra/core/shared/models/formulas/path_component.h"

namespace veltra::core {
namespace {

using platform::tsid::Tsid;

PathComponentPtr named(std::string n) { return std::make_shared<const NamedPathComponent>(std::move(n)); }
std::shared_ptr<const IndexPathComponent> index(std::int64_t i) { return std::make_shared<const IndexPathComponent>(i); }
PathComponentPtr tsid(std::int64_t v) { return std::make_shared<const TsidPathComponent>(Tsid(v)); }
PathComponentPtr coordinate(std::int64_t v) { return std::make_shared<const ArtifactCoordinatePathComponent>(Tsid(v)); }

TEST(FormulaPaths, AreWrittenAsFormulasWriteThem) {
  testing::TestFormulaLexer lexer;
  struct Case {
    const char* label;
    std::vector<PathComponentPtr> path;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"empty", {}, ""},
      {"plain words", {named("Sales"), named("Goals")}, "Sales.Goals"},
      {"a space is quoted", {named("Match stats"), named("Goals")}, "'Match stats'.Goals"},
      {"an apostrophe is escaped", {named("Player's view")}, "'Player\\'s view'"},
      {"a backslash is escaped", {named("a\\b")}, "'a\\\\b'"},
      {"a leading digit is quoted", {named("2024")}, "'2024'"},
      {"index joins without a point", {named("Sales"), index(2)}, "Sales[i:2]"},
      {"index then a name", {named("Sales"), index(0), named("Goals")}, "Sales[i:0].Goals"},
      {"display name of an index", {named("Sales"), NamedPathComponent::displayNameOf(index(2))}, "Sales[3]"},
      {"identifiers", {named("Document"), coordinate(-5), tsid(1234567890123)}, "Document.ac_id:-5.id:1234567890123"},
      {"accented word is bare", {named("Sessão")}, "Sessão"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(pathToFormulaString(c.path, lexer), c.expected);
  }
}

TEST(FormulaPaths, QuotingCanBeForced) {
  testing::TestFormulaLexer lexer;
  EXPECT_EQ(quoteReferencePart("Sales", lexer), "Sales");
  EXPECT_EQ(quoteReferencePart("Sales", lexer, true), "'Sales'");
  EXPECT_FALSE(isBareIdentifier("", lexer));
  EXPECT_FALSE(isBareIdentifier("Sales Goals", lexer));
  EXPECT_FALSE(isBareIdentifier("Sales.", lexer));
  EXPECT_TRUE(isBareIdentifier("Sales_2", lexer));
}

TEST(PathComponents, CompareByClassValueAndIndexOrigin) {
  EXPECT_TRUE(*index(2) == *index(2));
  EXPECT_FALSE(*index(2) == *index(3));
  EXPECT_FALSE(*tsid(9) == *coordinate(9));
  EXPECT_FALSE(*coordinate(9) == *tsid(9));
  EXPECT_TRUE(*coordinate(9) == *coordinate(9));
  EXPECT_FALSE(*named("2") == *index(2));

  auto derived = std::make_shared<const IndexPathComponent>(2, named("Row"));
  EXPECT_FALSE(*derived == *index(2));
  EXPECT_TRUE(*derived == IndexPathComponent(2, named("Row")));

  auto display = NamedPathComponent::displayNameOf(index(4));
  EXPECT_EQ(display->name(), "[5]");
  EXPECT_TRUE(display->isIndexDisplayName());
  EXPECT_TRUE(*display->origin() == *index(4));
  EXPECT_FALSE(NamedPathComponent("[5]").isIndexDisplayName());

  EXPECT_EQ(named("Goals")->toString(), "NamedPathComponent(Goals)");
  EXPECT_EQ(index(2)->toString(), "IndexPathComponent(2)");
  EXPECT_EQ(tsid(1)->toString(), "TsidPathComponent(" + Tsid(1).toString() + ")");
  EXPECT_EQ(coordinate(1)->toString(), tsid(1)->toString());
}

TEST(PathComponents, ServeAsHashMapKeys) {
  std::unordered_map<PathComponentPtr, std::string, PathComponentHash, PathComponentEqual> names;
  names[tsid(42)] = "Goals";
  names[coordinate(42)] = "Match report";
  names[index(1)] = "second row";
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(names.at(tsid(42)), "Goals");
  EXPECT_EQ(names.at(coordinate(42)), "Match report");
  EXPECT_EQ(names.count(index(1)), 1u);
  EXPECT_EQ(names.count(std::make_shared<const IndexPathComponent>(1, named("x"))), 0u);
}

TEST(PathNamespaces, ReadTheThreePrefixesOnly) {
  EXPECT_EQ(pathNamespaceFromString("ac_id"), PathNamespace::artifactCoordinateId);
  EXPECT_EQ(pathNamespaceFromString("i"), PathNamespace::index);
  EXPECT_EQ(pathNamespaceFromString("id"), PathNamespace::internalId);
  for (const char* bad : {"ID", "idx", ""}) {
    try {
      pathNamespaceFromString(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const UnsupportedNamespaceError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unsupported namespace: ") + bad);
    }
  }
}

TEST(FormulaValues, TextFormsAndEquality) {
  EXPECT_EQ(enumText(AggregateFunction::average), "AggregateFunction.average");
  EXPECT_EQ(enumText(AggregateFunction::or_), "AggregateFunction.or");
  EXPECT_EQ((FormPathPathElement{Tsid(7), std::nullopt}).toString(), "none&" + Tsid(7).toString());
  EXPECT_EQ((FormPathPathElement{Tsid(7), Tsid(3)}).toString(), Tsid(3).toString() + "&" + Tsid(7).toString());
  EXPECT_EQ(FormulaContext(Tsid(1), "Document"), FormulaContext(Tsid(1), "Document"));
  EXPECT_FALSE(FormulaContext(Tsid(1), "Document") == FormulaContext(Tsid(1), "Documento"));
  EXPECT_EQ(FormulaDay{Date(2024, 3, 5)}, FormulaDay{Date(2024, 3, 5)});
}

}  // namespace
}  // namespace veltra::core
