#include "veltra/flows/formulas/formula_conversion.h"

#include <algorithm>

#include "antlr/parsing.h"
#include "utils/code_points.h"
#include "utils/text_case.h"
#include "veltra/flows/formulas/formula_text.h"

namespace veltra::flows {
namespace {

using detail::FlowParser;

// The tree in source order: tokens outside references, references and contextual references whole.
struct Piece {
  antlr4::Token* token = nullptr;
  FlowParser::ReferenceContext* reference = nullptr;
  FlowParser::ContextualReferenceContext* contextual = nullptr;
};

std::vector<Piece> piecesOf(antlr4::tree::ParseTree* tree) {
  std::vector<Piece> out;
  std::vector<antlr4::tree::ParseTree*> stack{tree};
  while (!stack.empty()) {
    auto* node = stack.back();
    stack.pop_back();
    if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
      if (terminal->getSymbol()->getType() != antlr4::Token::EOF) out.push_back(Piece{terminal->getSymbol(), nullptr, nullptr});
      continue;
    }
    if (auto* contextual = dynamic_cast<FlowParser::ContextualReferenceContext*>(node)) {
      out.push_back(Piece{nullptr, nullptr, contextual});
      continue;
    }
    if (auto* reference = dynamic_cast<FlowParser::ReferenceContext*>(node)) {
      out.push_back(Piece{nullptr, reference, nullptr});
      continue;
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// Keywords get one blank on each side; other tokens are written as typed.
std::string tokenText(antlr4::Token* token) {
  const std::string text = token->getText();
  const std::string upper = detail::asciiUpper(text);
  if (upper == "AND" || upper == "OR" || upper == "XOR" || upper == "NOT" || upper == "IS" || upper == "NULL") {
    return " " + text + " ";
  }
  return text;
}

std::string contextualText(FlowParser::ContextualReferenceContext* ctx) {
  return "$" + (ctx->reference() ? ctx->reference()->getText() : std::string());
}

FormulaPath contextualPath(FlowParser::ContextualReferenceContext* ctx) {
  return ctx->reference() ? detail::parseDataReference(ctx->reference()).path : FormulaPath();
}

std::unique_ptr<detail::ParsedFormula> parse(const std::string& text) {
  return detail::parseWithErrors(text, flowsLocalizationsEn());
}

}  // namespace

namespace detail {

std::optional<std::vector<DataReference>> dataReferencesOf(const std::string& text) {
  auto parsed = parse(text);
  if (!parsed->tree) return std::nullopt;
  std::vector<DataReference> out;
  for (const auto& piece : piecesOf(parsed->tree))
    if (piece.reference) out.push_back(parseDataReference(piece.reference));
  return out;
}

}  // namespace detail

Future<std::optional<DecodedFormula>> decodeFormula(std::string text, std::shared_ptr<DataReferenceResolver> resolver,
                                                    FormulaContexts contexts, DecoderOptions options) {
  auto parsed = parse(text);
  if (!parsed->tree) co_return std::nullopt;
  const auto pieces = piecesOf(parsed->tree);
  DecodedFormula out;
  for (const auto& piece : pieces) {
    if (piece.token) {
      if (options.writeOutput) out.text += tokenText(piece.token);
      continue;
    }
    if (piece.contextual) {
      out.contextualReferences.push_back(contextualPath(piece.contextual));
      if (options.toTsid || options.writeOutput) out.text += contextualText(piece.contextual);
      continue;
    }
    DataReference reference = detail::parseDataReference(piece.reference);
    if (options.toTsid) reference = co_await resolver->resolveToTsidPath(reference, contexts);
    if (options.idMap) reference = co_await resolver->replaceTsidPathComponents(reference, *options.idMap);
    out.referencePositions.emplace_back(detail::positionOf(piece.reference), detail::sourceTextOf(piece.reference));
    if (options.writeOutput) out.text += reference.toFormulaString();
    out.dataReferences.push_back(std::move(reference));
  }
  co_return out;
}

Future<std::optional<std::string>> convertToTsidFormula(std::string text,
                                                        std::shared_ptr<DataReferenceResolver> resolver,
                                                        FormulaContexts contexts) {
  DecoderOptions options;
  options.toTsid = true;
  options.writeOutput = true;
  auto decoded = co_await decodeFormula(std::move(text), std::move(resolver), std::move(contexts), std::move(options));
  if (!decoded) co_return std::nullopt;
  co_return decoded->text;
}

Future<std::optional<SemanticError>> firstUnknownReference(std::string text,
                                                           std::shared_ptr<DataReferenceResolver> resolver,
                                                           FormulaContexts contexts, const FlowsLocalizations* texts) {
  auto parsed = parse(text);
  if (!parsed->tree) co_return std::nullopt;
  for (const auto& piece : piecesOf(parsed->tree)) {
    if (!piece.reference) continue;
    // Whatever the resolver raises for this one reference (a name that matches nothing, a missing artifact) makes
    // it the one to name.
    bool converts = true;
    try {
      co_await resolver->resolveToTsidPath(detail::parseDataReference(piece.reference), contexts);
    } catch (const std::exception&) {
      converts = false;
    }
    if (converts) continue;
    const std::string written = detail::sourceTextOf(piece.reference);
    co_return SemanticError{SemanticErrorCode::unresolvedReference, texts->unknownReference(written),
                            detail::positionOf(piece.reference), written};
  }
  co_return std::nullopt;
}

Future<std::string> toHumanReadable(std::string text, std::shared_ptr<DataReferenceResolver> resolver,
                                    FormulaContexts contexts) {
  auto parsed = parse(text);
  if (!parsed->tree) co_return text;
  const auto pieces = piecesOf(parsed->tree);
  std::string out;
  bool unnamed = false;
  for (const auto& piece : pieces) {
    if (piece.token) {
      out += tokenText(piece.token);
    } else if (piece.contextual) {
      out += contextualText(piece.contextual);
    } else {
      try {
        DataReference named =
            co_await resolver->resolveFromTsidPath(detail::parseDataReference(piece.reference), contexts);
        out += named.toFormulaString();
      } catch (const StaticCellReferenceError&) {
        unnamed = true;
      }
      if (unnamed) break;
    }
  }
  if (unnamed) co_return text;
  co_return out;
}

namespace {

std::string emitContextualReference(const FormulaPath& path) {
  if (path.empty()) return "$";
  const auto* first = dynamic_cast<const core::NamedPathComponent*>(path.front().get());
  if (!first) return "$" + DataReference{path}.toFormulaString();
  std::string out = "$" + quoteReferencePart(first->name());
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (const auto* named = dynamic_cast<const core::NamedPathComponent*>(path[i].get())) {
      out += "." + quoteReferencePart(named->name(), true);
      continue;
    }
    FormulaPath rest(path.begin() + static_cast<std::ptrdiff_t>(i), path.end());
    out += "." + DataReference{rest}.toFormulaString();
    break;
  }
  return out;
}

}  // namespace

ContextualRewrite rewriteContextualReferencesSync(std::string_view text,
                                                  const std::function<FormulaPath(const FormulaPath&)>& rewrite) {
  const bool prefixed = text.empty() || text.front() != '=';
  const std::int64_t shift = prefixed ? 1 : 0;
  auto parsed = parse(prefixed ? "=" + std::string(text) : std::string(text));
  ContextualRewrite failure{std::string(text), false};
  if (!parsed->tree) return failure;
  const auto offsets = detail::codePointOffsets(text);
  const auto length = static_cast<std::int64_t>(offsets.size()) - 1;
  struct Rewrite {
    std::int64_t start, end;
    std::string text;
  };
  std::vector<Rewrite> rewrites;
  for (const auto& piece : piecesOf(parsed->tree)) {
    if (!piece.contextual) continue;
    FormulaPath path;
    try {
      path = contextualPath(piece.contextual);
    } catch (const std::exception&) {
      return failure;
    }
    FormulaPath changed = rewrite(path);
    if (DataReference{changed} == DataReference{path}) continue;
    auto* first = piece.contextual->getStart();
    auto* last = piece.contextual->getStop();
    if (!first || !last) continue;
    const std::int64_t start = static_cast<std::int64_t>(first->getStartIndex()) - shift;
    const std::int64_t end = static_cast<std::int64_t>(last->getStopIndex()) - shift + 1;
    if (start < 0 || end > length || start >= end) continue;
    rewrites.push_back(Rewrite{start, end, emitContextualReference(changed)});
  }
  std::sort(rewrites.begin(), rewrites.end(), [](const auto& a, const auto& b) { return a.start > b.start; });
  std::string out(text);
  for (const auto& r : rewrites) {
    // Later pieces first, so the byte offsets of earlier ones stay valid.
    out.replace(offsets[r.start], offsets[r.end] - offsets[r.start], r.text);
  }
  return ContextualRewrite{out, true};
}

Future<FormulaReferenceScan> scanFormulaReferences(std::string text, std::shared_ptr<DataReferenceResolver> resolver) {
  auto decoded = co_await decodeFormula(std::move(text), std::move(resolver), FormulaContexts(), DecoderOptions());
  FormulaReferenceScan scan;
  if (!decoded) co_return scan;
  scan.contextualReferences = std::move(decoded->contextualReferences);
  scan.dataReferences = std::move(decoded->dataReferences);
  scan.parses = true;
  co_return scan;
}

}  // namespace veltra::flows
