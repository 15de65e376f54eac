#pragma once
// The looks and geometry stored with documents (borders, corner radii, colours, rectangles, text alignment) and
// their JSON; colour and file-name helpers, identifier reading, moving list items and PDF page sizes.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/models/color.h"
#include "veltra/core/shared/utils/extensions/rect_copy_with.h"
#include "veltra/document_manager/utils/json_reading.h"
#include "veltra/persistence/models/documents/pages.h"

namespace veltra::document_manager {

using core::Color;
using core::Rect;

enum class BorderStyle { none, solid };

// An element's border, always drawn inside its box; no border is width 0 with style none.
struct BorderSide {
  Color color{0xFF000000};
  double width = 0;
  BorderStyle style = BorderStyle::none;

  static BorderSide none() { return {}; }
  static BorderSide solid(Color color, double width) { return BorderSide{color, width, BorderStyle::solid}; }
  friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct Radius {
  double x = 0, y = 0;
  static Radius circular(double r) { return Radius{r, r}; }
  friend bool operator==(const Radius&, const Radius&) = default;
};

struct BorderRadius {
  Radius topLeft, topRight, bottomLeft, bottomRight;
  static BorderRadius all(double r) {
    auto c = Radius::circular(r);
    return BorderRadius{c, c, c, c};
  }
  static BorderRadius zero() { return {}; }
  friend bool operator==(const BorderRadius&, const BorderRadius&) = default;
};

enum class TextAlign { left, right, center, justify, start, end };
enum class VerticalAlignment { top, center, bottom };

struct BorderRadiusJsonConverter {
  Json toJson(const BorderRadius& radius) const;
  BorderRadius fromJson(const Json& json) const;
};
struct BorderSideJsonConverter {
  Json toJson(const BorderSide& side) const;
  BorderSide fromJson(const Json& json) const;
};
struct ColorJsonConverter {
  Json toJson(Color color) const { return static_cast<std::int64_t>(color.value); }
  Color fromJson(const Json& json) const;
};
// [left, top, width, height].
struct RectListConverter {
  Json toJson(const Rect& rect) const;
  Rect fromJson(const Json& json) const;
};
// Unknown names read as left.
struct TextAlignConverter {
  Json toJson(TextAlign align) const { return std::string(textAlignName(align)); }
  TextAlign fromJson(const Json& json) const;
  static std::string_view textAlignName(TextAlign align);
};

std::string_view verticalAlignmentName(VerticalAlignment alignment);
std::optional<VerticalAlignment> verticalAlignmentByName(std::string_view name);

// #RRGGBB, RRGGBB, #AARRGGBB or AARRGGBB; anything that is not hexadecimal throws std::invalid_argument.
Color colorFromHex(std::string_view text);
// Eight lower-case hexadecimal digits, alpha first, without "#".
std::string colorToHex(Color color);

std::string sanitizeFilename(std::string_view name);
std::string ensurePdfExtension(std::string_view name);
std::string sanitizeAndEnsurePdfExtension(std::string_view name);

// A text of 13 characters is the canonical text; a shorter or longer one a decimal number; none otherwise.
std::optional<Tsid> tryParseTsid(std::string_view text);

// Moves the first occurrence of `element` by `offset` places; nothing when absent; std::out_of_range
// ("target position") when the target lies outside the list.
template <class T>
void moveElement(std::vector<T>& list, const T& element, std::ptrdiff_t offset) {
  auto it = std::find(list.begin(), list.end(), element);
  if (it == list.end()) return;
  std::ptrdiff_t from = it - list.begin();
  std::ptrdiff_t target = from + offset;
  if (target < 0 || target >= static_cast<std::ptrdiff_t>(list.size())) throw std::out_of_range("target position");
  T value = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + target, std::move(value));
}

// A PDF page in points for a page in logical pixels (96 per inch to 72 points), no margins.
struct PdfPageFormat {
  double width = 0, height = 0;
  double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  static PdfPageFormat fromLogicalPixels(double width, double height);
  friend bool operator==(const PdfPageFormat&, const PdfPageFormat&) = default;
};

struct DocumentManagerLocalizations;
// "Fixa" / "Fixed", "Ajustável" / "Adjustable".
std::string structureValueName(persistence::StructureValue value, const DocumentManagerLocalizations& texts);

enum class OrientationValue { landscape, portrait };
// "Horizontal" and "Vertical" in every language.
std::string_view orientationLabel(OrientationValue value);

// Rounds halves away from zero.
double roundHalfAway(double value);

}  // namespace veltra::document_manager
