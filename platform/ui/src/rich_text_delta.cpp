#include "veltra/platform/ui/rich_text_delta.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "veltra/platform/json/nesting.h"

namespace veltra::platform::ui::rich_text {
namespace {

using Json = nlohmann::ordered_json;
constexpr std::size_t kEndless = std::numeric_limits<std::size_t>::max();

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

Attributes normalized(Attributes attributes) {
  if (attributes.is_object() && attributes.empty()) return nullptr;
  return attributes;
}

Attributes composeAttributes(const Attributes& base, const Attributes& change, bool keepNull) {
  Json result = change.is_object() ? change : Json::object();
  if (!keepNull) {
    for (auto it = result.begin(); it != result.end();) {
      if (it->is_null()) it = result.erase(it);
      else ++it;
    }
  }
  if (base.is_object()) {
    for (const auto& [key, value] : base.items()) {
      if (!value.is_null() && !(change.is_object() && change.contains(key))) result[key] = value;
    }
  }
  return normalized(std::move(result));
}

// Walks a delta's operations in pieces of a chosen length; past the end it yields an endless retain.
class OpIterator {
 public:
  explicit OpIterator(const std::vector<DeltaOp>& ops) : ops_(ops) {}
  bool hasNext() const { return peekLength() != kEndless; }
  DeltaOp::Kind peekKind() const { return index_ < ops_.size() ? ops_[index_].kind : DeltaOp::Kind::retain; }
  std::size_t peekLength() const { return index_ < ops_.size() ? ops_[index_].length() - offset_ : kEndless; }

  DeltaOp next(std::size_t length = kEndless) {
    if (index_ >= ops_.size()) {
      DeltaOp op;
      op.kind = DeltaOp::Kind::retain;
      op.count = length;
      return op;
    }
    const DeltaOp& current = ops_[index_];
    const std::size_t left = current.length() - offset_;
    length = std::min(length, left);
    DeltaOp piece = current;
    if (current.kind == DeltaOp::Kind::insert && !current.isEmbed()) {
      const std::size_t from = byteOffset(current.text, offset_);
      const std::size_t to = from + byteOffset(std::string_view(current.text).substr(from), length);
      piece.text = current.text.substr(from, to - from);
    } else if (current.kind != DeltaOp::Kind::insert) {
      piece.count = length;
    }
    if (length == left) {
      ++index_;
      offset_ = 0;
    } else {
      offset_ += length;
    }
    return piece;
  }

 private:
  const std::vector<DeltaOp>& ops_;
  std::size_t index_ = 0;
  std::size_t offset_ = 0;
};

std::size_t positiveCount(const Json& value, const char* member) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0) {
    throw DeltaFormatError(std::string("The \"") + member + "\" of an operation must be a positive whole number");
  }
  return static_cast<std::size_t>(value.get<std::uint64_t>());
}

}  // namespace

std::size_t byteOffset(std::string_view utf8, std::size_t points) {
  std::size_t i = 0;
  while (i < utf8.size() && points > 0) {
    ++i;
    while (i < utf8.size() && isContinuation(static_cast<unsigned char>(utf8[i]))) ++i;
    --points;
  }
  return i;
}

std::size_t codePointCount(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); }));
}

std::size_t DeltaOp::length() const {
  if (kind != Kind::insert) return count;
  return isEmbed() ? 1 : codePointCount(text);
}

Delta Delta::parse(std::string_view jsonText) {
  // Copying and walking a value recurse once per level: a text nested too deep is refused before it is parsed.
  if (json::textTooDeep(jsonText)) throw DeltaFormatError("The rich text is nested too deeply");
  Json ops;
  try {
    ops = Json::parse(jsonText);
  } catch (const Json::exception&) {
    throw DeltaFormatError("The rich text is not valid JSON");
  }
  return fromJson(ops);
}

