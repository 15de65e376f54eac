#include "veltra/document_manager/free_document/models/conditional_formatting.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

constexpr std::array<std::string_view, 3> cfmKScopeNames = {"column", "row", "self"};
constexpr std::array<std::string_view, 2> cfmKRuleTypeNames = {"cellValue", "formula"};
constexpr std::array<std::string_view, 14> cfmKOperatorNames = {
    "equals",   "notEquals",   "greaterThan", "greaterOrEqual", "lessThan", "lessOrEqual", "between",
    "notBetween", "contains", "notContains", "beginsWith",     "endsWith", "isBlank",     "isNotBlank"};
constexpr std::array<std::string_view, 4> cfmKValueTypeNames = {"text", "number", "date", "dateTime"};

enum class CfJsonKind { string, boolean, integer, array, object };

std::string_view cfmKindName(CfJsonKind kind) {
  switch (kind) {
    case CfJsonKind::string: return "text";
    case CfJsonKind::boolean: return "boolean";
    case CfJsonKind::integer: return "integer";
    case CfJsonKind::array: return "list";
    case CfJsonKind::object: return "object";
  }
  return "";
}

bool cfmIsKind(const Json& value, CfJsonKind kind) {
  switch (kind) {
    case CfJsonKind::string: return value.is_string();
    case CfJsonKind::boolean: return value.is_boolean();
    case CfJsonKind::integer: return value.is_number_integer();
    case CfJsonKind::array: return value.is_array();
    case CfJsonKind::object: return value.is_object();
  }
  return false;
}

const Json& cfmNullJson() {
  static const Json value;
  return value;
}

// The value under key when it is of the kind (or null, which the caller treats as absent).
const Json& cfmTypedField(const Json& object, std::string_view key, CfJsonKind kind) {
  auto it = object.find(std::string(key));
  const Json& value = it == object.end() ? cfmNullJson() : *it;
  if (value.is_null() || cfmIsKind(value, kind)) return value;
  throw CfFormatError("field " + std::string(key) + " is " + jsonKind(value) + ", expected " +
                      std::string(cfmKindName(kind)));
}

std::optional<std::string> cfmOptionalText(const Json& object, std::string_view key) {
  const Json& value = cfmTypedField(object, key, CfJsonKind::string);
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> cfmOptionalBool(const Json& object, std::string_view key) {
  const Json& value = cfmTypedField(object, key, CfJsonKind::boolean);
  if (value.is_null()) return std::nullopt;
  return value.get<bool>();
}

template <class E, std::size_t N>
std::optional<E> cfmOptionalEnum(const Json& object, std::string_view key, const std::array<std::string_view, N>& names) {
  auto text = cfmOptionalText(object, key);
  if (!text) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == *text) return static_cast<E>(i);
  }
  throw CfFormatError("field " + std::string(key) + " has an unknown name");
}

// Nested objects with their keys as text (they already are in JSON text); anything else as an empty object.
const Json& cfmNestedObject(const Json& object, std::string_view key) {
  static const Json empty = Json::object();
  const Json& value = cfmTypedField(object, key, CfJsonKind::object);
  return value.is_null() ? empty : value;
}

Json cfmTextOrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }
Json cfmBoolOrNull(const std::optional<bool>& flag) { return flag ? Json(*flag) : Json(); }

const platform::logging::Logger& cfmCfLogger() {
  static const platform::logging::Logger logger("ConditionalFormatting");
  return logger;
}

}  // namespace

std::string_view cfScopeName(ConditionalFormattingScope scope) { return cfmKScopeNames[static_cast<std::size_t>(scope)]; }
std::string_view cfRuleTypeName(ConditionalFormattingRuleType type) {
  return cfmKRuleTypeNames[static_cast<std::size_t>(type)];
}
std::string_view cfOperatorName(ConditionalFormattingOperator op) { return cfmKOperatorNames[static_cast<std::size_t>(op)]; }
std::string_view cfValueTypeName(ConditionalFormattingValueType type) {
  return cfmKValueTypeNames[static_cast<std::size_t>(type)];
}

ConditionalFormattingValueType cfValueTypeOf(CellType type) {
  switch (type) {
    case CellType::number:
    case CellType::decimalNumber: return ConditionalFormattingValueType::number;
    case CellType::date: return ConditionalFormattingValueType::date;
    case CellType::dateTime: return ConditionalFormattingValueType::dateTime;
    default: return ConditionalFormattingValueType::text;
  }
}

