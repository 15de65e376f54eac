#pragma once
// The toolbar's grid menu: the grid switch, three predefined spacings or one typed in the document's unit, and the
// guidelines switch. Millimetres exist only here, for display and typing; the editor gets logical pixels.

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/models/grid_spacing.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"

namespace veltra::document_manager {

inline constexpr double kLogicalPxPerMm = 3.7795275591;
std::optional<double> mmToLogicalPx(std::optional<double> mm);
// Rounded to the nearest whole millimetre, halves away from zero.
long long logicalPxToMmInteger(double px);

// What the menu shows and sends, apart from its widgets.
class GridControlModel {
 public:
  GridControlModel(bool gridEnabled, double spacing, bool guidelinesEnabled, persistence::Units unit);

  // The toolbar's values of a new build; the field keeps its text.
  void setInputs(bool gridEnabled, double spacing, bool guidelinesEnabled);

  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  persistence::Units unit() const { return unit_; }
  const std::string& fieldText() const { return fieldText_; }
  void setFieldText(std::string text) { fieldText_ = std::move(text); }
  bool gridEnabled() const { return gridEnabled_; }
  bool guidelinesEnabled() const { return guidelinesEnabled_; }
  bool predefined() const { return predefined_; }
  bool selected(GridSpacing spacing) const;
  // The "Customized" row: the grid on and a spacing of the user's own.
  bool showsCustomized() const { return gridEnabled_ && !predefined_; }
  std::string unitName() const;
  std::string supportingText(bool portuguese) const;

  // A whole number below the minimum becomes the minimum.
  void unfocus();
  std::shared_ptr<const TemplateFormatEvent> choose(GridSpacing spacing);
  // Sends the typed spacing when it differs from the one in force, both read in the display unit.
  std::shared_ptr<const TemplateFormatEvent> menuClosed();
  std::shared_ptr<const TemplateFormatEvent> toggleGrid();
  std::shared_ptr<const TemplateFormatEvent> toggleGuidelines();

 private:
  long long inDisplayUnit(double px) const;
  std::optional<int> fieldSpacingPx() const;

  persistence::Units unit_;
  int minimum_ = 0;
  int maximum_ = 0;
  std::string fieldText_;
  bool gridEnabled_;
  double spacing_;
  bool guidelinesEnabled_;
  bool predefined_;
};

class GridButton : public ToolbarMenuButton {
 public:
  GridButton(SendToEditor send, bool gridEnabled, double spacing, bool guidelinesEnabled, persistence::Units unit);
  void update(bool gridEnabled, double spacing, bool guidelinesEnabled, bool portuguese);

  GridControlModel& model() { return model_; }
  Gtk::CheckButton& gridSwitch() { return grid_; }
  Gtk::CheckButton& guidelinesSwitch() { return guidelines_; }
  Gtk::Button* spacingRow(GridSpacing spacing);
  Gtk::Entry& field() { return field_; }
  Gtk::Expander& customize() { return customize_; }
  Gtk::Widget& customizedRow() { return customized_; }

 private:
  void fill();
  void sendIf(std::shared_ptr<const TemplateFormatEvent> event);

  SendToEditor send_;
  GridControlModel model_;
  bool portuguese_ = false;
  bool filling_ = false;
  Gtk::Label header_;
  Gtk::CheckButton grid_;
  std::array<Gtk::Button*, 3> rows_{};
  std::array<Gtk::Label*, 3> rowValues_{};
  std::array<Gtk::Label*, 3> rowTitles_{};
  Gtk::Box customized_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label customizedTitle_, customizedValue_;
  Gtk::Expander customize_;
  Gtk::Box fieldBox_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label fieldLabel_;
  Gtk::Entry field_;
  Gtk::Label supporting_;
  Gtk::CheckButton guidelines_;
};

}  // namespace veltra::document_manager
