#include "veltra/flows/formulas/formula_evaluation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <span>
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
    std::uint64_t used = 0;  // when last used: the least recently used goes first
  };
  constexpr std::size_t kKept = 32;
  thread_local std::vector<Kept> kept;
  thread_local std::uint64_t clock = 0;
  // A hit is only stamped: a view cycling through its formulas moves nothing around.
  for (auto& k : kept) {
    if (k.text == text) {
      k.used = ++clock;
      return k.prepared;
    }
  }
  Prepared prepared{detail::parseWithErrors(text, texts), nullptr};
  if (prepared.parsed->tree) {
    if (auto compiled = detail::CompiledFormula::compile(prepared.parsed->tree)) {
      prepared.compiled = std::make_shared<const detail::CompiledFormula>(std::move(*compiled));
    }
    Kept fresh{text, prepared, ++clock};
    if (kept.size() < kKept) {
      kept.push_back(std::move(fresh));
    } else {
      *std::min_element(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.used < b.used; }) =
          std::move(fresh);
    }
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

// The tree walked by a new visitor: what every formula the program does not cover, or that records an error, runs.
Future<EvaluationOutcome> byVisitor(std::shared_ptr<const detail::ParsedFormula> parsed,
                                    const EvaluationOptions& options) {
  const FlowsLocalizations& texts = *options.texts;
  auto session = std::make_shared<Session>();
  session->parsed = std::move(parsed);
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

// One reference bound: its value as the visitor's reference gives it, and the resolver's answer it came from, so
// that a visitor evaluating after all reads the same answer instead of asking again. A list (a column) is only read:
// the program takes no list, the visitor does.
struct Bound {
  std::optional<EvaluationResult> result;
  std::optional<Future<FormulaValue>> read;
  bool failed = false;  // a message, a circular reference or a failure: the visitor asks again and words it
};

bool readsMany(const FormulaValue& v) { return v.isList() || v.is<NumericVector>(); }

Bound boundFrom(Future<FormulaValue> read) {
  Bound b;
  if (!readsMany(read.result())) b.result = EvaluationResult::fromResolvedValue(read.result());
  b.read = std::move(read);
  return b;
}

Bound failedBinding() {
  Bound b;
  b.failed = true;
  return b;
}

// The steps that are already done are handed in.
Future<Bound> bindLater(std::shared_ptr<DataReferenceResolver> resolver, DataReference reference,
                        std::optional<Future<std::optional<std::string>>> validating,
                        std::optional<Future<bool>> circular, std::optional<Future<FormulaValue>> resolving) {
  // Each value awaited into a local of its own: no await inside a larger expression.
  std::optional<std::string> message;
  bool isCircular = false;
  bool failed = false;
  try {
    if (validating) {
      message = co_await std::move(*validating);
      if (!message) circular = resolver->hasCircularReference(reference);
    }
    if (!message && circular) {
      isCircular = co_await std::move(*circular);
      if (!isCircular) resolving = resolver->resolve(reference);
    }
    // Awaited through a copy of the handle: the answer stays in it, to be read once it is done.
    if (!message && !isCircular) {
      Future<FormulaValue> waiting = *resolving;
      co_await std::move(waiting).then([](const FormulaValue&) {});
    }
  } catch (...) {
    failed = true;
  }
  if (failed || message || isCircular) co_return failedBinding();
  co_return boundFrom(std::move(*resolving));
}

// A step's outcome when its future is done: false when it failed (its failure is the visitor's to meet again).
template <class T>
bool doneWell(const Future<T>& f) {
  if (!f.hasError()) return true;
  f.ignore();
  return false;
}

// The reference bound without waiting when every step is done at once, else what is left to be awaited.
struct BindingStep {
  Bound now;
  std::optional<Future<Bound>> later;
};

BindingStep bindReference(const std::shared_ptr<DataReferenceResolver>& resolver, const DataReference& reference) {
  BindingStep step;
  step.now.failed = true;
  // As the visitor asks: never in editing mode, while evaluating.
  auto validating = resolver->validate(reference, false);
  if (!validating.isCompleted()) {
    step.later = bindLater(resolver, reference, std::move(validating), std::nullopt, std::nullopt);
    return step;
  }
  if (!doneWell(validating) || validating.result()) return step;
  auto circular = resolver->hasCircularReference(reference);
  if (!circular.isCompleted()) {
    step.later = bindLater(resolver, reference, std::nullopt, std::move(circular), std::nullopt);
    return step;
  }
  if (!doneWell(circular) || circular.result()) return step;
  auto resolving = resolver->resolve(reference);
  if (!resolving.isCompleted()) {
    step.later = bindLater(resolver, reference, std::nullopt, std::nullopt, std::move(resolving));
    return step;
  }
  if (!doneWell(resolving)) return step;
  step.now = boundFrom(std::move(resolving));
  return step;
}

// The resolver a visitor evaluates with once every reference was read: those references are answered as they were
// (valid, not circular, the same value), anything else is asked of the evaluation's own resolver.
class ReadAnswers final : public DataReferenceResolver {
 public:
  ReadAnswers(std::shared_ptr<DataReferenceResolver> resolver,
              std::vector<std::pair<DataReference, Future<FormulaValue>>> read)
      : resolver_(std::move(resolver)) {
    for (auto& [reference, answer] : read) read_.push_back(Entry{std::move(reference), std::move(answer)});
  }

  Future<std::optional<std::string>> validate(DataReference reference, bool editing) override {
    if (find(reference)) return Future<std::optional<std::string>>::value(std::nullopt);
    return resolver_->validate(std::move(reference), editing);
  }
  Future<bool> hasCircularReference(DataReference reference) override {
    if (find(reference)) return Future<bool>::value(false);
    return resolver_->hasCircularReference(std::move(reference));
  }
  Future<bool> supportsAggregate(DataReference reference) override {
    return resolver_->supportsAggregate(std::move(reference));
  }
  // Each read answer is handed out once, to the reference it was read for: the visitor's wait on it is then its
  // last holder and takes the value instead of copying it.
  Future<FormulaValue> resolve(DataReference reference) override {
    for (auto& entry : read_) {
      if (!entry.taken && entry.reference == reference) {
        entry.taken = true;
        return std::move(entry.read);
      }
    }
    return resolver_->resolve(std::move(reference));
  }
  Future<FormulaValue> resolveAggregate(DataReference reference) override {
    return resolver_->resolveAggregate(std::move(reference));
  }
  Future<DataReference> replaceTsidPathComponents(DataReference reference, std::map<Tsid, Tsid> ids) override {
    return resolver_->replaceTsidPathComponents(std::move(reference), std::move(ids));
  }
  Future<DataReference> resolveToTsidPath(DataReference reference, FormulaContexts contexts) override {
    return resolver_->resolveToTsidPath(std::move(reference), std::move(contexts));
  }
  Future<DataReference> resolveFromTsidPath(DataReference reference, FormulaContexts contexts) override {
    return resolver_->resolveFromTsidPath(std::move(reference), std::move(contexts));
  }

 private:
  struct Entry {
    DataReference reference;
    Future<FormulaValue> read;
    bool taken = false;
  };
  bool find(const DataReference& reference) const {
    return std::any_of(read_.begin(), read_.end(), [&](const Entry& e) { return e.reference == reference; });
  }
  std::shared_ptr<DataReferenceResolver> resolver_;
  std::vector<Entry> read_;
};

// The keys of the evaluation's aliases, as the visitor works them out; none when one has a path no key is made of
// (the visitor then fails as it always has).
std::optional<std::vector<std::string>> aliasKeys(const std::vector<FormulaAlias>& aliases) {
  std::vector<std::string> keys;
  keys.reserve(aliases.size());
  try {
    for (const auto& alias : aliases) keys.push_back(detail::aliasKeyOf(alias.path));
  } catch (...) {
    return std::nullopt;
  }
  return keys;
}

// A contextual value as the visitor reads it: the last alias of its path.
std::optional<EvaluationResult> aliasValue(const std::vector<FormulaAlias>& aliases, const std::vector<std::string>& keys,
                   const std::string& key) {
  for (std::size_t i = keys.size(); i-- > 0;) {
    if (keys[i] == key) return EvaluationResult::fromResolvedValue(aliases[i].value);
  }
  return std::nullopt;
}

// The visitor over references that were all read: it reads them again from their answers, not from the data.
Future<EvaluationOutcome> byVisitorOverRead(const Prepared& prepared, std::span<BindingStep> steps,
                                            const EvaluationOptions& options) {
  const auto& references = prepared.compiled->references();
  std::vector<std::pair<DataReference, Future<FormulaValue>>> read;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].now.read) read.emplace_back(references[i].reference, std::move(*steps[i].now.read));
  if (read.empty() || !options.resolver) return byVisitor(prepared.parsed, options);
  EvaluationOptions again = options;
  again.resolver = std::make_shared<ReadAnswers>(options.resolver, std::move(read));
  return byVisitor(prepared.parsed, again);
}

