#pragma once
// The stored rich text of a free document: the JSON text of the editor's delta, a list of operations each with an
// "insert" and optional "attributes". These are the readings and rewritings the element values need.

#include <optional>
#include <string>
#include <string_view>

#include "veltra/document_manager/free_document/models/general_configs.h"

namespace veltra::document_manager {

// A new centred text: the text in font "inter", centred, size 12, then a centred line break.
std::string quillInitialConfigs(std::string_view text);
// A new label: left-aligned, size 10.
std::string labelInitialConfigs(std::string_view text);
// The delta with its text replaced, the first operation's style kept; "[]" for a delta without operations.
std::string updateTextInController(std::string_view delta, std::string_view text);
// The same rewrite made by reading the whole delta each time (updateTextInController reuses the few deltas it saw).
std::string updateTextInControllerByReading(std::string_view delta, std::string_view text);
// The inserted texts of a list of operations joined, trailing line breaks dropped.
std::string getTextFromControllerFromOperations(const Json& operations);
// "" for none or empty; none when the delta does not read (logged once per label through logCfFailure).
std::optional<std::string> extractStoredDeltaPlainText(const std::optional<std::string>& delta, std::string_view label);
// The style of the last non-blank text run (else of the first); the default style when it cannot be read; none
// for no delta or an empty list.
std::optional<ElementTextStyle> extractTextStyleFromController(const std::optional<std::string>& delta);

}  // namespace veltra::document_manager
