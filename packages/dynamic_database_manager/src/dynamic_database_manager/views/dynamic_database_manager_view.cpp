#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_view.h"

#include <gtkmm/cellrenderertext.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/sizegroup.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>
#include <gtkmm/image.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stylecontext.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <cstdio>
#include <pangomm/layout.h>

#include <veltra/core/shared/l10n/core_localizations.h>
#include <veltra/core/shared/theme/app_theme.h>
#include <veltra/core/shared/widgets/associated_items.h>
#include <veltra/core/shared/widgets/dialogs.h>
#include <veltra/core/shared/widgets/icons.h>
#include <veltra/core/shared/widgets/keyboard_shortcuts_views.h>
#include <veltra/core/shared/widgets/module_pieces.h>
#include <veltra/core/shared/widgets/small_views.h>
#include <veltra/platform/ui/overlay_host.h>
#include <veltra/platform/ui/wheel.h>
#include <veltra/platform/ui/wrap_box.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>
#include <veltra/platform/locator/locator.h>
#include <veltra/platform/logging/logging.h>

#include "veltra/dynamic_database_manager/designer/open_transient_form.h"
#include "designer_dialog.h"
#include "veltra/dynamic_database_manager/designer/option_set_dialog.h"
#include "veltra/dynamic_database_manager/designer/option_sets_panel.h"
#include "veltra/dynamic_database_manager/designer/relation_dialog.h"
#include "veltra/dynamic_database_manager/designer/table_graph_painting.h"
#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <initializer_list>
#include <set>

namespace veltra::dynamic_database_manager {

namespace {

template <class E, class... A>
void send(const std::shared_ptr<DynamicDatabaseManagerBloc>& bloc, A&&... args) {
  if (!bloc->isClosed()) bloc->add<E>(std::forward<A>(args)...);
}

std::string keyFor(const char* control, Tsid id) { return std::string("ddm_column_") + control + ":" + id.toDecimal(); }

void paintWanted(GtkWidget* widget, GtkCssProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer p) { paintWanted(child, static_cast<GtkCssProvider*>(p)); },
        provider);
}

// A picker that still wants a choice: its border, its text and its arrow in the error colour. A provider on a
// widget styles that widget alone, so the picker's own button and arrow get it too.
void markWanted(Gtk::ComboBox& box) {
  box.get_style_context()->add_class("error");
  const std::string color = core::cssColor(core::mainTheme().colorScheme.error);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { color: " + color + "; border-color: " + color + "; }");
  paintWanted(GTK_WIDGET(box.gobj()), provider->gobj());
}


}  // namespace

// ---- the graph ----

TableGraphArea::TableGraphArea(std::shared_ptr<DynamicDatabaseManagerBloc> bloc) : bloc_(std::move(bloc)) {
  set_name("ddm_graph");
  set_size_request(240, 360);
  // Takes the focus when pressed, so Delete reaches it.
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  // The open-details glyph, and with an open-form action the open-form one before it.
  icons_ = create_pango_layout("\xee\xa2\xb8");                     // U+E8B8
  formIcons_ = create_pango_layout("\xee\x83\xae\xe2\x80\x89\xee\xa2\xb8");  // U+E0EE, a thin space, U+E8B8
  formGlyph_ = create_pango_layout("\xee\x83\xae");
  Pango::FontDescription iconFont("Material Symbols Outlined");
  iconFont.set_absolute_size(24 * PANGO_SCALE);
  icons_->set_font_description(iconFont);
  formIcons_->set_font_description(iconFont);
  formGlyph_->set_font_description(iconFont);
  controller()->addListener([this] { relayout(); });
  controller()->setScaleChanged([this](double scale) {
    if (onScaleChanged) onScaleChanged(scale);
  });
  setNodePainter([this](const Cairo::RefPtr<Cairo::Context>& cr, const platform::ui::ForceGraphNode& n) {
    auto id = tables_.tableOf(n.key);
    if (!id) return;
    auto& name = names_[n.key];
    if (!name) name = nameLayout(tables_.table(*id)->name);
    paintTableCard(cr, name, onOpenForm ? formIcons_ : icons_, n.width, selected_ == id);
  });
  setEdgePainter([this](const Cairo::RefPtr<Cairo::Context>& cr, const platform::ui::ForceGraphEdge& e,
                        GraphPoint from, GraphPoint to) {
    const bool highlighted = selected_ && (tables_.tableOf(e.a) == selected_ || tables_.tableOf(e.b) == selected_);
    paintConnector(cr, from, to, highlighted);
  });
  setNodePressed([this](GraphNodeKey key, GraphPoint) {
    selected_ = tables_.tableOf(key);
    queue_draw();
  });
  setNodeTapped([this](GraphNodeKey key, GraphPoint offset) {
    auto id = tables_.tableOf(key);
    if (!id) return;
    if (onOpenForm && tapOpensForm(*id, offset.x)) {
      onOpenForm(*id);
      return;
    }
    // The card itself only selects (the press did); its details open from their glyph.
    if (!tapOpensDetails(*id, offset.x)) return;
    if (onTablePicked) onTablePicked(*id);
    else send<SelectTable>(bloc_, *id);
  });
}

// The tap's offset is in the graph's own units, so the card's unzoomed width goes with it.
std::optional<double> TableGraphArea::cardWidthOf(Tsid tableId) const {
  const auto key = tables_.keyOf(tableId);
  const auto* node = key ? controller()->node(*key) : nullptr;
  if (!node) return std::nullopt;
  return node->width;
}

bool TableGraphArea::tapOpensDetails(Tsid tableId, double offsetX) const {
  const auto width = cardWidthOf(tableId);
  if (!width || !icons_) return false;
  int glyphWidth = 0, h = 0;
  icons_->get_pixel_size(glyphWidth, h);
  return onOpenDetailsGlyph(offsetX, *width, glyphWidth);
}

bool TableGraphArea::tapOpensForm(Tsid tableId, double offsetX) const {
  const auto width = cardWidthOf(tableId);
  if (!width || !formIcons_ || !formGlyph_) return false;
  int iconsWidth = 0, glyphWidth = 0, h = 0;
  formIcons_->get_pixel_size(iconsWidth, h);
  formGlyph_->get_pixel_size(glyphWidth, h);
  return onOpenFormGlyph(offsetX, *width, iconsWidth, glyphWidth);
}

Glib::RefPtr<Pango::Layout> TableGraphArea::nameLayout(const std::string& name) {
  auto layout = create_pango_layout(name);
  const auto& style = core::mainTheme().textTheme.titleMedium;
  Pango::FontDescription font(style.fontFamily.empty() ? std::string(core::kFontFamily) : style.fontFamily);
  font.set_absolute_size(style.fontSize * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(style.fontWeight));
  layout->set_font_description(font);
  return layout;
}

double TableGraphArea::cardWidth(const DynamicTable& table) {
  int w = 0, h = 0;
  nameLayout(table.name)->get_pixel_size(w, h);
  return tableCardWidth(w);
}

void TableGraphArea::showModel(const DDMBlocModel& model) {
  tables_.sync(*controller(), model, [this](const DynamicTable& t) { return cardWidth(t); });
  std::erase_if(names_, [&](const auto& entry) { return !controller()->node(entry.first); });
  modelShown_ = true;
  applySaved();
  relayout();
}

void TableGraphArea::showPositions(const GraphViewerState& state) {
  if (state.status != GraphViewerStateStatus::loaded) return;
  saved_ = state;
  applySaved();
}

void TableGraphArea::applySaved() {
  if (!saved_ || !modelShown_) return;
  if (!positionsApplied_ && !saved_->nodePositions.empty()) {
    positionsApplied_ = true;
    applyNodePositions(*controller(), tables_, saved_->nodePositions);
  }
  if (!scaleApplied_) {
    scaleApplied_ = true;
    controller()->setScale(saved_->scale);
  }
}

void TableGraphArea::on_size_allocate(Gtk::Allocation& allocation) {
  platform::ui::ForceGraphView::on_size_allocate(allocation);
  relayout();
}

void TableGraphArea::relayout() {
  layout_ = screenLayout(*controller(), tables_, get_allocated_width(), get_allocated_height(), selected_);
}

bool TableGraphArea::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgb(0.97, 0.97, 0.98);
  cr->paint();
  if (modelShown_ && controller()->nodes().empty()) {
    // No table yet: the canvas says how to make one rather than stay blank.
    auto hint = create_pango_layout(bloc_->texts()->texts().noTablesYet);
    hint->set_width(std::max(0, get_allocated_width() - 48) * PANGO_SCALE);
    hint->set_alignment(Pango::ALIGN_CENTER);
    hint->set_wrap(Pango::WRAP_WORD);
    int w = 0, h = 0;
    hint->get_pixel_size(w, h);
    cr->set_source_rgb(0.42, 0.45, 0.52);
    cr->move_to(24, (get_allocated_height() - h) / 2.0);
    hint->show_in_cairo_context(cr);
  }
  return platform::ui::ForceGraphView::on_draw(cr);
}

void TableGraphArea::clearSelection() {
  selected_.reset();
  relayout();
  queue_draw();
}

bool TableGraphArea::on_key_press_event(GdkEventKey* event) {
  const auto modifiers = event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK);
  if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_n || event->keyval == GDK_KEY_N)) {
    if (onCreateRequested) onCreateRequested();
    return true;
  }
  const bool remove = event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete ||
                      event->keyval == GDK_KEY_BackSpace;
  if (!remove || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return platform::ui::ForceGraphView::on_key_press_event(event);
  // Without a selection the key does nothing.
  if (selected_ && onDeleteRequested) onDeleteRequested(*selected_);
  return true;
}

bool TableGraphArea::on_button_press_event(GdkEventButton* event) {
  if (event->button == 1) grab_focus();
  bool handled = platform::ui::ForceGraphView::on_button_press_event(event);
  controller()->parkAll();
  return handled;
}

bool TableGraphArea::on_button_release_event(GdkEventButton* event) {
  const bool dragged = controller()->held().has_value();
  bool handled = platform::ui::ForceGraphView::on_button_release_event(event);
  controller()->parkAll();
  if (dragged && onPositionsChanged) onPositionsChanged(positions());
  return handled;
}

bool TableGraphArea::on_scroll_event(GdkEventScroll* event) {
  // A notch of the wheel counts as 50 pixels of scrolling, as a smooth scroll step does.
  constexpr double kStep = 50;
  double dx = 0, dy = 0;
  if (event->direction == GDK_SCROLL_UP) dy = -kStep;
  else if (event->direction == GDK_SCROLL_DOWN) dy = kStep;
  else if (event->direction == GDK_SCROLL_SMOOTH) {
    dx = event->delta_x * kStep;
    dy = event->delta_y * kStep;
  } else {
    return false;
  }
  GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(event));
  if (device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHPAD) {
    controller()->panBy(dx, dy);
    return true;
  }
  if (dy == 0 || get_allocated_width() <= 0) return true;
  controller()->wheelZoom({event->x - get_allocated_width() / 2.0, event->y - get_allocated_height() / 2.0}, dy);
  return true;
}

