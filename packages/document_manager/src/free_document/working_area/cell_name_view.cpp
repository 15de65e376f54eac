#include "veltra/document_manager/free_document/working_area/cell_name_view.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <utility>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/document_manager/document/cell_views.h"
#include "veltra/document_manager/free_document/widgets/toolbar/edit_types.h"

namespace veltra::document_manager::working_area {
namespace {

constexpr int kCellNameWidth = 150;
constexpr std::uint32_t kEditNameGlyph = 0xF097;

std::string cellNameTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::string staticCellDisplayName(const CellElement& cell, bool portuguese) {
  if (cell.referenceName && !cellNameTrimmed(*cell.referenceName).empty()) return *cell.referenceName;
  return portuguese ? "Texto" : "Text";
}

StaticCellNameWidget::StaticCellNameWidget(const CellElement& cell, std::function<void(const std::string&)> onNameChanged,
                                       core::NameValidator validator, bool portuguese,
                                       std::optional<FormulaCellName> formula)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), current_(staticCellDisplayName(cell, portuguese)),
      onNameChanged_(std::move(onNameChanged)), validator_(std::move(validator)),
      icon_(editTypeIcon(formula ? EditTypes::formulaCell : EditTypes::staticReferenceName), 20,
            core::mainTheme().colorScheme.primary) {
  formula_ = std::move(formula);
  set_halign(Gtk::ALIGN_START);
  // The row ends with the same 8 px gap that follows the chip.
  set_margin_end(8);
  if (formula_) {
    const std::string text = cellNameTrimmed(storedPlainText(cell.configs.quillController));
    fallback_ = text.empty() ? (portuguese ? "Texto" : "Text") : text;
    current_ = formula_->load ? "..." : (portuguese ? "Fórmula" : "Formula");
  }
  chip_.pack_start(icon_, false, false);
  // The chip keeps its own size in the bar's height.
  chip_.set_valign(Gtk::ALIGN_CENTER);
  chip_.get_style_context()->add_class("cell-name-chip");
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "box.cell-name-chip { background-color: #E5EDF9; border-radius: 4px; padding: 4px; }");
  chip_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  pack_start(chip_, false, false);

  // Set as text, never as markup: a name may hold "<b>" or "&".
  name_.set_text(current_);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.set_single_line_mode(true);
  name_.set_max_width_chars(1);
  name_.set_xalign(0);
  name_.get_style_context()->add_class("body-medium");
  display_.pack_start(name_, false, false);
  // Measured again in the font the bar gives it once styled: measured before, a short name came out cut.
  name_.signal_style_updated().connect([this] { showName(); });
  edit_.add(*Gtk::manage(new core::IconLabel(core::outlinedIcon(kEditNameGlyph), 16)));
  edit_.set_relief(Gtk::RELIEF_NONE);
  edit_.set_tooltip_text(portuguese ? "Editar" : "Edit");
  edit_.signal_clicked().connect([this] { startEditing(); });
  display_.pack_start(edit_, false, false);
  pack_start(display_, false, false);
  showName();
  show_all_children();
  // An unlinked formula cell has no name to edit.
  if (formula_ && !formula_->load) {
    edit_.set_no_show_all(true);
    edit_.hide();
  }
  loadFormulaName();
}

void StaticCellNameWidget::loadFormulaName() {
  if (!formula_ || !formula_->load) return;
  current_ = "...";
  showName();
  std::weak_ptr<bool> alive = alive_;
  [](StaticCellNameWidget* self, std::weak_ptr<bool> alive,
     platform::async::Future<std::optional<std::string>> loading) -> platform::async::Future<void> {
    std::optional<std::string> name;
    try {
      name = co_await loading;
    } catch (const std::exception&) {
      name.reset();  // the fallback name shows; nothing is reported
    }
    if (!alive.lock()) co_return;
    self->current_ = name && !name->empty() ? *name : self->fallback_;
    self->showName();
  }(this, alive, formula_->load()).ignore();
}

StaticCellNameWidget::~StaticCellNameWidget() { alive_.reset(); }

// The name takes at most 150 px, a shorter one only what it needs; a cut one shows its whole text as a tooltip.
void StaticCellNameWidget::showName() {
  name_.set_text(current_);
  int width = 0, height = 0;
  name_.create_pango_layout(current_)->get_pixel_size(width, height);
  name_.set_size_request(std::min(width, kCellNameWidth), -1);
  if (width > kCellNameWidth) name_.set_tooltip_text(current_);
  else name_.set_has_tooltip(false);
}

void StaticCellNameWidget::startEditing() {
  if (field_) return;
  core::EditableNameOptions options;
  options.name = current_;
  options.maxLength = kCellNameMaxLength;
  options.maxWidth = kCellNameWidth;
  options.iconSize = 16;
  options.iconButtonPadding = 4;
  options.validator = validator_;
  auto alive = std::weak_ptr<bool>(alive_);
  // The field is removed after its own handler returns.
  options.onDone = [this, alive](std::optional<std::string> name) {
    Glib::signal_idle().connect_once([this, alive, name] {
      if (alive.lock()) stopEditing(name);
    });
  };
  field_ = Gtk::manage(new core::EditableNameWidget(std::move(options)));
  display_.hide();
  pack_start(*field_, false, false);
  field_->show_all();
  field_->entry().grab_focus();
}

void StaticCellNameWidget::stopEditing(const std::optional<std::string>& name) {
  if (!field_) return;
  remove(*field_);
  field_ = nullptr;
  display_.show();
  if (!name) return;
  const std::string trimmed = cellNameTrimmed(*name);
  if (trimmed.empty()) return;
  current_ = trimmed;
  showName();
  if (onNameChanged_) onNameChanged_(trimmed);
  loadFormulaName();
}

}  // namespace veltra::document_manager::working_area