CfReadOnlyRuleSetError::CfReadOnlyRuleSetError()
    : std::logic_error("The stored conditional-formatting rules cannot be read by this version and are kept as they are.") {}

// Condition.

Json ConditionalFormattingCondition::toJson() const {
  Json json = Json::object();
  json["operator"] = std::string(cfOperatorName(op));
  json["values"] = Json(values);
  if (valueType) json["valueType"] = std::string(cfValueTypeName(*valueType));
  return json;
}

ConditionalFormattingCondition ConditionalFormattingCondition::fromJson(const Json& json) {
  ConditionalFormattingCondition c;
  c.op = cfmOptionalEnum<ConditionalFormattingOperator>(json, "operator", cfmKOperatorNames)
             .value_or(ConditionalFormattingOperator::equals);
  const Json& values = cfmTypedField(json, "values", CfJsonKind::array);
  if (!values.is_null()) c.values.assign(values.begin(), values.end());
  c.valueType = cfmOptionalEnum<ConditionalFormattingValueType>(json, "valueType", cfmKValueTypeNames);
  return c;
}

bool operator==(const ConditionalFormattingCondition& a, const ConditionalFormattingCondition& b) {
  if (a.op != b.op || a.valueType != b.valueType || a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    if (!persistence::json_model::jsonDeepEquals(a.values[i], b.values[i])) return false;
  }
  return true;
}

// Format.

Json ConditionalFormattingFormat::toJson() const {
  Json json = Json::object();
  json["backgroundColorHex"] = cfmTextOrNull(backgroundColorHex);
  json["textColorHex"] = cfmTextOrNull(textColorHex);
  json["bold"] = cfmBoolOrNull(bold);
  json["italic"] = cfmBoolOrNull(italic);
  json["underline"] = cfmBoolOrNull(underline);
  json["strikethrough"] = cfmBoolOrNull(strikethrough);
  return json;
}

ConditionalFormattingFormat ConditionalFormattingFormat::fromJson(const Json& json) {
  ConditionalFormattingFormat f;
  f.backgroundColorHex = cfmOptionalText(json, "backgroundColorHex");
  f.textColorHex = cfmOptionalText(json, "textColorHex");
  f.bold = cfmOptionalBool(json, "bold");
  f.italic = cfmOptionalBool(json, "italic");
  f.underline = cfmOptionalBool(json, "underline");
  f.strikethrough = cfmOptionalBool(json, "strikethrough");
  if (!f.strikethrough) f.strikethrough = cfmOptionalBool(json, "strike");
  return f;
}

// Rule.

std::optional<std::string> ConditionalFormattingRule::testedColumnId() const {
  switch (scope) {
    case ConditionalFormattingScope::column: return columnId;
    case ConditionalFormattingScope::row: return conditionColumnId;
    case ConditionalFormattingScope::self: return std::nullopt;
  }
  return std::nullopt;
}

ConditionalFormattingRule ConditionalFormattingRule::copyWith(
    std::optional<bool> newEnabled, std::optional<std::optional<std::string>> newFormula,
    std::optional<std::optional<Tsid>> newArtifact) const {
  auto copy = *this;
  if (newEnabled) copy.enabled = *newEnabled;
  if (newFormula) copy.formula = *newFormula;
  if (newArtifact) copy.formulaArtifactCoordinateId = *newArtifact;
  return copy;
}

Json ConditionalFormattingRule::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["enabled"] = enabled;
  json["scope"] = std::string(cfScopeName(scope));
  json["columnId"] = cfmTextOrNull(columnId);
  json["conditionColumnId"] = cfmTextOrNull(conditionColumnId);
  json["type"] = std::string(cfRuleTypeName(type));
  json["formula"] = cfmTextOrNull(formula);
  json["formulaArtifactCoordinateId"] =
      formulaArtifactCoordinateId ? Json(formulaArtifactCoordinateId->toString()) : Json();
  json["condition"] = condition.toJson();
  json["format"] = format.toJson();
  return json;
}