Delta Delta::fromJson(const Json& ops) {
  if (!ops.is_array()) throw DeltaFormatError("The rich text is not a list of operations");
  if (json::valueTooDeep(ops)) throw DeltaFormatError("The rich text is nested too deeply");
  Delta delta;
  for (const Json& op : ops) {
    if (!op.is_object()) throw DeltaFormatError("An operation of the rich text is not an object");
    const int kinds = int(op.contains("insert")) + int(op.contains("retain")) + int(op.contains("delete"));
    if (kinds != 1) throw DeltaFormatError("An operation must be exactly one of insert, retain and delete");
    Attributes attributes = nullptr;
    if (op.contains("attributes")) {
      attributes = op.at("attributes");
      if (!attributes.is_object()) throw DeltaFormatError("The attributes of an operation must be an object");
    }
    if (op.contains("insert")) {
      const Json& insert = op.at("insert");
      if (insert.is_string()) delta.insert(insert.get<std::string>(), attributes);
      else if (insert.is_object() && !insert.empty()) delta.insertEmbed(insert, attributes);
      else throw DeltaFormatError("An insert must be text or an embedded object");
    } else if (op.contains("retain")) {
      delta.retain(positiveCount(op.at("retain"), "retain"), attributes);
    } else {
      if (!attributes.is_null()) throw DeltaFormatError("A delete takes no attributes");
      delta.remove(positiveCount(op.at("delete"), "delete"));
    }
  }
  return delta;
}

Json Delta::toJson() const {
  Json ops = Json::array();
  for (const DeltaOp& op : ops_) {
    Json item = Json::object();
    switch (op.kind) {
      case DeltaOp::Kind::insert:
        if (op.isEmbed()) item["insert"] = op.embed;
        else item["insert"] = op.text;
        break;
      case DeltaOp::Kind::retain: item["retain"] = op.count; break;
      case DeltaOp::Kind::remove: item["delete"] = op.count; break;
    }
    if (!op.attributes.is_null()) item["attributes"] = op.attributes;
    ops.push_back(std::move(item));
  }
  return ops;
}

// Written op by op, as toJson().dump() writes it: building the whole tree first copied every text and style of a
// long document once more only to throw the copy away.
namespace {

// Appends the text as a JSON string exactly as the tree writes it, without making a tree of it: a long document is
// written out on every formatting press. Text beyond ASCII goes through the tree, which also refuses bytes that
// are not UTF-8.
void appendJsonString(std::string& out, const std::string& text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    out += Json(text).dump();
    return;
  }
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// An object of plain styles written member by member; anything else as the tree writes it.
void appendAttributes(std::string& out, const Json& attributes) {
  if (!attributes.is_object()) {
    out += attributes.dump();
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, value] : attributes.items()) {
    if (!first) out += ',';
    first = false;
    appendJsonString(out, key);
    out += ':';
    if (value.is_boolean()) out += value.get<bool>() ? "true" : "false";
    else if (value.is_string()) appendJsonString(out, value.get_ref<const std::string&>());
    else out += value.dump();
  }
  out += '}';
}

}  // namespace

std::string Delta::toJsonText() const {
  std::string out;
  std::size_t estimate = 2;
  for (const DeltaOp& op : ops_) estimate += op.text.size() + 48;
  out.reserve(estimate);
  out += '[';
  bool first = true;
  for (const DeltaOp& op : ops_) {
    if (!first) out += ',';
    first = false;
    switch (op.kind) {
      case DeltaOp::Kind::insert:
        out += "{\"insert\":";
        if (op.isEmbed()) out += op.embed.dump();
        else appendJsonString(out, op.text);
        break;
      case DeltaOp::Kind::retain: out += "{\"retain\":" + std::to_string(op.count); break;
      case DeltaOp::Kind::remove: out += "{\"delete\":" + std::to_string(op.count); break;
    }
    if (!op.attributes.is_null()) {
      out += ",\"attributes\":";
      appendAttributes(out, op.attributes);
    }
    out += '}';
  }
  out += ']';
  return out;
}

Delta& Delta::insert(std::string_view text, Attributes attributes) {
  if (text.empty()) return *this;
  DeltaOp op;
  op.kind = DeltaOp::Kind::insert;
  op.text = std::string(text);
  op.attributes = normalized(std::move(attributes));
  push(std::move(op));
  return *this;
}

Delta& Delta::insertEmbed(Json embed, Attributes attributes) {
  DeltaOp op;
  op.kind = DeltaOp::Kind::insert;
  op.embed = std::move(embed);
  op.attributes = normalized(std::move(attributes));
  push(std::move(op));
  return *this;
}

