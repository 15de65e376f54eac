#pragma once

// A rich-text document and its changes as a list of insert, retain and delete operations, stored as the JSON
// text of that list. Lengths count Unicode code points (as Gtk::TextBuffer offsets do); an embedded object
// counts one. Attributes are kept as given, so ones this program does not know survive a load and a save.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace veltra::platform::ui::rich_text {

using Attributes = nlohmann::ordered_json;  // an object, or null for none

class DeltaFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DeltaOp {
  enum class Kind { insert, retain, remove };
  Kind kind = Kind::insert;
  std::string text;                 // inserted text (UTF-8), when not an embed
  nlohmann::ordered_json embed;     // inserted embedded object, null for text
  std::size_t count = 0;            // retained or deleted length
  Attributes attributes;            // null or a non-empty object

  bool isEmbed() const { return kind == Kind::insert && !embed.is_null(); }
  std::size_t length() const;
  bool operator==(const DeltaOp&) const = default;
};

class Delta {
 public:
  Delta() = default;

  // Throws DeltaFormatError on anything that is not a list of well-formed operations.
  static Delta parse(std::string_view jsonText);
  static Delta fromJson(const nlohmann::ordered_json& ops);
  nlohmann::ordered_json toJson() const;
  std::string toJsonText() const;

  // Appending merges with the last operation where the result means the same.
  Delta& insert(std::string_view text, Attributes attributes = nullptr);
  Delta& insertEmbed(nlohmann::ordered_json embed, Attributes attributes = nullptr);
  Delta& retain(std::size_t count, Attributes attributes = nullptr);
  Delta& remove(std::size_t count);

  const std::vector<DeltaOp>& ops() const { return ops_; }
  bool empty() const { return ops_.empty(); }
  std::size_t length() const;
  bool isDocument() const;  // inserts only
  // The text of the inserts in order; embedded objects give nothing.
  std::string plainText() const;

  // This followed by the change; null attributes of the change remove the attribute from inserted text.
  Delta compose(const Delta& change) const;

  bool operator==(const Delta&) const = default;

 private:
  void push(DeltaOp op);
  void chop();
  std::vector<DeltaOp> ops_;
};

// A document from its stored text: empty text is the empty document ("\n"); a document always ends with a line
// break. Throws DeltaFormatError when the text is damaged or holds more than inserts.
Delta documentFromStored(std::string_view stored);

std::size_t codePointCount(std::string_view utf8);
// Byte offset of the code point at index `points`, or the text's size past its end.
std::size_t byteOffset(std::string_view utf8, std::size_t points);

// What a replacement inserts: plain text, rich content, or an embedded object.
using InsertData = std::variant<std::string, Delta, nlohmann::ordered_json>;

// Keeps a document within maxLength: the replacement's data when it fits (or inserts no text), otherwise the
// first characters that fit, as plain text.
InsertData limitInsertion(std::size_t documentLength, std::size_t replacedLength, const InsertData& data,
                          std::size_t maxLength);

}  // namespace veltra::platform::ui::rich_text