ConditionalFormattingRule ConditionalFormattingRule::fromJson(const Json& json) {
  ConditionalFormattingRule r;
  // The order of the reads decides which bad key names the reason.
  auto artifact = cfmOptionalText(json, "formulaArtifactCoordinateId");
  auto id = cfmOptionalText(json, "id");
  if (!id) {
    throw CfFormatError("field id is " + jsonKind(json.contains("id") ? json.at("id") : cfmNullJson()) +
                        ", expected text");
  }
  r.id = *id;
  r.enabled = cfmOptionalBool(json, "enabled").value_or(true);
  r.scope = cfmOptionalEnum<ConditionalFormattingScope>(json, "scope", cfmKScopeNames)
                .value_or(ConditionalFormattingScope::column);
  r.columnId = cfmOptionalText(json, "columnId");
  r.conditionColumnId = cfmOptionalText(json, "conditionColumnId");
  r.type = cfmOptionalEnum<ConditionalFormattingRuleType>(json, "type", cfmKRuleTypeNames)
               .value_or(ConditionalFormattingRuleType::cellValue);
  r.formula = cfmOptionalText(json, "formula");
  if (artifact) r.formulaArtifactCoordinateId = tryParseTsid(*artifact);
  r.condition = ConditionalFormattingCondition::fromJson(cfmNestedObject(json, "condition"));
  r.format = ConditionalFormattingFormat::fromJson(cfmNestedObject(json, "format"));
  return r;
}

bool operator==(const CfDroppedEntry& a, const CfDroppedEntry& b) {
  return a.index == b.index && a.reason == b.reason && persistence::json_model::jsonDeepEquals(a.raw, b.raw);
}

// Rule set.

std::int64_t ConditionalFormattingRuleSet::effectiveSchemaVersion() const {
  bool formulaWithArtifact = std::any_of(rules.begin(), rules.end(), [](const auto& r) {
    return r.type == ConditionalFormattingRuleType::formula && r.formulaArtifactCoordinateId;
  });
  return formulaWithArtifact ? 3 : 1;
}

std::string ConditionalFormattingRuleSet::ruleVersionHash() const {
  // Over the rules this version reads: kept entries are never evaluated, and one of them may nest too deep to
  // be digested.
  auto readable = *this;
  readable.droppedEntries.clear();
  return persistence::HashUtils::calculateJsonDigest(persistence::JsonKeyAlphabeticalSorter::sort(readable.toJson()));
}

Json ConditionalFormattingRuleSet::toJson() const {
  Json list = Json::array();
  for (const auto& rule : rules) list.push_back(rule.toJson());
  // Kept entries go back where they stood, in index order, so an unchanged set writes back as it was read.
  auto kept = droppedEntries;
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  for (const auto& entry : kept) {
    auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(entry.index, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), entry.raw);
  }
  Json json = Json::object();
  json["schemaVersion"] = effectiveSchemaVersion();
  json["rules"] = std::move(list);
  return json;
}

ConditionalFormattingRuleSet ConditionalFormattingRuleSet::fromJson(const Json& json) {
  ConditionalFormattingRuleSet set;
  const Json& version = cfmTypedField(json, "schemaVersion", CfJsonKind::integer);
  set.schemaVersion = version.is_null() ? 1 : version.get<std::int64_t>();
  const Json& rules = cfmTypedField(json, "rules", CfJsonKind::array);
  if (rules.is_null()) return set;
  if (rules.size() > kMaxRules) {
    throw CfFormatError("The rule set holds " + std::to_string(rules.size()) + " rules; an element holds at most " +
                        std::to_string(kMaxRules));
  }
  std::int64_t index = 0;
  for (const auto& entry : rules) {
    if (!entry.is_object()) {
      set.droppedEntries.push_back({index, "entry is " + jsonKind(entry) + ", expected object", entry});
    } else {
      try {
        // One deeply nested entry must not stop the others.
        checkNesting(entry, "ConditionalFormattingRule");
        set.rules.push_back(ConditionalFormattingRule::fromJson(entry));
      } catch (const CfFormatError& e) {
        set.droppedEntries.push_back({index, e.what(), entry});
      } catch (const DocumentJsonError& e) {
        set.droppedEntries.push_back({index, e.what(), entry});
      }
    }
    ++index;
  }
  return set;
}

