#include "veltra/document_manager/document/cell_widgets.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/flowboxchild.h>
#include <pangomm/layout.h>

#include <cmath>
#include <limits>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/persistence/data_sources/cell_values.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace cds = persistence::data_sources;
using platform::async::Future;
using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr std::uint32_t kArrowDropDown = 0xE5C5;

bool isPortuguese(const std::optional<core::Locale>& locale) {
  return documentManagerTextsFor(locale)->localeName == "pt";
}

void setClass(Gtk::Widget& widget, const char* cssClass, bool on) {
  auto style = widget.get_style_context();
  if (on)
    style->add_class(cssClass);
  else
    style->remove_class(cssClass);
}

DataViewCellPtr boundCellOf(const std::optional<CellElement>& cell) {
  if (!cell || !cell->dataViewDetails) return nullptr;
  return cell->dataViewDetails->dataViewCell;
}

std::optional<std::int64_t> multiValueIndexOf(const std::optional<CellElement>& cell) {
  if (!cell || !cell->dataViewDetails) return std::nullopt;
  return cell->dataViewDetails->multiValueIndex;
}

bool keyPersistedOf(const std::optional<CellElement>& cell) {
  return cell && cell->dataViewDetails && cell->dataViewDetails->keyPersisted();
}

// A chip: a thin rounded outline around its label.
void styleChip(Gtk::Widget& chip) {
  static Glib::RefPtr<Gtk::CssProvider> css = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(".chip { border: 1px solid " + core::cssColor(core::mainTheme().colorScheme.outlineVariant) +
                      "; border-radius: 8px; padding: 2px 0; } .chip-close { padding: 0; min-height: 16px; "
                      "min-width: 16px; margin-right: 4px; }");
    return p;
  }();
  chip.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

double textWidth(Gtk::Widget& widget, const std::string& text) {
  auto layout = widget.create_pango_layout(text);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  return w;
}

}  // namespace

// ---- bound cells -----------------------------------------------------------------------------------------------

BoundCellFollower::BoundCellFollower(std::function<void(const cds::CellValue&)> onValue, std::string loggerName)
    : onValue_(std::move(onValue)), loggerName_(std::move(loggerName)) {}

BoundCellFollower::~BoundCellFollower() {
  *alive_ = false;
  if (subscription_) platform::async::unawaited(subscription_.cancel());
}

void BoundCellFollower::follow(DataViewCellPtr cell) {
  cell_ = cell;
  const auto generation = ++generation_;
  auto previous = std::move(subscription_);
  subscription_ = {};
  if (!cell) {
    if (previous) platform::async::unawaited(previous.cancel());
    return;
  }
  auto cancelled = previous ? previous.cancel() : Future<void>::value();
  platform::async::unawaited(start(std::move(cancelled), generation, std::move(cell), alive_));
}

Future<void> BoundCellFollower::start(Future<void> cancelled, std::uint64_t generation, DataViewCellPtr cell,
                                      std::shared_ptr<bool> alive) {
  auto waiting = std::move(cancelled);
  co_await waiting;
  if (!*alive || generation != generation_ || !cell) co_return;
  auto stream = cds::watchDataViewCellValue(cell);
  if (!stream) co_return;
  std::weak_ptr<bool> weak = alive;
  auto name = loggerName_;
  subscription_ = stream->listen(
      [this, weak](cds::CellValue value) {
        if (auto live = weak.lock(); live && *live) onValue_(value);
      },
      [name](std::exception_ptr error) {
        std::string text;
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          text = e.what();
        } catch (...) {
        }
        platform::logging::Logger(name).warning("Error listening to cell value changes", text);
      });
}

// ---- select ----------------------------------------------------------------------------------------------------

namespace {

ValidatableFormField<std::vector<Tsid>>::Options selectFieldOptions(const CellSelectOptions& o,
                                                                    const std::vector<Tsid>& selected) {
  ValidatableFormField<std::vector<Tsid>>::Options f;
  f.fieldKey = o.fieldKey;
  f.value = selected;
  f.isRequired = o.isRequired;
  f.isEmpty = [](const std::vector<Tsid>& v) { return v.empty(); };
  f.onValidationStart = o.onValidationStart;
  f.onValidationResult = o.onValidationResult;
  return f;
}

}  // namespace