// ---- the screen ----

namespace {

bool ctrlN(const GdkEventKey* event) {
  const auto modifiers = event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK);
  return modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_n || event->keyval == GDK_KEY_N);
}

bool deleteKey(const GdkEventKey* event) {
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
  return event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete || event->keyval == GDK_KEY_BackSpace;
}

// A box that may hold the focus itself (so its keys reach it) while Tab still moves through the controls inside
// it: a container that may hold the focus would take it there and let it leave at the next Tab, skipping them all.
class FocusBox : public Gtk::EventBox {
 public:
  FocusBox() { set_can_focus(true); }

 protected:
  bool on_focus(Gtk::DirectionType direction) override {
    set_can_focus(false);
    const bool moved = Gtk::EventBox::on_focus(direction);
    set_can_focus(true);
    return moved;
  }
};

// A part of the screen with keys of its own: they reach it while the focus is inside it and the user is not typing
// in a text field. With `autofocus` it takes the focus when it is shown.
class KeyScope : public FocusBox {
 public:
  KeyScope(std::function<bool(GdkEventKey*)> onKey, bool autofocus) : onKey_(std::move(onKey)), autofocus_(autofocus) {
    set_can_focus(true);
    set_visible_window(false);
    add_events(Gdk::KEY_PRESS_MASK);
  }
  ~KeyScope() override { *alive_ = false; }

 protected:
  void on_map() override {
    Gtk::EventBox::on_map();
    if (!autofocus_) return;
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.lock() || !get_mapped()) return;
      auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
      auto* focus = top ? top->get_focus() : nullptr;
      // A field the user is typing in keeps the focus.
      if (!focus || !core::isUserTyping(focus)) grab_focus();
    });
  }
  bool on_key_press_event(GdkEventKey* event) override {
    auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (top && core::isUserTyping(top->get_focus())) return Gtk::EventBox::on_key_press_event(event);
    if (onKey_ && onKey_(event)) return true;
    return Gtk::EventBox::on_key_press_event(event);
  }

 private:
  std::function<bool(GdkEventKey*)> onKey_;
  bool autofocus_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

Gtk::Label* styledLabel(const std::string& text, const char* cssClass, bool centred = false) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->get_style_context()->add_class(cssClass);
  label->set_line_wrap(true);
  if (centred) {
    label->set_justify(Gtk::JUSTIFY_CENTER);
    label->set_halign(Gtk::ALIGN_CENTER);
  } else {
    label->set_halign(Gtk::ALIGN_START);
    label->set_xalign(0);
  }
  return label;
}

// The flex factors of a row's six cells and of the headings above them.
constexpr int kFlex[6] = {4, 4, 2, 3, 4, 1};

// A row of the six cells at their flex factors, as wide as its place: each cell takes its share of the width, and
// a cell whose share is less than it needs (a heading's whole word, a control's least width) takes what it needs,
// the others sharing the rest by their factors. It asks only for the sum of what its cells need, so beside the
// table's settings the rows narrow rather than scroll. One size group per column gives every row the same
// needs, so the cells of a column line up under its heading.
class FlexRow : public Gtk::Box {
 public:
  // `held` answers whether a row is pressed or a list is open over the rows: the cells keep their places then.
  explicit FlexRow(std::function<bool()> held) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kSpacing), held_(std::move(held)) {
    set_hexpand(true);
  }
  ~FlexRow() override { letGo_.disconnect(); }
  void attach(Gtk::Widget& cell, int flex) {
    pack_start(cell, false, false);
    flex_.push_back(flex);
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = gaps();
    for (auto* cell : cells()) {
      int m = 0, n = 0;
      cell->get_preferred_width(m, n);
      minimum += m;
      natural += n;
    }
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    int least = 0, wide = 0;
    get_preferred_width_vfunc(least, wide);
    get_preferred_height_for_width_vfunc(wide, minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    minimum = natural = 0;
    const auto shown = cells();
    const auto widths = split(width);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      int m = 0, n = 0;
      shown[i]->get_preferred_height_for_width(widths[i], m, n);
      minimum = std::max(minimum, m);
      natural = std::max(natural, n);
    }
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    const auto shown = cells();
    // The table's settings open or change width as a row is pressed: a Type list opened by that press would move
    // away from the pointer and its items under it, so the cells stay where they are until the list is closed.
    if (held_ && held_() && placed_.size() == shown.size() && placed_ != split(allocation.get_width())) {
      place(shown, placed_, allocation);
      waitToLetGo();
      return;
    }
    placed_ = split(allocation.get_width());
    place(shown, placed_, allocation);
  }

 private:
  static constexpr int kSpacing = 8;
  void place(const std::vector<Gtk::Widget*>& shown, const std::vector<int>& widths, const Gtk::Allocation& allocation) {
    int x = allocation.get_x();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      Gtk::Allocation box(x, allocation.get_y(), widths[i], allocation.get_height());
      shown[i]->size_allocate(box);
      x += widths[i] + kSpacing;
    }
  }
  void waitToLetGo() {
    if (waiting_) return;
    waiting_ = true;
    letGo_ = Glib::signal_timeout().connect([this] {
      if (held_()) return true;
      waiting_ = false;
      queue_resize();
      return false;
    }, 50);
  }
  std::vector<Gtk::Widget*> cells() const {
    std::vector<Gtk::Widget*> out;
    for (auto* child : const_cast<FlexRow*>(this)->get_children()) out.push_back(child);
    return out;
  }
  int gaps() const { return kSpacing * std::max(0, static_cast<int>(flex_.size()) - 1); }
  // The cells' widths in `width`: shares by flex, the cells that need more given what they need.
  std::vector<int> split(int width) const {
    const auto shown = cells();
    const std::size_t n = std::min(shown.size(), flex_.size());
    std::vector<int> least(n, 0), widths(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      int natural = 0;
      shown[i]->get_preferred_width(least[i], natural);
    }
    std::vector<bool> fixed(n, false);
    const int room = std::max(0, width - gaps());
    for (bool again = true; again;) {
      again = false;
      int left = room, flex = 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (fixed[i]) left -= least[i];
        else flex += flex_[i];
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (fixed[i]) {
          widths[i] = least[i];
          continue;
        }
        widths[i] = flex > 0 ? std::max(0, left) * flex_[i] / flex : 0;
        if (widths[i] < least[i]) {
          fixed[i] = true;
          again = true;
        }
      }
    }
    widths.resize(shown.size(), 0);
    return widths;
  }

  std::vector<int> flex_;
  std::function<bool()> held_;
  std::vector<int> placed_;
  bool waiting_ = false;
  sigc::connection letGo_;
};

FlexRow* flexGrid(std::function<bool()> held) { return Gtk::manage(new FlexRow(std::move(held))); }

void attachFlex(FlexRow& row, const std::vector<Gtk::Widget*>& cells,
                const std::vector<Glib::RefPtr<Gtk::SizeGroup>>& columns) {
  for (std::size_t i = 0; i < 6; ++i) {
    Gtk::Widget* cell = i < cells.size() ? cells[i] : nullptr;
    // An empty place keeps its column.
    if (!cell) cell = Gtk::manage(new Gtk::Box());
    cell->set_halign(cell->get_halign() == Gtk::ALIGN_FILL ? Gtk::ALIGN_FILL : Gtk::ALIGN_START);
    cell->set_valign(Gtk::ALIGN_CENTER);
    if (i < columns.size() && columns[i]) columns[i]->add_widget(*cell);
    row.attach(*cell, kFlex[i]);
  }
}

// The 8 by 8 circle before a row: red when the relation's other table is gone.
class RowMark : public Gtk::DrawingArea {
 public:
  explicit RowMark(bool red) : red_(red) {
    set_size_request(8, 8);
    set_valign(Gtk::ALIGN_CENTER);
  }
  bool red() const { return red_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!red_) return true;
    cr->arc(4, 4, 4, 0, 2 * M_PI);
    cr->set_source_rgb(0xDC / 255.0, 0x26 / 255.0, 0x26 / 255.0);
    cr->fill();
    return true;
  }

 private:
  bool red_;
};

}  // namespace

namespace {
bool modelShowsEmptyTable(const DDMBlocModel& model);
}  // namespace

bool relationTableMissing(const DDMBlocModel& model, const DynamicRelationProperty& relation) {
  return !model.tables().count(relation.sourceTableId) || !model.tables().count(relation.targetTableId);
}

DynamicDatabaseManagerView::DynamicDatabaseManagerView(std::shared_ptr<DynamicDatabaseManagerBloc> bloc,
                                                       std::shared_ptr<GraphViewerStateCubit> graph,
                                                       DesignerPageOptions options)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      bloc_(std::move(bloc)),
      graphState_(std::move(graph)),
      graph_(bloc_),
      options_(std::move(options)) {
  set_name("ddm_designer");
  message_.set_name("ddm_message");
  message_.set_halign(Gtk::ALIGN_START);
  message_.set_line_wrap(true);
  message_.set_no_show_all(true);
  message_.get_style_context()->add_class("error");
  if (showsGraph()) buildHome();
  if (showsDetails()) buildDetails();
  if (options_.awaitNewTable) {
    tablesBefore_.emplace();
    if (bloc_->state().isLoaded())
      for (const auto& [id, table] : bloc_->state().model->tables()) tablesBefore_->insert(id);
  }
  listen();
}

