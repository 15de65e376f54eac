#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_lru_cache.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::document_manager {
namespace cf_evaluator_detail {
using platform::async::Future;
using Op = ConditionalFormattingOperator;
using Scope = ConditionalFormattingScope;

}  // namespace cf_evaluator_detail

std::string_view cfFailureKindName(CfFailureKind kind) {
  static constexpr std::string_view names[] = {"formulaMissing",   "formulaUnparseable", "unreadableInput",
                                               "invalidRuleValue", "notTrueOrFalse",     "engineError",
                                               "evaluationFailed", "comparisonNotOffered"};
  return names[static_cast<std::size_t>(kind)];
}

std::int64_t CfRevisionNotifier::addListener(Listener listener) {
  listeners_.emplace(next_, std::move(listener));
  return next_++;
}
void CfRevisionNotifier::removeListener(std::int64_t id) { listeners_.erase(id); }
void CfRevisionNotifier::notify() const {
  // A listener may remove itself or others while it runs.
  auto copy = listeners_;
  for (const auto& [id, listener] : copy) {
    if (listeners_.count(id)) listener();
  }
}

namespace cf_evaluator_detail {

std::size_t cfeCombineHash(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The caches name a rule set by a serial standing for its ruleVersionHash: one serial per digest, never given to
// another, so keys stay small and compare as numbers.
using CfRuleSetSerial = std::uint64_t;

struct CfStaticCacheKey {
  CfRuleSetSerial ruleSet = 0;
  std::string contentDigest;
  std::optional<CellType> declaredContentType;
  friend bool operator==(const CfStaticCacheKey&, const CfStaticCacheKey&) = default;
};
struct StaticCacheKeyHash {
  std::size_t operator()(const CfStaticCacheKey& k) const {
    auto h = cfeCombineHash(std::hash<CfRuleSetSerial>{}(k.ruleSet), std::hash<std::string>{}(k.contentDigest));
    return cfeCombineHash(h, k.declaredContentType ? static_cast<std::size_t>(*k.declaredContentType) + 1 : 0);
  }
};

// A rule's result: its set, its place there (which fixes its id and its scope), the column a self rule was asked
// for (a row or column rule tests one column whatever cell asks), the canonical text of the values tested and, for
// a formula reading data beyond its cell, the data revision.
struct CfFormulaResultCacheKey {
  CfRuleSetSerial ruleSet = 0;
  std::uint32_t rule = 0;
  std::string scope;
  std::string values;
  std::optional<std::int64_t> epoch;
  // Each key meets several maps on its way: its hash is worked out once (0 until then).
  mutable std::size_t hash = 0;

  CfFormulaResultCacheKey withoutEpoch() const {
    auto k = *this;
    if (k.epoch) {
      k.epoch.reset();
      k.hash = 0;
    }
    return k;
  }
  CfFormulaResultCacheKey withoutValues() const { return CfFormulaResultCacheKey{ruleSet, rule, scope, {}, epoch}; }
  friend bool operator==(const CfFormulaResultCacheKey& a, const CfFormulaResultCacheKey& b) {
    return a.ruleSet == b.ruleSet && a.rule == b.rule && a.epoch == b.epoch && a.values == b.values &&
           a.scope == b.scope;
  }
};
struct FormulaResultCacheKeyHash {
  std::size_t operator()(const CfFormulaResultCacheKey& k) const {
    if (k.hash != 0) return k.hash;
    std::hash<std::string> s;
    auto h = cfeCombineHash(std::hash<CfRuleSetSerial>{}(k.ruleSet), k.rule);
    h = cfeCombineHash(h, s(k.scope));
    h = cfeCombineHash(h, s(k.values));
    h = cfeCombineHash(h, k.epoch ? std::hash<std::int64_t>{}(*k.epoch) : 7);
    k.hash = h == 0 ? 1 : h;
    return k.hash;
  }
};

struct CfRuleResult {
  bool matched = false;
  std::optional<CfFailureKind> failure;
  std::vector<flows::SemanticError> details;
};
const CfRuleResult kCfNotMatched{};
const CfRuleResult kCfMatched{true, std::nullopt, {}};
CfRuleResult cfeFailedWith(CfFailureKind kind) { return CfRuleResult{false, kind, {}}; }

struct CfPreparedFormulaKey {
  CfRuleSetSerial ruleSet = 0;
  Tsid formulaArtifactCoordinateId;
  friend bool operator==(const CfPreparedFormulaKey&, const CfPreparedFormulaKey&) = default;
};
struct PreparedFormulaKeyHash {
  std::size_t operator()(const CfPreparedFormulaKey& k) const {
    return cfeCombineHash(std::hash<CfRuleSetSerial>{}(k.ruleSet), std::hash<Tsid>{}(k.formulaArtifactCoordinateId));
  }
};

enum class CfPreparedFormulaState { pending, failed, missing, unparseable, ready };

// "$value" when columnId is none, else "$row.<columnId>".
struct CfFormulaLocalDependency {
  std::optional<std::string> columnId;
  friend bool operator==(const CfFormulaLocalDependency&, const CfFormulaLocalDependency&) = default;
};

struct CfFormulaAnalysis {
  bool parses = false;
  std::vector<CfFormulaLocalDependency> dependencies;
  bool readsExternalData = false;

  static CfFormulaAnalysis fromScan(const flows::FormulaReferenceScan& scan) {
    CfFormulaAnalysis a;
    if (!scan.parses) return a;
    a.parses = true;
    auto add = [&](CfFormulaLocalDependency d) {
      if (std::find(a.dependencies.begin(), a.dependencies.end(), d) == a.dependencies.end()) {
        a.dependencies.push_back(std::move(d));
      }
    };
    for (const auto& path : scan.contextualReferences) {
      if (cfIsValuePath(path)) {
        add({});
      } else if (cfIsRowPath(path)) {
        add({cfRowColName(path)});
      } else {
        a.readsExternalData = true;
      }
    }
    if (!scan.dataReferences.empty()) a.readsExternalData = true;
    return a;
  }
};

struct CfPreparedFormula {
  CfPreparedFormulaState state = CfPreparedFormulaState::pending;
  std::string formula;
  CfFormulaAnalysis analysis;
};

// Path components never change once made, so every alias of one name may share them.
core::PathComponentPtr cfeNamed(const std::string& name) {
  static const std::map<std::string, core::PathComponentPtr, std::less<>> shared = [] {
    std::map<std::string, core::PathComponentPtr, std::less<>> m;
    for (const char* n : {"a", "b", "v", "value", "row"}) m.emplace(n, std::make_shared<core::NamedPathComponent>(n));
    return m;
  }();
  if (auto it = shared.find(name); it != shared.end()) return it->second;
  return std::make_shared<core::NamedPathComponent>(name);
}

flows::FormulaAlias cfeAlias(std::initializer_list<std::string> names, flows::FormulaValue value) {
  flows::FormulaAlias a;
  for (const auto& n : names) a.path.push_back(cfeNamed(n));
  a.value = std::move(value);
  return a;
}

std::string cfeComparisonFormula(Op op) {
  static const std::string between = "($v >= $a AND $v <= $b) OR ($v >= $b AND $v <= $a)";
  switch (op) {
    case Op::equals: return "$v == $a";
    case Op::notEquals: return "$v != $a";
    case Op::greaterThan: return "$v > $a";
    case Op::greaterOrEqual: return "$v >= $a";
    case Op::lessThan: return "$v < $a";
    case Op::lessOrEqual: return "$v <= $a";
    case Op::between: return between;
    case Op::notBetween: return "NOT (" + between + ")";
    default: return "";
  }
}

bool cfeOfferedFor(ConditionalFormattingValueType kind, Op op) {
  switch (op) {
    case Op::isBlank:
    case Op::isNotBlank:
    case Op::equals:
    case Op::notEquals: return true;
    case Op::contains:
    case Op::notContains:
    case Op::beginsWith:
    case Op::endsWith: return kind == ConditionalFormattingValueType::text;
    default: return kind != ConditionalFormattingValueType::text;
  }
}

bool cfeIsTextOperator(Op op) {
  return op == Op::contains || op == Op::notContains || op == Op::beginsWith || op == Op::endsWith;
}

std::string cfeLowerCase(const std::string& text);

// What a value rule needs of its condition, read once per rule set rather than once per cell.
struct CfPreparedRule {
  bool operandsRead = false;  // a, and b for between, read as the condition's value type
  std::string needle;  // a lower-cased, for the text operators
  std::vector<flows::FormulaAlias> operandAliases;  // $a and $b
  std::string comparison;  // the comparison's formula

  static CfPreparedRule of(const ConditionalFormattingRule& rule) {
    CfPreparedRule p;
    if (rule.type != ConditionalFormattingRuleType::cellValue) return p;
    auto op = rule.condition.op;
    if (op == Op::isBlank || op == Op::isNotBlank) return p;
    auto a = conditionOperand(rule.condition, 0);
    if (cfeIsTextOperator(op)) {
      p.operandsRead = a.has_value();
      if (a) p.needle = cfeLowerCase(CfResolvedValue::of(*a).text);
      return p;
    }
    bool needsB = op == Op::between || op == Op::notBetween;
    std::optional<CfValue> b;
    if (needsB) b = conditionOperand(rule.condition, 1);
    p.operandsRead = a && (!needsB || b);
    if (!p.operandsRead) return p;
    p.operandAliases.push_back(cfeAlias({"a"}, cfAliasValue(*a)));
    if (needsB) p.operandAliases.push_back(cfeAlias({"b"}, cfAliasValue(*b)));
    p.comparison = cfeComparisonFormula(op);
    return p;
  }
};

// A rule set as the walk uses it.
struct CfPreparedSet {
  std::vector<ConditionalFormattingRule> rules;
  CfRuleSetSerial serial = 0;
  std::vector<CfPreparedRule> prepared;  // one per rule
};

// A value one cell's walk tests, resolved and written out once however many rules test it.
struct CfTestedValue {
  const ConditionalFormattingValueSource* source = nullptr;
  bool resolved = false;
  std::optional<CfResolvedValue> value;
  std::optional<std::string> canonical;
};

// What an evaluation runs: one formula over its aliases or, for a list, the comparison once per member.
struct CfJob {
  std::string text;
  std::vector<flows::FormulaAlias> aliases;
  Op op = Op::equals;
  std::optional<std::vector<CfValue>> members;
};

struct EvaluatorState : std::enable_shared_from_this<EvaluatorState> {
  std::shared_ptr<flows::FormulaService> formulaService;
  CfLruCache<CfStaticCacheKey, std::optional<CfResolvedValue>, StaticCacheKeyHash> staticValues{256};
  CfLruCache<CfFormulaResultCacheKey, CfRuleResult, FormulaResultCacheKeyHash> ruleResults{65536};
  CfLruCache<CfFormulaResultCacheKey, CfRuleResult, FormulaResultCacheKeyHash> lastRuleResults{65536};
  CfLruCache<CfFormulaResultCacheKey, std::int64_t, FormulaResultCacheKeyHash> failureStreaks{1024};
  CfLruCache<CfPreparedFormulaKey, CfPreparedFormula, PreparedFormulaKeyHash> preparedFormulas{65536};
  CfLruCache<CfPreparedFormulaKey, std::int64_t, PreparedFormulaKeyHash> preparationFailures{1024};
  std::unordered_set<CfPreparedFormulaKey, PreparedFormulaKeyHash> pendingPreparations;
  std::unordered_set<CfFormulaResultCacheKey, FormulaResultCacheKeyHash> pendingEvaluations;
  CfRevisionNotifier revision;
  std::int64_t dataRevision = 0;
  bool notificationScheduled = false;
  bool alive = true;
  // A digest seen again after its serial left keeps a new one: its results are worked out again, never mistaken.
  CfLruCache<std::string, CfRuleSetSerial> serials{1024};
  CfRuleSetSerial nextSerial = 1;
  // The last rule sets asked about: views ask for every cell with the same few sets, and comparing a set costs far
  // less than digesting it.
  std::vector<std::shared_ptr<const CfPreparedSet>> recentSets;

  // A document's first drawing starts an evaluation for each value it shows.
  EvaluatorState() { pendingEvaluations.reserve(1024); }

  std::shared_ptr<const CfPreparedSet> preparedOf(const ConditionalFormattingRuleSet& set) {
    for (std::size_t i = 0; i < recentSets.size(); ++i) {
      if (recentSets[i]->rules == set.rules) {
        if (i > 0) std::swap(recentSets[i], recentSets[0]);
        return recentSets[0];
      }
    }
    auto prepared = std::make_shared<CfPreparedSet>();
    prepared->rules = set.rules;
    prepared->serial = serials.getOrPut(set.ruleVersionHash(), [this] { return nextSerial++; });
    prepared->prepared.reserve(set.rules.size());
    for (const auto& rule : set.rules) prepared->prepared.push_back(CfPreparedRule::of(rule));
    recentSets.insert(recentSets.begin(), std::move(prepared));
    if (recentSets.size() > 8) recentSets.pop_back();
    return recentSets[0];
  }

  void scheduleNotification() {
    if (notificationScheduled) return;
    notificationScheduled = true;
    std::weak_ptr<EvaluatorState> weak = weak_from_this();
    platform::async::Loop::current().scheduleMicrotask([weak] {
      auto self = weak.lock();
      if (!self) return;
      self->notificationScheduled = false;
      if (self->alive) self->revision.notify();
    });
  }

  std::optional<CfResolvedValue> resolve(CfRuleSetSerial set, const ConditionalFormattingValueSource& source) {
    if (source.isDataBound) return cfValueFromSource(source);
    auto digest = persistence::HashUtils::calculateJsonDigest(Json(source.contentKey.value_or(source.content.value_or(""))));
    return staticValues.getOrPut(CfStaticCacheKey{set, digest, source.declaredContentType},
                                 [&] { return cfValueFromSource(source); });
  }

  static Future<flows::EvaluationOutcome> run(const std::shared_ptr<flows::FormulaService>& service, CfJob job) {
    if (job.members) return anyMember(service, job.op, std::move(job.aliases), std::move(*job.members));
    return service->evaluate(std::move(job.text), std::move(job.aliases));
  }

  static Future<void> evaluateAsync(std::shared_ptr<EvaluatorState> self, CfJob job, CfFormulaResultCacheKey key) {
    std::optional<CfRuleResult> outcome;
    try {
      auto answer = run(self->formulaService, std::move(job));
      auto o = co_await std::move(answer);
      if (!o.errors.empty()) {
        outcome = CfRuleResult{false, CfFailureKind::engineError, o.errors};
      } else if (o.result.type() == flows::FlowExpressionType::boolean) {
        const auto& v = o.result.value();
        outcome = v.is<bool>() && v.as<bool>() ? kCfMatched : kCfNotMatched;
      } else {
        outcome = cfeFailedWith(CfFailureKind::notTrueOrFalse);
      }
    } catch (...) {
      try {
        logCfFailure("evaluateFormula", std::current_exception());
      } catch (...) {
      }
    }
    self->pendingEvaluations.erase(key);
    CfRuleResult result;
    if (!outcome) {
      auto streakKey = key.withoutValues();
      auto* previous = self->failureStreaks.peek(streakKey);
      std::int64_t n = (previous ? *previous : 0) + 1;
      self->failureStreaks.put(streakKey, n);
      if (n < 5) {
        if (n == 1) self->scheduleNotification();
        co_return;
      }
      result = cfeFailedWith(CfFailureKind::evaluationFailed);
    } else {
      result = *outcome;
    }
    if (key.epoch && *key.epoch != self->dataRevision) co_return;
    if (outcome && self->failureStreaks.size() > 0) self->failureStreaks.remove(key.withoutValues());
    self->lastRuleResults.put(key.withoutEpoch(), result);
    self->ruleResults.put(std::move(key), std::move(result));
    self->scheduleNotification();
  }

  // makeJob is called only when the evaluation starts: a settled answer builds nothing.
  template <class MakeJob>
  const CfRuleResult& settledOrScheduled(MakeJob&& makeJob, const CfFormulaResultCacheKey& key) {
    if (const auto* hit = ruleResults.touch(key)) return *hit;
    if (formulaService && pendingEvaluations.insert(key).second) {
      evaluateAsync(shared_from_this(), makeJob(), key).ignore();
    }
    if (failureStreaks.size() > 0) {
      if (auto* streak = failureStreaks.peek(key.withoutValues()); streak && *streak > 0) {
        static const CfRuleResult failed = cfeFailedWith(CfFailureKind::evaluationFailed);
        return failed;
      }
    }
    if (const auto* last = key.epoch ? lastRuleResults.touch(key.withoutEpoch()) : lastRuleResults.touch(key)) {
      return *last;
    }
    return kCfNotMatched;
  }

  static Future<flows::EvaluationOutcome> anyMember(std::shared_ptr<flows::FormulaService> service, Op op,
                                                    std::vector<flows::FormulaAlias> aliases,
                                                    std::vector<CfValue> subjects) {
    bool negate = op == Op::notEquals || op == Op::notBetween;
    auto text = cfeComparisonFormula(op == Op::notEquals ? Op::equals : op == Op::notBetween ? Op::between : op);
    std::vector<flows::SemanticError> errors;
    bool anyTrue = false, anyNone = false;
    for (const auto& subject : subjects) {
      auto bound = aliases;
      bound.push_back(cfeAlias({"v"}, cfAliasValue(subject)));
      auto o = co_await service->evaluate(text, bound);
      errors.insert(errors.end(), o.errors.begin(), o.errors.end());
      const auto& v = o.result.value();
      if (v.is<bool>() && v.as<bool>()) anyTrue = true;
      if (v.isNull()) anyNone = true;
    }
    flows::EvaluationOutcome out;
    out.errors = std::move(errors);
    if (!anyTrue && anyNone) {
      out.result = flows::EvaluationResult::boolean(std::nullopt);
    } else {
      out.result = flows::EvaluationResult::boolean(negate ? !anyTrue : anyTrue);
    }
    co_return out;
  }

  // The tested values of one walk; more than fit are worked out again as the earliest give way.
  struct CellWalk {
    EvaluatorState& state;
    CfRuleSetSerial set;
    std::array<CfTestedValue, 4> slots{};
    std::size_t used = 0;

    CfTestedValue& tested(const ConditionalFormattingValueSource& source) {
      for (std::size_t i = 0; i < std::min(used, slots.size()); ++i) {
        if (slots[i].source == &source) return slots[i];
      }
      auto& slot = slots[used++ % slots.size()];
      slot = CfTestedValue{&source, false, std::nullopt, std::nullopt};
      return slot;
    }
    const std::optional<CfResolvedValue>& value(CfTestedValue& t) {
      if (!t.resolved) {
        t.value = state.resolve(set, *t.source);
        t.resolved = true;
      }
      return t.value;
    }
    // Of a value that resolves. A bound value's is its own: resolving it changes nothing the form keeps.
    const std::string& canonical(CfTestedValue& t) {
      if (!t.canonical) {
        t.canonical = t.source->isDataBound && !t.resolved ? cfCanonicalText(CfValue(t.source->boundValue))
                                                           : cfCanonicalText(value(t)->value);
      }
      return *t.canonical;
    }
  };

  static CfRuleResult textRuleResult(const ConditionalFormattingRule& rule, const CfPreparedRule& prepared,
                                     const CfResolvedValue& value) {
    if (!prepared.operandsRead) return cfeFailedWith(CfFailureKind::invalidRuleValue);
    const auto& needle = prepared.needle;
    auto op = rule.condition.op;
    auto hits = [&](const CfResolvedValue& v) {
      auto hay = cfeLowerCase(v.text);
      if (op == Op::beginsWith) return hay.compare(0, needle.size(), needle) == 0;
      if (op == Op::endsWith) {
        return hay.size() >= needle.size() && hay.compare(hay.size() - needle.size(), needle.size(), needle) == 0;
      }
      return hay.find(needle) != std::string::npos;
    };
    bool hit = value.members ? std::any_of(value.members->begin(), value.members->end(), hits) : hits(value);
    return (op == Op::notContains ? !hit : hit) ? kCfMatched : kCfNotMatched;
  }

  // The tested value is resolved only when an evaluation starts: a settled answer needs its canonical form alone.
  CfRuleResult comparisonRuleResult(const ConditionalFormattingRule& rule, const CfPreparedRule& prepared,
                                    const CfFormulaResultCacheKey& key, CellWalk& walk, CfTestedValue& tested) {
    return settledOrScheduled(
        [&]() -> CfJob {
          const auto& value = *walk.value(tested);
          CfJob job;
          job.op = rule.condition.op;
          job.aliases.reserve(prepared.operandAliases.size() + 1);
          job.aliases = prepared.operandAliases;
          if (value.members) {
            std::vector<CfValue> subjects;
            for (const auto& m : *value.members) subjects.push_back(cfComparisonSubject(m));
            job.members = std::move(subjects);
            return job;
          }
          job.text = prepared.comparison;
          job.aliases.push_back(cfeAlias({"v"}, cfAliasValue(cfComparisonSubject(value))));
          return job;
        },
        key);
  }

  CfRuleResult conditionRuleResult(CellWalk& walk, std::string_view columnKey, const ConditionalFormattingRule& rule,
                                   std::uint32_t position, const CfPreparedRule& prepared,
                                   const ConditionalFormattingValueSource& source, const CfValueSources& rows) {
    const ConditionalFormattingValueSource* testedSource = nullptr;
    switch (rule.scope) {
      case Scope::column:
        if (rule.columnId && *rule.columnId == columnKey) testedSource = &source;
        break;
      case Scope::row:
        if (rule.conditionColumnId) {
          auto it = rows.find(*rule.conditionColumnId);
          if (it != rows.end()) testedSource = &it->second;
        }
        break;
      case Scope::self: testedSource = &source; break;
    }
    if (!testedSource) return kCfNotMatched;
    auto op = rule.condition.op;
    if (testedSource->declaredContentType && !cfeOfferedFor(cfValueTypeOf(*testedSource->declaredContentType), op)) {
      return cfeFailedWith(CfFailureKind::comparisonNotOffered);
    }
    auto& tested = walk.tested(*testedSource);
    // A bound value always resolves, and a comparison reads only whether it is an empty list.
    bool comparison = op != Op::isBlank && op != Op::isNotBlank && !cfeIsTextOperator(op);
    if (!comparison || !testedSource->isDataBound) {
      const auto& value = walk.value(tested);
      if (!value) return cfeFailedWith(CfFailureKind::unreadableInput);
      switch (op) {
        case Op::isBlank: return value->isBlank() ? kCfMatched : kCfNotMatched;
        case Op::isNotBlank: return value->isBlank() ? kCfNotMatched : kCfMatched;
        case Op::contains:
        case Op::notContains:
        case Op::beginsWith:
        case Op::endsWith: return textRuleResult(rule, prepared, *value);
        default: break;
      }
    }
    if (!prepared.operandsRead) return cfeFailedWith(CfFailureKind::invalidRuleValue);
    bool emptyList = tested.resolved ? tested.value->members && tested.value->members->empty()
                                     : testedSource->boundValue.isList() && testedSource->boundValue.list().empty();
    if (emptyList) return op == Op::notEquals || op == Op::notBetween ? kCfMatched : kCfNotMatched;
    const CfFormulaResultCacheKey key{walk.set, position,
                                      rule.scope == Scope::self ? std::string(columnKey) : std::string(),
                                      walk.canonical(tested), std::nullopt};
    return comparisonRuleResult(rule, prepared, key, walk, tested);
  }

  // Formula rules.

  static Future<void> resolvePreparedFormula(std::shared_ptr<EvaluatorState> self, CfPreparedFormulaKey key,
                                             std::int64_t startRevision) {
    bool failed = false;
    try {
      auto dto = co_await self->formulaService->getFormulaByArtifactCoordinateId(key.formulaArtifactCoordinateId);
      if (!dto || dto->formula.empty()) {
        self->settlePreparation(key, CfPreparedFormula{CfPreparedFormulaState::missing, {}, {}});
      } else {
        auto scan = co_await self->formulaService->scanFormulaReferences(dto->formula);
        auto analysis = CfFormulaAnalysis::fromScan(scan);
        if (analysis.parses) {
          self->settlePreparation(key, CfPreparedFormula{CfPreparedFormulaState::ready, dto->formula, analysis});
        } else {
          self->settlePreparation(key, CfPreparedFormula{CfPreparedFormulaState::unparseable, {}, {}});
        }
      }
    } catch (...) {
      failed = true;
      try {
        logCfFailure("resolvePreparedFormula", std::current_exception(), platform::logging::Level::SEVERE);
      } catch (...) {
      }
    }
    if (failed && self->dataRevision == startRevision) {
      auto* previous = self->preparationFailures.peek(key);
      std::int64_t before = previous ? *previous : 0;
      self->preparationFailures.put(key, before + 1);
      if (before == 0) self->scheduleNotification();
    }
    self->pendingPreparations.erase(key);
  }

  void settlePreparation(const CfPreparedFormulaKey& key, CfPreparedFormula prepared) {
    preparedFormulas.put(key, std::move(prepared));
    preparationFailures.remove(key);
    scheduleNotification();
  }

  // Valid until the next change of the prepared formulas.
  const CfPreparedFormula& preparedFormulaFor(Tsid artifactId, CfRuleSetSerial set) {
    CfPreparedFormulaKey key{set, artifactId};
    if (const auto* hit = preparedFormulas.peek(key)) return *hit;
    auto* counted = preparationFailures.peek(key);
    std::int64_t failures = counted ? *counted : 0;
    if (failures < 5 && formulaService && pendingPreparations.insert(key).second) {
      resolvePreparedFormula(shared_from_this(), key, dataRevision).ignore();
    }
    static const CfPreparedFormula pending{CfPreparedFormulaState::pending, {}, {}};
    static const CfPreparedFormula failed{CfPreparedFormulaState::failed, {}, {}};
    return failures > 0 ? failed : pending;
  }

  using Inputs = std::vector<std::pair<CfFormulaLocalDependency, CfResolvedValue>>;

  // The inputs and the canonical text of their values, as the result cache keys them.
  static bool resolveLocalDependencies(CellWalk& walk, const CfFormulaAnalysis& analysis,
                                       const ConditionalFormattingValueSource& anchor, const CfValueSources& rows,
                                       Inputs& inputs, std::string& values) {
    static const std::exception_ptr missingRowColumn = std::make_exception_ptr(
        std::logic_error("A conditional-formatting formula references a row column that is not in the row."));
    values = "[";
    for (const auto& dependency : analysis.dependencies) {
      const ConditionalFormattingValueSource* source = &anchor;
      if (dependency.columnId) {
        auto it = rows.find(*dependency.columnId);
        if (it == rows.end()) {
          logCfFailure("formulaMissingRowColumn", missingRowColumn);
          return false;
        }
        source = &it->second;
      }
      auto& tested = walk.tested(*source);
      if (!walk.value(tested)) return false;
      if (!inputs.empty()) values += ',';
      values += walk.canonical(tested);
      inputs.emplace_back(dependency, *walk.value(tested));
    }
    values += ']';
    return true;
  }

  CfRuleResult formulaRuleResult(CellWalk& walk, std::string_view columnKey, const CfValueSources& rows,
                                 const ConditionalFormattingRule& rule, std::uint32_t position,
                                 const ConditionalFormattingValueSource& source) {
    bool applies = false;
    switch (rule.scope) {
      case Scope::self: applies = true; break;
      case Scope::row: applies = !rows.empty() && rule.conditionColumnId.has_value(); break;
      case Scope::column: applies = rule.columnId && *rule.columnId == columnKey; break;
    }
    if (!applies) return kCfNotMatched;
    if (!rule.formulaArtifactCoordinateId) return cfeFailedWith(CfFailureKind::formulaMissing);
    const ConditionalFormattingValueSource* anchor = &source;
    if (rule.scope == Scope::row) {
      auto it = rows.find(*rule.conditionColumnId);
      if (it == rows.end()) return kCfNotMatched;
      anchor = &it->second;
    }
    const auto& prepared = preparedFormulaFor(*rule.formulaArtifactCoordinateId, walk.set);
    switch (prepared.state) {
      case CfPreparedFormulaState::pending: return kCfNotMatched;
      case CfPreparedFormulaState::failed: return cfeFailedWith(CfFailureKind::evaluationFailed);
      case CfPreparedFormulaState::missing: return cfeFailedWith(CfFailureKind::formulaMissing);
      case CfPreparedFormulaState::unparseable: return cfeFailedWith(CfFailureKind::formulaUnparseable);
      case CfPreparedFormulaState::ready: break;
    }
    Inputs inputs;
    CfFormulaResultCacheKey key{walk.set, position, rule.scope == Scope::self ? std::string(columnKey) : std::string(),
                                {},
                                prepared.analysis.readsExternalData ? std::optional<std::int64_t>(dataRevision)
                                                                    : std::nullopt};
    if (!resolveLocalDependencies(walk, prepared.analysis, *anchor, rows, inputs, key.values)) {
      return cfeFailedWith(CfFailureKind::unreadableInput);
    }
    return settledOrScheduled(
        [&]() -> CfJob {
          CfJob job;
          job.text = prepared.formula;
          for (const auto& [dependency, value] : inputs) {
            job.aliases.push_back(dependency.columnId
                                      ? cfeAlias({"row", *dependency.columnId}, cfAliasValue(value.value))
                                      : cfeAlias({"value"}, cfAliasValue(value.value)));
          }
          return job;
        },
        key);
  }

  ConditionalFormattingEvaluation evaluateCell(std::string_view columnKey, const ConditionalFormattingRuleSet& ruleSet,
                                               const ConditionalFormattingValueSource& source,
                                               const CfValueSources& rows) {
    ConditionalFormattingEvaluation evaluation;
    std::shared_ptr<const CfPreparedSet> prepared;
    CellWalk walk{*this, 0};
    std::uint32_t position = 0;
    for (const auto& rule : ruleSet.rules) {
      ++position;
      if (!rule.enabled) continue;
      if (!prepared) {
        prepared = preparedOf(ruleSet);
        walk.set = prepared->serial;
      }
      auto result = rule.type == ConditionalFormattingRuleType::formula
                        ? formulaRuleResult(walk, columnKey, rows, rule, position, source)
                        : conditionRuleResult(walk, columnKey, rule, position, prepared->prepared[position - 1],
                                              source, rows);
      if (result.matched) {
        evaluation.matchedRule = rule;
        return evaluation;
      }
      if (result.failure) evaluation.diagnostics.push_back(CfDiagnostic{position, *result.failure, result.details});
    }
    return evaluation;
  }
};

}  // namespace cf_evaluator_detail

ConditionalFormattingEvaluator::ConditionalFormattingEvaluator(std::shared_ptr<flows::FormulaService> formulaService)
    : state_(std::make_shared<cf_evaluator_detail::EvaluatorState>()) {
  state_->formulaService = std::move(formulaService);
}

std::unique_ptr<ConditionalFormattingEvaluator> ConditionalFormattingEvaluator::fromLocator(
    platform::locator::Locator& locator) {
  std::shared_ptr<flows::FormulaService> service;
  if (locator.isRegistered<flows::FormulaService>()) service = locator.get<flows::FormulaService>();
  return std::make_unique<ConditionalFormattingEvaluator>(std::move(service));
}

ConditionalFormattingEvaluator::~ConditionalFormattingEvaluator() { state_->alive = false; }

CfRevisionNotifier& ConditionalFormattingEvaluator::formulaResultsRevision() { return state_->revision; }
std::int64_t ConditionalFormattingEvaluator::dataRevision() const { return state_->dataRevision; }
bool ConditionalFormattingEvaluator::hasPendingWork() const {
  return !state_->pendingPreparations.empty() || !state_->pendingEvaluations.empty();
}

void ConditionalFormattingEvaluator::onExternalDataChanged() {
  state_->dataRevision += 1;
  state_->preparationFailures.clear();
  state_->scheduleNotification();
}

ConditionalFormattingEvaluation ConditionalFormattingEvaluator::evaluateCell(
    std::string_view columnKey, const ConditionalFormattingRuleSet& ruleSet,
    const ConditionalFormattingValueSource& source, const CfValueSources& rowValueSourcesByColumnId) {
  return state_->evaluateCell(columnKey, ruleSet, source, rowValueSourcesByColumnId);
}

}  // namespace veltra::document_manager

namespace veltra::document_manager {
namespace cf_evaluator_detail {

std::string cfeLowerCase(const std::string& text) {
  auto u = icu::UnicodeString::fromUTF8(text);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace cf_evaluator_detail
}  // namespace veltra::document_manager
