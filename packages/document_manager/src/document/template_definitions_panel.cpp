#include "veltra/document_manager/document/template_definitions_panel.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/frame.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <cstdlib>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/utils/text_input_formatters.h"
#include "veltra/document_manager/free_document/widgets/toolbar/text_formatting_rules.h"
#include "veltra/document_manager/free_document/widgets/toolbar/limit_range_formatter.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager::panel {

using platform::ui::connectHandler;

namespace {

bool panelPortuguese(const std::optional<core::Locale>& locale) { return documentManagerTextsFor(locale)->localeName == "pt"; }
std::string panelText(const std::optional<core::Locale>& locale, const char* en, const char* pt) {
  return panelPortuguese(locale) ? pt : en;
}
std::string panelLocaleCode(const std::optional<core::Locale>& locale) { return panelPortuguese(locale) ? "pt" : "en"; }

void panelLabel(Gtk::Label& label, const std::string& text, const char* cssClass) {
  label.set_text(text);
  label.set_halign(Gtk::ALIGN_START);
  label.set_xalign(0);
  label.get_style_context()->add_class(cssClass);
}

void panelCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A decimal typed into a size field; none for anything else.
std::optional<double> panelDecimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

BaseExpansionTile::BaseExpansionTile(const std::string& title) {
  panelLabel(title_, title, "title-small");
  set_label_widget(title_);
  set_expanded(true);
  children_.set_margin_top(4);
  children_.set_margin_bottom(12);
  children_.set_halign(Gtk::ALIGN_FILL);
  add(children_);
  show_all_children();
}

VerticalDefinition::VerticalDefinition(const std::string& label, Gtk::Widget& control)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  panelLabel(label_, label, "label-medium");
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(control, Gtk::PACK_SHRINK);
  show_all_children();
}

DataViewInfoTile::DataViewInfoTile(std::optional<DataViewFigures> figures, std::function<void()> action, bool showCount,
                                   bool countsColumns, std::optional<core::Locale> locale)
    : action_(std::move(action)) {
  get_style_context()->add_class("data-view-tile");
  const auto& scheme = core::mainTheme().colorScheme;
  row_.set_margin_start(12);
  row_.set_margin_end(12);
  row_.set_margin_top(10);
  row_.set_margin_bottom(10);
  row_.pack_start(*Gtk::manage(new core::IconLabel(0xF20E, 24, scheme.primary)), Gtk::PACK_SHRINK);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  panelLabel(title_, dataViewTileTitle(figures, locale), "title-medium");
  panelLabel(count_, figures ? dataViewCountText(figures->count, countsColumns, locale) : "", "body-medium");
  column->pack_start(title_, Gtk::PACK_SHRINK);
  column->pack_start(count_, Gtk::PACK_SHRINK);
  row_.pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
  if (action_) {
    settings_ = Gtk::manage(new core::IconLabel(0xE8B8, 24, scheme.secondary));
    row_.pack_end(*settings_, Gtk::PACK_SHRINK);
  }
  auto* frame = Gtk::manage(new Gtk::Frame());
  frame->add(row_);
  add(*frame);
  add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
    if (action_) action_();
    return true;
  });
  show_all_children();
  count_.set_no_show_all(true);
  count_.set_visible(showCount && figures.has_value());
}

StructureExpansionTile::StructureExpansionTile(persistence::StructureValue value,
                                               std::function<void(persistence::StructureValue)> onChanged,
                                               std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Structure", "Estrutura")) {
  fixed_.set_label(panelText(locale, "Fixed", "Fixa"));
  adjustable_.set_label(panelText(locale, "Adjustable", "Ajustável"));
  adjustable_.join_group(fixed_);
  adjustable_.set_sensitive(false);
  fixed_.set_name("dm_structure_fixed");
  adjustable_.set_name("dm_structure_adjustable");
  (value == persistence::StructureValue::fixed ? fixed_ : adjustable_).set_active(true);
  auto choose = [this, onChanged](Gtk::RadioButton& b, persistence::StructureValue v) {
    if (quiet_ || !b.get_active() || !onChanged) return;
    onChanged(v);
  };
  connectHandler(fixed_.signal_toggled(), [this, choose] { choose(fixed_, persistence::StructureValue::fixed); });
  connectHandler(adjustable_.signal_toggled(), [this, choose] {
    choose(adjustable_, persistence::StructureValue::adjustable);
  });
  children().pack_start(fixed_, Gtk::PACK_SHRINK);
  children().pack_start(adjustable_, Gtk::PACK_SHRINK);
  show_all_children();
}

