#include "veltra/flows/formulas/flows_localizations.h"

namespace veltra::flows {
namespace {

// Appended, not prepended to a temporary: g++ 12 reports a false overflow for a literal put before one.
std::string quoted(std::string_view text) { return std::string("\"").append(text).append("\""); }
std::string cat(std::string_view a, std::string_view b) { return std::string(a) + std::string(b); }

class FlowsLocalizationsEn final : public FlowsLocalizations {
 public:
  std::string_view localeName() const override { return "en"; }
  std::string missing(std::string_view t) const override { return "Missing " + quoted(t); }
  std::string unexpectedInput(std::string_view t) const override { return "Unexpected input " + quoted(t); }
  std::string unexpectedExpression() const override { return "Unexpected expression"; }
  std::string expectedButFound(std::string_view e, std::string_view f) const override {
    return "Expected " + quoted(e) + " but found " + quoted(f);
  }
  std::string unexpectedToken(std::string_view t) const override { return "Unexpected token " + quoted(t); }
  std::string endOfFormula() const override { return "end of formula"; }
  std::string unclosedStringLiteral() const override { return "Unclosed string literal"; }
  std::string unclosedParenthesis() const override { return "Unclosed parenthesis"; }
  std::string unclosedBracket() const override { return "Unclosed bracket"; }
  std::string emptyExpression() const override { return "Empty expression"; }
  std::string missingOperand() const override { return "Missing operand"; }
  std::string failedToParseFormula() const override { return "Failed to parse formula"; }
  std::string unknownFunction(std::string_view name) const override { return "Unknown function " + quoted(name); }
  std::string unknownReference(std::string_view text) const override { return "Unknown reference " + quoted(text); }

  std::string errorValidatingFormula() const override { return "Error validating formula"; }
  std::string syntaxErrorInFormula() const override { return "Syntax error in formula"; }
  std::string pathIsEmpty() const override { return "Path is empty"; }
  std::string noResolverFoundForPath() const override { return "No resolver found for path"; }
  std::string referencedValueUnreadable() const override { return "The referenced value could not be read"; }
  std::string requiresAtLeastOneArgument(std::string_view fn) const override {
    return cat(fn, " requires at least one argument");
  }
  std::string cannotMixListAndScalar(std::string_view fn) const override {
    return cat(fn, " cannot mix list arguments with scalar arguments");
  }
  std::string onlySingleListArgument(std::string_view fn) const override {
    return cat(fn, " accepts only a single list argument");
  }
  std::string invalidArgumentCount(std::string_view s) const override {
    return cat("Invalid argument count; expected ", s);
  }
  std::string functionExpectsText(std::string_view fn, std::string_view type) const override {
    return "The " + std::string(fn) + " function expects text, but got " + quoted(type);
  }
  std::string isNotADate(std::string_view t) const override { return quoted(t) + " is not a date"; }
  std::string isNotANumber(std::string_view t) const override { return quoted(t) + " is not a number"; }
  std::string circularReference() const override { return "Circular reference detected"; }
  std::string divisionByZero() const override { return "Division by zero"; }
  std::string nonBooleanInList(std::string_view fn) const override {
    return cat(fn, " requires boolean arguments, got non-boolean values in list");
  }
  std::string nonBooleanArgument(std::string_view fn, std::string_view type) const override {
    return cat(fn, " requires boolean arguments, got ") + quoted(type);
  }
  std::string nonNumericInList(std::string_view fn) const override {
    return cat(fn, " requires numeric arguments, got non-numeric values in list");
  }
  std::string nonNumericArgument(std::string_view fn, std::string_view type) const override {
    return cat(fn, " requires numeric arguments, got ") + quoted(type);
  }
  std::string nonBooleanType(std::string_view type) const override {
    return "Non-boolean type " + quoted(type) + " cannot be used in logical operations";
  }
  std::string ifConditionMustBeBoolean() const override { return "IF function condition must be a boolean"; }
  std::string ambiguousDateOrdering() const override {
    return "Two pieces of text that look like dates cannot be ordered. Declare one side as a date, or use DATEVALUE.";
  }
  std::string indexOutOfBounds() const override { return "Index out of bounds"; }
  std::string nonListType(std::string_view type) const override {
    return "Non-list type " + quoted(type) + " cannot be used as a list";
  }
  std::string nonNumericType(std::string_view type) const override {
    return "Non-numeric type " + quoted(type) + " cannot be used in arithmetic operations";
  }
  std::string requiresAggregation() const override {
    return "Multi-value expression requires an aggregation function (SUM, AVG, MIN, MAX, STDDEV, COUNT)";
  }
  std::string unexpectedOperator(std::string_view op) const override { return "Unexpected operator " + quoted(op); }
};

class FlowsLocalizationsPt final : public FlowsLocalizations {
 public:
  std::string_view localeName() const override { return "pt"; }
  std::string missing(std::string_view t) const override { return "Falta " + quoted(t); }
  std::string unexpectedInput(std::string_view t) const override { return "Entrada inesperada " + quoted(t); }
  std::string unexpectedExpression() const override { return "Expressão inválida"; }
  std::string expectedButFound(std::string_view e, std::string_view f) const override {
    return "Esperado " + quoted(e) + " mas encontrou " + quoted(f);
  }
  std::string unexpectedToken(std::string_view t) const override { return "Token inesperado " + quoted(t); }
  std::string endOfFormula() const override { return "fim da fórmula"; }
  std::string unclosedStringLiteral() const override { return "Texto não fechado"; }
  std::string unclosedParenthesis() const override { return "Parêntese não fechado"; }
  std::string unclosedBracket() const override { return "Parêntese reto não fechado"; }
  std::string emptyExpression() const override { return "Expressão vazia"; }
  std::string missingOperand() const override { return "Operando em falta"; }
  std::string failedToParseFormula() const override { return "Falha ao processar fórmula"; }
  std::string unknownFunction(std::string_view name) const override { return "Função desconhecida " + quoted(name); }
  std::string unknownReference(std::string_view text) const override {
    return "Referência desconhecida " + quoted(text);
  }

