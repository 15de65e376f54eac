#include "veltra/flows/formulas/formula_evaluation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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
  std::optional<detail::CompiledFormula> compiled;
};
using PreparedPtr = std::shared_ptr<const Prepared>;

// The parses of the texts this thread evaluated last. A view evaluates the same few formulas again and again,
// and parsing one cost more than evaluating it over a column. Only parses with a tree are kept: evaluation reads
// the tree and never changes it, and the texts of syntax errors differ by language. The program is kept beside
// its tree, so that a formula with a reference is not tried for compiling on every evaluation. An evaluation
// holds its entry, which a nested evaluation may push out of the cache meanwhile.
PreparedPtr preparedForEvaluation(std::string_view text, const FlowsLocalizations& texts) {
  struct Kept {
    std::string text;
    PreparedPtr prepared;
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
  auto prepared = std::make_shared<Prepared>();
  prepared->parsed = detail::parseWithErrors(text, texts);
  if (prepared->parsed->tree) {
    prepared->compiled = detail::CompiledFormula::compile(prepared->parsed->tree);
    Kept fresh{std::string(text), prepared, ++clock};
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

// One reference bound: the resolver's answer it read, or the alias whose value it reads. The value is read where
// it is kept; only a value the program does not take as it is (a text, a date...) gets the result the visitor's
// reference makes of it, made once here. The answer is kept so that a visitor evaluating after all reads the same
// answer instead of asking again. A list (a column) is only read: the program takes no list, the visitor does.
struct Bound {
  std::optional<Future<FormulaValue>> read;
  std::optional<EvaluationResult> result;
  std::size_t alias = 0;  // for a contextual value
  bool contextual = false;
  bool many = false;
  bool failed = false;  // a message, a circular reference or a failure: the visitor asks again and words it
};

bool readsMany(const FormulaValue& v) { return v.isList() || v.is<NumericVector>(); }

void readInto(Bound& b, Future<FormulaValue>&& read) {
  const FormulaValue& v = read.result();
  if (readsMany(v)) {
    b.many = true;
  } else if (!detail::CompiledFormula::takesAsItIs(v)) {
    b.result = EvaluationResult::fromResolvedValue(v);
  }
  b.read = std::move(read);
  b.failed = false;
}

Bound boundFrom(Future<FormulaValue> read) {
  Bound b;
  readInto(b, std::move(read));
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

// Binds the step in place; it stays failed when a step of the binding fails at once.
void bindReference(const std::shared_ptr<DataReferenceResolver>& resolver, const DataReference& reference,
                   BindingStep& step) {
  step.now.failed = true;
  // As the visitor asks: never in editing mode, while evaluating.
  auto validating = resolver->validate(reference, false);
  if (!validating.isCompleted()) {
    step.later = bindLater(resolver, reference, std::move(validating), std::nullopt, std::nullopt);
    return;
  }
  if (!doneWell(validating) || validating.result()) return;
  auto circular = resolver->hasCircularReference(reference);
  if (!circular.isCompleted()) {
    step.later = bindLater(resolver, reference, std::nullopt, std::move(circular), std::nullopt);
    return;
  }
  if (!doneWell(circular) || circular.result()) return;
  auto resolving = resolver->resolve(reference);
  if (!resolving.isCompleted()) {
    step.later = bindLater(resolver, reference, std::nullopt, std::nullopt, std::move(resolving));
    return;
  }
  if (!doneWell(resolving)) return;
  readInto(step.now, std::move(resolving));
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

// Each contextual value bound to the last alias of its key, as the visitor reads it; false when an alias has a
// path no key is made of (the visitor then fails as it always has). The keys are built in one buffer, reused.
bool bindAliases(const std::vector<detail::CompiledFormula::Reference>& references,
                 const std::vector<FormulaAlias>& aliases, std::span<BindingStep> steps) {
  thread_local std::string key;
  for (std::size_t a = 0; a < aliases.size(); ++a) {
    key.clear();
    try {
      detail::appendAliasKey(aliases[a].path, key);
    } catch (...) {
      return false;
    }
    for (std::size_t i = 0; i < references.size(); ++i) {
      if (references[i].contextual && references[i].aliasKey == key) {
        steps[i].now.alias = a;
        steps[i].now.contextual = true;
      }
    }
  }
  for (std::size_t i = 0; i < references.size(); ++i) {
    if (!references[i].contextual) continue;
    Bound& b = steps[i].now;
    // No alias of its key: the visitor words the error.
    b.failed = !b.contextual;
    if (b.contextual && !detail::CompiledFormula::takesAsItIs(aliases[b.alias].value))
      b.result = EvaluationResult::fromResolvedValue(aliases[b.alias].value);
  }
  return true;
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
  using BoundValue = detail::CompiledFormula::BoundValue;
  constexpr std::size_t kInline = 8;
  const std::size_t n = steps.size();
  BoundValue inlineValues[kInline];
  std::vector<BoundValue> manyValues;
  if (n > kInline) manyValues.resize(n);
  BoundValue* values = n > kInline ? manyValues.data() : inlineValues;
  bool runnable = true;
  for (std::size_t i = 0; i < n && runnable; ++i) {
    const Bound& b = steps[i].now;
    runnable = !b.many;  // a list: the visitor's
    values[i].value = b.contextual ? &options.aliases[b.alias].value : &b.read->result();
    values[i].result = b.result ? &*b.result : nullptr;
  }
  if (runnable) {
    if (auto result = prepared.compiled->evaluate(std::span<const BoundValue>(values, n))) {
      return Future<EvaluationOutcome>::value(EvaluationOutcome{{}, std::move(*result)});
    }
  }
  return byVisitorOverRead(prepared, steps, options);
}

Future<EvaluationOutcome> finishBinding(PreparedPtr prepared, std::vector<BindingStep> steps,
                                        EvaluationOptions options) {
  // Every step awaited, so that none is left running unseen.
  for (auto& step : steps) {
    if (step.later) {
      Bound awaited = co_await std::move(*step.later);
      step.now = std::move(awaited);
      step.later.reset();
    }
  }
  auto outcome = runBound(*prepared, steps, options);
  EvaluationOutcome done = co_await std::move(outcome);
  co_return done;
}

// The steps of one evaluation: the usual few in place, with no list made for them, and only as many made as the
// formula reads.
class BindingSteps {
 public:
  explicit BindingSteps(std::size_t n) : n_(n) {
    if (n > kInline) {
      many_.resize(n);
      data_ = many_.data();
    } else {
      std::uninitialized_default_construct_n(reinterpret_cast<BindingStep*>(inline_), n);
      data_ = std::launder(reinterpret_cast<BindingStep*>(inline_));
    }
  }
  BindingSteps(const BindingSteps&) = delete;
  BindingSteps& operator=(const BindingSteps&) = delete;
  ~BindingSteps() {
    if (n_ <= kInline) std::destroy_n(data_, n_);
  }
  std::span<BindingStep> span() const { return {data_, n_}; }

 private:
  static constexpr std::size_t kInline = 6;
  alignas(BindingStep) std::byte inline_[kInline * sizeof(BindingStep)];
  std::vector<BindingStep> many_;
  BindingStep* data_ = nullptr;
  std::size_t n_;
};

// A program that reads references: each bound to its value as the visitor would read it, then run.
Future<EvaluationOutcome> evaluateBound(const PreparedPtr& prepared, const EvaluationOptions& options) {
  const auto& references = prepared->compiled->references();
  const std::size_t n = references.size();
  BindingSteps made(n);
  const std::span<BindingStep> steps = made.span();
  // The contextual values first: a formula whose alias is missing is the visitor's, with no data read for it.
  if (std::any_of(references.begin(), references.end(), [](const auto& r) { return r.contextual; })) {
    if (!bindAliases(references, options.aliases, steps)) return byVisitor(prepared->parsed, options);
    for (std::size_t i = 0; i < n; ++i)
      if (steps[i].now.failed) return byVisitor(prepared->parsed, options);
  }
  bool waiting = false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& r = references[i];
    if (r.contextual) continue;
    if (!options.resolver) return byVisitor(prepared->parsed, options);
    try {
      bindReference(options.resolver, r.reference, steps[i]);
    } catch (...) {
      // A resolver that throws instead of failing its future: the visitor meets it as it always has.
      return byVisitor(prepared->parsed, options);
    }
    if (steps[i].now.failed && !steps[i].later) return byVisitor(prepared->parsed, options);
    waiting = waiting || steps[i].later.has_value();
  }
  if (waiting) {
    return finishBinding(prepared, std::vector<BindingStep>(std::make_move_iterator(steps.begin()),
                                                            std::make_move_iterator(steps.end())),
                         options);
  }
  return runBound(*prepared, steps, options);
}

}  // namespace

Future<EvaluationOutcome> evaluateFormula(std::string_view text, const EvaluationOptions& options) {
  const FlowsLocalizations& texts = *options.texts;
  auto prepared = preparedForEvaluation(text, texts);
  if (!prepared->parsed->tree) return Future<EvaluationOutcome>::value(syntaxOutcome(texts));
  // Most formulas run as a compiled program, their references bound first; the visitor takes the rest and every
  // error.
  if (prepared->compiled) {
    if (prepared->compiled->references().empty()) {
      if (auto result = prepared->compiled->evaluate()) {
        return Future<EvaluationOutcome>::value(EvaluationOutcome{{}, std::move(*result)});
      }
    } else {
      return evaluateBound(prepared, options);
    }
  }
  return byVisitor(prepared->parsed, options);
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