CellSelectWidget::CellSelectWidget(CellSelectOptions options)
    : options_(std::move(options)),
      selected_(options_.selectedIds.value_or(std::vector<Tsid>{})),
      field_(selectFieldOptions(options_, selected_)),
      follower_(
          [this](const cds::CellValue& value) {
            selected_ = selectedIdsFromValue(value, options_.options);
            showValue();
            if (menuOpen()) rebuildMenu();
          },
          "CellSelectWidget") {
  get_style_context()->add_class("cell-select");
  set_size_request(static_cast<int>(options_.size.width), static_cast<int>(options_.size.height));
  value_.set_ellipsize(Pango::ELLIPSIZE_END);
  value_.set_hexpand(true);
  chips_.set_halign(Gtk::ALIGN_START);
  chips_.set_valign(Gtk::ALIGN_CENTER);
  chipsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  chipsScroll_.add(chips_);
  chipsScroll_.set_hexpand(true);
  chipsScroll_.set_no_show_all(true);
  row_.pack_start(value_, Gtk::PACK_EXPAND_WIDGET);
  row_.pack_start(chipsScroll_, Gtk::PACK_EXPAND_WIDGET);
  row_.pack_end(*Gtk::manage(new core::IconLabel(kArrowDropDown, 24)), Gtk::PACK_SHRINK);
  row_.set_margin_start(8);
  row_.set_margin_end(4);
  add(row_);

  // The options menu: a search field above the options, under the cell and as wide.
  search_.set_placeholder_text(cellViewTextsFor(options_.locale).search);
  search_.set_icon_from_icon_name("edit-find-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_.set_name("dm_cell_select_search");
  connectHandler(search_.signal_changed(), [this] {
    searchText_ = search_.get_text();
    rebuildMenu();
  });
  list_.set_selection_mode(Gtk::SELECTION_NONE);
  list_.set_activate_on_single_click(true);
  connectHandler(list_.signal_row_activated(), [this](Gtk::ListBoxRow* row) {
    if (row) tapOption(static_cast<std::size_t>(row->get_index()));
  });
  listScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  listScroll_.add(list_);
  listScroll_.set_vexpand(true);
  menuBox_.set_margin_top(12);
  menuBox_.set_margin_bottom(12);
  menuBox_.pack_start(search_, Gtk::PACK_SHRINK);
  menuBox_.pack_start(listScroll_, Gtk::PACK_EXPAND_WIDGET);
  menuBox_.show_all();
  menu_.add(menuBox_);
  menu_.set_relative_to(*this);
  menu_.set_position(Gtk::POS_BOTTOM);
  menu_.set_modal(true);
  menuClosed_ = connectHandler(menu_.signal_closed(), [this] { validateLater(); });

  add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || !options_.enabled) return false;
    if (menuOpen())
      closeMenu();
    else
      openMenu();
    return true;
  });
  show_all_children();
  showValue();
  follower_.follow(boundCellOf(options_.cellElement));
  if (options_.openOnEdit && options_.enabled) {
    pendingOpen_ = true;
    std::weak_ptr<bool> weak = alive_;
    onIdleOnce([this, weak] {
      if (auto live = weak.lock(); live && *live && pendingOpen_ && !menuOpen()) openMenu();
      pendingOpen_ = false;
    });
  }
}

CellSelectWidget::~CellSelectWidget() {
  // The menu closes as it goes, with nothing left to validate.
  menuClosed_.disconnect();
  *alive_ = false;
}

void CellSelectWidget::update(CellSelectOptions next) {
  CellSelectOptions previous = std::move(options_);
  options_ = std::move(next);
  set_size_request(static_cast<int>(options_.size.width), static_cast<int>(options_.size.height));
  // Another list from the host replaces the shown one.
  if (options_.selectedIds != previous.selectedIds) selected_ = options_.selectedIds.value_or(std::vector<Tsid>{});
  const auto before = boundCellOf(previous.cellElement), after = boundCellOf(options_.cellElement);
  if (before != after || (after && keyPersistedOf(previous.cellElement) != keyPersistedOf(options_.cellElement))) {
    selected_ = options_.selectedIds.value_or(std::vector<Tsid>{});
    follower_.follow(after);
  }
  field_.update(selectFieldOptions(options_, selected_));
  showValue();
  if (menuOpen()) rebuildMenu();
  if (options_.openOnEdit && !previous.openOnEdit && options_.enabled && !menuOpen()) {
    pendingOpen_ = true;
    std::weak_ptr<bool> weak = alive_;
    onIdleOnce([this, weak] {
      if (auto live = weak.lock(); live && *live && pendingOpen_ && !menuOpen()) openMenu();
      pendingOpen_ = false;
    });
  }
}

