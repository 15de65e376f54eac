#include "antlr/parsing.h"

#include "utils/text_case.h"
#include "veltra/platform/regex/regex.h"

namespace veltra::flows::detail {
namespace {

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string cleanToken(std::string_view token, const FlowsLocalizations& texts) {
  std::string t = trim(token);
  if (t.size() > 1 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  if (t == "<EOF>" || t == "EOF") return texts.endOfFormula();
  return t;
}

std::string cleanExpectingList(std::string_view list, const FlowsLocalizations& texts) {
  std::string l = trim(list);
  if (l.size() >= 2 && l.front() == '{' && l.back() == '}') l = l.substr(1, l.size() - 2);
  std::vector<std::string> items;
  std::size_t from = 0;
  while (true) {
    auto comma = l.find(',', from);
    items.push_back(l.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
    if (i) out += ", ";
    out += cleanToken(items[i], texts);
  }
  if (items.size() > 3) out += ", ...";
  return out;
}

// Longer runtime messages are not matched against the patterns below.
constexpr std::size_t kMaxMatchedMessage = 512;

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// How deeply the text nests: open brackets plus runs of prefix operators, read without the lexer.
int nestingOf(std::string_view text) {
  int depth = 0, run = 0, worst = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      run = 0;
      continue;
    }
    if (c == '(' || c == '[') {
      ++depth;
      run = 0;
    } else if (c == ')' || c == ']') {
      if (depth > 0) --depth;
      run = 0;
    } else if (c == '+' || c == '-') {
      ++run;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      if (asciiLower(std::string(text.substr(i, j - i))) == "not") {
        ++run;
      } else {
        run = 0;
      }
      i = j - 1;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      run = 0;
    }
    worst = std::max(worst, depth + run);
  }
  return worst;
}

// A bare name right before "(" reads as a call of a function the language does not have ("SUMM(1)"): the parser's
// own message points at the "(" and names what it expected instead, not the name. The error there names the name.
void nameUnknownFunctions(ParsedFormula& p, const FlowsLocalizations& texts) {
  if (p.errors.empty() || !p.tokens) return;
  const auto& tokens = p.tokens->getTokens();
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const antlr4::Token* name = tokens[i];
    const antlr4::Token* open = tokens[i + 1];
    if (name->getType() != FlowLexer::IDENTIFIER || open->getType() != FlowLexer::OP) continue;
    // A part of a dotted reference is not a call.
    if (i > 0 && tokens[i - 1]->getType() == FlowLexer::DOT) continue;
    const auto at = static_cast<std::int64_t>(open->getStartIndex());
    for (auto& error : p.errors) {
      if (error.position.startIndex != at || error.offendingText != open->getText()) continue;
      const std::string text = name->getText();
      error.message = texts.unknownFunction(text);
      error.position = SourcePosition{static_cast<std::int64_t>(name->getLine()),
                                      static_cast<std::int64_t>(name->getCharPositionInLine()),
                                      static_cast<std::int64_t>(name->getStartIndex()),
                                      static_cast<std::int64_t>(name->getStopIndex())};
      error.offendingText = text;
    }
  }
}

}  // namespace

std::string localizeSyntaxMessage(const std::string& message, const std::optional<std::string>& offendingText,
                                  const FlowsLocalizations& texts) {
  using platform::regex::Regex;
  auto unclosed = [](const std::optional<std::string>& t, char q) {
    return t && !t->empty() && t->front() == q && (t->size() < 2 || t->back() != q);
  };
  // The runtime's message quotes the offending token whole; matching a very long one recurses once per character
  // and overflows the stack, and quoting it would not help the reader either.
  if (message.size() > kMaxMatchedMessage) {
    if (unclosed(offendingText, '"') || unclosed(offendingText, '\'')) return texts.unclosedStringLiteral();
    return texts.syntaxErrorInFormula();
  }
  static const Regex missingRe(R"(missing\s+'?([^']+)'?\s+at\s+'?([^']*)'?)", {.ignoreCase = true});
  static const Regex extraneousRe(R"(extraneous\s+input\s+'?([^']+)'?)", {.ignoreCase = true});
  static const Regex noViableRe(R"(no\s+viable\s+alternative)", {.ignoreCase = true});
  static const Regex mismatchedRe(R"(mismatched\s+input\s+'?([^']+)'?\s+expecting\s+(.+))", {.ignoreCase = true});
  static const Regex unwantedRe(R"(unwanted\s+token\s+'?([^']+)'?)", {.ignoreCase = true});
  // A pattern matches only a message that holds one of its words (both folded to ASCII lower case, as the
  // patterns ignore case): the other searches, slow and run for every syntax error, are not started.
  const std::string msg = asciiLower(message);
  auto search = [&](const Regex& re, std::string_view word) {
    return contains(msg, word) ? re.search(message) : std::nullopt;
  };
  if (auto m = search(missingRe, "missing")) return texts.missing(cleanToken(m->str(1), texts));
  if (auto m = search(extraneousRe, "extraneous")) return texts.unexpectedInput(cleanToken(m->str(1), texts));
  if (contains(msg, "viable") && noViableRe.contains(message)) return texts.unexpectedExpression();
  if (auto m = search(mismatchedRe, "mismatched")) {
    return texts.expectedButFound(cleanExpectingList(m->str(2), texts), cleanToken(m->str(1), texts));
  }
  if (auto m = search(unwantedRe, "unwanted")) return texts.unexpectedToken(cleanToken(m->str(1), texts));

  if (contains(msg, "token recognition error") || unclosed(offendingText, '"') || unclosed(offendingText, '\'')) {
    return texts.unclosedStringLiteral();
  }
  if (contains(msg, "missing ')'") || contains(msg, "missing '('") ||
      (contains(msg, "missing") && contains(msg, "at") && contains(msg, ")"))) {
    return texts.unclosedParenthesis();
  }
  if (contains(msg, "missing ']'") || contains(msg, "missing '['") ||
      (contains(msg, "missing") && contains(msg, "at") && contains(msg, "]"))) {
    return texts.unclosedBracket();
  }
  if (contains(msg, "no viable alternative at input") && (contains(msg, "'<eof>'") || contains(msg, "input '='"))) {
    return texts.emptyExpression();
  }
  if (contains(msg, "expecting") && contains(msg, "<eof>") &&
      (contains(msg, "number") || contains(msg, "string") || contains(msg, "identifier") ||
       contains(msg, "expression"))) {
    return texts.missingOperand();
  }
  return message;
}

