// Rewriting formulas between the stored and the readable form, copies, scans and contextual rewrites.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "veltra/flows/formulas/formula_conversion.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::flows {
namespace {


core::PathComponentPtr named(std::string n) { return std::make_shared<const core::NamedPathComponent>(std::move(n)); }
core::PathComponentPtr coordinate(std::int64_t id) {
  return std::make_shared<const core::ArtifactCoordinatePathComponent>(Tsid(id));
}

// One feature "Doc" whose element "Sales" has the coordinate 5 and "Total cost" the coordinate 6.
class NamingResolver final : public DataReferenceResolver {
 public:
  Future<std::optional<std::string>> validate(DataReference, bool) override { co_return std::nullopt; }
  Future<bool> hasCircularReference(DataReference) override { co_return false; }
  Future<bool> supportsAggregate(DataReference) override { co_return false; }
  Future<FormulaValue> resolve(DataReference) override { co_return FormulaValue(); }
  Future<FormulaValue> resolveAggregate(DataReference) override { co_return FormulaValue(); }
  Future<DataReference> replaceTsidPathComponents(DataReference reference, std::map<Tsid, Tsid> ids) override {
    co_await Future<void>::value();
    DataReference out;
    for (const auto& c : reference.path) {
      auto* ac = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(c.get());
      out.path.push_back(ac && ids.count(ac->key()) ? coordinate(ids.at(ac->key()).toLong()) : c);
    }
    co_return out;
  }
  Future<DataReference> resolveToTsidPath(DataReference reference, FormulaContexts) override {
    co_await Future<void>::value();
    DataReference out;
    for (const auto& c : reference.path) {
      auto* n = dynamic_cast<const core::NamedPathComponent*>(c.get());
      if (n && unknown.count(n->name())) throw std::invalid_argument("Nothing is named " + n->name());
      if (n && n->name() == "Sales") {
        out.path.push_back(coordinate(5));
      } else if (n && n->name() == "Total cost") {
        out.path.push_back(coordinate(6));
      } else {
        out.path.push_back(c);
      }
    }
    co_return out;
  }
  Future<DataReference> resolveFromTsidPath(DataReference reference, FormulaContexts) override {
    co_await Future<void>::value();
    DataReference out;
    for (const auto& c : reference.path) {
      auto* ac = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(c.get());
      if (ac && ac->key() == Tsid(7)) throw StaticCellReferenceError("Static cell not found");
      if (ac && ac->key() == Tsid(8)) throw std::invalid_argument("No document 8");
      if (ac && ac->key() == Tsid(5)) {
        out.path.push_back(named("Sales"));
      } else if (ac && ac->key() == Tsid(6)) {
        out.path.push_back(named("Total cost"));
      } else {
        out.path.push_back(c);
      }
    }
    co_return out;
  }
  // Names that convert to nothing.
  std::set<std::string> unknown;
};

struct Conversion : platform::async::testing::LoopFixture {
  std::shared_ptr<DataReferenceResolver> resolver = std::make_shared<NamingResolver>();
  std::optional<DecodedFormula> decode(const std::string& text, DecoderOptions options) {
    return await(decodeFormula(text, resolver, {}, std::move(options)));
  }
};

TEST_F(Conversion, WritingKeepsBlanksOnlyAroundTheSixKeywords) {
  DecoderOptions write;
  write.writeOutput = true;
  EXPECT_EQ(decode("=a  AND   b", write)->text, "=a AND b");
  EXPECT_EQ(decode("=x IS NULL", write)->text, "=x IS  NULL ");
  EXPECT_EQ(decode("=1 + 2", write)->text, "=1+2");
  EXPECT_EQ(decode("SUM( [1, 2] ) xor NOT c", write)->text, "=SUM([1,2]) xor  NOT c");
}

TEST_F(Conversion, NamesBecomeIdentifiersAndBack) {
  EXPECT_EQ(await(convertToTsidFormula("Doc.Sales * 2 + Doc.'Total cost'", resolver, {})), "=Doc.ac_id:5*2+Doc.ac_id:6");
  EXPECT_EQ(await(convertToTsidFormula("1 AND 2", resolver, {})), "=1 AND 2");
  EXPECT_EQ(await(convertToTsidFormula("$x . y", resolver, {})), "=$x.y");
  EXPECT_EQ(await(convertToTsidFormula("1 +", resolver, {})), std::nullopt);
  EXPECT_EQ(await(toHumanReadable("=Doc.ac_id:5*2+Doc.ac_id:6", resolver, {})), "=Doc.Sales*2+Doc.'Total cost'");
  EXPECT_EQ(await(toHumanReadable("1 +", resolver, {})), "1 +");
  // A fixed cell that is gone leaves the formula as it is stored; any other failure is the caller's.
  EXPECT_EQ(await(toHumanReadable("=Doc.ac_id:5+Doc.ac_id:7", resolver, {})), "=Doc.ac_id:5+Doc.ac_id:7");
  EXPECT_THROW(await(toHumanReadable("=Doc.ac_id:8", resolver, {})), std::invalid_argument);
}

TEST_F(Conversion, CopiesReplaceIdentifiersAndCollectReferences) {
  DecoderOptions copy;
  copy.writeOutput = true;
  copy.idMap = std::map<Tsid, Tsid>{{Tsid(5), Tsid(50)}};
  auto decoded = decode("=Doc.ac_id:5 + Doc.ac_id:6 + $row.v", copy);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->text, "=Doc.ac_id:50+Doc.ac_id:6+$row.v");
  ASSERT_EQ(decoded->dataReferences.size(), 2u);
  EXPECT_EQ(decoded->dataReferences[0].toFormulaString(), "Doc.ac_id:50");
  EXPECT_EQ(decoded->referencePositions[1].first, (SourcePosition{1, 15, 15, 25}));
  EXPECT_EQ(decoded->referencePositions[1].second, "Doc.ac_id:6");
  ASSERT_EQ(decoded->contextualReferences.size(), 1u);
  EXPECT_EQ(DataReference{decoded->contextualReferences[0]}.toFormulaString(), "row.v");
  DecoderOptions empty;
  empty.writeOutput = true;
  empty.idMap = std::map<Tsid, Tsid>();
  EXPECT_EQ(decode("=Doc.ac_id:5", empty)->text, "=Doc.ac_id:5");
  auto scan = await(scanFormulaReferences("SUM(a.b, $c) + d", resolver));
  EXPECT_TRUE(scan.parses);
  EXPECT_EQ(scan.dataReferences.size(), 2u);
  EXPECT_EQ(scan.contextualReferences.size(), 1u);
  EXPECT_FALSE(await(scanFormulaReferences("SUM(", resolver)).parses);
}

