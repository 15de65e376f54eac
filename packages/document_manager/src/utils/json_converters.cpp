#include "veltra/document_manager/utils/json_converters.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {

double roundHalfAway(double value) { return std::round(value); }

Json BorderRadiusJsonConverter::toJson(const BorderRadius& r) const {
  return Json{{"topLeft", r.topLeft.x}, {"topRight", r.topRight.x}, {"bottomLeft", r.bottomLeft.x},
              {"bottomRight", r.bottomRight.x}};
}

BorderRadius BorderRadiusJsonConverter::fromJson(const Json& json) const {
  JsonFields f(json, "BorderRadius");
  return BorderRadius{Radius::circular(f.real("topLeft")), Radius::circular(f.real("topRight")),
                      Radius::circular(f.real("bottomLeft")), Radius::circular(f.real("bottomRight"))};
}

Json BorderSideJsonConverter::toJson(const BorderSide& side) const {
  return Json{{"color", static_cast<std::int64_t>(side.color.value)}, {"width", side.width}};
}

BorderSide BorderSideJsonConverter::fromJson(const Json& json) const {
  JsonFields f(json, "BorderSide");
  double width = f.real("width");
  if (width == 0) return BorderSide::none();
  return BorderSide::solid(ColorJsonConverter{}.fromJson(f.required("color")), width);
}

Color ColorJsonConverter::fromJson(const Json& json) const {
  if (!json.is_number_integer()) throw DocumentJsonError("Color", "", "must be an integer, not " + jsonKind(json));
  auto v = json.get<std::int64_t>();
  if (v < 0 || v > 0xFFFFFFFFLL) throw DocumentJsonError("Color", "", "is not a 32-bit colour");
  return Color(static_cast<std::uint32_t>(v));
}

Json RectListConverter::toJson(const Rect& rect) const {
  return Json::array({rect.left, rect.top, rect.width(), rect.height()});
}

Rect RectListConverter::fromJson(const Json& json) const {
  if (!json.is_array() || json.size() != 4) throw DocumentJsonError("Rect", "", "must be a list of four numbers");
  for (const auto& v : json) {
    if (!v.is_number()) throw DocumentJsonError("Rect", "", "must be a list of four numbers");
  }
  return Rect::fromLTWH(json[0].get<double>(), json[1].get<double>(), json[2].get<double>(), json[3].get<double>());
}

std::string_view TextAlignConverter::textAlignName(TextAlign align) {
  switch (align) {
    case TextAlign::left: return "left";
    case TextAlign::right: return "right";
    case TextAlign::center: return "center";
    case TextAlign::justify: return "justify";
    case TextAlign::start: return "start";
    case TextAlign::end: return "end";
  }
  return "left";
}

TextAlign TextAlignConverter::fromJson(const Json& json) const {
  if (json.is_string()) {
    const auto& s = json.get_ref<const std::string&>();
    for (auto a : {TextAlign::left, TextAlign::right, TextAlign::center, TextAlign::justify, TextAlign::start,
                   TextAlign::end}) {
      if (s == textAlignName(a)) return a;
    }
  }
  return TextAlign::left;
}

std::string_view verticalAlignmentName(VerticalAlignment a) {
  switch (a) {
    case VerticalAlignment::top: return "top";
    case VerticalAlignment::center: return "center";
    case VerticalAlignment::bottom: return "bottom";
  }
  return "center";
}

std::optional<VerticalAlignment> verticalAlignmentByName(std::string_view name) {
  for (auto a : {VerticalAlignment::top, VerticalAlignment::center, VerticalAlignment::bottom}) {
    if (name == verticalAlignmentName(a)) return a;
  }
  return std::nullopt;
}

Color colorFromHex(std::string_view text) {
  std::string s(text);
  if (s.size() == 6 || s.size() == 7) s.insert(0, "ff");
  if (auto at = s.find('#'); at != std::string::npos) s.erase(at, 1);
  if (s.empty() || s.size() > 8) throw std::invalid_argument("Not a hexadecimal colour: " + std::string(text));
  std::uint32_t value = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      throw std::invalid_argument("Not a hexadecimal colour: " + std::string(text));
    }
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return Color(value);
}

std::string colorToHex(Color color) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(color.value));
  return buf;
}

std::string sanitizeFilename(std::string_view name) {
  auto begin = name.find_first_not_of(" \t\n\r\f\v");
  std::string s = begin == std::string_view::npos ? std::string() : std::string(name.substr(begin));
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  for (char& c : s) {
    if (std::string_view("*?\"<>/\\:|").find(c) != std::string_view::npos) c = '_';
  }
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "Document" : s;
}

std::string ensurePdfExtension(std::string_view name) {
  if (name.size() >= 4) {
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".pdf") return std::string(name);
  }
  return std::string(name) + ".pdf";
}

std::string sanitizeAndEnsurePdfExtension(std::string_view name) { return ensurePdfExtension(sanitizeFilename(name)); }

std::optional<Tsid> tryParseTsid(std::string_view text) {
  try {
    // The canonical text has 13 characters; a longer text can only be a decimal number (ids run to 19 digits).
    if (text.size() == 13) return Tsid::fromString(text);
    if (text.empty()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (!(std::isdigit(static_cast<unsigned char>(c)) || (i == 0 && (c == '-' || c == '+')))) return std::nullopt;
    }
    return Tsid::fromDecimal(text);
  } catch (const platform::tsid::TsidError&) {
    return std::nullopt;
  }
}

PdfPageFormat PdfPageFormat::fromLogicalPixels(double width, double height) {
  PdfPageFormat f;
  f.width = roundHalfAway(width * 0.75);
  f.height = roundHalfAway(height * 0.75);
  return f;
}

std::string structureValueName(persistence::StructureValue value, const DocumentManagerLocalizations& texts) {
  return value == persistence::StructureValue::fixed ? texts.structureFixed : texts.structureAdjustable;
}

std::string_view orientationLabel(OrientationValue value) {
  return value == OrientationValue::landscape ? "Horizontal" : "Vertical";
}

}  // namespace veltra::document_manager