  std::string errorValidatingFormula() const override { return "Erro ao validar fórmula"; }
  std::string syntaxErrorInFormula() const override { return "Erro de sintaxe na fórmula"; }
  std::string pathIsEmpty() const override { return "Caminho vazio"; }
  std::string noResolverFoundForPath() const override { return "Nenhum resolvedor encontrado para o caminho"; }
  std::string referencedValueUnreadable() const override { return "Não foi possível ler o valor referenciado"; }
  std::string requiresAtLeastOneArgument(std::string_view fn) const override {
    return cat(fn, " requer pelo menos um argumento");
  }
  std::string cannotMixListAndScalar(std::string_view fn) const override {
    return cat(fn, " não pode misturar argumentos de lista com argumentos escalares");
  }
  std::string onlySingleListArgument(std::string_view fn) const override {
    return cat(fn, " aceita apenas um único argumento de lista");
  }
  std::string invalidArgumentCount(std::string_view s) const override {
    return cat("Número de argumentos inválido; esperado ", s);
  }
  std::string functionExpectsText(std::string_view fn, std::string_view type) const override {
    return "A função " + std::string(fn) + " espera texto, mas recebeu " + quoted(type);
  }
  std::string isNotADate(std::string_view t) const override { return quoted(t) + " não é uma data"; }
  std::string isNotANumber(std::string_view t) const override { return quoted(t) + " não é um número"; }
  std::string circularReference() const override { return "Referência circular detetada"; }
  std::string divisionByZero() const override { return "Divisão por zero"; }
  std::string nonBooleanInList(std::string_view fn) const override {
    return cat(fn, " requer argumentos booleanos, mas obteve valores não booleanos na lista");
  }
  std::string nonBooleanArgument(std::string_view fn, std::string_view type) const override {
    return cat(fn, " requer argumentos booleanos, mas obteve ") + quoted(type);
  }
  std::string nonNumericInList(std::string_view fn) const override {
    return cat(fn, " requer argumentos numéricos, mas obteve valores não numéricos na lista");
  }
  std::string nonNumericArgument(std::string_view fn, std::string_view type) const override {
    return cat(fn, " requer argumentos numéricos, mas obteve ") + quoted(type);
  }
  std::string nonBooleanType(std::string_view type) const override {
    return "Tipo não booleano " + quoted(type) + " não pode ser usado em operações lógicas";
  }
  std::string ifConditionMustBeBoolean() const override { return "A condição da função IF deve ser um booleano"; }
  std::string ambiguousDateOrdering() const override {
    return "Não é possível ordenar dois textos que parecem datas. Declare um dos lados como data ou use DATEVALUE.";
  }
  std::string indexOutOfBounds() const override { return "Índice fora dos limites"; }
  std::string nonListType(std::string_view type) const override {
    return "Tipo não lista " + quoted(type) + " não pode ser usado como lista";
  }
  std::string nonNumericType(std::string_view type) const override {
    return "Tipo não numérico " + quoted(type) + " não pode ser usado em operações aritméticas";
  }
  std::string requiresAggregation() const override {
    return "Expressão com múltiplos valores requer uma função de agregação (SUM, AVG, MIN, MAX, STDDEV, COUNT)";
  }
  std::string unexpectedOperator(std::string_view op) const override { return "Operador inesperado " + quoted(op); }
};

}  // namespace

const FlowsLocalizations& flowsLocalizationsEn() {
  static const FlowsLocalizationsEn en;
  return en;
}

const FlowsLocalizations& flowsLocalizationsPt() {
  static const FlowsLocalizationsPt pt;
  return pt;
}

const FlowsLocalizations& lookupFlowsLocalizations(const core::Locale& locale) {
  return locale.languageCode == "pt" ? flowsLocalizationsPt() : flowsLocalizationsEn();
}

}  // namespace veltra::flows
