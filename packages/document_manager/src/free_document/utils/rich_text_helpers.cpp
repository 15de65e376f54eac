#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"

namespace veltra::document_manager {
namespace {

using Json = nlohmann::ordered_json;
namespace rt = platform::ui::rich_text;

const Json& attributesOf(const Json& op) {
  static const Json empty = Json::object();
  if (!op.is_object()) return empty;
  auto found = op.find("attributes");
  return found != op.end() && found->is_object() ? *found : empty;
}

bool hasInsert(const Json& op) { return op.is_object() && op.contains("insert"); }
bool insertsLineBreak(const Json& op) { return hasInsert(op) && op.at("insert") == "\n"; }

// A real number's text: 12.0 keeps its ".0".
std::string realText(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
  }
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// The style's attributes for text, in the stored order.
Json styleAttributes(const ElementTextStyle& style) {
  Json a = Json::object();
  if (style.font) a["font"] = *style.font;
  if (style.size) a["size"] = realText(*style.size);
  if (style.align) a["align"] = *style.align;
  if (style.bold == true) a["bold"] = true;
  if (style.italic == true) a["italic"] = true;
  if (style.underline == true) a["underline"] = true;
  if (style.strikethrough == true) a["strike"] = true;
  if (style.colorHex) a["color"] = *style.colorHex;
  return a;
}

}  // namespace

std::string getTextFromControllerInString(std::string_view delta) {
  rt::RichTextController controller;
  fromJsonString(controller, delta);
  return getTextFromControllerFromOperations(controller.document().toJson());
}

std::string updateControllerWithTextStyle(const std::optional<std::string>& delta, const ElementTextStyle& style) {
  if (!delta || delta->empty()) {
    Json line = Json::object();
    if (style.align) line["align"] = *style.align;
    Json ops = Json::array();
    ops.push_back(Json{{"insert", ""}, {"attributes", styleAttributes(style)}});
    ops.push_back(Json{{"insert", "\n"}, {"attributes", line}});
    return ops.dump();
  }
  Json ops;
  try {
    ops = Json::parse(*delta);
  } catch (const Json::exception&) {
    return *delta;
  }
  if (!ops.is_array() || ops.empty()) return *delta;
  const Json styled = styleAttributes(style);
  Json result = Json::array();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Json& op = ops[i];
    if (i + 1 == ops.size() || !op.is_object()) {
      result.push_back(op);  // the closing line keeps its own style
      continue;
    }
    Json attributes = attributesOf(op);
    if (insertsLineBreak(op)) {
      if (style.align) attributes["align"] = *style.align;
    } else {
      for (const auto& [key, value] : styled.items()) attributes[key] = value;
    }
    Json out = Json::object();
    out["insert"] = op.contains("insert") ? op.at("insert") : Json();
    if (!attributes.empty()) out["attributes"] = std::move(attributes);
    result.push_back(std::move(out));
  }
  return result.dump();
}

ElementTextStyle ensureValidTextStyle(const std::optional<ElementTextStyle>& style) {
  if (!style || !style->font) return ElementTextStyle::defaultStyle();
  return *style;
}

ContentAlignment toAlignmentGeometry(TextAlign align, bool leftToRight) {
  switch (align) {
    case TextAlign::left:
    case TextAlign::justify: return {-1, 0};
    case TextAlign::right: return {1, 0};
    case TextAlign::center: return {0, 0};
    case TextAlign::start: return {leftToRight ? -1.0 : 1.0, 0};
    case TextAlign::end: return {leftToRight ? 1.0 : -1.0, 0};
  }
  return {0, 0};
}

void fromJsonString(rt::RichTextController& controller, std::string_view delta) {
  if (delta.empty()) {
    controller.setDocument(rt::Delta());
    return;
  }
  Json ops;
  try {
    ops = Json::parse(delta);
  } catch (const Json::exception&) {
    throw rt::DeltaFormatError("The rich text is not valid JSON");
  }
  if (ops.is_array() && !ops.empty()) {
    const Json& last = ops.back();
    const bool endsLine = hasInsert(last) && (!last.at("insert").is_string() || [&] {
      const auto text = last.at("insert").get<std::string>();
      return !text.empty() && text.back() == '\n';
    }());
    if (!endsLine) ops.push_back(Json{{"insert", "\n"}, {"attributes", {{"align", "center"}}}});
  }
  controller.setDocument(rt::Delta::fromJson(ops));
}

std::string toJsonString(const rt::RichTextController& controller) { return controller.document().toJsonText(); }

bool mapsEqual(const Json& a, const Json& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a.items()) {
    auto found = b.find(key);
    if (found == b.end() || *found != value) return false;
  }
  return true;
}

bool controllersAreEqual(const Json& a, const Json& b) {
  if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!mapsEqual(attributesOf(a[i]), attributesOf(b[i]))) return false;
    if (hasInsert(a[i]) != hasInsert(b[i]) || insertsLineBreak(a[i]) != insertsLineBreak(b[i])) return false;
  }
  return true;
}

bool controllerHasFontAttribute(std::string_view delta) {
  Json ops;
  try {
    ops = Json::parse(delta);
  } catch (const Json::exception&) {
    return true;
  }
  if (!ops.is_array()) return true;
  for (const Json& op : ops) {
    if (attributesOf(op).contains("font")) return true;
  }
  return false;
}

std::uint32_t attributeIcon(const std::string& key, const Json& value) {
  if (key == "align") {
    if (value == "left") return 0xE236;
    if (value == "right") return 0xE237;
    if (value == "center") return 0xE234;
    if (value == "justify") return 0xE235;
  }
  if (value == true) {
    if (key == "bold") return 0xE238;
    if (key == "italic") return 0xE23F;
    if (key == "underline") return 0xE249;
  }
  throw std::logic_error("Icon not supported for attribute " + key + ": " + value.dump());
}

}  // namespace veltra::document_manager
