#include "veltra/document_manager/free_document/models/stored_rich_text.h"

#include <stdexcept>

#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"

namespace veltra::document_manager {

namespace {

std::string initialDelta(std::string_view text, const char* align, int size) {
  Json first = {{"insert", std::string(text)}, {"attributes", {{"font", "inter"}, {"align", align}, {"size", size}}}};
  Json second = {{"insert", "\n"}, {"attributes", {{"align", align}}}};
  return Json::array({std::move(first), std::move(second)}).dump();
}

std::string dropTrailingNewlines(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

Json decodeDelta(std::string_view delta) {
  Json ops = parseStoredJson(delta, "StoredDelta", "insert");
  if (!ops.is_array()) throw std::invalid_argument("Stored delta is not a list");
  return ops;
}

bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\n\r\f\v") == std::string::npos; }

}  // namespace

std::string quillInitialConfigs(std::string_view text) { return initialDelta(text, "center", 12); }

std::string labelInitialConfigs(std::string_view text) { return initialDelta(text, "left", 10); }

std::string updateTextInController(std::string_view delta, std::string_view text) {
  Json ops = decodeDelta(delta);
  if (ops.empty()) return "[]";
  Json first = ops.front().is_object() ? ops.front() : Json::object();
  first["insert"] = std::string(text);
  const Json& last = ops.back();
  const Json* closing = last.is_object() && last.contains("attributes") ? &last["attributes"] : nullptr;
  bool onlyNewline = ops.size() == 1 && last.is_object() && last.value("insert", Json()) == "\n";
  Json second = {{"insert", "\n"}};
  if (ops.size() > 1 || (onlyNewline && closing)) {
    if (closing) second["attributes"] = *closing;
  } else {
    second["attributes"] = {{"align", "center"}};
  }
  return Json::array({std::move(first), std::move(second)}).dump();
}

std::string getTextFromControllerFromOperations(const Json& operations) {
  std::string out;
  for (const auto& op : operations) {
    if (!op.is_object() || !op.contains("insert")) continue;
    const Json& insert = op["insert"];
    out += insert.is_string() ? insert.get<std::string>() : insert.dump();
  }
  return dropTrailingNewlines(std::move(out));
}

std::optional<std::string> extractStoredDeltaPlainText(const std::optional<std::string>& delta,
                                                       std::string_view label) {
  if (!delta || delta->empty()) return std::string();
  try {
    Json ops = decodeDelta(*delta);
    if (ops.empty()) throw std::invalid_argument("Stored delta has no operations");
    std::string out;
    for (const auto& op : ops) {
      if (!op.is_object()) throw std::invalid_argument("Stored delta operation is not a map");
      auto it = op.find("insert");
      if (it == op.end() || !(it->is_string() || it->is_object())) {
        throw std::invalid_argument("Stored delta operation has no readable insert");
      }
      if (it->is_string()) out += it->get<std::string>();
    }
    return dropTrailingNewlines(std::move(out));
  } catch (...) {
    logCfFailure(label, std::current_exception());
    return std::nullopt;
  }
}

std::optional<ElementTextStyle> extractTextStyleFromController(const std::optional<std::string>& delta) {
  if (!delta || delta->empty()) return std::nullopt;
  try {
    Json ops = decodeDelta(*delta);
    if (ops.empty()) return std::nullopt;
    const Json* chosen = nullptr;
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
      if (it->is_object() && it->contains("insert") && (*it)["insert"].is_string() &&
          !isBlank((*it)["insert"].get<std::string>())) {
        chosen = &*it;
        break;
      }
    }
    if (!chosen) chosen = &ops.front();
    if (chosen->is_object() && chosen->contains("attributes")) {
      const Json& attributes = (*chosen)["attributes"];
      if (attributes.is_object() && !attributes.empty()) return ElementTextStyle::fromAttributes(attributes);
    }
    return ElementTextStyle::defaultStyle();
  } catch (...) {
    return ElementTextStyle::defaultStyle();
  }
}

}  // namespace veltra::document_manager
