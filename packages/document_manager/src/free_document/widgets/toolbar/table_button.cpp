#include "veltra/document_manager/free_document/widgets/toolbar/table_button.h"

#include <gtkmm/separator.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::async::Future;
using platform::ui::connectHandler;

const char* tbText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

int tbClampCount(int n) { return std::clamp(n, kTableMinCount, kTableMaxCount); }

}  // namespace

// ---- counts ----

void TableSizeModel::open() {
  columns_ = kTableMinCount;
  rows_ = kTableMinCount;
}

void TableSizeModel::stepColumns(int step) {
  const int next = columns_ + step;
  if (next > 0) columns_ = tbClampCount(next);
}

void TableSizeModel::stepRows(int step) {
  const int next = rows_ + step;
  if (next > 0) rows_ = tbClampCount(next);
}

std::set<int> TableSizeModel::pickerSelection() const {
  std::set<int> cells;
  for (int r = 0; r < std::min(rows_, kPickerRows); ++r)
    for (int c = 0; c < std::min(columns_, kPickerColumns); ++c) cells.insert(r * kPickerColumns + c);
  return cells;
}

void TableSizeModel::pointAt(double x, double y, double width, double height) {
  if (width <= 0 || height <= 0) return;
  const double cellWidth = width / kPickerColumns;
  const double cellHeight = height / kPickerRows;
  // Past an edge the last row or column holds; the first cell already means 2 by 2.
  int column = std::clamp(static_cast<int>(std::trunc(x / cellWidth)), 0, kPickerColumns - 1);
  int row = std::clamp(static_cast<int>(std::trunc(y / cellHeight)), 0, kPickerRows - 1);
  column = std::max(column, 1);
  row = std::max(row, 1);
  const int index = row * kPickerColumns + column;
  rows_ = tbClampCount(index / kPickerColumns + 1);
  columns_ = tbClampCount(index % kPickerColumns + 1);
}

std::shared_ptr<const TemplateFormatEvent> TableSizeModel::insertEvent(Point position) const {
  return std::make_shared<const AddInputTable>(position, columns_, rows_);
}

Future<bool> shouldShowQueryTableOption(const TemplateFormatState& state,
                                        std::function<Future<bool>()> connectivity) {
  if (!state.isFormatting() && !state.isPresentation()) return Future<bool>::value(false);
  if (state.model().templateDocument.artifactType != FreeDocumentArtifactType::instance)
    return Future<bool>::value(false);
  if (!connectivity) return Future<bool>::value(false);
  return connectivity();
}

// ---- picker ----

TableGridPicker::TableGridPicker(TableSizeModel& model, std::function<void()> onChanged)
    : model_(model), onChanged_(std::move(onChanged)) {
  set_name("dm_toolbar_table_picker");
  set_size_request(253, 120);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
}

bool TableGridPicker::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  constexpr double gap = 2;
  const double cw = (w - gap * (kPickerColumns - 1)) / kPickerColumns;
  const double ch = (h - gap * (kPickerRows - 1)) / kPickerRows;
  const auto selected = model_.pickerSelection();
  const auto& scheme = core::mainTheme().colorScheme;
  auto paint = [&cr](core::Color c, double alpha) {
    cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, alpha);
  };
  for (int r = 0; r < kPickerRows; ++r) {
    for (int c = 0; c < kPickerColumns; ++c) {
      const double x = c * (cw + gap), y = r * (ch + gap);
      const bool on = selected.count(r * kPickerColumns + c) > 0;
      cr->rectangle(x + 0.5, y + 0.5, cw - 1, ch - 1);
      // The primary colour at 9 % inside a primary frame; the others in the theme's neutral surfaces.
      if (on) paint(scheme.primary, 0.09);
      else paint(scheme.surfaceContainerHigh, 1);
      cr->fill_preserve();
      paint(on ? scheme.primary : scheme.outlineVariant, 1);
      cr->set_line_width(1);
      cr->stroke();
    }
  }
  return true;
}

void TableGridPicker::point(double x, double y) {
  model_.pointAt(x, y, get_allocated_width(), get_allocated_height());
  queue_draw();
  if (onChanged_) onChanged_();
}

bool TableGridPicker::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  pressed_ = true;
  point(event->x, event->y);
  return true;
}

bool TableGridPicker::on_motion_notify_event(GdkEventMotion* event) {
  if (!pressed_) return false;
  point(event->x, event->y);
  return true;
}

bool TableGridPicker::on_button_release_event(GdkEventButton*) {
  pressed_ = false;
  return true;
}

// ---- the menu ----

