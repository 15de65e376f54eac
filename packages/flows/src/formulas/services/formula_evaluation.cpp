#include "veltra/flows/formulas/formula_evaluation.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "antlr/semantic/compiled_formula.h"
#include "antlr/semantic/flow_parser_visitor_impl.h"

namespace veltra::flows {
namespace {

// Everything one evaluation points into; kept alive until its result is there.
struct Session {
  std::shared_ptr<const detail::ParsedFormula> parsed;
  std::unique_ptr<detail::FlowParserVisitorImpl> visitor;
};

// A parse, and its compiled program when the tree is one the program covers.
struct Prepared {
  std::shared_ptr<const detail::ParsedFormula> parsed;
  std::shared_ptr<const detail::CompiledFormula> compiled;
};

// The parses of the texts this thread evaluated last. A view evaluates the same few formulas again and again,
// and parsing one cost more than evaluating it over a column. Only parses with a tree are kept: evaluation reads
// the tree and never changes it, and the texts of syntax errors differ by language. The program is kept beside
// its tree, so that a formula with a reference is not tried for compiling on every evaluation.
Prepared preparedForEvaluation(const std::string& text, const FlowsLocalizations& texts) {
  struct Kept {
    std::string text;
    Prepared prepared;
  };
  constexpr std::size_t kKept = 32;
  thread_local std::vector<Kept> kept;  // the most recently used first
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->text == text) {
      std::rotate(kept.begin(), it, it + 1);
      return kept.front().prepared;
    }
  }
  Prepared prepared{detail::parseWithErrors(text, texts), nullptr};
  if (prepared.parsed->tree) {
    if (auto compiled = detail::CompiledFormula::compile(prepared.parsed->tree)) {
      prepared.compiled = std::make_shared<const detail::CompiledFormula>(std::move(*compiled));
    }
    if (kept.size() == kKept) kept.pop_back();
    kept.insert(kept.begin(), Kept{text, prepared});
  }
  return prepared;
}

SemanticError wholeFormulaError(SemanticErrorCode code, std::string message) {
  return SemanticError{code, std::move(message), SourcePosition{1, 0, 0, 0}, std::nullopt};
}

EvaluationOutcome syntaxOutcome(const FlowsLocalizations& texts) {
  EvaluationOutcome outcome;
  outcome.errors.push_back(wholeFormulaError(SemanticErrorCode::unresolvedReference, texts.syntaxErrorInFormula()));
  return outcome;
}

EvaluationOutcome formatOutcome(const std::vector<SemanticError>& so_far, const FlowsLocalizations& texts) {
  EvaluationOutcome outcome;
  outcome.errors = so_far;
  outcome.errors.push_back(wholeFormulaError(SemanticErrorCode::typeMismatch, texts.errorValidatingFormula()));
  return outcome;
}

Future<EvaluationOutcome> finish(std::shared_ptr<Session> session, detail::Eval pending,
                                 const FlowsLocalizations* texts) {
  EvaluationOutcome outcome;
  try {
    outcome.result = co_await std::move(pending.later);
  } catch (const FormulaFormatError&) {
    co_return formatOutcome(session->visitor->errors(), *texts);
  }
  outcome.errors = session->visitor->errors();
  co_return outcome;
}

}  // namespace

Future<EvaluationOutcome> evaluateFormula(std::string text, EvaluationOptions options) {
  const FlowsLocalizations& texts = *options.texts;
  auto session = std::make_shared<Session>();
  auto prepared = preparedForEvaluation(text, texts);
  session->parsed = std::move(prepared.parsed);
  if (!session->parsed->tree) return Future<EvaluationOutcome>::value(syntaxOutcome(texts));
  // Most formulas without data run as a compiled program; the visitor takes the rest and every error.
  if (prepared.compiled) {
    if (auto result = prepared.compiled->evaluate()) {
      return Future<EvaluationOutcome>::value(EvaluationOutcome{{}, std::move(*result)});
    }
  }
  session->visitor = std::make_unique<detail::FlowParserVisitorImpl>(options.aliases, options.resolver, false, texts);
  session->visitor->setOwner(session);
  detail::Eval result;
  try {
    result = session->visitor->evaluate(session->parsed->tree);
  } catch (const FormulaFormatError&) {
    return Future<EvaluationOutcome>::value(formatOutcome(session->visitor->errors(), texts));
  } catch (...) {
    // A reference that cannot be parsed ends the evaluation; the caller sees it as the future's failure.
    return Future<EvaluationOutcome>::error(std::current_exception());
  }
  if (result.ready()) {
    EvaluationOutcome outcome;
    outcome.errors = session->visitor->errors();
    outcome.result = std::move(*result.now);
    return Future<EvaluationOutcome>::value(std::move(outcome));
  }
  return finish(session, std::move(result), options.texts);
}

namespace {

std::vector<ValidationError> semanticErrors(const std::vector<SemanticError>& errors) {
  std::vector<ValidationError> out;
  for (const auto& e : errors) out.push_back(ValidationError::fromSemantic(e));
  return out;
}

Future<std::vector<ValidationError>> finishValidation(std::shared_ptr<Session> session, detail::Eval pending,
                                                      const FlowsLocalizations* texts) {
  try {
    (void)co_await std::move(pending.later);
  } catch (const FormulaFormatError&) {
    co_return semanticErrors(formatOutcome(session->visitor->errors(), *texts).errors);
  }
  co_return semanticErrors(session->visitor->errors());
}

}  // namespace

Future<std::vector<ValidationError>> validateFormula(std::string text, EvaluationOptions options) {
  const FlowsLocalizations& texts = *options.texts;
  auto session = std::make_shared<Session>();
  session->parsed = detail::parseWithErrors(text, texts);
  if (!session->parsed->errors.empty()) {
    std::vector<ValidationError> out;
    for (const auto& e : session->parsed->errors) out.push_back(ValidationError::fromSyntax(e));
    return Future<std::vector<ValidationError>>::value(std::move(out));
  }
  if (!session->parsed->tree) return Future<std::vector<ValidationError>>::value({});
  if (const auto compiled = detail::CompiledFormula::compile(session->parsed->tree)) {
    if (compiled->evaluate()) return Future<std::vector<ValidationError>>::value({});
  }
  session->visitor = std::make_unique<detail::FlowParserVisitorImpl>(std::vector<FormulaAlias>(), options.resolver,
                                                                     true, texts);
  session->visitor->setOwner(session);
  detail::Eval result;
  try {
    result = session->visitor->evaluate(session->parsed->tree);
  } catch (const FormulaFormatError&) {
    return Future<std::vector<ValidationError>>::value(
        semanticErrors(formatOutcome(session->visitor->errors(), texts).errors));
  } catch (...) {
    return Future<std::vector<ValidationError>>::error(std::current_exception());
  }
  if (result.ready()) return Future<std::vector<ValidationError>>::value(semanticErrors(session->visitor->errors()));
  return finishValidation(session, std::move(result), options.texts);
}

}  // namespace veltra::flows