void CellSelectWidget::showValue() {
  const auto& texts = cellViewTextsFor(options_.locale);
  for (auto* child : chips_.get_children()) {
    chips_.remove(*child);
    delete child;
  }
  chipLabels_.clear();
  badge_ = nullptr;
  const auto entries = selectedEntries(options_.options, selected_);
  std::string align = "center";
  if (options_.configs && options_.configs->textStyle && options_.configs->textStyle->align)
    align = *options_.configs->textStyle->align;
  const float x = align == "left" ? 0.0f : align == "right" ? 1.0f : 0.5f;
  auto showHint = [&] {
    value_.set_text(texts.select);
    value_.get_style_context()->add_class("hint");
    value_.set_xalign(options_.isMultiSelect ? x : 0.0f);
    value_.show();
    chipsScroll_.hide();
  };
  if (!options_.isMultiSelect) {
    if (!selected_.empty()) {
      for (const auto& o : options_.options)
        if (o.id == selected_.front()) {
          value_.set_text(o.value);
          value_.get_style_context()->remove_class("hint");
          value_.set_xalign(0.0f);
          value_.show();
          chipsScroll_.hide();
          return;
        }
    }
    showHint();
    return;
  }
  if (entries.empty()) {
    showHint();
    return;
  }
  value_.hide();
  const bool removable = options_.enabled;
  std::vector<double> widths;
  for (const auto& e : entries) widths.push_back(textWidth(*this, e.value));
  const std::string allBadge = "+" + std::to_string(entries.size());
  const std::size_t visible = visibleChipCount(widths, textWidth(*this, allBadge), options_.size.width, removable);
  for (std::size_t i = 0; i < visible; ++i) {
    auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    chip->get_style_context()->add_class("chip");
    auto* label = Gtk::manage(new Gtk::Label(entries[i].value));
    label->set_margin_start(8);
    label->set_margin_end(removable ? 0 : 8);
    chip->pack_start(*label, Gtk::PACK_SHRINK);
    chipLabels_.push_back(label);
    if (removable) {
      auto* close = Gtk::manage(new Gtk::Button());
      close->set_relief(Gtk::RELIEF_NONE);
      close->get_style_context()->add_class("chip-close");
      close->set_name("dm_cell_select_chip_remove:" + entries[i].id.toDecimal());
      close->add(*Gtk::manage(new core::IconLabel(core::icons::close, 16)));
      styleChip(*close);
      const Tsid id = entries[i].id;
      connectHandler(close->signal_clicked(), [this, id] { removeChip(id); });
      chip->pack_start(*close, Gtk::PACK_SHRINK);
    }
    styleChip(*chip);
    chips_.pack_start(*chip, Gtk::PACK_SHRINK);
  }
  if (visible < entries.size()) {
    auto* badge = Gtk::manage(new Gtk::Label("+" + std::to_string(entries.size() - visible)));
    badge->get_style_context()->add_class("chip");
    badge->set_margin_start(8);
    badge->set_margin_end(8);
    badge_ = badge;
    styleChip(*badge);
    chips_.pack_start(*badge, Gtk::PACK_SHRINK);
  }
  chips_.show_all();
  chipsScroll_.show();
}

std::vector<std::string> CellSelectWidget::chipTexts() const {
  std::vector<std::string> out;
  for (auto* l : chipLabels_) out.push_back(l->get_text());
  return out;
}

std::string CellSelectWidget::badgeText() const { return badge_ ? std::string(badge_->get_text()) : std::string(); }

void CellSelectWidget::openMenu() {
  if (!options_.enabled) return;
  rebuildMenu();
  menu_.popup();
  search_.grab_focus();
}

