#pragma once
// The conditional-formatting rules of one cell or table element, kept in the element's metadata under "cf": each
// rule is a comparison of a cell value or a true/false formula, and the look laid over the cell while it holds.
// The reader is tolerant: an unreadable entry is left out of the rules, remembered with its reason and its raw JSON,
// and written back in its place, so that a save never loses what this version could not read.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/document_manager/utils/json_reading.h"
#include "veltra/persistence/models/json_object.h"

namespace veltra::document_manager {

enum class CellType;

enum class ConditionalFormattingScope { column, row, self };
enum class ConditionalFormattingRuleType { cellValue, formula };
enum class ConditionalFormattingOperator {
  equals,
  notEquals,
  greaterThan,
  greaterOrEqual,
  lessThan,
  lessOrEqual,
  between,
  notBetween,
  contains,
  notContains,
  beginsWith,
  endsWith,
  isBlank,
  isNotBlank,
};
enum class ConditionalFormattingValueType { text, number, date, dateTime };

std::string_view cfScopeName(ConditionalFormattingScope scope);
std::string_view cfRuleTypeName(ConditionalFormattingRuleType type);
std::string_view cfOperatorName(ConditionalFormattingOperator op);
std::string_view cfValueTypeName(ConditionalFormattingValueType type);
// What a cell of that type holds: numbers, days, moments or text.
ConditionalFormattingValueType cfValueTypeOf(CellType type);

// A stored value of the wrong kind or an unknown name; its message becomes the drop reason.
class CfFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Saving over a rule set this version cannot read (a newer schema, or unreadable as a whole) would lose it.
class CfReadOnlyRuleSetError : public std::logic_error {
 public:
  CfReadOnlyRuleSetError();
};

struct ConditionalFormattingCondition {
  ConditionalFormattingOperator op = ConditionalFormattingOperator::equals;
  std::vector<Json> values;
  std::optional<ConditionalFormattingValueType> valueType;

  Json toJson() const;
  static ConditionalFormattingCondition fromJson(const Json& json);
  friend bool operator==(const ConditionalFormattingCondition& a, const ConditionalFormattingCondition& b);
};

struct ConditionalFormattingFormat {
  std::optional<std::string> backgroundColorHex;
  std::optional<std::string> textColorHex;
  std::optional<bool> bold, italic, underline, strikethrough;

  bool touchesText() const { return textColorHex || bold || italic || underline || strikethrough; }
  Json toJson() const;
  static ConditionalFormattingFormat fromJson(const Json& json);
  friend bool operator==(const ConditionalFormattingFormat&, const ConditionalFormattingFormat&) = default;
};

struct ConditionalFormattingRule {
  std::string id;
  bool enabled = true;
  ConditionalFormattingScope scope = ConditionalFormattingScope::column;
  std::optional<std::string> columnId;
  std::optional<std::string> conditionColumnId;
  ConditionalFormattingRuleType type = ConditionalFormattingRuleType::cellValue;
  std::optional<std::string> formula;
  std::optional<Tsid> formulaArtifactCoordinateId;
  ConditionalFormattingCondition condition;
  ConditionalFormattingFormat format;

  // columnId for column rules, conditionColumnId for row rules, none for self.
  std::optional<std::string> testedColumnId() const;
  // For formula and formulaArtifactCoordinateId an outer none keeps the field, an inner none clears it.
  ConditionalFormattingRule copyWith(std::optional<bool> enabled = {},
                                     std::optional<std::optional<std::string>> formula = {},
                                     std::optional<std::optional<Tsid>> formulaArtifactCoordinateId = {}) const;
  Json toJson() const;
  // Throws CfFormatError naming the first bad key.
  static ConditionalFormattingRule fromJson(const Json& json);
  friend bool operator==(const ConditionalFormattingRule&, const ConditionalFormattingRule&) = default;
};

// An entry of the stored "rules" array that did not read: where it stood, why, and the entry itself.
struct CfDroppedEntry {
  std::int64_t index = 0;
  std::string reason;
  Json raw;
  friend bool operator==(const CfDroppedEntry& a, const CfDroppedEntry& b);
};

struct ConditionalFormattingRuleSet {
  static constexpr std::int64_t kNewestSchemaVersion = 3;
  // The most rules one element holds: a stored set with more is refused whole (read-only), and none is saved.
  static constexpr std::size_t kMaxRules = 10000;

  std::int64_t schemaVersion = 1;  // as read; never written
  std::vector<ConditionalFormattingRule> rules;
  std::vector<CfDroppedEntry> droppedEntries;

  // 3 when a formula rule carries an artifact, else 1.
  std::int64_t effectiveSchemaVersion() const;
  // SHA-1 of the key-sorted JSON form of the rules; any change of a rule or of its position changes it.
  std::string ruleVersionHash() const;

  // The rules, with the dropped entries at their stored positions.
  Json toJson() const;
  // Throws CfFormatError for a bad "schemaVersion" or "rules".
  static ConditionalFormattingRuleSet fromJson(const Json& json);
  // None when the metadata holds no readable rule set (no "cf", not an object, a newer schema, unreadable).
  static std::optional<ConditionalFormattingRuleSet> fromMetadata(const std::optional<persistence::JsonObject>& metadata,
                                                                  std::string_view owner);
  // Whether the metadata holds a rule set that must not be written over: one of a newer schema or one that
  // does not read as a whole.
  static bool isReadOnlyIn(const std::optional<persistence::JsonObject>& metadata);
  // A copy of the metadata with "cf" set to this set; throws CfReadOnlyRuleSetError over a read-only one.
  persistence::JsonObject writeToMetadata(const std::optional<persistence::JsonObject>& metadata) const;
  ConditionalFormattingRuleSet remapColumnIds(const std::map<std::string, std::string>& mapping) const;
  // Every artifact id the stored rules name; none when some stored rule may name one that cannot be seen.
  static std::optional<std::set<Tsid>> formulaArtifactCoordinateIdsIn(
      const std::optional<persistence::JsonObject>& metadata);

  friend bool operator==(const ConditionalFormattingRuleSet& a, const ConditionalFormattingRuleSet& b);
};

// "Conditional formatting: owner <owner> dropped rules[<index>]: <reason>", each once; silent after 128 drops.
void logCfRuleDrop(std::int64_t index, std::string_view owner, std::string_view reason);

}  // namespace veltra::document_manager
