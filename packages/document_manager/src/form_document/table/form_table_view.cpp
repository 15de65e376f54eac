#include "veltra/document_manager/form_document/table/form_table_view.h"

#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document/record_selection_dialog.h"
#include "veltra/document_manager/form_document/data_row/form_data_row_view.h"
#include "veltra/document_manager/form_document/widgets/associate_dialog.h"
#include "veltra/persistence/data_sources/cell_values.h"
#include "veltra/platform/ui/widget_probe.h"

namespace veltra::document_manager {

namespace {

constexpr int kDeleteColumnWidth = 60;
constexpr int kFooterHeight = 52;
constexpr int kMinColumnWidth = kFormColumnMinWidth;
constexpr std::uint32_t kRowDeleteIcon = 0xE92E;
constexpr std::uint32_t kTableWarningIcon = 0xe88e;

// Answers 2 for everywhere, 1 for just here, anything else for a dismissed dialog.
Future<std::optional<bool>> askRowDeletion(Gtk::Widget& context, bool pt) {
  auto* parent = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  auto* dialog = new Gtk::Dialog(pt ? "Eliminar linha?" : "Delete row?", true);
  if (parent) dialog->set_transient_for(*parent);
  auto* question = Gtk::make_managed<Gtk::Label>(pt ? "Pretende eliminar esta linha apenas aqui ou em todos os locais?"
                                                    : "Do you want to delete this row just here or everywhere?");
  question->set_line_wrap(true);
  question->set_size_request(200, -1);
  dialog->get_content_area()->pack_start(*Gtk::make_managed<core::IconLabel>(kRowDeleteIcon, 24), false, false);
  dialog->get_content_area()->pack_start(*question, false, false);
  dialog->add_button(pt ? "Eliminar apenas aqui" : "Delete just here", 1);
  dialog->add_button(pt ? "Eliminar em todos os locais" : "Delete everywhere", 2);
  platform::async::Completer<std::optional<bool>> done;
  auto future = done.future();
  dialog->signal_response().connect([dialog, done](int response) mutable {
    if (done.isCompleted()) return;
    std::optional<bool> answer;
    if (response == 2) answer = true;
    if (response == 1) answer = false;
    done.complete(answer);
    dialog->hide();
    // Not from inside its own handler.
    Glib::signal_idle().connect_once([dialog] { delete dialog; });
  });
  dialog->show_all();
  return future;
}

void formTableClass(Gtk::Widget& w, const char* c) { w.get_style_context()->add_class(c); }

}  // namespace

// ---- cells --------------------------------------------------------------------------------------------------------

namespace {

void formCellSource(const Cairo::RefPtr<Cairo::Context>& cr, core::Color c, double alpha = 1.0) {
  const std::uint32_t v = c.value;
  cr->set_source_rgba(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0,
                      ((v >> 24) & 0xFF) / 255.0 * alpha);
}

// The room left and right of a shown value.
constexpr int kCellTextStart = 10;
constexpr int kCellTextEnd = 4;

// A cell's ground: tinted while it shows an error, lit while its row is the selected one.
void paintCellGround(const Cairo::RefPtr<Cairo::Context>& cr, const FormTableCellLook& look, bool error) {
  const auto& colors = core::mainTheme().colorScheme;
  if (error) {
    formCellSource(cr, colors.error, 0.1);
    cr->paint();
  } else if (look.rowHighlighted) {
    formCellSource(cr, colors.secondaryContainer);
    cr->paint();
  }
}

// A cell's borders over what it shows.
void paintCellLines(const Cairo::RefPtr<Cairo::Context>& cr, const FormTableCellLook& look, bool error, double w,
                    double h) {
  const auto& colors = core::mainTheme().colorScheme;
  cr->set_line_width(1);
  if (error) {
    formCellSource(cr, colors.error);
    cr->rectangle(0.5, 0.5, w - 1, h - 1);
    cr->stroke();
    return;
  }
  formCellSource(cr, colors.outlineVariant);
  cr->move_to(0.5, 0);
  cr->line_to(0.5, h);
  cr->move_to(0, h - 0.5);
  cr->line_to(w, h - 0.5);
  if (look.selected) {
    cr->move_to(0, 0.5);
    cr->line_to(w, 0.5);
  }
  if (look.rightBorder) {
    cr->move_to(w - 0.5, 0);
    cr->line_to(w - 0.5, h);
  }
  cr->stroke();
}

// The sides of a header, delete or footer box that carry a line.
struct FormBoxSides {
  bool top = false, right = false, bottom = false, left = false;
};

// Drawn over what the widget shows, every time it is drawn: 1 px lines of the outline-variant colour.
void drawFormBoxSides(Gtk::Widget& widget, std::function<FormBoxSides()> sides) {
  widget.signal_draw().connect(
      [&widget, sides = std::move(sides)](const Cairo::RefPtr<Cairo::Context>& cr) {
        const FormBoxSides s = sides();
        const double w = widget.get_allocated_width(), h = widget.get_allocated_height();
        formCellSource(cr, core::mainTheme().colorScheme.outlineVariant);
        cr->set_line_width(1);
        if (s.top) cr->move_to(0, 0.5), cr->line_to(w, 0.5);
        if (s.bottom) cr->move_to(0, h - 0.5), cr->line_to(w, h - 0.5);
        if (s.left) cr->move_to(0.5, 0), cr->line_to(0.5, h);
        if (s.right) cr->move_to(w - 0.5, 0), cr->line_to(w - 0.5, h);
        cr->stroke();
        return false;
      },
      true);
}

Pango::Alignment cellTextAlignment(TextAlign alignment) {
  switch (alignment) {
    case TextAlign::center: return Pango::ALIGN_CENTER;
    case TextAlign::right:
    case TextAlign::end: return Pango::ALIGN_RIGHT;
    default: return Pango::ALIGN_LEFT;
  }
}

// A shown value in a cell w x h: between the start and the end room, placed by `alignment`, centred on the row,
// cut where it overflows; written at `fontSize` logical pixels (0: the widget's own size).
void paintCellText(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const Glib::ustring& text,
                   Glib::RefPtr<Pango::Layout>& layout, int& layoutWidth, int w, int h, double fontSize = 0,
                   TextAlign alignment = TextAlign::left) {
  if (text.empty()) return;
  const int width = std::max(0, w - kCellTextStart - kCellTextEnd);
  if (!layout) {
    layout = widget.create_pango_layout(text);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    if (fontSize > 0) {
      Pango::FontDescription font = widget.get_style_context()->get_font();
      font.set_absolute_size(fontSize * PANGO_SCALE);
      layout->set_font_description(font);
    }
    layout->set_alignment(cellTextAlignment(alignment));
    layoutWidth = -1;
  }
  if (width != layoutWidth) {
    layout->set_width(width * PANGO_SCALE);
    layoutWidth = width;
  }
  int textWidth = 0, textHeight = 0;
  layout->get_pixel_size(textWidth, textHeight);
  const double y = std::floor((h - textHeight) / 2.0);
  widget.get_style_context()->render_layout(cr, kCellTextStart, y, layout);
}

// The counter's gold, the label's card outlined as the theme outlines cards.
constexpr core::Color kBadgeCounterColor{0xFF97781C};
constexpr int kBadgeSpacing = 4;

void paintBadge(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, const Glib::ustring& label,
                const Glib::ustring& counter, Glib::RefPtr<Pango::Layout>& layout,
                Glib::RefPtr<Pango::Layout>& counterLayout, int w, int h) {
  if (!counterLayout) {
    counterLayout = widget.create_pango_layout(counter);
    Pango::FontDescription small = widget.get_style_context()->get_font();
    small.set_size(std::max(1, small.get_size() * 6 / 7));
    counterLayout->set_font_description(small);
  } else if (counterLayout->get_text() != counter) {
    counterLayout->set_text(counter);
  }
  int counterWidth = 0, counterHeight = 0;
  counterLayout->get_pixel_size(counterWidth, counterHeight);
  const double cardLeft = kBadgeSpacing, cardTop = kBadgeSpacing;
  const double cardRight = std::max(cardLeft, static_cast<double>(w - kBadgeSpacing - counterWidth - kBadgeSpacing));
  const double cardBottom = std::max(cardTop, static_cast<double>(h - kBadgeSpacing));
  const double r = std::min(8.0, (cardBottom - cardTop) / 2);
  if (cardRight - cardLeft > 2 * r) {
    cr->save();
    cr->begin_new_sub_path();
    cr->arc(cardRight - r - 0.5, cardTop + r + 0.5, r, -M_PI / 2, 0);
    cr->arc(cardRight - r - 0.5, cardBottom - r - 0.5, r, 0, M_PI / 2);
    cr->arc(cardLeft + r + 0.5, cardBottom - r - 0.5, r, M_PI / 2, M_PI);
    cr->arc(cardLeft + r + 0.5, cardTop + r + 0.5, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    formCellSource(cr, core::mainTheme().colorScheme.outlineVariant);
    cr->set_line_width(1);
    cr->stroke();
    cr->restore();
  }
  if (!layout) {
    layout = widget.create_pango_layout(label);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    layout->set_alignment(Pango::ALIGN_CENTER);
  }
  const int labelWidth = std::max(0, static_cast<int>(cardRight - cardLeft) - 2 * kBadgeSpacing);
  layout->set_width(labelWidth * PANGO_SCALE);
  int textWidth = 0, textHeight = 0;
  layout->get_pixel_size(textWidth, textHeight);
  widget.get_style_context()->render_layout(cr, cardLeft + kBadgeSpacing, std::floor((h - textHeight) / 2.0), layout);
  cr->save();
  formCellSource(cr, kBadgeCounterColor);
  cr->move_to(w - kBadgeSpacing - counterWidth, std::floor((h - counterHeight) / 2.0));
  counterLayout->show_in_cairo_context(cr);
  cr->restore();
}

}  // namespace

std::string multiValueReferenceCounter(std::size_t count, std::optional<std::int64_t> limit) {
  const std::string most = limit && *limit > 0 ? std::to_string(*limit) : std::string("∞");
  return "[" + std::to_string(count) + "/" + most + "]";
}

FormTableCellLook formTableCellLook(const std::string& rowIdText, bool insertionRow, Tsid columnId,
                                    const std::optional<std::string>& selectedRowId,
                                    const std::optional<Tsid>& selectedColumnId, bool lastColumn) {
  FormTableCellLook look;
  look.rightBorder = lastColumn;
  if (!selectedRowId || rowIdText.empty()) return look;
  look.rowHighlighted = insertionRow ? selectedRowId->rfind("dummy_", 0) == 0 : *selectedRowId == rowIdText;
  look.selected = *selectedRowId == rowIdText && selectedColumnId == std::optional<Tsid>(columnId);
  if (look.selected) look.rightBorder = true;
  return look;
}

FormTableCell::FormTableCell(std::string key, std::shared_ptr<CellBloc> cell, FormValueInput* input)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), key_(std::move(key)), cell_(std::move(cell)), input_(input) {
  set_valign(Gtk::ALIGN_FILL);
  signal_draw().connect(sigc::mem_fun(*this, &FormTableCell::paintBelow), false);
  signal_draw().connect(sigc::mem_fun(*this, &FormTableCell::paintAbove), true);
  if (input_) {
    input_->set_valign(Gtk::ALIGN_CENTER);
    input_->set_margin_start(2);
    input_->set_margin_end(2);
    pack_start(*input_, true, true);
    input_->signalErrorShown().connect([this](bool) { queue_draw(); });
  }
}

FormCellText::FormCellText() {
  set_has_window(false);
}

void FormCellText::set_text(const Glib::ustring& text) {
  if (text.raw() == text_.raw()) return;
  text_ = text;
  if (layout_) layout_->set_text(text_);
  g_object_set_data_full(G_OBJECT(gobj()), platform::ui::kShownTextKey, g_strdup(text_.c_str()), g_free);
  queue_draw();
}

void FormCellText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = kCellTextStart + kCellTextEnd;
}

