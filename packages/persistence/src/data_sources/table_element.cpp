#include "veltra/persistence/data_sources/table_element.h"

#include <functional>
#include <typeinfo>

namespace veltra::persistence::data_sources {

namespace {

void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

bool deepEqualsOptional(const std::optional<nlohmann::ordered_json>& a, const std::optional<nlohmann::ordered_json>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return deepEquals(*a, *b);
}

}  // namespace

bool deepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  if (a.is_object() || b.is_object()) {
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !deepEquals(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() || b.is_array()) {
    if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!deepEquals(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

std::size_t deepHash(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    std::size_t sum = 0x51ed27;  // entries summed, so their order does not count
    for (auto it = value.begin(); it != value.end(); ++it) {
      std::size_t entry = std::hash<std::string>{}(it.key());
      combine(entry, deepHash(it.value()));
      sum += entry;
    }
    return sum;
  }
  if (value.is_array()) {
    std::size_t seed = 0xa11;
    for (const auto& e : value) combine(seed, deepHash(e));
    return seed;
  }
  return std::hash<nlohmann::ordered_json>{}(value);
}

bool TableElement::equals(const TableElement* other) const {
  if (!other) return false;
  if (this == other) return true;
  if (typeid(*this) != typeid(*other)) return false;
  const TableElement& o = *other;
  return id == o.id && rows == o.rows && configs == o.configs && rect == o.rect && containerId == o.containerId &&
         pageIndex == o.pageIndex && columns == o.columns &&
         deepEqualsOptional(dmColumnIdByDataViewColumnId, o.dmColumnIdByDataViewColumnId) &&
         deepEquals(cellMap, o.cellMap) && deepEquals(headersMap, o.headersMap) &&
         deepEquals(headersWidths, o.headersWidths) && deepEqualsOptional(metadata, o.metadata) &&
         dmDataViewId == o.dmDataViewId && listing == o.listing && maxNumberOfVisibleRows == o.maxNumberOfVisibleRows &&
         selectedRowIndex == o.selectedRowIndex && selectedColumnIndex == o.selectedColumnIndex;
}

std::size_t TableElement::hashCode() const {
  std::size_t seed = std::hash<std::string>{}(typeid(*this).name());
  combine(seed, std::hash<Tsid>{}(id));
  for (const auto& r : rows) combine(seed, std::hash<nlohmann::ordered_json>{}(r.value));
  combine(seed, std::hash<nlohmann::ordered_json>{}(configs.value));
  for (double d : {rect.left, rect.top, rect.right, rect.bottom}) combine(seed, std::hash<double>{}(d));
  combine(seed, std::hash<Tsid>{}(containerId));
  combine(seed, std::hash<std::int64_t>{}(pageIndex));
  for (const auto& c : columns) combine(seed, std::hash<nlohmann::ordered_json>{}(c));
  combine(seed, deepHash(dmColumnIdByDataViewColumnId.value_or(nlohmann::ordered_json::object())));
  combine(seed, deepHash(cellMap));
  combine(seed, deepHash(headersMap));
  combine(seed, deepHash(headersWidths));
  combine(seed, metadata ? deepHash(*metadata) : 0);
  combine(seed, dmDataViewId ? std::hash<Tsid>{}(*dmDataViewId) : 0);
  combine(seed, static_cast<std::size_t>(listing));
  for (const auto& i : {maxNumberOfVisibleRows, selectedRowIndex, selectedColumnIndex})
    combine(seed, i ? std::hash<std::int64_t>{}(*i) + 1 : 0);
  return seed;
}

}  // namespace veltra::persistence::data_sources
