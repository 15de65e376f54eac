#include "veltra/document_manager/utils/filtered_quill_controller.h"

#include <algorithm>
#include <cctype>

namespace veltra::document_manager {
namespace {

namespace rt = platform::ui::rich_text;

std::string withoutTrailingSpace(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

}  // namespace

TextInputFormatters inputFormattersFor(CellType type) {
  if (type == CellType::number) return numberInputFormatters();
  if (type == CellType::decimalNumber) return decimalNumberInputFormatters();
  return {};
}

FilteredQuillController::FilteredQuillController(TextInputFormatters inputFormatters, bool readOnly)
    : RichTextController(rt::Delta().insert("\n", rt::Attributes{{"align", "left"}}), readOnly),
      inputFormatters_(std::move(inputFormatters)) {}

void FilteredQuillController::updateInputFormatters(TextInputFormatters formatters) {
  inputFormatters_ = std::move(formatters);
}

// The formatters one after the other, each seeing the current text as the old value.
std::string FilteredQuillController::formatted(const std::string& current, const std::string& text) const {
  const TextEditingValue old = TextEditingValue::withCaretAtEnd(current);
  TextEditingValue value = TextEditingValue::withCaretAtEnd(text);
  for (const auto& formatter : inputFormatters_) value = formatter->formatEditUpdate(old, value);
  return value.text;
}

void FilteredQuillController::replaceText(std::size_t index, std::size_t length, const rt::InsertData& data,
                                          std::optional<rt::TextSelection> selection) {
  index = std::min(index, this->length() - 1);  // the final line break stays last
  const bool filtering = !inputFormatters_.empty();
  const bool isText = std::holds_alternative<std::string>(data);
  const std::string current = withoutTrailingSpace(plainText());
  const std::size_t currentLength = rt::codePointCount(current);
  const std::string inserted = rt::insertedText(data);

  // An edit inside the text (or replacing some of it) is checked whole; one at the end is trimmed to what fits.
  std::optional<std::string> candidate;
  if (filtering && !inserted.empty() && (length > 0 || index < currentLength)) {
    const std::size_t from = rt::byteOffset(current, std::min(index, currentLength));
    const std::size_t to = rt::byteOffset(current, std::min(index + length, currentLength));
    candidate = current.substr(0, from) + inserted + current.substr(to);
  }
  if ((filtering && !isText && inserted.empty()) || (candidate && formatted(current, *candidate) != *candidate)) {
    notifyListeners({rt::ControllerChange::Kind::none, {}});
    return;
  }

  rt::InsertData toInsert = data;
  if (filtering && candidate) {
    toInsert = inserted;
  } else if (filtering) {
    const std::string admitted = formatted(current, current + inserted);
    toInsert = admitted.rfind(current, 0) == 0 ? admitted.substr(current.size()) : std::string();
  }
  const std::string* text = std::get_if<std::string>(&toInsert);
  if (wouldPassStoredBound(toInsert, length)) {
    notifyListeners({rt::ControllerChange::Kind::none, {}});
    if (onTextTooLong) onTextTooLong();
    return;
  }
  if (!isText && text && selection) selection = rt::TextSelection::caret(index + rt::codePointCount(*text));

  RichTextController::replaceText(index, length, toInsert, selection);

  if (text && !text->empty() && lastStyleAttributes.is_object() && !lastStyleAttributes.empty()) {
    const std::size_t insertedLength = rt::codePointCount(*text);
    for (const auto& [key, value] : lastStyleAttributes.items()) formatText(index, insertedLength, key, value);
  }
}

// The stored form is the document's delta as JSON: the inserted text, escaped as JSON does, and the style it takes
// are added to what is stored now; deletions are not counted, so the estimate only errs towards refusing less than
// one style's attributes early.
bool FilteredQuillController::wouldPassStoredBound(const rt::InsertData& data, std::size_t length) const {
  const std::string inserted = rt::insertedText(data);
  if (inserted.empty()) return false;
  const std::size_t added = nlohmann::json(inserted).dump().size() +
                            (lastStyleAttributes.is_object() ? lastStyleAttributes.dump().size() : 0) + 32;
  const std::size_t now = document().toJsonText().size();
  if (now + added <= kMaxStoredTextBytes) return false;
  // A replacement that takes away at least as much as it brings never grows the text.
  return length == 0 || rt::codePointCount(inserted) > length;
}

void FilteredQuillController::formatText(std::size_t index, std::size_t length, const std::string& key,
                                         const nlohmann::ordered_json& value) {
  RichTextController::formatText(index, length, key, value);
}

}  // namespace veltra::document_manager