void DynamicDatabaseManagerView::buildHome() {
  auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  left->set_name("ddm_home");
  createTable_.set_label(t().add);
  createTable_.set_name("ddm_create_table_button");
  // "Add" is a filled button.
  createTable_.get_style_context()->add_class("suggested-action");
  createTable_.get_style_context()->add_class("primary-button");
  createTable_.set_valign(Gtk::ALIGN_CENTER);
  // Nothing can be made until the designer has loaded.
  createTable_.set_sensitive(false);
  createTable_.signal_clicked().connect([this] { createTable(); });
  auto* top = Gtk::manage(new core::SharedTopBar(t().dataTitle, nullptr, {&createTable_}));
  top->set_name("ddm_home_header");
  top->set_border_width(12);
  left->pack_start(*top, false, false);
  if (!showsDetails()) left->pack_start(message_, false, false);

  // The empty state: what to do first, and Ctrl+N for it.
  auto* empty = Gtk::manage(new KeyScope(
      [this](GdkEventKey* event) {
        if (!ctrlN(event)) return false;
        createTable();
        return true;
      },
      true));
  empty->set_name("ddm_home_empty");
  homeEmpty_ = empty;
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_border_width(24);
  const auto& scheme = core::mainTheme().colorScheme;
  column->pack_start(*symbolLabel("\xef\x88\x8e", 74, scheme.primary.value), false, false);  // U+F20E
  column->pack_start(*styledLabel(t().createTableTitle, "display-small", true), false, false);
  auto* text = styledLabel(t().noTablesText, "title-large", true);
  text->set_name("ddm_home_empty_text");
  // At most 922 wide: the text wraps only when the page is narrower (left to itself, a wrapping label asks for
  // less than one line's width).
  text->set_max_width_chars(200);
  auto* textBox = Gtk::manage(new core::CappedWidthBox(Gtk::ORIENTATION_VERTICAL, 0, 922));
  textBox->pack_start(*text, true, true);
  column->pack_start(*textBox, false, false);
  emptyCreate_.set_label(t().add);
  emptyCreate_.set_name("ddm_create_table_empty_state");
  emptyCreate_.set_halign(Gtk::ALIGN_CENTER);
  emptyCreate_.get_style_context()->add_class("suggested-action");
  emptyCreate_.get_style_context()->add_class("primary-button");
  emptyCreate_.set_sensitive(false);
  emptyCreate_.signal_clicked().connect([this] { createTable(); });
  column->pack_start(emptyCreate_, false, false);
  empty->add(*column);

  homeBody_.set_name("ddm_home_body");
  homeBody_.get_style_context()->add_class("ddm-home-body");
  {
    // The panel under the header: the low surface-container colour, a rule in the outline-variant colour on top.
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(".ddm-home-body { background-color: " +
                             core::cssColor(scheme.surfaceContainerLowOrSurface()) +
                             "; border-top: 1px solid " + core::cssColor(scheme.outlineVariant) + "; }");
    homeBody_.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  homeBody_.add(*empty, "empty");
  homeBody_.add(graph_, "graph");
  homeBody_.set_visible_child("empty");
  left->pack_start(homeBody_, true, true);
  graph_.onDeleteRequested = [this](Tsid id) { confirmDeleteTable(id); };
  graph_.onCreateRequested = [this] { createTable(); };
  pack_start(*left, true, true);
  if (options_.openForm) {
    std::weak_ptr<bool> alive = alive_;
    graph_.onOpenForm = [this, alive](Tsid id) {
      options_.openForm(id, *this, [alive] { return !alive.expired(); });
    };
  }
  if (options_.openDetails) {
    // A picked table opens once the state has it selected; the open one opens at once.
    graph_.onTablePicked = [this](Tsid id) {
      const auto& now = bloc_->state();
      if (now.isLoaded() && now.model->selectedTableId() == id) return moveOn(options_.openDetails);
      opening_ = id;
      send<SelectTable>(bloc_, id);
    };
  }
}

void DynamicDatabaseManagerView::createTable() {
  if (!bloc_->state().isLoaded()) return;
  // Routed, the new table's details are a page of their own: they open once the container has made and selected it.
  if (options_.layout == DesignerLayout::graph && options_.openDetails) {
    tablesBefore_.emplace();
    for (const auto& [id, table] : bloc_->state().model->tables()) tablesBefore_->insert(id);
  }
  send<CreateTable>(bloc_);
}

void DynamicDatabaseManagerView::buildDetails() {
  if (showsGraph()) pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false);
  details_.set_spacing(8);
  details_.set_border_width(12);
  details_.set_size_request(300, -1);

  // The top bar: back, the name, "Settings" and delete.
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  bar->set_name("ddm_table_bar");
  bar->set_size_request(-1, 92 - 24);
  if (options_.closeDetails) {
    back_.set_name("ddm_table_back");
    back_.set_image_from_icon_name("go-previous-symbolic");
    back_.set_relief(Gtk::RELIEF_NONE);
    back_.set_valign(Gtk::ALIGN_CENTER);
    back_.set_tooltip_text(t().backToTables);
    back_.signal_clicked().connect([this] {
      movedOn_ = true;
      moveOn(options_.closeDetails);
    });
    bar->pack_start(back_, false, false);
  }
  titleBox_.set_name("ddm_table_title");
  titleBox_.set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(titleBox_, true, true);
  settingsButton_.set_label(t().settings);
  settingsButton_.set_name("ddm_table_settings");
  settingsButton_.set_relief(Gtk::RELIEF_NONE);
  settingsButton_.set_valign(Gtk::ALIGN_CENTER);
  settingsButton_.set_no_show_all(true);
  settingsButton_.signal_clicked().connect([this] { send<ChangeSideSheetVisibility>(bloc_, true); });
  deleteTable_.set_name("ddm_table_delete");
  deleteTable_.set_relief(Gtk::RELIEF_NONE);
  deleteTable_.set_valign(Gtk::ALIGN_CENTER);
  auto* deleteGlyph = symbolLabel("\xee\xa4\xae", 24, 0xFFDC2626);  // U+E92E
  deleteGlyph->show();
  deleteTable_.add(*deleteGlyph);
  deleteTable_.set_tooltip_text(designerDialogTexts(bloc_->texts()->localeName()).deleteTable);
  deleteTable_.set_no_show_all(true);
  deleteTable_.signal_clicked().connect([this] { confirmDeleteTable(std::nullopt); });
  bar->pack_end(deleteTable_, false, false);
  bar->pack_end(settingsButton_, false, false);
  details_.pack_start(*bar, false, false);
  details_.pack_start(message_, false, false);

  // A table with neither columns nor relations: how to begin, and Ctrl+N for a first column.
  auto* empty = Gtk::manage(new KeyScope(
      [this](GdkEventKey* event) {
        if (!ctrlN(event)) return false;
        send<AddColumn>(bloc_);
        return true;
      },
      true));
  emptyTable_.set_name("ddm_empty_table");
  emptyTable_.set_spacing(12);
  emptyTable_.set_halign(Gtk::ALIGN_CENTER);
  emptyTable_.set_valign(Gtk::ALIGN_CENTER);
  const auto& scheme = core::mainTheme().colorScheme;
  emptyTable_.pack_start(*symbolLabel("\xef\x84\x81", 75, scheme.inversePrimary.value), false, false);  // U+F101
  emptyTable_.pack_start(*styledLabel(t().emptyTableTitle, "title-large", true), false, false);
  emptyTable_.pack_start(*styledLabel(t().emptyTableHint, "body-large", true), false, false);
  addColumn_.set_label(t().addColumns);
  addColumn_.set_name("ddm_add_column");
  addColumn_.set_halign(Gtk::ALIGN_CENTER);
  // Filled, as the other main buttons of the application are.
  addColumn_.get_style_context()->add_class("primary-button");
  addColumn_.signal_clicked().connect([this] { send<AddColumn>(bloc_); });
  emptyTable_.pack_start(addColumn_, false, false);
  empty->add(emptyTable_);

  // The rows: as narrow as their cells allow, scrolled sideways only when the screen gives less. Delete or
  // Backspace asks before the selected column or relation goes.
  rows_.set_name("ddm_rows");
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_name("ddm_rows_scroll");
  scroll->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroll->add(rows_);
  auto* list = Gtk::manage(new KeyScope(
      [this](GdkEventKey* event) {
        if (!deleteKey(event)) return false;
        confirmDeleteSelected();
        return true;
      },
      false));
  list->set_name("ddm_rows_scope");
  list->add(*scroll);

  detailsBody_.set_name("ddm_table_body");
  detailsBody_.add(*empty, "empty");
  detailsBody_.add(*list, "list");
  detailsBody_.set_visible_child("list");
  details_.pack_start(detailsBody_, true, true);

  // The settings of the selected row, in a side sheet: its title, a close button and the content.
  auto* sheet = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  sheet->set_name("ddm_table_settings_sheet");
  sheet->set_border_width(12);
  sheet->set_size_request(280, -1);
  auto* sheetHeading = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  auto* sheetTitle = styledLabel(t().tableSettings, "title-large");
  auto* close = Gtk::manage(new Gtk::Button());
  close->set_name("ddm_table_settings_close");
  close->set_image_from_icon_name("window-close-symbolic");
  close->set_relief(Gtk::RELIEF_NONE);
  close->signal_clicked().connect([this] { send<ChangeSideSheetVisibility>(bloc_, false); });
  sheetHeading->pack_start(*sheetTitle, true, true);
  sheetHeading->pack_end(*close, false, false);
  sheet->pack_start(*sheetHeading, false, false);
  settingsBody_.set_spacing(6);
  auto* settingsScroll = Gtk::manage(new Gtk::ScrolledWindow());
  settingsScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  settingsScroll->add(settingsBody_);
  sheet->pack_start(*settingsScroll, true, true);
  settings_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  settings_.set_reveal_child(false);
  auto* sheetSide = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  sheetSide->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false);
  sheetSide->pack_start(*sheet, true, true);
  settings_.add(*sheetSide);
  auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 24));
  right->pack_start(details_, true, true);
  right->pack_start(settings_, false, false);
  // A page of their own, the details take the whole width.
  const bool alone = !showsGraph();
  pack_start(*right, alone, alone);
}

void DynamicDatabaseManagerView::listen() {
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](DynamicDatabaseManagerState s) {
    if (alive.lock()) render(s);
  });
  if (graphState_) {
    graph_.showPositions(graphState_->state());
    graphStates_ = graphState_->stream().listen([this, alive](GraphViewerState s) {
      if (alive.lock()) graph_.showPositions(s);
    });
    // What the user moved or zoomed is kept at once, once what was stored has been read (else it would be lost).
    auto saving = [graph = graphState_] {
      if (graph->isClosed() || graph->state().status != GraphViewerStateStatus::loaded) return;
      graph->saveCurrentState().onComplete([](const Future<void>& done) {
        if (auto error = done.errorPtr()) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            platform::logging::Logger("DynamicDatabaseManagerView")
                .warning("The graph's positions could not be stored", std::string(e.what()));
          } catch (...) {
            platform::logging::Logger("DynamicDatabaseManagerView").warning("The graph's positions could not be stored");
          }
        }
      });
    };
    graph_.onPositionsChanged = [graph = graphState_, saving](NodePositions positions) {
      if (graph->isClosed()) return;
      graph->updateNodePositions(std::move(positions));
      saving();
    };
    graph_.onScaleChanged = [graph = graphState_, saving](double scale) {
      if (graph->isClosed()) return;
      graph->updateScale(scale);
      saving();
    };
  }
  render(bloc_->state());
}

