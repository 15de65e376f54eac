#include "veltra/document_manager/free_document/widgets/content_type/element_inputs.h"

#include <gtkmm/separator.h>

#include <cmath>
#include <stdexcept>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/widgets/toolbar/edit_types.h"
#include "veltra/document_manager/free_document/widgets/toolbar/limit_range_formatter.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::async::Future;
using platform::ui::connectHandler;

constexpr double kEiPxPerMm = 3.7795275591;
constexpr int kEiMinRowPx = 30;
constexpr int kEiMaxRowPx = 500;
constexpr int kEiMaxDecimalPlaces = 20;

const char* eiText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

persistence::ColumnType eiColumnType(CellType type) {
  switch (type) {
    case CellType::text: return persistence::ColumnType::text;
    case CellType::number: return persistence::ColumnType::number;
    case CellType::decimalNumber: return persistence::ColumnType::decimalNumber;
    case CellType::date: return persistence::ColumnType::date;
    case CellType::dateTime: return persistence::ColumnType::dateTime;
    default: break;
  }
  throw std::logic_error("contentTypeLabel: " + std::string(cellTypeName(type)) + " cannot be declared");
}

}  // namespace

// ---- row height ----

RowHeightLimits rowHeightLimits(persistence::Units unit) {
  if (unit == persistence::Units::mm) {
    static const RowHeightLimits mm{static_cast<int>(std::trunc(kEiMinRowPx / kEiPxPerMm)),
                                    static_cast<int>(std::trunc(kEiMaxRowPx / kEiPxPerMm))};
    return mm;
  }
  return {kEiMinRowPx, kEiMaxRowPx};
}