void FormCellText::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = 1; }

void FormCellText::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void FormCellText::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void FormCellText::on_style_updated() {
  Gtk::Widget::on_style_updated();
  // The font may have changed with the style.
  layout_.reset();
  queue_draw();
}

bool FormCellText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintCellText(cr, *this, text_, layout_, layoutWidth_, get_allocated_width(), get_allocated_height());
  return false;
}

FormTableCell::FormTableCell() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  signal_draw().connect(sigc::mem_fun(*this, &FormTableCell::paintBelow), false);
  signal_draw().connect(sigc::mem_fun(*this, &FormTableCell::paintAbove), true);
  text_ = Gtk::make_managed<FormCellText>();
  pack_start(*text_, true, true);
}

FormTableCell::~FormTableCell() {
  // The input goes with the box; its container is closed here.
  if (cell_) cell_->close().ignore();
}

void FormTableCell::setLook(FormTableCellLook look) {
  if (look == look_) return;
  look_ = look;
  queue_draw();
}

bool FormTableCell::paintBelow(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintCellGround(cr, look_, showsError());
  return false;
}

bool FormTableCell::paintAbove(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintCellLines(cr, look_, showsError(), get_allocated_width(), get_allocated_height());
  return false;
}

// ---- painted cells -------------------------------------------------------------------------------------------------

FormCellPaint::Row* FormCellPaint::find(std::size_t row) {
  for (auto& r : rows_)
    if (r.row == row) return &r;
  return nullptr;
}

const FormCellPaint::Row* FormCellPaint::find(std::size_t row) const {
  for (const auto& r : rows_)
    if (r.row == row) return &r;
  return nullptr;
}

bool FormCellPaint::bind(std::size_t row, const Glib::ustring& text, FormTableCellLook look) {
  Row* bound = find(row);
  if (!bound) {
    rows_.push_back({row, text, look, {}, -1, std::nullopt, {}});
    return true;
  }
  if (bound->counter) {
    // A badge before: its layouts were shaped for a label.
    bound->counter.reset();
    bound->counterLayout.reset();
    bound->layout.reset();
    bound->text = text;
    bound->look = look;
    return true;
  }
  // Byte for byte: ustring's own comparison collates by the locale.
  const bool sameText = bound->text.raw() == text.raw();
  if (sameText && bound->look == look) return false;
  bound->look = look;
  if (!sameText) {
    bound->text = text;
    // The layout is kept for the next text: shaping it again is all a new value costs.
    if (bound->layout) bound->layout->set_text(text);
  }
  return true;
}

