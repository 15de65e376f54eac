#include "veltra/document_manager/document/cell_widgets.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/settings.h>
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

// The hand over what a tap acts on, the default pointer elsewhere.
void showClickCursor(Gtk::Widget& widget, bool clickable) {
  auto window = widget.get_window();
  if (!window) return;
  if (clickable)
    window->set_cursor(Gdk::Cursor::create(widget.get_display(), "pointer"));
  else
    window->set_cursor();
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
  // A press the window system hands to the box itself toggles it on its own: it shows again what the cell holds.
  connectHandler(box_.signal_toggled(), [this] {
    if (showing_ || box_.get_active() == value_.value_or(false)) return;
    showing_ = true;
    box_.set_active(value_.value_or(false));
    box_.set_inconsistent(!value_.has_value());
    showing_ = false;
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
  // What the cell holds now: a write through it may not be told back by its row.
  const auto after = boundCellOf(options_.cellElement);
  show(after ? checkboxValueOf(after->value(), multiValueIndexOf(options_.cellElement)) : std::nullopt);
  if (after != before) follower_.follow(after);
}

void CellCheckboxWidget::show(std::optional<bool> value) {
  if (value == value_ && redraws_ > 0) return;
  value_ = value;
  ++redraws_;
  showing_ = true;
  box_.set_inconsistent(!value_.has_value());
  box_.set_active(value_.value_or(false));
  showing_ = false;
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
  // The cell's text style, else the theme's medium body text.
  {
    Pango::FontDescription font;
    auto attributes = Pango::AttrList();
    if (options_.configs && options_.configs->textStyle) {
      const DisplayTextStyle style = options_.configs->textStyle->toTextStyle();
      font.set_family(style.fontFamily);
      font.set_absolute_size(style.size * PANGO_SCALE);
      font.set_weight(style.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
      font.set_style(style.italic ? Pango::STYLE_ITALIC : Pango::STYLE_NORMAL);
      if (style.underline) {
        auto underline = Pango::Attribute::create_attr_underline(Pango::UNDERLINE_SINGLE);
        attributes.insert(underline);
      }
      if (style.lineThrough) {
        auto strike = Pango::Attribute::create_attr_strikethrough(true);
        attributes.insert(strike);
      }
    } else {
      const auto& body = core::mainTheme().textTheme.bodyMedium;
      font.set_family(body.fontFamily);
      font.set_absolute_size(body.fontSize * PANGO_SCALE);
      font.set_weight(static_cast<Pango::Weight>(body.fontWeight));
    }
    auto described = Pango::Attribute::create_attr_font_desc(font);
    attributes.insert(described);
    text_.set_attributes(attributes);
  }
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

#include <gtkmm/image.h>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"
#include "veltra/document_manager/free_document/widgets/charts/chart_widget.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/configure_chart_widget.h"
#include "veltra/document_manager/free_document/widgets/charts/models/chart_metadata.h"

namespace veltra::document_manager {

// ---- chart -----------------------------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kChartIcon = 0xE6C4;  // bar chart

// The chart settings as text, so that equal settings compare equal.
std::string chartSettingsOf(const CellElement& cell) {
  try {
    return CellChartMetadata::fromJson(cell.metadata ? cell.metadata->value : Json::object())->toJson().dump();
  } catch (const std::exception& e) {
    return std::string("unreadable: ") + e.what();
  }
}

}  // namespace

CellChartWidget::CellChartWidget(CellChartOptions options) : options_(std::move(options)) {
  get_style_context()->add_class("cell-chart");
  set_size_request(static_cast<int>(options_.size.width), static_cast<int>(options_.size.height));
  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_.set_transition_duration(200);
  configured_.set_valign(Gtk::ALIGN_CENTER);
  configured_.set_halign(Gtk::ALIGN_CENTER);
  configured_.pack_start(*Gtk::manage(new core::IconLabel(kChartIcon, 32)), Gtk::PACK_SHRINK);
  configured_.pack_start(*Gtk::manage(new Gtk::Label(chartTextsFor(options_.locale).chartAlreadyConfigured)), Gtk::PACK_SHRINK);
  stack_.add(configured_, "configured");
  stack_.add(*Gtk::manage(new Gtk::Label("")), "nothing");
  add(stack_);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  // A tap opens the configuration: a press that goes on into a drag is the canvas's, which moves the cell.
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    pressedAt_ = std::pair{e->x_root, e->y_root};
    return true;
  });
  connectHandler(signal_button_release_event(), [this](GdkEventButton* e) {
    if (e->button != 1 || !pressedAt_) return false;
    const auto [x, y] = *pressedAt_;
    pressedAt_.reset();
    int threshold = 8;
    if (auto settings = get_settings()) threshold = std::max(1, settings->property_gtk_dnd_drag_threshold().get_value());
    if (std::hypot(e->x_root - x, e->y_root - y) >= threshold) return true;
    const std::string state = shownState();
    if ((state == "configure" || state == "chart" || state == "configured") && options_.onConfigure)
      options_.onConfigure(options_.cellElement);
    return true;
  });
  settings_ = chartSettingsOf(options_.cellElement);
  makeBloc();
  show_all_children();
  connectHandler(signal_realize(), [this] { follow(); });
  follow();
}

CellChartWidget::~CellChartWidget() {
  *alive_ = false;
  if (subscription_) platform::async::unawaited(subscription_.cancel());
  if (bloc_) bloc_->close().ignore();
}

void CellChartWidget::makeBloc() {
  if (subscription_) platform::async::unawaited(subscription_.cancel());
  subscription_ = {};
  if (view_) {
    stack_.remove(*view_);
    view_.reset();
  }
  if (bloc_) bloc_->close().ignore();
  bloc_ = options_.makeBloc ? options_.makeBloc(options_.cellElement) : nullptr;
  if (!bloc_) return;
  ++blocsMade_;
  view_ = std::make_unique<ChartCellView>(bloc_, options_.locale);
  stack_.add(*view_, "cell");
  view_->show();
  std::weak_ptr<bool> weak = alive_;
  subscription_ = bloc_->stream().listen([this, weak](ChartState) {
    if (auto live = weak.lock(); live && *live) follow();
  });
  bloc_->add<LoadChartData>();
}

void CellChartWidget::update(CellChartOptions next) {
  options_ = std::move(next);
  set_size_request(static_cast<int>(options_.size.width), static_cast<int>(options_.size.height));
  auto settings = chartSettingsOf(options_.cellElement);
  // Only other settings load the chart again.
  if (settings != settings_) {
    settings_ = std::move(settings);
    makeBloc();
  }
  follow();
}

void CellChartWidget::follow() {
  // A template shows that its chart is set up, not the chart itself.
  const bool configuredInTemplate = options_.isTemplate && bloc_ && bloc_->state().kind == ChartStateKind::loaded;
  if (configuredInTemplate)
    stack_.set_visible_child("configured");
  else
    stack_.set_visible_child(view_ ? "cell" : "nothing");
  const std::string state = shownState();
  showClickCursor(*this, static_cast<bool>(options_.onConfigure) &&
                             (state == "configure" || state == "chart" || state == "configured"));
}

std::string CellChartWidget::shownState() const {
  if (!bloc_) return "nothing";
  switch (bloc_->state().kind) {
    case ChartStateKind::loading: return "loading";
    case ChartStateKind::loaded: return options_.isTemplate ? "configured" : "chart";
    case ChartStateKind::error: return "error";
    case ChartStateKind::withoutConfiguration: return "configure";
    default: return "nothing";
  }
}

void openChartConfiguration(Gtk::Widget& context, const CellElement& cell, Tsid documentId, TemplateFormatBloc& editor,
                            ConfigureChartOptions options) {
  auto* configure = Gtk::manage(new ConfigureChartWidget(cell, documentId, editor, std::move(options)));
  configure->set_size_request(600, -1);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(24);
  column->set_margin_bottom(24);
  column->pack_start(*configure, true, true);
  auto* dialog = new core::DialogWithScaffoldMessager(column);
  dialog->get_style_context()->add_class("chart-configuration-dialog");
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel())) dialog->set_transient_for(*top);
  dialog->set_modal(true);
  auto close = [dialog] {
    dialog->hide();
    onIdleOnce([dialog] { delete dialog; });
  };
  configure->onClose(close);
  connectHandler(dialog->signal_delete_event(), [close](GdkEventAny*) {
    close();
    return true;
  });
  dialog->show_all();
}

