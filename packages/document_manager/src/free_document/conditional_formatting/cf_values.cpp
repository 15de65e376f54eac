#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/flows/formulas/value_parsing.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {

namespace {

flows::EvaluationResult cfvTextResult(std::string text) {
  return flows::EvaluationResult(flows::ExpressionTypeInfo{flows::FlowExpressionType::text, false},
                                 flows::FormulaValue(std::move(text)));
}

flows::FormulaValue cfvFromDynamic(const persistence::DynamicValue& value) {
  return std::visit(
      [](const auto& v) -> flows::FormulaValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
          return flows::FormulaValue(v.dump());
        } else if constexpr (std::is_same_v<T, persistence::DynamicList>) {
          flows::FormulaList list;
          for (const auto& e : v) list.push_back(cfvFromDynamic(e));
          return flows::FormulaValue(std::move(list));
        } else {
          return flows::FormulaValue(v);
        }
      },
      value.value);
}

std::string cfvIsoUtc(const core::DateTime& moment) {
  auto days = std::chrono::floor<std::chrono::days>(moment);
  std::chrono::year_month_day ymd{days};
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(moment - days).count();
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return buffer;
}

bool cfvIsTextValue(const CfValue& v) {
  auto* plain = std::get_if<flows::FormulaValue>(&v);
  return plain && plain->is<std::string>();
}

}  // namespace

std::string cfNormalizeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xC2\xA0") == 0) {
      out += ' ';
      ++i;
    } else if (text.compare(i, 3, "\xE2\x80\xAF") == 0) {
      out += ' ';
      i += 2;
    } else {
      out += text[i];
    }
  }
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t start = 0, end = out.size();
  while (start < end && space(out[start])) ++start;
  while (end > start && space(out[end - 1])) --end;
  return out.substr(start, end - start);
}

flows::FormulaValue cfNormalizeFormulaValue(const flows::FormulaValue& value) {
  if (value.is<flows::MultipleOptionEntry>()) return flows::FormulaValue(value.as<flows::MultipleOptionEntry>().value);
  return value;
}

flows::FormulaValue cfFormulaValueOfCell(const persistence::data_sources::CellValue& value) {
  if (auto* plain = std::get_if<persistence::DynamicValue>(&value)) return cfvFromDynamic(*plain);
  if (auto* options = std::get_if<std::vector<persistence::data_sources::MultipleOptionEntry>>(&value)) {
    flows::FormulaList labels;
    for (const auto& o : *options) labels.emplace_back(o.value);
    return flows::FormulaValue(std::move(labels));
  }
  const auto& computed = std::get<std::shared_ptr<const persistence::data_sources::VirtualColumnResult>>(value);
  if (!computed || computed->isError()) return {};
  return cfvFromDynamic(std::get<persistence::data_sources::VirtualColumnValue>(computed->result).value);
}

std::string cfOrdinaryText(const flows::FormulaValue& value) {
  if (value.isNull()) return "";
  if (value.is<std::int64_t>()) return std::to_string(value.as<std::int64_t>());
  if (value.is<double>()) return realText(value.as<double>());
  if (value.is<bool>()) return value.as<bool>() ? "true" : "false";
  if (value.is<std::string>()) return value.as<std::string>();
  if (value.is<core::Date>()) return value.as<core::Date>().format();
  if (value.is<core::DateTime>()) return cfvIsoUtc(value.as<core::DateTime>());
  if (value.is<Tsid>()) return value.as<Tsid>().toDecimal();
  return value.toString();
}

// Sources.

ConditionalFormattingValueSource ConditionalFormattingValueSource::dataBound(flows::FormulaValue value) {
  ConditionalFormattingValueSource s;
  s.isDataBound = true;
  s.boundValue = std::move(value);
  return s;
}

ConditionalFormattingValueSource ConditionalFormattingValueSource::dataBound(
    const persistence::data_sources::CellValue& value) {
  return dataBound(cfFormulaValueOfCell(value));
}

ConditionalFormattingValueSource ConditionalFormattingValueSource::staticContent(
    std::optional<std::string> contentKey, std::optional<CellType> declaredContentType,
    std::optional<std::string> content) {
  ConditionalFormattingValueSource s;
  s.contentKey = std::move(contentKey);
  s.declaredContentType = declaredContentType;
  s.content = std::move(content);
  return s;
}