bool FormCellPaint::bindBadge(std::size_t row, const Glib::ustring& label, const Glib::ustring& counter,
                              FormTableCellLook look) {
  Row* bound = find(row);
  if (bound && bound->counter && bound->counter->raw() == counter.raw() && bound->text.raw() == label.raw() &&
      bound->look == look) {
    return false;
  }
  if (!bound) {
    rows_.push_back({row, label, look, {}, -1, counter, {}});
    return true;
  }
  // A text row's layout is shaped for a value, not a centred label.
  if (!bound->counter) bound->layout.reset();
  bound->text = label;
  if (bound->layout) bound->layout->set_text(label);
  bound->look = look;
  bound->counter = counter;
  return true;
}

std::optional<std::string> FormCellPaint::counter(std::size_t row) const {
  const Row* bound = find(row);
  return bound && bound->counter ? std::optional<std::string>(bound->counter->raw()) : std::nullopt;
}

bool FormCellPaint::setLook(std::size_t row, FormTableCellLook look) {
  Row* bound = find(row);
  if (!bound || bound->look == look) return false;
  bound->look = look;
  return true;
}

std::optional<FormTableCellLook> FormCellPaint::look(std::size_t row) const {
  const Row* bound = find(row);
  return bound ? std::optional<FormTableCellLook>(bound->look) : std::nullopt;
}

std::string FormCellPaint::text(std::size_t row) const {
  const Row* bound = find(row);
  return bound ? std::string(bound->text) : std::string();
}

void FormCellPaint::paint(const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, double w, double h,
                          Gtk::Widget& widget) {
  Row* bound = find(row);
  if (!bound) return;
  // What a FormTableCell draws, in its order: the ground, its text, the borders.
  paintCellGround(cr, bound->look, false);
  if (bound->counter) {
    paintBadge(cr, widget, bound->text, *bound->counter, bound->layout, bound->counterLayout, static_cast<int>(w),
               static_cast<int>(h));
  } else {
    paintCellText(cr, widget, bound->text, bound->layout, bound->layoutWidth, static_cast<int>(w),
                  static_cast<int>(h), fontSize_, alignment_);
  }
  paintCellLines(cr, bound->look, false, w, h);
}

void FormCellPaint::setTextLook(double fontSize, TextAlign alignment) {
  if (fontSize == fontSize_ && alignment == alignment_) return;
  fontSize_ = fontSize;
  alignment_ = alignment;
  forgetLayouts();
}

void FormCellPaint::forgetLayouts() {
  for (auto& r : rows_) r.layout.reset();
}

void FormCellPaint::keep(std::size_t first, std::size_t last) {
  std::erase_if(rows_, [&](const Row& r) { return r.row < first || r.row >= last; });
}

// ---- synchroniser --------------------------------------------------------------------------------------------------

std::size_t TableScrollSynchronizer::getOrCreateScrollController(std::size_t position) {
  while (controllers_.size() < position + 1) controllers_.emplace_back();
  return controllers_.size();
}

void TableScrollSynchronizer::attach(std::size_t position, Scrolling scrolling) {
  getOrCreateScrollController(position);
  controllers_[position] = std::move(scrolling);
}

void TableScrollSynchronizer::scrolled(std::size_t position) {
  if (syncing_ || position >= controllers_.size() || !controllers_[position]) return;
  const double offset = controllers_[position]->offset();
  if (lastOffset_ == offset) return;
  syncing_ = true;
  lastOffset_ = offset;
  for (std::size_t i = 0; i < controllers_.size(); ++i) {
    if (i == position || !controllers_[i]) continue;
    if (controllers_[i]->offset() != offset) controllers_[i]->jumpTo(offset);
  }
  syncing_ = false;
}

void TableScrollSynchronizer::dispose() {
  controllers_.clear();
  lastOffset_.reset();
}

// ---- rules ---------------------------------------------------------------------------------------------------------

int transientColumnWidth(double available, std::size_t columns) {
  if (columns == 0 || !(available > 0)) return kFormColumnMinWidth;
  return std::max(kFormColumnMinWidth, static_cast<int>(available / static_cast<double>(columns)));
}

std::size_t formTableItemCount(std::size_t rows, std::int64_t maxRows, TableListing listing, bool singleRow,
                               RecordMode recordMode, TableElementMode mode) {
  bool entryRow = true;
  if (listing == TableListing::manual && static_cast<std::int64_t>(rows) >= maxRows) entryRow = false;
  if (singleRow) {
    if (rows > 0 || recordMode == RecordMode::view) entryRow = false;
  } else if ((mode != TableElementMode::insert && mode != TableElementMode::associateAndInsert) ||
             recordMode == RecordMode::view) {
    entryRow = false;
  }
  return rows + (entryRow ? 1 : 0);
}

std::string notSelectedWarningText(const std::vector<std::string>& tableNames, RecordMode recordMode,
                                   bool portuguese) {
  std::string text = recordMode == RecordMode::view
                         ? (portuguese ? "Escolhe uma linha na(s) tabela(s): " : "First choose a row in the table(s): ")
                         : (portuguese ? "Para adicionar dados, escolhe primeiro uma linha na(s) tabela(s): "
                                       : "To add data, first choose a row in the table(s): ");
  text += "[";
  for (std::size_t i = 0; i < tableNames.size(); ++i) text += (i ? ", " : "") + tableNames[i];
  return text + "]";
}

NotSelectedWarning::NotSelectedWarning(const std::vector<std::string>& tableNames, RecordMode recordMode,
                                       bool portuguese) {
  set_name("dm_table_not_selected_warning");
  set_visible_window(false);
  row_.set_margin_start(8);
  row_.set_margin_end(8);
  row_.set_margin_top(4);
  row_.set_margin_bottom(4);
  row_.pack_start(*Gtk::make_managed<core::IconLabel>(kTableWarningIcon, 20, core::mainTheme().colorScheme.primary),
                  false, false);
  text_.set_text(notSelectedWarningText(tableNames, recordMode, portuguese));
  text_.set_ellipsize(Pango::ELLIPSIZE_END);
  text_.set_xalign(0);
  text_.get_style_context()->add_class("body-small");
  row_.pack_start(text_, true, true);
  add(row_);
  // The rounded ground under the glyph and the text.
  signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        const double w = get_allocated_width(), h = get_allocated_height(), r = std::min(4.0, h / 2);
        cr->begin_new_sub_path();
        cr->arc(w - r, r, r, -M_PI / 2, 0);
        cr->arc(w - r, h - r, r, 0, M_PI / 2);
        cr->arc(r, h - r, r, M_PI / 2, M_PI);
        cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
        cr->close_path();
        formCellSource(cr, core::Color(kNotSelectedWarningGround));
        cr->fill();
        return false;
      },
      false);
}

