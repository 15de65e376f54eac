#pragma once
// The name by which formulas refer to a static cell, as a selected cell's floating menu shows it: a chip, the name
// (cut at 150 px with its whole text in a tooltip) and an edit button; editing swaps in a name field of at most 75
// characters whose trimmed, non-empty text is handed back.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/platform/async/async.h"

namespace veltra::document_manager::working_area {

inline constexpr int kCellNameMaxLength = 75;

// The cell's reference name; without one (or a blank one) "Text".
std::string staticCellDisplayName(const CellElement& cell, bool portuguese = false);

// A formula cell shows its formula's name instead: "..." while it loads, then the stored name, else the cell's
// plain text, else "Text"; without a formula, "Formula" and no edit button. A rename loads the name again.
struct FormulaCellName {
  std::function<platform::async::Future<std::optional<std::string>>()> load;  // none: no formula linked
};

class StaticCellNameWidget : public Gtk::Box {
 public:
  // `onNameChanged` gets the new name trimmed, only when it is not empty; `validator` may refuse a name.
  StaticCellNameWidget(const CellElement& cell, std::function<void(const std::string&)> onNameChanged,
                     core::NameValidator validator = {}, bool portuguese = false,
                     std::optional<FormulaCellName> formula = std::nullopt);
  ~StaticCellNameWidget() override;

  bool editing() const { return field_ != nullptr; }
  std::string shownName() const { return name_.get_text(); }
  Gtk::Label& nameLabel() { return name_; }
  // The whole name when it is cut; empty otherwise.
  std::string tooltip() const { return name_.get_has_tooltip() ? std::string(name_.get_tooltip_text()) : std::string(); }
  Gtk::Button& editButton() { return edit_; }
  // The glyph of the chip before the name: the floating menu's own for a formula's or a static cell's name.
  const core::IconData& chipIcon() const { return icon_.icon(); }
  // The name field while editing; none otherwise.
  core::EditableNameWidget* nameField() { return field_; }
  void startEditing();

 private:
  void stopEditing(const std::optional<std::string>& name);
  void showName();
  void loadFormulaName();

  std::optional<FormulaCellName> formula_;
  std::string fallback_;
  std::string current_;
  std::function<void(const std::string&)> onNameChanged_;
  core::NameValidator validator_;
  Gtk::Box chip_;
  core::IconLabel icon_;
  Gtk::Box display_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label name_;
  Gtk::Button edit_;
  core::EditableNameWidget* field_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The name of the formula a formula cell is linked to, renamed where it is shown.
class FormulaCellNameWidget : public StaticCellNameWidget {
 public:
  FormulaCellNameWidget(const CellElement& cell, FormulaCellName formula,
                        std::function<void(const std::string&)> onNameChanged, core::NameValidator validator = {},
                        bool portuguese = false)
      : StaticCellNameWidget(cell, std::move(onNameChanged), std::move(validator), portuguese, std::move(formula)) {}
};

}  // namespace veltra::document_manager::working_area