// ---- reference -------------------------------------------------------------------------------------------------

namespace {

const platform::logging::Logger& referenceLogger() {
  static const platform::logging::Logger logger("ReferenceTypeWidget");
  return logger;
}
const platform::logging::Logger& referenceCellLogger() {
  static const platform::logging::Logger logger("CellReferenceWidget");
  return logger;
}

std::string failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

core::MetadataMap metadataMapOf(const std::optional<nlohmann::json>& json) {
  core::MetadataMap map;
  if (json && json->is_object())
    for (const auto& [key, value] : json->items()) map[key] = value;
  return map;
}

ValidatableFormField<std::optional<Tsid>>::Options referenceFieldOptions(const CellReferenceOptions& o,
                                                                        std::optional<Tsid> value) {
  ValidatableFormField<std::optional<Tsid>>::Options f;
  f.fieldKey = o.fieldKey;
  f.value = value;
  f.isRequired = o.isRequired;
  f.isEmpty = [](const std::optional<Tsid>& v) { return !v.has_value(); };
  f.onValidationStart = o.onValidationStart;
  f.onValidationResult = o.onValidationResult;
  return f;
}

using ColumnTypePtr = std::shared_ptr<core::DynamicArtifactForReferenceColumnType>;

// The builder's registration for the reference: coordinate, subtype, column type; null at any missing step.
Future<ColumnTypePtr> referenceColumnType(CellReferenceServices services, std::optional<std::string> subtype, Tsid id) {
  if (!services.coordinate || !services.columnType) co_return nullptr;
  auto lookingUp = services.coordinate(id);
  auto coordinate = co_await lookingUp;
  if (!coordinate) co_return nullptr;
  if (!subtype && services.subtype) {
    auto resolving = services.subtype(coordinate->first, id);
    subtype = co_await resolving;
  }
  if (!subtype) co_return nullptr;
  co_return services.columnType(core::DynamicArtifactForReferenceColumnType::getLocatorInstanceName(
      coordinate->first, coordinate->second, *subtype));
}

}  // namespace

