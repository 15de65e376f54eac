#include "veltra/persistence/data_sources/filters/filter_expression.h"

#include <nlohmann/json.hpp>

#include "read_depth.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"

namespace veltra::persistence::data_sources {

namespace {

using platform::tsid::Tsid;

const Json* findKey(const Json& json, const char* key) {
  auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

bool readIsSystem(const Json& json) {
  const Json* v = findKey(json, "isSystem");
  if (!v || v->is_null()) return false;
  if (!v->is_boolean()) throw FilterTypeError("isSystem must be true or false, got " + detail::jsonText(v));
  return v->get<bool>();
}

// Runs one key's read of an AND or OR, reporting a failure as a conversion error of that class and key. A
// conversion error from deeper down already names the innermost class and key, and passes unchanged.
template <class F>
auto readKey(const char* className, const char* key, F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const FilterJsonConversionError&) {
    throw;
  } catch (const std::exception& e) {
    throw FilterJsonConversionError(className, key, std::current_exception(), e.what());
  }
}

template <class G>
std::shared_ptr<G> groupFromJson(const Json& json, const char* className, FilterExpressionType expected) {
  auto children = readKey(className, "expressions", [&] {
    const Json* list = findKey(json, "expressions");
    if (!list || !list->is_array()) throw FilterTypeError("expressions must be a list, got " + detail::jsonText(list));
    std::vector<FilterExpressionPtr> out;
    out.reserve(list->size());
    for (const auto& child : *list) out.push_back(FilterExpression::fromJson(child));
    return out;
  });
  bool isSystem = readKey(className, "isSystem", [&] { return readIsSystem(json); });
  readKey(className, "type", [&] {
    const Json* type = findKey(json, "type");
    if (!type || !type->is_string()) throw FilterTypeError("type must be text, got " + detail::jsonText(type));
    if (filterExpressionTypeFromString(type->get<std::string>()) != expected) {
      throw FilterArgumentError(std::string("Expected type ") + filterExpressionTypeName(expected) + ", got " +
                                detail::jsonText(type));
    }
    return 0;
  });
  return G::create(std::move(children), isSystem);
}

}  // namespace

FilterExpressionPtr FilterExpression::fromJson(const Json& json) {
  detail::ReadDepthGuard guard(json);
  if (!json.is_object()) throw FilterTypeError("A filter expression must be a JSON object, got " + detail::jsonText(json));
  const Json* type = findKey(json, "type");
  if (!type || !type->is_string()) throw FilterTypeError("A filter's type must be text, got " + detail::jsonText(type));
  switch (filterExpressionTypeFromString(type->get<std::string>())) {
    case FilterExpressionType::conditional:
      return ConditionalFilterExpression::fromJson(json);
    case FilterExpressionType::and_:
      return AndFilterExpression::fromJson(json);
    case FilterExpressionType::or_:
      return OrFilterExpression::fromJson(json);
  }
  return nullptr;
}

ConditionalFilterExpressionPtr ConditionalFilterExpression::create(Tsid columnId,
                                                                   ConditionalFilterExpressionOperator op,
                                                                   FilterValuePtr value, bool isSystem) {
  if (!value) throw FilterArgumentError("A condition needs a value", "value");
  return std::make_shared<ConditionalFilterExpression>(columnId, op, std::move(value), isSystem);
}

ConditionalFilterExpressionPtr ConditionalFilterExpression::fromJson(const Json& json) {
  const Json* opJson = findKey(json, "operator");
  if (!opJson || !opJson->is_string()) throw FilterFormatError("Operator must be a string: " + detail::jsonText(opJson));
  auto op = operatorFromString(opJson->get<std::string>());
  const Json* value = findKey(json, "value");
  if (!value || !value->is_object()) throw FilterFormatError("Unexpected value format: " + detail::jsonText(value));
  const Json* column = findKey(json, "columnId");
  if (!column || !column->is_string()) throw FilterTypeError("columnId must be text, got " + detail::jsonText(column));
  Tsid columnId;
  try {
    columnId = Tsid::fromDecimal(column->get<std::string>());
  } catch (const platform::tsid::TsidError& e) {
    throw FilterFormatError(std::string("Invalid columnId: ") + e.what());
  }
  auto filterValue = FilterValue::fromJson(*value, op);
  bool isSystem = readIsSystem(json);
  return create(columnId, op, std::move(filterValue), isSystem);
}

Json ConditionalFilterExpression::toJson() const {
  Json j = Json::object();
  j["type"] = filterExpressionTypeName(type());
  j["isSystem"] = isSystem();
  j["columnId"] = columnId_.toDecimal();
  j["operator"] = operatorName(op_);
  j["value"] = value_->toJson();
  return j;
}

std::string ConditionalFilterExpression::toString() const {
  return "ConditionalFilterExpression(columnId: " + columnId_.toDecimal() + ", operator: " + operatorName(op_) +
         ", value: " + value_->toString() + ", isSystem: " + (isSystem() ? "true" : "false") + ")";
}

Json GroupFilterExpression::toJson() const {
  Json j = Json::object();
  j["type"] = filterExpressionTypeName(type());
  j["isSystem"] = isSystem();
  Json list = Json::array();
  for (const auto& e : expressions_) list.push_back(e->toJson());
  j["expressions"] = std::move(list);
  return j;
}

std::string GroupFilterExpression::toString() const {
  std::string out = type() == FilterExpressionType::and_ ? "AndFilterExpression([" : "OrFilterExpression([";
  for (std::size_t i = 0; i < expressions_.size(); ++i) {
    if (i) out += ", ";
    out += expressions_[i]->toString();
  }
  return out + "], isSystem: " + (isSystem() ? "true" : "false") + ")";
}

std::shared_ptr<AndFilterExpression> AndFilterExpression::create(std::vector<FilterExpressionPtr> expressions,
                                                                 bool isSystem) {
  return std::make_shared<AndFilterExpression>(std::move(expressions), isSystem);
}

std::shared_ptr<AndFilterExpression> AndFilterExpression::fromJson(const Json& json) {
  return groupFromJson<AndFilterExpression>(json, "AndFilterExpression", FilterExpressionType::and_);
}

std::shared_ptr<OrFilterExpression> OrFilterExpression::create(std::vector<FilterExpressionPtr> expressions,
                                                               bool isSystem) {
  return std::make_shared<OrFilterExpression>(std::move(expressions), isSystem);
}

std::shared_ptr<OrFilterExpression> OrFilterExpression::fromJson(const Json& json) {
  return groupFromJson<OrFilterExpression>(json, "OrFilterExpression", FilterExpressionType::or_);
}

}  // namespace veltra::persistence::data_sources
