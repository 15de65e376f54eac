#pragma once
// Rewriting formula texts: references between the stored identifier form and the readable name form, identifier
// replacement for copies, collecting references, and rewriting contextual references.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/flows/formulas/evaluation_result.h"
#include "veltra/flows/formulas/flows_localizations.h"

namespace veltra::flows {

struct DecoderOptions {
  bool toTsid = false;                        // convert each reference to its identifier form
  std::optional<std::map<Tsid, Tsid>> idMap;  // replace identifiers through the map
  bool writeOutput = false;                   // write the formula again
};

struct DecodedFormula {
  std::string text;  // written only with writeOutput; begins with "="
  std::vector<DataReference> dataReferences;
  std::vector<std::pair<SourcePosition, std::string>> referencePositions;
  std::vector<FormulaPath> contextualReferences;
};

// None when the text has a syntax error; failures of the resolver and of a reference's parse reach the caller.
Future<std::optional<DecodedFormula>> decodeFormula(std::string text, std::shared_ptr<DataReferenceResolver> resolver,
                                                    FormulaContexts contexts, DecoderOptions options);

// The formula in the identifier form ("=" first), or none when the text has a syntax error.
Future<std::optional<std::string>> convertToTsidFormula(std::string text,
                                                        std::shared_ptr<DataReferenceResolver> resolver,
                                                        FormulaContexts contexts);

// The first reference of the text that does not convert to the identifier form, as an unresolved-reference error
// that names it as written, at its place; none when every reference converts or the text does not parse. `texts`
// outlives the call.
Future<std::optional<SemanticError>> firstUnknownReference(std::string text,
                                                           std::shared_ptr<DataReferenceResolver> resolver,
                                                           FormulaContexts contexts, const FlowsLocalizations* texts);

// The formula in the name form ("=" first), or the text unchanged when it does not parse.
Future<std::string> toHumanReadable(std::string text, std::shared_ptr<DataReferenceResolver> resolver,
                                    FormulaContexts contexts);

struct ContextualRewrite {
  std::string text;
  bool success = false;
};
// Rewrites every "$" path through `rewrite`, keeping every other character; on bad input the text comes back
// unchanged with failure.
ContextualRewrite rewriteContextualReferencesSync(std::string_view text,
                                                  const std::function<FormulaPath(const FormulaPath&)>& rewrite);

struct FormulaReferenceScan {
  std::vector<FormulaPath> contextualReferences;
  std::vector<DataReference> dataReferences;
  bool parses = false;
};
Future<FormulaReferenceScan> scanFormulaReferences(std::string text, std::shared_ptr<DataReferenceResolver> resolver);

}  // namespace veltra::flows
