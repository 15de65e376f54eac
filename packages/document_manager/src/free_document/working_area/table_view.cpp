#include "veltra/document_manager/free_document/working_area/table_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/date_time_picker.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_data_rows_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_table_settings_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_table_rows_events.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_export_aware.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_rendering.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/document_manager/free_document/widgets/custom_tab_action/custom_tab_action.h"
#include "veltra/document_manager/free_document/working_area/bound_cell_write.h"
#include "veltra/document_manager/free_document/working_area/canvas_geometry.h"
#include "veltra/document_manager/free_document/working_area/cell_tooltip_icon.h"
#include "veltra/document_manager/free_document/working_area/idle_text.h"
#include "veltra/document_manager/free_document/working_area/reference_lookups.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/dynamic_database_manager/data_source/option_enrichment.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/rich_text_editor.h"

namespace veltra::document_manager::working_area {

namespace {

namespace ui = platform::ui;
using Cell = ui::DataGrid::Cell;

constexpr std::uint32_t kRowDeleteGlyph = 0xE92E;
constexpr std::uint32_t kNoDataGlyph = 0xF7F5;
constexpr std::uint32_t kLinkGlyph = 0xE157;
constexpr const char* kWriteFailed = "An error occurred updating the value.";

void source(const Cairo::RefPtr<Cairo::Context>& cr, Color c, double alpha = -1) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, alpha >= 0 ? alpha : c.alpha() / 255.0);
}

void paintLook(const Cairo::RefPtr<Cairo::Context>& cr, const CellLook& look, double w, double h, Color borderColour) {
  if (look.fill) {
    source(cr, *look.fill);
    cr->rectangle(0, 0, w, h);
    cr->fill();
  }
  const double l = 1;
  auto line = [&](double x0, double y0, double x1, double y1, Color c) {
    source(cr, c);
    cr->set_line_width(l);
    cr->move_to(x0, y0);
    cr->line_to(x1, y1);
    cr->stroke();
  };
  switch (look.border) {
    case CellBorder::none:
      break;
    case CellBorder::all:
      source(cr, kThemePrimary);
      cr->set_line_width(2);
      cr->rectangle(1, 1, w - 2, h - 2);
      cr->stroke();
      break;
    case CellBorder::topBottom:
      line(0, l / 2, w, l / 2, kThemePrimary);
      line(0, h - l / 2, w, h - l / 2, kThemePrimary);
      break;
    case CellBorder::topBottomRight:
      line(0, l / 2, w, l / 2, kThemePrimary);
      line(0, h - l / 2, w, h - l / 2, kThemePrimary);
      line(w - l / 2, 0, w - l / 2, h, borderColour);
      break;
    case CellBorder::right:
      line(w - l / 2, 0, w - l / 2, h, borderColour);
      break;
  }
}

// One line of plain text (never markup), ellipsized at the width.
void paintLine(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text, double size, Color colour, double x,
               double w, double h, bool italic = false, bool centred = false) {
  PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
  PangoFontDescription* font = pango_font_description_from_string("Inter");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  if (italic) pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text.c_str(), -1);
  pango_layout_set_width(layout, static_cast<int>(std::max(0.0, w) * PANGO_SCALE));
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  if (centred) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  int lw = 0, lh = 0;
  pango_layout_get_pixel_size(layout, &lw, &lh);
  source(cr, colour);
  cr->move_to(x, (h - lh) / 2);
  pango_cairo_show_layout(cr->cobj(), layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// The colours a data cell is painted from: a matched rule's, its own, its row's, the table's.
DataCellFacts cellColours(const TableView& owner, const TableElement& table, const CellElement& cell, std::size_t row,
                          const std::optional<ConditionalFormattingFormat>& format) {
  DataCellFacts facts;
  if (format && format->backgroundColorHex) facts.matchedBackground = colorFromHex(*format->backgroundColorHex);
  if (const auto* own = table.cellMap.find(cell.id); own && own->get()) facts.cellBackground = own->get()->configs.backgroundColor;
  if (row < table.rows.size() && table.rows[row].configs) facts.rowBackground = table.rows[row].configs->backgroundColor;
  facts.tableBackground = table.configs.backgroundColor;
  facts.isTemplate = owner.isTemplate();
  facts.missing = isMissing(cell.readOnlyReason);
  return facts;
}

// The fill of the cell typed into, as it shows once left: its editor has the cell's place to itself.
std::optional<Color> typedCellFill(const TableView& owner, Tsid id) {
  const auto* table = owner.element();
  if (!table) return std::nullopt;
  const auto* own = table->cellMap.find(id);
  if (!own || !own->get()) return std::nullopt;
  for (std::size_t row = 0; row < table->rows.size(); ++row)
    for (const auto& c : table->rows[row].cells)
      if (c.id == id) {
        const auto evaluation = owner.evaluate(*own->get(), row);
        std::optional<ConditionalFormattingFormat> format;
        if (evaluation && evaluation->matchedRule) format = evaluation->matchedRule->format;
        return dataCellLook(cellColours(owner, *table, *own->get(), row, format)).fill;
      }
  return std::nullopt;
}

// What a header is painted from; the header typed into is the selected one.
HeaderFacts headerFactsOf(const TableView& owner, const TableElement& table, Tsid columnId) {
  const auto* header = owner.cellElement(columnId);
  HeaderFacts facts;
  facts.headerBackground = header ? header->configs.backgroundColor : std::nullopt;
  facts.tableBackground = table.configs.backgroundColor;
  facts.isTemplate = owner.isTemplate();
  facts.missing = header && isMissing(header->readOnlyReason);
  facts.selected = owner.selectedCellId() == columnId;
  return facts;
}

// The fill of the header typed into, as it shows once left.
std::optional<Color> typedHeaderFill(const TableView& owner, Tsid columnId) {
  const auto* table = owner.element();
  if (!table) return std::nullopt;
  return headerLook(headerFactsOf(owner, *table, columnId)).fill;
}

// A data cell when nobody types into it: its look, its text, and its tooltip when rules could not be applied. It
// has no widget of its own: the grid's place of the cell is painted with it, the grid tells the table which cell
// the pointer is over, and a press falls to the grid, which makes the cell current (the table builds its editor
// then).
void paintIdleCell(const TableView& owner, const Cairo::RefPtr<Cairo::Context>& cr, const CellElement& cell,
                   std::size_t row, double w, double h, IdleTextPainter& text, Gtk::Widget& place) {
  const auto* table = owner.element();
  if (!table) return;
  const auto evaluation = owner.evaluate(cell, row);
  std::optional<ConditionalFormattingFormat> format;
  if (evaluation && evaluation->matchedRule) format = evaluation->matchedRule->format;
  DataCellFacts facts = cellColours(owner, *table, cell, row, format);
  facts.selectedCell = owner.selectedCellId() == cell.id;
  facts.inSelectedRow = owner.selectedRow == row;
  facts.rowHovered = owner.hoveredRow == row;
  facts.cellHovered = owner.hoveredCell == cell.id;
  paintLook(cr, dataCellLook(facts), w, h, facts.selectedCell ? kThemePrimary : table->configs.border.color);
  const GeneralConfigs configs = applyConditionalFormattingToConfigs(cell.configs, format);
  cr->save();
  cr->rectangle(2, 1, std::max(0.0, w - 4), std::max(0.0, h - 2));
  cr->clip();
  cr->translate(4, 1);
  text.paint(cr->cobj(), configs, std::max(0.0, w - 8), std::max(0.0, h - 2));
  cr->restore();
  const bool diagnostics = evaluation && !evaluation->diagnostics.empty() && !owner.exporting();
  if (diagnostics) {
    // The icon is drawn in the cell: the tooltip rides on the whole cell.
    const auto colours = tooltipColours(facts.matchedBackground ? facts.matchedBackground : facts.cellBackground,
                                        owner.isTemplate() && cell.readOnlyReason == ReadOnlyReason::missingColumn,
                                        core::mainTheme().colorScheme);
    cr->save();
    cr->translate(w - 24, (h - 20) / 2);
    source(cr, colours.circle);
    cr->arc(10, 10, 10, 0, 2 * M_PI);
    cr->fill();
    paintSymbol(cr, 0xF083, 16, colours.icon, 20, 20);
    cr->restore();
    const auto tip = diagnosticsTooltip(cell.readOnlyReason == ReadOnlyReason::missingColumn, evaluation->diagnostics,
                                        owner.portuguese());
    if (place.get_tooltip_text() != tip) place.set_tooltip_markup(diagnosticsTooltipMarkup(tip, core::mainTheme().colorScheme));
  } else if (place.get_has_tooltip()) {
    place.set_tooltip_text("");
    place.set_has_tooltip(false);
  }
}

// A picker kept to its grid cell: one that asks for more room than the row has (chips with their close buttons, a
// module's view of an artifact with its edit button) is centred in the cell and clipped there, so that it never
// covers the rows around it.
class CellPickerFrame : public Gtk::Layout {
 public:
  explicit CellPickerFrame(Gtk::Widget& picker) : picker_(picker) {
    // One row high, a cell shows one line of chips: their box takes no room for a scroll bar it cannot show.
    std::function<void(Gtk::Widget&)> oneLine = [&](Gtk::Widget& widget) {
      if (auto* scrolled = dynamic_cast<Gtk::ScrolledWindow*>(&widget)) {
        Gtk::PolicyType horizontal = Gtk::POLICY_NEVER, vertical = Gtk::POLICY_NEVER;
        scrolled->get_policy(horizontal, vertical);
        scrolled->set_policy(horizontal, Gtk::POLICY_EXTERNAL);
      }
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (auto* child : container->get_children()) oneLine(*child);
    };
    oneLine(picker);
    put(picker, 0, 0);
    signal_size_allocate().connect([this](Gtk::Allocation& box) { place(box.get_width(), box.get_height()); });
    show_all();
  }

 private:
  // As wide as the cell, as high as it asks, centred.
  void place(int width, int height) {
    if (width != width_) {
      width_ = width;
      int request = 0, ignored = 0;
      picker_.get_size_request(request, ignored);
      picker_.set_size_request(width, ignored);
    }
    int minimum = 0, natural = 0;
    picker_.get_preferred_height(minimum, natural);
    const int top = (height - minimum) / 2;
    if (top != top_) {
      top_ = top;
      move(picker_, 0, top);
    }
  }
  Gtk::Widget& picker_;
  int width_ = -1;
  int top_ = 0;
};

// The row-select and delete cells.
class ActionCellView : public Gtk::EventBox {
 public:
  ActionCellView(TableView& owner, bool deleting) : owner_(owner), deleting_(deleting) {
    set_visible_window(false);
    add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
    // Painted on the box itself: its input window takes the pointer, no child is needed to draw.
    signal_draw().connect(sigc::mem_fun(*this, &ActionCellView::paint), false);
    signal_enter_notify_event().connect([this](GdkEventCrossing*) {
      owner_.hoveredRow = row_;
      owner_.repaint();
      return false;
    });
    signal_leave_notify_event().connect([this](GdkEventCrossing*) {
      if (owner_.hoveredRow == row_) owner_.hoveredRow.reset();
      owner_.repaint();
      return false;
    });
    signal_button_release_event().connect([this](GdkEventButton* e) {
      if (e->button != GDK_BUTTON_PRIMARY) return false;
      if (deleting_) {
        if (!disabled()) owner_.tapDelete(row_);
      } else {
        owner_.tapRowSelect(row_);
      }
      return true;
    });
    show_all_children();
  }
  void bind(std::size_t row) {
    row_ = row;
    queue_draw();
  }
  bool deleting() const { return deleting_; }
  bool disabled() const { return deleting_ && owner_.element() && deleteDisabled(*owner_.element(), row_); }

 private:
  bool paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    const auto* table = owner_.element();
    if (!table) return true;
    const double w = get_allocated_width(), h = get_allocated_height();
    std::optional<Color> rowBackground;
    if (row_ < table->rows.size() && table->rows[row_].configs) rowBackground = table->rows[row_].configs->backgroundColor;
    paintLook(cr, actionCellLook(rowBackground, table->configs.backgroundColor, owner_.hoveredRow == row_,
                                 owner_.selectedRow == row_),
              w, h, table->configs.border.color);
    if (deleting_) paintSymbol(cr, kRowDeleteGlyph, 18, disabled() ? Color(0x6144474E) : Color(0xFF44474E), w, h);
    return true;
  }
  TableView& owner_;
  bool deleting_;
  std::size_t row_ = 0;
};