void DynamicDatabaseManagerView::confirmDeleteTable(std::optional<Tsid> tableId) {
  std::string name;
  std::optional<Tsid> shown = tableId;
  if (const auto& state = bloc_->state(); state.isLoaded()) {
    if (tableId) {
      auto it = state.model->tables().find(*tableId);
      if (it != state.model->tables().end()) name = it->second.name;
    } else if (auto open = state.model->loadedTable()) {
      name = open->name;
      shown = open->id;
    }
  }
  // The documents that read the table are named in the question, so the user knows what loses its data.
  std::weak_ptr<bool> alive = alive_;
  auto ask = [this, alive, tableId, name](core::DynamicTableReaders::Readers readers) {
    if (!alive.lock()) return;
    const auto& texts = designerDialogTexts(bloc_->texts()->localeName());
    core::ConfirmDialogOptions options;
    options.title = texts.deleteTable;
    options.message = deleteTableMessage(bloc_->texts()->localeName(), name, readers.names, readers.hidden);
    options.cancelLabel = core::lookupCoreLocalizations(core::Locale(bloc_->texts()->localeName()))->cancel();
    options.confirmLabel = texts.remove;
    options.isDanger = true;
    options.cancelButtonKey = "ddm_delete_table_cancel";
    options.confirmButtonKey = "ddm_delete_table_confirm";
    core::showConfirmDialog(*this, options).onComplete([this, alive, tableId](const Future<std::optional<bool>>& answer) {
      if (!alive.lock() || answer.errorPtr() || answer.result() != std::optional<bool>(true)) return;
      send<DeleteTable>(bloc_, tableId);
      if (tableId) graph_.clearSelection();
    });
  };
  if (!shown) return ask({});
  bloc_->readersOfTable(*shown).onComplete([ask](const Future<core::DynamicTableReaders::Readers>& readers) {
    ask(readers.errorPtr() ? core::DynamicTableReaders::Readers{} : readers.result());
  });
}

void DynamicDatabaseManagerView::confirmDeleteSelected() {
  const auto& state = bloc_->state();
  if (!state.isLoaded() || !state.model->selectedEntityId()) return;
  const auto selected = *state.model->selectedEntityId();
  const auto& texts = designerDialogTexts(bloc_->texts()->localeName());
  core::ConfirmDialogOptions options;
  std::function<void()> remove;
  auto bloc = bloc_;
  if (selected.type == EntityType::column) {
    auto column = state.model->getColumn(selected.id);
    if (!column || column->system) return;
    options.title = t().deleteColumn;
    options.message = std::string(t().deleteColumnQuestion) + " \"" + column->name + "\"?";
    remove = [bloc, id = selected.id] { send<DeleteColumn>(bloc, id); };
  } else if (selected.type == EntityType::relation) {
    const auto* relations = state.model->relationsFromLoadedTable();
    if (!relations || !relations->count(selected.id)) return;
    const auto relation = relations->at(selected.id);
    const auto table = state.model->selectedTableId();
    const std::string name = table == relation.sourceTableId ? relation.sourceName : relation.targetName;
    options.title = t().deleteRelation;
    options.message = std::string(t().deleteRelationQuestion) + " \"" + name + "\"?";
    remove = [bloc, relation] { send<DeleteRelation>(bloc, relation); };
  } else {
    return;
  }
  options.cancelLabel = core::lookupCoreLocalizations(core::Locale(bloc_->texts()->localeName()))->cancel();
  options.confirmLabel = texts.remove;
  options.isDanger = true;
  options.cancelButtonKey = "ddm_delete_entity_cancel";
  options.confirmButtonKey = "ddm_delete_entity_confirm";
  std::weak_ptr<bool> alive = alive_;
  core::showConfirmDialog(*this, options).onComplete([alive, remove](const Future<std::optional<bool>>& answer) {
    if (!alive.lock() || answer.errorPtr() || answer.result() != std::optional<bool>(true)) return;
    remove();
  });
}

DynamicDatabaseManagerView::~DynamicDatabaseManagerView() {
  // Where the tables stand now is kept for the next opening, also what the layout placed since the last drag.
  if (showsGraph() && graph_.onPositionsChanged) {
    auto positions = graph_.positions();
    if (!positions.empty()) graph_.onPositionsChanged(std::move(positions));
  }
  *alive_ = false;
  states_.cancel().ignore();
  graphStates_.cancel().ignore();
  // A shared container is closed by the last page that uses it.
  if (!options_.containerUse && !bloc_->isClosed()) bloc_->close().ignore();
  if (graphState_ && !graphState_->isClosed()) graphState_->close().ignore();
}

void DynamicDatabaseManagerView::showMessage(const std::string& message) {
  // The window's message host shows it as an error snack bar; without one, the page says it.
  if (platform::ui::OverlayHost::of(*this)) {
    core::FloatingSnackBar::showWithType(*this, message, core::SnackBarType::error);
    return;
  }
  message_.set_text(message);
  message_.show();
}

void DynamicDatabaseManagerView::render(const DynamicDatabaseManagerState& state) {
  const bool firstError = state.kind == DDMStateKind::error && (!shown_ || !(*shown_ == state));
  const bool sameModel = shown_ && shown_->model && state.model && *shown_->model == *state.model;
  bool selectionOnly = false;
  if (shown_ && shown_->model && state.model && !sameModel && state.kind == DDMStateKind::loaded) {
    const auto& selected = state.model->selectedEntityId();
    selectionOnly = (selected ? shown_->model->selectEntity(*selected) : shown_->model->withoutSelection()) == *state.model;
  }
  shown_ = state;
  if (firstError || state.kind == DDMStateKind::tableDeletedDuringSync) {
    showMessage(state.message);
  } else if (state.kind == DDMStateKind::loaded) {
    message_.hide();
  }
  const bool loaded = state.isLoaded();
  createTable_.set_sensitive(loaded);
  emptyCreate_.set_sensitive(loaded);
  if (showsGraph()) {
    const bool anyTable = loaded && !state.model->tables().empty();
    if (homeBody_.get_visible_child_name() != (anyTable ? "graph" : "empty"))
      homeBody_.set_visible_child(anyTable ? "graph" : "empty");
    // The empty state takes the focus, so its Ctrl+N works at once; a field being typed in keeps it.
    auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!anyTable && homeEmpty_ && top && !core::isUserTyping(top->get_focus())) homeEmpty_->grab_focus();
  }
  if (!loaded) {
    settingsButton_.hide();
    deleteTable_.hide();
    return;
  }
  const auto& model = *state.model;
  graph_.showModel(model);
  follow(state);
  if (!showsDetails()) return;
  const bool tableOpen = model.loadedTable().has_value();
  settings_.set_reveal_child(tableOpen && state.showSideSheet && model.selectedEntityId().has_value() &&
                             !modelShowsEmptyTable(model));
  settingsButton_.set_visible(tableOpen);
  deleteTable_.set_visible(tableOpen);
  showTitle(model, false);
  // A refused edit leaves the model as it was, but the control the user changed must show it again.
  if (sameModel && state.kind != DDMStateKind::error) return;
  // Rows are rebuilt after the handler that changed them returns: a row's own signal may have sent the event.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive, model, selectionOnly] {
    if (!alive.lock()) return;
    if (selectionOnly) {
      showSelection(model);
    } else if (pressing_) {
      pendingRows_ = model;
      return;
    } else if (rowsBusy()) {
      rebuildWhenFree(model);
      return;
    } else {
      rebuildRows(model);
    }
    rebuildSettings(model);
  });
}

void DynamicDatabaseManagerView::showTitle(const DDMBlocModel& model, bool force) {
  const auto table = model.loadedTable();
  const std::optional<std::string> name = table ? std::optional<std::string>(table->name) : std::nullopt;
  // The title is rebuilt, and leaves its editing, only when the stored name changes.
  if (!force && name == titleShown_) return;
  titleShown_ = name;
  editingTitle_ = false;
  for (auto* child : titleBox_.get_children()) {
    titleBox_.remove(*child);
    // The editor may still have a focus handler queued: it goes after it.
    Glib::signal_idle().connect_once([child] { delete child; });
  }
  if (!name) return;
  auto* shown = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* label = Gtk::manage(new Gtk::Label(*name));
  label->set_name("ddm_table_name_shown");
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_halign(Gtk::ALIGN_START);
  label->get_style_context()->add_class("title-large");
  auto* edit = Gtk::manage(new Gtk::Button());
  edit->set_name("ddm_table_rename");
  edit->set_relief(Gtk::RELIEF_NONE);
  edit->add(*symbolLabel("\xee\x8f\x89", 20));  // U+E3C9, edit
  edit->signal_clicked().connect([this] { editTitle(); });
  shown->pack_start(*label, false, false);
  shown->pack_start(*edit, false, false);
  titleBox_.pack_start(*shown, true, true);
  titleBox_.show_all();
}

void DynamicDatabaseManagerView::editTitle() {
  const auto& state = bloc_->state();
  if (!state.isLoaded() || !state.model->loadedTable()) return;
  editingTitle_ = true;
  for (auto* child : titleBox_.get_children()) {
    titleBox_.remove(*child);
    Glib::signal_idle().connect_once([child] { delete child; });
  }
  const auto& dialogTexts = designerDialogTexts(bloc_->texts()->localeName());
  core::EditableNameOptions options;
  options.name = state.model->loadedTable()->name;
  options.maxLength = static_cast<int>(kTableNameMaxCharacters);
  std::weak_ptr<bool> alive = alive_;
  options.validator = [this, alive, tooShort = std::string(t().tableNameTooShort),
                       taken = std::string(dialogTexts.nameAlreadyExists)](const std::string& text) {
    if (!alive.lock() || !bloc_->state().isLoaded()) return std::optional<std::string>();
    return validateTableName(*bloc_->state().model, text, tooShort, taken);
  };
  options.onDone = [this, alive](std::optional<std::string> name) {
    if (!alive.lock()) return;
    // The name is sent also when unchanged; the title shows it until the stored one arrives.
    if (name) send<RenameTable>(bloc_, *name);
    Glib::signal_idle().connect_once([this, alive, name] {
      if (!alive.lock() || !editingTitle_) return;
      const auto& now = bloc_->state();
      if (!now.isLoaded()) return;
      showTitle(*now.model, true);
      if (name) {
        if (auto* shown = dynamic_cast<Gtk::Label*>(core::findByKey(titleBox_, "ddm_table_name_shown")))
          shown->set_text(*name);
      }
    });
  };
  auto* editor = Gtk::manage(new core::EditableNameWidget(std::move(options)));
  editor->set_name("ddm_table_name");
  titleBox_.pack_start(*editor, true, true);
  titleBox_.show_all();
}

void DynamicDatabaseManagerView::follow(const DynamicDatabaseManagerState& state) {
  const auto selected = state.model->selectedTableId();
  if (options_.layout == DesignerLayout::graph) {
    if (tablesBefore_) {
      // The new table comes selected; a refusal ends the wait.
      if (selected && !tablesBefore_->count(*selected)) {
        tablesBefore_.reset();
        moveOn(options_.openDetails);
      } else if (state.kind == DDMStateKind::error) {
        tablesBefore_.reset();
      }
      return;
    }
    if (opening_ && selected == opening_) {
      opening_.reset();
      moveOn(options_.openDetails);
    }
    return;
  }
  if (options_.layout != DesignerLayout::details || !options_.closeDetails || movedOn_) return;
  if (tablesBefore_) {
    // The new table comes selected; a refusal ends the wait.
    const bool arrived = selected && !tablesBefore_->count(*selected);
    if (!arrived && state.kind != DDMStateKind::error) return;
    tablesBefore_.reset();
  }
  if (state.kind == DDMStateKind::popDetailsView || state.kind == DDMStateKind::tableDeletedDuringSync || !selected) {
    movedOn_ = true;
    moveOn(options_.closeDetails);
  }
}

