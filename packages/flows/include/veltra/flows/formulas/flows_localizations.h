#pragma once
// The formula module's texts in English and Portuguese.

#include <memory>
#include <string>
#include <string_view>

#include "veltra/core/shared/l10n/locale.h"

namespace veltra::flows {

class FlowsLocalizations {
 public:
  virtual ~FlowsLocalizations() = default;
  // "en" or "pt".
  virtual std::string_view localeName() const = 0;

  // Syntax errors.
  virtual std::string missing(std::string_view token) const = 0;
  virtual std::string unexpectedInput(std::string_view token) const = 0;
  virtual std::string unexpectedExpression() const = 0;
  virtual std::string expectedButFound(std::string_view expected, std::string_view found) const = 0;
  virtual std::string unexpectedToken(std::string_view token) const = 0;
  virtual std::string endOfFormula() const = 0;
  virtual std::string unclosedStringLiteral() const = 0;
  virtual std::string unclosedParenthesis() const = 0;
  virtual std::string unclosedBracket() const = 0;
  virtual std::string emptyExpression() const = 0;
  virtual std::string missingOperand() const = 0;
  virtual std::string failedToParseFormula() const = 0;
  // A name written as a call that is no function of the language; a reference that names nothing reachable.
  virtual std::string unknownFunction(std::string_view name) const = 0;
  virtual std::string unknownReference(std::string_view text) const = 0;

  // Semantic errors. TYPE, TEXT and OP arrive without quotes; the texts add them.
  virtual std::string errorValidatingFormula() const = 0;
  virtual std::string syntaxErrorInFormula() const = 0;
  virtual std::string pathIsEmpty() const = 0;
  virtual std::string noResolverFoundForPath() const = 0;
  virtual std::string referencedValueUnreadable() const = 0;
  virtual std::string requiresAtLeastOneArgument(std::string_view fn) const = 0;
  virtual std::string cannotMixListAndScalar(std::string_view fn) const = 0;
  virtual std::string onlySingleListArgument(std::string_view fn) const = 0;
  virtual std::string invalidArgumentCount(std::string_view signature) const = 0;
  virtual std::string functionExpectsText(std::string_view fn, std::string_view type) const = 0;
  virtual std::string isNotADate(std::string_view text) const = 0;
  virtual std::string isNotANumber(std::string_view text) const = 0;
  virtual std::string circularReference() const = 0;
  virtual std::string divisionByZero() const = 0;
  virtual std::string nonBooleanInList(std::string_view fn) const = 0;
  virtual std::string nonBooleanArgument(std::string_view fn, std::string_view type) const = 0;
  virtual std::string nonNumericInList(std::string_view fn) const = 0;
  virtual std::string nonNumericArgument(std::string_view fn, std::string_view type) const = 0;
  virtual std::string nonBooleanType(std::string_view type) const = 0;
  virtual std::string ifConditionMustBeBoolean() const = 0;
  virtual std::string ambiguousDateOrdering() const = 0;
  virtual std::string indexOutOfBounds() const = 0;
  virtual std::string nonListType(std::string_view type) const = 0;
  virtual std::string nonNumericType(std::string_view type) const = 0;
  virtual std::string requiresAggregation() const = 0;
  virtual std::string unexpectedOperator(std::string_view op) const = 0;
  // The same text in both languages.
  std::string unresolvedContextualReference(std::string_view text) const {
    return "Unresolved contextual reference: " + std::string(text);
  }
};

const FlowsLocalizations& flowsLocalizationsEn();
const FlowsLocalizations& flowsLocalizationsPt();
// Portuguese for a Portuguese locale, English for any other.
const FlowsLocalizations& lookupFlowsLocalizations(const core::Locale& locale);

}  // namespace veltra::flows
