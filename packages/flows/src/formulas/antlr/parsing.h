#pragma once
// Parsing a formula text: the lexer, the token stream, the parser and the tree live together, as the tree points
// into the others.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "antlr/flow_grammar.h"
#include "veltra/flows/formulas/evaluation_result.h"
#include "veltra/flows/formulas/flows_localizations.h"

namespace veltra::flows::detail {

using antlr::FlowLexer;
using antlr::FlowParser;

// Collects every syntax error of one parse, in the user's language.
class SyntaxErrorListener final : public antlr4::BaseErrorListener {
 public:
  explicit SyntaxErrorListener(const FlowsLocalizations& texts) : texts_(texts) {}
  void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line, size_t column,
                   const std::string& message, std::exception_ptr e) override;
  std::vector<SyntaxError> errors;

 private:
  const FlowsLocalizations& texts_;
};

// Turns the runtime's English messages into the user's language; the message unchanged when no rule fits.
std::string localizeSyntaxMessage(const std::string& message, const std::optional<std::string>& offendingText,
                                  const FlowsLocalizations& texts);

struct ParsedFormula {
  std::string text;  // as parsed, with the leading "="
  std::unique_ptr<antlr4::ANTLRInputStream> input;
  std::unique_ptr<FlowLexer> lexer;
  std::unique_ptr<antlr4::CommonTokenStream> tokens;
  std::unique_ptr<FlowParser> parser;
  std::unique_ptr<SyntaxErrorListener> listener;
  FlowParser::ProgramContext* tree = nullptr;  // owned by the parser; none when there were errors
  FlowParser::ProgramContext* repairedTree = nullptr;  // the tree also when there were errors
  std::vector<SyntaxError> errors;
};

// Deeper formulas than this are refused before they reach the recursive parser and evaluator.
inline constexpr int kMaxNesting = 120;
inline constexpr int kMaxTreeDepth = 600;

// Parses "=" + text ("=" added when missing). Never throws for bad input: syntax errors, an exception of the
// runtime and a formula nested too deeply all become errors.
std::unique_ptr<ParsedFormula> parseWithErrors(std::string_view text, const FlowsLocalizations& texts);

// Lexes the text as it is (no "=" added): every token up to the end of input, errors dropped.
std::vector<std::unique_ptr<antlr4::Token>> lexAll(std::string_view text);

// The concatenated token texts of a tree, error nodes and end of input included.
std::string treeText(antlr4::tree::ParseTree* tree);

SourcePosition positionOf(antlr4::ParserRuleContext* ctx);
// The node's text as the tree gives it.
std::string sourceTextOf(antlr4::ParserRuleContext* ctx);

// Parses a reference node into a path. Throws std::logic_error (unsupported operation) for mixed or unknown parts.
DataReference parseDataReference(FlowParser::ReferenceContext* ctx);

// The data references of a text in source order, read as written (nothing resolved, no source positions made);
// none when the text does not parse. Throws as parseDataReference does.
std::optional<std::vector<DataReference>> dataReferencesOf(const std::string& text);

// The tree's depth, counted without recursion.
int treeDepth(antlr4::tree::ParseTree* tree);

}  // namespace veltra::flows::detail