void SyntaxErrorListener::syntaxError(antlr4::Recognizer*, antlr4::Token* offendingSymbol, size_t line,
                                      size_t column, const std::string& message, std::exception_ptr) {
  std::optional<std::string> text;
  std::int64_t start = 0, stop = 0;
  if (offendingSymbol) {
    text = offendingSymbol->getText();
    start = static_cast<std::int64_t>(offendingSymbol->getStartIndex());
    stop = static_cast<std::int64_t>(offendingSymbol->getStopIndex());
  }
  SourcePosition position{line == 0 ? 1 : static_cast<std::int64_t>(line), static_cast<std::int64_t>(column), start,
                          stop};
  errors.push_back(SyntaxError{localizeSyntaxMessage(message, text, texts_), position, text});
}

std::unique_ptr<ParsedFormula> parseWithErrors(std::string_view text, const FlowsLocalizations& texts) {
  auto p = std::make_unique<ParsedFormula>();
  // Appended: g++ 12 reports a false overflow for a literal put before a temporary string.
  p->text = (!text.empty() && text.front() == '=') ? std::string(text) : std::string("=").append(text);
  auto failed = [&] {
    p->tree = nullptr;
    p->repairedTree = nullptr;
    p->errors.assign(1, SyntaxError{texts.failedToParseFormula(), SourcePosition{1, 0, 0, 0}, std::nullopt});
  };
  if (nestingOf(p->text) > kMaxNesting) {
    failed();
    return p;
  }
  try {
    p->listener = std::make_unique<SyntaxErrorListener>(texts);
    p->input = std::make_unique<antlr4::ANTLRInputStream>(p->text);
    p->lexer = std::make_unique<FlowLexer>(p->input.get());
    p->lexer->removeErrorListeners();
    p->lexer->addErrorListener(p->listener.get());
    p->tokens = std::make_unique<antlr4::CommonTokenStream>(p->lexer.get());
    p->parser = std::make_unique<FlowParser>(p->tokens.get());
    p->parser->removeErrorListeners();
    p->parser->addErrorListener(p->listener.get());
    p->parser->getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(antlr4::atn::PredictionMode::LL);
    p->repairedTree = p->parser->program();
    p->errors = p->listener->errors;
    nameUnknownFunctions(*p, texts);
    if (p->errors.empty()) {
      if (treeDepth(p->repairedTree) > kMaxTreeDepth) {
        failed();
      } else {
        p->tree = p->repairedTree;
      }
    }
  } catch (const std::exception&) {
    failed();
  }
  return p;
}

std::vector<std::unique_ptr<antlr4::Token>> lexAll(std::string_view text) {
  std::vector<std::unique_ptr<antlr4::Token>> out;
  try {
    antlr4::ANTLRInputStream input{std::string(text)};
    FlowLexer lexer(&input);
    lexer.removeErrorListeners();
    while (true) {
      auto token = lexer.nextToken();
      if (token->getType() == antlr4::Token::EOF) break;
      // The token outlives the text it was read from: it keeps its own copy.
      auto kept = std::make_unique<antlr4::CommonToken>(token.get());
      kept->setText(token->getText());
      out.push_back(std::move(kept));
    }
  } catch (const std::exception&) {
    out.clear();
  }
  return out;
}

std::string treeText(antlr4::tree::ParseTree* tree) {
  if (!tree) return {};
  std::string out;
  std::vector<antlr4::tree::ParseTree*> stack{tree};
  while (!stack.empty()) {
    auto* node = stack.back();
    stack.pop_back();
    if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
      out += terminal->getSymbol()->getText();
      continue;
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

int treeDepth(antlr4::tree::ParseTree* tree) {
  if (!tree) return 0;
  int worst = 0;
  std::vector<std::pair<antlr4::tree::ParseTree*, int>> stack{{tree, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    worst = std::max(worst, depth);
    for (auto* child : node->children) stack.emplace_back(child, depth + 1);
  }
  return worst;
}

SourcePosition positionOf(antlr4::ParserRuleContext* ctx) {
  SourcePosition p{1, 0, 0, 0};
  if (!ctx) return p;
  antlr4::Token* first = ctx->getStart();
  antlr4::Token* last = ctx->getStop();
  if (first) {
    p.line = static_cast<std::int64_t>(first->getLine());
    p.column = static_cast<std::int64_t>(first->getCharPositionInLine());
    p.startIndex = static_cast<std::int64_t>(first->getStartIndex());
  }
  if (last && first && last->getTokenIndex() >= first->getTokenIndex() && last->getType() != antlr4::Token::EOF) {
    p.stopIndex = static_cast<std::int64_t>(last->getStopIndex());
  } else if (first) {
    p.stopIndex = static_cast<std::int64_t>(first->getStopIndex());
  }
  return p;
}

std::string sourceTextOf(antlr4::ParserRuleContext* ctx) { return ctx ? ctx->getText() : std::string(); }

}  // namespace veltra::flows::detail