std::vector<ds::DataViewTableRowPtr> orderedTableRows(const TableState& state) {
  std::vector<ds::DataViewTableRowPtr> rows = state.rows.value_or(std::vector<ds::DataViewTableRowPtr>{});
  std::vector<std::pair<std::int64_t, ds::DataViewTableRowPtr>> keyed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::int64_t at = static_cast<std::int64_t>(i);
    if (state.rowsIndexes) {
      auto found = state.rowsIndexes->find(rows[i]->rowId());
      if (found != state.rowsIndexes->end()) at = found->second;
    }
    keyed.emplace_back(at, rows[i]);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ds::DataViewTableRowPtr> out;
  for (auto& [at, row] : keyed) out.push_back(std::move(row));
  return out;
}

// ---- view ----------------------------------------------------------------------------------------------------------

FormTableView::FormTableView(FormViewContext context, std::shared_ptr<TableBloc> table)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(std::move(context)), table_(std::move(table)) {
  set_name("dm_form_table:" + table_->state().pathId());
  scroller_.set_policy(Gtk::POLICY_ALWAYS, Gtk::POLICY_NEVER);
  // As wide as its columns, so a narrow table does not hide them behind its scroll bar.
  scroller_.set_propagate_natural_width(true);
  scroller_.set_overlay_scrolling(false);
  scroller_.add(columnsView_);
  pack_start(scroller_, false, false);
  pack_start(footerRow_, false, false);
  message_ = Gtk::make_managed<FormMandatoryMessage>(errors_, context_.portuguese());
  pack_start(*message_, false, false);
  rebuild();
  std::weak_ptr<bool> alive = alive_;
  followTable();
  formStates_ = context_.form->stream().listen([this, alive](FormState) {
    if (alive.lock()) rebuild();
  });
  // Preview locks the labels.
  if (context_.workingArea)
    areaStates_ = context_.workingArea->stream().listen([this, alive](WorkingAreaState) {
      if (alive.lock()) rebuild();
    });
  // A transient form's columns share the width of the area the tables are in; a new width lays them out again.
  // The table itself is only as wide as its columns: the area tells what there is.
  if (!context_.form->state().formId) {
    signal_size_allocate().connect([this](Gtk::Allocation&) { measure(); });
    signal_hierarchy_changed().connect([this](Gtk::Widget*) {
      areaSized_.disconnect();
      for (Gtk::Widget* up = get_parent(); up; up = up->get_parent()) {
        if (dynamic_cast<DataViewsArea*>(up)) {
          areaSized_ = up->signal_size_allocate().connect([this](Gtk::Allocation&) { measure(); });
          break;
        }
      }
    });
  }
  // Labels stored here or on another device are drawn again.
  if (context_.uiConfigs)
    configStates_ = context_.uiConfigs->stream().listen([this, alive](UiConfigsState) {
      if (alive.lock()) rebuild();
    });
}

void FormTableView::followTable() {
  std::weak_ptr<bool> alive = alive_;
  tableStates_ = table_->stream().listen([this, alive](TableState) {
    if (!alive.lock()) return;
    rebuild();
    restyle();
  });
}

bool FormTableView::adopt(const std::shared_ptr<TableBloc>& table) {
  if (!table) return false;
  if (table == table_) return true;
  if (errors_->anyError() || table->state().pathId() != table_->state().pathId()) return false;
  tableStates_.cancel().ignore();
  table_ = table;
  followTable();
  rebuild();
  restyle();
  // Another record starts at its first rows, as a new view would.
  for (auto* grid : grids_) grid->setScrollOffset(0);
  if (deleteGrid_) deleteGrid_->setScrollOffset(0);
  return true;
}

void FormTableView::measure() {
  Gtk::Widget* area = nullptr;
  for (Gtk::Widget* up = get_parent(); up && !area; up = up->get_parent())
    if (dynamic_cast<DataViewsArea*>(up)) area = up;
  if (!area || !get_realized()) return;
  int x = 0, y = 0;
  if (!translate_coordinates(*area, 0, 0, x, y)) return;
  // The frames around the table keep the same margin on both sides.
  const double width = std::max(0, area->get_allocated_width() - 2 * std::max(0, x));
  if (std::abs(width - availableWidth_) < 1) return;
  availableWidth_ = width;
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (auto live = alive.lock(); live && *live) rebuild();
  });
}

FormTableView::~FormTableView() {
  areaSized_.disconnect();
  *alive_ = false;
  forgetFollowedOutside(0, 0);
  tableStates_.cancel().ignore();
  formStates_.cancel().ignore();
  configStates_.cancel().ignore();
  areaStates_.cancel().ignore();
  sync_.dispose();
}

FormColumnLabel* FormTableView::columnLabel(int column) const {
  return column >= 0 && column < static_cast<int>(headers_.size()) ? headers_[static_cast<std::size_t>(column)]
                                                                    : nullptr;
}

Gtk::Label* FormTableView::header(int column) const {
  auto* label = columnLabel(column);
  return label ? &label->label() : nullptr;
}

FormColumnLabel::Changed FormTableView::labelChange(const ds::DataSourceColumnPtr& column) const {
  // Only while the layout may change.
  if (context_.locked() || !context_.uiConfigs) return {};
  std::weak_ptr<UiConfigsBloc> configs = context_.uiConfigs;
  const Tsid tableId = table_->state().tableId();
  return [configs, tableId, columnId = column->id, name = column->name](const std::string& label) {
    if (auto live = configs.lock()) live->add<UpdateTableColumnLabel>(tableId, columnId, label, name);
  };
}

std::function<void()> FormTableView::labelEditStart() const {
  if (!context_.workingArea) return {};
  std::weak_ptr<WorkingAreaBloc> area = context_.workingArea;
  const std::string pathId = table_->state().pathId();
  return [area, pathId] {
    if (auto live = area.lock()) live->add<SelectEntry>(pathId);
  };
}

platform::ui::DataGrid* FormTableView::column(int column) const {
  return column >= 0 && column < static_cast<int>(grids_.size()) ? grids_[static_cast<std::size_t>(column)] : nullptr;
}

