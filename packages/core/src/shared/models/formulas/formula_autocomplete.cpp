#include "veltra/core/shared/models/formulas/formula_autocomplete.h"

#include <algorithm>
#include <set>

#include "shared/models/formulas/utf8.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/models/formulas/formula_lexer.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"

namespace veltra::core {

using detail::decodeUtf8;
using detail::encodeUtf8;

bool operator==(const FormulaAutocompleteOption& a, const FormulaAutocompleteOption& b) {
  if (a.text_ != b.text_ || a.insertParts() != b.insertParts()) return false;
  const auto& pa = a.pathComponent_;
  const auto& pb = b.pathComponent_;
  if (!pa || !pb) return !pa && !pb;
  return pa->equals(*pb);
}

FormulaAutocompleteOptionInitialPaths::FormulaAutocompleteOptionInitialPaths(std::string text,
                                                                             PathComponentPtr pathComponent)
    : FormulaAutocompleteOptionNames(std::move(text), std::move(pathComponent), [](const Locale& locale) {
        return lookupCoreLocalizations(locale)->others();
      }) {}

namespace {

using Text = std::u32string;

bool isWhiteSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' || c == 0xA0 ||
         c == 0x2028 || c == 0x2029 || (c >= 0x2000 && c <= 0x200A) || c == 0x3000 || c == 0x1680 || c == 0x202F ||
         c == 0x205F || c == 0xFEFF || c == 0x85;
}

// Preceded by an odd number of consecutive backslashes.
bool isEscaped(const Text& t, std::size_t i) {
  std::size_t count = 0;
  while (i > count && t[i - count - 1] == U'\\') ++count;
  return count % 2 == 1;
}

struct QuoteScan {
  bool single = false;
  bool dbl = false;
  bool outside() const { return !single && !dbl; }
  // Applies the character at i; returns whether it was a quote that toggled a stretch.
  bool step(const Text& t, std::size_t i) {
    char32_t c = t[i];
    if (c == U'\'' && !dbl && !isEscaped(t, i)) {
      single = !single;
      return true;
    }
    if (c == U'"' && !single && !isEscaped(t, i)) {
      dbl = !dbl;
      return true;
    }
    return false;
  }
};

QuoteScan scan(const Text& t, std::size_t end) {
  QuoteScan s;
  for (std::size_t i = 0; i < end; ++i) s.step(t, i);
  return s;
}

Text sanitize(Text t, bool closeParentheses) {
  // Trailing openers go.
  while (!t.empty()) {
    std::size_t last = t.size() - 1;
    char32_t c = t[last];
    if (c != U'.' && c != U'[' && c != U'\'' && c != U'"') break;
    if (c == U'\'' || c == U'"') {
      if (isEscaped(t, last)) break;
      if (!scan(t, last).outside()) break;  // it closes a stretch
    }
    t.pop_back();
  }
  // An open quote is closed.
  QuoteScan whole = scan(t, t.size());
  if (whole.single) {
    t.push_back(U'\'');
  } else if (whole.dbl) {
    t.push_back(U'"');
  }
  // Then the open brackets, and the parentheses when asked.
  QuoteScan s;
  long brackets = 0;
  long parentheses = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (s.step(t, i) || !s.outside()) continue;
    switch (t[i]) {
      case U'[':
        ++brackets;
        break;
      case U']':
        --brackets;
        break;
      case U'(':
        ++parentheses;
        break;
      case U')':
        --parentheses;
        break;
      default:
        break;
    }
  }
  for (long i = 0; i < brackets; ++i) t.push_back(U']');
  if (closeParentheses) {
    for (long i = 0; i < parentheses; ++i) t.push_back(U')');
  }
  return t;
}

class Insertion {
 public:
  Insertion(const FormulaLexer& lexer, FocusHandle& focus, FormulaTextController& controller)
      : lexer_(lexer), focus_(focus), controller_(controller) {
    TextEditingValue value = controller.value();
    t_ = decodeUtf8(value.text);
    auto length = static_cast<std::int64_t>(t_.size());
    valid_ = value.selectionStart >= 0 && value.selectionEnd >= 0;
    if (valid_) {
      // Clamp into the text and order the ends, so a stale or reversed selection cannot index outside it.
      auto a = std::min(value.selectionStart, length);
      auto b = std::min(value.selectionEnd, length);
      start_ = static_cast<std::size_t>(std::min(a, b));
      end_ = static_cast<std::size_t>(std::max(a, b));
    } else {
      start_ = end_ = t_.size();
    }
  }

  // Operators and function names are not path parts, so they are never qualified.
  void insertName(const FormulaAutocompleteOption& option, const InsertOptionFlags& flags, bool qualifyName = true) {
    auto [start, end] = matchRange(option.text(), flags.shouldReplacePrefixAndSuffix, false);
    std::vector<std::string> parts = option.insertParts();
    bool firstQuoted = false;
    bool lastQuoted = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (!flags.verifyNeedOfQuotes || isBareIdentifier(parts[i], lexer_)) continue;
      parts[i] = quoteReferencePart(parts[i], lexer_, true);
      if (i == 0) firstQuoted = true;
      if (i + 1 == parts.size()) lastQuoted = true;
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "." : "") + parts[i];

    // The user's own opening and closing quotes are swallowed.
    if (valid_ && firstQuoted && start >= 1 && t_[start - 1] == U'\'' && !closingQuoteOfPreviousToken(start - 1)) {
      --start;
    }
    if (lastQuoted && end < t_.size() && t_[end] == U'\'' && !openingQuoteOfNextToken(end)) ++end;

