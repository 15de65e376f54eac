#include "veltra/flows/formulas/formula_text.h"

#include <algorithm>

#include "antlr/parsing.h"
#include "utils/code_points.h"

namespace veltra::flows {

using detail::FlowLexer;
using detail::FlowParser;

std::vector<core::FormulaToken> FlowFormulaLexer::tokenize(std::string_view text) const {
  // A character the lexer drops (an unclosed quote, a stray sign) comes out as one token of type 0, so that the
  // helpers see where the recovery skipped.
  const auto offsets = detail::codePointOffsets(text);
  const std::size_t length = offsets.size() - 1;
  std::vector<bool> covered(length, false);
  std::vector<core::FormulaToken> out;
  for (const auto& t : detail::lexAll(text)) {
    out.push_back(core::FormulaToken{static_cast<int>(t->getType()), t->getStartIndex(), t->getStopIndex()});
    for (std::size_t i = t->getStartIndex(); i <= t->getStopIndex() && i < length; ++i) covered[i] = true;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[offsets[i]];
    if (!covered[i] && c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(core::FormulaToken{0, i, i});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return out;
}

const core::FormulaLexer& flowFormulaLexer() {
  static const FlowFormulaLexer lexer;
  return lexer;
}

bool isBareIdentifier(std::string_view text) { return core::isBareIdentifier(text, flowFormulaLexer()); }

std::string quoteReferencePart(std::string_view text, bool alwaysQuote) {
  return core::quoteReferencePart(text, flowFormulaLexer(), alwaysQuote);
}

std::string unquoteReferencePart(std::string_view quoted) {
  if (quoted.size() < 2) return {};
  std::string_view inner = quoted.substr(1, quoted.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\\' && i + 1 < inner.size() && (inner[i + 1] == '\'' || inner[i + 1] == '\\')) {
      out += inner[++i];
    } else {
      out += inner[i];
    }
  }
  return out;
}

std::optional<int> lexerTokenOf(FlowTokenType type) {
  if (type == FlowTokenType::unknown) return std::nullopt;
  return static_cast<int>(type) + 1;
}

bool isSpaced(FlowTokenType type) {
  switch (type) {
    case FlowTokenType::or_:
    case FlowTokenType::xor_:
    case FlowTokenType::and_:
    case FlowTokenType::not_:
    case FlowTokenType::is_:
    case FlowTokenType::eq:
    case FlowTokenType::ne:
    case FlowTokenType::lt:
    case FlowTokenType::le:
    case FlowTokenType::gt:
    case FlowTokenType::ge:
    case FlowTokenType::plus:
    case FlowTokenType::minus:
    case FlowTokenType::mult:
    case FlowTokenType::div:
    case FlowTokenType::mod:
    case FlowTokenType::pow:
      return true;
    default:
      return false;
  }
}

FlowTokenType toFlowTokenType(int lexerToken) {
  if (lexerToken < 1 || lexerToken > 45) return FlowTokenType::unknown;
  return static_cast<FlowTokenType>(lexerToken - 1);
}

std::string formulaTokenTypeText(FormulaTokenType type) {
  static const char* names[] = {"aggregateOperator", "scalarOperator", "referenceSeparator",
                                "number",            "pathComponent",  "text"};
  return std::string("FormulaTokenType.") + names[static_cast<int>(type)];
}

namespace {

// Collects the coloured pieces of a tree; positions are those of the parsed text less the added "=".
class HighlightCollector {
 public:
  explicit HighlightCollector(std::int64_t length) : length_(length) {}

