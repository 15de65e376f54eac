#include "veltra/document_manager/free_document/widgets/toolbar/grid_button.h"

#include <gtkmm/separator.h>

#include <algorithm>
#include <cmath>

#include "veltra/document_manager/free_document/bloc/template_format_arrangement_events.h"
#include "veltra/document_manager/free_document/widgets/toolbar/limit_range_formatter.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::ui::connectHandler;

constexpr std::array<GridSpacing, 3> kGbSpacings{GridSpacing::small, GridSpacing::medium, GridSpacing::large};

const char* gbText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

const char* gbSpacingLabel(GridSpacing s, bool pt) {
  switch (s) {
    case GridSpacing::small: return gbText(pt, "Small", "Pequena");
    case GridSpacing::medium: return gbText(pt, "Medium", "Média");
    case GridSpacing::large: return gbText(pt, "Large", "Grande");
  }
  return "";
}

}  // namespace

std::optional<double> mmToLogicalPx(std::optional<double> mm) {
  if (!mm) return std::nullopt;
  return *mm * kLogicalPxPerMm;
}

long long logicalPxToMmInteger(double px) { return std::llround(px / kLogicalPxPerMm); }

GridControlModel::GridControlModel(bool gridEnabled, double spacing, bool guidelinesEnabled, persistence::Units unit)
    : unit_(unit), gridEnabled_(gridEnabled), spacing_(spacing), guidelinesEnabled_(guidelinesEnabled),
      predefined_(isPredefinedGridSpacing(spacing)) {
  minimum_ = unit == persistence::Units::mm ? 1 : 4;
  maximum_ = static_cast<int>(gridSpacingValueToCompare(GridSpacing::large, unit));
  fieldText_ = std::to_string(inDisplayUnit(spacing));
}

void GridControlModel::setInputs(bool gridEnabled, double spacing, bool guidelinesEnabled) {
  if (spacing != spacing_) predefined_ = isPredefinedGridSpacing(spacing);
  gridEnabled_ = gridEnabled;
  spacing_ = spacing;
  guidelinesEnabled_ = guidelinesEnabled;
}

long long GridControlModel::inDisplayUnit(double px) const {
  return unit_ == persistence::Units::mm ? logicalPxToMmInteger(px) : std::llround(px);
}

bool GridControlModel::selected(GridSpacing spacing) const { return spacing_ == gridSpacingValue(spacing); }

std::string GridControlModel::unitName() const { return unit_ == persistence::Units::mm ? "mm" : "px"; }

std::string GridControlModel::supportingText(bool pt) const {
  return std::string("*") + gbText(pt, "Values between ", "Valores entre ") + std::to_string(minimum_) +
         gbText(pt, " and ", " e ") + std::to_string(maximum_) + " " + unitName();
}

void GridControlModel::unfocus() {
  auto n = decimalInteger(fieldText_);
  if (n && *n < minimum_) fieldText_ = std::to_string(minimum_);
}

std::optional<int> GridControlModel::fieldSpacingPx() const {
  auto n = decimalInteger(fieldText_);
  if (!n) return std::nullopt;
  const double shown = static_cast<double>(std::clamp<long long>(*n, minimum_, maximum_));
  const double px = unit_ == persistence::Units::mm ? shown * kLogicalPxPerMm : shown;
  return static_cast<int>(std::lround(px));
}

std::shared_ptr<const TemplateFormatEvent> GridControlModel::choose(GridSpacing spacing) {
  const double px = gridSpacingValue(spacing);
  fieldText_ = std::to_string(inDisplayUnit(px));
  predefined_ = isPredefinedGridSpacing(px);
  return std::make_shared<const UpdateGrid>(std::nullopt, fieldSpacingPx());
}

std::shared_ptr<const TemplateFormatEvent> GridControlModel::menuClosed() {
  auto n = decimalInteger(fieldText_);
  // Both sides in the unit the field is typed in.
  if (!n || *n == inDisplayUnit(spacing_)) return nullptr;
  if (*n < minimum_) fieldText_ = std::to_string(minimum_);
  return std::make_shared<const UpdateGrid>(std::nullopt, fieldSpacingPx());
}

std::shared_ptr<const TemplateFormatEvent> GridControlModel::toggleGrid() {
  return std::make_shared<const UpdateGrid>(true, fieldSpacingPx());
}

std::shared_ptr<const TemplateFormatEvent> GridControlModel::toggleGuidelines() {
  return std::make_shared<const ToggleGuidelines>();
}

// ---- the menu ----

