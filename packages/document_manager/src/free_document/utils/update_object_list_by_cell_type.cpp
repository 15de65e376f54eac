#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"

#include <stdexcept>
#include <string>

namespace veltra::document_manager {

using persistence::DynamicList;
using persistence::DynamicValue;

namespace {

template <class T>
DynamicValue required(const DynamicValue& v, CellType type) {
  if (v.isNull() || v.is<T>()) return v;
  throw std::invalid_argument("A value " + persistence::describe(v) + " cannot be written into a " +
                              std::string(cellTypeName(type)) + " cell");
}

DynamicValue asCellType(const DynamicValue& v, CellType type) {
  switch (type) {
    case CellType::text:
      return required<std::string>(v, type);
    case CellType::number:
      return required<std::int64_t>(v, type);
    case CellType::decimalNumber:
      if (v.is<std::int64_t>()) return DynamicValue(static_cast<double>(v.get<std::int64_t>()));
      return required<double>(v, type);
    case CellType::boolean:
      return required<bool>(v, type);
    case CellType::date:
      return required<core::Date>(v, type);
    case CellType::dateTime:
      return required<core::DateTime>(v, type);
    case CellType::artifactReference:
      return required<Tsid>(v, type);
    case CellType::singleSelect:
    case CellType::multiSelect:
      throw std::logic_error("Multivalues are not allowed for " + std::string(cellTypeName(type)));
    case CellType::chart:
      throw std::logic_error("Chart cells are not supported");
  }
  throw std::logic_error("Unknown cell type");
}

}  // namespace

DynamicValue objectListByCellType(CellType cellType, const std::vector<DynamicValue>& values) {
  bool allNone = true;
  for (const auto& v : values) allNone = allNone && v.isNull();
  if (allNone) return DynamicValue();
  DynamicList list;
  list.reserve(values.size());
  for (const auto& v : values) list.push_back(asCellType(v, cellType));
  return DynamicValue(std::move(list));
}

platform::async::Future<void> updateObjectListByCellType(CellType cellType, DataViewCellPtr cell,
                                                         std::vector<DynamicValue> values) {
  if (!cell) throw std::invalid_argument("No data-view cell to write into");
  DynamicValue value = objectListByCellType(cellType, values);
  co_await cell->updateValue(std::move(value));
}

}  // namespace veltra::document_manager