// A column's header: its look, its title and, for a changed label or a deleted column, the database tooltip.
class HeaderView : public Gtk::EventBox {
 public:
  HeaderView(TableView& owner, GridColumnPlan column) : owner_(owner), column_(std::move(column)) {
    set_visible_window(false);
    add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_RELEASE_MASK);
    // The title is painted on the header's own box: no window of its own is needed under the box's input window.
    gtk_widget_set_has_window(GTK_WIDGET(area_.gobj()), FALSE);
    overlay_.add(area_);
    if (column_.databaseTooltip) overlay_.add_overlay(icon_);
    add(overlay_);
    area_.signal_draw().connect(sigc::mem_fun(*this, &HeaderView::paint));
    signal_enter_notify_event().connect([this](GdkEventCrossing*) {
      owner_.hoveredColumn = column_.columnId;
      owner_.repaint();
      return false;
    });
    signal_leave_notify_event().connect([this](GdkEventCrossing* e) {
      if (e->detail == GDK_NOTIFY_INFERIOR) return false;
      if (owner_.hoveredColumn == column_.columnId) owner_.hoveredColumn.reset();
      owner_.repaint();
      return false;
    });
    signal_button_release_event().connect([this](GdkEventButton* e) {
      if (e->button != GDK_BUTTON_PRIMARY) return false;
      owner_.tapHeader(column_.columnId);
      return true;
    });
    if (column_.databaseTooltip) {
      icon_.set_name("dm_table_header_tooltip:" + column_.columnId.toDecimal());
      icon_.set_no_show_all(true);
      icon_.signal_enter_notify_event().connect([this](GdkEventCrossing*) {
        // The name the header's binding carries, else the one the document service reads from the data view; the
        // name held stays when neither is known.
        const auto* header = owner_.cellElement(column_.columnId);
        if (header && header->dataViewDetails && header->dataViewDetails->columnMetadata) {
          databaseName_ = header->dataViewDetails->columnMetadata->name;
        } else if (header && header->dataViewDetails) {
          fetchDatabaseName(*header->dataViewDetails);
        }
        configureIcon();
        return false;
      });
      icon_.add_events(Gdk::ENTER_NOTIFY_MASK);
      configureIcon();
    }
    show_all_children();
    followExport();
  }
  // The tooltip never reaches a PDF: it is off while the window exports.
  void followExport() {
    if (column_.databaseTooltip) icon_.set_visible(!owner_.exporting());
  }

 private:
  void fetchDatabaseName(const DataViewDetails& details) {
    auto reading = platform::async::Future<std::string>::value(std::string());
    try {
      reading = owner_.databaseColumnName(details);
    } catch (const std::exception&) {
      return;  // no document service: the name held stays
    }
    std::weak_ptr<bool> alive = alive_;
    reading.onComplete([this, alive](const platform::async::Future<std::string>& done) {
      if (!alive.lock() || done.hasError()) {
        done.ignore();
        return;
      }
      if (done.result() == databaseName_) return;
      databaseName_ = done.result();
      configureIcon();
    });
  }
  void configureIcon() {
    const auto* header = owner_.cellElement(column_.columnId);
    const bool missing = header && header->readOnlyReason == ReadOnlyReason::missingColumn;
    const auto& scheme = core::mainTheme().colorScheme;
    std::string text;
    if (column_.overriddenLabel) {
      text = databaseTooltipMarkup(
          databaseTooltip(missing, databaseName_, *column_.overriddenLabel, {}, owner_.portuguese()), scheme);
    } else {
      text = diagnosticsTooltipMarkup(diagnosticsTooltip(missing, {}, owner_.portuguese()), scheme);
    }
    auto colours = tooltipColours(header ? header->configs.backgroundColor : std::nullopt, owner_.isTemplate() && missing,
                                  core::mainTheme().colorScheme);
    colours.warningIcon = missing;
    icon_.configure(text, colours, column_.overriddenLabel && !missing ? 30 : 4);
  }
  bool paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    const auto* table = owner_.element();
    if (!table) return true;
    const double w = area_.get_allocated_width(), h = area_.get_allocated_height();
    HeaderFacts facts = headerFactsOf(owner_, *table, column_.columnId);
    facts.hovered = owner_.hoveredColumn == column_.columnId;
    paintLook(cr, headerLook(facts), w, h, table->configs.border.color);
    // Header text: black, 14, weight 600, as one line.
    PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
    PangoFontDescription* font = pango_font_description_from_string("Inter 600");
    pango_font_description_set_absolute_size(font, 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, column_.title.c_str(), -1);
    pango_layout_set_width(layout, static_cast<int>(std::max(0.0, w - 16) * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    cr->set_source_rgb(0, 0, 0);
    cr->move_to(8, (h - lh) / 2);
    pango_cairo_show_layout(cr->cobj(), layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    return true;
  }

  TableView& owner_;
  GridColumnPlan column_;
  Gtk::Overlay overlay_;
  Gtk::DrawingArea area_;
  CellTooltipIcon icon_;
  std::optional<std::string> databaseName_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What an empty table shows; a tap selects the table.
class EmptyLine : public Gtk::EventBox {
 public:
  explicit EmptyLine(TableView& owner) : owner_(owner) {
    set_visible_window(false);
    set_size_request(-1, static_cast<int>(kEmptyTableHeight));
    add_events(Gdk::BUTTON_RELEASE_MASK);
    add(area_);
    area_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      const double w = area_.get_allocated_width(), h = area_.get_allocated_height();
      paintSymbol(cr, kNoDataGlyph, 36, kThemeOutline, w, h - 16);
      paintLine(cr, tableControlTexts(owner_.portuguese()).noData, 12, kThemeOutline, 0, w, h + 28, false, true);
      return true;
    });
    signal_button_release_event().connect([this](GdkEventButton*) {
      owner_.tapEmpty();
      return true;
    });
    show_all_children();
  }

 private:
  TableView& owner_;
  Gtk::DrawingArea area_;
};

