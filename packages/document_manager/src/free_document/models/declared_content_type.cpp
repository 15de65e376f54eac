#include "veltra/document_manager/free_document/models/declared_content_type.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/free_document/models/general_configs.h"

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

#include <charconv>
#include <cmath>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/flows/formulas/value_parsing.h"

namespace veltra::document_manager {

namespace {

std::string trimmedText(const std::string& s) {
  auto b = s.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\n\r\f\v");
  return s.substr(b, e - b + 1);
}

bool shaped(const std::string& s, std::string_view shape) {
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (shape[i] == 'd' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != shape[i]) return false;
  }
  return true;
}

// The number a text declares: none when it does not read, is not finite or, for whole numbers, has a fraction.
std::optional<double> declaredNumber(const std::string& text, bool wholeOnly) {
  auto v = flows::parseFormulaNumber(text);
  if (!v || !v->isNumber()) return std::nullopt;
  double d = v->toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  if (wholeOnly && std::trunc(d) != d) return std::nullopt;
  return d;
}

}  // namespace

std::optional<std::string> plainDigits(double value) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  if (value <= -kLimit || value >= kLimit) return std::nullopt;
  if (std::trunc(value) == value) return std::to_string(static_cast<std::int64_t>(value));
  // The shortest digits are written with an exponent only below 1e-6; the plain form is kept above it even where an
  // exponent would be shorter (0.0005, not 5e-04).
  if (std::abs(value) < 1e-6) return std::nullopt;
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  return std::string(buf, end);
}

std::optional<core::Date> parseDeclaredDate(const std::string& text) {
  std::string t = trimmedText(text);
  if (!shaped(t, "dd/dd/dddd")) return std::nullopt;
  auto read = flows::parseFormulaTemporal(t);
  if (!read) return std::nullopt;
  if (std::holds_alternative<flows::FormulaDay>(*read)) return flows::parseFormulaDate(t);
  return std::nullopt;
}

std::optional<core::DateTime> parseDeclaredLocalDateTime(const std::string& text) {
  std::string t = trimmedText(text);
  if (!shaped(t, "dd/dd/dddd dd:dd")) return std::nullopt;
  auto read = flows::parseFormulaTemporal(t);
  if (!read) return std::nullopt;
  if (const auto* moment = std::get_if<flows::FormulaMoment>(&*read)) return moment->dateTime;
  return std::nullopt;
}

DeclaredValue declaredValue(const std::string& text, std::optional<CellType> type) {
  if (!type || *type == CellType::text) return text;
  switch (*type) {
    case CellType::number:
    case CellType::decimalNumber: {
      auto v = declaredNumber(text, *type == CellType::number);
      if (!v) return std::monostate{};
      if (*type == CellType::number) return static_cast<std::int64_t>(*v);
      return *v;
    }
    case CellType::date: {
      auto d = parseDeclaredDate(text);
      return d ? DeclaredValue(*d) : DeclaredValue(std::monostate{});
    }
    case CellType::dateTime: {
      auto d = parseDeclaredLocalDateTime(text);
      return d ? DeclaredValue(*d) : DeclaredValue(std::monostate{});
    }
    default: break;
  }
  throw std::logic_error("_declaredValue: " + std::string(cellTypeName(*type)) + " cannot be declared");
}

bool isValidDeclaredContent(const std::string& text, std::optional<CellType> type) {
  if (trimmedText(text).empty()) return true;
  return !std::holds_alternative<std::monostate>(declaredValue(text, type));
}

std::optional<std::string> convertDeclaredContent(const std::string& text, CellType type) {
  if (type == CellType::text) return text;
  if (!isDeclarable(type)) {
    throw std::logic_error("convertDeclaredContent: " + std::string(cellTypeName(type)) + " cannot be declared");
  }
  if (trimmedText(text).empty()) return text;
  switch (type) {
    case CellType::number:
    case CellType::decimalNumber: {
      auto v = declaredNumber(text, type == CellType::number);
      if (!v) return std::nullopt;
      auto digits = plainDigits(*v);
      return digits ? *digits : text;
    }
    case CellType::date: {
      auto read = flows::parseFormulaTemporal(trimmedText(text));
      if (!read || !std::holds_alternative<flows::FormulaDay>(*read)) return std::nullopt;
      auto day = flows::parseFormulaDate(trimmedText(text));
      if (!day) return std::nullopt;
      return day->format();
    }
    case CellType::dateTime:
      if (parseDeclaredLocalDateTime(text)) return trimmedText(text);
      return std::nullopt;
    default: break;
  }
  return std::nullopt;
}

DeclaredValue declaredContentFormulaValue(const std::string& text, std::optional<CellType> type) {
  DeclaredValue v = declaredValue(text, type);
  if (std::holds_alternative<std::monostate>(v)) return text;
  return v;
}

std::string formatDeclaredDecimal(const std::string& text, std::int64_t places) {
  auto v = declaredNumber(text, false);
  if (!v) return text;
  auto digits = plainDigits(*v);
  if (!digits) return text;
  auto p = static_cast<std::size_t>(std::clamp<std::int64_t>(places, 0, 20));
  std::string s = *digits;
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.erase(0, 1);
  auto dot = s.find('.');
  std::string integer = dot == std::string::npos ? s : s.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
  if (fraction.size() > p) {
    std::string kept = integer + fraction.substr(0, p);
    bool up = fraction[p] >= '5';
    if (up) {
      int i = static_cast<int>(kept.size()) - 1;
      while (i >= 0) {
        if (kept[static_cast<std::size_t>(i)] == '9') {
          kept[static_cast<std::size_t>(i)] = '0';
          --i;
        } else {
          ++kept[static_cast<std::size_t>(i)];
          break;
        }
      }
      if (i < 0) {
        std::string carried(1, '1');
        carried.append(kept);
        kept.swap(carried);
      }
    }
    auto firstNonZero = kept.find_first_not_of('0');
    kept = firstNonZero == std::string::npos ? "0" : kept.substr(firstNonZero);
    if (kept.size() < p + 1) {
      std::string padded(p + 1 - kept.size(), '0');
      padded.append(kept);
      kept.swap(padded);
    }
    integer = kept.substr(0, kept.size() - p);
    fraction = kept.substr(kept.size() - p);
  } else {
    fraction.append(p - fraction.size(), '0');
  }
  std::string out = p == 0 ? integer : integer + "." + fraction;
  if (negative && out.find_first_of("123456789") != std::string::npos) {
    std::string withSign(1, '-');
    withSign.append(out);
    out.swap(withSign);
  }
  return out;
}

GeneralConfigs applyDeclaredDecimalPlaces(const GeneralConfigs& configs, std::optional<std::int64_t> places,
                                          std::optional<CellType> type) {
  if (type != CellType::decimalNumber || !places) return configs;
  auto text = extractStoredDeltaPlainText(configs.quillController, "applyDeclaredDecimalPlaces");
  if (!text || text->empty()) return configs;
  std::string formatted = formatDeclaredDecimal(*text, *places);
  if (formatted == *text) return configs;
  return configs.replaceAllTextInController(formatted);
}

}  // namespace veltra::document_manager