void CellSelectWidget::closeMenu() { menu_.popdown(); }

void CellSelectWidget::rebuildMenu() {
  for (auto* child : list_.get_children()) {
    list_.remove(*child);
    delete child;
  }
  shownOptions_ = filteredOptions(options_.options, searchText_);
  for (const auto& o : shownOptions_) {
    const bool chosen = std::find(selected_.begin(), selected_.end(), o.id) != selected_.end();
    auto* row = new Gtk::ListBoxRow();
    row->set_name("dm_cell_select_option:" + o.id.toDecimal());
    row->set_size_request(-1, 60);
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    box->set_margin_start(16);
    box->set_margin_end(16);
    auto* label = Gtk::manage(new Gtk::Label(o.value));
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_halign(Gtk::ALIGN_START);
    box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    if (options_.isMultiSelect) {
      auto* check = Gtk::manage(new Gtk::CheckButton());
      check->set_active(chosen);
      // The row takes the tap; the box only shows.
      check->set_sensitive(true);
      check->set_can_focus(false);
      connectHandler(check->signal_button_press_event(),
                     [this, index = list_.get_children().size()](GdkEventButton*) {
                       tapOption(index);
                       return true;
                     },
                     false);
      box->pack_end(*check, Gtk::PACK_SHRINK);
    } else if (chosen) {
      row->get_style_context()->add_class("selected-option");
      setClass(*label, "selected-option", true);
    }
    row->add(*box);
    list_.append(*row);
  }
  list_.show_all();
  menuHeight_ = selectMenuHeight(shownOptions_.size());
  const int width = std::max(120, static_cast<int>(options_.size.width));
  menuBox_.set_size_request(width, menuHeight_);
}

std::vector<std::pair<std::string, bool>> CellSelectWidget::menuRows() const {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& o : shownOptions_)
    out.emplace_back(o.value, std::find(selected_.begin(), selected_.end(), o.id) != selected_.end());
  return out;
}

void CellSelectWidget::tapOption(std::size_t row) {
  if (row >= shownOptions_.size() || !options_.enabled) return;
  const Tsid id = shownOptions_[row].id;
  selected_ = tappedOption(selected_, id, options_.isMultiSelect);
  changed();
  if (options_.isMultiSelect) {
    rebuildMenu();
  } else {
    closeMenu();
  }
}

void CellSelectWidget::removeChip(Tsid id) {
  if (!options_.enabled) return;
  std::erase(selected_, id);
  changed();
}

void CellSelectWidget::changed() {
  auto entries = selectedEntries(options_.options, selected_);
  showValue();
  if (options_.onChanged) options_.onChanged(entries);
  validateLater();
}

void CellSelectWidget::validateLater() {
  std::weak_ptr<bool> weak = alive_;
  onIdleOnce([this, weak] {
    if (auto live = weak.lock(); live && *live) field_.validateWith(selected_);
  });
}

// ---- check box -------------------------------------------------------------------------------------------------

CellCheckboxWidget::CellCheckboxWidget(CellCheckboxOptions options)
    : options_(std::move(options)),
      follower_(
          [this](const cds::CellValue& value) {
            show(checkboxValueOf(value, multiValueIndexOf(options_.cellElement)));
          },
          "CellCheckboxWidget") {
  get_style_context()->add_class("cell-checkbox");
  set_size_request(static_cast<int>(options_.size.width), static_cast<int>(options_.size.height));
  box_.set_halign(Gtk::ALIGN_CENTER);
  box_.set_valign(Gtk::ALIGN_CENTER);
  box_.set_can_focus(false);
  box_.set_name("dm_cell_checkbox");
  add(box_);
  // The box above its child takes every press: the shown value changes only when the bound cell does.
  set_above_child(true);
  add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    if (options_.enabled && options_.onChanged) options_.onChanged(tappedCheckbox(value_));
    return true;
  });
  show_all_children();
  if (auto cell = boundCellOf(options_.cellElement)) show(checkboxValueOf(cell->value(), multiValueIndexOf(options_.cellElement)));
  else show(std::nullopt);
  follower_.follow(boundCellOf(options_.cellElement));
}