// The strip under a related table.
class RelationBar : public Gtk::DrawingArea {
 public:
  RelationBar() {
    set_size_request(-1, static_cast<int>(kRelationBarHeight));
    signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
      const double w = get_allocated_width(), h = get_allocated_height();
      source(cr, colour_, 0.2);
      cr->rectangle(0, 0, w, h);
      cr->fill();
      source(cr, Color(0xFFC6C6D0));
      cr->set_line_width(1);
      cr->move_to(0.5, 0);
      cr->line_to(0.5, h - 0.5);
      cr->line_to(w - 0.5, h - 0.5);
      cr->line_to(w - 0.5, 0);
      cr->stroke();
      cr->save();
      cr->rectangle(8, 0, std::max(0.0, w - 16), h);
      cr->clip();
      cr->translate(8, 0);
      paintSymbol(cr, kLinkGlyph, 20, colour_, 20, h);
      double x = 24;
      if (text_.name) {
        paintLine(cr, *text_.name, 11, colour_, x, w - 16 - x, h, true);
        PangoLayout* measure = pango_cairo_create_layout(cr->cobj());
        PangoFontDescription* font = pango_font_description_from_string("Inter Italic");
        pango_font_description_set_absolute_size(font, 11 * PANGO_SCALE);
        pango_layout_set_font_description(measure, font);
        pango_layout_set_text(measure, text_.name->c_str(), -1);
        int lw = 0, lh = 0;
        pango_layout_get_pixel_size(measure, &lw, &lh);
        pango_font_description_free(font);
        g_object_unref(measure);
        x += lw;
      }
      paintLine(cr, text_.rest, 11, kThemeOutline, x, std::max(0.0, w - 16 - x), h, true);
      cr->restore();
      return true;
    });
  }
  void configure(Color colour, RelationBarText text) {
    colour_ = colour;
    text_ = std::move(text);
    queue_draw();
  }
  const RelationBarText& text() const { return text_; }

 private:
  Color colour_{0xFF1F4FD8};
  RelationBarText text_;
};

// The grid as Tab and Shift+Tab see it.
class TabGrid final : public TabNavigableGrid {
 public:
  // `hasCell`: whether the row holds a cell under that grid column.
  TabGrid(ui::DataGrid& grid, const std::vector<std::string>& fields,
          std::function<bool(std::size_t row, std::size_t column)> hasCell)
      : grid_(grid), fields_(fields), hasCell_(std::move(hasCell)) {}
  bool hasCurrentCell() const override { return grid_.currentCell().has_value(); }
  Position currentPosition() const override {
    auto c = grid_.currentCell();
    if (!c) return {};
    return {static_cast<int>(c->column), static_cast<int>(c->row)};
  }
  std::vector<Column> shownColumns() const override {
    std::vector<Column> out;
    for (std::size_t i = 0; i < grid_.columns().size() && i < fields_.size(); ++i)
      out.push_back({fields_[i], grid_.columns()[i].editable});
    return out;
  }
  int shownRowCount() const override { return static_cast<int>(grid_.rowCount()); }
  bool rowHasCell(int row, const std::string& field) const override {
    const auto at = std::find(fields_.begin(), fields_.end(), field);
    if (row < 0 || at == fields_.end()) return false;
    return hasCell_(static_cast<std::size_t>(row), static_cast<std::size_t>(at - fields_.begin()));
  }
  void setCurrentCell(int rowIndex, int columnIndex) override {
    grid_.setCurrentCell(Cell{static_cast<std::size_t>(rowIndex), static_cast<std::size_t>(columnIndex)}, true);
  }
  bool editing() const override { return grid_.editing(); }
  void setEditing(bool editing) override { grid_.setEditing(editing); }

 private:
  ui::DataGrid& grid_;
  const std::vector<std::string>& fields_;
  std::function<bool(std::size_t, std::size_t)> hasCell_;
};

// What a bound cell's typed text writes: text as it is, numbers read whole (blank: no value); none when the text is
// not a number the cell's type holds.
std::optional<persistence::DynamicValue> typedValue(CellType type, const std::string& plain) {
  auto begin = plain.find_first_not_of(" \t\n");
  if (type != CellType::number && type != CellType::decimalNumber) return persistence::DynamicValue(plain);
  if (begin == std::string::npos) return persistence::DynamicValue();
  const auto end = plain.find_last_not_of(" \t\n") + 1;
  const std::string text = plain.substr(begin, end - begin);
  if (type == CellType::number) {
    std::int64_t whole = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return persistence::DynamicValue(whole);
  }
  double number = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
  return persistence::DynamicValue(number);
}

// Bound cells take typing in a data-view table where a static box would: plain texts and numbers, not fixed.
bool boundCellTakesTyping(const CellElement& cell) {
  const bool typed = cell.type == CellType::text || cell.type == CellType::number || cell.type == CellType::decimalNumber;
  return typed && !cell.reference && !cell.groupedCellsIds && !cell.configs.readOnly && !cell.readOnlyReason;
}

}  // namespace