  void walk(antlr4::tree::ParseTree* node) {
    using P = FlowParser;
    if (!node) return;
    if (auto* c = dynamic_cast<P::ConditionalFunctionInvocationContext*>(node)) {
      add(c->IF(), FormulaTokenType::aggregateOperator);
      add(c->OP(), FormulaTokenType::scalarOperator);
      add(c->CP(), FormulaTokenType::scalarOperator);
      for (auto* comma : c->COMMA()) add(comma, FormulaTokenType::scalarOperator);
    } else if (auto* a = dynamic_cast<P::AggregationFunctionInvocationContext*>(node)) {
      add(a->supportedAggregationFunctions(), FormulaTokenType::aggregateOperator);
      add(a->OP(), FormulaTokenType::scalarOperator);
      add(a->CP(), FormulaTokenType::scalarOperator);
      walk(a->parameterList());
      return;
    } else if (auto* pl = dynamic_cast<P::ParameterListContext*>(node)) {
      for (auto* comma : pl->COMMA()) add(comma, FormulaTokenType::scalarOperator);
    } else if (auto* pe = dynamic_cast<P::ParenthesizedExpressionContext*>(node)) {
      add(pe->OP(), FormulaTokenType::scalarOperator);
      add(pe->CP(), FormulaTokenType::scalarOperator);
    } else if (auto* ll = dynamic_cast<P::ListLiteralContext*>(node)) {
      add(ll->OB(), FormulaTokenType::scalarOperator);
      add(ll->CB(), FormulaTokenType::scalarOperator);
      for (auto* comma : ll->COMMA()) add(comma, FormulaTokenType::scalarOperator);
    } else if (auto* pw = dynamic_cast<P::PowerExpressionContext*>(node)) {
      addToken(pw->op, FormulaTokenType::scalarOperator);
    } else if (auto* md = dynamic_cast<P::MultiplicationOrDivisionOrModuloExpressionContext*>(node)) {
      addToken(md->op, FormulaTokenType::scalarOperator);
    } else if (auto* as = dynamic_cast<P::AdditionOrSubtractionExpressionContext*>(node)) {
      addToken(as->op, FormulaTokenType::scalarOperator);
    } else if (auto* cmp = dynamic_cast<P::ComparisonExpressionsContext*>(node)) {
      addToken(cmp->op, FormulaTokenType::scalarOperator);
    } else if (auto* un = dynamic_cast<P::UnaryPlusOrMinusExpressionContext*>(node)) {
      add(un->PLUS() ? un->PLUS() : un->MINUS(), FormulaTokenType::scalarOperator);
    } else if (auto* an = dynamic_cast<P::AndExpressionContext*>(node)) {
      add(an->AND(), FormulaTokenType::aggregateOperator);
    } else if (auto* o = dynamic_cast<P::OrExpressionContext*>(node)) {
      add(o->OR(), FormulaTokenType::aggregateOperator);
    } else if (auto* x = dynamic_cast<P::XorExpressionContext*>(node)) {
      add(x->XOR(), FormulaTokenType::aggregateOperator);
    } else if (auto* n = dynamic_cast<P::NotExpressionContext*>(node)) {
      add(n->NOT(), FormulaTokenType::aggregateOperator);
    } else if (auto* in = dynamic_cast<P::IsNullExpressionContext*>(node)) {
      add(in->IS(), FormulaTokenType::aggregateOperator);
      add(in->NULL_(), FormulaTokenType::aggregateOperator);
    } else if (auto* inan = dynamic_cast<P::IsNaNExpressionContext*>(node)) {
      add(inan->IS(), FormulaTokenType::aggregateOperator);
      add(inan->NAN_(), FormulaTokenType::aggregateOperator);
    } else if (auto* r = dynamic_cast<P::ReferenceContext*>(node)) {
      for (auto* dot : r->DOT()) add(dot, FormulaTokenType::referenceSeparator);
    } else if (dynamic_cast<P::ReferencePartWithNamesContext*>(node) ||
               dynamic_cast<P::ReferencePartWithTsidsContext*>(node) ||
               dynamic_cast<P::ReferencePartWithIndexContext*>(node)) {
      // Every part of a reference is one piece: the editor shows it as a chip.
      add(dynamic_cast<antlr4::ParserRuleContext*>(node), FormulaTokenType::pathComponent);
      return;
    } else if (auto* cr = dynamic_cast<P::ContextualReferenceContext*>(node)) {
      add(cr, FormulaTokenType::pathComponent);
      return;
    } else if (auto* num = dynamic_cast<P::NumberLiteralContext*>(node)) {
      add(num, FormulaTokenType::number);
      return;
    } else if (dynamic_cast<P::StringLiteralContext*>(node) || dynamic_cast<P::BooleanLiteralContext*>(node)) {
      add(dynamic_cast<antlr4::ParserRuleContext*>(node), FormulaTokenType::text);
      return;
    } else if (auto* lit = dynamic_cast<P::LiteralContext*>(node)) {
      if (lit->NULL_()) add(lit->NULL_(), FormulaTokenType::text);
      if (lit->NAN_()) add(lit->NAN_(), FormulaTokenType::text);
    }
    for (auto* child : node->children) {
      if (!dynamic_cast<antlr4::tree::TerminalNode*>(child)) walk(child);
    }
  }

  std::vector<std::tuple<std::int64_t, std::int64_t, FormulaTokenType>> collected;

