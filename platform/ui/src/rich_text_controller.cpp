#include "veltra/platform/ui/rich_text_controller.h"

#include <algorithm>
#include <utility>

namespace veltra::platform::ui::rich_text {
namespace {

using Json = nlohmann::ordered_json;

Delta endingWithLineBreak(Delta document) {
  if (!document.isDocument()) throw DeltaFormatError("The rich text holds changes, not a document");
  const auto& ops = document.ops();
  if (ops.empty() || ops.back().isEmbed() || ops.back().text.empty() || ops.back().text.back() != '\n') {
    document.insert("\n");
  }
  return document;
}

// Where a position lands after the change: text inserted at or before it pushes it on, removed text pulls it back.
std::size_t transformPosition(const Delta& change, std::size_t position) {
  std::size_t offset = 0;
  for (const DeltaOp& op : change.ops()) {
    if (offset > position) break;
    if (op.kind == DeltaOp::Kind::insert) {
      position += op.length();
      offset += op.length();
    } else if (op.kind == DeltaOp::Kind::remove) {
      position -= std::min(op.count, position - offset);
    } else {
      offset += op.count;
    }
  }
  return position;
}

}  // namespace

std::string insertedText(const InsertData& data) {
  if (const auto* text = std::get_if<std::string>(&data)) return *text;
  if (const auto* delta = std::get_if<Delta>(&data)) return delta->plainText();
  return {};
}

RichTextController::RichTextController(Delta document, bool readOnly)
    : document_(endingWithLineBreak(std::move(document))), readOnly_(readOnly) {}

void RichTextController::setDocument(Delta document) {
  document_ = endingWithLineBreak(std::move(document));
  selection_ = {};
  notifyListeners({ControllerChange::Kind::document, {}});
}

TextSelection RichTextController::clamped(TextSelection selection) const {
  const std::size_t last = document_.length() - 1;
  return {std::min(selection.base, last), std::min(selection.extent, last)};
}

void RichTextController::updateSelection(TextSelection selection) {
  selection = clamped(selection);
  if (selection == selection_) return;
  selection_ = selection;
  notifyListeners({ControllerChange::Kind::selection, {}});
}

void RichTextController::setReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  notifyListeners({ControllerChange::Kind::readOnly, {}});
}

Attributes RichTextController::styleAt(std::size_t index) const {
  if (index == 0) return nullptr;
  std::size_t offset = 0;
  for (const DeltaOp& op : document_.ops()) {
    const std::size_t length = op.length();
    if (index <= offset + length) {
      if (op.isEmbed()) return nullptr;
      // The character before index is a line break when the op's text has one there.
      const std::size_t before = index - offset - 1;
      std::size_t at = 0;
      for (std::size_t i = 0; i < op.text.size(); ++i) {
        if ((static_cast<unsigned char>(op.text[i]) & 0xC0) == 0x80) continue;
        if (at++ == before) return op.text[i] == '\n' ? Attributes(nullptr) : op.attributes;
      }
      return nullptr;
    }
    offset += length;
  }
  return nullptr;
}

void RichTextController::replaceText(std::size_t index, std::size_t length, const InsertData& data,
                                     std::optional<TextSelection> selection) {
  const std::size_t last = document_.length() - 1;  // the final line break
  index = std::min(index, last);
  length = std::min(length, last - index);
  Delta change;
  change.retain(index).remove(length);
  if (const auto* text = std::get_if<std::string>(&data)) {
    change.insert(*text, styleAt(index));
  } else if (const auto* rich = std::get_if<Delta>(&data)) {
    for (const DeltaOp& op : rich->ops()) {
      if (op.kind != DeltaOp::Kind::insert) continue;
      if (op.isEmbed()) change.insertEmbed(op.embed, op.attributes);
      else change.insert(op.text, op.attributes);
    }
  } else {
    const auto& embed = std::get<Json>(data);
    if (embed.is_object() && !embed.empty()) change.insertEmbed(embed);
  }
  applyChange(change, selection);
}

void RichTextController::formatText(std::size_t index, std::size_t length, const std::string& key, const Json& value) {
  const std::size_t size = document_.length();
  index = std::min(index, size);
  length = std::min(length, size - index);
  if (length == 0) return;
  Json attributes = Json::object();
  attributes[key] = value;
  Delta change;
  change.retain(index).retain(length, attributes);
  applyChange(change, std::nullopt);
}

void RichTextController::applyChange(const Delta& change, std::optional<TextSelection> selection) {
  const bool changes = std::any_of(change.ops().begin(), change.ops().end(), [](const DeltaOp& op) {
    return op.kind != DeltaOp::Kind::retain || !op.attributes.is_null();
  });
  if (changes) document_ = document_.compose(change);
  if (selection) selection_ = clamped(*selection);
  else selection_ = clamped({transformPosition(change, selection_.base), transformPosition(change, selection_.extent)});
  notifyListeners({changes ? ControllerChange::Kind::edit : ControllerChange::Kind::none, change});
}

std::size_t RichTextController::addListener(Listener listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void RichTextController::removeListener(std::size_t id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void RichTextController::notifyListeners(const ControllerChange& change) {
  // A listener may remove itself or others while being told.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) {
    const bool stillListening = std::any_of(listeners_.begin(), listeners_.end(),
                                            [id = id](const auto& entry) { return entry.first == id; });
    if (stillListening) listener(change);
  }
}

}  // namespace veltra::platform::ui::rich_text