ConditionalFormattingValueSource ConditionalFormattingValueSource::fromDataViewDetails(
    const std::optional<DataViewDetails>& details, std::optional<std::string> contentKey,
    std::optional<std::string> content, std::optional<CellType> declaredContentType) {
  if (!details) return staticContent(std::move(contentKey), declaredContentType, std::move(content));
  if (!details->dataViewCell) return dataBound(flows::FormulaValue());
  auto value = cfFormulaValueOfCell(details->dataViewCell->value());
  // A cell showing one value of a multi-valued column tests that value.
  if (details->multiValueIndex && value.isList()) {
    auto index = *details->multiValueIndex;
    const auto& list = value.list();
    value = index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[static_cast<std::size_t>(index)]
                                                                        : flows::FormulaValue();
  }
  return dataBound(std::move(value));
}

ConditionalFormattingValueSource ConditionalFormattingValueSource::ofCell(const CellElement& cell) {
  const auto& text = cell.configs.quillController;
  return fromDataViewDetails(cell.dataViewDetails, text, text, declaredContentTypeFrom(cell.metadata));
}

// Resolved values.

CfResolvedValue CfResolvedValue::of(const CfValue& raw) {
  if (auto* result = std::get_if<flows::EvaluationResult>(&raw)) {
    return CfResolvedValue{raw, cfNormalizeText(cfOrdinaryText(result->value())), std::nullopt};
  }
  auto v = cfNormalizeFormulaValue(std::get<flows::FormulaValue>(raw));
  if (v.isList()) {
    std::vector<CfResolvedValue> members;
    std::string text;
    for (const auto& e : v.list()) {
      members.push_back(of(CfValue(e)));
      if (members.size() > 1) text += ", ";
      text += members.back().text;
    }
    return CfResolvedValue{CfValue(v), text, std::move(members)};
  }
  return CfResolvedValue{CfValue(v), cfNormalizeText(cfOrdinaryText(v)), std::nullopt};
}

bool CfResolvedValue::isBlank() const {
  if (members) {
    for (const auto& m : *members) {
      if (!m.isBlank()) return false;
    }
    return true;
  }
  return text.empty();
}

std::optional<std::string> extractCanonicalPlainText(const std::optional<std::string>& content) {
  auto plain = extractStoredDeltaPlainText(content, "extractCanonicalPlainText");
  if (!plain) return std::nullopt;
  return cfNormalizeText(*plain);
}

std::optional<CfResolvedValue> cfValueFromSource(const ConditionalFormattingValueSource& source) {
  if (source.isDataBound) return CfResolvedValue::of(CfValue(source.boundValue));
  auto plain = extractCanonicalPlainText(source.content);
  if (!plain) return std::nullopt;
  if (!source.declaredContentType) return CfResolvedValue::of(CfValue(flows::FormulaValue(*plain)));
  auto raw = extractStoredDeltaPlainText(source.content, "cfValueFromSource");
  if (!raw) return std::nullopt;
  if (*source.declaredContentType == CellType::text) return CfResolvedValue::of(CfValue(cfvTextResult(*plain)));
  auto d = declaredContentFormulaValue(*raw, source.declaredContentType);
  return std::visit(
      [&](const auto& v) -> CfResolvedValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::string>) {
          return CfResolvedValue::of(CfValue(flows::FormulaValue(*plain)));
        } else {
          return CfResolvedValue::of(CfValue(flows::FormulaValue(v)));
        }
      },
      d);
}

std::optional<CfValue> conditionOperand(const ConditionalFormattingCondition& condition, std::size_t index) {
  if (index >= condition.values.size()) return std::nullopt;
  const Json& stored = condition.values[index];
  std::optional<std::string> text;
  if (stored.is_string()) text = cfNormalizeText(stored.get<std::string>());
  if (!condition.valueType) {
    if (text) return CfValue(flows::FormulaValue(*text));
    if (stored.is_null()) return CfValue(flows::FormulaValue());
    if (stored.is_boolean()) return CfValue(flows::FormulaValue(stored.get<bool>()));
    if (stored.is_number_integer()) return CfValue(flows::FormulaValue(stored.get<std::int64_t>()));
    if (stored.is_number()) return CfValue(flows::FormulaValue(stored.get<double>()));
    return CfValue(flows::FormulaValue(stored.dump()));
  }
  if (!text) return std::nullopt;
  switch (*condition.valueType) {
    case ConditionalFormattingValueType::text: return CfValue(cfvTextResult(*text));
    case ConditionalFormattingValueType::number: {
      auto n = flows::parseFormulaNumber(*text, flows::NumberSeparators{".", std::nullopt});
      if (!n) return std::nullopt;
      return CfValue(*n);
    }
    case ConditionalFormattingValueType::date: {
      auto d = flows::parseFormulaDate(*text);
      if (!d) return std::nullopt;
      return CfValue(flows::FormulaValue(*d));
    }
    case ConditionalFormattingValueType::dateTime: {
      auto m = flows::parseFormulaInstant(*text);
      if (!m) return std::nullopt;
      return CfValue(flows::FormulaValue(*m));
    }
  }
  return std::nullopt;
}