Delta& Delta::retain(std::size_t count, Attributes attributes) {
  if (count == 0) return *this;
  DeltaOp op;
  op.kind = DeltaOp::Kind::retain;
  op.count = count;
  op.attributes = normalized(std::move(attributes));
  push(std::move(op));
  return *this;
}

Delta& Delta::remove(std::size_t count) {
  if (count == 0) return *this;
  DeltaOp op;
  op.kind = DeltaOp::Kind::remove;
  op.count = count;
  push(std::move(op));
  return *this;
}

void Delta::push(DeltaOp op) {
  if (!ops_.empty()) {
    DeltaOp& last = ops_.back();
    if (last.kind == op.kind && last.attributes == op.attributes) {
      if (op.kind == DeltaOp::Kind::insert && !last.isEmbed() && !op.isEmbed()) {
        last.text += op.text;
        return;
      }
      if (op.kind != DeltaOp::Kind::insert) {
        last.count += op.count;
        return;
      }
    }
  }
  ops_.push_back(std::move(op));
}

void Delta::chop() {
  if (!ops_.empty() && ops_.back().kind == DeltaOp::Kind::retain && ops_.back().attributes.is_null()) ops_.pop_back();
}

std::size_t Delta::length() const {
  std::size_t total = 0;
  for (const DeltaOp& op : ops_) total += op.length();
  return total;
}

bool Delta::isDocument() const {
  return std::all_of(ops_.begin(), ops_.end(), [](const DeltaOp& op) { return op.kind == DeltaOp::Kind::insert; });
}

std::string Delta::plainText() const {
  std::string text;
  for (const DeltaOp& op : ops_) {
    if (op.kind == DeltaOp::Kind::insert && !op.isEmbed()) text += op.text;
  }
  return text;
}

Delta Delta::compose(const Delta& change) const {
  OpIterator mine(ops_);
  OpIterator theirs(change.ops_);
  Delta result;
  while (mine.hasNext() || theirs.hasNext()) {
    if (theirs.peekKind() == DeltaOp::Kind::insert) {
      result.push(theirs.next());
    } else if (mine.peekKind() == DeltaOp::Kind::remove) {
      result.push(mine.next());
    } else {
      const std::size_t length = std::min(mine.peekLength(), theirs.peekLength());
      DeltaOp base = mine.next(length);
      DeltaOp over = theirs.next(length);
      if (over.kind == DeltaOp::Kind::retain) {
        const bool baseIsRetain = base.kind == DeltaOp::Kind::retain;
        base.attributes = composeAttributes(base.attributes, over.attributes, baseIsRetain);
        if (baseIsRetain) base.count = length;
        result.push(std::move(base));
      } else if (base.kind == DeltaOp::Kind::retain) {
        result.push(std::move(over));  // a delete of retained text stays a delete
      }
      // An insert deleted by the change leaves nothing.
    }
  }
  result.chop();
  return result;
}

Delta documentFromStored(std::string_view stored) {
  Delta document;
  if (!stored.empty()) document = Delta::parse(stored);
  if (!document.isDocument()) throw DeltaFormatError("The rich text holds changes, not a document");
  const auto& ops = document.ops();
  if (ops.empty() || ops.back().isEmbed() || ops.back().text.empty() || ops.back().text.back() != '\n') {
    document.insert("\n");
  }
  return document;
}

InsertData limitInsertion(std::size_t documentLength, std::size_t replacedLength, const InsertData& data,
                          std::size_t maxLength) {
  std::string text;
  if (const auto* plain = std::get_if<std::string>(&data)) text = *plain;
  else if (const auto* rich = std::get_if<Delta>(&data)) text = rich->plainText();
  if (text.empty()) return data;
  const std::size_t remaining = documentLength > replacedLength ? documentLength - replacedLength : 0;
  const std::size_t textLength = codePointCount(text);
  if (remaining + textLength <= maxLength) return data;
  if (remaining >= maxLength) return std::string();
  return text.substr(0, byteOffset(text, maxLength - remaining));
}

}  // namespace veltra::platform::ui::rich_text
