#pragma once

// The rich-text controller of document text boxes and cells: it runs the plain text an edit would produce through
// the cell type's input formatters and refuses or trims the edit when they object, and gives newly typed text the
// style the caret last had.

#include <functional>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/utils/text_input_formatters.h"
#include "veltra/platform/ui/rich_text_controller.h"

namespace veltra::document_manager {

// What a cell of the type accepts: digits for numbers, decimal digits for decimal numbers, anything otherwise.
TextInputFormatters inputFormattersFor(CellType type);

class FilteredQuillController : public platform::ui::rich_text::RichTextController {
 public:
  // The document starts as one empty left-aligned line.
  explicit FilteredQuillController(TextInputFormatters inputFormatters = {}, bool readOnly = false);

  const TextInputFormatters& inputFormatters() const { return inputFormatters_; }
  void updateInputFormatters(TextInputFormatters formatters);

  // The style at the caret when the selection last changed, as attribute key to value; the owning text box sets
  // it, and every non-empty text inserted takes it.
  platform::ui::rich_text::Attributes lastStyleAttributes = platform::ui::rich_text::Attributes::object();
  // Told when an edit is refused because the stored text would pass kMaxStoredTextBytes; the box shows why.
  std::function<void()> onTextTooLong;

  void replaceText(std::size_t index, std::size_t length, const platform::ui::rich_text::InsertData& data,
                   std::optional<platform::ui::rich_text::TextSelection> selection = std::nullopt) override;
  void formatText(std::size_t index, std::size_t length, const std::string& key,
                  const nlohmann::ordered_json& value) override;

 private:
  bool wouldPassStoredBound(const platform::ui::rich_text::InsertData& data, std::size_t length) const;
  std::string formatted(const std::string& current, const std::string& text) const;
  TextInputFormatters inputFormatters_;
};

}  // namespace veltra::document_manager