void DynamicDatabaseManagerView::moveOn(const std::function<void()>& go) {
  if (!go) return;
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([alive, go] {
    if (alive.lock()) go();
  });
}

namespace {

bool hasUserColumns(const DDMBlocModel& model) {
  const auto* columns = model.columnsFromLoadedTable();
  if (!model.selectedTableId() || !columns) return false;
  for (const auto& [id, column] : *columns)
    if (!column.system) return true;
  return false;
}

bool modelShowsEmptyTable(const DDMBlocModel& model) {
  if (!model.loadedTable() || hasUserColumns(model)) return false;
  const auto* relations = model.relationsFromLoadedTable();
  return !relations || relations->empty();
}

}  // namespace

bool selectedTableHasUserColumns(const DynamicDatabaseManagerState& state) {
  return state.isLoaded() && hasUserColumns(*state.model);
}

bool showsEmptyTable(const DynamicDatabaseManagerState& state) {
  return state.isLoaded() && modelShowsEmptyTable(*state.model);
}

Gtk::Widget* DynamicDatabaseManagerView::header() {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_name("ddm_columns_header");
  row->set_border_width(0);
  row->set_margin_start(8);
  row->set_margin_end(8);
  row->set_margin_top(24);
  row->set_margin_bottom(24);
  auto* mark = Gtk::manage(new Gtk::Box());
  mark->set_size_request(8, -1);
  row->pack_start(*mark, false, false);
  auto heading = [](const std::string& title, const char* tooltip, const char* key) -> Gtk::Widget* {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    box->pack_start(*styledLabel(title, "title-medium"), false, false);
    if (tooltip) box->pack_start(*Gtk::manage(new ColumnsTooltipButton(title, tooltip, key)), false, false);
    return box;
  };
  auto* grid = flexGrid([this, alive = std::weak_ptr<bool>(alive_)] { return alive.lock() && rowsBusy(); });
  attachFlex(*grid, {heading(t().nameHeading, nullptr, nullptr), heading(t().typeHeading, nullptr, nullptr),
                     heading(t().uniqueHeading, t().uniqueTooltip, "ddm_help_unique"),
                     heading(t().mandatoryHeading, t().mandatoryTooltip, "ddm_help_mandatory"),
                     heading(t().multipleHeading, t().multiValueTooltip, "ddm_help_multi_value"), nullptr},
             columnGroups_);
  row->pack_start(*grid, true, true);
  return row;
}

Gtk::Widget* DynamicDatabaseManagerView::frameRow(Tsid id, EntityType type, bool missingTable,
                                                  const std::vector<Gtk::Widget*>& cells, bool selected) {
  auto* frame = Gtk::manage(new FocusBox());
  frame->set_name("columns_list_item_" + id.toDecimal());
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_border_width(4);
  row->set_margin_start(4);
  row->set_margin_end(4);
  auto* mark = Gtk::manage(new RowMark(missingTable));
  mark->set_name("ddm_column_mark:" + id.toDecimal());
  row->pack_start(*mark, false, false);
  auto* grid = flexGrid([this, alive = std::weak_ptr<bool>(alive_)] { return alive.lock() && rowsBusy(); });
  attachFlex(*grid, cells, columnGroups_);
  row->pack_start(*grid, true, true);
  frame->add(*row);
  const auto& scheme = core::mainTheme().colorScheme;
  platform::ui::setBackgroundColor(*frame, selected ? scheme.onSurface.withAlpha(31).value : scheme.surface.value);
  // A press anywhere on the row, its controls included, selects it before the control acts.
  std::weak_ptr<bool> alive = alive_;
  frame->set_can_focus(true);
  auto pressed = [this, alive, id, type, frame](GdkEventButton*) {
    if (!alive.lock()) return false;
    const auto& state = bloc_->state();
    if (!state.isLoaded()) return false;
    EntityType kind = type;
    if (id == FakeEntity::fakeId) {
      const auto draft = state.model->fakeEntity();
      kind = draft ? draft->data.type : EntityType::none;
    }
    pressing_ = true;
    // The rows' keys reach the list from the row; a control pressed takes the focus from it in turn.
    auto* top = dynamic_cast<Gtk::Window*>(frame->get_toplevel());
    if (!top || !top->get_focus() || !frame->is_ancestor(*top->get_focus())) frame->grab_focus();
    if (state.model->selectedEntityId() != SelectedEntity{id, kind}) send<SelectEntity>(bloc_, id, kind);
    return false;
  };
  auto released = [this, alive](GdkEventButton*) {
    if (!alive.lock()) return false;
    // After the control under the pointer has had its release.
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive.lock()) return;
      pressing_ = false;
      if (!pendingRows_) return;
      const auto model = std::move(*pendingRows_);
      pendingRows_.reset();
      rebuildRows(model);
      rebuildSettings(model);
    });
    return false;
  };
  std::function<void(Gtk::Widget&)> watch = [&](Gtk::Widget& w) {
    w.signal_button_press_event().connect(pressed, false);
    w.signal_button_release_event().connect(released, false);
    if (auto* container = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : container->get_children()) watch(*child);
  };
  frame->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  watch(*frame);
  rowFrames_[id] = frame;
  return frame;
}

void DynamicDatabaseManagerView::showSelection(const DDMBlocModel& model) {
  const auto& scheme = core::mainTheme().colorScheme;
  const auto& selected = model.selectedEntityId();
  for (const auto& [id, frame] : rowFrames_) {
    const bool on = selected && selected->id == id;
    platform::ui::setBackgroundColor(*frame, on ? scheme.onSurface.withAlpha(31).value : scheme.surface.value);
  }
}

void DynamicDatabaseManagerView::rebuildRows(const DDMBlocModel& model) {
  // A name being typed into (a new column's, while the one before it is stored) stays through the rebuild: the
  // row's new field takes the text, the caret and the keys; the old field hands nothing on as it goes.
  struct Typing {
    Tsid id;
    Glib::ustring text;
    int position;
  };
  std::optional<Typing> typing;
  auto* top = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = top ? top->get_focus() : nullptr;
  for (auto& [id, field] : nameFields_) {
    if (focus == &field->entry()) typing = Typing{id, field->entry().get_text(), field->entry().get_position()};
    field->release();
  }
  nameFields_.clear();
  rowPresses_.clear();
  rowFrames_.clear();
  for (auto* child : rows_.get_children()) delete child;
  const auto table = model.loadedTable();
  const bool empty = modelShowsEmptyTable(model);
  if (detailsBody_.get_visible_child_name() != (empty ? "empty" : "list"))
    detailsBody_.set_visible_child(empty ? "empty" : "list");
  if (!table) return;
  columnGroups_.clear();
  for (int i = 0; i < 6; ++i) columnGroups_.push_back(Gtk::SizeGroup::create(Gtk::SIZE_GROUP_HORIZONTAL));
  rows_.pack_start(*header(), false, false);
  for (const auto& entry : columnsListEntries(model)) {
    Gtk::Widget* row = nullptr;
    if (entry.type == EntityType::column) {
      if (auto column = model.getColumn(entry.id)) row = columnRow(model, *column);
    } else if (entry.type == EntityType::relation) {
      if (const auto* relations = model.relationsFromLoadedTable(); relations && relations->count(entry.id))
        row = relationRow(model, relations->at(entry.id));
    } else if (auto draft = model.fakeEntity()) {
      row = draftRow(model, *draft);
    }
    if (!row) continue;
    rows_.pack_start(*row, false, false);
    rows_.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)), false, false);
  }
  rows_.show_all();
  if (!typing) return;
  auto field = nameFields_.find(typing->id);
  if (field == nameFields_.end()) return;
  auto& entry = field->second->entry();
  if (entry.get_text() != typing->text) entry.set_text(typing->text);
  entry.grab_focus_without_selecting();
  entry.set_position(typing->position);
}

bool DynamicDatabaseManagerView::rowsBusy() {
  if (pressing_) return true;
  // A type list open over the rows: rebuilt under it, its menu went with the click it was opened for.
  std::function<bool(Gtk::Widget&)> openList = [&](Gtk::Widget& w) {
    if (auto* combo = dynamic_cast<Gtk::ComboBox*>(&w); combo && combo->property_popup_shown().get_value()) return true;
    if (auto* container = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : container->get_children())
        if (openList(*child)) return true;
    return false;
  };
  return openList(rows_);
}

void DynamicDatabaseManagerView::rebuildWhenFree(DDMBlocModel model) {
  pendingRows_ = std::move(model);
  if (waitingFree_) return;
  waitingFree_ = true;
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_timeout().connect([this, alive] {
    if (!alive.lock()) return false;
    if (rowsBusy() || !pendingRows_) {
      if (pendingRows_) return true;
      waitingFree_ = false;
      return false;
    }
    waitingFree_ = false;
    const auto next = std::move(*pendingRows_);
    pendingRows_.reset();
    rebuildRows(next);
    rebuildSettings(next);
    return false;
  }, 50);
}

