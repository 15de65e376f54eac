#pragma once
// The filter tree that data views store: a condition on one column, or an "and" / "or" of expressions.

#include <veltra/platform/tsid/tsid.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::persistence {

// A filter's JSON lacks a key or holds a value of the wrong kind; names the expression's class and the key.
class FilterExpressionJsonError : public std::invalid_argument {
 public:
  FilterExpressionJsonError(const std::string& className, const std::string& key, const std::string& problem)
      : std::invalid_argument(className + ": \"" + key + "\" " + problem), className_(className), key_(key) {}
  const std::string& className() const { return className_; }
  const std::string& key() const { return key_; }

 private:
  std::string className_;
  std::string key_;
};

enum class FilterExpressionType { conditional, and_, or_ };

struct FilterExpression {
  FilterExpressionType type = FilterExpressionType::and_;
  bool isSystem = false;
  std::vector<FilterExpression> expressions;                                             // "and" and "or"
  platform::tsid::Tsid columnId;                                                         // conditional
  ConditionalFilterExpressionOperator op = ConditionalFilterExpressionOperator::equals;  // conditional
  nlohmann::ordered_json value;  // conditional: the comparison value as it was serialised

  static FilterExpression conditional(platform::tsid::Tsid columnId, ConditionalFilterExpressionOperator op,
                                      nlohmann::ordered_json value, bool isSystem = false);
  static FilterExpression andOf(std::vector<FilterExpression> expressions, bool isSystem = false);
  static FilterExpression orOf(std::vector<FilterExpression> expressions, bool isSystem = false);

  // {"type": "and" or "or", "isSystem", "expressions"} or
  // {"type": "conditional", "isSystem", "columnId" (decimal text), "operator", "value"}.
  nlohmann::ordered_json toJson() const;
  // Chooses the expression by "type"; a missing or unknown type fails. A missing "isSystem" reads as false.
  static FilterExpression fromJson(const nlohmann::ordered_json& json);

  friend bool operator==(const FilterExpression&, const FilterExpression&) = default;
};

}  // namespace veltra::persistence
