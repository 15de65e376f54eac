#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"

#include <stdexcept>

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

}  // namespace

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