TableView::TableView(TemplateFormatBloc& editor, Tsid tableId, Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), editor_(editor), tableId_(tableId), options_(std::move(options)) {
  set_border_width(static_cast<guint>(kTableFrame));
  clock_ = options_.clock ? options_.clock : ui::widgetFrameClock(GTK_WIDGET(gobj()));
  grid_ = std::make_unique<ui::DataGrid>(
      [this](std::size_t row, std::size_t column, Gtk::Widget* recycled) { return buildCell(row, column, recycled); },
      [this](std::size_t column) { return buildHeader(column); });
  grid_->onColumnsResized = [this](const std::vector<double>& widths) { onResized(widths); };
  // Under the cells, each row's own colour (darkened while hovered or picked), else the table's.
  grid_->setRowColor([this](std::size_t row) -> std::optional<std::uint32_t> {
    if (!table_) return std::nullopt;
    const auto colour = rowColour(*table_, row, hoveredRow, selectedRow);
    return colour ? std::optional<std::uint32_t>(colour->value) : std::nullopt;
  });
  grid_->onActiveCellChanged = [this](Cell cell) { onActiveCell(cell); };
  grid_->setCellPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t column, double w,
                               double h, Gtk::Widget& place) { paintIdle(cr, row, column, w, h, place); });
  // A data cell under the pointer looks hovered, except in a data-view table of a template.
  grid_->onHoveredCellChanged = [this](std::optional<Cell> at) {
    std::optional<Tsid> id;
    if (at && table_ && !(isTemplate() && table_->dmDataViewId()))
      if (const auto* cell = cellAtGrid(at->row, at->column)) id = cell->id;
    if (id == hoveredCell) return;
    hoveredCell = id;
    repaint();
  };
  grid_->onColumnMoved = [this](std::size_t from, std::size_t to) {
    const std::size_t offset = plan_.rowSelect ? 1 : 0;
    if (from < offset || from - offset >= plan_.columns.size()) return;
    const std::size_t target = to >= offset ? to - offset : 0;
    editor_.add<ReorderColumn>(plan_.columns[from - offset].columnId, static_cast<std::int64_t>(target));
  };
  // Tab and Shift+Tab go from one editable cell to the next, past the action columns.
  for (bool back : {false, true}) {
    grid_->bindKey(GDK_KEY_Tab, back ? GDK_SHIFT_MASK : GdkModifierType(0), [this, back](ui::DataGrid& grid) {
      TabGrid tab(grid, fields_, [this](std::size_t row, std::size_t column) { return cellAtGrid(row, column) != nullptr; });
      CustomTabAction({kDeleteField, kRowSelectField}).execute(back, tab);
      return true;
    });
  }
  // Keys typed between a tap and its cell's editor wait for the editor; leaving the grid drops the wait.
  grid_->signal_key_press_event().connect([this](GdkEventKey* event) { return typeAhead(event); }, false);
  grid_->signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        typingAsked_.reset();
        typedAhead_.clear();
        return false;
      },
      false);
  gridOverlay_.add(*grid_);
  auto badge = std::make_unique<CellTooltipIcon>();
  badge->configure(diagnosticsTooltipMarkup(kRulesNotReadText, core::mainTheme().colorScheme),
                   {Color(0xFFFFFFFF), kThemeError, true}, 0);
  badge->set_halign(Gtk::ALIGN_START);
  badge->set_valign(Gtk::ALIGN_START);
  badge->set_size_request(18, 18);
  gridOverlay_.add_overlay(*badge);
  readWarning_ = std::move(badge);
  gridBox_.pack_start(gridOverlay_, Gtk::PACK_SHRINK);
  gridBox_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        // An input table's own border; a data-view table's is the grid's outline.
        if (!table_ || table_->dmDataViewId() || table_->configs.border.width <= 0) return false;
        const double l = table_->configs.border.width;
        source(cr, table_->configs.border.color);
        cr->set_line_width(l);
        cr->rectangle(l / 2, l / 2, gridBox_.get_allocated_width() - l, gridBox_.get_allocated_height() - l);
        cr->stroke();
        return false;
      },
      true);
  pack_start(gridBox_, Gtk::PACK_SHRINK);
  emptyLine_ = std::make_unique<EmptyLine>(*this);
  gridBox_.pack_start(*emptyLine_, Gtk::PACK_SHRINK);
  bar_ = std::make_unique<RelationBar>();
  pack_start(*bar_, Gtk::PACK_SHRINK);
  show_all_children();
  // Shown by the table's state alone: a window shown whole (show_all) would put the line under a table with rows.
  emptyLine_->set_no_show_all(true);
  emptyLine_->hide();
  bar_->set_no_show_all(true);
  bar_->hide();
  readWarning_->set_no_show_all(true);
  readWarning_->hide();
  auto alive = std::weak_ptr<bool>(alive_);
  evaluatorListener_ = editor_.conditionalFormattingEvaluator().formulaResultsRevision().addListener([this, alive] {
    if (!alive.lock()) return;
    // Formula results changed: the cells look again without the grid being built again.
    rules_ = table_ ? ConditionalFormattingRuleSet::fromMetadata(table_->metadata, tableId_.toString()) : std::nullopt;
    if (rules_) repaint();
  });
  export_ = cfExportServiceOf(editor_.locator());
  if (export_) {
    exportListener_ = export_->isExportingNotifier().addListener([this, alive] {
      if (!alive.lock()) return;
      showReadWarning(readWarningWanted_);
      for (std::size_t c = 0; c < grid_->columns().size(); ++c)
        if (auto* header = dynamic_cast<HeaderView*>(grid_->headerWidget(c))) header->followExport();
      repaint();
    });
  }
}

void TableView::drawOnlyAbove(std::optional<int> height) {
  if (height == drawnHeight_) return;
  drawnHeight_ = height;
  // The grid's body draws in windows of its own: the grid cuts itself, from its own top.
  grid_->drawOnlyAbove(height);
  queue_draw();
}

// Set in the class handler, around the drawing of the children (a handler of the signal draws on a context saved and
// restored around it alone). The height counts from the grid's top, where the table's rect begins.
bool TableView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (drawnHeight_) {
    int x = 0, y = 0;
    grid_->translate_coordinates(*this, 0, 0, x, y);
    cr->rectangle(0, 0, get_allocated_width(), std::max(0, y + *drawnHeight_));
    cr->clip();
  }
  return Gtk::Box::on_draw(cr);
}

bool TableView::exporting() const { return export_ && export_->isExporting(); }

void TableView::showReadWarning(bool wanted) {
  readWarningWanted_ = wanted;
  if (wanted && !exporting()) readWarning_->show();
  else readWarning_->hide();
}

TableView::~TableView() {
  alive_.reset();
  if (evaluatorListener_ >= 0) editor_.conditionalFormattingEvaluator().formulaResultsRevision().removeListener(evaluatorListener_);
  if (export_) export_->isExportingNotifier().removeListener(exportListener_);
  if (resizeTimer_) clock_->removeTimeout(*resizeTimer_);
  // Widths a drag left waiting and text being typed still reach the editor while it shows the table; a table that
  // left the document takes nothing more.
  if (holdsTable(editor_.state())) {
    if (pendingWidths_) editor_.add<ResizeColumns>(tableId_, *pendingWidths_);
    if (typing_ && editorCell_) {
      const auto* cell = cellElement(*editorCell_);
      if (cell) typing_->commit(cell->configs.quillController);
      else typing_->discard();
    }
  } else if (typing_) {
    typing_->discard();
  }
  typing_ = nullptr;
  picking_ = nullptr;
  picked_ = nullptr;
  grid_->setRowCount(0);
  grid_->setColumns({});
}

const CellElement* TableView::cellElement(Tsid id) const {
  if (!model_) return nullptr;
  if (const auto* nested = model_->nestedOrHiddenElements.find(id); nested && nested->get()) return nested->get().get();
  if (table_) {
    if (const auto* own = table_->cellMap.find(id); own && own->get()) return own->get().get();
    if (const auto* header = table_->headersMap.find(id); header && header->get()) return header->get().get();
  }
  return nullptr;
}

bool TableView::holdsTable(const TemplateFormatState& state) const {
  if (editor_.isClosed() || !state.isEditing()) return false;
  const auto* found = state.model().topLevelElements.find(tableId_);
  return found && found->ptr && found->ptr->kind() == ElementKind::table;
}

void TableView::closeForRemoval() {
  if (resizeTimer_) clock_->removeTimeout(*resizeTimer_);
  resizeTimer_.reset();
  pendingWidths_.reset();
  if (typing_) {
    TextBoxView* box = typing_;
    typing_ = nullptr;
    editorCell_.reset();
    box->discard();
  }
  picking_ = nullptr;
  picked_ = nullptr;
  pickingCell_.reset();
  hoveredCell.reset();
  hoveredColumn.reset();
  hoveredRow.reset();
  selectedRow.reset();
  selected_ = false;
  selectedCell_.reset();
  grid_->setCurrentCell(std::nullopt, false);
  grid_->setRowCount(0);
  grid_->setColumns({});
  fields_.clear();
  plan_ = {};
  idleText_.clear();
  set_sensitive(false);
}

bool TableView::emptyLineVisible() const { return emptyLine_->get_visible(); }

Gtk::Widget* TableView::readWarning() const { return readWarning_->get_visible() ? readWarning_.get() : nullptr; }

void TableView::repaint() {
  grid_->queue_draw();
  for (std::size_t c = 0; c < grid_->columns().size(); ++c)
    if (auto* h = grid_->headerWidget(c)) h->queue_draw();
  const auto span = grid_->shownRows();
  for (std::size_t r = span.first; r < span.last; ++r)
    for (std::size_t c = 0; c < grid_->columns().size(); ++c)
      if (auto* w = grid_->cellContent(r, c)) w->queue_draw();
}