void FormTableView::rebuild() {
  const TableState& state = table_->state();
  const FormState& form = context_.form->state();
  const bool presentation = form.mode == FormMode::presentation;
  const bool locked = context_.locked();
  const Tsid tableId = state.tableId();
  const auto cells = context_.uiConfigs ? context_.uiConfigs->state().getCellsConfig(tableId) : ElementContainerCellsConfig{};
  const std::int64_t maxRows = context_.uiConfigs ? context_.uiConfigs->state().getMaxRows(tableId) : 5;
  const TableListing listing =
      context_.uiConfigs ? context_.uiConfigs->state().getTableListing(tableId).value_or(TableListing::dynamic)
                         : TableListing::dynamic;
  const bool parentsSelected = state.unselectedParentTableNames.empty();
  auto rows = orderedTableRows(state);
  const std::size_t items =
      state.isPresentation()
          ? formTableItemCount(rows.size(), maxRows, listing, state.singleRow, form.recordMode, state.mode)
          : static_cast<std::size_t>(std::max<std::int64_t>(0, maxRows));
  const bool showDelete = locked && presentation && form.recordMode != RecordMode::view &&
                          (state.mode == TableElementMode::insert || state.mode == TableElementMode::associateAndInsert);

  // What the view shows: how it is built (columns, modes, labels) and the rows in it. The same again builds
  // nothing; other rows in the same build only refill the columns, which build only the rows in view.
  const int cellHeight = static_cast<int>(cells.linesHeight);
  std::string key = std::to_string(static_cast<int>(state.kind)) + "|" + std::to_string(static_cast<int>(form.recordMode)) +
                    "|" + std::to_string(showDelete) + "|" + std::to_string(parentsSelected) + "|" +
                    std::to_string(locked) + "|" + std::to_string(presentation) + "|" +
                    std::to_string(static_cast<int>(state.mode)) + "|" + std::to_string(cellHeight) + "|" +
                    std::to_string(maxRows);
  const bool transient = !form.formId.has_value();
  if (transient) key += "|w" + std::to_string(static_cast<int>(availableWidth_));
  std::string rowsKey = std::to_string(form.recordVersion) + "|" + std::to_string(items);
  for (const auto& r : rows) rowsKey += "|" + r->rowId();
  std::vector<ds::DataSourceColumnPtr> columns = state.columnsInDisplayOrder();
  // A column moved builds the row again.
  for (const auto& c : columns)
    key += "|" + c->id.toString() + "=" + (context_.uiConfigs ? context_.uiConfigs->state().getColumnLabel(tableId, c->id).value_or("") : "");
  // Another record's container whose rows are still being read: the cells keep their places, blank, so the page
  // neither collapses nor says there is no data for the frame before the rows come. Inputs belong to their rows:
  // a table taking input is built for the new record at once.
  if (body_ && key == shownKey_ && !editable_ && state.isPresentation() && !state.rowsRead && form.currentRecord) {
    if (!blank_) {
      blank_ = true;
      for (auto* grid : grids_) grid->refresh();
    }
    shownRowsKey_.clear();
    return;
  }
  if (key == shownKey_ && rowsKey == shownRowsKey_) return;
  blank_ = false;
  const bool sameBuild = body_ && key == shownKey_;
  shownKey_ = std::move(key);
  shownRowsKey_ = std::move(rowsKey);
  rows_ = std::move(rows);
  columns_ = columns;
  items_ = items;
  deleteShown_ = showDelete;
  editable_ = state.isPresentation() && presentation &&
              (state.mode == TableElementMode::insert || state.mode == TableElementMode::associateAndInsert) &&
              (form.recordMode == RecordMode::edit || form.recordMode == RecordMode::newRecord);
  const std::size_t visible = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(0, maxRows)), items);

  if (sameBuild) {
    // The columns and their headers stay; each shown cell is bound to its row again.
    for (auto* grid : grids_) {
      int width = 0, height = 0;
      grid->get_size_request(width, height);
      grid->setRowCount(parentsSelected ? items : 0);
      grid->set_size_request(width, cellHeight * static_cast<int>(visible));
    }
    keepPainted();
    if (deleteGrid_) {
      deleteGrid_->setRowCount(parentsSelected ? (state.singleRow ? 1 : rows_.size() + 1) : 0);
      // As high as the columns beside it: rows read after the build get their buttons too.
      deleteGrid_->set_size_request(kDeleteColumnWidth, cellHeight * static_cast<int>(visible));
    }
    buildFooter(parentsSelected);
    return;
  }

  if (body_) {
    columnsView_.release();
    body_ = nullptr;
  }
  headers_.clear();
  grids_.clear();
  paints_.clear();
  forgetFollowedOutside(0, 0);
  handles_.clear();
  columnsList_ = nullptr;
  deleteGrid_ = nullptr;
  deleteHeader_ = nullptr;
  sync_.dispose();

  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  const UiConfigsState none;
  const UiConfigsState& configs = context_.uiConfigs ? context_.uiConfigs->state() : none;

  auto makeGrid = [&](std::size_t position, int width, platform::ui::DataGrid::CellBuilder builder,
                      std::shared_ptr<FormCellPaint> paint = nullptr) {
    platform::ui::DataGridStyle style;
    style.rowHeight = cellHeight;
    style.headerHeight = 0;
    style.minColumnWidth = width;
    style.outlineWidth = 0;
    // The cells draw their own borders.
    style.lineWidth = 0;
    style.showVerticalScroll = false;
    auto* grid = Gtk::make_managed<platform::ui::DataGrid>(
        std::move(builder), [](std::size_t) -> Gtk::Widget* { return nullptr; }, style);
    platform::ui::DataGridColumn c;
    c.field = std::to_string(position);
    c.width = width;
    c.resizable = false;
    if (paint) {
      // Cells that only show their values have no widget: the body paints them.
      grid->setCellPainter([paint, grid](const Cairo::RefPtr<Cairo::Context>& cr, std::size_t row, std::size_t,
                                         double w, double h, Gtk::Widget&) { paint->paint(cr, row, w, h, grid->body()); });
      grid->setCellText([paint](std::size_t row, std::size_t) { return paint->text(row); });
      grid->body().signal_style_updated().connect([paint] { paint->forgetLayouts(); });
    }
    {
      // Laid out once, at the height it is given, so the rows in view are built before it shows.
      auto hold = grid->holdLayout();
      grid->setColumns({c});
      grid->setRowCount(parentsSelected ? items : 0);
      grid->set_size_request(width, cellHeight * static_cast<int>(visible));
    }
    TableScrollSynchronizer::Scrolling scrolling;
    scrolling.offset = [grid] { return grid->scrollOffset(); };
    scrolling.jumpTo = [grid](double offset) { grid->setScrollOffset(offset); };
    sync_.attach(position, std::move(scrolling));
    grid->scrollAdjustment()->signal_value_changed().connect([this, position, paint, grid] {
      // The rows scrolled away keep no layouts, nor are they followed.
      if (paint) paint->keep(grid->shownRows().first, grid->shownRows().last);
      if (position == 0) forgetFollowedOutside(grid->shownRows().first, grid->shownRows().last);
      sync_.scrolled(position);
    });
    return grid;
  };

  // The columns lie in a row the user reorders while the layout may change: by a column's body or its header's
  // handle, never by its label, which edits.
  std::weak_ptr<bool> listAlive = alive_;
  columnsList_ = Gtk::make_managed<core::ReorderableListView>(
      Gtk::ORIENTATION_HORIZONTAL, 0, [this, listAlive](int from, int before) {
        // Not from inside the list's own drag: the new order builds the list again.
        Glib::signal_idle().connect_once([this, listAlive, from, before] {
          if (auto live = listAlive.lock(); live && *live) dropColumn(from, before);
        });
      });
  columnsList_->setDragStartTest([this](int, Gtk::Widget& entry, double x, double y) {
    return !context_.locked() && onFormDragHandle(entry, x, y);
  });
  draggedColumn_ = -1;
  // The list draws again when a drag starts, moves and ends.
  columnsList_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        followColumnDrag();
        return false;
      },
      false);
  auto buildColumn = [&](std::size_t i) -> Gtk::Widget* {
    const auto column = columns[i];
    int width = kMinColumnWidth;
    if (transient) {
      width = transientColumnWidth(availableWidth_ - (showDelete ? kDeleteColumnWidth : 0), columns.size());
    } else {
      try {
        if (const auto* w = configs.getColumnsWidth(tableId).find(column->id)) width = std::max<int>(kMinColumnWidth, *w);
      } catch (const std::out_of_range&) {
      }
    }
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    box->set_size_request(width, -1);
    formTableClass(*box, "form-table-column");
    auto* header = Gtk::make_managed<FormColumnLabel>(
        configs.getColumnLabel(tableId, column->id).value_or(column->name), !column->isNullable,
        labelChange(column), labelEditStart());
    header->setLook(configs.getHeadersConfig(tableId));
    header->set_size_request(width, cellHeight);
    header->label().set_size_request(width, cellHeight);
    header->indent(10);
    header->set_name("dm_table_header:" + column->id.toString());
    drawFormBoxSides(*header, [this, i] { return FormBoxSides{true, headerClosed(i), true, true}; });
    Gtk::Widget* handle = nullptr;
    if (locked) {
      box->pack_start(*header, false, false);
    } else {
      // The handle lies over the header's end; the text stops before it.
      constexpr int kHandleRoom = 30;
      auto* head = Gtk::make_managed<Gtk::Overlay>();
      head->add(*header);
      handle = formDragIndicator(("dm_table_column_drag:" + column->id.toString()).c_str(), true);
      handle->set_halign(Gtk::ALIGN_END);
      handle->set_valign(Gtk::ALIGN_CENTER);
      handle->set_margin_end(6);
      // The press stays with the column list: the entry around the table would claim it for a click and stop the
      // drag before it starts.
      handle->signal_button_press_event().connect([](GdkEventButton*) { return true; }, false);
      head->add_overlay(*handle);
      header->label().set_size_request(std::max(1, width - kHandleRoom), cellHeight);
      header->reserveEnd(kHandleRoom);
      box->pack_start(*head, false, false);
    }
    headers_.push_back(header);
    handles_.push_back(handle);
    auto paint = std::make_shared<FormCellPaint>();
    paint->setTextLook(cells.fontSize, cells.alignment);
    auto* grid = makeGrid(
        i, width,
        [this, column, i, width, paint](std::size_t row, std::size_t, Gtk::Widget* recycled) {
          return buildCell(row, i, width, column, recycled, *paint);
        },
        paint);
    grid->set_name("dm_table_column:" + column->id.toString());
    // A press on a row's cell selects the row and the column.
    std::weak_ptr<bool> pressAlive = alive_;
    grid->onActiveCellChanged = [this, pressAlive, i](platform::ui::data_grid::Cell at) {
      auto live = pressAlive.lock();
      if (!live || !*live || i >= columns_.size()) return;
      if (!table_->state().isPresentation() || context_.form->state().mode != FormMode::presentation) return;
      const bool entryRow = at.row >= rows_.size();
      const std::string rowId = entryRow ? "dummy_" + columns_[i]->id.toString() : rows_[at.row]->rowId();
      table_->add<table::SelectRowAndColumn>(core::Wrapped<std::string>(std::optional<std::string>(rowId)),
                                             core::Wrapped<Tsid>(std::optional<Tsid>(columns_[i]->id)));
    };
    // The body is the column's handle while the layout may change.
    if (!locked) formTableClass(*grid, kFormDragHandleClass);
    if (parentsSelected) box->pack_start(*grid, false, false);
    grids_.push_back(grid);
    paints_.push_back(std::move(paint));
    return box;
  };
  columnsList_->rebuild(static_cast<int>(columns.size()), [&](int i) { return buildColumn(static_cast<std::size_t>(i)); });
  body_->pack_start(*columnsList_, false, false);
  if (showDelete) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    box->set_size_request(kDeleteColumnWidth, -1);
    auto* head = Gtk::make_managed<Gtk::Box>();
    head->set_size_request(kDeleteColumnWidth, cellHeight);
    head->set_name("dm_table_delete_header");
    drawFormBoxSides(*head, [] { return FormBoxSides{true, true, true, true}; });
    deleteHeader_ = head;
    box->pack_start(*head, false, false);
    const std::size_t deleteItems = state.singleRow ? 1 : rows_.size() + 1;
    deleteGrid_ = makeGrid(columns.size(), kDeleteColumnWidth,
                           [this](std::size_t row, std::size_t, Gtk::Widget*) -> Gtk::Widget* {
                             // Each cell, the filler under the rows too, closed left, right and below.
                             auto* cell = Gtk::make_managed<Gtk::Box>();
                             drawFormBoxSides(*cell, [] { return FormBoxSides{false, true, true, true}; });
                             if (row >= rows_.size()) {
                               cell->set_name("dm_table_delete_filler");
                               cell->show();
                               return cell;
                             }
                             auto* button = Gtk::make_managed<Gtk::Button>();
                             button->add(*Gtk::make_managed<core::IconLabel>(kRowDeleteIcon, 24,
                                                                              core::mainTheme().colorScheme.outline));
                             button->set_relief(Gtk::RELIEF_NONE);
                             const std::string key = rows_[row]->rowId();
                             button->set_name("dm_table_delete_row");
                             button->signal_clicked().connect([this, key] { deleteRow(key); });
                             button->set_halign(Gtk::ALIGN_CENTER);
                             button->set_valign(Gtk::ALIGN_CENTER);
                             cell->pack_start(*button, true, false);
                             cell->show_all();
                             return cell;
                           });
    deleteGrid_->setRowCount(parentsSelected ? deleteItems : 0);
    if (parentsSelected) box->pack_start(*deleteGrid_, false, false);
    body_->pack_start(*box, false, false);
  }
  columnsView_.hold(*body_);
  scroller_.show_all();

  buildFooter(parentsSelected);
}