namespace {

const Json* cfmStoredRuleSet(const std::optional<persistence::JsonObject>& metadata) {
  if (!metadata) return nullptr;
  auto it = metadata->value.find("cf");
  return it == metadata->value.end() ? nullptr : &*it;
}

bool cfmNewerSchema(const Json& cf) {
  auto it = cf.find("schemaVersion");
  return it != cf.end() && it->is_number_integer() &&
         it->get<std::int64_t>() > ConditionalFormattingRuleSet::kNewestSchemaVersion;
}

}  // namespace

std::optional<ConditionalFormattingRuleSet> ConditionalFormattingRuleSet::fromMetadata(
    const std::optional<persistence::JsonObject>& metadata, std::string_view owner) {
  const Json* cf = cfmStoredRuleSet(metadata);
  if (!cf || !cf->is_object() || cfmNewerSchema(*cf)) return std::nullopt;
  std::optional<ConditionalFormattingRuleSet> set;
  try {
    set = fromJson(*cf);
  } catch (const CfFormatError&) {
    logCfFailure("ConditionalFormattingRuleSet.fromMetadata", std::current_exception(),
                 platform::logging::Level::SEVERE);
    return std::nullopt;
  }
  for (const auto& entry : set->droppedEntries) logCfRuleDrop(entry.index, owner, entry.reason);
  return set;
}

bool ConditionalFormattingRuleSet::isReadOnlyIn(const std::optional<persistence::JsonObject>& metadata) {
  const Json* cf = cfmStoredRuleSet(metadata);
  if (!cf || cf->is_null()) return false;
  if (!cf->is_object() || cfmNewerSchema(*cf)) return true;
  try {
    (void)fromJson(*cf);
    return false;
  } catch (const CfFormatError&) {
    return true;
  }
}

persistence::JsonObject ConditionalFormattingRuleSet::writeToMetadata(
    const std::optional<persistence::JsonObject>& metadata) const {
  if (isReadOnlyIn(metadata)) throw CfReadOnlyRuleSetError();
  if (rules.size() > kMaxRules) {
    throw CfFormatError("An element holds at most " + std::to_string(kMaxRules) + " conditional-formatting rules");
  }
  persistence::JsonObject out = metadata.value_or(persistence::JsonObject());
  out.value["cf"] = toJson();
  return out;
}

ConditionalFormattingRuleSet ConditionalFormattingRuleSet::remapColumnIds(
    const std::map<std::string, std::string>& mapping) const {
  auto mapped = *this;
  auto remap = [&](std::optional<std::string>& id) {
    if (!id) return;
    auto it = mapping.find(*id);
    if (it != mapping.end()) id = it->second;
  };
  for (auto& rule : mapped.rules) {
    remap(rule.columnId);
    remap(rule.conditionColumnId);
  }
  return mapped;
}

std::optional<std::set<Tsid>> ConditionalFormattingRuleSet::formulaArtifactCoordinateIdsIn(
    const std::optional<persistence::JsonObject>& metadata) {
  const Json* cf = cfmStoredRuleSet(metadata);
  if (!cf) return std::set<Tsid>{};
  if (!cf->is_object() || cfmNewerSchema(*cf)) return std::nullopt;
  try {
    auto set = fromJson(*cf);
    if (!set.droppedEntries.empty()) return std::nullopt;
    std::set<Tsid> ids;
    for (const auto& rule : set.rules) {
      if (rule.formulaArtifactCoordinateId) ids.insert(*rule.formulaArtifactCoordinateId);
    }
    return ids;
  } catch (const CfFormatError&) {
    return std::nullopt;
  }
}

bool operator==(const ConditionalFormattingRuleSet& a, const ConditionalFormattingRuleSet& b) {
  return a.effectiveSchemaVersion() == b.effectiveSchemaVersion() && a.rules == b.rules &&
         a.droppedEntries == b.droppedEntries;
}

void logCfRuleDrop(std::int64_t index, std::string_view owner, std::string_view reason) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard lock(mutex);
    if (reported.size() >= 128) return;
    if (!reported.insert(std::string(owner) + "/" + std::to_string(index) + "/" + std::string(reason)).second) return;
  }
  cfmCfLogger().warning("Conditional formatting: owner " + std::string(owner) + " dropped rules[" + std::to_string(index) +
                     "]: " + std::string(reason));
}

}  // namespace veltra::document_manager