CellReferenceWidget::CellReferenceWidget(CellReferenceOptions options)
    : options_(std::move(options)), shownId_(options_.referenceId), field_(referenceFieldOptions(options_, shownId_)) {
  get_style_context()->add_class("cell-reference");
  holder_.set_hexpand(true);
  holder_.set_vexpand(true);
  overlay_.add(holder_);
  edit_ = Gtk::manage(new Gtk::Button());
  edit_->set_name("dm_cell_reference_edit");
  edit_->get_style_context()->add_class("circular");
  edit_->set_size_request(40, 40);
  edit_->set_halign(Gtk::ALIGN_END);
  edit_->set_valign(Gtk::ALIGN_END);
  edit_->set_margin_end(4);
  edit_->set_margin_bottom(4);
  edit_->add(*Gtk::manage(new core::IconLabel(0xE3C9, 20)));  // edit
  edit_->set_no_show_all(true);
  connectHandler(edit_->signal_clicked(), [this] { platform::async::unawaited(openSelection()); });
  overlay_.add_overlay(*edit_);
  add(overlay_);
  add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(signal_realize(), [this] { refreshEditAffordance(); });
  // The press, not its release, starts a choice on the placeholder; a locked layout makes the whole cell a target.
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    if (state_ == "placeholder" && options_.artifactType != "formula") {
      pressPlaceholder();
      return true;
    }
    if (shownId_ && options_.artifactType != "formula" && options_.layoutLocked && !options_.readOnly) {
      platform::async::unawaited(openSelection());
      return true;
    }
    return false;
  });
  show_all_children();
  lookUp();
}

