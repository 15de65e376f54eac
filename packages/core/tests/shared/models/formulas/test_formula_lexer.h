#pragma once
// A small stand-in for the formula lexer: identifiers, numbers, quoted names, double-quoted texts, brackets,
// points and single-character operators, with offsets in code points.

#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/models/formulas/formula_lexer.h"

namespace veltra::core::testing {

class TestFormulaLexer : public FormulaLexer {
 public:
  static constexpr int kText = 1;
  static constexpr int kOperator = 2;
  static constexpr int kError = 3;

  std::vector<FormulaToken> tokenize(std::string_view utf8) const override {
    std::u32string t = decode(utf8);
    std::vector<FormulaToken> out;
    std::size_t i = 0;
    auto isLetter = [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0xC0; };
    auto isDigit = [](char32_t c) { return c >= '0' && c <= '9'; };
    while (i < t.size()) {
      char32_t c = t[i];
      std::size_t start = i;
      if (c == ' ' || c == '\t' || c == '\n') {
        ++i;
        continue;
      }
      int type = kOperator;
      if (isLetter(c)) {
        while (i < t.size() && (isLetter(t[i]) || isDigit(t[i]))) ++i;
        type = formula_tokens::IDENTIFIER;
      } else if (isDigit(c)) {
        while (i < t.size() && isDigit(t[i])) ++i;
        if (i + 1 < t.size() && t[i] == '.' && isDigit(t[i + 1])) {
          ++i;
          while (i < t.size() && isDigit(t[i])) ++i;
        }
        type = formula_tokens::NUMBER;
      } else if (c == '\'' || c == '"') {
        std::size_t j = i + 1;
        bool closed = false;
        while (j < t.size()) {
          if (t[j] == '\\') {
            j += 2;
            continue;
          }
          if (t[j++] == c) {
            closed = true;
            break;
          }
        }
        // Like a generated lexer's recovery: an unclosed quote is one bad character, and lexing goes on after it.
        if (closed) {
          i = j;
          type = c == '\'' ? formula_tokens::REFERENCE : kText;
        } else {
          ++i;
          type = kError;
        }
      } else {
        ++i;
        type = c == '[' ? formula_tokens::OB : c == ']' ? formula_tokens::CB : c == '.' ? formula_tokens::DOT : kOperator;
      }
      out.push_back(FormulaToken{type, start, i - 1});
    }
    return out;
  }

 private:
  static std::u32string decode(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
      auto b = static_cast<unsigned char>(s[i]);
      int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
      for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      out.push_back(cp);
      i += n;
    }
    return out;
  }
};

}  // namespace veltra::core::testing