namespace {

// A tonal button naming the shown reference kind ("Select" when none) with a drop-down arrow at its end: a press
// opens the menu of the kinds, each with its icon, or closes it when open. A kind chosen there becomes the shown one
// and goes to `chose`. Its entries are keyed `entryKey` followed by the kind's locator name.
Gtk::Button* referenceKindMenu(const std::vector<ReferenceColumnType>& types, ReferenceColumnType shownType,
                               const std::string& select, const std::string& key, const std::string& entryKey,
                               std::function<void(const ReferenceColumnType&)> chose) {
  const auto& scheme = core::mainTheme().colorScheme;
  auto* menu = Gtk::manage(new Gtk::Button());
  menu->set_name(key);
  auto tonal = Gtk::CssProvider::create();
  tonal->load_from_data("* { background-image: none; background-color: " + core::cssColor(scheme.secondaryContainer) +
                        "; border: none; box-shadow: none; border-radius: 20px; padding: 4px 12px 4px 16px; }");
  menu->get_style_context()->add_provider(tonal, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto* face = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  auto* shown = Gtk::manage(new Gtk::Label(shownType ? shownType->artifactDisplayName() : select));
  shown->set_name(key + "_label");
  shown->override_color(Gdk::RGBA(core::cssColor(scheme.primary)));
  face->pack_start(*shown, false, false);
  face->pack_start(*Gtk::manage(new core::IconLabel(0xE5C5, 18, scheme.primary)), false, false);  // arrow_drop_down
  menu->add(*face);
  auto* entries = Gtk::manage(new Gtk::Menu());
  entries->set_name(key + "_entries");
  entries->attach_to_widget(*menu);
  for (const auto& type : types) {
    auto* item = Gtk::manage(new Gtk::MenuItem());
    item->set_name(entryKey + type->getLocatorInstanceName());
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    if (auto icon = type->icon()) {
      row->pack_start(*Gtk::manage(new core::IconLabel(*icon, 16)), false, false);
    } else {
      auto* none = Gtk::manage(new Gtk::Box());
      none->set_size_request(16, 16);
      row->pack_start(*none, false, false);
    }
    row->pack_start(*Gtk::manage(new Gtk::Label(type->artifactDisplayName())), false, false);
    item->add(*row);
    item->signal_activate().connect([shown, type, chose] {
      shown->set_text(type->artifactDisplayName());
      chose(type);
    });
    entries->append(*item);
  }
  entries->show_all();
  menu->signal_clicked().connect([menu, entries] {
    if (entries->get_visible()) {
      entries->popdown();
    } else {
      entries->popup_at_widget(menu, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
    }
  });
  return menu;
}

struct RowCells {
  NameField* name;
  Gtk::ComboBoxText* type;
  Gtk::Box* typeCell;  // the picker, and for a reference column the kind of artifact it points to
  Gtk::CheckButton* unique;
  Gtk::CheckButton* mandatory;
  Gtk::CheckButton* multiple;
  Gtk::Box* multipleCell;
  std::vector<Gtk::Widget*> all() const { return {name, typeCell, unique, mandatory, multipleCell}; }
};

// The cells of a row, in the order of the headings; the number selector joins the multiple-values cell later.
RowCells cells(Tsid id, NameFieldOptions name, bool isUnique, bool isNullable, bool multiple) {
  RowCells c{};
  name.key = keyFor("name", id);
  c.name = Gtk::manage(new NameField(std::move(name)));
  c.name->set_halign(Gtk::ALIGN_FILL);
  // Narrow beside the table's settings: the name and the type's text shorten before the headings are cut.
  c.name->entry().set_width_chars(6);
  c.type = Gtk::manage(new Gtk::ComboBoxText());
  c.type->set_name(keyFor("type", id));
  for (auto* renderer : c.type->get_cells())
    if (auto* text = dynamic_cast<Gtk::CellRendererText*>(renderer)) text->property_ellipsize() = Pango::ELLIPSIZE_END;
  // Scrolling the rows over a Type list must not change a column's type.
  platform::ui::passWheelToParent(*c.type);
  // The options list's or the reference's button goes under the picker: beside it, it left a narrowed row's picker
  // too little room to show its type.
  c.typeCell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  c.typeCell->set_halign(Gtk::ALIGN_FILL);
  c.typeCell->pack_start(*c.type, true, true);
  c.typeCell->signal_add().connect([](Gtk::Widget* under) { under->set_halign(Gtk::ALIGN_START); });
  c.unique = Gtk::manage(new Gtk::CheckButton());
  c.unique->set_name(keyFor("unique", id));
  c.unique->set_active(isUnique);
  c.mandatory = Gtk::manage(new Gtk::CheckButton());
  c.mandatory->set_name(keyFor("mandatory", id));
  c.mandatory->set_active(!isNullable);
  c.multiple = Gtk::manage(new Gtk::CheckButton());
  c.multiple->set_name(keyFor("multiple", id));
  c.multiple->set_active(multiple);
  c.multipleCell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  c.multipleCell->pack_start(*c.multiple, false, false);
  // A box only as wide as itself: spread over its column, a press on the empty part of a row ticked it.
  for (Gtk::CheckButton* box : {c.unique, c.mandatory}) box->set_halign(Gtk::ALIGN_START);
  return c;
}

bool isReferenceType(DynamicColumnType type) {
  return type == DynamicColumnType::artifactReferenceId || type == DynamicColumnType::artifactCoordinateId;
}

// The picker's entries in their order: the plain column types, the relation kind, then "Reference" when a kind of
// artifact can be pointed to. Each entry's type, none for the relation.
struct PickerEntries {
  std::vector<std::optional<DynamicColumnType>> entries;
  int relation = -1;
  // The type of an entry chosen; none for the relation and for an index that names no entry.
  std::optional<DynamicColumnType> typeAt(int index) const {
    if (index < 0 || index >= static_cast<int>(entries.size())) return std::nullopt;
    return entries[static_cast<std::size_t>(index)];
  }
};

PickerEntries fillPicker(Gtk::ComboBoxText& box, const DDMBlocModel& model, std::optional<DynamicColumnType> current,
                         const core::Locale& locale, const std::string& relationLabel, bool offerReference = true) {
  PickerEntries out;
  const auto types = ColumnTypeLogic::pickableTypes(false);
  for (auto type : types) {
    box.append(ColumnTypeLogic::typeName(type, locale));
    out.entries.emplace_back(type);
  }
  out.relation = static_cast<int>(out.entries.size());
  box.append(relationLabel);
  out.entries.emplace_back(std::nullopt);
  std::optional<int> reference;
  if (offerReference && !model.availableReferenceColumnTypes().empty()) {
    reference = static_cast<int>(out.entries.size());
    box.append(ColumnTypeLogic::typeName(DynamicColumnType::artifactReferenceId, locale));
    out.entries.emplace_back(DynamicColumnType::artifactReferenceId);
  }
  if (current) {
    if (auto index = ColumnTypeLogic::pickerIndex(types, *current)) {
      box.set_active(static_cast<int>(*index));
    } else if (isReferenceType(*current) && reference) {
      box.set_active(*reference);
    } else if (*current != DynamicColumnType::tsid) {
      // A type not offered (a reference column while no reference type is registered) still shows its name; it
      // stands for no choice.
      box.append(ColumnTypeLogic::typeName(*current, locale));
      box.set_active(static_cast<int>(out.entries.size()));
    }
  }
  return out;
}

// What kind of artifact the reference column points to; pressing it asks again.
Gtk::Button* referenceButton(Tsid id, const ReferenceColumnType& type, const std::string& fallback,
                             std::function<void()> onClick) {
  auto* b = Gtk::manage(new Gtk::Button(type ? type->artifactDisplayName() : fallback));
  b->set_name(keyFor("reference", id));
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->get_style_context()->add_class("text-button");
  b->signal_clicked().connect(std::move(onClick));
  return b;
}

ReferenceColumnType referenceOf(const DDMBlocModel& model, Tsid id) {
  auto found = model.dynamicColumnReferences().find(id);
  return found == model.dynamicColumnReferences().end() ? nullptr : found->second;
}

Gtk::Button* deleteButton(Tsid id, std::function<void()> onClick) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_name(keyFor("delete", id));
  b->add(*symbolLabel("\xee\xa1\xb2", 20, 0xFFDC2626));  // U+E872, delete
  b->set_relief(Gtk::RELIEF_NONE);
  b->signal_clicked().connect(std::move(onClick));
  return b;
}

// The space of the delete button, for the new row.
Gtk::Widget* deleteSpace() {
  auto* space = Gtk::manage(new Gtk::Box());
  space->set_size_request(20 + 2 * 8, -1);
  return space;
}

}  // namespace

namespace {

// A flat outlined card with its heading.
Gtk::Box* outlinedCard(const std::string& heading, const char* key) {
  auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  card->set_name(key);
  card->set_border_width(12);
  card->get_style_context()->add_class("frame");
  card->get_style_context()->add_class("ddm-card");
  auto* title = Gtk::manage(new Gtk::Label(heading));
  title->set_halign(Gtk::ALIGN_START);
  title->get_style_context()->add_class("title-medium");
  card->pack_start(*title, false, false);
  return card;
}

Gtk::Label* boldLabel(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  return label;
}

}  // namespace

void DynamicDatabaseManagerView::rebuildSettings(const DDMBlocModel& model) {
  // The option sets follow the state by themselves: an editor open in them stays through the rebuild.
  if (optionSets_ && optionSets_->get_parent()) optionSets_->get_parent()->remove(*optionSets_);
  std::unique_ptr<OptionSetsPanel> optionSets = std::move(optionSets_);
  for (auto* child : settingsBody_.get_children()) delete child;
  const auto table = model.loadedTable();
  const auto selected = model.selectedEntityId();
  if (!table || !selected) return;
  const auto locale = core::Locale(bloc_->texts()->localeName());
  settingsBody_.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)), false, false);
  // No column permission boxes here: nothing would store or enforce them, and a ticked box would let the user believe
  // the column was restricted.
  auto* section = Gtk::manage(new Gtk::Expander(t().columnSettings));
  section->set_name("column_settings");
  section->set_expanded(true);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  content->set_margin_top(8);
  section->add(*content);
  settingsBody_.pack_start(*section, false, false);
  settingsBody_.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)), false, false);
  auto bloc = bloc_;

  auto noSettings = [&] {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    box->set_name("ddm_no_settings");
    box->set_margin_top(16);
    box->set_margin_bottom(16);
    box->pack_start(*symbolLabel("\xee\xa2\xb8", 24), false, false);  // U+E8B8, settings
    box->pack_start(*styledLabel(t().noSettings, "title-small", true), false, false);
    auto* note = styledLabel(t().noSettingsNote, "body-small", true);
    note->set_max_width_chars(32);
    box->pack_start(*note, false, false);
    content->pack_start(*box, false, false);
  };

  const auto entity = model.selectedEntity();
  // The relation shown: a stored one, or the one the new row holds.
  std::optional<DynamicRelationProperty> relation;
  std::optional<DynamicColumnType> columnType;
  if (entity) {
    if (const auto* r = std::get_if<DynamicRelationProperty>(&*entity)) relation = *r;
    if (const auto* c = std::get_if<DynamicColumnProperty>(&*entity)) columnType = c->columnType;
    if (const auto* d = std::get_if<FakeEntity>(&*entity)) {
      if (const auto* r = d->data.relationTemplate()) relation = *r;
      if (const auto* type = d->data.columnType()) columnType = *type;
    }
  }

  if (selected->type == EntityType::relation && relation) {
    const Tsid self = table->id;
    const bool selfIsTarget = relation->targetTableId == self;
    const Tsid otherId = selfIsTarget ? relation->sourceTableId : relation->targetTableId;
    std::optional<DynamicTable> other;
    if (auto it = model.tables().find(otherId); it != model.tables().end()) other = it->second;
    using persistence::RelationType;
    const bool sourceMany = relation->relationType == RelationType::manyToOne ||
                            relation->relationType == RelationType::manyToMany;
    const bool targetMany = relation->relationType == RelationType::oneToMany ||
                            relation->relationType == RelationType::manyToMany;
    const bool selfMany = selfIsTarget ? targetMany : sourceMany;
    const bool otherMany = selfIsTarget ? sourceMany : targetMany;
    auto* card = outlinedCard(t().relationKind, "ddm_relation_settings");
    // Words and the selector wrap as a sentence does, not in columns.
    auto* sentence = Gtk::manage(new platform::ui::WrapBox(4, 4));
    sentence->set_name("ddm_relation_sentence");
    auto word = [&](Gtk::Widget* w) { sentence->add(*w); };
    word(Gtk::manage(new Gtk::Label(t().represents)));
    word(boldLabel(otherMany ? t().sideMany : t().sideOne));
    // The table at the other end: its menu offers every other table; a deleted one is still named, in red.
    std::vector<core::TableChoice> offered, lookup;
    for (const auto& [id, candidate] : model.tables())
      if (id != self) offered.push_back({id, candidate.name});
    for (const auto& [id, candidate] : model.allTables())
      if (id != self) lookup.push_back({id, candidate.name});
    auto* otherName = boldLabel(other ? other->name : std::string());
    const bool stored = selected->id != FakeEntity::fakeId;
    auto* picker = Gtk::manage(new core::SelectTableDropdown(
        otherId, offered, lookup,
        [bloc, otherName, offered, self, otherId, stored](Tsid to) {
          for (const auto& choice : offered)
            if (choice.id == to) otherName->set_markup("<b>" + Glib::Markup::escape_text(choice.name) + "</b>");
          if (!stored || to == otherId) return;
          // The open table becomes the relation's source; its kind stays.
          UpdateRelation e;
          e.sourceTableId = self;
          e.targetTableId = to;
          send<UpdateRelation>(bloc, e);
        },
        !other));
    picker->set_name("ddm_relation_table");
    word(picker);
    word(Gtk::manage(new Gtk::Label(t().andWord)));
    // "one" in English, "um(a)" in Portuguese: the words of a side of one.
    word(Gtk::manage(new Gtk::Label(t().sideOne)));
    word(otherName);
    word(Gtk::manage(new Gtk::Label(t().mayHave)));
    word(boldLabel(selfMany ? t().sideMany : t().sideOne));
    word(boldLabel(table->name));
    card->pack_start(*sentence, false, false);
    content->pack_start(*card, false, false);
    if (!other) {
      auto* gone = Gtk::manage(new core::RoundedCornerCard(t().deletedTable, t().deletedTableNote, 0, 12, 12));
      gone->set_name("ddm_relation_deleted_table");
      content->pack_start(*gone, false, false);
    }
  } else if (selected->type == EntityType::column) {
    if (!columnType || *columnType == DynamicColumnType::tsid || !ColumnTypeLogic::hasSettings(*columnType)) {
      noSettings();
    } else if (*columnType == DynamicColumnType::artifactReferenceId) {
      auto* card =
          outlinedCard(ColumnTypeLogic::typeName(DynamicColumnType::artifactReferenceId, locale), "ddm_reference_settings");
      auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      line->set_size_request(-1, 40);
      line->pack_start(*Gtk::manage(new Gtk::Label(t().referencesArtifactType)), false, false);
      // A tonal button naming the shown type ("Select" when none) that opens the menu of the types, each with its
      // icon.
      const auto current = referenceOf(model, selected->id);
      const auto& types = model.availableReferenceColumnTypes();
      auto* menu = referenceKindMenu(types, current, designerDialogTexts(bloc_->texts()->localeName()).select,
                                     "ddm_reference_menu", "ddm_reference_menu_type:",
                                     [bloc, current](const ReferenceColumnType& type) {
                                       if (!(current && sameReferenceColumnType(type, current)))
                                         send<LinkColumnToReference>(bloc, type);
                                     });
      line->pack_start(*menu, false, false);
      card->pack_start(*line, false, false);
      content->pack_start(*card, false, false);
    } else {
      // The option sets of the column.
      if (!optionSets || optionSets->row().id != selected->id) {
        std::weak_ptr<bool> alive = alive_;
        optionSets = std::make_unique<OptionSetsPanel>(bloc_, *selected, [this, alive](const std::string& text) {
          if (alive.lock() && !text.empty()) showMessage(text);
        }, false);
      }
      optionSets_ = std::move(optionSets);
      content->pack_start(*optionSets_, false, false);
    }
  }
  settingsBody_.show_all();
}

