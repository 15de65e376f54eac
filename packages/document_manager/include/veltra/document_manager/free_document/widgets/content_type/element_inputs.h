#pragma once
// Small inputs placed around a selected element: the row height of a table, the content type a static cell
// declares (with the decimal places of a decimal), the question asked before a new type clears a value, and the
// choice of labels on top of a field or at its side. None stores anything: each reports to its owner.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/radiobutton.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/document/panel_inputs.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/persistence/models/documents/pages.h"
#include "veltra/platform/async/future.h"

namespace veltra::core {
class IconLabel;
}

namespace veltra::document_manager {

// ---- row height ----

struct RowHeightLimits {
  int minValue;
  int maxValue;
};
// 30 to 500 px; in millimetres those bounds over 3.7795275591, cut toward zero (7 to 132).
RowHeightLimits rowHeightLimits(persistence::Units unit);

class RowHeight : public Gtk::Box {
 public:
  RowHeight(int height, persistence::Units unit, std::function<void(int)> onChanged,
            std::optional<std::string> label = std::nullopt, bool portuguese = false);
  void setHeight(int height) { field_.setValue(height); }
  SizeDefinition& field() { return field_; }

 private:
  Gtk::Label label_;
  SizeDefinition field_;
};

// ---- content type ----

// The types a static cell may declare, in menu order; none is "Automatic".
const std::array<std::optional<CellType>, 6>& contentTypeOptions();
// "content_type_option_" and the type's name ("automatic" for none).
std::string contentTypeOptionKey(std::optional<CellType> type);
// The localised column-type name of a declarable type; "Automatic" / "Automático" for none. Throws
// std::logic_error for a type that cannot be declared.
std::string contentTypeLabel(std::optional<CellType> type, bool portuguese);

// The text the decimal-places field shows for a new cell: its stored places, empty when it declares none.
std::string storedDecimalPlacesText(const CellElement& cell);
// What a refresh of the field does: the stored text when the cell changed, or when the same cell's stored text
// differs while the field is not being typed in; none leaves the field alone.
std::optional<std::string> decimalPlacesRefresh(std::optional<Tsid> previousCell, const CellElement& cell, bool focused,
                                                const std::string& currentText);
// What a change of the field reports: the number, none for an empty field.
std::optional<std::int64_t> decimalPlacesReported(const std::string& text);

class DecimalPlacesField : public Gtk::Box {
 public:
  DecimalPlacesField(const CellElement& cell, std::function<void(std::optional<std::int64_t>)> onChanged,
                     bool portuguese);
  void update(const CellElement& cell);
  Gtk::Entry& entry() { return entry_; }

 private:
  void showText(const std::string& text);
  std::function<void(std::optional<std::int64_t>)> onChanged_;
  std::optional<Tsid> cellId_;
  bool focused_ = false;
  bool showing_ = false;
  Gtk::Label label_, supporting_;
  Gtk::Entry entry_;
};

class ContentTypeManageButton : public Gtk::Box {
 public:
  ContentTypeManageButton(const CellElement& cell, std::function<void(std::optional<CellType>)> onSelected,
                          std::function<void(std::optional<std::int64_t>)> onDecimalPlaces, bool portuguese = false);
  ~ContentTypeManageButton() override;
  // The owner's new inputs: another cell, or the same one after a change.
  void update(const CellElement& cell);

  Gtk::Button& button() { return button_; }
  Gtk::Popover& popover() { return popover_; }
  bool open() const { return popover_.get_visible(); }
  Gtk::Button* option(std::optional<CellType> type);
  DecimalPlacesField* decimalPlaces() { return decimals_.get(); }
  void toggle();

 private:
  void fill();
  std::shared_ptr<const CellElement> cell_;
  std::function<void(std::optional<CellType>)> onSelected_;
  std::function<void(std::optional<std::int64_t>)> onDecimalPlaces_;
  bool portuguese_;
  Gtk::Button button_;
  Gtk::Popover popover_;
  Gtk::Box menu_{Gtk::ORIENTATION_VERTICAL, 2};
  std::vector<std::pair<std::optional<CellType>, Gtk::Button*>> options_;
  std::vector<core::IconLabel*> ticks_;
  std::unique_ptr<DecimalPlacesField> decimals_;
};

// The confirmation message for a type: "The current value cannot be converted to " ... ". Clear the value and
// change the type?".
std::string contentTypeClearMessage(CellType type, bool portuguese);
// True only when the user pressed "Proceed"; false at once when the context is no longer on screen.
platform::async::Future<bool> showContentTypeClearConfirmation(Gtk::Widget& context, CellType type, bool portuguese);

// ---- label position ----

class PositionWidget : public Gtk::Box {
 public:
  PositionWidget(persistence::HeaderPosition position, std::function<void(persistence::HeaderPosition)> onChanged,
                 bool portuguese = false);
  // The owner's rebuild shows its value again.
  void update(persistence::HeaderPosition position);
  Gtk::RadioButton& top() { return top_; }
  Gtk::RadioButton& side() { return side_; }
  persistence::HeaderPosition ticked() const;

 private:
  std::function<void(persistence::HeaderPosition)> onChanged_;
  bool filling_ = false;
  Gtk::RadioButton::Group group_;
  Gtk::RadioButton top_, side_;
};

}  // namespace veltra::document_manager
