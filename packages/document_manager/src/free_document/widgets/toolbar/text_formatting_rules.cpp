#include "veltra/document_manager/free_document/widgets/toolbar/text_formatting_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"

namespace veltra::document_manager {

namespace {

using Json = nlohmann::ordered_json;

Json tfrObject(const Json& attributes) { return attributes.is_object() ? attributes : Json::object(); }

// Offsets of the document's line breaks.
std::vector<std::size_t> tfrLineBreaks(const rich_text::Delta& document) {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  for (const auto& op : document.ops()) {
    if (op.isEmbed()) {
      ++at;
      continue;
    }
    std::size_t i = 0;
    while (i < op.text.size()) {
      if (op.text[i] == '\n') out.push_back(at);
      // Step one code point.
      unsigned char c = static_cast<unsigned char>(op.text[i]);
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++at;
    }
  }
  return out;
}

// The line breaks that end the lines the selection touches.
std::vector<std::size_t> tfrCoveredLines(const rich_text::RichTextController& controller) {
  const auto breaks = tfrLineBreaks(controller.document());
  const auto& s = controller.selection();
  const std::size_t first = s.start();
  // A range that ends where a line starts leaves that line out.
  const std::size_t last = s.isCaret() ? s.start() : std::max(s.start(), s.end() - 1);
  std::vector<std::size_t> out;
  for (auto b : breaks) {
    if (b < first) continue;
    out.push_back(b);
    if (b >= last) break;
  }
  return out;
}

}  // namespace

// Read off the document's own operations: the text controls ask on every selection change and press, and a long
// text must not be written out as JSON and read back each time.
bool isControllerEmpty(const rich_text::RichTextController& controller) {
  for (const auto& op : controller.document().ops()) {
    if (op.kind != rich_text::DeltaOp::Kind::insert) continue;
    if (op.isEmbed() || op.text.find_first_not_of('\n') != std::string::npos) return false;
  }
  return true;
}

std::vector<rich_text::Attributes> selectionRunStyles(const rich_text::RichTextController& controller) {
  std::vector<rich_text::Attributes> out;
  const auto& s = controller.selection();
  const std::size_t start = s.start(), end = s.end();
  std::size_t at = 0;
  for (const auto& op : controller.document().ops()) {
    const std::size_t length = op.length();
    if (at < end && at + length > start) out.push_back(tfrObject(op.attributes));
    at += length;
    if (at >= end) break;
  }
  return out;
}

rich_text::Attributes caretStyle(const FilteredQuillController& controller) {
  Json style = tfrObject(controller.styleAt(controller.selection().end()));
  if (controller.lastStyleAttributes.is_object()) {
    for (const auto& [key, value] : controller.lastStyleAttributes.items()) {
      if (value.is_null()) {
        style.erase(key);
      } else {
        style[key] = value;
      }
    }
  }
  return style;
}

namespace {

// The first run the selection covers, read in place: the controls ask on every change, and copying the styles of
// every run of a long selection to keep the first one made each press a pass over the whole text.
const rich_text::DeltaOp* tfrFirstSelectedRun(const rich_text::RichTextController& controller) {
  const auto& s = controller.selection();
  const std::size_t start = s.start(), end = s.end();
  std::size_t at = 0;
  for (const auto& op : controller.document().ops()) {
    if (at >= end) break;
    const std::size_t length = op.length();
    if (at + length > start) return &op;
    at += length;
  }
  return nullptr;
}

}  // namespace

std::optional<Json> attributeAtSelection(const FilteredQuillController& controller, const std::string& key) {
  if (!controller.selection().isCaret()) {
    const auto* run = tfrFirstSelectedRun(controller);
    if (!run || !run->attributes.is_object()) return std::nullopt;
    auto it = run->attributes.find(key);
    if (it == run->attributes.end() || it->is_null()) return std::nullopt;
    return *it;
  }
  const Json style = caretStyle(controller);
  auto it = style.find(key);
  if (it == style.end() || it->is_null()) return std::nullopt;
  return *it;
}

std::optional<std::string> alignAtSelection(const rich_text::RichTextController& controller) {
  std::optional<std::string> shared;
  bool first = true;
  // The alignment is kept on each line's break.
  std::size_t at = 0;
  const auto lines = tfrCoveredLines(controller);
  for (const auto& op : controller.document().ops()) {
    const std::size_t length = op.length();
    for (auto b : lines) {
      if (b < at || b >= at + length) continue;
      const Json attributes = tfrObject(op.attributes);
      auto it = attributes.find("align");
      std::optional<std::string> align =
          it != attributes.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
      if (first) {
        shared = align;
        first = false;
      } else if (align != shared) {
        return std::nullopt;
      }
    }
    at += length;
  }
  return shared;
}

void formatSelection(FilteredQuillController& controller, const std::string& key, const Json& value) {
  if (key == "align") {
    for (auto b : tfrCoveredLines(controller)) controller.formatText(b, 1, key, value);
    return;
  }
  const auto& s = controller.selection();
  if (s.isCaret()) {
    if (!controller.lastStyleAttributes.is_object()) controller.lastStyleAttributes = Json::object();
    controller.lastStyleAttributes[key] = value;
    return;
  }
  controller.formatText(s.start(), s.end() - s.start(), key, value);
}

bool selectsWholeText(const TemplateElement* element, const rich_text::RichTextController& controller,
                      bool selectWholeText) {
  if (selectWholeText) return true;
  if (!element) return false;
  if (element->kind() == ElementKind::table) return true;
  const auto& cell = static_cast<const CellElement&>(*element);
  if (cell.dataViewDetails || cell.reference || cell.type == CellType::artifactReference) return true;
  const auto& s = controller.selection();
  return s.isCaret() && s.base == 0 && !isControllerEmpty(controller);
}

void selectAllTextForFormatting(const TemplateElement* element, rich_text::RichTextController& controller,
                                bool selectWholeText) {
  if (selectsWholeText(element, controller, selectWholeText)) controller.updateSelection({0, controller.length()});
}

ElementTextStyle baseTextStyle(const TemplateElement* element, const std::optional<GeneralConfigs>& configs) {
  if (configs && configs->textStyle) return *configs->textStyle;
  if (element && element->configs.textStyle) return *element->configs.textStyle;
  return ElementTextStyle::defaultStyle();
}

ElementTextStyle styleWithAttribute(ElementTextStyle base, const std::string& key, const Json& value) {
  auto text = [&]() -> std::optional<std::string> {
    return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
  };
  auto flag = [&] { return value.is_boolean() && value.get<bool>(); };
  if (key == "font") {
    if (auto t = text()) base.font = *t;
  } else if (key == "size") {
    if (value.is_number()) {
      base.size = value.get<double>();
    } else if (auto t = text()) {
      double parsed = 0;
      auto [end, error] = std::from_chars(t->data(), t->data() + t->size(), parsed);
      if (error == std::errc() && end == t->data() + t->size()) base.size = parsed;
    }
  } else if (key == "bold") {
    base.bold = flag();
  } else if (key == "italic") {
    base.italic = flag();
  } else if (key == "underline") {
    base.underline = flag();
  } else if (key == "color") {
    base.colorHex = text();
  } else if (key == "align") {
    if (auto t = text()) base.align = *t;
  }
  return base;
}

TextControlRules fontSizeRules() { return {true, true, TextControlRules::WithoutElement::ignore}; }
TextControlRules fontFamilyRules() { return {true, false, TextControlRules::WithoutElement::ignore}; }
TextControlRules attributeToggleRules() { return {true, true, TextControlRules::WithoutElement::ignore, true}; }
TextControlRules textColorRules() { return {true, true, TextControlRules::WithoutElement::formatOnly}; }
TextControlRules alignmentRules() { return {false, false, TextControlRules::WithoutElement::send}; }

std::shared_ptr<const TemplateFormatEvent> applyTextAttribute(const TextFormatInput& input, const TextControlRules& rules,
                                                              const std::string& key, const Json& value) {
  if (!input.controller) return nullptr;
  auto& controller = *input.controller;
  const TemplateElement* element = input.element.get();
  if (!element) {
    switch (rules.withoutElement) {
      case TextControlRules::WithoutElement::ignore: return nullptr;
      case TextControlRules::WithoutElement::formatOnly: formatSelection(controller, key, value); return nullptr;
      case TextControlRules::WithoutElement::send: break;
    }
  }
  const auto style = styleWithAttribute(baseTextStyle(element, input.configs), key, value);
  if (rules.emptyBoxPath && element && element->kind() == ElementKind::cell && isControllerEmpty(controller)) {
    if (rules.formatsUnstyledEmptyBox && !(input.configs && input.configs->textStyle)) formatSelection(controller, key, value);
    auto configs = element->configs.copyWith({}, {}, {}, {}, toJsonString(controller), {}, Wrapped<ElementTextStyle>(style));
    return std::make_shared<const UpdateConfigs>(std::move(configs), element->id);
  }
  formatSelection(controller, key, value);
  FormattingChange change;
  if (rules.giveElementId && element) change.elementId = element->id;
  change.quillController = toJsonString(controller);
  change.textStyle = style;
  return std::make_shared<const UpdateFormattingConfigs>(std::move(change));
}

}  // namespace veltra::document_manager