 private:
  void addRange(std::int64_t start, std::int64_t stop, FormulaTokenType type) {
    const std::int64_t s = start - 1, e = stop - 1;
    if (s < 0 || e >= length_ || e < s) return;
    collected.emplace_back(s, e, type);
  }
  void addToken(antlr4::Token* t, FormulaTokenType type) {
    if (!t || t->getType() == antlr4::Token::EOF) return;
    addRange(static_cast<std::int64_t>(t->getStartIndex()), static_cast<std::int64_t>(t->getStopIndex()), type);
  }
  void add(antlr4::tree::TerminalNode* n, FormulaTokenType type) {
    if (n) addToken(n->getSymbol(), type);
  }
  void add(antlr4::ParserRuleContext* ctx, FormulaTokenType type) {
    if (!ctx || !ctx->getStart() || !ctx->getStop()) return;
    addRange(static_cast<std::int64_t>(ctx->getStart()->getStartIndex()),
             static_cast<std::int64_t>(ctx->getStop()->getStopIndex()), type);
  }

  std::int64_t length_;
};

}  // namespace

std::vector<FormulaToken> tokenizeFormula(std::string_view text) {
  if (text.empty()) return {};
  const auto offsets = detail::codePointOffsets(text);
  const auto length = static_cast<std::int64_t>(offsets.size()) - 1;
  auto whole = [&] { return std::vector<FormulaToken>{FormulaToken{std::string(text), FormulaTokenType::text, 0, length - 1}}; };
  auto parsed = detail::parseWithErrors(std::string("=").append(text), flowsLocalizationsEn());
  if (!parsed->repairedTree || detail::treeDepth(parsed->repairedTree) > detail::kMaxTreeDepth) return whole();
  HighlightCollector collector(length);
  collector.walk(parsed->repairedTree);
  auto& found = collector.collected;
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<FormulaToken> out;
  std::int64_t cursor = 0;
  for (const auto& [start, end, type] : found) {
    if (start < cursor) continue;  // a repaired tree may overlap itself; the first piece keeps its place
    if (start > cursor) {
      out.push_back(FormulaToken{detail::codePointSlice(text, offsets, cursor, start - 1), FormulaTokenType::text,
                                 cursor, start - 1});
    }
    out.push_back(FormulaToken{detail::codePointSlice(text, offsets, start, end), type, start, end});
    cursor = end + 1;
  }
  if (cursor < length) {
    out.push_back(FormulaToken{detail::codePointSlice(text, offsets, cursor, length - 1), FormulaTokenType::text,
                               cursor, length - 1});
  }
  if (out.empty()) return whole();
  return out;
}

FormulaSemanticValidationException::FormulaSemanticValidationException(std::string original, std::string formatted)
    : std::runtime_error("FormulaSemanticValidationException: Formatted formula is not semantically equivalent to the "
                         "original (original: \"" + original + "\", formatted: \"" + formatted + "\")"),
      original(std::move(original)),
      formatted(std::move(formatted)) {}

namespace {

std::string treeTextOf(const std::string& text) {
  auto parsed = detail::parseWithErrors(text, flowsLocalizationsEn());
  return parsed->repairedTree ? detail::treeText(parsed->repairedTree) : std::string();
}

}  // namespace

std::string formatFormula(std::string_view text) {
  auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(" \t\r\n");
  const std::string trimmed(text.substr(b, e - b + 1));
  const auto tokens = detail::lexAll(trimmed.front() == '=' ? trimmed : "=" + trimmed);
  std::string out;
  bool spaceAfterPrevious = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto type = toFlowTokenType(static_cast<int>(tokens[i]->getType()));
    if (type == FlowTokenType::assign) continue;
    const std::string tokenText = tokens[i]->getText();
    if (!out.empty() && i > 0 && isSpaced(type) && !spaceAfterPrevious) {
      const std::string before = tokens[i - 1]->getText();
      if (before != "(" && before != "[" && before != ",") out += ' ';
    }
    out += tokenText;
    spaceAfterPrevious = false;
    if (i + 1 < tokens.size()) {
      const std::string after = tokens[i + 1]->getText();
      const bool closes = after == "," || after == "]" || after == ")" || after == "." || after == ":";
      if (!closes && (tokenText == "," || isSpaced(type))) {
        out += ' ';
        spaceAfterPrevious = true;
      }
    }
  }
  const auto prefixed = [](const std::string& t) { return !t.empty() && t.front() == '=' ? t : "=" + t; };
  if (treeTextOf(prefixed(trimmed)) != treeTextOf(prefixed(out))) {
    throw FormulaSemanticValidationException(trimmed, out);
  }
  return out;
}

std::vector<SyntaxError> syntaxErrorsOf(std::string_view text, const FlowsLocalizations& texts) {
  return detail::parseWithErrors(text, texts)->errors;
}

bool parsesWithoutErrors(std::string_view text) {
  return detail::parseWithErrors(text, flowsLocalizationsEn())->tree != nullptr;
}

}  // namespace veltra::flows