CellReferenceWidget::~CellReferenceWidget() {
  *alive_ = false;
  delete content_;
}

void CellReferenceWidget::update(CellReferenceOptions next) {
  const bool other = next.referenceId != options_.referenceId;
  const bool otherMetadata = next.metadata != options_.metadata;
  options_ = std::move(next);
  field_.update(referenceFieldOptions(options_, shownId_));
  if (other) {
    shownId_ = options_.referenceId;
    lookUp();
  } else if (otherMetadata && options_.metadata != reportedMetadata_ && shownId_ && state_ != "loading" &&
             state_ != "placeholder") {
    // The artifact's view shows the cell's metadata (an exercise's still or animated version): it is made again
    // from the registration already found.
    showArtifact(*shownId_);
  } else {
    refreshEditAffordance();
  }
}

std::string CellReferenceWidget::placeholderInstanceName() const {
  return core::DynamicArtifactForReferenceColumnType::getLocatorInstanceName(
      options_.moduleName, options_.artifactType, options_.artifactSubtype.value_or(options_.artifactType));
}

void CellReferenceWidget::showContent(Gtk::Widget* content, const std::string& state) {
  if (content_) {
    // Deleting takes it out of the holder, whether the module's builder managed it or not.
    delete content_;
    content_ = nullptr;
  }
  state_ = state;
  if (content) {
    content_ = content;
    content->set_hexpand(true);
    content->set_vexpand(true);
    holder_.pack_start(*content, true, true);
    content->show_all();
  }
  refreshEditAffordance();
}

void CellReferenceWidget::lookUp() {
  const auto lookup = ++lookup_;
  artifactType_.reset();
  if (!shownId_) {
    // The module's placeholder: for formulas the formula editor, which tells of the formula it creates.
    Gtk::Widget* placeholder = nullptr;
    try {
      auto type = options_.services.columnType ? options_.services.columnType(placeholderInstanceName()) : nullptr;
      if (!type) throw std::runtime_error("no column type " + placeholderInstanceName());
      core::ArtifactCellMetadata properties = options_.properties;
      properties["metadata"] = metadataMapOf(options_.metadata);
      std::weak_ptr<bool> weak = alive_;
      placeholder = type->artifactPlaceholder(properties, [this, weak](Tsid created, std::optional<nlohmann::json> m) {
        auto live = weak.lock();
        if (!live || !*live) return;
        try {
          if (options_.onChanged)
            options_.onChanged(created);
          else if (options_.onReferenceSelected)
            options_.onReferenceSelected(created, m);
          validateLater();
        } catch (const std::exception& e) {
          referenceCellLogger().severe("Failed to handle formula selection: " + std::string(e.what()));
        }
      });
    } catch (const std::exception& e) {
      referenceCellLogger().severe("Failed to build artifact placeholder: " + std::string(e.what()));
      placeholder = nullptr;
    }
    showContent(placeholder, placeholder ? "placeholder" : "nothing");
    return;
  }
  showContent(new Gtk::Spinner(), "loading");
  if (auto* spinner = dynamic_cast<Gtk::Spinner*>(content_)) spinner->start();
  std::weak_ptr<bool> weak = alive_;
  auto id = *shownId_;
  auto pending = referenceColumnType(options_.services, options_.artifactSubtype, id);
  pending.onComplete([this, weak, lookup, id](const Future<ColumnTypePtr>& done) {
    auto live = weak.lock();
    if (!live || !*live || lookup != lookup_) {
      done.ignore();
      return;
    }
    ColumnTypePtr type;
    if (done.hasError()) {
      referenceLogger().warning("Failed to build reference widget: " + failureText(done.errorPtr()));
    } else {
      type = done.result();
    }
    artifactType_ = type;
    showArtifact(id);
  });
}