void TableView::showState(const TemplateFormatState& state) {
  std::shared_ptr<const TableElement> table;
  if (state.isEditing()) {
    if (const auto* found = state.model().topLevelElements.find(tableId_);
        found && found->ptr && found->ptr->kind() == ElementKind::table)
      table = std::static_pointer_cast<const TableElement>(found->ptr);
  }
  if (!table) {
    if (table_) closeForRemoval();
    table_.reset();
    model_.reset();
    extent_ = {};
    set_size_request(0, 0);
    gridBox_.hide();
    bar_->hide();
    return;
  }
  gridBox_.show();
  set_sensitive(true);
  const auto& model = state.sharedModel();
  const bool instance = model->templateDocument.artifactType == FreeDocumentArtifactType::instance;
  const auto selectedIds = state.selectedElementIds();
  const bool selected = state.selectedElementId() == tableId_;
  const std::optional<Tsid> selectedCell = selected ? state.selectedCellElementId() : std::nullopt;
  const bool wasSelected = selected_;
  const auto before = table_;
  const auto cellBefore = selectedCell_;

  table_ = table;
  model_ = model;
  instance_ = instance;
  selected_ = selected;
  selectedCell_ = selectedCell;
  layoutLocked_ = state.layoutLocked();
  rules_ = ConditionalFormattingRuleSet::fromMetadata(table->metadata, tableId_.toString());

  const bool rowActions = selected && (!table->dmDataViewId() || instance);
  GridPlan plan = gridPlanOf(*table, model->nestedOrHiddenElements,
                             {.selected = selected, .rowActions = rowActions, .isTemplate = !instance,
                              .layoutLocked = layoutLocked_});
  const PageExtent box = tableGridExtent(*table, selected, instance);

  // Relation bar.
  barShown_ = relationBarShown(*table, model->topLevelElements, selectedIds);
  if (barShown_) {
    std::optional<std::string> name;
    if (table->dmDataViewId())
      if (const auto* view = model->dataViewsByDMDataViewId.find(*table->dmDataViewId()); view && *view)
        name = (*view)->name;
    static_cast<RelationBar&>(*bar_).configure(
        relationColor(*table->relationIndicatorColorIndex),
        relationBarText(name, table->sourceTableName, table->readOnlyReason == ReadOnlyReason::missingRelation,
                        portuguese()));
    bar_->set_size_request(static_cast<int>(std::lround(box.width)), static_cast<int>(kRelationBarHeight));
    bar_->show();
  } else {
    bar_->hide();
  }
  extent_ = {box.width + 2 * kTableFrame, box.height + (barShown_ ? kRelationBarHeight : 0) + 2 * kTableFrame};
  set_size_request(static_cast<int>(std::lround(extent_.width)), static_cast<int>(std::lround(extent_.height)));
  gridBox_.set_size_request(static_cast<int>(std::lround(box.width)), static_cast<int>(std::lround(box.height)));
  const bool empty = table->rows.empty();
  emptyLine_->set_visible(empty);
  const auto gridHeight = static_cast<int>(std::lround(box.height - (empty ? kEmptyTableHeight : 0)));
  grid_->set_size_request(static_cast<int>(std::lround(box.width)), gridHeight);

  // The grid's settings; columns and rows are built again only when what they are made of changed.
  ui::DataGridStyle style;
  // The rows share the grid's height below the header. The stored line height leaves room for lines drawn between
  // rows and around the grid; this grid draws its lines inside the cells, so that room would show as a strip under
  // the last row.
  const auto shownRows = static_cast<double>(std::max<std::int64_t>(1, table->numVisibleRows()));
  style.rowHeight = table->rows.empty() ? plan.rowHeight : (gridHeight - plan.headerHeight) / shownRows;
  style.rowHeight = std::max(style.rowHeight, 1.0);
  style.headerHeight = plan.headerHeight;
  style.minColumnWidth = kGridMinimumColumn;
  style.background = table->configs.backgroundColor.value_or(Color(0xFFFFFFFF)).value;
  // Selection is per cell: the current cell is framed, its row keeps its own colour.
  style.currentRowColor = std::nullopt;
  style.lineColor = table->configs.border.color.value;
  // Every table draws the lines between its cells; a bound table draws its outline too (an input table's is its
  // element's frame).
  const double line = table->dmDataViewId() ? table->configs.border.width : 0;
  style.lineWidth = std::max(table->configs.border.width, 1.0);
  style.outlineWidth = line;
  style.cornerRadius = table->configs.borderRadius.topLeft.x;
  style.showVerticalScroll = plan.showVerticalScroll;
  style.scrollable = plan.scrollable;
  const auto oldStyle = grid_->style();
  const bool styleChanged = oldStyle.rowHeight != style.rowHeight || oldStyle.headerHeight != style.headerHeight ||
                            oldStyle.background != style.background || oldStyle.lineColor != style.lineColor ||
                            oldStyle.lineWidth != style.lineWidth || oldStyle.showVerticalScroll != style.showVerticalScroll ||
                            oldStyle.scrollable != style.scrollable || oldStyle.cornerRadius != style.cornerRadius;
  // The grid is laid out and its shown cells built once, for the new style, columns and rows together.
  std::optional<ui::DataGrid::LayoutHold> hold;
  hold.emplace(*grid_);
  if (styleChanged) grid_->setStyle(style);

  std::vector<ui::DataGridColumn> columns;
  if (plan.rowSelect) columns.push_back({kRowSelectField, kActionColumnWidth, false, false, false, kActionColumnWidth});
  for (const auto& c : plan.columns) columns.push_back({c.field, c.width, c.movable, true, true});
  if (plan.deleteColumn) columns.push_back({kDeleteField, kActionColumnWidth, false, false, false, kActionColumnWidth});
  const bool structure = !before || columns != grid_->columns() || plan.fields() != fields_ ||
                         before->columns != table->columns || before->metadata != table->metadata;
  const bool rows = !before || before->rows.size() != table->rows.size() || before->rows != table->rows ||
                    before->numVisibleRows() != table->numVisibleRows();
  plan_ = std::move(plan);
  fields_ = plan_.fields();
  if (structure) {
    // The grid builds every cell again: the one typed into stores first.
    retireTyping();
    grid_->setColumns(columns);
    grid_->setRowCount(table->rows.size());
  } else if (rows) {
    grid_->setRowCount(table->rows.size());
    // The header taking or leaving typing is built again with the cells.
    if (selectedCell != cellBefore) grid_->refresh();
  } else {
    grid_->refresh();
  }
  hold.reset();
  // Rules that could not be read are not applied, and the table says so near its header's right end.
  if (rules_ && !rules_->droppedEntries.empty()) {
    std::vector<double> widths;
    for (std::size_t i = 0; i < grid_->columns().size(); ++i)
      if (i >= fields_.size() || fields_[i] != kDeleteField) widths.push_back(grid_->columns()[i].width);
    const Point at = readWarningPlace(widths, style.outlineWidth, plan_.headerHeight);
    readWarning_->set_margin_start(std::max(0, static_cast<int>(std::lround(at.x))));
    readWarning_->set_margin_top(std::max(0, static_cast<int>(std::lround(at.y))));
    showReadWarning(true);
  } else {
    showReadWarning(false);
  }
  // A new row not yet saved at the end comes into view.
  if (before && table->rows.size() > before->rows.size() && !table->rows.empty() && table->rows.back().dataViewRow &&
      table->rows.back().dataViewRow->transient())
    grid_->scrollToRow(table->rows.size() - 1);

  if (wasSelected && !selected) {
    grid_->setCurrentCell(std::nullopt, false);
    grid_->clearRowSelection();
    if (selectedRow) editor_.add<UpdateSelectedRowIndex>(std::nullopt, tableId_);
    selectedRow.reset();
  }
  // The selected cell is the grid's current cell, at its row.
  if (selectedCell && selectedCell != cellBefore) {
    for (std::size_t r = 0; r < table->rows.size(); ++r)
      for (std::size_t k = 0; k < table->rows[r].cells.size(); ++k)
        if (table->rows[r].cells[k].id == *selectedCell) {
          const std::size_t offset = plan_.rowSelect ? 1 : 0;
          const auto index = std::find(table->columns.begin(), table->columns.end(), table->rows[r].cells[k].columnId);
          const std::size_t column = static_cast<std::size_t>(index - table->columns.begin()) + offset;
          if (column < grid_->columns().size()) grid_->setCurrentCell(Cell{r, column}, false);
        }
  }
  // The asked cell selected without taking typing, or the table left: what waited for its editor goes.
  if (typingAsked_ && (!selected || selectedCell == typingAsked_)) {
    typingAsked_.reset();
    typedAhead_.clear();
  }
  repaint();
}

std::optional<std::size_t> TableView::columnOf(std::size_t gridColumn) const {
  const std::size_t offset = plan_.rowSelect ? 1 : 0;
  if (gridColumn < offset) return std::nullopt;
  const std::size_t k = gridColumn - offset;
  if (k >= plan_.columns.size()) return std::nullopt;
  return k;
}

bool TableView::typable(const CellElement& cell) const {
  if (!table_ || !options_.textController || editor_.readOnly()) return false;
  if (cell.readOnlyReason || cell.configs.readOnly || table_->configs.readOnly) return false;
  if (table_->dmDataViewId()) return instance_ && cell.dataViewDetails && boundCellTakesTyping(cell);
  return acceptsTyping(cell);
}

bool TableView::edits(const CellElement& cell, std::size_t row, std::size_t column) const {
  if (!table_ || selectedCell_ != cell.id || !typable(cell)) return false;
  if (table_->dmDataViewId()) return true;
  return table_->selectedRowIndex == static_cast<std::int64_t>(row) &&
         table_->selectedColumnIndex == static_cast<std::int64_t>(column);
}