void CellCheckboxWidget::update(CellCheckboxOptions next) {
  const auto before = boundCellOf(options_.cellElement);
  options_ = std::move(next);
  set_size_request(static_cast<int>(options_.size.width), static_cast<int>(options_.size.height));
  box_.set_sensitive(options_.enabled);
  const auto after = boundCellOf(options_.cellElement);
  if (after != before) {
    show(after ? checkboxValueOf(after->value(), multiValueIndexOf(options_.cellElement)) : std::nullopt);
    follower_.follow(after);
  }
}

void CellCheckboxWidget::show(std::optional<bool> value) {
  if (value == value_ && redraws_ > 0) return;
  value_ = value;
  ++redraws_;
  box_.set_inconsistent(!value_.has_value());
  box_.set_active(value_.value_or(false));
}

// ---- date and time ---------------------------------------------------------------------------------------------

namespace {

ValidatableFormField<std::optional<core::DateTime>>::Options dateFieldOptions(const CellDateTimeOptions& o,
                                                                             std::optional<core::DateTime> value) {
  ValidatableFormField<std::optional<core::DateTime>>::Options f;
  f.fieldKey = o.fieldKey;
  f.value = value;
  f.isRequired = o.isRequired;
  f.isEmpty = [](const std::optional<core::DateTime>& v) { return !v.has_value(); };
  f.onValidationStart = o.onValidationStart;
  f.onValidationResult = o.onValidationResult;
  return f;
}

}  // namespace

CellDateTimeWidget::CellDateTimeWidget(CellDateTimeOptions options)
    : options_(std::move(options)),
      field_(dateFieldOptions(options_, std::nullopt)),
      follower_(
          [this](const cds::CellValue& v) {
            auto next = dateTimeValueOf(v, multiValueIndexOf(options_.cellElement));
            if (next == value_) return;
            value_ = next;
            showValue();
          },
          "CellDateTimeWidget") {
  get_style_context()->add_class("cell-date-time");
  text_.set_ellipsize(Pango::ELLIPSIZE_END);
  text_.set_valign(Gtk::ALIGN_CENTER);
  text_.set_margin_start(8);
  text_.set_margin_end(8);
  add(text_);
  picker_.set_relative_to(*this);
  picker_.set_position(Gtk::POS_BOTTOM);
  picker_.set_modal(true);
  // Every closing validates; a tap outside only closes.
  pickerClosed_ = connectHandler(picker_.signal_closed(), [this] { validateLater(); });
  add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || !options_.enabled) return false;
    togglePicker();
    return true;
  });
  if (options_.initialValue) {
    value_ = options_.initialValue;
  } else if (auto cell = boundCellOf(options_.cellElement)) {
    value_ = dateTimeValueOf(cell->value(), multiValueIndexOf(options_.cellElement));
    follower_.follow(cell);
  }
  if (options_.exportService) {
    std::weak_ptr<bool> weak = alive_;
    exportListener_ = options_.exportService->isExportingNotifier().addListener([this, weak] {
      if (auto live = weak.lock(); live && *live) showValue();
    });
  }
  show_all_children();
  showValue();
  if (options_.openOnEdit && options_.enabled) {
    std::weak_ptr<bool> weak = alive_;
    onIdleOnce([this, weak] {
      if (auto live = weak.lock(); live && *live && !pickerOpen()) togglePicker();
    });
  }
}

CellDateTimeWidget::~CellDateTimeWidget() {
  pickerClosed_.disconnect();
  *alive_ = false;
  if (options_.exportService && exportListener_) options_.exportService->isExportingNotifier().removeListener(exportListener_);
}

