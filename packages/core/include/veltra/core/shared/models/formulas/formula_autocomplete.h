#pragma once
// Completion options of the formula editor and their insertion at the caret. Every text position here counts
// code points, as the text field and the formula lexer do.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/formulas/path_component.h"

namespace veltra::core {

class FormulaLexer;

// A text field's text and selection; a negative end marks no valid selection.
struct TextEditingValue {
  std::string text;
  std::int64_t selectionStart = -1;
  std::int64_t selectionEnd = -1;

  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

// The text field's controller: writing a value replaces its text and selection.
class FormulaTextController {
 public:
  virtual ~FormulaTextController() = default;
  virtual TextEditingValue value() const = 0;
  virtual void setValue(TextEditingValue value) = 0;
};

class FocusHandle {
 public:
  virtual ~FocusHandle() = default;
  virtual void requestFocus() = 0;
};

using CategoryLabel = std::function<std::string(const Locale&)>;

class FormulaAutocompleteOption {
 public:
  virtual ~FormulaAutocompleteOption() = default;

  const std::string& text() const { return text_; }
  const PathComponentPtr& pathComponent() const { return pathComponent_; }
  // The path parts that are inserted, joined by ".".
  virtual std::vector<std::string> insertParts() const { return {text_}; }
  virtual std::string getAutoCompleteCategory(const Locale& locale) const = 0;
  // Row indexes go in brackets; every other kind is a name.
  virtual bool isIndexOption() const { return false; }

  friend bool operator==(const FormulaAutocompleteOption& a, const FormulaAutocompleteOption& b);

 protected:
  FormulaAutocompleteOption(std::string text, PathComponentPtr pathComponent)
      : text_(std::move(text)), pathComponent_(std::move(pathComponent)) {}

 private:
  std::string text_;
  PathComponentPtr pathComponent_;
};

// Name options whose category label comes from the module that offers them.
class FormulaAutocompleteOptionNames : public FormulaAutocompleteOption {
 public:
  std::string getAutoCompleteCategory(const Locale& locale) const override {
    return category_ ? category_(locale) : std::string();
  }

 protected:
  FormulaAutocompleteOptionNames(std::string text, PathComponentPtr pathComponent, CategoryLabel category)
      : FormulaAutocompleteOption(std::move(text), std::move(pathComponent)), category_(std::move(category)) {}

 private:
  CategoryLabel category_;
};

#define VELTRA_FORMULA_NAME_OPTION(Kind)                                                                     \
  class Kind final : public FormulaAutocompleteOptionNames {                                                  \
   public:                                                                                                   \
    Kind(std::string text, PathComponentPtr pathComponent, CategoryLabel category = {})                      \
        : FormulaAutocompleteOptionNames(std::move(text), std::move(pathComponent), std::move(category)) {} \
  };
VELTRA_FORMULA_NAME_OPTION(FormulaAutocompleteOptionColumns)
VELTRA_FORMULA_NAME_OPTION(FormulaAutocompleteOptionDataViews)
VELTRA_FORMULA_NAME_OPTION(FormulaAutocompleteOptionDocuments)
VELTRA_FORMULA_NAME_OPTION(FormulaAutocompleteOptionFormulas)
VELTRA_FORMULA_NAME_OPTION(FormulaAutocompleteOptionOthers)
VELTRA_FORMULA_NAME_OPTION(FormulaAutocompleteOptionTables)
#undef VELTRA_FORMULA_NAME_OPTION

// The first parts of a path, offered when nothing else fits; labelled with the core "Others" text.
class FormulaAutocompleteOptionInitialPaths final : public FormulaAutocompleteOptionNames {
 public:
  FormulaAutocompleteOptionInitialPaths(std::string text, PathComponentPtr pathComponent);
};

// A text box, optionally behind a prefix part.
class FormulaAutocompleteOptionTextBoxes final : public FormulaAutocompleteOptionNames {
 public:
  FormulaAutocompleteOptionTextBoxes(std::string text, PathComponentPtr pathComponent,
                                     std::optional<std::string> prefix = std::nullopt, CategoryLabel category = {})
      : FormulaAutocompleteOptionNames(std::move(text), std::move(pathComponent), std::move(category)),
        prefix_(std::move(prefix)) {}

  std::vector<std::string> insertParts() const override {
    if (prefix_) return {*prefix_, text()};
    return {text()};
  }

 private:
  std::optional<std::string> prefix_;
};

class FormulaAutocompleteOptionIndexes : public FormulaAutocompleteOption {
 public:
  bool isIndexOption() const override { return true; }

 protected:
  using FormulaAutocompleteOption::FormulaAutocompleteOption;
};

// `text` is the index to insert.
class FormulaAutocompleteOptionRowIndexes final : public FormulaAutocompleteOptionIndexes {
 public:
  FormulaAutocompleteOptionRowIndexes(std::string text, PathComponentPtr pathComponent, CategoryLabel category = {})
      : FormulaAutocompleteOptionIndexes(std::move(text), std::move(pathComponent)), category_(std::move(category)) {}
  std::string getAutoCompleteCategory(const Locale& locale) const override {
    return category_ ? category_(locale) : std::string();
  }

 private:
  CategoryLabel category_;
};

struct InsertOptionFlags {
  bool sanitizeText = true;
  bool shouldReplacePrefixAndSuffix = true;
  bool verifyNeedOfQuotes = true;
};

// Puts the option's text into the field at the caret, replacing what was typed of it, and gives the field the
// focus again. The flags only matter for name options.
void insertOption(const FormulaLexer& lexer, FocusHandle& focus, const FormulaAutocompleteOption& option,
                  FormulaTextController& controller, InsertOptionFlags flags = {});

// What an operator or function button of the editor inserts.
void insertOperatorName(const FormulaLexer& lexer, FocusHandle& focus, FormulaTextController& controller,
                        const std::string& name);

// Closes a partly typed formula so that it parses: drops trailing ".", "[" and opening quotes, closes an open
// quote, then open brackets, and open parentheses when asked.
std::string sanitizeForParsing(std::string_view text, bool closeParentheses = false);

}  // namespace veltra::core