OrientationExpansionTile::OrientationExpansionTile(OrientationValue value, std::function<void(OrientationValue)> onChanged,
                                                   std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Orientation", "Orientação")) {
  landscape_.set_label("Horizontal");
  portrait_.set_label("Vertical");
  portrait_.join_group(landscape_);
  landscape_.set_name("dm_orientation_landscape");
  portrait_.set_name("dm_orientation_portrait");
  quiet_ = true;
  (value == OrientationValue::landscape ? landscape_ : portrait_).set_active(true);
  quiet_ = false;
  connectHandler(landscape_.signal_toggled(), [this, onChanged] {
    if (!quiet_ && landscape_.get_active() && onChanged) onChanged(OrientationValue::landscape);
  });
  connectHandler(portrait_.signal_toggled(), [this, onChanged] {
    if (!quiet_ && portrait_.get_active() && onChanged) onChanged(OrientationValue::portrait);
  });
  children().pack_start(landscape_, Gtk::PACK_SHRINK);
  children().pack_start(portrait_, Gtk::PACK_SHRINK);
  show_all_children();
}

TemplateDefinitionsPanel::TemplateDefinitionsPanel(const std::string& title, std::optional<DataViewFigures> figures,
                                                   std::function<void()> dataViewAction,
                                                   persistence::StructureValue structure,
                                                   std::function<void(persistence::StructureValue)> onStructure,
                                                   OrientationValue orientation,
                                                   std::function<void(OrientationValue)> onOrientation,
                                                   std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      tile_(std::move(figures), std::move(dataViewAction), false, true, locale),
      structure_(structure, std::move(onStructure), locale),
      orientation_(orientation, std::move(onOrientation), locale) {
  set_margin_start(16);
  set_margin_end(16);
  panelLabel(title_, title, "panel-title");
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(tile_, Gtk::PACK_SHRINK);
  pack_start(structure_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  pack_start(orientation_, Gtk::PACK_SHRINK);
  show_all_children();
}

ColumnsWidth::ColumnsWidth(persistence::Units units, std::function<void(int, int, Tsid)> onChanged,
                           std::optional<std::string> label, std::vector<ColumnWidthEntry> entries,
                           std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), entries_(std::move(entries)) {
  if (entries_.empty()) return;
  auto* heading = Gtk::manage(new Gtk::Label());
  panelLabel(*heading, label.value_or(panelText(locale, "Column widths", "Largura das colunas")), "label-medium");
  pack_start(*heading, Gtk::PACK_SHRINK);
  const auto bounds = columnWidthBounds(units);
  for (const auto& entry : entries_) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->set_name(entry.id.toDecimal());
    auto* name = Gtk::manage(new Gtk::Label());
    panelLabel(*name, entry.name, "label-medium");
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    const ColumnWidthEntry copy = entry;
    auto* size = Gtk::manage(new SizeDefinition(
        entry.width, units, [copy, onChanged](int width) { reportColumnWidth(width, copy, onChanged); }, bounds.minimum,
        bounds.maximum, "dm_table_column_width:" + entry.id.toDecimal(), panelLocaleCode(locale)));
    row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*size, Gtk::PACK_SHRINK);
    sizes_.emplace_back(entry.id, size);
    pack_start(*row, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

SizeDefinition* ColumnsWidth::sizeOf(Tsid column) {
  for (auto& [id, size] : sizes_)
    if (id == column) return size;
  return nullptr;
}

MaxVisibleRows::MaxVisibleRows(int maxRows, TableListing listing, std::function<void(int)> onChanged,
                               std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      onChanged_(std::move(onChanged)),
      field_([&] {
        TemplateTextFieldOptions o;
        o.initialValue = std::to_string(maxRows);
        o.inputFilter = [](const std::string& typed) {
          return typed.find_first_not_of("0123456789") == std::string::npos;
        };
        o.disabled = !onChanged_;
        o.height = 25;
        return o;
      }()) {
  panelLabel(before_, tableListingMaxNumberDescription(locale), "body-medium");
  std::string rest = " " + panelText(locale, "rows", "linhas") + ". " + tableListingExtraBehaviour(listing, locale);
  panelLabel(after_, rest, "body-medium");
  after_.set_line_wrap(true);
  field_.set_size_request(40, 25);
  field_.entry().set_width_chars(3);
  field_.entry().set_alignment(0.5f);
  field_.entry().set_name("dm_table_max_rows");
  field_.set_name("dm_table_max_rows");
  connectHandler(field_.entry().signal_focus_out_event(), [this](GdkEventFocus*) {
    leave();
    return false;
  });
  connectHandler(field_.entry().signal_activate(), [this] { leave(); });
  // At least one row: a smaller number typed becomes 1 at once.
  connectHandler(field_.entry().signal_changed(), [this] {
    if (formatting_) return;
    const TextEditingValue typed = TextEditingValue::withCaretAtEnd(field_.entry().get_text());
    const TextEditingValue kept = MinValueTextFormatter(1).formatEditUpdate(typed, typed);
    if (kept.text == typed.text) return;
    formatting_ = true;
    field_.entry().set_text(kept.text);
    field_.entry().set_position(-1);
    formatting_ = false;
  });
  pack_start(before_, Gtk::PACK_SHRINK);
  pack_start(field_, Gtk::PACK_SHRINK);
  pack_start(after_, Gtk::PACK_SHRINK);
  show_all_children();
}

std::string MaxVisibleRows::sentence() const {
  return std::string(before_.get_text()) + " " + field_.text() + std::string(after_.get_text());
}

void MaxVisibleRows::leave() {
  auto edit = maxRowsOnFocusLost(field_.text());
  if (!edit.value) return;
  if (edit.text && *edit.text != field_.text()) field_.entry().set_text(*edit.text);
  if (onChanged_) onChanged_(*edit.value);
}

TableMaxLines::TableMaxLines(TableListing listing, int maxRows, std::function<void(TableListing)> onListing,
                             std::function<void(int)> onMaxRows, std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
      listing_(listing),
      maximum_(maxRows),
      onListing_(std::move(onListing)),
      onMaxRows_(std::move(onMaxRows)),
      locale_(std::move(locale)) {
  panelLabel(heading_, panelText(locale_, "Maximum number of rows", "Número máximo de linhas"), "label-medium");
  dynamic_.set_label(tableListingLabel(TableListing::dynamic, locale_));
  manual_.set_label(tableListingLabel(TableListing::manual, locale_));
  manual_.join_group(dynamic_);
  dynamic_.set_name("dm_table_rows_no_limit");
  manual_.set_name("dm_table_rows_fixed");
  dynamic_.set_sensitive(static_cast<bool>(onListing_));
  manual_.set_sensitive(static_cast<bool>(onListing_));
  quiet_ = true;
  (listing_ == TableListing::dynamic ? dynamic_ : manual_).set_active(true);
  quiet_ = false;
  auto chosen = [this](TableListing value, Gtk::RadioButton& b) {
    if (quiet_ || !b.get_active()) return;
    // Shown at once, then told.
    listing_ = value;
    rebuildRows();
    if (onListing_) onListing_(value);
  };
  connectHandler(dynamic_.signal_toggled(), [this, chosen] { chosen(TableListing::dynamic, dynamic_); });
  connectHandler(manual_.signal_toggled(), [this, chosen] { chosen(TableListing::manual, manual_); });
  pack_start(heading_, Gtk::PACK_SHRINK);
  pack_start(dynamic_, Gtk::PACK_SHRINK);
  pack_start(dynamicSlot_, Gtk::PACK_SHRINK);
  pack_start(manual_, Gtk::PACK_SHRINK);
  pack_start(manualSlot_, Gtk::PACK_SHRINK);
  rebuildRows();
  show_all_children();
}

void TableMaxLines::rebuildRows() {
  if (rows_) {
    if (auto* parent = rows_->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*rows_);
    rows_.reset();
  }
  std::function<void(int)> onRows;
  if (onMaxRows_) {
    const TableListing listing = listing_;
    onRows = [this, listing](int value) {
      if (listing == TableListing::dynamic) maximum_ = value;
      onMaxRows_(value);
    };
  }
  rows_ = std::make_unique<MaxVisibleRows>(maximum_, listing_, std::move(onRows), locale_);
  (listing_ == TableListing::dynamic ? dynamicSlot_ : manualSlot_).pack_start(*rows_, Gtk::PACK_SHRINK);
  rows_->show();
}

void TableMaxLines::update(TableListing listing, int maxRows) {
  if (listing == listing_ && maxRows == maximum_) return;
  listing_ = listing;
  maximum_ = maxRows;
  quiet_ = true;
  (listing_ == TableListing::dynamic ? dynamic_ : manual_).set_active(true);
  quiet_ = false;
  rebuildRows();
}

StructureTable::StructureTable(StructureTableOptions o, std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Structure", "Estrutura")),
      rowHeight_(o.rowHeight, o.units, o.onRowHeight, std::nullopt, panelPortuguese(locale)),
      widths_(o.units, o.onColumnWidth, std::nullopt, o.columnWidths, locale) {
  children().pack_start(rowHeight_, Gtk::PACK_SHRINK);
  if (o.showListing) {
    maxLines_ = std::make_unique<TableMaxLines>(o.listing, o.maxRows.value_or(1), o.onListing, o.onMaxRows, locale);
    children().pack_start(*maxLines_, Gtk::PACK_SHRINK);
  }
  children().pack_start(widths_, Gtk::PACK_SHRINK);
  show_all_children();
}

StructureHeightWidth::StructureHeightWidth(int height, std::function<void(int)> onHeight,
                                           std::function<void(int, int, Tsid)> onWidth,
                                           std::vector<ColumnWidthEntry> entries, std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Field structure", "Estrutura dos campos")),
      height_(height, persistence::Units::px, std::move(onHeight), panelText(locale, "Height", "Altura"), panelPortuguese(locale)) {
  children().pack_start(height_, Gtk::PACK_SHRINK);
  if (!entries.empty()) {
    widths_ = std::make_unique<ColumnsWidth>(persistence::Units::px, std::move(onWidth), panelText(locale, "Width", "Largura"),
                                             std::move(entries), locale);
    children().pack_start(*widths_, Gtk::PACK_SHRINK);
  }
  show_all_children();
}

ShowTitle::ShowTitle(bool value, std::function<void(bool)> onChanged, std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  set_size_request(-1, 32);
  panelLabel(label_, panelText(locale, "Show title", "Mostrar título"), "label-medium");
  switch_.set_active(value);
  switch_.set_valign(Gtk::ALIGN_CENTER);
  connectHandler(switch_.property_active().signal_changed(), [this, onChanged] {
    if (onChanged) onChanged(switch_.get_active());
  });
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(switch_, Gtk::PACK_SHRINK);
  show_all_children();
}

namespace {
constexpr std::uint32_t kSizeDownGlyph = 0xE15B;
constexpr std::uint32_t kSizeUpGlyph = 0xE145;
}  // namespace

FontSizeWidget::FontSizeWidget(int size, std::function<void(std::string)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2), size_(size), onChanged_(std::move(onChanged)) {
  set_name("dm_panel_font_size");
  for (auto* b : {&decrease_, &increase_}) {
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_valign(Gtk::ALIGN_CENTER);
    b->set_focus_on_click(false);
    panelCss(*b, "button { padding: 0; min-width: 18px; min-height: 18px; }");
  }
  decrease_.add(*Gtk::manage(new core::IconLabel(kSizeDownGlyph, 18)));
  increase_.add(*Gtk::manage(new core::IconLabel(kSizeUpGlyph, 18)));
  decrease_.set_name("dm_panel_font_size_decrease");
  increase_.set_name("dm_panel_font_size_increase");
  field_.set_name("dm_panel_font_size_field");
  field_.set_text(std::to_string(size));
  field_.set_width_chars(2);
  field_.set_max_width_chars(2);
  field_.set_alignment(0.5f);
  field_.set_valign(Gtk::ALIGN_CENTER);
  field_.set_size_request(25, 20);
  panelCss(field_, "entry { min-height: 20px; padding: 0 2px; }");
  attachLimitRange(field_, kMaxFontSize);
  pack_start(decrease_, Gtk::PACK_SHRINK);
  pack_start(field_, Gtk::PACK_SHRINK);
  pack_start(increase_, Gtk::PACK_SHRINK);
  connectHandler(decrease_.signal_clicked(), [this] { step(-1); });
  connectHandler(increase_.signal_clicked(), [this] { step(1); });
  connectHandler(field_.signal_changed(), [this] { buttonsFollowField(); });
  connectHandler(field_.signal_activate(), [this] { leave(); });
  connectHandler(field_.signal_focus_out_event(), [this](GdkEventFocus*) {
    leave();
    return false;
  });
  buttonsFollowField();
  show_all_children();
}

void FontSizeWidget::update(int size) {
  if (size == size_) return;
  size_ = size;
  field_.set_text(std::to_string(size));
}

void FontSizeWidget::step(int by) {
  // An emptied field has no number to step from.
  auto n = decimalInteger(field_.get_text());
  if (!n) return;
  field_.set_text(std::to_string(std::clamp<long long>(*n + by, kMinFontSize, kMaxFontSize)));
  report();
}

void FontSizeWidget::leave() {
  if (auto n = decimalInteger(field_.get_text()); n && *n < kMinFontSize) field_.set_text(std::to_string(kMinFontSize));
  report();
}

void FontSizeWidget::report() {
  const std::string text = field_.get_text();
  if (!text.empty() && onChanged_) onChanged_(text);
}

void FontSizeWidget::buttonsFollowField() {
  const std::string text = field_.get_text();
  decrease_.set_sensitive(text != std::to_string(kMinFontSize));
  increase_.set_sensitive(text != std::to_string(kMaxFontSize));
}

Typoghraphy::Typoghraphy(TypographyOptions options, std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      options_(std::move(options)),
      size_(options_.fontSize, [this](std::string text) {
        if (options_.onFontSize) options_.onFontSize(std::move(text));
      }) {
  size_.field().set_name("dm_typography_size");
  struct Attribute {
    Gtk::ToggleButton* button;
    std::uint32_t glyph;
    bool value;
    std::function<void(bool)>* onChanged;
  };
  // The editor's glyphs of the three attributes, as the toolbar shows them.
  const std::vector<Attribute> attributes{{&bold_, 0xE238, options_.bold, &options_.onBold},
                                          {&italic_, 0xE23F, options_.italic, &options_.onItalic},
                                          {&underline_, 0xE249, options_.underline, &options_.onUnderline}};
  row_.pack_start(size_, Gtk::PACK_SHRINK);
  auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL));
  divider->set_size_request(-1, 32);
  row_.pack_start(*divider, Gtk::PACK_SHRINK);
  for (const auto& a : attributes) {
    a.button->add(*Gtk::manage(new core::IconLabel(a.glyph, 20)));
    a.button->get_style_context()->add_class("toolbar-button");
    a.button->set_active(a.value);
    auto* onChanged = a.onChanged;
    auto* button = a.button;
    connectHandler(button->signal_toggled(), [button, onChanged] {
      if (*onChanged) (*onChanged)(button->get_active());
    });
    row_.pack_start(*button, Gtk::PACK_SHRINK);
  }
  definition_ = std::make_unique<VerticalDefinition>(panelText(locale, "Typography", "Tipografia"), row_);
  pack_start(*definition_, Gtk::PACK_SHRINK);
  show_all_children();
}

AlignmentWidget::AlignmentWidget(TextAlign alignment, std::function<void(TextAlign)> onChanged,
                                 std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), selected_(alignment), onChanged_(std::move(onChanged)) {
  const std::vector<std::pair<TextAlign, std::uint32_t>> order{{TextAlign::left, 0xE236},
                                                               {TextAlign::center, 0xE234},
                                                               {TextAlign::right, 0xE237},
                                                               {TextAlign::justify, 0xE235}};
  for (const auto& [value, icon] : order) {
    auto* button = Gtk::manage(new Gtk::ToggleButton());
    button->add(*Gtk::manage(new core::IconLabel(icon, 20)));
    button->get_style_context()->add_class("toolbar-button");
    const TextAlign v = value;
    connectHandler(button->signal_toggled(), [this, v] {
      if (quiet_) return;
      selected_ = v;
      show();
      if (onChanged_) onChanged_(v);
    });
    buttons_.push_back(button);
    row_.pack_start(*button, Gtk::PACK_SHRINK);
  }
  definition_ = std::make_unique<VerticalDefinition>(panelText(locale, "Alignment", "Alinhamento"), row_);
  pack_start(*definition_, Gtk::PACK_SHRINK);
  show();
  show_all_children();
}

void AlignmentWidget::update(TextAlign alignment) {
  if (alignment == selected_) return;
  selected_ = alignment;
  show();
}

void AlignmentWidget::show() {
  quiet_ = true;
  const TextAlign order[] = {TextAlign::left, TextAlign::center, TextAlign::right, TextAlign::justify};
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->set_active(order[i] == selected_);
  quiet_ = false;
}

namespace {
// The typography row of a title or field-labels section: its config's look, a typed size taken as a number.
template <class Options>
TypographyOptions typographyOf(const Options& o) {
  TypographyOptions t;
  t.fontSize = static_cast<int>(std::lround(o.config.fontSize));
  t.bold = o.config.bold;
  t.italic = o.config.italic;
  t.underline = o.config.underline;
  auto onSize = o.onFontSize;
  t.onFontSize = [onSize](std::string text) {
    if (auto v = panelDecimal(text); v && onSize) onSize(*v);
  };
  t.onBold = o.onBold;
  t.onItalic = o.onItalic;
  t.onUnderline = o.onUnderline;
  return t;
}
}  // namespace

TitleSettings::TitleSettings(TitleSettingsOptions o, std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Title", "Título")),
      show_(o.config.showTitle, o.onShowTitle, locale),
      alignment_(o.config.textAlign, o.onAlignment, locale) {
  typography_ = std::make_unique<Typoghraphy>(typographyOf(o), locale);
  children().pack_start(show_, Gtk::PACK_SHRINK);
  children().pack_start(*typography_, Gtk::PACK_SHRINK);
  children().pack_start(alignment_, Gtk::PACK_SHRINK);
  show_all_children();
}

FieldLabelsSettings::FieldLabelsSettings(FieldLabelsSettingsOptions o, std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Field labels", "Rótulo campos")), alignment_(o.config.alignment, o.onAlignment, locale) {
  if (o.showPosition && o.onPosition) {
    position_ = std::make_unique<PositionWidget>(o.config.headersPosition, o.onPosition, panelPortuguese(locale));
    positionDefinition_ = std::make_unique<VerticalDefinition>(panelText(locale, "Position", "Posição"), *position_);
    children().pack_start(*positionDefinition_, Gtk::PACK_SHRINK);
  }
  typography_ = std::make_unique<Typoghraphy>(typographyOf(o), locale);
  children().pack_start(*typography_, Gtk::PACK_SHRINK);
  children().pack_start(alignment_, Gtk::PACK_SHRINK);
  show_all_children();
}

FieldDataSettings::FieldDataSettings(FieldDataSettingsOptions o, std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Field text", "Texto campos")),
      size_(static_cast<int>(std::lround(o.config.fontSize)),
            [onSize = o.onFontSize](std::string text) {
              if (auto v = panelDecimal(text); v && onSize) onSize(*v);
            }),
      alignment_(o.config.alignment, o.onAlignment, locale) {
  sizeDefinition_ = std::make_unique<VerticalDefinition>(panelText(locale, "Size", "Tamanho"), size_);
  children().pack_start(*sizeDefinition_, Gtk::PACK_SHRINK);
  children().pack_start(alignment_, Gtk::PACK_SHRINK);
  show_all_children();
}

ViewModeSelector::ViewModeSelector(MultivaluesViewMode mode, std::function<void(MultivaluesViewMode)> onChanged,
                                   std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), mode_(mode) {
  panelLabel(title_, panelText(locale, "View mode", "Modo visualização"), "body-medium");
  auto choice = [&](Gtk::RadioButton& b, const std::string& name, const std::string& explanation) {
    auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
    auto* n = Gtk::manage(new Gtk::Label());
    panelLabel(*n, name, "label-medium");
    auto* e = Gtk::manage(new Gtk::Label());
    panelLabel(*e, explanation, "body-small");
    e->set_line_wrap(true);
    texts->pack_start(*n, Gtk::PACK_SHRINK);
    texts->pack_start(*e, Gtk::PACK_SHRINK);
    b.add(*texts);
  };
  choice(grouped_, panelText(locale, "Group in single field", "Agrupar em campo único"),
         panelText(locale, "All values stay within the same field", "Todos os valores ficam dentro do mesmo campo"));
  choice(ungrouped_, panelText(locale, "Ungroup in multiple fields", "Desagrupar em vários campos"),
         panelText(locale, "Each value appears as a unique field", "Cada valor aparece como um campo único"));
  ungrouped_.join_group(grouped_);
  update(mode);
  // Told at once; the selection moves when the host passes the new mode.
  auto chosen = [this, onChanged](MultivaluesViewMode m, Gtk::RadioButton& b) {
    if (quiet_ || !b.get_active()) return;
    if (onChanged) onChanged(m);
    quiet_ = true;
    (mode_ == MultivaluesViewMode::grouped ? grouped_ : ungrouped_).set_active(true);
    quiet_ = false;
  };
  connectHandler(grouped_.signal_toggled(), [this, chosen] { chosen(MultivaluesViewMode::grouped, grouped_); });
  connectHandler(ungrouped_.signal_toggled(), [this, chosen] { chosen(MultivaluesViewMode::ungrouped, ungrouped_); });
  set_margin_start(12);
  set_margin_end(12);
  pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(grouped_, Gtk::PACK_SHRINK);
  pack_start(ungrouped_, Gtk::PACK_SHRINK);
  show_all_children();
}

void ViewModeSelector::update(MultivaluesViewMode mode) {
  mode_ = mode;
  quiet_ = true;
  (mode_ == MultivaluesViewMode::grouped ? grouped_ : ungrouped_).set_active(true);
  quiet_ = false;
}

FieldCard::FieldCard(ColumnProperties properties, std::optional<core::Locale> locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), properties_(std::move(properties)), locale_(std::move(locale)) {
  get_style_context()->add_class("field-card");
  {
    // White and flat, with a thin outline and rounded corners.
    static const auto provider = [] {
      auto p = Gtk::CssProvider::create();
      p->load_from_data("box.field-card { background-color: #FFFFFF; border-radius: 12px; border: 1px solid " +
                        core::cssColor(core::mainTheme().colorScheme.outlineVariant) + "; }");
      return p;
    }();
    get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  set_margin_bottom(8);
  auto* badge = Gtk::manage(new core::IconLabel(0xE9EF, 20));  // one field symbol for every field
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  panelLabel(title_, properties_.customLabel.value_or(properties_.name), "title-small");
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  panelLabel(subtitle_, fieldCardSubtitle(properties_, locale_), "body-small");
  texts->pack_start(title_, Gtk::PACK_SHRINK);
  texts->pack_start(subtitle_, Gtk::PACK_SHRINK);
  header_.pack_start(*badge, Gtk::PACK_SHRINK);
  header_.pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  header_.set_margin_top(8);
  header_.set_margin_bottom(8);
  header_.set_margin_end(12);
  if (!properties_.onNameChanged) {
    header_.set_margin_start(12);
    pack_start(header_, Gtk::PACK_SHRINK);
    show_all_children();
    return;
  }
  expander_.set_label_widget(header_);
  expander_.set_expanded(true);
  expander_.set_margin_start(8);
  body_.set_margin_start(12);
  body_.set_margin_end(12);
  body_.set_margin_bottom(12);
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  auto* nameLabel = Gtk::manage(new Gtk::Label());
  panelLabel(*nameLabel, panelText(locale_, "Field name", "Nome do campo"), "label-medium");
  body_.pack_start(*nameLabel, Gtk::PACK_SHRINK);
  name_ = std::make_unique<Gtk::Entry>();
  name_->set_name(properties_.nameFieldKey);
  name_->set_text(properties_.customLabel.value_or(properties_.name));
  connectHandler(name_->signal_changed(), [this] {
    if (!settingText_) title_.set_text(name_->get_text());
  });
  connectHandler(name_->signal_activate(), [this] { confirmName(); });
  connectHandler(name_->signal_focus_out_event(), [this](GdkEventFocus*) {
    confirmName();
    return false;
  });
  body_.pack_start(*name_, Gtk::PACK_SHRINK);
  if (properties_.onToggleShowLabel) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    auto* label = Gtk::manage(new Gtk::Label());
    panelLabel(*label, panelText(locale_, "Show label", "Mostrar rótulo"), "label-medium");
    showLabel_ = std::make_unique<Gtk::Switch>();
    showLabel_->set_active(properties_.headerElementIsVisible.value_or(false));
    connectHandler(showLabel_->property_active().signal_changed(), [this] {
      if (properties_.onToggleShowLabel && !settingText_) properties_.onToggleShowLabel(showLabel_->get_active());
    });
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    row->pack_end(*showLabel_, Gtk::PACK_SHRINK);
    body_.pack_start(*row, Gtk::PACK_SHRINK);
    if (properties_.multipleValues && properties_.onViewModeChanged && properties_.multivaluesViewMode) {
      viewMode_ = std::make_unique<ViewModeSelector>(*properties_.multivaluesViewMode, properties_.onViewModeChanged, locale_);
      body_.pack_start(*viewMode_, Gtk::PACK_SHRINK);
    }
  }
  expander_.add(body_);
  pack_start(expander_, Gtk::PACK_SHRINK);
  show_all_children();
}

void FieldCard::confirmName() {
  if (!name_ || !properties_.onNameChanged) return;
  const std::string name = confirmedFieldName(name_->get_text(), properties_.name);
  if (name != name_->get_text()) {
    settingText_ = true;
    name_->set_text(name);
    settingText_ = false;
    title_.set_text(name);
  }
  properties_.onNameChanged(name);
}

void FieldCard::update(ColumnProperties next) {
  if (name_) {
    const std::string text = fieldCardTextAfterRebuild(name_->get_text(), properties_, next);
    if (text != name_->get_text()) {
      settingText_ = true;
      name_->set_text(text);
      settingText_ = false;
    }
    title_.set_text(text);
  } else {
    title_.set_text(next.customLabel.value_or(next.name));
  }
  if (showLabel_ && next.headerElementIsVisible != properties_.headerElementIsVisible) {
    settingText_ = true;
    showLabel_->set_active(next.headerElementIsVisible.value_or(false));
    settingText_ = false;
  }
  if (viewMode_ && next.multivaluesViewMode) viewMode_->update(*next.multivaluesViewMode);
  subtitle_.set_text(fieldCardSubtitle(next, locale_));
  // The functions are the host's newest.
  properties_ = std::move(next);
}

FieldsDetails::FieldsDetails(std::vector<ColumnProperties> fields, std::optional<core::Locale> locale)
    : BaseExpansionTile(panelText(locale, "Field types", "Tipos dos campos")) {
  set_name("dm_table_field_types");
  for (auto& f : fields) {
    cards_.push_back(std::make_unique<FieldCard>(std::move(f), locale));
    children().pack_start(*cards_.back(), Gtk::PACK_SHRINK);
  }
  show_all_children();
}

std::vector<FieldCard*> FieldsDetails::cards() {
  std::vector<FieldCard*> out;
  for (auto& c : cards_) out.push_back(c.get());
  return out;
}

}  // namespace veltra::document_manager::panel
