#include "veltra/document_manager/free_document/conditional_formatting/cf_rendering.h"

#include <algorithm>
#include <vector>

#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

ElementTextStyle cfrMergeTextStyle(const std::optional<ElementTextStyle>& own, const ConditionalFormattingFormat& f) {
  auto style = own.value_or(ElementTextStyle::defaultStyle());
  if (f.textColorHex) style.colorHex = f.textColorHex;
  if (f.bold) style.bold = f.bold;
  if (f.italic) style.italic = f.italic;
  if (f.underline) style.underline = f.underline;
  if (f.strikethrough) style.strikethrough = f.strikethrough;
  return style;
}

void cfrSwitch(Json& attributes, const char* key, const std::optional<bool>& flag) {
  if (!flag) return;
  if (*flag) {
    attributes[key] = true;
  } else {
    attributes.erase(key);
  }
}

std::string cfrOverlayText(const std::optional<std::string>& stored, const ElementTextStyle& merged,
                           const ConditionalFormattingFormat& f) {
  if (!stored || stored->empty()) return updateControllerWithTextStyle(stored, merged);
  Json decoded;
  try {
    decoded = parseStoredJson(*stored, "GeneralConfigs", "quillController");
  } catch (const DocumentJsonError& e) {
    static const platform::logging::Logger logger("ConditionalFormatting");
    logger.fine(std::string("Conditional formatting: could not parse cell controller JSON; applying the whole-cell "
                            "style instead. ") +
                e.what());
    return updateControllerWithTextStyle(stored, merged);
  }
  if (!decoded.is_array()) return updateControllerWithTextStyle(stored, merged);
  Json ops = Json::array();
  for (const auto& op : decoded) {
    if (op.is_object()) ops.push_back(op);
  }
  if (ops.empty()) return *stored;
  Json out = Json::array();
  for (const auto& op : ops) {
    auto insert = op.find("insert");
    if (insert == op.end() || !insert->is_string() || *insert == "\n") {
      out.push_back(op);
      continue;
    }
    auto old = op.find("attributes");
    Json attributes = old != op.end() && old->is_object() ? *old : Json::object();
    if (f.textColorHex) attributes["color"] = *f.textColorHex;
    cfrSwitch(attributes, "bold", f.bold);
    cfrSwitch(attributes, "italic", f.italic);
    cfrSwitch(attributes, "underline", f.underline);
    cfrSwitch(attributes, "strike", f.strikethrough);
    if (!attributes.contains("font") && merged.font) attributes["font"] = *merged.font;
    if (!attributes.contains("size") && merged.size) attributes["size"] = realText(*merged.size);
    Json rewritten = Json::object();
    rewritten["insert"] = *insert;
    if (!attributes.empty()) rewritten["attributes"] = std::move(attributes);
    out.push_back(std::move(rewritten));
  }
  return out.dump();
}

// The cells of a column mostly share their stored text and the format that matched, so the texts of the last few
// overlays are kept. Each drawing thread keeps its own; long texts are worked out each time.
struct CfrOverlay {
  std::optional<std::string> stored;
  ElementTextStyle merged;
  ConditionalFormattingFormat format;
  std::string text;
};
constexpr std::size_t kCfrOverlaysKept = 16;
constexpr std::size_t kCfrLongestKeptText = 4096;

std::string cfrOverlayTextKept(const std::optional<std::string>& stored, const ElementTextStyle& merged,
                               const ConditionalFormattingFormat& f) {
  if (stored && stored->size() > kCfrLongestKeptText) return cfrOverlayText(stored, merged, f);
  thread_local std::vector<CfrOverlay> kept;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].format == f && kept[i].merged == merged && kept[i].stored == stored) {
      std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                  kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept[0].text;
    }
  }
  auto text = cfrOverlayText(stored, merged, f);
  if (kept.size() == kCfrOverlaysKept) kept.pop_back();
  kept.insert(kept.begin(), CfrOverlay{stored, merged, f, text});
  return text;
}

std::optional<Color> cfrColor(const std::string& hex) {
  try {
    return colorFromHex(hex);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace

GeneralConfigs applyConditionalFormattingToConfigs(const GeneralConfigs& configs,
                                                   const std::optional<ConditionalFormattingFormat>& format) {
  if (!format) return configs;
  // A colour that does not read is left out: the cell keeps its own.
  auto f = *format;
  std::optional<Color> background;
  if (f.backgroundColorHex) {
    background = cfrColor(*f.backgroundColorHex);
    if (!background) f.backgroundColorHex.reset();
  }
  if (f.textColorHex && !cfrColor(*f.textColorHex)) f.textColorHex.reset();
  auto result = configs;
  auto merged = cfrMergeTextStyle(configs.textStyle, f);
  if (background) result.backgroundColor = background;
  if (f.touchesText()) result.quillController = cfrOverlayTextKept(configs.quillController, merged, f);
  result.textStyle = merged;
  return result;
}

bool cfMayBeAuthoredOn(const CellElement& cell, const std::vector<TemplateElementPtr>& elements) {
  if (cell.dataViewDetails && cell.dataViewDetails->isHeader) return false;
  for (const auto& element : elements) {
    if (!element || element->kind() != ElementKind::table) continue;
    const auto& table = static_cast<const TableElement&>(*element);
    if (table.cellMap.contains(cell.id)) return false;
  }
  return true;
}

}  // namespace veltra::document_manager