// A formula whose conversion fails names the first reference that converts to nothing, as written and where it
// stands (in the text as parsed, "=" first), in the user's language; nothing when every reference converts or the
// text does not parse.
TEST_F(Conversion, TheFirstReferenceThatNamesNothingIsNamedWhereItStands) {
  static_cast<NamingResolver&>(*resolver).unknown = {"Goalz", "Costz"};
  struct Case {
    std::string text;
    const FlowsLocalizations* texts;
    std::optional<std::string> message;
    SourcePosition position;
  };
  const std::vector<Case> cases{
      {"Doc.Sales + Doc.Goalz * Costz", &flowsLocalizationsEn(), "Unknown reference \"Doc.Goalz\"", {1, 13, 13, 21}},
      {"=SUM(Goalz)", &flowsLocalizationsPt(), "Referência desconhecida \"Goalz\"", {1, 5, 5, 9}},
      {"Doc.Sales + Doc.'Total cost'", &flowsLocalizationsEn(), std::nullopt, {}},
      {"Doc.Goalz +", &flowsLocalizationsEn(), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto error = await(firstUnknownReference(c.text, resolver, {}, c.texts));
    ASSERT_EQ(error.has_value(), c.message.has_value()) << c.text;
    if (!error) continue;
    EXPECT_EQ(error->code, SemanticErrorCode::unresolvedReference) << c.text;
    EXPECT_EQ(error->message, *c.message) << c.text;
    EXPECT_EQ(error->position, c.position) << c.text;
  }
}

// Reading a text's references needs no resolver and gives what decoding finds, in source order: none for a text
// that does not parse, for a path inside a string or for contextual ones.
TEST_F(Conversion, ExtractedReferencesAreTheDecodedOnesReadWithoutAResolver) {
  struct Case {
    const char* text;
    std::vector<std::string> references;
  };
  const std::vector<Case> cases{
      {"=Doc.ac_id:5 + Doc.ac_id:6 + $row.v", {"Doc.ac_id:5", "Doc.ac_id:6"}},
      {"=SUM(Doc.ac_id:7.id:502.id:11) + Doc.ac_id:7 * 2", {"Doc.ac_id:7.id:502.id:11", "Doc.ac_id:7"}},
      {"=Doc.'Total cost' - Doc.Sales", {"Doc.'Total cost'", "Doc.Sales"}},
      {"=\"Doc.ac_id:5\" & 1", {}},
      {"=1 +", {}},
      {"=$row.v * 2", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> extracted;
    const auto references = await(extractDataReferences(c.text, nullptr));
    for (const auto& r : references) extracted.push_back(r.toFormulaString());
    EXPECT_EQ(extracted, c.references) << c.text;
    std::vector<std::string> decoded;
    if (auto d = decode(c.text, DecoderOptions()))
      for (const auto& r : d->dataReferences) decoded.push_back(r.toFormulaString());
    EXPECT_EQ(extracted, decoded) << c.text;
  }
}

TEST(ContextualRewrite, RewritesOnlyTheDollarPathsAndKeepsTheRest) {
  auto renameBToC = [](const FormulaPath& path) {
    FormulaPath out = path;
    if (out.size() == 2) out[1] = named("c");
    return out;
  };
  auto r = rewriteContextualReferencesSync("$a.b  +  'Média' * $a.b", renameBToC);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.text, "$a.'c'  +  'Média' * $a.'c'");
  auto withEquals = rewriteContextualReferencesSync("=$v+1", [](const FormulaPath& p) { return p; });
  EXPECT_TRUE(withEquals.success);
  EXPECT_EQ(withEquals.text, "=$v+1");
  auto toIndex = rewriteContextualReferencesSync("$row.x", [](const FormulaPath& p) {
    FormulaPath out{p[0], std::make_shared<const core::IndexPathComponent>(2)};
    return out;
  });
  EXPECT_EQ(toIndex.text, "$row.[i:2]");
  auto bad = rewriteContextualReferencesSync("$a.b +", renameBToC);
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(bad.text, "$a.b +");
  auto unparsable = rewriteContextualReferencesSync("$a.x:1", renameBToC);
  EXPECT_FALSE(unparsable.success);
}

}  // namespace
}  // namespace veltra::flows
