#pragma once
// What a static text box declares its text to hold (text, a whole or decimal number, a date or a date-time), with
// the decimal places of a decimal, kept in the cell's metadata under "declared_content_type" and "decimal_places".

#include <optional>
#include <string>
#include <string_view>

#include <variant>

#include "veltra/core/shared/models/date.h"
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

// The value of a declared text: a number, a date, a date-time or a text; none where it does not fit.
using DeclaredValue = std::variant<std::monostate, std::string, std::int64_t, double, core::Date, core::DateTime>;
DeclaredValue declaredValue(const std::string& text, std::optional<CellType> type);
bool isValidDeclaredContent(const std::string& text, std::optional<CellType> type);
// The canonical form of a fitting text, none when it does not fit; throws std::logic_error for undeclarable types.
std::optional<std::string> convertDeclaredContent(const std::string& text, CellType type);
// The declared value, or the text itself where it does not fit.
DeclaredValue declaredContentFormulaValue(const std::string& text, std::optional<CellType> type);
// A decimal cell's text with its declared places.
struct GeneralConfigs;
GeneralConfigs applyDeclaredDecimalPlaces(const GeneralConfigs& configs, std::optional<std::int64_t> places,
                                          std::optional<CellType> type);
// Exactly `places` decimals (held within 0 to 20), rounded half away from zero on the decimal text.
std::string formatDeclaredDecimal(const std::string& text, std::int64_t places);
std::optional<core::Date> parseDeclaredDate(const std::string& text);
std::optional<core::DateTime> parseDeclaredLocalDateTime(const std::string& text);
// The shortest decimal text of a number, none beyond 2^53 or where only an exponent writes it.
std::optional<std::string> plainDigits(double value);

}  // namespace veltra::document_manager