RowHeight::RowHeight(int height, persistence::Units unit, std::function<void(int)> onChanged,
                     std::optional<std::string> label, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      field_(height, unit, std::move(onChanged), rowHeightLimits(unit).minValue, rowHeightLimits(unit).maxValue,
             "dm_table_row_height", portuguese ? "pt" : "en") {
  label_.set_text(label ? *label : eiText(portuguese, "Row heights", "Altura das linhas"));
  label_.set_xalign(0);
  label_.get_style_context()->add_class("label-medium");
  field_.set_size_request(86, -1);
  pack_start(label_, true, true);
  pack_end(field_, Gtk::PACK_SHRINK);
}

// ---- content type ----

const std::array<std::optional<CellType>, 6>& contentTypeOptions() {
  static const std::array<std::optional<CellType>, 6> options{
      std::nullopt,   CellType::text, CellType::number, CellType::decimalNumber, CellType::date,
      CellType::dateTime};
  return options;
}

std::string contentTypeOptionKey(std::optional<CellType> type) {
  return std::string("content_type_option_") + (type ? std::string(cellTypeName(*type)) : "automatic");
}

std::string contentTypeLabel(std::optional<CellType> type, bool portuguese) {
  if (!type) return eiText(portuguese, "Automatic", "Automático");
  return persistence::typeName(eiColumnType(*type), portuguese ? "pt" : "en");
}

std::string storedDecimalPlacesText(const CellElement& cell) {
  auto places = declaredDecimalPlacesFrom(cell.metadata);
  return places ? std::to_string(*places) : std::string();
}

std::optional<std::string> decimalPlacesRefresh(std::optional<Tsid> previousCell, const CellElement& cell,
                                                bool focused, const std::string& currentText) {
  const auto stored = storedDecimalPlacesText(cell);
  if (previousCell != cell.id) return stored;
  if (focused || currentText == stored) return std::nullopt;
  return stored;
}

std::optional<std::int64_t> decimalPlacesReported(const std::string& text) {
  auto n = decimalInteger(text);
  if (!n) return std::nullopt;
  return std::min<long long>(*n, kEiMaxDecimalPlaces);
}

DecimalPlacesField::DecimalPlacesField(const CellElement& cell,
                                       std::function<void(std::optional<std::int64_t>)> onChanged, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), onChanged_(std::move(onChanged)) {
  set_size_request(234, -1);
  label_.set_text(eiText(portuguese, "Decimal places", "Casas decimais"));
  label_.set_xalign(0);
  supporting_.set_text("0-20");
  supporting_.set_xalign(0);
  supporting_.get_style_context()->add_class("dim-label");
  entry_.set_name("content_type_decimal_places");
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  entry_.set_max_length(2);
  attachLimitRange(entry_, kEiMaxDecimalPlaces);
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(entry_, Gtk::PACK_SHRINK);
  pack_start(supporting_, Gtk::PACK_SHRINK);
  connectHandler(entry_.signal_changed(), [this] {
    if (showing_) return;
    if (onChanged_) onChanged_(decimalPlacesReported(entry_.get_text()));
  });
  connectHandler(entry_.signal_focus_in_event(), [this](GdkEventFocus*) {
    focused_ = true;
    return false;
  });
  connectHandler(entry_.signal_focus_out_event(), [this](GdkEventFocus*) {
    focused_ = false;
    return false;
  });
  update(cell);
}

void DecimalPlacesField::showText(const std::string& text) {
  showing_ = true;
  entry_.set_text(text);
  entry_.set_position(-1);
  showing_ = false;
}

void DecimalPlacesField::update(const CellElement& cell) {
  if (auto text = decimalPlacesRefresh(cellId_, cell, focused_, entry_.get_text())) showText(*text);
  cellId_ = cell.id;
}

ContentTypeManageButton::ContentTypeManageButton(const CellElement& cell,
                                                 std::function<void(std::optional<CellType>)> onSelected,
                                                 std::function<void(std::optional<std::int64_t>)> onDecimalPlaces,
                                                 bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      cell_(std::make_shared<const CellElement>(cell)),
      onSelected_(std::move(onSelected)),
      onDecimalPlaces_(std::move(onDecimalPlaces)),
      portuguese_(portuguese) {
  button_.set_name("content_type_menu_button");
  button_.add(*Gtk::manage(new core::IconLabel(editTypeIcon(EditTypes::contentType), 20)));
  button_.set_tooltip_text(eiText(portuguese, "Content type", "Tipo de conteúdo"));
  toolbarButtonStyle(button_);
  pack_start(button_, Gtk::PACK_SHRINK);
  popover_.set_relative_to(button_);
  popover_.set_position(Gtk::POS_BOTTOM);
  menu_.set_border_width(6);
  popover_.add(menu_);
  for (const auto& type : contentTypeOptions()) {
    auto* b = Gtk::manage(new Gtk::Button());
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* tick = Gtk::manage(new core::IconLabel(0xE836, 20));
    line->pack_start(*tick, Gtk::PACK_SHRINK);
    auto* label = Gtk::manage(new Gtk::Label(contentTypeLabel(type, portuguese)));
    label->set_xalign(0);
    line->pack_start(*label, true, true);
    b->add(*line);
    b->set_name(contentTypeOptionKey(type));
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_focus_on_click(false);
    connectHandler(b->signal_clicked(), [this, type] {
      popover_.popdown();
      if (onSelected_) onSelected_(type);
    });
    menu_.pack_start(*b, Gtk::PACK_SHRINK);
    options_.emplace_back(type, b);
    ticks_.push_back(tick);
  }
  connectHandler(button_.signal_clicked(), [this] { toggle(); });
  fill();
}

ContentTypeManageButton::~ContentTypeManageButton() {
  if (decimals_ && decimals_->get_parent()) menu_.remove(*decimals_);
}

void ContentTypeManageButton::toggle() {
  if (open()) {
    popover_.popdown();
    return;
  }
  menu_.show_all();
  popover_.popup();
}

Gtk::Button* ContentTypeManageButton::option(std::optional<CellType> type) {
  for (auto& [t, b] : options_)
    if (t == type) return b;
  return nullptr;
}

void ContentTypeManageButton::update(const CellElement& cell) {
  cell_ = std::make_shared<const CellElement>(cell);
  fill();
}

void ContentTypeManageButton::fill() {
  const auto declared = declaredContentTypeFrom(cell_->metadata);
  for (std::size_t i = 0; i < options_.size(); ++i) {
    const bool ticked = options_[i].first == declared;
    ticks_[i]->setIcon(core::outlinedIcon(ticked ? 0xE837 : 0xE836));
    // The declared type is what the cell has: choosing it again does nothing.
    options_[i].second->set_sensitive(!ticked);
  }
  if (declared == CellType::decimalNumber) {
    if (!decimals_) {
      decimals_ = std::make_unique<DecimalPlacesField>(
          *cell_, [this](std::optional<std::int64_t> places) {
            if (onDecimalPlaces_) onDecimalPlaces_(places);
          },
          portuguese_);
      menu_.pack_start(*decimals_, Gtk::PACK_SHRINK);
      decimals_->show_all();
    } else {
      decimals_->update(*cell_);
    }
  } else if (decimals_) {
    menu_.remove(*decimals_);
    decimals_.reset();
  }
}

std::string contentTypeClearMessage(CellType type, bool portuguese) {
  const auto label = contentTypeLabel(type, portuguese);
  if (portuguese) return "O valor atual não pode ser convertido para " + label + ". Limpar o valor e alterar o tipo?";
  return "The current value cannot be converted to " + label + ". Clear the value and change the type?";
}

Future<bool> showContentTypeClearConfirmation(Gtk::Widget& context, CellType type, bool portuguese) {
  if (!context.get_mapped() || !context.get_toplevel() || !context.get_toplevel()->get_is_toplevel())
    return Future<bool>::value(false);
  core::ConfirmDialogOptions options;
  options.title = eiText(portuguese, "Content type", "Tipo de conteúdo");
  options.message = contentTypeClearMessage(type, portuguese);
  options.cancelLabel = eiText(portuguese, "Cancel", "Cancelar");
  options.confirmLabel = eiText(portuguese, "Proceed", "Prosseguir");
  options.cancelButtonKey = "dm_content_type_clear_cancel";
  options.confirmButtonKey = "dm_content_type_clear_proceed";
  options.isDanger = true;
  return core::showConfirmDialog(context, std::move(options)).then([](std::optional<bool> answer) {
    return answer.value_or(false);
  });
}

// ---- label position ----

PositionWidget::PositionWidget(persistence::HeaderPosition position,
                               std::function<void(persistence::HeaderPosition)> onChanged, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), onChanged_(std::move(onChanged)), top_(group_), side_(group_) {
  core::styleRadioLabel(top_, eiText(portuguese, "Top", "Cima"));
  core::styleRadioLabel(side_, eiText(portuguese, "Side", "Lado"));
  top_.set_name("dm_field_labels_top");
  side_.set_name("dm_field_labels_side");
  pack_start(top_, Gtk::PACK_SHRINK);
  pack_start(side_, Gtk::PACK_SHRINK);
  for (auto* radio : {&top_, &side_}) {
    const auto value = radio == &top_ ? persistence::HeaderPosition::top : persistence::HeaderPosition::side;
    connectHandler(radio->signal_toggled(), [this, radio, value] {
      // The tick moves at once; the owner hears of the new value only.
      if (filling_ || !radio->get_active()) return;
      if (onChanged_) onChanged_(value);
    });
  }
  update(position);
}

void PositionWidget::update(persistence::HeaderPosition position) {
  filling_ = true;
  (position == persistence::HeaderPosition::top ? top_ : side_).set_active(true);
  filling_ = false;
}

persistence::HeaderPosition PositionWidget::ticked() const {
  return top_.get_active() ? persistence::HeaderPosition::top : persistence::HeaderPosition::side;
}

}  // namespace veltra::document_manager
