#include "veltra/dynamic_database_manager/data_source/dynamic_filter_builder.h"

#include <veltra/persistence/data_sources/data_source_types.h>
#include <veltra/persistence/data_sources/filters/filter_errors.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>

namespace veltra::dynamic_database_manager {

namespace ds = persistence::data_sources;

namespace {

FilterRawValue rawOf(const nlohmann::json& v) {
  if (v.is_string()) return FilterRawValue(v.get<std::string>());
  if (v.is_boolean()) return FilterRawValue(v.get<bool>());
  if (v.is_number_integer()) return FilterRawValue(v.get<std::int64_t>());
  if (v.is_number()) return FilterRawValue(v.get<double>());
  if (v.is_array()) {
    FilterRawValue::List values;
    for (const auto& e : v) values.push_back(rawOf(e));
    return FilterRawValue(std::move(values));
  }
  throw ds::FilterUnsupportedError(std::string("Unsupported value type: ") + v.type_name());
}

}  // namespace

ds::FilterExpressionPtr DynamicFilterExpressionBuilder::byRowId(const std::string& rowId) const {
  auto id = ds::DynamicDataViewRowId::fromJsonString(rowId);
  if (id.idByColumn.empty()) throw ds::FilterArgumentError("Invalid row id", "rowId");
  std::vector<ds::FilterExpressionPtr> conditions;
  for (const auto& [column, value] : id.idByColumn)
    conditions.push_back(equals(column, ds::LiteralFilterValue::fromObject(rawOf(value)), true));
  if (conditions.size() == 1) return conditions.front();
  return and_(std::move(conditions), true);
}

Future<std::vector<FilterRawValue>> DynamicFilterExpressionBuilder::getAvailableValues(Tsid columnId) const {
  auto repository = repository_;
  auto options = options_;
  auto column = co_await repository->getColumn(columnId);
  if (!persistence::isAOption(column.columnType))
    throw ds::FilterArgumentError(columnId.toDecimal(), "Only available for option columns");
  std::vector<FilterRawValue> out;
  for (auto& entry : co_await options->listOptionsForColumn(columnId)) out.emplace_back(std::move(entry));
  co_return out;
}

}  // namespace veltra::dynamic_database_manager
