#pragma once

// Helpers over the stored rich text of free documents (the JSON text of the editor's delta): loading it into and
// saving it from a rich-text controller, comparing two deltas by their formatting, and the toolbar icons of text
// attributes.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "veltra/platform/ui/rich_text_controller.h"

namespace veltra::document_manager {

// The controller's document from a stored delta: empty text gives the empty document; a list whose last insert
// is not a text ending in a line break gets a centred one. Throws rich_text::DeltaFormatError when it does not
// read.
void fromJsonString(platform::ui::rich_text::RichTextController& controller, std::string_view delta);
std::string toJsonString(const platform::ui::rich_text::RichTextController& controller);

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
