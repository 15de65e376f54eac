#pragma once
// The toolbar's text colour and the controls of an element's box: fill colour, border colour and border width.
// The box controls work on several selected elements at once.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <vector>

#include "veltra/core/shared/widgets/color_button.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"

namespace veltra::document_manager {

// The event a box change sends: for several selected elements one for all of them, else one for the element
// (`elementId`, or the one being formatted when none). `fill` sends nothing without an element when fewer than two
// are selected.
enum class BoxProperty { fill, borderColor, borderWidth };
std::shared_ptr<const TemplateFormatEvent> boxChangeEvent(BoxProperty property, Color colour, double width,
                                                          std::optional<Tsid> elementId,
                                                          const std::optional<std::vector<Tsid>>& selectedIds);

inline constexpr std::array<double, 8> kBorderWidths{1, 2, 3, 4, 8, 12, 14, 24};

class TextColorWidget : public Gtk::Box {
 public:
  TextColorWidget(SendToEditor send, std::shared_ptr<const core::CoreLocalizations> texts);
  void update(const TextControlInputs& inputs);
  core::ColorButton& button() { return button_; }
  // What a picked colour does: formats the (whole, where the rules say) selection and sends the change. A
  // cancelled pop-up leaves the text as it was: backing out takes no colour away.
  void apply(Color colour);

 private:
  SendToEditor send_;
  TextControlInputs inputs_;
  core::ColorButton button_;
};

class BoxColorButton : public Gtk::Box {
 public:
  BoxColorButton(BoxProperty property, SendToEditor send, std::shared_ptr<const core::CoreLocalizations> texts);
  void update(std::optional<Color> colour, std::optional<Tsid> elementId, std::optional<std::vector<Tsid>> selectedIds,
              bool portuguese);
  core::ColorButton& button() { return button_; }

 private:
  BoxProperty property_;
  SendToEditor send_;
  std::optional<Tsid> elementId_;
  std::optional<std::vector<Tsid>> ids_;
  core::ColorButton button_;
};

class BorderWidthButton : public ToolbarMenuButton {
 public:
  explicit BorderWidthButton(SendToEditor send);
  void update(std::optional<double> width, std::optional<Tsid> elementId, std::optional<std::vector<Tsid>> selectedIds,
              bool portuguese);
  Gtk::Button* row(double width);
  void choose(double width);
  std::optional<double> value() const { return value_; }

 private:
  SendToEditor send_;
  std::optional<double> given_;
  std::optional<double> value_;
  std::optional<Tsid> elementId_;
  std::optional<std::vector<Tsid>> ids_;
  std::vector<std::pair<double, Gtk::Button*>> rows_;
};

}  // namespace veltra::document_manager