void FormTableView::buildFooter(bool parentsSelected) {
  const TableState& state = table_->state();
  const FormState& form = context_.form->state();
  const bool presentation = form.mode == FormMode::presentation;
  const bool portuguese = context_.portuguese();
  for (Gtk::Widget* child : footerRow_.get_children()) footerRow_.remove(*child), delete child;
  footer_ = nullptr;
  footerBand_ = nullptr;
  deleteFooterCell_ = nullptr;
  associate_ = nullptr;
  // A footer band under the columns: as wide as the row, 52 high, closed left, right and below.
  auto band = [this]() {
    auto* b = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    b->set_size_request(-1, kFooterHeight);
    b->set_name("dm_table_footer");
    drawFormBoxSides(*b, [] { return FormBoxSides{false, true, true, true}; });
    footerBand_ = b;
    footerRow_.pack_start(*b, true, true);
    return b;
  };
  // Footers: nothing to show, or a parent still to choose.
  if (presentation && !parentsSelected) {
    auto* warning = Gtk::make_managed<NotSelectedWarning>(state.unselectedParentTableNames, form.recordMode, portuguese);
    warning->set_valign(Gtk::ALIGN_CENTER);
    warning->set_margin_start(10);
    warning->set_margin_end(10);
    footer_ = &warning->text();
    band()->pack_start(*warning, true, true);
    if (deleteShown_) {
      // The footer row is closed under the delete column too.
      auto* cell = Gtk::make_managed<Gtk::Box>();
      cell->set_size_request(kDeleteColumnWidth, kFooterHeight);
      cell->set_name("dm_table_delete_footer");
      drawFormBoxSides(*cell, [] { return FormBoxSides{false, true, true, false}; });
      deleteFooterCell_ = cell;
      footerRow_.pack_start(*cell, false, false);
    }
  } else if (offersAssociation(state, form)) {
    auto* wrapper = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    wrapper->set_size_request(-1, kFooterHeight);
    associate_ = Gtk::make_managed<AssociateButton>(context_, table_);
    associate_->set_valign(Gtk::ALIGN_CENTER);
    wrapper->pack_start(*associate_, false, false);
    footerRow_.pack_start(*wrapper, true, true);
  } else if (presentation && form.recordMode == RecordMode::view && rows_.empty()) {
    footer_ = Gtk::manage(new Gtk::Label(portuguese ? "Sem dados" : "No data"));
    footer_->set_xalign(0);
    footer_->set_margin_start(10);
    band()->pack_start(*footer_, true, true);
  }
  footerRow_.show_all();
}

