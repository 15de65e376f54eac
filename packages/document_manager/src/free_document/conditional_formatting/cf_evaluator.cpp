#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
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

struct CfStaticCacheKey {
  std::string ruleVersionHash;
  std::string contentDigest;
  std::optional<CellType> declaredContentType;
  friend bool operator==(const CfStaticCacheKey&, const CfStaticCacheKey&) = default;
};
struct StaticCacheKeyHash {
  std::size_t operator()(const CfStaticCacheKey& k) const {
    auto h = cfeCombineHash(std::hash<std::string>{}(k.ruleVersionHash), std::hash<std::string>{}(k.contentDigest));
    return cfeCombineHash(h, k.declaredContentType ? static_cast<std::size_t>(*k.declaredContentType) + 1 : 0);
  }
};

struct CfFormulaResultCacheKey {
  std::string ruleVersionHash;
  std::string ruleId;
  std::string scopeKey;
  std::string valuesJson;
  std::optional<std::int64_t> epoch;
  CfFormulaResultCacheKey withoutEpoch() const {
    auto k = *this;
    k.epoch.reset();
    return k;
  }
  friend bool operator==(const CfFormulaResultCacheKey&, const CfFormulaResultCacheKey&) = default;
};
struct FormulaResultCacheKeyHash {
  std::size_t operator()(const CfFormulaResultCacheKey& k) const {
    std::hash<std::string> s;
    auto h = cfeCombineHash(s(k.ruleVersionHash), s(k.ruleId));
    h = cfeCombineHash(h, s(k.scopeKey));
    h = cfeCombineHash(h, s(k.valuesJson));
    return cfeCombineHash(h, k.epoch ? std::hash<std::int64_t>{}(*k.epoch) : 7);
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
  std::string ruleVersionHash;
  Tsid formulaArtifactCoordinateId;
  friend bool operator==(const CfPreparedFormulaKey&, const CfPreparedFormulaKey&) = default;
};
struct PreparedFormulaKeyHash {
  std::size_t operator()(const CfPreparedFormulaKey& k) const {
    return cfeCombineHash(std::hash<std::string>{}(k.ruleVersionHash), std::hash<Tsid>{}(k.formulaArtifactCoordinateId));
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

flows::FormulaAlias cfeAlias(std::initializer_list<std::string> names, flows::FormulaValue value) {
  flows::FormulaAlias a;
  for (const auto& n : names) a.path.push_back(std::make_shared<core::NamedPathComponent>(n));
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

std::string cfeScopeKeyOf(const ConditionalFormattingRule& rule, std::string_view columnKey) {
  switch (rule.scope) {
    case Scope::self: return "self:" + std::string(columnKey);
    case Scope::row: return "row:" + rule.conditionColumnId.value_or("");
    case Scope::column: return "column:" + rule.columnId.value_or("");
  }
  return "";
}

std::string cfeLowerCase(const std::string& text);

using CfJob = std::function<Future<flows::EvaluationOutcome>()>;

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
  // The digests of the last rule sets asked about: views ask for every cell with the same few sets, and comparing
  // a set costs far less than digesting it.
  std::vector<std::pair<std::vector<ConditionalFormattingRule>, std::string>> recentHashes;

  const std::string& hashOf(const ConditionalFormattingRuleSet& set) {
    for (std::size_t i = 0; i < recentHashes.size(); ++i) {
      if (recentHashes[i].first == set.rules) {
        if (i > 0) std::swap(recentHashes[i], recentHashes[0]);
        return recentHashes[0].second;
      }
    }
    recentHashes.insert(recentHashes.begin(), {set.rules, set.ruleVersionHash()});
    if (recentHashes.size() > 8) recentHashes.pop_back();
    return recentHashes[0].second;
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

  std::optional<CfResolvedValue> resolve(const std::string& hash, const ConditionalFormattingValueSource& source) {
    if (source.isDataBound) return cfValueFromSource(source);
    auto digest = persistence::HashUtils::calculateJsonDigest(Json(source.contentKey.value_or(source.content.value_or(""))));
    return staticValues.getOrPut(CfStaticCacheKey{hash, digest, source.declaredContentType},
                                 [&] { return cfValueFromSource(source); });
  }

  static Future<void> evaluateAsync(std::shared_ptr<EvaluatorState> self, CfJob job, CfFormulaResultCacheKey key) {
    std::optional<CfRuleResult> outcome;
    try {
      auto o = co_await job();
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
    auto streakKey = [&key] {
      auto k = key;
      k.valuesJson.clear();
      return k;
    };
    CfRuleResult result;
    if (!outcome) {
      auto* previous = self->failureStreaks.peek(streakKey());
      std::int64_t n = (previous ? *previous : 0) + 1;
      self->failureStreaks.put(streakKey(), n);
      if (n < 5) {
        if (n == 1) self->scheduleNotification();
        co_return;
      }
      result = cfeFailedWith(CfFailureKind::evaluationFailed);
    } else {
      result = *outcome;
    }
    if (key.epoch && *key.epoch != self->dataRevision) co_return;
    if (outcome && self->failureStreaks.size() > 0) self->failureStreaks.remove(streakKey());
    self->ruleResults.put(key, result);
    self->lastRuleResults.put(key.withoutEpoch(), result);
    self->scheduleNotification();
  }

  // makeJob is called only when the evaluation starts: a settled answer builds nothing.
  template <class MakeJob>
  CfRuleResult settledOrScheduled(MakeJob&& makeJob, const CfFormulaResultCacheKey& key) {
    if (const auto* hit = ruleResults.touch(key)) return *hit;
    if (formulaService && pendingEvaluations.insert(key).second) {
      evaluateAsync(shared_from_this(), makeJob(), key).ignore();
    }
    if (failureStreaks.size() > 0) {
      auto streakKey = key;
      streakKey.valuesJson.clear();
      if (auto* streak = failureStreaks.peek(streakKey); streak && *streak > 0) {
        return cfeFailedWith(CfFailureKind::evaluationFailed);
      }
    }
    if (auto last = key.epoch ? lastRuleResults.get(key.withoutEpoch()) : lastRuleResults.get(key)) return *last;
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

  CfRuleResult textRuleResult(const ConditionalFormattingRule& rule, const CfResolvedValue& value) {
    auto a = conditionOperand(rule.condition, 0);
    if (!a) return cfeFailedWith(CfFailureKind::invalidRuleValue);
    auto needle = cfeLowerCase(CfResolvedValue::of(*a).text);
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

  CfRuleResult comparisonRuleResult(const ConditionalFormattingRule& rule, const std::string& hash,
                                  std::string_view columnKey, const CfResolvedValue& value) {
    auto op = rule.condition.op;
    bool needsB = op == Op::between || op == Op::notBetween;
    auto a = conditionOperand(rule.condition, 0);
    std::optional<CfValue> b;
    if (needsB) b = conditionOperand(rule.condition, 1);
    if (!a || (needsB && !b)) return cfeFailedWith(CfFailureKind::invalidRuleValue);
    if (value.members && value.members->empty()) {
      return op == Op::notEquals || op == Op::notBetween ? kCfMatched : kCfNotMatched;
    }
    CfFormulaResultCacheKey key{hash, rule.id, cfeScopeKeyOf(rule, columnKey), cfCanonicalForm(value.value).dump(),
                              std::nullopt};
    return settledOrScheduled(
        [&]() -> CfJob {
          std::vector<flows::FormulaAlias> aliases{cfeAlias({"a"}, cfAliasValue(*a))};
          if (needsB) aliases.push_back(cfeAlias({"b"}, cfAliasValue(*b)));
          auto service = formulaService;
          if (value.members) {
            std::vector<CfValue> subjects;
            for (const auto& m : *value.members) subjects.push_back(cfComparisonSubject(m));
            return [service, op, aliases, subjects] { return anyMember(service, op, aliases, subjects); };
          }
          aliases.push_back(cfeAlias({"v"}, cfAliasValue(cfComparisonSubject(value))));
          return [service, text = cfeComparisonFormula(op), aliases] { return service->evaluate(text, aliases); };
        },
        key);
  }

  CfRuleResult conditionRuleResult(std::string_view columnKey, const ConditionalFormattingRule& rule,
                                 const std::string& hash, const ConditionalFormattingValueSource& source,
                                 const CfValueSources& rows) {
    const ConditionalFormattingValueSource* tested = nullptr;
    switch (rule.scope) {
      case Scope::column:
        if (rule.columnId && *rule.columnId == columnKey) tested = &source;
        break;
      case Scope::row:
        if (rule.conditionColumnId) {
          auto it = rows.find(*rule.conditionColumnId);
          if (it != rows.end()) tested = &it->second;
        }
        break;
      case Scope::self: tested = &source; break;
    }
    if (!tested) return kCfNotMatched;
    auto op = rule.condition.op;
    if (tested->declaredContentType && !cfeOfferedFor(cfValueTypeOf(*tested->declaredContentType), op)) {
      return cfeFailedWith(CfFailureKind::comparisonNotOffered);
    }
    auto value = resolve(hash, *tested);
    if (!value) return cfeFailedWith(CfFailureKind::unreadableInput);
    switch (op) {
      case Op::isBlank: return value->isBlank() ? kCfMatched : kCfNotMatched;
      case Op::isNotBlank: return value->isBlank() ? kCfNotMatched : kCfMatched;
      case Op::contains:
      case Op::notContains:
      case Op::beginsWith:
      case Op::endsWith: return textRuleResult(rule, *value);
      default: return comparisonRuleResult(rule, hash, columnKey, *value);
    }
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

  CfPreparedFormula preparedFormulaFor(Tsid artifactId, const std::string& hash) {
    CfPreparedFormulaKey key{hash, artifactId};
    if (auto* hit = preparedFormulas.peek(key)) return *hit;
    auto* counted = preparationFailures.peek(key);
    std::int64_t failures = counted ? *counted : 0;
    if (failures < 5 && formulaService && pendingPreparations.insert(key).second) {
      resolvePreparedFormula(shared_from_this(), key, dataRevision).ignore();
    }
    return CfPreparedFormula{failures > 0 ? CfPreparedFormulaState::failed : CfPreparedFormulaState::pending, {}, {}};
  }

  using Inputs = std::vector<std::pair<CfFormulaLocalDependency, CfResolvedValue>>;

  std::optional<Inputs> resolveLocalDependencies(const CfFormulaAnalysis& analysis,
                                                 const ConditionalFormattingValueSource& anchor,
                                                 const CfValueSources& rows, const std::string& hash) {
    static const std::exception_ptr missingRowColumn = std::make_exception_ptr(
        std::logic_error("A conditional-formatting formula references a row column that is not in the row."));
    Inputs inputs;
    for (const auto& dependency : analysis.dependencies) {
      const ConditionalFormattingValueSource* source = &anchor;
      if (dependency.columnId) {
        auto it = rows.find(*dependency.columnId);
        if (it == rows.end()) {
          logCfFailure("formulaMissingRowColumn", missingRowColumn);
          return std::nullopt;
        }
        source = &it->second;
      }
      auto value = resolve(hash, *source);
      if (!value) return std::nullopt;
      inputs.emplace_back(dependency, std::move(*value));
    }
    return inputs;
  }

  CfRuleResult formulaRuleResult(std::string_view columnKey, const CfValueSources& rows,
                               const ConditionalFormattingRule& rule, const std::string& hash,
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
    auto prepared = preparedFormulaFor(*rule.formulaArtifactCoordinateId, hash);
    switch (prepared.state) {
      case CfPreparedFormulaState::pending: return kCfNotMatched;
      case CfPreparedFormulaState::failed: return cfeFailedWith(CfFailureKind::evaluationFailed);
      case CfPreparedFormulaState::missing: return cfeFailedWith(CfFailureKind::formulaMissing);
      case CfPreparedFormulaState::unparseable: return cfeFailedWith(CfFailureKind::formulaUnparseable);
      case CfPreparedFormulaState::ready: break;
    }
    auto inputs = resolveLocalDependencies(prepared.analysis, *anchor, rows, hash);
    if (!inputs) return cfeFailedWith(CfFailureKind::unreadableInput);
    Json values = Json::array();
    for (const auto& input : *inputs) values.push_back(cfCanonicalForm(input.second.value));
    CfFormulaResultCacheKey key{hash, rule.id, cfeScopeKeyOf(rule, columnKey), values.dump(),
                              prepared.analysis.readsExternalData ? std::optional<std::int64_t>(dataRevision)
                                                                  : std::nullopt};
    return settledOrScheduled(
        [&]() -> CfJob {
          std::vector<flows::FormulaAlias> aliases;
          for (const auto& [dependency, value] : *inputs) {
            aliases.push_back(dependency.columnId ? cfeAlias({"row", *dependency.columnId}, cfAliasValue(value.value))
                                                  : cfeAlias({"value"}, cfAliasValue(value.value)));
          }
          return [service = formulaService, text = prepared.formula, aliases] {
            return service->evaluate(text, aliases);
          };
        },
        key);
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
  std::optional<std::string> hash;
  ConditionalFormattingEvaluation evaluation;
  std::int64_t position = 0;
  for (const auto& rule : ruleSet.rules) {
    ++position;
    if (!rule.enabled) continue;
    if (!hash) hash = state_->hashOf(ruleSet);
    auto result = rule.type == ConditionalFormattingRuleType::formula
                      ? state_->formulaRuleResult(columnKey, rowValueSourcesByColumnId, rule, *hash, source)
                      : state_->conditionRuleResult(columnKey, rule, *hash, source, rowValueSourcesByColumnId);
    if (result.matched) {
      evaluation.matchedRule = rule;
      return evaluation;
    }
    if (result.failure) evaluation.diagnostics.push_back(CfDiagnostic{position, *result.failure, result.details});
  }
  return evaluation;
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
