#pragma once
// What the toolbar's text controls share: the value they show for the selection of the box being edited, the
// selection a change formats, the style a change starts from, and the editor event that carries it. An empty text
// box changes only its stored style; anything else formats the rich text and stores text and style together.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/utils/filtered_quill_controller.h"

namespace veltra::document_manager {

namespace rich_text = platform::ui::rich_text;

// No characters once trailing line breaks are dropped.
bool isControllerEmpty(const rich_text::RichTextController& controller);

// The attributes of every text run the selection covers, in document order (an object each, maybe empty).
std::vector<rich_text::Attributes> selectionRunStyles(const rich_text::RichTextController& controller);
// The style text typed at the caret takes: the text's own, overlaid by the toggles pending for the next characters.
rich_text::Attributes caretStyle(const FilteredQuillController& controller);
// The value a control shows: for a range, that of the run the selection begins in; for a caret, the caret style.
// None when the key is unset there.
std::optional<nlohmann::ordered_json> attributeAtSelection(const FilteredQuillController& controller,
                                                           const std::string& key);
// The alignment of the lines the selection covers when they all share one, else none.
std::optional<std::string> alignAtSelection(const rich_text::RichTextController& controller);

// Sets the attribute over the selection (null removes it). "align" goes to every line the selection touches; a
// caret keeps character attributes pending for the text typed next.
void formatSelection(FilteredQuillController& controller, const std::string& key, const nlohmann::ordered_json& value);

// Whether a change formats the element's whole text: bound, referencing and reference cells, tables, a plain cell
// with its caret at the start of its text, or when the toolbar asks for it.
bool selectsWholeText(const TemplateElement* element, const rich_text::RichTextController& controller,
                      bool selectWholeText);
void selectAllTextForFormatting(const TemplateElement* element, rich_text::RichTextController& controller,
                                bool selectWholeText);

// The configs' text style, else the element's own, else the default one.
ElementTextStyle baseTextStyle(const TemplateElement* element, const std::optional<GeneralConfigs>& configs);
// The base style with the field of one attribute replaced ("size" from its decimal text; a null flag is false,
// a null colour unset).
ElementTextStyle styleWithAttribute(ElementTextStyle base, const std::string& key, const nlohmann::ordered_json& value);

// How one control sends its change.
struct TextControlRules {
  bool emptyBoxPath = true;    // an empty cell changes only its stored style
  bool giveElementId = true;   // the selection path names the element
  enum class WithoutElement { ignore, formatOnly, send } withoutElement = WithoutElement::ignore;
  // An empty cell with no stored style of its own formats its caret too, so the next typed text takes the change.
  bool formatsUnstyledEmptyBox = false;
};
TextControlRules fontSizeRules();
TextControlRules fontFamilyRules();
TextControlRules attributeToggleRules();
TextControlRules textColorRules();
TextControlRules alignmentRules();

struct TextFormatInput {
  FilteredQuillController* controller = nullptr;  // the working controller, its selection already chosen
  TemplateElementPtr element;                     // none without an element being formatted
  std::optional<GeneralConfigs> configs;
};

// Applies the attribute as the rules say and gives the event to send, or none.
std::shared_ptr<const TemplateFormatEvent> applyTextAttribute(const TextFormatInput& input, const TextControlRules& rules,
                                                              const std::string& key,
                                                              const nlohmann::ordered_json& value);

}  // namespace veltra::document_manager

namespace veltra::document_manager {

inline constexpr int kMinFontSize = 8;
inline constexpr int kMaxFontSize = 70;
inline constexpr int kDefaultFontSize = 12;

// A stored "size" as a whole number: integers as they are, reals rounded, decimal text parsed; else 12.
int fontSizeValue(const std::optional<nlohmann::ordered_json>& size);
// The size the toolbar shows: an empty box's stored style, else the size at the selection.
int shownFontSize(const FilteredQuillController& controller, const TemplateElement* element,
                  const std::optional<GeneralConfigs>& configs);
// Whether a toggle shows on: an empty box's stored style when it has one, else the attribute at the selection.
bool shownToggle(const FilteredQuillController& controller, const std::optional<GeneralConfigs>& configs,
                 const std::string& key);

}  // namespace veltra::document_manager