// The program run on its bound values, where the steps keep them, or the visitor when it cannot give the result.
Future<EvaluationOutcome> runBound(const Prepared& prepared, std::span<BindingStep> steps,
                                   const EvaluationOptions& options) {
  for (const auto& step : steps)
    if (step.now.failed) return byVisitor(prepared.parsed, options);
  constexpr std::size_t kInline = 8;
  const std::size_t n = steps.size();
  const EvaluationResult* inlineValues[kInline];
  std::vector<const EvaluationResult*> manyValues;
  if (n > kInline) manyValues.resize(n);
  const EvaluationResult** values = n > kInline ? manyValues.data() : inlineValues;
  bool runnable = true;
  for (std::size_t i = 0; i < n && runnable; ++i) {
    values[i] = steps[i].now.result ? &*steps[i].now.result : nullptr;
    runnable = values[i] != nullptr;  // none for a list: the visitor's
  }
  if (runnable) {
    if (auto result = prepared.compiled->evaluate(std::span<const EvaluationResult* const>(values, n))) {
      return Future<EvaluationOutcome>::value(EvaluationOutcome{{}, std::move(*result)});
    }
  }
  return byVisitorOverRead(prepared, steps, options);
}

Future<EvaluationOutcome> finishBinding(Prepared prepared, std::vector<BindingStep> steps, EvaluationOptions options) {
  // Every step awaited, so that none is left running unseen.
  for (auto& step : steps) {
    if (step.later) {
      Bound awaited = co_await std::move(*step.later);
      step.now = std::move(awaited);
      step.later.reset();
    }
  }
  auto outcome = runBound(prepared, steps, options);
  EvaluationOutcome done = co_await std::move(outcome);
  co_return done;
}