void CellReferenceWidget::showArtifact(Tsid id) {
  const ColumnTypePtr type = artifactType_;
  if (!type) {
    showContent(nullptr, "nothing");
    return;
  }
  std::weak_ptr<bool> weak = alive_;
  {
    core::DMContainerMetadata container;
    container.artifactCoordinateId = id;
    container.metadata = metadataMapOf(options_.metadata);
    container.cellFlag = options_.containContent;
    core::ArtifactCellMetadata properties = options_.properties;
    properties["onMetadataChanged"] = core::DMContainerMetadataUpdater([this, weak](std::optional<core::MetadataMap> m) {
      auto alive = weak.lock();
      if (!alive || !*alive || !options_.onMetadataChanged) return;
      nlohmann::json json = nlohmann::json::object();
      if (m)
        for (const auto& [key, value] : *m) json[key] = value;
      reportedMetadata_ = json;
      options_.onMetadataChanged(json);
    });
    Gtk::Widget* view = nullptr;
    try {
      view = type->builder(container, properties);
    } catch (const std::exception& e) {
      referenceLogger().warning("Failed to build reference widget: " + std::string(e.what()));
    }
    showContent(view, view ? "artifact" : "nothing");
  }
}

bool CellReferenceWidget::mayEdit() const {
  if (options_.readOnly) return false;
  return static_cast<bool>(options_.onChanged) || (options_.onReferenceSelected && options_.isInteractive);
}

void CellReferenceWidget::refreshEditAffordance() {
  const bool show = shownId_ && state_ != "placeholder" && options_.artifactType != "formula" &&
                    !(options_.layoutLocked && !options_.readOnly) && mayEdit();
  edit_->set_visible(show);
  // A press on a placeholder (but a formula's, which is an editor) starts a choice, and so does one anywhere on a
  // reference in a locked layout.
  const bool lockedTarget = shownId_ && options_.layoutLocked && !options_.readOnly && options_.artifactType != "formula";
  const bool placeholder = state_ == "placeholder" && options_.artifactType != "formula";
  showClickCursor(*this, lockedTarget || placeholder);
}

void CellReferenceWidget::pressPlaceholder() {
  if (options_.readOnly) return;
  std::vector<Tsid> current;
  if (shownId_) current.push_back(*shownId_);
  auto type = options_.services.columnType ? options_.services.columnType(placeholderInstanceName()) : nullptr;
  if (!type || !options_.services.selectionDialog) {
    validateLater();
    return;
  }
  std::weak_ptr<bool> weak = alive_;
  auto pending = options_.services.selectionDialog(*this, type, current, options_.metadata);
  pending.onComplete([this, weak](const auto& done) {
    auto live = weak.lock();
    if (!live || !*live) {
      done.ignore();
      return;
    }
    if (done.hasError()) {
      done.ignore();
      validateLater();
      return;
    }
    chosen(done.result());
  });
}

Future<void> CellReferenceWidget::openSelection() {
  auto alive = alive_;
  std::string module = options_.moduleName, type = options_.artifactType;
  std::optional<std::string> subtype = options_.artifactSubtype;
  try {
    if ((module.empty() || type.empty()) && shownId_ && options_.services.coordinate) {
      auto lookingUp = options_.services.coordinate(*shownId_);
      auto coordinate = co_await lookingUp;
      if (!*alive) co_return;
      if (coordinate) {
        module = coordinate->first;
        type = coordinate->second;
      }
    }
    if (module.empty() || type.empty()) {
      referenceLogger().warning("Cannot open reference selection dialog: moduleName or artifactType is empty");
      co_return;
    }
    if (!subtype && shownId_ && options_.services.subtype) {
      auto resolving = options_.services.subtype(module, *shownId_);
      subtype = co_await resolving;
      if (!*alive) co_return;
    }
    auto columnType = options_.services.columnType
                          ? options_.services.columnType(core::DynamicArtifactForReferenceColumnType::getLocatorInstanceName(
                                module, type, subtype.value_or(type)))
                          : nullptr;
    if (!columnType || !options_.services.selectionDialog) throw std::runtime_error("no selection for " + module + " " + type);
    std::vector<Tsid> current;
    if (shownId_) current.push_back(*shownId_);
    auto dialog = options_.services.selectionDialog(*this, columnType, current, options_.metadata);
    auto result = co_await dialog;
    if (!*alive) co_return;
    chosen(std::move(result));
  } catch (const std::exception& e) {
    referenceLogger().warning("Error opening reference selection dialog: " + std::string(e.what()));
  }
}