bool TableView::typeAhead(GdkEventKey* event) {
  if (!typingAsked_) return false;
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) return false;
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  if (!c || !g_unichar_isprint(c)) return false;
  char utf8[8] = {0};
  typedAhead_.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
  return true;
}

namespace {

// A box typed into keeps the frame of the selected cell or header around its text.
void frameWhileTyped(TextBoxView& box) {
  box.signal_draw().connect(
      [&box](const Cairo::RefPtr<Cairo::Context>& cr) {
        paintLook(cr, CellLook{std::nullopt, CellBorder::all}, box.get_allocated_width(), box.get_allocated_height(),
                  kThemePrimary);
        return false;
      },
      true);
}

}  // namespace

Gtk::Widget* TableView::buildCell(std::size_t row, std::size_t gridColumn, Gtk::Widget* recycled) {
  if (!table_ || gridColumn >= fields_.size()) return Gtk::make_managed<Gtk::Box>();
  const std::string& field = fields_[gridColumn];
  if (field == kRowSelectField || field == kDeleteField) {
    const bool deleting = field == kDeleteField;
    auto* view = dynamic_cast<ActionCellView*>(recycled);
    if (!view || view->deleting() != deleting) view = Gtk::make_managed<ActionCellView>(*this, deleting);
    view->bind(row);
    return view;
  }
  const auto column = columnOf(gridColumn);
  const CellElement* cell = cellAtGrid(row, gridColumn);
  // A cell leaving the editor stores what was typed first.
  if (recycled && recycled == typing_ && (!cell || cell->id != editorCell_ || !edits(*cell, row, *column))) {
    retireTyping();
    recycled = nullptr;
  }
  const Pick pick = cell ? pickOf(*cell) : Pick::none;
  if (recycled && recycled == picking_ && (!cell || cell->id != pickingCell_ || pick != pickingKind_)) {
    picking_ = nullptr;
  picked_ = nullptr;
    pickingCell_.reset();
    pickingKind_ = Pick::none;
    recycled = nullptr;
  }
  if (!cell) return Gtk::make_managed<Gtk::Box>();
  if (pick != Pick::none) {
    // A bound value of a presented table: picked in the shared cell view over the grid, whose every pick is written.
    if (picking_ && pickingCell_ == cell->id && pickingKind_ == pick) {
      updatePicker(*cell, pick, *column);
      return picking_;
    }
    Gtk::Widget* picker = buildPicker(*cell, pick, *column);
    picking_ = picker;
    pickingCell_ = cell->id;
    pickingKind_ = pick;
    quietPicker_ = false;
    return picker;
  }
  if (edits(*cell, row, *column)) {
    // As wide as its column from the start: the text view reports the height of its text at the width it was last
    // given, and laid out first at its text's own width it reports more lines than the column shows.
    const int width = std::max(1, static_cast<int>(std::floor(grid_->columns()[gridColumn].width)) - 1);
    if (typing_ && editorCell_ == cell->id) {
      typing_->showCell(*cell, layoutLocked_);
      typing_->set_size_request(width, -1);
      return typing_;
    }
    retireTyping();
    // The shared controller takes the cell's own text before the editor shows it.
    try {
      fromJsonString(*options_.textController, cell->configs.quillController.value_or("[]"));
    } catch (const std::exception&) {
      fromJsonString(*options_.textController, "[]");
    }
    auto alive = std::weak_ptr<bool>(alive_);
    auto* box = Gtk::make_managed<TextBoxView>(options_.textController, cell->id, [this, alive](Tsid id, std::string text) {
      if (alive.lock()) store(id, std::move(text));
    });
    box->setLocale(editor_.locale());
    // Its text starts where the idle cell's does.
    box->setTextInset(4);
    box->set_size_request(width, -1);
    // Under its text, the cell's fill, which a fill chosen while typing changes.
    box->signal_draw().connect(
        [this, alive, box, id = cell->id](const Cairo::RefPtr<Cairo::Context>& cr) {
          if (!alive.lock()) return false;
          if (const auto fill = typedCellFill(*this, id))
            paintLook(cr, CellLook{fill, CellBorder::none}, box->get_allocated_width(), box->get_allocated_height(),
                      kThemePrimary);
          return false;
        },
        false);
    // The cell being typed into stays framed, as the selected cell is.
    frameWhileTyped(*box);
    box->showCell(*cell, layoutLocked_);
    box->focusWhenPlaced(typedAheadFor(cell->id));
    // The toolbar formats the cell typed into, not the table's row.
    editor_.add<selection::ChangeFormatElementId>(cell->id, static_cast<std::int64_t>(*column));
    // Tab and Shift+Tab go to the grid's own action before the text view sees them.
    box->editor().textView().signal_key_press_event().connect(
        [this, alive](GdkEventKey* e) {
          if (!alive.lock()) return false;
          if (e->keyval != GDK_KEY_Tab && e->keyval != GDK_KEY_ISO_Left_Tab) return false;
          return grid_->handleKey(e->keyval, GdkModifierType(e->state));
        },
        false);
    typing_ = box;
    editorCell_ = cell->id;
    return box;
  }
  // Idle: the grid's place of the cell is painted with it (paintIdle).
  return nullptr;
}

void TableView::paintIdle(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t gridColumn, double w,
                          double h, Gtk::Widget& place) {
  const CellElement* cell = cellAtGrid(row, gridColumn);
  if (!cell) return;
  auto found = idleText_.find(cell->id);
  if (found == idleText_.end()) {
    // The layouts of cells scrolled away go once there are many more than the grid shows.
    const auto span = grid_->shownRows();
    if (idleText_.size() > 4 * (span.size() + 1) * std::max<std::size_t>(1, fields_.size()) + 64) {
      std::set<Tsid> shown;
      for (std::size_t r = span.first; r < span.last; ++r)
        for (std::size_t c = 0; c < fields_.size(); ++c)
          if (const auto* at = cellAtGrid(r, c)) shown.insert(at->id);
      std::erase_if(idleText_, [&shown](const auto& entry) { return !shown.contains(entry.first); });
    }
    found = idleText_.emplace(cell->id, std::make_unique<IdleTextPainter>()).first;
  }
  paintIdleCell(*this, cr, *cell, row, w, h, *found->second, place);
}

const CellElement* TableView::cellAtGrid(std::size_t row, std::size_t gridColumn) const {
  const auto column = columnOf(gridColumn);
  if (!table_ || !column || row >= table_->rows.size()) return nullptr;
  const CellElement* cell = nullptr;
  const Tsid columnId = plan_.columns[*column].columnId;
  for (const auto& c : table_->rows[row].cells)
    if (c.columnId == columnId) cell = cellElement(c.id);
  return cell;
}

TableView::Pick TableView::pickOf(const CellElement& cell) const {
  if (!table_ || !instance_ || !table_->dmDataViewId() || selectedCell_ != cell.id) return Pick::none;
  if (cell.readOnlyReason || cell.configs.readOnly || table_->configs.readOnly || cell.groupedCellsIds) return Pick::none;
  if (!cell.dataViewDetails || cell.dataViewDetails->isHeader || !cell.dataViewDetails->dataViewCell) return Pick::none;
  // A computed column shows its result and takes no value.
  if (const auto& column = cell.dataViewDetails->columnMetadata; column && column->isVirtual) return Pick::none;
  switch (cell.type) {
    case CellType::date:
    case CellType::dateTime: return Pick::date;
    case CellType::singleSelect:
    case CellType::multiSelect: return Pick::select;
    case CellType::artifactReference: return Pick::reference;
    default: return Pick::none;
  }
}