CfValue cfComparisonSubject(const CfResolvedValue& value) {
  if (cfvIsTextValue(value.value)) {
    return CfValue(flows::FormulaValue(cfNormalizeText(std::get<flows::FormulaValue>(value.value).as<std::string>())));
  }
  if (std::holds_alternative<flows::EvaluationResult>(value.value)) return value.value;
  const auto& v = std::get<flows::FormulaValue>(value.value);
  if (v.isNull() || v.isNumber() || v.is<core::Date>() || v.is<core::DateTime>()) return value.value;
  return CfValue(cfvTextResult(value.text));
}

namespace {

Json cfvCanonicalOf(const flows::FormulaValue& raw) {
  auto v = cfNormalizeFormulaValue(raw);
  if (v.isNull()) return Json();
  if (v.is<std::string>()) return Json(v.as<std::string>());
  if (v.is<bool>()) return Json(v.as<bool>());
  if (v.is<std::int64_t>()) return Json(v.as<std::int64_t>());
  if (v.is<double>()) {
    double d = v.as<double>();
    if (std::isfinite(d)) return Json(d);
    return Json{{"__num", realText(d)}};
  }
  if (v.is<core::DateTime>()) return Json{{"__dt", cfvIsoUtc(v.as<core::DateTime>())}};
  if (v.is<core::Date>()) return Json{{"__date", v.as<core::Date>().format()}};
  if (v.isList()) {
    Json list = Json::array();
    for (const auto& e : v.list()) list.push_back(cfvCanonicalOf(e));
    return list;
  }
  return Json{{"__str", cfOrdinaryText(v)}};
}

}  // namespace

Json cfCanonicalForm(const CfValue& value) {
  if (auto* result = std::get_if<flows::EvaluationResult>(&value)) {
    Json json = Json::object();
    json["__result"] = std::string(flows::flowExpressionTypeName(result->type()));
    json["value"] = cfvCanonicalOf(result->value());
    return json;
  }
  return cfvCanonicalOf(std::get<flows::FormulaValue>(value));
}

std::string cfCanonicalText(const CfValue& value) {
  if (const auto* v = std::get_if<flows::FormulaValue>(&value)) {
    if (v->is<flows::MultipleOptionEntry>()) return cfCanonicalText(CfValue(cfNormalizeFormulaValue(*v)));
    if (v->isNull()) return "null";
    if (v->is<bool>()) return v->as<bool>() ? "true" : "false";
    if (v->is<std::int64_t>()) return std::to_string(v->as<std::int64_t>());
    if (v->is<std::string>()) {
      // Printable ASCII without quotes or backslashes is written as it is; anything else as JSON escapes it.
      const auto& s = v->as<std::string>();
      auto plainByte = [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; };
      if (std::all_of(s.begin(), s.end(), plainByte)) {
        std::string out;
        out.reserve(s.size() + 2);
        out += '"';
        out += s;
        out += '"';
        return out;
      }
    }
  }
  return cfCanonicalForm(value).dump();
}

flows::FormulaValue cfAliasValue(const CfValue& value) {
  if (auto* result = std::get_if<flows::EvaluationResult>(&value)) return result->value();
  return std::get<flows::FormulaValue>(value);
}

namespace {
const core::NamedPathComponent* cfvNamed(const core::PathComponentPtr& c) {
  return dynamic_cast<const core::NamedPathComponent*>(c.get());
}
}  // namespace

bool cfIsValuePath(const flows::FormulaPath& path) {
  return path.size() == 1 && cfvNamed(path[0]) && cfvNamed(path[0])->name() == "value";
}

bool cfIsRowPath(const flows::FormulaPath& path) {
  return path.size() == 2 && cfvNamed(path[0]) && cfvNamed(path[0])->name() == "row" && cfvNamed(path[1]);
}

std::optional<std::string> cfRowColName(const flows::FormulaPath& path) {
  if (path.size() != 2 || !cfvNamed(path[1])) return std::nullopt;
  return cfvNamed(path[1])->name();
}

}  // namespace veltra::document_manager