void CellReferenceWidget::chosen(std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>> result) {
  if (result && !result->first.empty()) {
    const Tsid first = result->first.front();
    if (options_.onChanged)
      options_.onChanged(first);
    else if (options_.onReferenceSelected)
      options_.onReferenceSelected(first, result->second);
  }
  // Also after a dismissal: a required empty reference then tells it is missing.
  validateLater();
}

void CellReferenceWidget::validateLater() {
  std::weak_ptr<bool> weak = alive_;
  onIdleOnce([this, weak] {
    if (auto live = weak.lock(); live && *live) field_.validateWith(shownId_);
  });
}

}  // namespace veltra::document_manager

#include "veltra/platform/ui/rich_text_editor.h"

namespace veltra::document_manager {

CellTextWidget::CellTextWidget(CellTextInputs inputs, TextCellHost host, std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), inputs_(inputs) {
  get_style_context()->add_class("cell-text");
  binding_ = CellTextBinding::create(std::move(inputs), std::move(host), std::move(locale));
  placeholder_.get_style_context()->add_class("hint");
  placeholder_.set_no_show_all(true);
  pack_end(placeholder_, Gtk::PACK_SHRINK);
  showController();
}

CellTextWidget::~CellTextWidget() {
  *alive_ = false;
  binding_->close();
}

void CellTextWidget::update(CellTextInputs inputs) {
  inputs_ = inputs;
  binding_->update(std::move(inputs));
  showController();
}

void CellTextWidget::showController() {
  std::shared_ptr<platform::ui::rich_text::RichTextController> controller = binding_->activeController();
  if (!controller) {
    // Not being edited: the working configs' text, read only.
    auto local = std::make_shared<FilteredQuillController>(cellInputFormatters(inputs_.cellElement.type), true);
    try {
      if (binding_->configs().quillController)
        local->setDocument(platform::ui::rich_text::documentFromStored(*binding_->configs().quillController));
    } catch (const std::exception&) {
      // Unreadable stored text shows as empty.
    }
    controller = local;
  }
  if (controller != shown_ || !editor_) {
    if (editor_) remove(*editor_);
    shown_ = controller;
    editor_ = std::make_unique<platform::ui::RichTextEditor>(shown_, 0, platform::ui::RichTextEditorTexts{},
                                                             platform::ui::FontSizeUnit::logicalPixels);
    editor_->setBare(true);
    // Pointer input goes nowhere while the cell is not open for editing.
    editor_->set_sensitive(binding_->enabled());
    std::weak_ptr<bool> weak = alive_;
    editor_->textView().signal_focus_out_event().connect(
        [this, weak](GdkEventFocus*) {
          if (auto live = weak.lock(); live && *live) leave();
          return false;
        },
        false);
    pack_start(*editor_, true, true);
    editor_->show_all();
  }
  editor_->set_sensitive(binding_->enabled());
  // The bound column's name while the text is empty.
  const auto& details = inputs_.cellElement.dataViewDetails;
  std::string text = shown_->plainText();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const bool hint = text.empty() && details && details->columnMetadata;
  placeholder_.set_text(hint ? details->columnMetadata->name : "");
  placeholder_.set_visible(hint);
}

void CellTextWidget::leave() {
  if (!binding_->activeController()) return;
  std::string text = shown_->plainText();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  lastWrite_ = binding_->unfocused(text, shown_->document().toJsonText());
}

}  // namespace veltra::document_manager
