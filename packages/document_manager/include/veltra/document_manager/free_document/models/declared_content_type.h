#pragma once
// What a static text box declares its text to hold (text, a whole or decimal number, a date or a date-time), with
// the decimal places of a decimal, kept in the cell's metadata under "declared_content_type" and "decimal_places".

#include <optional>
#include <string>
#include <string_view>

#include "veltra/persistence/models/json_object.h"

namespace veltra::document_manager {

enum class CellType;

// The declared type, or none (also for a type that cannot be declared).
std::optional<CellType> declaredContentTypeFrom(const std::optional<persistence::JsonObject>& metadata);
// Throws std::logic_error for a type that cannot be declared; none when the result is empty.
std::optional<persistence::JsonObject> metadataWithDeclaredContentType(
    const std::optional<persistence::JsonObject>& metadata, std::optional<CellType> type);
// 0 to 20, or none.
std::optional<std::int64_t> declaredDecimalPlacesFrom(const std::optional<persistence::JsonObject>& metadata);
std::optional<persistence::JsonObject> metadataWithDecimalPlaces(const std::optional<persistence::JsonObject>& metadata,
                                                                 std::optional<std::int64_t> places);
bool isDeclarable(CellType type);

}  // namespace veltra::document_manager