namespace {

using persistence::data_sources::MultipleOptionEntry;
using TableOptionList = std::vector<MultipleOptionEntry>;

std::optional<nlohmann::json> tableCellMetadataJson(const CellElement& cell) {
  if (!cell.metadata) return std::nullopt;
  return nlohmann::json::parse(cell.metadata->value.dump());
}

std::string tableCellMetadataText(const CellElement& cell, const char* key) {
  if (!cell.metadata) return {};
  const auto& m = cell.metadata->value;
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Gtk::Widget* TableView::buildPicker(const CellElement& cell, Pick pick, std::size_t column) {
  auto alive = std::weak_ptr<bool>(alive_);
  const Tsid id = cell.id;
  Gtk::Widget* picker = nullptr;
  if (pick == Pick::date) {
    const bool withTime = cell.type == CellType::dateTime;
    CellDateTimeOptions options;
    options.cellElement = cell;
    options.configs = cell.configs;
    options.isDateTime = withTime;
    options.openOnEdit = !quietPicker_;
    options.locale = editor_.locale();
    options.onChanged = [this, alive, id, withTime](core::DateTime picked) {
      if (!alive.lock()) return;
      persistence::DynamicValue value = withTime ? persistence::DynamicValue(picked)
                                                 : persistence::DynamicValue(core::Date::fromDateTime(picked));
      storePicked(id, std::move(value), dateTimeCellText(picked, withTime));
    };
    picker = Gtk::make_managed<CellDateTimeWidget>(std::move(options));
    picker->set_name("dm_table_date_cell:" + id.toDecimal());
  } else if (pick == Pick::select) {
    CellSelectOptions options;
    fillBoundSelectOptions(options, cell, *model_, editor_);
    options.size = {column < plan_.columns.size() ? plan_.columns[column].width : 80, std::max(1.0, plan_.rowHeight - 3)};
    options.openOnEdit = !quietPicker_;
    options.onChanged = [this, alive, id](TableOptionList chosen) {
      if (alive.lock()) storeOptions(id, std::move(chosen));
    };
    picker = Gtk::make_managed<CellSelectWidget>(std::move(options));
    picker->set_name("dm_table_select_cell:" + id.toDecimal());
  } else {
    picker = Gtk::make_managed<CellReferenceWidget>(CellReferenceOptions{});
    picker->set_name("dm_table_reference_cell:" + id.toDecimal());
    // The inner spacing on the right keeps the cell's frame in view.
    picker->set_margin_end(1);
    picked_ = picker;
    updatePicker(cell, pick, column);
  }
  picked_ = picker;
  if (pick == Pick::date) return picker;
  return Gtk::make_managed<CellPickerFrame>(*picker);
}

void TableView::updatePicker(const CellElement& cell, Pick pick, std::size_t column) {
  (void)column;
  if (pick != Pick::reference) return;
  auto* view = dynamic_cast<CellReferenceWidget*>(picked_);
  if (!view) return;
  auto alive = std::weak_ptr<bool>(alive_);
  const Tsid id = cell.id;
  CellReferenceOptions options;
  std::optional<persistence::data_sources::DataSourceColumnCoordinate> coordinate;
  if (const auto& meta = cell.dataViewDetails->columnMetadata) coordinate = meta->type.coordinate;
  options.moduleName = tableCellMetadataText(cell, "moduleName");
  if (options.moduleName.empty() && coordinate) options.moduleName = coordinate->moduleName;
  options.artifactType = tableCellMetadataText(cell, "artifactType");
  if (options.artifactType.empty() && coordinate) options.artifactType = coordinate->artifactType.value_or("");
  options.referenceId = referencedArtifactOf(cell);
  options.isInteractive = true;
  options.metadata = tableCellMetadataJson(cell);
  options.layoutLocked = layoutLocked_;
  options.services = referenceServicesOf(editor_);
  options.onReferenceSelected = [this, alive, id](Tsid chosen, std::optional<nlohmann::json> metadata) {
    if (alive.lock()) storeReference(id, chosen, std::move(metadata));
  };
  options.onMetadataChanged = [this, alive, id](nlohmann::json metadata) {
    if (alive.lock()) storeReferenceMetadata(id, std::move(metadata));
  };
  view->update(std::move(options));
}

void TableView::reshowPicker() {
  if (!picking_) return;
  picking_ = nullptr;
  picked_ = nullptr;
  pickingCell_.reset();
  pickingKind_ = Pick::none;
  quietPicker_ = true;
  grid_->refresh();
  quietPicker_ = false;
}

void TableView::storeOptions(Tsid id, TableOptionList chosen) {
  if (!table_ || !holdsTable(editor_.state())) return;
  const auto* cell = cellElement(id);
  if (!cell || !cell->dataViewDetails || !cell->dataViewDetails->dataViewCell) return;
  const auto options = boundSelectOptions(*cell, *model_);
  TableOptionList before = boundHeldOptions(*cell, options);
  auto [value, text] = chosenOptionsValue(cell->type, chosen);
  FormattingChange change;
  change.elementId = id;
  change.quillController = cell->configs.replaceAllTextInController(text).quillController;
  change.tableId = tableId_;
  writeBound(*cell, std::move(value), std::move(change), std::move(before));
}

// The editor writes the chosen artifact into the data view and then the cell, as one step it can undo; a write the
// data view refuses leaves both and is reported by the editor.
void TableView::storeReference(Tsid id, Tsid chosen, std::optional<nlohmann::json> metadata) {
  if (!table_ || !holdsTable(editor_.state())) return;
  const auto* cell = cellElement(id);
  if (!cell) return;
  std::optional<JsonObject> given;
  if (metadata && metadata->is_object()) given = JsonObject(nlohmann::ordered_json::parse(metadata->dump()));
  const bool sameArtifact = referencedArtifactOf(*cell) == std::optional<Tsid>(chosen);
  if (sameArtifact && (!given || given == cell->metadata)) return;
  if (sameArtifact) {
    auto event = std::make_shared<UpdateCellMetadata>();
    event->cellId = id;
    event->metadata = std::move(given);
    event->tableId = tableId_;
    editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellMetadata>(event)));
    return;
  }
  auto event = std::make_shared<UpdateCellReference>();
  event->cellId = id;
  event->artifactCoordinateId = chosen;
  event->tableId = tableId_;
  event->metadata = std::move(given);
  editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellReference>(event)));
}

void TableView::storeReferenceMetadata(Tsid id, nlohmann::json metadata) {
  if (!table_ || !holdsTable(editor_.state()) || !metadata.is_object()) return;
  const auto* cell = cellElement(id);
  if (!cell) return;
  JsonObject given(nlohmann::ordered_json::parse(metadata.dump()));
  if (cell->metadata == given) return;
  auto event = std::make_shared<UpdateCellMetadata>();
  event->cellId = id;
  event->metadata = std::move(given);
  event->tableId = tableId_;
  editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellMetadata>(event)));
}

void TableView::storePicked(Tsid id, persistence::DynamicValue value, std::string text) {
  if (!table_ || !holdsTable(editor_.state())) return;
  const auto* cell = cellElement(id);
  if (!cell || !cell->dataViewDetails || !cell->dataViewDetails->dataViewCell) return;
  FormattingChange change;
  change.elementId = id;
  change.quillController = cell->configs.replaceAllTextInController(text).quillController;
  change.tableId = tableId_;
  writeBound(*cell, std::move(value), std::move(change));
}

// The editor leaving its cell stores what was typed while the shared controller still holds it, and gives the
// focus to the grid first, so that its own focus-out finds nothing new to store.
void TableView::retireTyping() {
  if (!typing_) return;
  TextBoxView* box = typing_;
  typing_ = nullptr;
  const auto* typed = editorCell_ ? cellElement(*editorCell_) : nullptr;
  editorCell_.reset();
  box->commit(typed ? typed->configs.quillController : std::nullopt);
  if (box->editor().textView().has_focus()) grid_->grab_focus();
}

void TableView::commitTyping() {
  if (!typing_ || !editorCell_ || !table_ || !holdsTable(editor_.state())) return;
  if (const auto* cell = cellElement(*editorCell_)) typing_->commit(cell->configs.quillController);
}

// In a template, the selected header of a column that is still there is typed into in place.
bool TableView::editsHeader(const CellElement& header) const {
  if (!table_ || instance_ || !options_.textController || selectedCell_ != header.id || editor_.readOnly()) return false;
  return header.readOnlyReason != ReadOnlyReason::missingColumn;
}

Gtk::Widget* TableView::buildHeader(std::size_t gridColumn) {
  const auto column = columnOf(gridColumn);
  if (!column || plan_.headerHeight <= 0) return Gtk::make_managed<Gtk::Box>();
  const Tsid columnId = plan_.columns[*column].columnId;
  const CellElement* header = cellElement(columnId);
  if (header && editsHeader(*header)) {
    if (typing_ && editorCell_ == columnId) {
      typing_->showCell(*header, layoutLocked_);
      return typing_;
    }
    retireTyping();
    try {
      fromJsonString(*options_.textController, header->configs.quillController.value_or("[]"));
    } catch (const std::exception&) {
      fromJsonString(*options_.textController, "[]");
    }
    auto alive = std::weak_ptr<bool>(alive_);
    auto* box = Gtk::make_managed<TextBoxView>(options_.textController, columnId, [this, alive](Tsid id, std::string text) {
      if (alive.lock()) store(id, std::move(text));
    });
    box->set_name("dm_table_header_editor:" + columnId.toDecimal());
    // Under its text, the header's fill, which a fill chosen while typing changes.
    box->signal_draw().connect(
        [this, alive, box, columnId](const Cairo::RefPtr<Cairo::Context>& cr) {
          if (!alive.lock()) return false;
          if (const auto fill = typedHeaderFill(*this, columnId))
            paintLook(cr, CellLook{fill, CellBorder::none}, box->get_allocated_width(), box->get_allocated_height(),
                      kThemePrimary);
          return false;
        },
        false);
    // The selected header's frame stays around its text while it is typed into.
    frameWhileTyped(*box);
    box->setLocale(editor_.locale());
    box->showCell(*header, layoutLocked_);
    box->focusWhenPlaced(typedAheadFor(columnId));
    editor_.add<selection::ChangeFormatElementId>(columnId);
    typing_ = box;
    editorCell_ = columnId;
    return box;
  }
  // The header leaving typing stores it before its editor goes.
  if (typing_ && editorCell_ == columnId) retireTyping();
  return Gtk::make_managed<HeaderView>(*this, plan_.columns[*column]);
}