GridButton::GridButton(SendToEditor send, bool gridEnabled, double spacing, bool guidelinesEnabled,
                       persistence::Units unit)
    : ToolbarMenuButton("dm_toolbar_grid"), send_(std::move(send)), model_(gridEnabled, spacing, guidelinesEnabled, unit) {
  face().pack_start(*Gtk::manage(new core::IconLabel(0xF016, 22)), Gtk::PACK_SHRINK);
  auto& m = menu();
  m.set_orientation(Gtk::ORIENTATION_VERTICAL);
  m.set_size_request(200, -1);
  header_.set_xalign(0);
  m.pack_start(header_, Gtk::PACK_SHRINK);
  m.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  grid_.set_name("dm_toolbar_grid_switch");
  m.pack_start(grid_, Gtk::PACK_SHRINK);
  for (std::size_t i = 0; i < kGbSpacings.size(); ++i) {
    auto* row = Gtk::manage(new Gtk::Button());
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    rowTitles_[i] = Gtk::manage(new Gtk::Label());
    rowValues_[i] = Gtk::manage(new Gtk::Label());
    line->pack_start(*rowTitles_[i], Gtk::PACK_SHRINK);
    line->pack_end(*rowValues_[i], Gtk::PACK_SHRINK);
    row->add(*line);
    row->set_name(std::string("dm_toolbar_grid_") + (i == 0 ? "small" : i == 1 ? "medium" : "large"));
    toolbarButtonStyle(*row);
    const auto spacing = kGbSpacings[i];
    connectHandler(row->signal_clicked(), [this, spacing] {
      auto event = model_.choose(spacing);
      field_.set_text(model_.fieldText());
      close();
      sendIf(std::move(event));
    });
    rows_[i] = row;
    m.pack_start(*row, Gtk::PACK_SHRINK);
  }
  customized_.pack_start(customizedTitle_, Gtk::PACK_SHRINK);
  customized_.pack_end(customizedValue_, Gtk::PACK_SHRINK);
  customizedTitle_.show();
  customizedValue_.show();
  customized_.set_no_show_all(true);
  m.pack_start(customized_, Gtk::PACK_SHRINK);
  fieldLabel_.set_xalign(0);
  field_.set_name("dm_toolbar_grid_field");
  field_.set_text(model_.fieldText());
  attachLimitRange(field_, model_.maximum());
  supporting_.set_xalign(0);
  fieldBox_.pack_start(fieldLabel_, Gtk::PACK_SHRINK);
  fieldBox_.pack_start(field_, Gtk::PACK_SHRINK);
  fieldBox_.pack_start(supporting_, Gtk::PACK_SHRINK);
  fieldLabel_.show();
  field_.show();
  supporting_.show();
  fieldBox_.set_no_show_all(true);
  customize_.add(fieldBox_);
  customize_.set_name("dm_toolbar_grid_customize");
  m.pack_start(customize_, Gtk::PACK_SHRINK);
  m.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  guidelines_.set_name("dm_toolbar_guidelines_switch");
  m.pack_start(guidelines_, Gtk::PACK_SHRINK);

  connectHandler(field_.signal_changed(), [this] {
    if (!filling_) model_.setFieldText(field_.get_text());
  });
  connectHandler(field_.signal_focus_out_event(), [this](GdkEventFocus*) {
    model_.unfocus();
    if (field_.get_text() != model_.fieldText()) field_.set_text(model_.fieldText());
    return false;
  });
  connectHandler(grid_.signal_toggled(), [this] {
    if (!filling_) sendIf(model_.toggleGrid());
  });
  connectHandler(guidelines_.signal_toggled(), [this] {
    if (filling_) return;
    close();
    sendIf(model_.toggleGuidelines());
  });
  connectHandler(popover().signal_closed(), [this] {
    model_.setFieldText(field_.get_text());
    auto event = model_.menuClosed();
    if (field_.get_text() != model_.fieldText()) field_.set_text(model_.fieldText());
    sendIf(std::move(event));
  });
  fill();
}

void GridButton::sendIf(std::shared_ptr<const TemplateFormatEvent> event) {
  if (event && send_) send_(std::move(event));
}

void GridButton::update(bool gridEnabled, double spacing, bool guidelinesEnabled, bool portuguese) {
  model_.setInputs(gridEnabled, spacing, guidelinesEnabled);
  portuguese_ = portuguese;
  fill();
}

Gtk::Button* GridButton::spacingRow(GridSpacing spacing) {
  for (std::size_t i = 0; i < kGbSpacings.size(); ++i)
    if (kGbSpacings[i] == spacing) return rows_[i];
  return nullptr;
}

void GridButton::fill() {
  filling_ = true;
  const bool pt = portuguese_;
  button().set_tooltip_text(gbText(pt, "Grid and guidelines", "Grelha e linhas de orientação"));
  showToolbarMenuHeader(header_, std::string(gbText(pt, "Grid", "Grelha")) + " & " + gbText(pt, "Guidelines", "Guias"));
  grid_.set_label(gbText(pt, "Grid", "Grelha"));
  grid_.set_active(model_.gridEnabled());
  guidelines_.set_label(gbText(pt, "Guidelines", "Guias"));
  guidelines_.set_active(model_.guidelinesEnabled());
  for (std::size_t i = 0; i < kGbSpacings.size(); ++i) {
    rowTitles_[i]->set_text(gbSpacingLabel(kGbSpacings[i], pt));
    rowValues_[i]->set_text(gridSpacingStringValue(kGbSpacings[i], model_.unit()));
    rows_[i]->set_sensitive(model_.gridEnabled());
    setToolbarButtonSelected(*rows_[i], model_.selected(kGbSpacings[i]));
  }
  customizedTitle_.set_text(gbText(pt, "Customized", "Personalizado"));
  customizedValue_.set_text(model_.fieldText() + " " + model_.unitName());
  customized_.set_visible(model_.showsCustomized());
  customize_.set_label(gbText(pt, "Customize", "Personalizar"));
  // The submenu is empty while the grid is off.
  fieldBox_.set_visible(model_.gridEnabled());
  fieldLabel_.set_text(std::string(gbText(pt, "Spacing", "Espaçamento")) + "*");
  supporting_.set_text(model_.supportingText(pt));
  filling_ = false;
}

}  // namespace veltra::document_manager
