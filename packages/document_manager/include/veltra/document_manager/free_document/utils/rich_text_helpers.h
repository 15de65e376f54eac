#pragma once

// Helpers over the stored rich text of free documents (the JSON text of the editor's delta): loading it into and
// saving it from a rich-text controller, comparing two deltas by their formatting, and the toolbar icons of text
// attributes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "veltra/document_manager/free_document/models/general_configs.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/platform/ui/rich_text_controller.h"

namespace veltra::document_manager {

// The controller's document from a stored delta: empty text gives the empty document; a list whose last insert
// is not a text ending in a line break gets a centred one. Throws rich_text::DeltaFormatError when it does not
// read.
void fromJsonString(platform::ui::rich_text::RichTextController& controller, std::string_view delta);
std::string toJsonString(const platform::ui::rich_text::RichTextController& controller);

// Its plain text as the controller reads it back, trailing line breaks dropped.
std::string getTextFromControllerInString(std::string_view delta);

// The style written into every operation but the last: a line break takes only the alignment, text the font,
// size (as text), alignment and colour the style has, and the flags that are true; a false or unset flag leaves
// the attribute as it was. No delta gives an empty text in the style followed by its line.
std::string updateControllerWithTextStyle(const std::optional<std::string>& delta, const ElementTextStyle& style);
// The default style for none or a style without a font.
ElementTextStyle ensureValidTextStyle(const std::optional<ElementTextStyle>& style);

// Where a text of this alignment sits in its box: x -1 left, 0 centre, 1 right; always vertically centred.
struct ContentAlignment {
  double x = 0;
  double y = 0;
  bool operator==(const ContentAlignment&) const = default;
};
ContentAlignment toAlignmentGeometry(TextAlign align, bool leftToRight);

// Same number of keys, each of the first in the second with an equal value.
bool mapsEqual(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);
// Two decoded deltas with the same formatting: operation by operation equal attributes (none counting as empty),
// and the same presence of an insert and of a bare line break; the texts are not compared.
bool controllersAreEqual(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

// Whether an operation carries a "font" attribute; true for a delta that does not read.
bool controllerHasFontAttribute(std::string_view delta);

// The outlined symbol of a toolbar attribute: the four alignments, bold, italic and underline. Throws
// std::logic_error "Icon not supported for attribute <key: value>" for any other.
std::uint32_t attributeIcon(const std::string& key, const nlohmann::ordered_json& value);

}  // namespace veltra::document_manager