std::optional<ConditionalFormattingEvaluation> TableView::evaluate(const CellElement& cell, std::size_t row) const {
  if (!rules_ || !table_ || row >= table_->rows.size()) return std::nullopt;
  std::optional<Tsid> columnId;
  CfValueSources rowSources;
  for (const auto& c : table_->rows[row].cells) {
    if (c.id == cell.id) columnId = c.columnId;
    if (const auto* own = table_->cellMap.find(c.id); own && own->get())
      rowSources.emplace(c.columnId.toString(), ConditionalFormattingValueSource::ofCell(*own->get()));
  }
  if (!columnId) return std::nullopt;
  const CellElement* own = nullptr;
  if (const auto* found = table_->cellMap.find(cell.id); found && found->get()) own = found->get().get();
  return editor_.conditionalFormattingEvaluator().evaluateCell(
      columnId->toString(), *rules_, ConditionalFormattingValueSource::ofCell(own ? *own : cell), rowSources);
}

// ---- what the user does ----

void TableView::askTyping(Tsid cell, bool typable) {
  typedAhead_.clear();
  if (typable) typingAsked_ = cell;
  else typingAsked_.reset();
}

std::string TableView::typedAheadFor(Tsid cell) {
  if (typingAsked_ != cell) return {};
  typingAsked_.reset();
  return std::exchange(typedAhead_, {});
}

void TableView::tapCell(Tsid cell, std::size_t row, std::size_t column) {
  if (!table_) return;
  // A template's data-view cells are placeholders: a tap on one selects the table, not the cell.
  if (isTemplate() && table_->dmDataViewId()) {
    if (!selected_) tapEmpty();
    return;
  }
  if (selectedCell_ == cell) return;
  const auto* own = table_->cellMap.find(cell);
  if (!own) return;
  selectedRow.reset();
  askTyping(cell, own->get() && typable(*own->get()));
  editor_.add<selection::ChangeSelectedCellElement>(cell, static_cast<std::int64_t>(row),
                                                    static_cast<std::int64_t>(column),
                                                    selected_ ? std::nullopt : std::optional<Tsid>(tableId_));
}

void TableView::onActiveCell(Cell cell) {
  if (!table_ || cell.column >= fields_.size()) return;
  const auto column = columnOf(cell.column);
  if (!column || cell.row >= table_->rows.size()) return;
  const Tsid columnId = plan_.columns[*column].columnId;
  for (const auto& c : table_->rows[cell.row].cells)
    if (c.columnId == columnId) tapCell(c.id, cell.row, *column);
  if (!selectingRow_) selectedRow.reset();
}

void TableView::tapRowSelect(std::size_t row) {
  if (!table_) return;
  selectingRow_ = true;
  editor_.add<UpdateSelectedRowIndex>(static_cast<std::int64_t>(row), tableId_);
  selectedRow = row;
  grid_->setCurrentCell(std::nullopt, false);
  grid_->clearRowSelection();
  grid_->toggleRowSelection(row);
  selectingRow_ = false;
  repaint();
}

void TableView::tapDelete(std::size_t row) {
  if (!table_) return;
  // The editor removes the row, or the table with its last row, and refuses that while the layout is locked.
  editor_.add<table_rows::RemoveRowFromTable>(tableId_, static_cast<std::int64_t>(row));
}

void TableView::tapHeader(Tsid column) {
  if (!table_) return;
  if (const auto* header = table_->headersMap.find(column); header && header->get() && selectedCell_ != column) {
    const CellElement& h = *header->get();
    askTyping(column, !instance_ && options_.textController && !editor_.readOnly() &&
                          h.readOnlyReason != ReadOnlyReason::missingColumn);
  }
  editor_.add<selection::ChangeSelectedCellElement>(column, std::nullopt, std::nullopt, tableId_);
}

void TableView::tapEmpty() { editor_.add<selection::ChangeSelectedElement>(tableId_); }

platform::async::Future<std::string> TableView::databaseColumnName(const DataViewDetails& details) {
  auto service = editor_.freeDocumentService();
  if (!service) throw std::logic_error("no free-document service");
  std::map<Tsid, persistence::data_sources::DataViewPtr> views;
  if (holdsTable(editor_.state())) {
    const auto& open = editor_.state().model().dataViewsByDMDataViewId;
    for (std::size_t i = 0; i < open.size(); ++i) views.emplace(open.keys()[i], open.values()[i]);
  }
  return service->getDataViewColumnNameFromDB(details, std::move(views));
}

bool TableView::portuguese() const {
  return editor_.locale() && core::canonicalLanguageCode(editor_.locale()->languageCode) == "pt";
}

void TableView::onResized(const std::vector<double>& widths) {
  if (!table_) return;
  WidthMap byColumn;
  for (std::size_t i = 0; i < widths.size() && i < fields_.size(); ++i) {
    if (auto k = columnOf(i)) byColumn.emplace_back(plan_.columns[*k].columnId, widths[i]);
  }
  auto toSend = widthsToSend(byColumn, table_->rect.width(), table_->headersWidths);
  if (!toSend) return;
  pendingWidths_ = std::move(toSend);
  if (resizeTimer_) clock_->removeTimeout(*resizeTimer_);
  auto alive = std::weak_ptr<bool>(alive_);
  resizeTimer_ = clock_->addTimeout(300, [this, alive] {
    if (!alive.lock()) return;
    resizeTimer_.reset();
    sendPendingWidths();
  });
}

void TableView::sendPendingWidths() {
  if (!pendingWidths_) return;
  auto widths = std::move(*pendingWidths_);
  pendingWidths_.reset();
  editor_.add<ResizeColumns>(tableId_, std::move(widths));
}

void TableView::store(Tsid id, std::string text) {
  // An editor losing its focus as its table leaves the document writes nowhere.
  if (!table_ || !holdsTable(editor_.state())) return;
  const auto* cell = cellElement(id);
  if (!cell) return;
  FormattingChange change;
  change.elementId = id;
  change.quillController = text;
  change.tableId = tableId_;
  const auto details = cell->dataViewDetails;
  if (!table_->dmDataViewId() || !details || details->isHeader || !details->dataViewCell) {
    editor_.add<UpdateFormattingConfigs>(std::move(change));
    return;
  }
  const std::string plain = extractStoredDeltaPlainText(text, "table cell").value_or("");
  auto typed = typedValue(cell->type, plain);
  if (!typed) {
    // Nothing is written; the cell keeps its value and says why.
    if (auto* host = platform::ui::OverlayHost::of(*this))
      core::FloatingSnackBar::showOn(*host, kWriteFailed, core::SnackBarType::error);
    repaint();
    return;
  }
  writeBound(*cell, std::move(*typed), std::move(change));
}

// A bound cell: the value goes into its data view first; the editor then keeps the look and one undo step. A
// refused write changes nothing and says so.
void TableView::writeBound(const CellElement& cell, persistence::DynamicValue value, FormattingChange change,
                           std::optional<TableOptionList> oldOptions) {
  BoundWrite then;
  then.written = [this, change = std::move(change),
                  oldOptions = std::move(oldOptions)](std::optional<persistence::DynamicValue> before) mutable {
    change.valueWrittenToDataView = true;
    if (oldOptions) {
      change.oldSelectValues = std::move(*oldOptions);
    } else {
      change.oldValue = before && !before->isNull() ? Wrapped<persistence::DynamicValue>(*before)
                                                          : Wrapped<persistence::DynamicValue>();
    }
    editor_.add<UpdateFormattingConfigs>(std::move(change));
  };
  // The picker showed the refused pick: it shows what the cell still holds.
  then.refused = [this] { reshowPicker(); };
  writeBoundValue(editor_, *this, alive_, cell, std::move(value), std::move(then));
}

}  // namespace veltra::document_manager::working_area