Gtk::Widget* FormTableView::buildCell(std::size_t row, std::size_t position, int width,
                                      const ds::DataSourceColumnPtr& column, Gtk::Widget* recycled,
                                      FormCellPaint& paint) {
  const bool entryRow = row >= rows_.size();
  ds::DataViewCellPtr cell = entryRow ? nullptr : cellOfColumn(*rows_[row], column->id);
  const bool laidOut = !table_->state().isPresentation() || context_.form->state().mode == FormMode::formatting;
  // Several references show as a badge, whether the table is edited or not.
  std::optional<std::size_t> references;
  if (!laidOut && cell && !blank_ && column->type.columnType == persistence::ColumnType::artifactCoordinateId) {
    const auto value = cell->value();
    if (const auto* plain = std::get_if<persistence::DynamicValue>(&value);
        plain && plain->is<persistence::DynamicList>()) {
      references = plain->get<persistence::DynamicList>().size();
    }
  }
  if (references) {
    std::optional<std::string> label;
    if (context_.uiConfigs) label = context_.uiConfigs->state().getColumnLabel(table_->state().tableId(), column->id);
    paint.bindBadge(row, label.value_or(column->name), multiValueReferenceCounter(*references, column->multipleValues),
                    lookOf(row, position));
    followRow(row, cell);
    return nullptr;
  }
  if (!editable_ || (!entryRow && !cell)) {
    // A value only shown needs no widget: the column's grid paints it.
    Glib::ustring text;
    if (laidOut) {
      // Laid out, every cell of a column tells its type by name alone (an entry also tells a multi-value limit).
      text = persistence::typeName(column->type.columnType, context_.portuguese() ? "pt" : "en");
    } else if (cell && !blank_) {
      text = recordCellDisplay(*column, cell, context_.locale).text;
      followRow(row, cell);
    }
    paint.bind(row, text, lookOf(row, position));
    return nullptr;
  }
  const TableState& state = table_->state();
  const std::string pathId = state.pathId();
  const std::string rowKey = entryRow ? "dummy" : rows_[row]->rowId();
  const std::string key = pathId + "-" + column->id.toString() + "-" + rowKey + "-" +
                          std::to_string(context_.form->state().recordVersion);
  // The same cell again keeps its container and what was typed into it.
  if (auto* kept = dynamic_cast<FormTableCell*>(recycled); kept && kept->key() == key) {
    kept->setLook(lookOf(row, position));
    return kept;
  }

  std::shared_ptr<CellBloc> bloc;
  std::weak_ptr<bool> alive = alive_;
  if (entryRow) {
    // The row the insertion row made becomes the selected one.
    bloc = CellBloc::dummy(
        column->id,
        [this, alive](std::string rowId) {
          if (auto live = alive.lock(); live && *live)
            table_->add<table::SelectRowAndColumn>(core::Wrapped<std::string>(std::optional<std::string>(rowId)),
                                                   std::nullopt);
        },
        pathId, context_.form->records());
  } else {
    bloc = CellBloc::presentation(cell, pathId, context_.form->records());
  }
  const auto cells = context_.uiConfigs ? context_.uiConfigs->state().getCellsConfig(state.tableId())
                                        : ElementContainerCellsConfig{};
  FormInputArgs args;
  args.context = context_;
  args.cell = bloc;
  args.column = column;
  args.readOnly = false;
  args.inTable = true;
  // The insertion row is never checked: it is left empty on purpose.
  args.mandatory = !entryRow && !column->isNullable;
  const auto type = column->type.columnType;
  const bool typed = type == persistence::ColumnType::text || type == persistence::ColumnType::number ||
                     type == persistence::ColumnType::decimalNumber;
  // A typed value's field stands at the cell's start and leaves 20 px of the cell free at its end.
  args.width = typed ? width - 20 : width - 4;
  args.height = std::max(24, static_cast<int>(cells.linesHeight) - 4);
  args.errors = errors_;
  args.textLook = cells;
  FormValueInput* input = makeFormValueInput(std::move(args));
  if (input && typed) input->set_halign(Gtk::ALIGN_START);
  auto* view = Gtk::make_managed<FormTableCell>(key, bloc, input);
  view->set_name("ddm_cell:" + (entryRow ? "dummy_" + column->id.toString() : rowKey) + "_" + column->id.toString());
  view->setLook(lookOf(row, position));
  if (input) {
    Gtk::Widget& target = input->focusTarget();
    const std::string selectedRow = entryRow ? "dummy_" + column->id.toString() : rowKey;
    const Tsid columnId = column->id;
    target.signal_focus_in_event().connect([this, alive, selectedRow, columnId](GdkEventFocus*) {
      if (auto live = alive.lock(); live && *live)
        table_->add<table::SelectRowAndColumn>(core::Wrapped<std::string>(std::optional<std::string>(selectedRow)),
                                               core::Wrapped<Tsid>(std::optional<Tsid>(columnId)));
      return false;
    });
    const int at = static_cast<int>(position);
    target.signal_key_press_event().connect(
        [this, row, at](GdkEventKey* key) {
          if (key->keyval != GDK_KEY_Tab && key->keyval != GDK_KEY_ISO_Left_Tab) return false;
          const bool backwards = key->keyval == GDK_KEY_ISO_Left_Tab || (key->state & GDK_SHIFT_MASK);
          // Leaving a text cell by Tab writes it, as leaving it any other way does.
          if (auto* text = dynamic_cast<FormEntryTextField*>(cellInput(row, at))) text->commit();
          return focusNext(row, at, backwards);
        },
        false);
  }
  view->show_all();
  return view;
}

Gtk::Widget* FormTableView::columnHandle(int column) const {
  return column >= 0 && column < static_cast<int>(handles_.size()) ? handles_[static_cast<std::size_t>(column)]
                                                                    : nullptr;
}

void FormTableView::followColumnDrag() {
  const int dragged = columnsList_ ? columnsList_->dragging() : -1;
  if (dragged == draggedColumn_) return;
  draggedColumn_ = dragged;
  restyle();
}