    Text name = decodeUtf8(joined);
    replaceRange(
        start, end, [&](const Text& prefix) { return qualifyName ? qualify(prefix, name) : name; },
        flags.sanitizeText && valid_);
  }

  void insertIndex(const FormulaAutocompleteOption& option) {
    auto [start, end] = matchRange(option.text(), true, true);
    if (valid_ && start >= 1 && t_[start - 1] == U'[') {
      --start;
      if (start > 0 && t_[start - 1] == U'.') --start;
    }
    if (end < t_.size() && t_[end] == U']') ++end;
    Text inserted(1, U'[');
    inserted += decodeUtf8(option.text());
    inserted += U']';
    replaceRange(start, end, [&](const Text&) { return inserted; }, valid_);
  }

 private:
  std::vector<FormulaToken> tokensOf(const Text& text) const { return lexer_.tokenize(encodeUtf8(text)); }

  std::vector<FormulaToken> tokensBefore(std::size_t p) const {
    if (p < 1) return {};
    return tokensOf(t_.substr(0, p));
  }

  std::optional<FormulaToken> firstTokenAfter(std::size_t p) const {
    if (p >= t_.size()) return std::nullopt;
    auto tokens = tokensOf(t_.substr(p));
    if (tokens.empty() || tokens.front().type == formula_tokens::END_OF_INPUT) return std::nullopt;
    FormulaToken first = tokens.front();
    first.start += p;
    first.stop += p;
    return first;
  }

  // Whether the quote at `at` ends the quoted name lexed just before it.
  bool closingQuoteOfPreviousToken(std::size_t at) const {
    auto tokens = tokensBefore(at + 1);
    return !tokens.empty() && tokens.back().type == formula_tokens::REFERENCE && tokens.back().stop == at;
  }

  // Whether the quote at `at` starts a quoted name.
  bool openingQuoteOfNextToken(std::size_t at) const {
    auto next = firstTokenAfter(at);
    return next && next->type == formula_tokens::REFERENCE && next->start == at;
  }

  std::pair<std::size_t, std::size_t> matchRange(const std::string& optionText, bool replace, bool stopAtFirst) const {
    const std::string wanted = normalize(optionText);
    const auto optionLength = static_cast<std::int64_t>(decodeUtf8(optionText).size());
    auto normalized = [&](std::size_t from, std::size_t to) { return normalize(encodeUtf8(t_.substr(from, to - from))); };
    std::size_t start = start_;
    std::size_t end = end_;
    if (valid_ && replace) {
      std::set<std::size_t> starts{0, start};
      for (const auto& token : tokensBefore(end)) starts.insert(token.start);
      std::int64_t current = static_cast<std::int64_t>(start);
      for (std::int64_t i = current - 1; i >= 0 && i >= current - optionLength; --i) {
        auto at = static_cast<std::size_t>(i);
        if (!starts.count(at) && !isWhiteSpace(t_[at])) continue;
        std::string candidate = normalized(at, end);
        if (wanted.starts_with(candidate)) {
          current = i;
          if (stopAtFirst) break;
        } else if (wanted.find(candidate) == std::string::npos) {
          break;
        }
      }
      // A blank before the typed part is matched (names may hold blanks) but is not part of it: it stays.
      while (static_cast<std::size_t>(current) < start && isWhiteSpace(t_[static_cast<std::size_t>(current)])) ++current;
      start = static_cast<std::size_t>(current);
    }
    if (replace) {
      while (end + 1 <= t_.size() && wanted.starts_with(normalized(start, end + 1))) ++end;
    }
    return {start, end};
  }

  Text qualify(const Text& prefix, const Text& name) const {
    auto tokens = tokensOf(prefix);
    if (tokens.empty()) return name;
    int last = tokens.back().type;
    if (last == formula_tokens::DOT) return name;
    bool afterIndex = tokens.size() >= 3 && tokens[tokens.size() - 3].type == formula_tokens::OB &&
                      tokens[tokens.size() - 2].type == formula_tokens::NUMBER && last == formula_tokens::CB;
    if (last == formula_tokens::IDENTIFIER || last == formula_tokens::REFERENCE || afterIndex) return U"." + name;
    return name;
  }

  template <class Build>
  void replaceRange(std::size_t start, std::size_t end, Build build, bool sanitizePrefix) {
    Text prefix = t_.substr(0, start);
    Text suffix = t_.substr(end);
    if (sanitizePrefix) prefix = sanitize(std::move(prefix), false);
    Text inserted = build(prefix);
    auto caret = static_cast<std::int64_t>(prefix.size() + inserted.size());
    controller_.setValue(TextEditingValue{encodeUtf8(prefix + inserted + suffix), caret, caret});
    focus_.requestFocus();
  }

  const FormulaLexer& lexer_;
  FocusHandle& focus_;
  FormulaTextController& controller_;
  Text t_;
  bool valid_ = false;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

std::string sanitizeForParsing(std::string_view text, bool closeParentheses) {
  return encodeUtf8(sanitize(decodeUtf8(text), closeParentheses));
}

void insertOption(const FormulaLexer& lexer, FocusHandle& focus, const FormulaAutocompleteOption& option,
                  FormulaTextController& controller, InsertOptionFlags flags) {
  Insertion insertion(lexer, focus, controller);
  if (option.isIndexOption()) {
    insertion.insertIndex(option);
  } else {
    insertion.insertName(option, flags);
  }
}

void insertOperatorName(const FormulaLexer& lexer, FocusHandle& focus, FormulaTextController& controller,
                        const std::string& name) {
  FormulaAutocompleteOptionOthers option(name, std::make_shared<const NamedPathComponent>(name));
  InsertOptionFlags flags;
  flags.sanitizeText = false;
  flags.verifyNeedOfQuotes = false;
  flags.shouldReplacePrefixAndSuffix = decodeUtf8(name).size() > 1;
  Insertion(lexer, focus, controller).insertName(option, flags, false);
}

}  // namespace veltra::core