Gtk::Widget* DynamicDatabaseManagerView::columnRow(const DDMBlocModel& model, const DynamicColumnProperty& column) {
  const Tsid id = column.id;
  auto bloc = bloc_;
  const auto& dialogTexts = designerDialogTexts(bloc_->texts()->localeName());
  NameFieldOptions name;
  name.initial = column.name;
  name.columnInput = true;
  name.emptyMessage = dialogTexts.nameTooShort;
  name.validator = [model, id, taken = std::string(dialogTexts.nameAlreadyExists)](const std::string& text) {
    return validateEntityName(model, id, text, taken);
  };
  name.onCommit = [bloc, id](std::string text) {
    UpdateColumn e;
    e.columnId = id;
    e.newName = std::move(text);
    send<UpdateColumn>(bloc, e);
  };
  auto c = cells(id, std::move(name), column.isUnique, column.isNullable, column.multipleValues.has_value());
  nameFields_[id] = c.name;
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto picker = fillPicker(*c.type, model, column.columnType, locale, t().relationKind);
  const SelectedEntity self{id, EntityType::column};
  c.type->signal_changed().connect([this, bloc, id, self, box = c.type, picker] {
    const int chosen = box->get_active_row_number();
    if (chosen == picker.relation) return chooseRelation(self);
    const auto entry = picker.typeAt(chosen);
    if (!entry) return;
    const auto type = *entry;
    // A reference column is made by choosing what it points to.
    if (type == DynamicColumnType::artifactReferenceId) return chooseReferenceType(self);
    UpdateColumn e;
    e.columnId = id;
    e.columnType = type;
    send<UpdateColumn>(bloc, e);
  });
  if (persistence::isAOption(column.columnType))
    c.typeCell->pack_start(*optionSetButton(model, id, bloc_->texts()->localeName(), [this, self] { chooseOptionSet(self); }), false, false);
  if (isReferenceType(column.columnType)) {
    c.typeCell->pack_start(*referenceButton(id, referenceOf(model, id), ColumnTypeLogic::typeName(column.columnType, locale),
                                            [this, self] { chooseReferenceType(self); }),
                           false, false);
  }
  c.unique->signal_toggled().connect([bloc, id, box = c.unique] {
    UpdateColumn e;
    e.columnId = id;
    e.isUnique = box->get_active();
    send<UpdateColumn>(bloc, e);
  });
  c.mandatory->signal_toggled().connect([bloc, id, box = c.mandatory] {
    UpdateColumn e;
    e.columnId = id;
    e.isNullable = !box->get_active();
    send<UpdateColumn>(bloc, e);
  });
  const bool option = persistence::isAOption(column.columnType);
  c.multiple->set_sensitive(!option);
  c.multiple->signal_toggled().connect([bloc, id, box = c.multiple] {
    UpdateColumn e;
    e.columnId = id;
    // Present in both cases: an empty inner value asks for a single value per cell.
    e.multipleValues.emplace(box->get_active() ? std::optional<std::int64_t>(0) : std::nullopt);
    send<UpdateColumn>(bloc, e);
  });
  std::function<void(std::int64_t)> onNumber;
  if (!option && column.multipleValues) {
    onNumber = [bloc, id](std::int64_t n) {
      UpdateColumn e;
      e.columnId = id;
      e.multipleValues = std::optional<std::int64_t>(n);
      send<UpdateColumn>(bloc, e);
    };
  }
  c.multipleCell->pack_start(*Gtk::manage(new NumberSelector(column.multipleValues.value_or(0), onNumber, keyFor("count", id))),
                             false, false);
  auto all = c.all();
  all.push_back(deleteButton(id, [bloc, id] { send<DeleteColumn>(bloc, id); }));
  const bool selected = model.selectedEntityId() == SelectedEntity{id, EntityType::column};
  return frameRow(id, EntityType::column, false, all, selected);
}

Gtk::Widget* DynamicDatabaseManagerView::relationRow(const DDMBlocModel& model,
                                                     const DynamicRelationProperty& relation) {
  const Tsid id = relation.id;
  const Tsid table = *model.selectedTableId();
  const bool fromSource = table == relation.sourceTableId;
  const bool unique = RelationFlags::calculateIsUnique(table, relation);
  const bool multi = RelationFlags::calculateMultiValue(table, relation);
  auto bloc = bloc_;
  const auto& dialogTexts = designerDialogTexts(bloc_->texts()->localeName());
  NameFieldOptions name;
  name.initial = fromSource ? relation.sourceName : relation.targetName;
  name.emptyMessage = dialogTexts.nameTooShort;
  name.validator = [model, id, taken = std::string(dialogTexts.nameAlreadyExists)](const std::string& text) {
    return validateEntityName(model, id, text, taken);
  };
  name.onCommit = [bloc, id](std::string text) {
    UpdateRelation e;
    e.relationId = id;
    e.name = std::move(text);
    send<UpdateRelation>(bloc, e);
  };
  auto c = cells(id, std::move(name), unique, relation.isNullable, multi);
  nameFields_[id] = c.name;
  // The kind picker turns the relation into a plain column, or into another relation described in the dialog.
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto picker = fillPicker(*c.type, model, std::nullopt, locale, t().relationKind, false);
  c.type->set_active(picker.relation);
  const SelectedEntity self{id, EntityType::relation};
  c.type->signal_changed().connect([this, bloc, self, box = c.type, picker, locale] {
    const int chosen = box->get_active_row_number();
    if (chosen == picker.relation) return chooseRelation(self);
    const auto entry = picker.typeAt(chosen);
    if (!entry) return;
    const auto type = *entry;
    send<SelectEntity>(bloc, self.id, self.type);
    UpdateEntityType e;
    e.data = EntityData::column(type, ColumnTypeLogic::typeName(type, locale));
    send<UpdateEntityType>(bloc, e);
  });
  // Pressing the other table's name edits the relation.
  auto* other = relationButton(model, relation, [this, self] { chooseRelation(self); });
  other->set_halign(Gtk::ALIGN_START);
  c.typeCell->pack_start(*other, false, false);
  // The kind follows the unique and multiple-values cells as seen from this table.
  auto flags = [bloc, id, table, source = relation.sourceTableId, u = c.unique, m = c.multiple] {
    UpdateRelation e;
    e.relationId = id;
    e.relationType = RelationPropertiesCalculator::determineRelationTypeFromProperties(table, u->get_active(),
                                                                                      m->get_active(), source);
    send<UpdateRelation>(bloc, e);
  };
  c.unique->signal_toggled().connect(flags);
  c.multiple->signal_toggled().connect(flags);
  c.mandatory->set_sensitive(relation.relationType != persistence::RelationType::manyToMany);
  c.mandatory->signal_toggled().connect([bloc, id, box = c.mandatory] {
    UpdateRelation e;
    e.relationId = id;
    e.isNullable = !box->get_active();
    send<UpdateRelation>(bloc, e);
  });
  // A relation's number of values is not chosen.
  c.multipleCell->pack_start(*Gtk::manage(new NumberSelector(0, nullptr, keyFor("count", id))), false, false);
  auto all = c.all();
  all.push_back(deleteButton(id, [bloc, relation] { send<DeleteRelation>(bloc, relation); }));
  const bool selected = model.selectedEntityId() == SelectedEntity{id, EntityType::relation};
  return frameRow(id, EntityType::relation, relationTableMissing(model, relation), all, selected);
}