TableButton::TableButton(TemplateFormatBloc& bloc, TableButtonServices services)
    : ToolbarMenuButton("dm_toolbar_table"), bloc_(bloc), services_(std::move(services)),
      picker_(model_, [this] { refresh(); }) {
  face().pack_start(*Gtk::manage(new core::IconLabel(0xE265, 22)), Gtk::PACK_SHRINK);
  auto& m = menu();
  m.set_orientation(Gtk::ORIENTATION_VERTICAL);
  m.set_spacing(6);
  m.set_size_request(253, -1);
  title_.set_xalign(0);
  m.pack_start(title_, Gtk::PACK_SHRINK);
  m.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  struct Stepper {
    std::uint32_t glyph;
    Gtk::Label* label;
    Gtk::Label* value;
    const char* key;
  };
  const std::array<Stepper, 2> rows{{{0xE8F3, &columnsLabel_, &columnsValue_, "columns"},
                                     {0xF101, &rowsLabel_, &rowsValue_, "rows"}}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    line->pack_start(*Gtk::manage(new core::IconLabel(rows[i].glyph, 20)), Gtk::PACK_SHRINK);
    rows[i].label->set_xalign(0);
    line->pack_start(*rows[i].label, true, true);
    auto* down = Gtk::manage(new Gtk::Button());
    auto* up = Gtk::manage(new Gtk::Button());
    down->add(*Gtk::manage(new core::IconLabel(0xE5C5, 20)));
    up->add(*Gtk::manage(new core::IconLabel(0xE5C7, 20)));
    down->set_name(std::string("dm_toolbar_table_") + rows[i].key + "_decrease");
    up->set_name(std::string("dm_toolbar_table_") + rows[i].key + "_increase");
    toolbarButtonStyle(*down);
    toolbarButtonStyle(*up);
    rows[i].value->set_width_chars(3);
    line->pack_start(*down, Gtk::PACK_SHRINK);
    line->pack_start(*rows[i].value, Gtk::PACK_SHRINK);
    line->pack_start(*up, Gtk::PACK_SHRINK);
    m.pack_start(*line, Gtk::PACK_SHRINK);
    steppers_[i * 2] = down;
    steppers_[i * 2 + 1] = up;
    const bool columns = i == 0;
    connectHandler(down->signal_clicked(), [this, columns] {
      columns ? model_.stepColumns(-1) : model_.stepRows(-1);
      refresh();
    });
    connectHandler(up->signal_clicked(), [this, columns] {
      columns ? model_.stepColumns(1) : model_.stepRows(1);
      refresh();
    });
  }
  m.pack_start(picker_, Gtk::PACK_SHRINK);
  insert_.set_name("dm_toolbar_table_insert");
  insert_.get_style_context()->add_class("suggested-action");
  insert_.set_focus_on_click(false);
  m.pack_start(insert_, Gtk::PACK_SHRINK);
  aiSection_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  ai_.set_name("dm_toolbar_table_ai");
  ai_.set_focus_on_click(false);
  // The module's AI picture beside the label, in the label's colour.
  try {
    auto* icon = core::ColoredSvg::fromAsset("assets/packages/document_manager/icons/ai_icon.svg",
                                            core::Color(0xFF1E64B4), 18, 18);
    icon->set_name("dm_toolbar_table_ai_icon");
    ai_.set_image(*icon);
    ai_.set_always_show_image(true);
    ai_.set_image_position(Gtk::POS_LEFT);
  } catch (const std::exception&) {
  }
  aiSection_.pack_start(ai_, Gtk::PACK_SHRINK);
  aiSection_.show_all();
  aiSection_.set_no_show_all(true);
  aiSection_.hide();
  ai_.show();
  m.pack_start(aiSection_, Gtk::PACK_SHRINK);
  connectHandler(insert_.signal_clicked(), [this] { insertTable(); });
  connectHandler(ai_.signal_clicked(), [this] {
    close();
    const auto& state = bloc_.state();
    if (!state.isFormatting() && !state.isPresentation()) return;
    if (services_.openQueryTable) services_.openQueryTable(*this);
  });
  // The open action: the counts start again and the option is asked anew.
  connectHandler(popover().signal_show(), [this] {
    model_.open();
    refresh();
    checkQueryOption();
  });
  update(false);
}

TableButton::~TableButton() { *alive_ = false; }

void TableButton::update(bool portuguese) {
  portuguese_ = portuguese;
  const bool pt = portuguese;
  button().set_tooltip_text(tbText(pt, "Insert Table", "Inserir Tabela"));
  showToolbarMenuHeader(title_, tbText(pt, "Table", "Tabela"));
  columnsLabel_.set_text(tbText(pt, "Columns", "Colunas"));
  rowsLabel_.set_text(tbText(pt, "Rows", "Linhas"));
  insert_.set_label(tbText(pt, "Insert Table", "Inserir Tabela"));
  ai_.set_label(tbText(pt, "Create table with AI", "Criar tabela com IA"));
  refresh();
}

void TableButton::refresh() {
  columnsValue_.set_text(std::to_string(model_.columns()));
  rowsValue_.set_text(std::to_string(model_.rows()));
  columnsDecrease().set_sensitive(model_.canDecreaseColumns());
  columnsIncrease().set_sensitive(model_.canIncreaseColumns());
  rowsDecrease().set_sensitive(model_.canDecreaseRows());
  rowsIncrease().set_sensitive(model_.canIncreaseRows());
  picker_.queue_draw();
}

void TableButton::checkQueryOption() {
  // Takes no space until the answer says yes.
  aiSection_.hide();
  if (!services_.openQueryTable) return;
  std::weak_ptr<bool> alive = alive_;
  auto answer = shouldShowQueryTableOption(bloc_.state(), services_.connectivity);
  answer.onComplete([this, alive](const Future<bool>& f) {
    if (!alive.lock()) return;
    bool show = false;
    try {
      show = f.result();
    } catch (const std::exception&) {
      show = false;
    }
    aiSection_.set_visible(show && open());
  });
}

void TableButton::insertTable() {
  const auto centre = services_.visibleCenter ? services_.visibleCenter() : std::nullopt;
  // Without a canvas the editor's own default place: the page origin.
  bloc_.add(model_.insertEvent(centre.value_or(Point{0, 0})));
  close();
}

}  // namespace veltra::document_manager