void CellDateTimeWidget::update(CellDateTimeOptions next) {
  CellDateTimeOptions previous = std::move(options_);
  options_ = std::move(next);
  if (previous.exportService != options_.exportService) {
    if (previous.exportService && exportListener_) previous.exportService->isExportingNotifier().removeListener(exportListener_);
    exportListener_ = 0;
    if (options_.exportService) {
      std::weak_ptr<bool> weak = alive_;
      exportListener_ = options_.exportService->isExportingNotifier().addListener([this, weak] {
        if (auto live = weak.lock(); live && *live) showValue();
      });
    }
  }
  if (options_.initialValue != previous.initialValue && options_.initialValue) value_ = options_.initialValue;
  const auto before = boundCellOf(previous.cellElement), after = boundCellOf(options_.cellElement);
  if (!options_.initialValue && before != after) {
    value_ = after ? dateTimeValueOf(after->value(), multiValueIndexOf(options_.cellElement)) : std::nullopt;
    follower_.follow(after);
  }
  field_.update(dateFieldOptions(options_, value_));
  showValue();
  if (options_.openOnEdit && !previous.openOnEdit && options_.enabled && !pickerOpen()) {
    std::weak_ptr<bool> weak = alive_;
    onIdleOnce([this, weak] {
      if (auto live = weak.lock(); live && *live && !pickerOpen()) togglePicker();
    });
  }
}

std::optional<std::string> CellDateTimeWidget::unreadableContent() const {
  if (value_ || !options_.cellElement || options_.cellElement->dataViewDetails) return std::nullopt;
  std::string text = storedPlainText(options_.cellElement->configs.quillController);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return text;
}

std::string CellDateTimeWidget::textKind() const {
  if (value_) return "value";
  return unreadableContent() ? "error" : "hint";
}

void CellDateTimeWidget::showValue() {
  const bool exporting = options_.exportService && options_.exportService->isExporting();
  const auto& scheme = core::mainTheme().colorScheme;
  float x = 0.5f;
  if (options_.textAlign == "left") x = 0.0f;
  if (options_.textAlign == "right") x = 1.0f;
  text_.set_xalign(x);
  std::optional<Color> colour;
  std::string text;
  if (value_) {
    text = dateTimeCellText(*value_, options_.isDateTime);
    if (options_.configs && options_.configs->textStyle && options_.configs->textStyle->colorHex)
      colour = options_.configs->textStyle->toTextStyle().color;
    else
      colour = scheme.onSurfaceVariantOrOnSurface();
  } else if (auto unreadable = unreadableContent()) {
    text = *unreadable;
    colour = exporting ? scheme.onSurface : scheme.error;
  } else {
    text = exporting ? "" : cellViewTextsFor(options_.locale).selectTheDate;
    colour = scheme.outlineVariant;
    text_.set_xalign(0.5f);
  }
  text_.set_text(text);
  setClass(text_, "hint", !value_ && !unreadableContent());
  setClass(text_, "error", !value_ && unreadableContent() && !exporting);
  if (colour) {
    const auto rgb = colour->value & 0xFFFFFFu;
    Gdk::RGBA rgba;
    rgba.set_rgba(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0);
    text_.override_color(rgba);
  }
  if (options_.configs && options_.configs->backgroundColor) {
    const auto argb = options_.configs->backgroundColor->value;
    Gdk::RGBA rgba;
    rgba.set_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                  ((argb >> 24) & 0xFF) / 255.0);
    override_background_color(rgba);
  }
}

void CellDateTimeWidget::togglePicker() {
  if (pickerOpen()) {
    picker_.popdown();
    return;
  }
  if (!options_.enabled) return;
  core::DateTimePickerOptions o;
  o.width = options_.isDateTime ? 500 : 350;
  o.height = 360;
  o.initial = value_.value_or(core::currentDateTime());
  o.withTime = options_.isDateTime;
  o.portuguese = isPortuguese(options_.locale);
  std::weak_ptr<bool> weak = alive_;
  o.onChanged = [this, weak](core::DateTime picked) {
    if (auto live = weak.lock(); live && *live) pick(picked);
  };
  if (pickerView_) picker_.remove();
  pickerView_ = std::make_unique<core::DateTimePicker>(o);
  picker_.add(*pickerView_);
  pickerView_->show_all();
  picker_.popup();
}

void CellDateTimeWidget::pick(core::DateTime value) {
  value_ = value;
  showValue();
  if (options_.onChanged) options_.onChanged(value);
  validateLater();
}

void CellDateTimeWidget::validateLater() {
  std::weak_ptr<bool> weak = alive_;
  onIdleOnce([this, weak] {
    if (auto live = weak.lock(); live && *live) field_.validateWith(value_);
  });
}

}  // namespace veltra::document_manager