Gtk::Widget* DynamicDatabaseManagerView::draftRow(const DDMBlocModel& model, const FakeEntity& draft) {
  const Tsid id = FakeEntity::fakeId;
  auto bloc = bloc_;
  const auto& dialogTexts = designerDialogTexts(bloc_->texts()->localeName());
  NameFieldOptions name;
  name.initial = draft.name;
  name.columnInput = true;
  name.hint = t().newColumn;
  name.emptyMessage = dialogTexts.nameTooShort;
  name.validator = [model, taken = std::string(dialogTexts.nameAlreadyExists)](const std::string& text) {
    return validateEntityName(model, std::nullopt, text, taken);
  };
  name.onCommit = [bloc](std::string text) {
    UpdateFakeEntity e;
    e.name = std::move(text);
    send<UpdateFakeEntity>(bloc, e);
  };
  auto c = cells(id, std::move(name), draft.isUnique, draft.isNullable, draft.multiValue);
  nameFields_[id] = c.name;
  // A kind chosen, or a flag changed, without a name says so under the name.
  if (draftCheckedName_ && *draftCheckedName_ != draft.name) draftCheckedName_.reset();
  const bool kindWithoutName = draft.data.type != EntityType::none && draft.name.empty();
  if ((draftCheckedName_ || kindWithoutName) && shown_ && shown_->kind != DDMStateKind::initial) c.name->validate();
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto* draftType = draft.data.columnType();
  const auto picker = fillPicker(*c.type, model, draftType ? std::optional<DynamicColumnType>(*draftType) : std::nullopt,
                                 locale, t().relationKind);
  if (draft.data.type == EntityType::relation) c.type->set_active(picker.relation);
  // A name without a kind: the picker shows that it is wanted.
  if (draft.data.type == EntityType::none && !draft.name.empty()) markWanted(*c.type);
  const SelectedEntity self{id, draft.data.type};
  c.type->signal_changed().connect([this, bloc, self, box = c.type, picker, locale] {
    const int chosen = box->get_active_row_number();
    if (chosen == picker.relation) return chooseRelation(self);
    const auto entry = picker.typeAt(chosen);
    if (!entry) return;
    const auto type = *entry;
    if (type == DynamicColumnType::artifactReferenceId) return chooseReferenceType(self);
    if (auto field = nameFields_.find(FakeEntity::fakeId); field != nameFields_.end()) field->second->validate();
    UpdateFakeEntity e;
    e.data = EntityData::column(type, ColumnTypeLogic::typeName(type, locale));
    send<UpdateFakeEntity>(bloc, e);
  });
  if (draftType && persistence::isAOption(*draftType))
    c.typeCell->pack_start(*optionSetButton(model, id, bloc_->texts()->localeName(), [this, self] { chooseOptionSet(self); }), false, false);
  if (draft.data.columnType() && isReferenceType(*draft.data.columnType())) {
    c.typeCell->pack_start(*referenceButton(id, referenceOf(model, id),
                                            ColumnTypeLogic::typeName(*draft.data.columnType(), locale),
                                            [this, self] { chooseReferenceType(self); }),
                           false, false);
  }
  // A flag changed on the new row checks its name and its kind again, as choosing a kind does.
  auto checkAgain = [this, name = c.name, type = c.type, draftName = draft.name,
                     kindless = draft.data.type == EntityType::none] {
    draftCheckedName_ = draftName;
    name->validate();
    if (kindless && !name->entry().get_text().empty()) markWanted(*type);
  };
  c.unique->signal_toggled().connect([bloc, box = c.unique, checkAgain] {
    UpdateFakeEntity e;
    e.isUnique = box->get_active();
    checkAgain();
    send<UpdateFakeEntity>(bloc, e);
  });
  if (const auto* relation = draft.data.relationTemplate())
    c.mandatory->set_sensitive(relation->relationType != persistence::RelationType::manyToMany);
  c.mandatory->signal_toggled().connect([bloc, box = c.mandatory, checkAgain] {
    UpdateFakeEntity e;
    e.isNullable = !box->get_active();
    checkAgain();
    send<UpdateFakeEntity>(bloc, e);
  });
  const bool option = draftType && persistence::isAOption(*draftType);
  c.multiple->set_sensitive(!option);
  c.multiple->signal_toggled().connect([bloc, box = c.multiple, checkAgain] {
    UpdateFakeEntity e;
    e.multiValue = box->get_active();
    checkAgain();
    send<UpdateFakeEntity>(bloc, e);
  });
  std::function<void(std::int64_t)> onNumber;
  if (draft.multiValue && !option) {
    onNumber = [bloc, checkAgain](std::int64_t n) {
      UpdateFakeEntity e;
      e.numberSelector = n;
      checkAgain();
      send<UpdateFakeEntity>(bloc, e);
    };
  }
  c.multipleCell->pack_start(*Gtk::manage(new NumberSelector(draft.multiValue ? draft.numberSelector : 0, onNumber,
                                                             keyFor("count", id))),
                             false, false);
  auto all = c.all();
  all.push_back(deleteSpace());
  const bool selected = model.selectedEntityId() && model.selectedEntityId()->id == id;
  return frameRow(id, EntityType::none, false, all, selected);
}

void DynamicDatabaseManagerView::chooseReferenceType(SelectedEntity row) {
  const auto& state = bloc_->state();
  if (!state.isLoaded()) return;
  const auto& types = state.model->availableReferenceColumnTypes();
  if (types.empty()) return;
  const auto current = referenceOf(*state.model, row.id);
  // The column's kind when it has one; otherwise nothing until the user picks one.
  auto chosen = std::make_shared<std::optional<ReferenceColumnType>>();
  for (const auto& type : types)
    if (current && sameReferenceColumnType(type, current)) *chosen = type;
  const auto& dialogTexts = designerDialogTexts(bloc_->texts()->localeName());
  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  body->set_size_request(572, -1);
  auto* ask = Gtk::manage(new Gtk::Label());
  char ink[8];
  std::snprintf(ink, sizeof ink, "#%06X", core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface().value & 0xFFFFFFu);
  ask->set_markup(std::string("<span foreground=\"") + ink + "\">" +
                  Glib::Markup::escape_text(dialogTexts.selectArtifactType) + "</span>");
  ask->set_name("ddm_reference_ask");
  ask->set_halign(Gtk::ALIGN_START);
  ask->get_style_context()->add_class("title-medium");
  body->pack_start(*ask, false, false);
  auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  list->set_name("ddm_reference_types");
  tintWithPrimary(*list);
  body->pack_start(*list, false, false);
  // The confirm button takes a press only once a kind is chosen.
  auto confirmReady = [list, chosen] {
    if (auto* top = list->get_toplevel(); top && top->get_is_toplevel())
      if (auto* confirm = core::findByKey(*top, "ddm_reference_confirm")) confirm->set_sensitive(chosen->has_value());
  };
  auto* choice = referenceKindMenu(types, chosen->value_or(nullptr), dialogTexts.select, "ddm_reference_choice",
                                   "ddm_reference_type:", [chosen, confirmReady](const ReferenceColumnType& type) {
                                     *chosen = type;
                                     confirmReady();
                                   });
  choice->set_halign(Gtk::ALIGN_START);
  list->pack_start(*choice, false, false);
  list->signal_map().connect(confirmReady);
  const auto locale = core::Locale(bloc_->texts()->localeName());
  const auto common = core::lookupCoreLocalizations(locale);
  core::ConfirmDialogOptions options;
  options.title = ColumnTypeLogic::typeName(DynamicColumnType::artifactReferenceId, locale);
  options.cancelLabel = common->cancel();
  options.confirmLabel = t().add;
  options.messageWidget = body;
  options.cancelButtonKey = "ddm_reference_cancel";
  options.confirmButtonKey = "ddm_reference_confirm";
  auto bloc = bloc_;
  std::weak_ptr<bool> alive = alive_;
  core::showConfirmDialog(*this, std::move(options))
      .onComplete([this, alive, bloc, row, chosen](const Future<std::optional<bool>>& answer) {
        if (!answer.errorPtr() && answer.result() == std::optional<bool>(true) && chosen->has_value()) {
          // The reference goes to the selected row.
          send<SelectEntity>(bloc, row.id, row.type);
          send<LinkColumnToReference>(bloc, **chosen);
        } else if (alive.lock() && bloc->state().model) {
          // The picker shows the stored type again.
          rebuildRows(*bloc->state().model);
        }
      });
  confirmReady();
}

void DynamicDatabaseManagerView::chooseRelation(SelectedEntity row) {
  const auto& state = bloc_->state();
  if (!state.isLoaded() || !state.model->selectedTableId()) return;
  const DDMBlocModel model = *state.model;
  const Tsid table = *model.selectedTableId();
  std::weak_ptr<bool> alive = alive_;
  if (relationDestinations(model, table).empty()) {
    message_.set_text(t().twoTablesRequired);
    message_.show();
    Glib::signal_idle().connect_once([this, alive, model] {
      if (alive.lock()) rebuildRows(model);
    });
    return;
  }
  std::optional<DynamicRelationProperty> editing;
  if (row.type == EntityType::relation)
    if (const auto* relations = model.relationsFromLoadedTable(); relations && relations->count(row.id))
      editing = relations->at(row.id);
  auto bloc = bloc_;
  const std::string kind = t().relationKind;
  showRelationDialog(*this, model, bloc_->texts()->localeName(), editing)
      .onComplete([this, alive, bloc, row, table, kind](const Future<std::optional<DynamicRelationProperty>>& answer) {
        if (answer.errorPtr() || !answer.result()) {
          // The picker shows the row's kind again.
          if (alive.lock() && bloc->state().model) rebuildRows(*bloc->state().model);
          return;
        }
        const auto& relation = *answer.result();
        send<SelectEntity>(bloc, row.id, row.type);
        if (row.id == FakeEntity::fakeId) {
          // The draft's flags describe the relation as the open table sees it.
          UpdateFakeEntity e;
          e.data = EntityData::relation(relation, kind);
          e.isNullable = relation.isNullable;
          e.isUnique = RelationFlags::calculateIsUnique(table, relation);
          e.multiValue = RelationFlags::calculateMultiValue(table, relation);
          send<UpdateFakeEntity>(bloc, e);
        } else {
          UpdateEntityType e;
          e.data = EntityData::relation(relation, kind);
          send<UpdateEntityType>(bloc, e);
        }
      });
}

void DynamicDatabaseManagerView::chooseOptionSet(SelectedEntity row) {
  if (!bloc_->state().isLoaded()) return;
  send<SelectEntity>(bloc_, row.id, row.type);
  showOptionSetDialog(*this, bloc_, row);
}

}  // namespace veltra::dynamic_database_manager
