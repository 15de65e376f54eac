#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_box_controls.h"

#include <cmath>

#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::ui::connectHandler;

const char* tbcText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

// A damaged stored colour shows as none rather than failing the toolbar.
std::optional<Color> tbcColour(const std::string& hex) {
  try {
    return colorFromHex(hex);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

constexpr std::uint32_t kTextColorGlyph = 0xE23C;
constexpr std::uint32_t kFillGlyph = 0xE23A;
constexpr std::uint32_t kBorderColorGlyph = 0xE22B;
constexpr std::uint32_t kBorderWidthGlyph = 0xE91A;

}  // namespace

std::shared_ptr<const TemplateFormatEvent> boxChangeEvent(BoxProperty property, Color colour, double width,
                                                          std::optional<Tsid> elementId,
                                                          const std::optional<std::vector<Tsid>>& selectedIds) {
  const bool several = selectedIds && selectedIds->size() >= 2;
  // The fill of the element being formatted wins over the selection; the border goes to all selected.
  if (several && !(property == BoxProperty::fill && elementId)) {
    MultipleFormattingChange change;
    change.elementIds = *selectedIds;
    if (property == BoxProperty::fill) change.backgroundColor = colour;
    if (property == BoxProperty::borderColor) change.borderColor = colour;
    if (property == BoxProperty::borderWidth) change.borderWidth = width;
    return std::make_shared<const UpdateMultipleFormattingConfigs>(std::move(change));
  }
  FormattingChange change;
  switch (property) {
    case BoxProperty::fill:
      if (!elementId) return nullptr;
      change.elementId = elementId;
      change.backgroundColor = colour;
      break;
    case BoxProperty::borderColor: change.borderColor = colour; break;
    case BoxProperty::borderWidth:
      change.elementId = elementId;
      change.borderWidth = width;
      break;
  }
  return std::make_shared<const UpdateFormattingConfigs>(std::move(change));
}

// ---- text colour ----

TextColorWidget::TextColorWidget(SendToEditor send, std::shared_ptr<const core::CoreLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), send_(std::move(send)),
      button_(std::nullopt, [this](Color c) { apply(c); }, kTextColorGlyph, "Text color", std::move(texts)) {
  button_.set_name("dm_toolbar_text_color");
  button_.reportEveryPick(true);
  toolbarButtonStyle(button_);
  pack_start(button_, Gtk::PACK_SHRINK);
}

void TextColorWidget::update(const TextControlInputs& inputs) {
  inputs_ = inputs;
  button_.set_tooltip_text(tbcText(inputs.portuguese, "Text color", "Cor do texto"));
  set_sensitive(!inputs.showDisabledColor);
  std::optional<Color> shown;
  if (inputs.controller) {
    auto colour = attributeAtSelection(*inputs.controller, "color");
    if (colour && colour->is_string()) {
      shown = tbcColour(colour->get<std::string>());
    } else if (inputs.element && isControllerEmpty(*inputs.controller) && inputs.configs && inputs.configs->textStyle &&
               inputs.configs->textStyle->colorHex) {
      shown = tbcColour(*inputs.configs->textStyle->colorHex);
    }
  }
  button_.setColor(shown);
}

// Only a picked colour reaches here: closing the picker without one leaves the text's colour as it was, rather than
// taking away a colour the user never asked to remove.
void TextColorWidget::apply(Color colour) {
  if (!inputs_.controller) return;
  selectAllTextForFormatting(inputs_.element.get(), *inputs_.controller, inputs_.selectWholeText);
  TextFormatInput input{inputs_.controller.get(), inputs_.element, inputs_.configs};
  auto event = applyTextAttribute(input, textColorRules(), "color", "#" + colorToHex(colour));
  if (event && send_) send_(std::move(event));
}

// ---- fill and border colour ----

BoxColorButton::BoxColorButton(BoxProperty property, SendToEditor send, std::shared_ptr<const core::CoreLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), property_(property), send_(std::move(send)),
      button_(
          std::nullopt,
          [this](Color c) {
            if (auto event = boxChangeEvent(property_, c, 0, elementId_, ids_); event && send_) send_(std::move(event));
          },
          property == BoxProperty::fill ? kFillGlyph : kBorderColorGlyph,
          property == BoxProperty::fill ? "Fill color" : "Border color", std::move(texts)) {
  button_.set_name(property == BoxProperty::fill ? "dm_toolbar_fill_color" : "dm_toolbar_border_color");
  toolbarButtonStyle(button_);
  pack_start(button_, Gtk::PACK_SHRINK);
}

void BoxColorButton::update(std::optional<Color> colour, std::optional<Tsid> elementId,
                            std::optional<std::vector<Tsid>> selectedIds, bool portuguese) {
  elementId_ = elementId;
  ids_ = std::move(selectedIds);
  button_.set_tooltip_text(property_ == BoxProperty::fill ? tbcText(portuguese, "Fill color", "Cor de preenchimento")
                                                          : tbcText(portuguese, "Border color", "Cor do limite"));
  button_.setColor(colour);
}

// ---- border width ----

BorderWidthButton::BorderWidthButton(SendToEditor send)
    : ToolbarMenuButton("dm_toolbar_border_width"), send_(std::move(send)) {
  face().pack_start(*Gtk::manage(new core::IconLabel(kBorderWidthGlyph, 22)), Gtk::PACK_SHRINK);
  menu().set_orientation(Gtk::ORIENTATION_VERTICAL);
  for (double w : kBorderWidths) {
    auto* b = Gtk::manage(new Gtk::Button(std::to_string(static_cast<long long>(std::lround(w))) + " px"));
    b->set_name("dm_toolbar_border_width_" + std::to_string(static_cast<long long>(std::lround(w))));
    toolbarButtonStyle(*b);
    connectHandler(b->signal_clicked(), [this, w] { choose(w); });
    menu().pack_start(*b, Gtk::PACK_SHRINK);
    rows_.emplace_back(w, b);
  }
}

void BorderWidthButton::update(std::optional<double> width, std::optional<Tsid> elementId,
                               std::optional<std::vector<Tsid>> selectedIds, bool portuguese) {
  if (width != given_) {
    given_ = width;
    value_ = width;
  }
  elementId_ = elementId;
  ids_ = std::move(selectedIds);
  button().set_tooltip_text(tbcText(portuguese, "Border Width", "Espessura do limite"));
  for (auto& [w, b] : rows_) setToolbarButtonSelected(*b, value_ && *value_ == w);
}

Gtk::Button* BorderWidthButton::row(double width) {
  for (auto& [w, b] : rows_)
    if (w == width) return b;
  return nullptr;
}

void BorderWidthButton::choose(double width) {
  close();
  value_ = width;
  for (auto& [w, b] : rows_) setToolbarButtonSelected(*b, w == width);
  if (auto event = boxChangeEvent(BoxProperty::borderWidth, Color(), width, elementId_, ids_); event && send_)
    send_(std::move(event));
}

}  // namespace veltra::document_manager
