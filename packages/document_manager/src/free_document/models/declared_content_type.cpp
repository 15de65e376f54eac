#include "veltra/document_manager/free_document/models/declared_content_type.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {

namespace {

constexpr const char* kDeclaredKey = "declared_content_type";
constexpr const char* kPlacesKey = "decimal_places";

std::optional<persistence::JsonObject> nonEmpty(nlohmann::ordered_json object) {
  if (object.empty()) return std::nullopt;
  return persistence::JsonObject(std::move(object));
}

}  // namespace

bool isDeclarable(CellType type) {
  return type == CellType::text || type == CellType::number || type == CellType::decimalNumber ||
         type == CellType::date || type == CellType::dateTime;
}

std::optional<CellType> declaredContentTypeFrom(const std::optional<persistence::JsonObject>& metadata) {
  if (!metadata) return std::nullopt;
  auto it = metadata->value.find(kDeclaredKey);
  if (it == metadata->value.end() || !it->is_string()) return std::nullopt;
  auto type = cellTypeByName(it->get<std::string>());
  if (!type || !isDeclarable(*type)) return std::nullopt;
  return type;
}

std::optional<persistence::JsonObject> metadataWithDeclaredContentType(
    const std::optional<persistence::JsonObject>& metadata, std::optional<CellType> type) {
  if (type && !isDeclarable(*type)) {
    throw std::logic_error("metadataWithDeclaredContentType: " + std::string(cellTypeName(*type)) +
                           " cannot be declared");
  }
  nlohmann::ordered_json copy = metadata ? metadata->value : nlohmann::ordered_json::object();
  if (type) {
    copy[kDeclaredKey] = std::string(cellTypeName(*type));
  } else {
    copy.erase(kDeclaredKey);
  }
  if (type != CellType::decimalNumber) copy.erase(kPlacesKey);
  return nonEmpty(std::move(copy));
}

std::optional<std::int64_t> declaredDecimalPlacesFrom(const std::optional<persistence::JsonObject>& metadata) {
  if (!metadata) return std::nullopt;
  auto it = metadata->value.find(kPlacesKey);
  if (it == metadata->value.end() || !it->is_number_integer()) return std::nullopt;
  return std::clamp<std::int64_t>(it->get<std::int64_t>(), 0, 20);
}

std::optional<persistence::JsonObject> metadataWithDecimalPlaces(const std::optional<persistence::JsonObject>& metadata,
                                                                 std::optional<std::int64_t> places) {
  nlohmann::ordered_json copy = metadata ? metadata->value : nlohmann::ordered_json::object();
  if (places) {
    copy[kPlacesKey] = std::clamp<std::int64_t>(*places, 0, 20);
  } else {
    copy.erase(kPlacesKey);
  }
  return nonEmpty(std::move(copy));
}

}  // namespace veltra::document_manager