// A program that reads references: each bound to its value as the visitor would read it, then run.
Future<EvaluationOutcome> evaluateBound(const Prepared& prepared, const EvaluationOptions& options) {
  const auto& references = prepared.compiled->references();
  // The aliases' keys only when a contextual value is read.
  std::optional<std::vector<std::string>> keys;
  if (std::any_of(references.begin(), references.end(), [](const auto& r) { return r.contextual; })) {
    keys = aliasKeys(options.aliases);
    if (!keys) return byVisitor(prepared.parsed, options);
  }
  // The usual few references bound in place, with no list made for them.
  constexpr std::size_t kInline = 6;
  const std::size_t n = references.size();
  std::array<BindingStep, kInline> inlineSteps;
  std::vector<BindingStep> manySteps;
  if (n > kInline) manySteps.resize(n);
  const std::span<BindingStep> steps = n > kInline ? std::span<BindingStep>(manySteps) : std::span(inlineSteps.data(), n);
  bool waiting = false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = references[i];
    if (r.contextual) {
      steps[i].now.result = aliasValue(options.aliases, *keys, r.aliasKey);
      steps[i].now.failed = !steps[i].now.result;
    } else if (options.resolver) {
      try {
        steps[i] = bindReference(options.resolver, r.reference);
      } catch (...) {
        // A resolver that throws instead of failing its future: the visitor meets it as it always has.
        return byVisitor(prepared.parsed, options);
      }
    } else {
      steps[i].now.failed = true;
    }
    if (steps[i].now.failed && !steps[i].later) return byVisitor(prepared.parsed, options);
    waiting = waiting || steps[i].later.has_value();
  }
  if (waiting) {
    return finishBinding(prepared, std::vector<BindingStep>(std::make_move_iterator(steps.begin()),
                                                            std::make_move_iterator(steps.end())),
                         options);
  }
  return runBound(prepared, steps, options);
}

}  // namespace

Future<EvaluationOutcome> evaluateFormula(std::string text, EvaluationOptions options) {
  const FlowsLocalizations& texts = *options.texts;
  auto prepared = preparedForEvaluation(text, texts);
  if (!prepared.parsed->tree) return Future<EvaluationOutcome>::value(syntaxOutcome(texts));
  // Most formulas run as a compiled program, their references bound first; the visitor takes the rest and every
  // error.
  if (prepared.compiled) {
    if (prepared.compiled->references().empty()) {
      if (auto result = prepared.compiled->evaluate()) {
        return Future<EvaluationOutcome>::value(EvaluationOutcome{{}, std::move(*result)});
      }
    } else {
      return evaluateBound(prepared, options);
    }
  }
  return byVisitor(std::move(prepared.parsed), options);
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
