#include "veltra/persistence/models/persistence/filter_expression.h"

namespace veltra::persistence {

namespace {

using Json = nlohmann::ordered_json;
using Op = ConditionalFilterExpressionOperator;

const char* className(FilterExpressionType type) {
  switch (type) {
    case FilterExpressionType::conditional:
      return "ConditionalFilterExpression";
    case FilterExpressionType::and_:
      return "AndFilterExpression";
    case FilterExpressionType::or_:
      return "OrFilterExpression";
  }
  return "FilterExpression";
}

const Json& requiredMember(const Json& json, const char* cls, const char* key) {
  auto it = json.find(key);
  if (it == json.end()) throw FilterExpressionJsonError(cls, key, "is missing");
  return *it;
}

std::optional<Op> operatorByName(const std::string& name) {
  for (Op op : {Op::equals, Op::notEquals, Op::isIn, Op::isNotIn, Op::like, Op::greaterThan, Op::greaterOrEqualsThan,
                Op::lessThan, Op::lessOrEqualsThan, Op::between}) {
    if (name == operatorName(op)) return op;
  }
  return std::nullopt;
}

}  // namespace

FilterExpression FilterExpression::conditional(platform::tsid::Tsid columnId, Op op, Json value, bool isSystem) {
  FilterExpression e;
  e.type = FilterExpressionType::conditional;
  e.isSystem = isSystem;
  e.columnId = columnId;
  e.op = op;
  e.value = std::move(value);
  return e;
}

FilterExpression FilterExpression::andOf(std::vector<FilterExpression> expressions, bool isSystem) {
  FilterExpression e;
  e.type = FilterExpressionType::and_;
  e.isSystem = isSystem;
  e.expressions = std::move(expressions);
  return e;
}

FilterExpression FilterExpression::orOf(std::vector<FilterExpression> expressions, bool isSystem) {
  FilterExpression e = andOf(std::move(expressions), isSystem);
  e.type = FilterExpressionType::or_;
  return e;
}

Json FilterExpression::toJson() const {
  Json j = Json::object();
  if (type == FilterExpressionType::conditional) {
    j["type"] = "conditional";
    j["isSystem"] = isSystem;
    j["columnId"] = columnId.toDecimal();
    j["operator"] = operatorName(op);
    j["value"] = value;
    return j;
  }
  j["type"] = type == FilterExpressionType::or_ ? "or" : "and";
  j["isSystem"] = isSystem;
  Json list = Json::array();
  for (const auto& e : expressions) list.push_back(e.toJson());
  j["expressions"] = std::move(list);
  return j;
}

FilterExpression FilterExpression::fromJson(const Json& json) {
  if (!json.is_object()) throw FilterExpressionJsonError("FilterExpression", "type", "needs a JSON object");
  const Json& typeJson = requiredMember(json, "FilterExpression", "type");
  if (!typeJson.is_string()) throw FilterExpressionJsonError("FilterExpression", "type", "must be text");
  const std::string typeName = typeJson.get<std::string>();
  FilterExpression e;
  if (typeName == "conditional") {
    e.type = FilterExpressionType::conditional;
  } else if (typeName == "and") {
    e.type = FilterExpressionType::and_;
  } else if (typeName == "or") {
    e.type = FilterExpressionType::or_;
  } else {
    throw FilterExpressionJsonError("FilterExpression", "type", "names no expression: " + typeName);
  }
  const char* cls = className(e.type);
  if (auto it = json.find("isSystem"); it != json.end() && !it->is_null()) {
    if (!it->is_boolean()) throw FilterExpressionJsonError(cls, "isSystem", "must be true or false");
    e.isSystem = it->get<bool>();
  }
  if (e.type == FilterExpressionType::conditional) {
    const Json& column = requiredMember(json, cls, "columnId");
    if (!column.is_string()) throw FilterExpressionJsonError(cls, "columnId", "must be decimal text");
    try {
      e.columnId = platform::tsid::Tsid::fromDecimal(column.get<std::string>());
    } catch (const platform::tsid::TsidError& err) {
      throw FilterExpressionJsonError(cls, "columnId", err.what());
    }
    const Json& opJson = requiredMember(json, cls, "operator");
    auto op = opJson.is_string() ? operatorByName(opJson.get<std::string>()) : std::nullopt;
    if (!op) throw FilterExpressionJsonError(cls, "operator", "names no operator");
    e.op = *op;
    auto v = json.find("value");
    e.value = v == json.end() ? Json(nullptr) : *v;
    return e;
  }
  const Json& list = requiredMember(json, cls, "expressions");
  if (!list.is_array()) throw FilterExpressionJsonError(cls, "expressions", "must be a list");
  for (const auto& child : list) e.expressions.push_back(fromJson(child));
  return e;
}

}  // namespace veltra::persistence
