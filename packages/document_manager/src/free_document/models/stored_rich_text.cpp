#include "veltra/document_manager/free_document/models/stored_rich_text.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/utils/json_reading.h"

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

// A delta rewritten once with a marker for its text, split where the marker's JSON string stands: any text's
// rewrite is the prefix, the text's JSON string and the suffix, the same bytes as reading the delta again. A table's
// cells share a few looks, so their deltas are written, and read back, without parsing them for each cell.
struct RichTextFrame {
  std::string delta, prefix, suffix;
  bool split = false;
};

class RichTextFrames {
 public:
  // Throws as the rewrite does when the delta does not read; nothing is kept then.
  const RichTextFrame& of(std::string_view delta) {
    for (const auto& f : frames_)
      if (f.delta == delta) return f;
    static constexpr const char* kMarker = "\x01\x02" "text-marker" "\x02\x01";
    RichTextFrame made;
    const std::string marked = updateTextInControllerByReading(delta, kMarker);
    const std::string quoted = Json(kMarker).dump();
    const auto at = marked.find(quoted);
    made.split = at != std::string::npos && marked.find(quoted, at + 1) == std::string::npos;
    if (made.split) {
      made.prefix = marked.substr(0, at);
      made.suffix = marked.substr(at + quoted.size());
    }
    made.delta = std::string(delta);
    RichTextFrame& slot = frames_[next_];
    next_ = (next_ + 1) % frames_.size();
    slot = std::move(made);
    return slot;
  }

  // The text of a delta one of the frames wrote (its single text run, trailing line breaks kept), else none.
  std::optional<std::string> textOf(std::string_view delta) const {
    for (const auto& f : frames_) {
      if (!f.split || delta.size() < f.prefix.size() + f.suffix.size() + 2) continue;
      if (delta.substr(0, f.prefix.size()) != f.prefix) continue;
      if (delta.substr(delta.size() - f.suffix.size()) != f.suffix) continue;
      const std::string_view quoted = delta.substr(f.prefix.size(), delta.size() - f.prefix.size() - f.suffix.size());
      if (quoted.front() != '"' || quoted.back() != '"') continue;
      const std::string_view inner = quoted.substr(1, quoted.size() - 2);
      const bool plain = std::all_of(inner.begin(), inner.end(), [](char c) {
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
      });
      if (plain) return std::string(inner);
      Json read = Json::parse(quoted, nullptr, false);
      if (read.is_discarded() || !read.is_string()) continue;
      return read.get<std::string>();
    }
    return std::nullopt;
  }

 private:
  std::array<RichTextFrame, 8> frames_;
  std::size_t next_ = 0;
};

RichTextFrames& richTextFrames() {
  thread_local RichTextFrames frames;
  return frames;
}

}  // namespace

std::string quillInitialConfigs(std::string_view text) { return initialDelta(text, "center", 12); }

std::string labelInitialConfigs(std::string_view text) { return initialDelta(text, "left", 10); }

std::string updateTextInControllerByReading(std::string_view delta, std::string_view text) {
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

std::string updateTextInController(std::string_view delta, std::string_view text) {
  const RichTextFrame& frame = richTextFrames().of(delta);
  if (!frame.split) return updateTextInControllerByReading(delta, text);
  // A plain text is quoted as it stands, written straight between the frame's parts: a table's many cells would
  // each make two strings more on the way.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  const std::string escaped = plain ? std::string() : jsonStringText(std::string(text));
  std::string out;
  out.reserve(frame.prefix.size() + (plain ? text.size() + 2 : escaped.size()) + frame.suffix.size());
  out += frame.prefix;
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += escaped;
  }
  out += frame.suffix;
  return out;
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
  // A delta written from a known frame holds one text run and a closing line break.
  if (auto text = richTextFrames().textOf(*delta)) return dropTrailingNewlines(std::move(*text));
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