namespace veltra::document_manager {

int fontSizeValue(const std::optional<nlohmann::ordered_json>& size) {
  if (!size) return kDefaultFontSize;
  if (size->is_number_integer()) return size->get<int>();
  if (size->is_number()) return static_cast<int>(std::lround(size->get<double>()));
  if (size->is_string()) {
    const auto text = size->get<std::string>();
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  return kDefaultFontSize;
}

int shownFontSize(const FilteredQuillController& controller, const TemplateElement* element,
                  const std::optional<GeneralConfigs>& configs) {
  if (isControllerEmpty(controller)) {
    if (!element || !configs || !configs->textStyle || !configs->textStyle->size) return kDefaultFontSize;
    return static_cast<int>(std::lround(*configs->textStyle->size));
  }
  return fontSizeValue(attributeAtSelection(controller, "size"));
}

bool shownToggle(const FilteredQuillController& controller, const std::optional<GeneralConfigs>& configs,
                 const std::string& key) {
  if (isControllerEmpty(controller) && configs && configs->textStyle) {
    const auto& s = *configs->textStyle;
    const auto& flag = key == "bold" ? s.bold : key == "italic" ? s.italic : s.underline;
    return flag.value_or(false);
  }
  auto value = attributeAtSelection(controller, key);
  return value && !(value->is_boolean() && !value->get<bool>());
}

}  // namespace veltra::document_manager