void FormTableView::dropColumn(int from, int before) {
  if (context_.locked() || from < 0 || from >= static_cast<int>(columns_.size())) return;
  // The list counts the dragged column's own place: past it, one less.
  const int to = std::clamp(before > from ? before - 1 : before, 0, static_cast<int>(columns_.size()) - 1);
  if (to == from) return;
  std::vector<Tsid> ids;
  ids.reserve(columns_.size());
  for (const auto& c : columns_) ids.push_back(c->id);
  table_->add<table::ReorderColumn>(columns_[static_cast<std::size_t>(from)]->id, from, to, std::move(ids));
}

bool FormTableView::headerClosed(std::size_t position) const {
  const bool last = position + 1 == columns_.size() && !deleteShown_;
  const auto dragged = static_cast<std::size_t>(draggedColumn_);
  return last || (draggedColumn_ >= 0 && (position == dragged || position + 1 == dragged));
}

FormTableCellLook FormTableView::lookOf(std::size_t row, std::size_t position) const {
  if (position >= columns_.size()) return {};
  const TableState& s = table_->state();
  const auto& column = columns_[position];
  const bool entryRow = row >= rows_.size();
  std::string rowText;
  if (s.isPresentation() && context_.form->state().mode == FormMode::presentation)
    rowText = entryRow ? "dummy_" + column->id.toString() : rows_[row]->rowId();
  const bool last = position + 1 == columns_.size() && !deleteShown_;
  const auto dragged = static_cast<std::size_t>(draggedColumn_);
  const bool besideDrag = draggedColumn_ >= 0 && (position == dragged || position + 1 == dragged);
  return formTableCellLook(rowText, entryRow, column->id, s.selectedRowId, s.selectedColumnId, last || besideDrag);
}

void FormTableView::restyle() {
  for (auto* header : headers_) header->queue_draw();
  for (std::size_t i = 0; i < grids_.size(); ++i) {
    const auto shown = grids_[i]->shownRows();
    bool repaint = false;
    for (std::size_t r = shown.first; r < shown.last; ++r) {
      if (auto* cell = dynamic_cast<FormTableCell*>(grids_[i]->cellContent(r, 0))) cell->setLook(lookOf(r, i));
      else if (i < paints_.size() && paints_[i]->setLook(r, lookOf(r, i))) repaint = true;
    }
    if (repaint) grids_[i]->body().queue_draw();
  }
}

void FormTableView::keepPainted() {
  for (std::size_t i = 0; i < grids_.size() && i < paints_.size(); ++i)
    paints_[i]->keep(grids_[i]->shownRows().first, grids_[i]->shownRows().last);
  if (!grids_.empty()) forgetFollowedOutside(grids_.front()->shownRows().first, grids_.front()->shownRows().last);
}

void FormTableView::followRow(std::size_t row, const ds::DataViewCellPtr& cell) {
  if (row >= rows_.size()) return;
  auto found = followed_.find(row);
  if (found != followed_.end() && found->second.row == rows_[row]) return;
  if (found != followed_.end()) {
    found->second.values.cancel().ignore();
    followed_.erase(found);
  }
  // Any cell of the row hears every change of the row's values.
  auto values = ds::watchDataViewCellValue(cell);
  if (!values) return;
  std::weak_ptr<bool> alive = alive_;
  FollowedRow followed{rows_[row], {}};
  followed.values = values->listen([this, alive, row, shown = rows_[row]](ds::CellValue) {
    auto live = alive.lock();
    if (!live || !*live || row >= rows_.size() || rows_[row] != shown || editable_) return;
    for (auto* grid : grids_) grid->refreshRows(row, 1);
  });
  followed_.emplace(row, std::move(followed));
}

void FormTableView::forgetFollowedOutside(std::size_t first, std::size_t last) {
  for (auto it = followed_.begin(); it != followed_.end();) {
    if (it->first >= first && it->first < last) {
      ++it;
      continue;
    }
    it->second.values.cancel().ignore();
    it = followed_.erase(it);
  }
}

std::optional<FormTableCellLook> FormTableView::cellLook(std::size_t row, int column) const {
  auto* grid = this->column(column);
  if (!grid) return std::nullopt;
  if (auto* cell = dynamic_cast<FormTableCell*>(grid->cellContent(row, 0))) return cell->look();
  const auto shown = grid->shownRows();
  if (row < shown.first || row >= shown.last) return std::nullopt;
  return paints_.at(static_cast<std::size_t>(column))->look(row);
}

FormValueInput* FormTableView::cellInput(std::size_t row, int column) const {
  auto* grid = this->column(column);
  if (!grid) return nullptr;
  auto* cell = dynamic_cast<FormTableCell*>(grid->cellContent(row, 0));
  return cell ? cell->input() : nullptr;
}

bool FormTableView::focusCell(std::size_t row, int column) {
  auto* grid = this->column(column);
  if (!grid || row >= grid->rowCount()) return false;
  grid->scrollToRow(row);
  if (auto* input = cellInput(row, column)) {
    input->focusTarget().grab_focus();
    return true;
  }
  // Built once the scroll lays the rows out.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive, row, column] {
    auto live = alive.lock();
    if (!live || !*live) return;
    if (auto* input = cellInput(row, column)) input->focusTarget().grab_focus();
  });
  return true;
}

bool FormTableView::focusNext(std::size_t row, int column, bool backwards) {
  const int columns = columnCount();
  if (columns == 0 || !editable_) return false;
  const std::int64_t total = static_cast<std::int64_t>(items_) * columns;
  std::int64_t at = static_cast<std::int64_t>(row) * columns + column;
  for (std::int64_t step = 0; step < total; ++step) {
    at += backwards ? -1 : 1;
    if (at < 0 || at >= total) return false;
    const auto r = static_cast<std::size_t>(at / columns);
    const int c = static_cast<int>(at % columns);
    const auto type = columns_[static_cast<std::size_t>(c)]->type.columnType;
    if (type == persistence::ColumnType::tsid || type == persistence::ColumnType::dynamic ||
        type == persistence::ColumnType::exclusiveSelect)
      continue;
    return focusCell(r, c);
  }
  return false;
}

void FormTableView::deleteRow(const std::string& rowKey) {
  if (table_->state().mode == TableElementMode::insert) {
    table_->add<table::DeleteRow>(rowKey);
    return;
  }
  askAndDelete(rowKey).ignore();
}

Future<void> FormTableView::askAndDelete(std::string rowKey) {
  std::weak_ptr<bool> alive = alive_;
  std::optional<bool> everywhere;
  if (context_.header.chooseRowDeletion) {
    auto asking = context_.header.chooseRowDeletion(*this);
    everywhere = co_await asking;
  } else {
    auto asking = askRowDeletion(*this, context_.portuguese());
    everywhere = co_await asking;
  }
  if (!alive.lock() || !everywhere) co_return;
  if (*everywhere) {
    table_->add<table::DeleteRow>(rowKey);
    co_return;
  }
  for (const auto& row : table_->state().rows.value_or(std::vector<ds::DataViewTableRowPtr>{})) {
    if (row->rowId() != rowKey) continue;
    std::vector<ds::DataViewTableRowPtr> unlink{row};
    table_->add<table::LinkDataTableRows>(std::vector<ds::DataViewTableRowPtr>{}, std::move(unlink));
    co_return;
  }
}

}  // namespace veltra::document_manager
