#include "veltra/document_manager/free_document/working_area/scrollable_area.h"

#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/fixed.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/settings.h>
#include <gtkmm/gesturemultipress.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/document_manager/free_document/utils/page_state_utils.h"
#include "veltra/document_manager/free_document/utils/rect_placement.h"
#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_export_aware.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_rendering.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_views.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/document/cell_views.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/working_area/sheet_paint.h"
#include "veltra/document_manager/free_document/working_area/reference_lookups.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/flows/formulas/formula_column_type.h"
#include "veltra/flows/formulas/formula_result_display.h"
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <cstdio>
#include "veltra/document_manager/free_document/widgets/charts/bloc/chart_bloc.h"
#include "veltra/document_manager/free_document/working_area/cell_tooltip_icon.h"
#include "veltra/platform/ui/drag_drop.h"
#include "veltra/document_manager/free_document/working_area/float_menu_bar.h"
#include "veltra/document_manager/free_document/working_area/idle_text.h"
#include "veltra/document_manager/free_document/working_area/column_controls.h"
#include "veltra/document_manager/free_document/working_area/bound_cell_write.h"
#include "veltra/document_manager/free_document/working_area/table_view.h"
#include "veltra/document_manager/free_document/working_area/table_view_model.h"
#include "veltra/document_manager/free_document/working_area/text_box_view.h"
#include "veltra/platform/ui/overlay_host.h"
#include <glibmm/main.h>
#include <gtkmm/popover.h>
#include "veltra/document_manager/utils/element_boxes.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::document_manager::working_area {

namespace {

// A chart cell is drawn by its chart, not by its text.
bool isChartCell(const TemplateElement* element) {
  return element && element->kind() == ElementKind::cell &&
         static_cast<const CellElement*>(element)->type == CellType::chart;
}

// A cell that references an artifact of a module (a formula among them) shows the module's view of it; a bound
// cell's reference is a value of its data view, shown by its table.
bool isReferenceCell(const TemplateElement* element) {
  if (!element || element->kind() != ElementKind::cell) return false;
  const auto& cell = *static_cast<const CellElement*>(element);
  return cell.type == CellType::artifactReference && !cell.dataViewDetails;
}

std::string referenceMetadataText(const CellElement& cell, const char* key) {
  if (!cell.metadata) return {};
  const auto& m = cell.metadata->value;
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A band of a reference cell's frame stays the canvas's, where a press selects and moves the cell.
constexpr int kReferenceEdge = 4;

// A data source's tile as the pointer carries it from the side panel.
constexpr PageExtent kCarriedSourceTile{240, 56};

using core::Color;

constexpr Color kPrimary{0xFF1E64B4};
constexpr Color kOutlineVariant{0xFFC4C6CF};
constexpr Color kSelectionBlue{0xFF4AADF4};
constexpr Color kGuideline{0xFFEC6142};
constexpr Color kGridPaper{0x1A44474E};
constexpr Color kBody{0xFFF3F5F8};
constexpr double kFreeGuidelineSpacing = 2.0;

void setColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color, double alpha = -1) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0,
                      alpha >= 0 ? alpha : color.alpha() / 255.0);
}

bool contains(const std::vector<Tsid>& ids, Tsid id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool isTable(const TemplateElement& element) { return element.kind() == ElementKind::table; }

// A frame's clip as rectangles (a moved box's two places and a guideline's strip, not the box around them), or its
// extents when it is not made of rectangles.
std::vector<Rect> clipOf(cairo_t* cr) {
  std::vector<Rect> clip;
  if (cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr)) {
    if (list->status == CAIRO_STATUS_SUCCESS)
      for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        clip.push_back(Rect::fromLTWH(r.x, r.y, r.width, r.height));
      }
    cairo_rectangle_list_destroy(list);
  }
  if (clip.empty()) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    clip.push_back(Rect::fromLTWH(x1, y1, x2 - x1, y2 - y1));
  }
  return clip;
}

}  // namespace

// A press on the open text box is the text's own (the cursor, a selection): the canvas's gestures, which see it
// too on its way up, leave it and the box's focus alone.
namespace {
bool pressOnTextBox(const Glib::RefPtr<Gtk::GestureSingle>& gesture, Gtk::Widget* box) {
  if (!box || !gesture) return false;
  const GdkEvent* event = gesture->get_last_event(gesture->get_current_sequence());
  GtkWidget* target = event ? gtk_get_event_widget(const_cast<GdkEvent*>(event)) : nullptr;
  return target && (target == box->gobj() || gtk_widget_is_ancestor(target, box->gobj()));
}
}  // namespace

// A page's element views. A frame drawing part of the page (a moved box's old and new place) draws only the
// views it reaches: handing it to each of the page's hundreds of views costs more than drawing the few it meets.
// While a gesture carries views above the pages, the page's own views stay as they are: they are drawn once into
// a surface that the frames show, and drawn again only where something other than the gesture asked for it.
class ElementLayer : public Gtk::Fixed {
 public:
  ~ElementLayer() override { keep(false); }
  // The page's size, whatever its views reach: an element hanging over the page's edge does not stretch the page.
  void setExtent(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    queue_resize();
  }
  void keep(bool on) {
    keeping_ = on;
    if (on) return;
    if (kept_) cairo_surface_destroy(kept_);
    kept_ = nullptr;
    if (stale_) cairo_region_destroy(stale_);
    stale_ = nullptr;
  }
  bool keeping() const { return keeping_; }
  // Set while the layout draws a frame on the screen.
  void screenFrame(bool on) { screenFrame_ = on; }
  // Part of the layout's window asked to be drawn again: what of it lies on this page is drawn again into the
  // kept surface before it is shown.
  void staleAt(const cairo_region_t* region) {
    if (!kept_) return;
    cairo_region_t* own = cairo_region_copy(region);
    const Gtk::Allocation at = get_allocation();
    cairo_region_translate(own, -at.get_x(), -at.get_y());
    if (stale_) {
      cairo_region_union(stale_, own);
      cairo_region_destroy(own);
    } else {
      stale_ = own;
    }
  }
  // How often the views were drawn into the kept surface (each view drawn counts once).
  std::size_t keptDrawings() const { return keptDrawings_; }

 protected:
  void get_preferred_width_vfunc(int& least, int& natural) const override { least = natural = width_; }
  void get_preferred_height_vfunc(int& least, int& natural) const override { least = natural = height_; }
  void get_preferred_height_for_width_vfunc(int, int& least, int& natural) const override { least = natural = height_; }
  void get_preferred_width_for_height_vfunc(int, int& least, int& natural) const override { least = natural = width_; }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    const Gtk::Allocation before = get_allocation();
    Gtk::Fixed::on_size_allocate(allocation);
    // A surface of the old size or place shows nothing right.
    if (kept_ && (before.get_x() != allocation.get_x() || before.get_y() != allocation.get_y() ||
                  before.get_width() != allocation.get_width() || before.get_height() != allocation.get_height())) {
      cairo_surface_destroy(kept_);
      kept_ = nullptr;
    }
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The kept surface is for frames on the screen; a drawing elsewhere (a page captured for export, at its own
    // scale) draws the views themselves.
    const bool onScreen = screenFrame_ && get_window();
    if (!keeping_ || !onScreen) {
      drawViews(cr->cobj(), clipOf(cr->cobj()), false, Views::all);
      return false;
    }
    const int width = get_allocated_width(), height = get_allocated_height();
    if (width <= 0 || height <= 0) return false;
    if (!kept_) {
      kept_ = gdk_window_create_similar_image_surface(get_window()->gobj(), CAIRO_FORMAT_ARGB32, width, height,
                                                      get_scale_factor());
      if (stale_) cairo_region_destroy(stale_);
      const cairo_rectangle_int_t all{0, 0, width, height};
      stale_ = cairo_region_create_rectangle(&all);
    }
    // What this frame shows of what is stale (at first, all of it) is drawn now; the rest waits for a frame that
    // shows it, so a gesture's first frame draws what it shows and not the whole page.
    std::vector<cairo_rectangle_int_t> shown;
    for (const Rect& r : clipOf(cr->cobj())) {
      const int left = static_cast<int>(std::floor(r.left)), top = static_cast<int>(std::floor(r.top));
      shown.push_back({left, top, static_cast<int>(std::ceil(r.right)) - left, static_cast<int>(std::ceil(r.bottom)) - top});
    }
    cairo_region_t* due = cairo_region_create_rectangles(shown.data(), static_cast<int>(shown.size()));
    if (stale_) cairo_region_intersect(due, stale_);
    else cairo_region_subtract(due, due);
    if (!cairo_region_is_empty(due)) {
      cairo_t* into = cairo_create(kept_);
      gdk_cairo_region(into, due);
      cairo_clip(into);
      cairo_set_operator(into, CAIRO_OPERATOR_CLEAR);
      cairo_paint(into);
      cairo_set_operator(into, CAIRO_OPERATOR_OVER);
      std::vector<Rect> rects;
      for (int i = 0, n = cairo_region_num_rectangles(due); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(due, i, &r);
        rects.push_back(Rect::fromLTWH(r.x, r.y, r.width, r.height));
      }
      drawViews(into, rects, true, Views::windowless);
      cairo_destroy(into);
      cairo_region_subtract(stale_, due);
    }
    cairo_region_destroy(due);
    cairo_save(cr->cobj());
    cairo_set_source_surface(cr->cobj(), kept_, 0, 0);
    cairo_paint(cr->cobj());
    cairo_restore(cr->cobj());
    // Views with windows of their own (an open text box) draw in their windows, never from the surface.
    drawViews(cr->cobj(), clipOf(cr->cobj()), false, Views::windowed);
    return false;
  }

 private:

  enum class Views { all, windowless, windowed };
  // The visible views meeting `clip`, of those `which`. The children are walked in C: wrapping each of hundreds
  // for a list costs more than drawing the few a frame meets.
  void drawViews(cairo_t* cr, const std::vector<Rect>& clip, bool kept, Views which) {
    struct Walk {
      std::vector<GtkWidget*> children;
    } walk;
    gtk_container_forall(
        GTK_CONTAINER(gobj()),
        [](GtkWidget* child, gpointer data) { static_cast<Walk*>(data)->children.push_back(child); }, &walk);
    const Gtk::Allocation own = get_allocation();
    for (GtkWidget* child : walk.children) {
      if (!gtk_widget_get_visible(child)) continue;
      if (which != Views::all && (gtk_widget_get_has_window(child) != 0) != (which == Views::windowed)) continue;
      GtkAllocation c;
      gtk_widget_get_clip(child, &c);
      const double left = c.x - own.get_x(), top = c.y - own.get_y();
      const double right = left + c.width, bottom = top + c.height;
      const bool reached = std::any_of(clip.begin(), clip.end(), [&](const Rect& r) {
        return left < r.right && r.left < right && top < r.bottom && r.top < bottom;
      });
      if (!reached) continue;
      gtk_container_propagate_draw(GTK_CONTAINER(gobj()), child, cr);
      if (kept) ++keptDrawings_;
    }
  }

  bool keeping_ = false;
  int width_ = 1;
  int height_ = 1;
  bool screenFrame_ = false;
  cairo_surface_t* kept_ = nullptr;
  cairo_region_t* stale_ = nullptr;
  std::size_t keptDrawings_ = 0;
};

// A page's capture frame: the white sheet with its border and, while the grid is shown, the grid paper, under the
// page's element views.
// A page's sheet: its background, border, grid and selection drawn here; its elements lie in a box of exactly the
// page's size above them, which is what an export captures, so none of the sheet's drawing reaches the PDF.
class PageView : public Gtk::Fixed {
 public:
  PageView() {
    set_has_window(false);
    signal_draw().connect(sigc::mem_fun(*this, &PageView::paint), false);
  }
  ~PageView() override {
    dropPaper();
    if (auto* parent = elements_.get_parent()) static_cast<Gtk::Container*>(parent)->remove(elements_);
    if (frame_) remove(frame_->widget());
    frame_.reset();
  }
  Gtk::Fixed& elements() { return elements_; }
  ElementLayer& layer() { return elements_; }
  // While a gesture runs, the sheet's paper (its white, outline and grid) is drawn once into a surface that its
  // frames show, as the views above it are.
  void keep(bool on) {
    keepingPaper_ = on;
    if (!on) dropPaper();
    elements_.keep(on);
  }
  // Set while the layout draws a frame on the screen.
  void screenFrame(bool on) {
    screenFrame_ = on;
    elements_.screenFrame(on);
  }
  // The page's size, and the key it is registered under for export while a service is given.
  void setPage(int width, int height, const std::shared_ptr<ExportPdfWindowService>& exportPdf, const std::string& key) {
    set_size_request(width, height);
    if (exportPdf && !frame_) {
      frame_ = std::make_unique<ExportPdfPageWidget>(exportPdf, key, width, height, elements_);
      put(frame_->widget(), 0, 0);
      frame_->widget().show();
    } else if (!exportPdf && !elements_.get_parent()) {
      put(elements_, 0, 0);
    }
    if (frame_) {
      frame_->setPageKey(key);
      frame_->widget().set_size_request(width, height);
    }
    elements_.set_size_request(width, height);
    elements_.setExtent(width, height);
    if (width != width_ || height != height_) dropPaper();
    width_ = width;
    height_ = height;
    queue_resize();
    elements_.show();
  }
  void setDropHighlight(bool on) {
    if (on == dropHighlight_) return;
    dropHighlight_ = on;
    dropPaper();
    queue_draw();
  }
  bool dropHighlighted() const { return dropHighlight_; }
  void configure(bool selected, bool gridShown, double spacing, double offsetX) {
    if (selected == selected_ && gridShown == gridShown_ && spacing == spacing_ && offsetX == offsetX_) return;
    selected_ = selected;
    gridShown_ = gridShown;
    spacing_ = spacing;
    offsetX_ = offsetX;
    dropPaper();
    queue_draw();
  }

 protected:
  // The sheet's size, whatever its views reach.
  void get_preferred_width_vfunc(int& least, int& natural) const override { least = natural = width_; }
  void get_preferred_height_vfunc(int& least, int& natural) const override { least = natural = height_; }
  void get_preferred_height_for_width_vfunc(int, int& least, int& natural) const override { least = natural = height_; }
  void get_preferred_width_for_height_vfunc(int, int& least, int& natural) const override { least = natural = width_; }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    const Gtk::Allocation before = get_allocation();
    Gtk::Fixed::on_size_allocate(allocation);
    if (before.get_width() != allocation.get_width() || before.get_height() != allocation.get_height()) dropPaper();
  }

 private:
  // The rounded corners' squares: there the sheet's edge is partly transparent over the shadow, and a pixel blended
  // in a surface first and over the shadow after is not the pixel drawn over the shadow at once.
  static constexpr int kCorner = 10;

  bool paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    if (keepingPaper_ && screenFrame_ && get_window() && paintKept(cr->cobj())) return false;
    paintSheet(cr);
    return false;
  }

  void dropPaper() {
    if (paper_) cairo_surface_destroy(paper_);
    paper_ = nullptr;
    if (paperDrawn_) cairo_region_destroy(paperDrawn_);
    paperDrawn_ = nullptr;
  }

  // The frame's part of the sheet shown from the kept paper, its corners drawn as ever. False where the frame is not
  // a plain move of whole pixels over whole-pixel rectangles, which a copy of pixels would not match.
  bool paintKept(cairo_t* cr) {
    const int w = get_allocated_width(), h = get_allocated_height();
    if (w <= 2 * kCorner || h <= 2 * kCorner) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != std::floor(m.x0) || m.y0 != std::floor(m.y0))
      return false;
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (!list) return false;
    std::vector<cairo_rectangle_int_t> rects;
    bool whole = list->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
              r.height == std::floor(r.height);
      if (whole)
        rects.push_back({static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)});
    }
    cairo_rectangle_list_destroy(list);
    if (!whole) return false;
    if (paper_ && paperScale_ != get_scale_factor()) dropPaper();
    cairo_region_t* shown = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
    const cairo_rectangle_int_t sheet{0, 0, w, h};
    cairo_region_intersect_rectangle(shown, &sheet);
    cairo_region_t* corners = cairo_region_copy(shown);
    const cairo_rectangle_int_t inner[] = {{kCorner, 0, w - 2 * kCorner, h}, {0, kCorner, w, h - 2 * kCorner}};
    cairo_region_t* middle = cairo_region_create_rectangles(inner, 2);
    cairo_region_intersect(shown, middle);
    cairo_region_subtract(corners, middle);
    cairo_region_destroy(middle);
    if (!cairo_region_is_empty(shown)) {
      if (!paper_) {
        // Of the window's own kind: the lines are rasterized where the window's frames rasterize them (a display
        // server's antialiasing is not the client's), so the copy shows the pixels a frame would draw.
        paper_ = gdk_window_create_similar_surface(get_window()->gobj(), CAIRO_CONTENT_COLOR_ALPHA, w, h);
        paperScale_ = get_scale_factor();
        paperDrawn_ = cairo_region_create();
      }
      // What this frame shows and the paper does not hold yet is drawn into it now, a piece at a time as frames
      // reach it.
      cairo_region_t* due = cairo_region_copy(shown);
      cairo_region_subtract(due, paperDrawn_);
      if (!cairo_region_is_empty(due)) {
        cairo_t* into = cairo_create(paper_);
        gdk_cairo_region(into, due);
        cairo_clip(into);
        paintSheet(Cairo::RefPtr<Cairo::Context>(new Cairo::Context(into)));
        cairo_destroy(into);
        cairo_surface_flush(paper_);
        cairo_region_union(paperDrawn_, due);
      }
      cairo_region_destroy(due);
      cairo_save(cr);
      gdk_cairo_region(cr, shown);
      cairo_clip(cr);
      cairo_set_source_surface(cr, paper_, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    if (!cairo_region_is_empty(corners)) {
      cairo_save(cr);
      gdk_cairo_region(cr, corners);
      cairo_clip(cr);
      paintSheet(Cairo::RefPtr<Cairo::Context>(new Cairo::Context(cr)));
      cairo_restore(cr);
    }
    cairo_region_destroy(shown);
    cairo_region_destroy(corners);
    return true;
  }

  void paintSheet(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double w = get_allocated_width(), h = get_allocated_height();
    double x1 = 0, y1 = 0, x2 = w, y2 = h;
    cr->get_clip_extents(x1, y1, x2, y2);
    // A frame repainting part of the sheet away from its rounded edge (a moved box's places) fills just that part;
    // the sheet's outline and corners are drawn only where the frame reaches them.
    constexpr double kEdge = 10;
    if (x1 >= kEdge && y1 >= kEdge && x2 <= w - kEdge && y2 <= h - kEdge) {
      cr->rectangle(x1, y1, x2 - x1, y2 - y1);
      cr->set_source_rgb(1, 1, 1);
      cr->fill();
    } else {
      platform::ui::roundedRectPath(cr->cobj(), 0.5, 0.5, w - 1, h - 1, 8);
      cr->set_source_rgb(1, 1, 1);
      cr->fill_preserve();
      cr->set_line_width(1);
      setColor(cr, selected_ ? kPrimary : kOutlineVariant);
      cr->stroke();
    }
    if (gridShown_ && spacing_ > 0) paintGrid(cr, w, h);
    if (dropHighlight_) {
      cr->save();
      platform::ui::roundedRectPath(cr->cobj(), 0, 0, w, h, 8);
      setColor(cr, kSelectionBlue, 0.2);
      cr->fill();
      cr->restore();
    }
  }

  void paintGrid(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) const {
    setColor(cr, kGridPaper);
    paintGridPaper(cr->cobj(), w, h, spacing_, offsetX_, clipOf(cr->cobj()), false);
  }
  int width_ = 1;
  int height_ = 1;
  bool selected_ = false;
  bool gridShown_ = false;
  bool dropHighlight_ = false;
  double spacing_ = 0;
  double offsetX_ = 0;
  bool keepingPaper_ = false;
  bool screenFrame_ = false;
  cairo_surface_t* paper_ = nullptr;
  int paperScale_ = 1;
  cairo_region_t* paperDrawn_ = nullptr;
  ElementLayer elements_;
  std::unique_ptr<ExportPdfPageWidget> frame_;
};

// A rectangle with the element's four corner radii (their horizontal part), each shrunk by `inset` and kept within
// half the rectangle, so that a stroke along it follows the clip of the same corners.
void elementFramePath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                      const BorderRadius& corners, double inset) {
  const double most = std::max(0.0, std::min(w, h) / 2);
  auto r = [&](const Radius& c) { return std::clamp(c.x - inset, 0.0, most); };
  const double tl = r(corners.topLeft), tr = r(corners.topRight), br = r(corners.bottomRight), bl = r(corners.bottomLeft);
  cr->begin_new_sub_path();
  if (tr > 0) cr->arc(x + w - tr, y + tr, tr, -M_PI / 2, 0);
  else cr->line_to(x + w, y);
  if (br > 0) cr->arc(x + w - br, y + h - br, br, 0, M_PI / 2);
  else cr->line_to(x + w, y + h);
  if (bl > 0) cr->arc(x + bl, y + h - bl, bl, M_PI / 2, M_PI);
  else cr->line_to(x, y + h);
  if (tl > 0) cr->arc(x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
  else cr->line_to(x, y);
  cr->close_path();
}

// The frame of one element with a plain body; the cell, text-box and table views draw inside it.
class ElementView : public Gtk::DrawingArea {
 public:
  ElementView() {
    set_has_window(false);
    signal_draw().connect(sigc::mem_fun(*this, &ElementView::paint), false);
  }
  // A cell shows its configs: background, border and its stored text while nobody edits it.
  // While its box is typed into, the editor over it shows the text instead; a chart cell shows its chart.
  void configure(bool table, bool multiSelected, std::optional<GeneralConfigs> configs, bool typedInto) {
    if (table == table_ && multiSelected == multiSelected_ && configs == configs_ && typedInto == typedInto_) return;
    table_ = table;
    multiSelected_ = multiSelected;
    configs_ = std::move(configs);
    typedInto_ = typedInto;
    queue_draw();
  }
  const std::optional<GeneralConfigs>& configs() const { return configs_; }
  // A table's frame is cut where its view is: nothing lower than `height` below the table's top.
  void drawOnlyAbove(std::optional<int> height) {
    if (height == drawnHeight_) return;
    drawnHeight_ = height;
    queue_draw();
  }
  // Why the cell's rules did not apply, as its tooltip; none when nothing went wrong.
  void showDiagnostics(const std::string& text) {
    if (text.empty()) {
      if (get_has_tooltip()) set_has_tooltip(false);
    } else if (get_tooltip_text() != text) {
      set_tooltip_text(text);
    }
  }

 private:
  bool paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double inset = table_ ? kTableFrame : 0;
    const double w = get_allocated_width() - 2 * inset, h = get_allocated_height() - 2 * inset;
    if (table_ && drawnHeight_) {
      cr->rectangle(0, 0, get_allocated_width(), inset + std::max(0, *drawnHeight_));
      cr->clip();
    }
    cr->save();
    cr->translate(inset, inset);
    // A cell is drawn within its own rounded corners, its text included; a table's view rounds its own grid.
    const BorderRadius corners = !table_ && configs_ ? configs_->borderRadius : BorderRadius::zero();
    elementFramePath(cr, 0, 0, w, h, corners, 0);
    cr->clip();
    setColor(cr, configs_ && configs_->backgroundColor ? *configs_->backgroundColor : kBody);
    cr->paint();
    const bool ownBorder = configs_ && configs_->border.style != BorderStyle::none && configs_->border.width > 0;
    setColor(cr, ownBorder ? configs_->border.color : kOutlineVariant);
    const double line = ownBorder ? configs_->border.width : 1;
    cr->set_line_width(line);
    elementFramePath(cr, line / 2, line / 2, w - line, h - line, corners, line / 2);
    cr->stroke();
    if (configs_ && !typedInto_) {
      cr->save();
      cr->translate(line, line);
      text_.paint(cr->cobj(), *configs_, w - 2 * line, h - 2 * line);
      cr->restore();
    }
    if (multiSelected_) core::DashedRectPainter{kPrimary, table_}.paint(cr->cobj(), w, h);
    cr->restore();
    return true;
  }
  bool table_ = false;
  bool multiSelected_ = false;
  std::optional<int> drawnHeight_;
  std::optional<GeneralConfigs> configs_;
  bool typedInto_ = false;
  IdleTextPainter text_;
};

// A formula cell's result, drawn as the cell's own text would be: the cell's look (its rules' format applied) with the
// result in place of its text, through the painter of every idle box. The label keeps the text for reading; its own
// drawing (the theme's small grey when the cell cannot be edited) is not used.
class FormulaResultText final : public Gtk::Label {
 public:
  FormulaResultText(const std::string& text, std::function<std::optional<GeneralConfigs>()> look,
                    std::optional<std::string> colourHex)
      : Gtk::Label(text), look_(std::move(look)), colourHex_(std::move(colourHex)) {
    signal_draw().connect(sigc::mem_fun(*this, &FormulaResultText::paint), false);
  }

 protected:
  // It asks for no room of its own: it takes what the cell gives, so the module's view never grows past the frame.
  void get_preferred_width_vfunc(int& least, int& natural) const override { least = natural = 1; }
  void get_preferred_height_vfunc(int& least, int& natural) const override { least = natural = 1; }
  void get_preferred_height_for_width_vfunc(int, int& least, int& natural) const override { least = natural = 1; }
  void get_preferred_width_for_height_vfunc(int, int& least, int& natural) const override { least = natural = 1; }

 private:
  bool paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    auto look = look_ ? look_() : std::nullopt;
    GeneralConfigs configs = look.value_or(GeneralConfigs::init()).replaceAllTextInController(get_text());
    if (colourHex_) {
      ConditionalFormattingFormat failure;
      failure.textColorHex = colourHex_;
      configs = applyConditionalFormattingToConfigs(configs, failure);
    }
    text_.paint(cr->cobj(), configs, get_allocated_width(), get_allocated_height());
    return true;
  }
  std::function<std::optional<GeneralConfigs>()> look_;
  std::optional<std::string> colourHex_;
  IdleTextPainter text_;
};

// What the conditional formatting of one cell element keeps between placements: the look drawn, the read warning
// at its top-right corner, and the diagnostics of a formula cell, which start empty for each new formula.
struct ScrollableArea::CellRules {
  std::optional<GeneralConfigs> shown;
  std::unique_ptr<Gtk::Box> warning;
  // The diagnostics icon's place and the text it was built for.
  std::unique_ptr<Gtk::Box> marker;
  std::string markerText;
  std::optional<Tsid> formulaSource;
  std::shared_ptr<CfDiagnosticsList> diagnostics;
  std::uint64_t diagnosticsListener = 0;

  ~CellRules() {
    if (diagnostics) diagnostics->removeListener(diagnosticsListener);
    if (warning)
      if (auto* parent = warning->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*warning);
    if (marker)
      if (auto* parent = marker->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*marker);
  }
};

ScrollableArea::ScrollableArea(TemplateFormatBloc& editor, Options options)
    : editor_(editor), options_(std::move(options)) {
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  clock_ = options_.clock ? options_.clock : platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  layout_.set_can_focus(true);
  layout_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                     Gdk::BUTTON_MOTION_MASK);
  add(layout_);
  // The cover goes in first: the pages and views put later come after it in the layout's walk under the pointer.
  cover_.set_redraw_on_allocate(false);
  layout_.put(cover_, 0, 0);
  cover_.show();
  menus_ = std::make_unique<FloatingMenuHost>(editor_, layout_);
  // The side panel's data sources are dropped on the pages; while one is carried over the canvas, the view scrolls
  // near its edges and a page waits below the last one when the tile reaches past it.
  platform::ui::acceptItemDrops(layout_, [this, alive = std::weak_ptr<bool>(alive_)](const std::string& payload, int x, int y) {
    return alive.lock() && dropDataSource(payload, Point{static_cast<double>(x), static_cast<double>(y)});
  });
  layout_.signal_drag_motion().connect(
      [this, alive = std::weak_ptr<bool>(alive_)](const Glib::RefPtr<Gdk::DragContext>&, int x, int y, guint) {
        if (!alive.lock()) return false;
        const Point at{static_cast<double>(x), static_cast<double>(y)};
        handleExternalDragUpdate(at, kCarriedSourceTile);
        highlightDropPage(at);
        return false;
      },
      false);
  // Leaving the canvas, or dropping (GTK leaves first), takes the tint away.
  layout_.signal_drag_leave().connect(
      [this, alive = std::weak_ptr<bool>(alive_)](const Glib::RefPtr<Gdk::DragContext>&, guint) {
        if (alive.lock()) highlightDropPage(std::nullopt);
      },
      false);
  layout_.signal_draw().connect(sigc::mem_fun(*this, &ScrollableArea::drawShadows), false);
  layout_.signal_draw().connect(sigc::mem_fun(*this, &ScrollableArea::drawOverlays), true);
  layout_.signal_size_allocate().connect([this](Gdk::Rectangle&) { allocateCarried(); }, true);
  layout_.signal_remove().connect([this](Gtk::Widget* widget) { carriedAt_.erase(widget); }, false);
  // Where the pointer hovers is where a paste lands.
  layout_.signal_motion_notify_event().connect(
      [this](GdkEventMotion* motion) {
        if (model_) editor_.setPointerPosition(surfaceOf(contentPoint(motion->x, motion->y)));
        // Looked up only while no button is held: a drag keeps the cursor it started with.
        if (!(motion->state & GDK_BUTTON1_MASK))
          showMoveCursor(model_ && elementAt(contentPoint(motion->x, motion->y), surfaceBoxes()).has_value());
        return false;
      },
      false);

  dragGesture_ = Gtk::GestureDrag::create(layout_);
  dragGesture_->set_button(GDK_BUTTON_PRIMARY);
  dragGesture_->signal_drag_begin().connect(sigc::mem_fun(*this, &ScrollableArea::onDragBegin));
  dragGesture_->signal_drag_update().connect(sigc::mem_fun(*this, &ScrollableArea::onDragUpdate));
  dragGesture_->signal_drag_end().connect(sigc::mem_fun(*this, &ScrollableArea::onDragEnd));
  carryGesture_ = Gtk::GestureDrag::create(layout_);
  carryGesture_->set_button(GDK_BUTTON_PRIMARY);
  carryGesture_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  carryGesture_->signal_drag_begin().connect(sigc::mem_fun(*this, &ScrollableArea::onCarryBegin));
  carryGesture_->signal_drag_update().connect(sigc::mem_fun(*this, &ScrollableArea::onCarryUpdate));
  carryGesture_->signal_drag_end().connect(sigc::mem_fun(*this, &ScrollableArea::onCarryEnd));
  pressGesture_ = Gtk::GestureMultiPress::create(layout_);
  pressGesture_->set_button(GDK_BUTTON_PRIMARY);
  pressGesture_->signal_pressed().connect(sigc::mem_fun(*this, &ScrollableArea::onPressed));

  // Parts of the pages the screen never showed were never told they changed: a scroll shows them drawn afresh.
  for (auto adjustment : {get_hadjustment(), get_vadjustment()})
    if (adjustment)
      adjustment->signal_value_changed().connect([this] {
        if (!keepingPages_) return;
        keepPages(false);
        keepPages(true);
      });
  signal_size_allocate().connect([this, alive = std::weak_ptr<bool>(alive_)](Gtk::Allocation& allocation) {
    const double inset = insetFor(allocation.get_width());
    if (std::abs(inset - inset_) < 0.5) return;
    inset_ = inset;
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock()) relayout();
    });
  });

  auto alive = std::weak_ptr<bool>(alive_);
  editor_.setTypingCommitter(this, [this, alive] {
    if (alive.lock()) commitTyping();
  });
  subscription_ = editor_.stream().listen([this, alive](TemplateFormatState state) {
    if (alive.lock()) onState(state);
  });
  // Results of rules arrive after the cells were placed: the cells with rules are placed again.
  cfListener_ = editor_.conditionalFormattingEvaluator().formulaResultsRevision().addListener([this, alive] {
    if (alive.lock()) recolourCells();
  });
  onState(editor_.state());
}

ScrollableArea::~ScrollableArea() {
  editor_.clearTypingCommitter(this);
  keepPages(false);
  closePicker();
  alive_.reset();
  if (cfListener_ >= 0) editor_.conditionalFormattingEvaluator().formulaResultsRevision().removeListener(cfListener_);
  cellRules_.clear();
  menus_.reset();
  if (textBox_) {
    if (auto* parent = textBox_->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*textBox_);
    textBox_.reset();
  }
  if (updateTimer_) clock_->removeTimeout(*updateTimer_);
  if (pageScroll_) pageScroll_->stop();
  subscription_.cancel().ignore();
  for (auto& [id, view] : elementViews_) {
    if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  }
  for (auto& [id, view] : tableViews_) {
    if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  }
  tableViews_.clear();
  for (auto& [id, view] : chartViews_) {
    if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  }
  chartViews_.clear();
  for (auto& [id, view] : referenceViews_) {
    if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  }
  referenceViews_.clear();
  for (auto& [id, view] : checkViews_) {
    if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  }
  checkViews_.clear();
  if (valueView_)
    if (auto* parent = valueView_->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*valueView_);
  valueView_.reset();
  if (columnControls_ && columnControls_->get_parent()) layout_.remove(*columnControls_);
  for (auto& page : pageViews_) layout_.remove(*page);
  layout_.remove(cover_);
}

ColumnControls* ScrollableArea::columnControls() const {
  return columnControls_ && columnControls_->get_parent() && columnControls_->get_visible() ? columnControls_.get()
                                                                                           : nullptr;
}

// Above the selected column of the one selected input table, in the canvas's coordinates.
void ScrollableArea::placeColumnControls() {
  std::optional<ColumnControlsPlace> place;
  if (selected_.size() == 1 && !draggingId_) {
    const auto* element = currentElement(selected_.front());
    const auto surface = surfaceRectOf(selected_.front());
    if (element && surface && isTable(*element))
      place = columnControlsPlace(static_cast<const TableElement&>(*element), *surface, locked_);
  }
  if (!place) {
    if (columnControls_) columnControls_->hide();
    return;
  }
  if (!columnControls_) columnControls_ = std::make_unique<ColumnControls>(editor_);
  const double shift = inset_ - kCanvasMargin;
  const int x = static_cast<int>(std::lround(place->box.left + shift)), y = static_cast<int>(std::lround(place->box.top));
  columnControls_->configure(place->column, highlighted_.has_value());
  if (!columnControls_->get_parent()) layout_.put(*columnControls_, x, y);
  else layout_.move(*columnControls_, x, y);
  columnControls_->show();
}

TableView* ScrollableArea::tableView(Tsid id) const {
  auto found = tableViews_.find(id);
  return found != tableViews_.end() && found->second->get_parent() ? found->second.get() : nullptr;
}

// A table's grid lies over its frame, in the same place, above it.
// Puts the widget at (x, y) in the canvas's layout or a page's element layer, taking it from where it lay before.
void ScrollableArea::putAt(Gtk::Widget& widget, Gtk::Container* parent, int x, int y) {
  if (widget.get_parent() != parent) {
    if (auto* old = widget.get_parent()) static_cast<Gtk::Container*>(old)->remove(widget);
    if (parent == &layout_) layout_.put(widget, x, y);
    else static_cast<Gtk::Fixed*>(parent)->put(widget, x, y);
    widget.show();
  } else if (parent == &layout_) {
    carryTo(widget, x, y);
  } else {
    static_cast<Gtk::Fixed*>(parent)->move(widget, x, y);
  }
}

namespace {
// The cover is given its place straight, never asked for through the layout: a request of another size would lay
// the whole window out again, which repaints all of it. It has no window and draws nothing, and is not redrawn for
// its new allocation.
void allocateCover(Gtk::Layout& layout, Gtk::Widget& cover, bool covering) {
  GtkWidget* w = GTK_WIDGET(cover.gobj());
  if (!gtk_widget_get_visible(w)) return;
  guint width = 0, height = 0;
  if (covering) layout.get_size(width, height);
  GtkRequisition size{};
  gtk_widget_get_preferred_size(w, &size, nullptr);
  GtkAllocation at{0, 0, static_cast<int>(width), static_cast<int>(height)};
  gtk_widget_size_allocate(w, &at);
}
}  // namespace

void ScrollableArea::carryTo(Gtk::Widget& widget, int x, int y) {
  GtkWidget* w = GTK_WIDGET(widget.gobj());
  const bool gesture = draggingId_ || !multiDragIds_.empty();
  GtkRequisition size{};
  if (gesture && layout_.get_realized() && gtk_widget_get_visible(w) && gtk_widget_get_mapped(w))
    gtk_widget_get_preferred_size(w, &size, nullptr);
  GtkAllocation now;
  gtk_widget_get_allocation(w, &now);
  // Only a view that keeps its size is carried: one that grows or shrinks asks for a new layout anyway.
  if (size.width <= 0 || size.width != now.width || size.height != now.height) {
    carriedAt_.erase(&widget);
    layout_.move(widget, x, y);
    return;
  }
  carriedAt_[&widget] = {x, y};
  if (now.x == x && now.y == y) return;
  GtkAllocation at{x, y, size.width, size.height};
  gtk_widget_size_allocate(w, &at);
}

void ScrollableArea::allocateCarried() {
  if (covering_) allocateCover(layout_, cover_, true);
  for (auto& [widget, at] : carriedAt_) {
    GtkWidget* w = GTK_WIDGET(widget->gobj());
    if (!gtk_widget_get_visible(w)) continue;
    GtkRequisition size{};
    gtk_widget_get_preferred_size(w, &size, nullptr);
    GtkAllocation allocation{at.first, at.second, size.width, size.height};
    gtk_widget_size_allocate(w, &allocation);
  }
}

void ScrollableArea::settleCarried() {
  auto carried = std::move(carriedAt_);
  carriedAt_.clear();
  for (auto& [widget, at] : carried)
    if (widget->get_parent() == &layout_) layout_.move(*widget, at.first, at.second);
}

void ScrollableArea::coverPages(bool on) {
  if (on == covering_) return;
  covering_ = on;
  allocateCover(layout_, cover_, covering_);
}

void ScrollableArea::placeTableView(Tsid id, Gtk::Container* parent, int x, int y) {
  auto& slot = tableViews_[id];
  if (!slot) slot = std::make_unique<TableView>(editor_, id, TableView::Options{clock_, options_.textController});
  TableView& view = *slot;
  view.showState(editor_.state());
  putAt(view, parent, x, y);
}

// ---- state ----

void ScrollableArea::onState(const TemplateFormatState& state) {
  if (!state.isEditing()) {
    syncTextBox(state);
    if (!model_) return;
    model_.reset();
    selected_.clear();
    localPortrait_.clear();
    localPages_.clear();
    current_ = {};
    order_.clear();
    relayout();
    return;
  }
  const auto& model = state.sharedModel();
  bool changed = false;
  if (model != model_) {
    const std::size_t before = localPortrait_.size();
    const bool first = !model_;
    const bool pagesChanged = first || model->pages != model_->pages ||
                              model->templateDocument.pagesPortrait != model_->templateDocument.pagesPortrait;
    if (pagesChanged) {
      localPortrait_ = model->templateDocument.pagesPortrait;
      localPages_ = model->pages;
    }
    // A gesture's working copy gives way to what the editor stored.
    current_ = model->topLevelElements;
    order_ = model->orderedIds();
    model_ = model;
    changed = true;
    if (!first && pagesChanged && before < localPortrait_.size()) scrollToPage(static_cast<int>(localPages_.size()) - 1);
  }
  auto assign = [&changed](auto& field, const auto& value) {
    if (field == value) return;
    field = value;
    changed = true;
  };
  assign(selected_, state.selectedElementIds());
  assign(selectedPage_, state.selectedPageIndex());
  // A table's header or cell picked inside it changes no element, only what its view edits.
  assign(selectedCell_, state.selectedCellElementId());
  assign(gridEnabled_, state.gridEnabled());
  assign(gridSpacing_, state.gridSpacing() > 0 ? state.gridSpacing() : 1.0);
  assign(guidelinesEnabled_, state.guidelinesEnabled());
  // A document the user may only read keeps its layout as a locked one does.
  assign(locked_, state.layoutLocked() || editor_.readOnly());
  assign(presentation_, state.isPresentation());
  assign(highlighted_, state.highlightedRect());
  const bool typedBefore = textBox_ != nullptr;
  const auto typedId = textBox_ ? std::optional<Tsid>(textBox_->element()) : std::nullopt;
  syncTextBox(state);
  if (typedBefore != (textBox_ != nullptr) || (textBox_ && textBox_->element() != typedId)) changed = true;
  if (changed) relayout();
}

PageExtent ScrollableArea::pageSize() const {
  if (!model_) return {};
  const auto& size = model_->templateDocument.logicalPixelsSize;
  return {size.width, size.height};
}

const TemplateElement* ScrollableArea::currentElement(Tsid id) const {
  const auto* element = current_.find(id);
  return element && element->ptr ? element->ptr.get() : nullptr;
}

std::optional<Rect> ScrollableArea::surfaceRectOf(Tsid id) const {
  const auto* element = currentElement(id);
  if (!element || element->pageIndex < 0 || element->pageIndex >= static_cast<std::int64_t>(localPages_.size()))
    return std::nullopt;
  // A rectangle no gesture could have made (not finite, negative or absurdly large) is neither drawn nor hit.
  if (rectRefusal(element->rect)) return std::nullopt;
  return working_area::surfaceRectOf(static_cast<int>(element->pageIndex), element->rect, localExtents(), grid());
}

ElementBoxes ScrollableArea::pageBoxes() const {
  ElementBoxes boxes;
  boxes.reserve(current_.size());
  for (const auto& element : current_.values()) {
    if (element.ptr && element->pageIndex >= 0 && element->pageIndex < static_cast<std::int64_t>(localPages_.size()) &&
        !rectRefusal(element->rect))
      boxes.push_back(elementBoxOf(*element.ptr));
  }
  return boxes;
}

ElementBoxes ScrollableArea::surfaceBoxes() const {
  ElementBoxes boxes;
  for (Tsid id : order_) {
    if (auto surface = surfaceRectOf(id)) {
      ElementBox box = elementBoxOf(*currentElement(id));
      box.rect = *surface;
      boxes.push_back(box);
    }
  }
  return boxes;
}

RectsById ScrollableArea::surfaceRects(const std::vector<Tsid>& ids) const {
  RectsById rects;
  for (Tsid id : ids) {
    if (auto surface = surfaceRectOf(id)) rects.emplace_back(id, *surface);
  }
  return rects;
}

bool ScrollableArea::loneShiftedTable(const TemplateElement& element) const {
  return isTable(element) && selected_.size() == 1 && selected_.front() == element.id &&
         (!element.dmDataViewId() || presentation_);
}

FrameExtras ScrollableArea::frameExtrasOf(const TemplateElement& element) const {
  if (!isTable(element)) return {};
  const auto& table = static_cast<const TableElement&>(element);
  const bool related = model_ && relationBarShown(table, model_->topLevelElements, selected_);
  return tableFrameExtras(table, presentation_, related);
}

Point ScrollableArea::scroll() const {
  auto h = const_cast<ScrollableArea*>(this)->get_hadjustment();
  auto v = const_cast<ScrollableArea*>(this)->get_vadjustment();
  return {h ? h->get_value() : 0, v ? v->get_value() : 0};
}

// Canvas coordinates: the surface moved by the margin on both axes; the layout puts them `inset_ - margin` further
// right when the viewport is wider than the stack.
Point ScrollableArea::contentPoint(double x, double y) const {
  const Point s = scroll();
  return {x + s.x - (inset_ - kCanvasMargin), y + s.y};
}

void ScrollableArea::storeSurfaceRect(Tsid id, const Rect& surface) {
  const auto* element = currentElement(id);
  if (!element || localPages_.empty()) return;
  int page = PageStateUtils::calculatePageIndexForMixedOrientations(gridSpacing_, pageSize(), localPortrait_,
                                                                    surface.top, kCanvasMargin);
  page = std::clamp(page, 0, static_cast<int>(localPages_.size()) - 1);
  const Rect pageRect = pageRectOf(page, surface, localExtents(), grid());
  current_.put(id, Shared<TemplateElement>(element->updateRectOf(pageRect)->updatePageIndexOf(page)));
}

void ScrollableArea::storePageRect(Tsid id, const Rect& page) {
  const auto* element = currentElement(id);
  if (!element) return;
  current_.put(id, Shared<TemplateElement>(element->updateRectOf(page)));
}

// ---- layout ----

void ScrollableArea::ensurePageViews() {
  while (pageViews_.size() > localPages_.size()) {
    for (auto& [id, view] : elementViews_) {
      if (view->get_parent() == &pageViews_.back()->elements()) pageViews_.back()->elements().remove(*view);
    }
    layout_.remove(*pageViews_.back());
    pageViews_.pop_back();
  }
  while (pageViews_.size() < localPages_.size()) {
    pageViews_.push_back(std::make_unique<PageView>());
    pageViews_.back()->set_name("dm_page:" + std::to_string(pageViews_.size() - 1));
    layout_.put(*pageViews_.back(), 0, 0);
    pageViews_.back()->show();
  }
}

void ScrollableArea::relayout() {
  ensurePageViews();
  const auto extents = localExtents();
  const auto sheets = sheetRects(extents, grid());
  const double shift = inset_ - kCanvasMargin;
  const auto selectedPage = selectedPage_;
  const Tsid documentId = editor_.state().isEditing() ? editor_.state().model().templateDocument.id : Tsid();
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Rect sheet = contentOf(sheets[i]);
    auto& view = *pageViews_[i];
    view.setPage(static_cast<int>(std::lround(sheet.width())), static_cast<int>(std::lround(sheet.height())),
                 options_.exportPdf, buildPageExportKey(documentId, i));
    layout_.move(view, static_cast<int>(std::lround(sheet.left + shift)), static_cast<int>(std::lround(sheet.top)));
    view.configure(selectedPage == static_cast<int>(i), gridEnabled_ && !locked_, gridSpacing_, sheets[i].left);
  }
  for (auto& [id, view] : elementViews_) {
    if (!current_.find(id) || !contains(order_, id)) {
      if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
    }
  }
  for (auto it = cellRules_.begin(); it != cellRules_.end();) {
    if (!current_.find(it->first) || !contains(order_, it->first)) it = cellRules_.erase(it);
    else ++it;
  }
  for (auto* notes : {&leftOutNotes_, &deletedTableNotes_}) {
    for (auto it = notes->begin(); it != notes->end();) {
      const auto* element = currentElement(it->first);
      if (!element || !isTable(*element) || !contains(order_, it->first)) {
        if (auto* parent = it->second->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*it->second);
        it = notes->erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto it = tableViews_.begin(); it != tableViews_.end();) {
    const auto* element = currentElement(it->first);
    if (!element || !isTable(*element) || !contains(order_, it->first)) {
      it->second->closeForRemoval();
      if (auto* parent = it->second->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*it->second);
      it = tableViews_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = chartViews_.begin(); it != chartViews_.end();) {
    if (!isChartCell(currentElement(it->first)) || !contains(order_, it->first)) {
      if (auto* parent = it->second->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*it->second);
      it = chartViews_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = referenceViews_.begin(); it != referenceViews_.end();) {
    if (!isReferenceCell(currentElement(it->first)) || !contains(order_, it->first)) {
      if (auto* parent = it->second->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*it->second);
      formulaResults_.erase(it->first);
      it = referenceViews_.erase(it);
    } else {
      ++it;
    }
  }
  if (valueFor_ && (!currentElement(*valueFor_) || !contains(order_, *valueFor_))) dropValueView();
  for (auto it = checkViews_.begin(); it != checkViews_.end();) {
    const Tsid id = (it++)->first;
    if (!currentElement(id) || !contains(order_, id)) dropCheckView(id);
  }
  for (Tsid id : order_) placeElement(id);
  placeColumnControls();
  const PageExtent extent = contentExtent(extents, grid());
  const int width = static_cast<int>(std::ceil(std::max<double>(extent.width + 2 * shift, get_allocated_width())));
  layout_.set_size(static_cast<guint>(std::max(width, 1)), static_cast<guint>(std::ceil(std::max(extent.height, 1.0))));
  if (covering_) allocateCover(layout_, cover_, true);
  placeMenus();
  layout_.queue_draw();
}

void ScrollableArea::placeMenus() {
  if (!menus_) return;
  const auto& state = editor_.state();
  // A gesture under way hides the menus until it ends.
  const bool gesture = draggingId_ || !multiDragIds_.empty() || drag_.isResizing;
  menus_->show(model_ && !gesture && !editor_.readOnly() ? floatingMenusOf(state, current_, localExtents(), grid())
                                  : std::vector<FloatingMenuPlan>{},
               inset_ - kCanvasMargin);
}

void ScrollableArea::placeElement(Tsid id) {
  const auto* element = currentElement(id);
  auto& slot = elementViews_[id];
  if (!slot) {
    slot = std::make_unique<ElementView>();
    slot->set_name("dm_element:" + id.toDecimal());
  }
  ElementView& view = *slot;
  auto detach = [&view, this, id] {
    if (auto* parent = view.get_parent()) static_cast<Gtk::Container*>(parent)->remove(view);
    if (auto table = tableViews_.find(id); table != tableViews_.end())
      if (auto* parent = table->second->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*table->second);
    if (auto chart = chartViews_.find(id); chart != chartViews_.end())
      if (auto* parent = chart->second->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*chart->second);
    if (auto reference = referenceViews_.find(id); reference != referenceViews_.end())
      if (auto* parent = reference->second->get_parent())
        static_cast<Gtk::Container*>(parent)->remove(*reference->second);
    dropLeftOutNote(id);
    dropDeletedTableNote(id);
    if (valueFor_ == id) dropValueView();
    dropCheckView(id);
    if (auto rules = cellRules_.find(id); rules != cellRules_.end())
      for (auto* layer : {rules->second->warning.get(), rules->second->marker.get()})
        if (layer)
          if (auto* parent = layer->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*layer);
  };
  if (!element || element->pageIndex < 0 || element->pageIndex >= static_cast<std::int64_t>(pageViews_.size()) ||
      rectRefusal(element->rect)) {
    detach();
    return;
  }
  const bool table = isTable(*element);
  const PageExtent body = bodyExtent(element->rect);
  const double frame = table ? 2 * kTableFrame : 0;
  view.set_size_request(static_cast<int>(std::lround(body.width + frame)),
                        static_cast<int>(std::lround(body.height + frame)));
  const bool typedInto = textBox_ && textBox_->element() == id;
  const bool chart = isChartCell(element);
  const bool reference = isReferenceCell(element);
  // Dragged elements leave their page and follow the pointer above every page.
  const bool floating = draggingId_ == id || contains(multiDragIds_, id);
  // The selected bound cell of an instance shows its value in the view that changes it; a check box shows always.
  const PageValue pageValue = table ? PageValue::none : pageValueOf(*element);
  const bool checked = pageValue == PageValue::checkbox;
  const PageValue valueKind = checked || floating || selected_.size() != 1 || selected_.front() != id
                                  ? PageValue::none
                                  : pageValue;
  const bool valued = valueKind != PageValue::none;
  view.configure(table, selected_.size() > 1 && contains(selected_, id),
                 table ? std::nullopt : std::optional<GeneralConfigs>(frameLook(*element)),
                 typedInto || chart || reference || valued || checked);
  if (auto rules = cellRules_.find(id); rules != cellRules_.end()) {
    const auto& diagnostics = rules->second->diagnostics;
    view.showDiagnostics(diagnostics ? cfDiagnosticsText(diagnostics->value(), ptShown()) : std::string());
  } else {
    view.showDiagnostics("");
  }
  Gtk::Container* parent = nullptr;
  Point origin;
  if (floating) {
    const Rect surface = *surfaceRectOf(id);
    const Point onPage = viewOriginOnPage(surface, table, loneShiftedTable(*element));
    origin = contentOf(onPage) + Point{inset_ - kCanvasMargin, 0};
    parent = &layout_;
  } else {
    origin = viewOriginOnPage(element->rect, table, loneShiftedTable(*element));
    parent = &pageViews_[static_cast<std::size_t>(element->pageIndex)]->elements();
  }
  const int x = static_cast<int>(std::lround(origin.x)), y = static_cast<int>(std::lround(origin.y));
  if (view.get_parent() != parent) {
    detach();
    if (parent == &layout_) layout_.put(view, x, y);
    else static_cast<Gtk::Fixed*>(parent)->put(view, x, y);
    view.show();
  } else if (parent == &layout_) {
    carryTo(view, x, y);
  } else {
    static_cast<Gtk::Fixed*>(parent)->move(view, x, y);
  }
  if (table) placeTableView(id, parent, x, y);
  if (table) placeLeftOutNote(id, *element, parent, floating);
  if (table) placeDeletedTableNote(id, *element, parent, floating);
  if (chart) placeChartView(static_cast<const CellElement&>(*element), parent, x, y, body);
  if (reference) placeReferenceView(static_cast<const CellElement&>(*element), parent, x, y, body);
  if (valued) placeValueView(static_cast<const CellElement&>(*element), valueKind, parent, x, y, body);
  else if (valueFor_ == id) dropValueView();
  if (checked) placeCheckView(static_cast<const CellElement&>(*element), parent, x, y, body);
  else dropCheckView(id);
  if (!table) placeReadWarning(id, *element, parent, x, y, static_cast<int>(std::lround(body.width + frame)));
  if (!table)
    placeDiagnosticsMarker(id, *element, parent, x, y, static_cast<int>(std::lround(body.width + frame)),
                           static_cast<int>(std::lround(body.height + frame)));
  if (typedInto) placeTextBox(parent, Point{static_cast<double>(x), static_cast<double>(y)}, body, *element);
}

// A chart cell shows its chart over its frame. Presses go through it to the canvas, which selects and moves the
// cell; the configuration opens from its bar or a double tap.
void ScrollableArea::placeChartView(const CellElement& cell, Gtk::Container* parent, int x, int y,
                                    const PageExtent& body) {
  CellChartOptions options;
  options.cellElement = cell;
  options.size = {body.width, body.height};
  options.documentId = editor_.state().model().templateDocument.id;
  options.locale = editor_.locale();
  options.makeBloc = [this, alive = std::weak_ptr<bool>(alive_)](const CellElement& e) -> std::shared_ptr<ChartBloc> {
    if (!alive.lock()) return nullptr;
    ChartBloc::Dependencies deps;
    deps.dataViews = menus_->hooks().chartDataViews;
    if (!deps.dataViews)
      if (auto service = editor_.freeDocumentService())
        deps.dataViews = [service](Tsid viewId) { return service->getDataViewByDMDataViewId(viewId); };
    if (!deps.dataViews) return nullptr;
    deps.locale = [this, alive] { return alive.lock() ? editor_.locale() : std::nullopt; };
    return ChartBloc::create(e, std::move(deps));
  };
  const Tsid id = cell.id;
  options.onConfigure = [this, id, alive = std::weak_ptr<bool>(alive_)](const CellElement&) {
    if (alive.lock()) configureChart(id);
  };
  auto& slot = chartViews_[id];
  if (!slot) {
    slot = std::make_unique<CellChartWidget>(std::move(options));
    slot->set_name("dm_chart:" + id.toDecimal());
    slot->signal_realize().connect(
        [view = slot.get()] {
          if (auto window = view->get_window()) gdk_window_set_pass_through(window->gobj(), TRUE);
        },
        true);
  } else {
    slot->update(std::move(options));
  }
  CellChartWidget& view = *slot;
  putAt(view, parent, x, y);
}

// A reference cell shows its module's view over its frame: the artifact it references, or the module's placeholder
// (for a formula, the formula editor) until it references one. What the view chooses or creates becomes the cell's
// reference through the editor, as one step it can undo.
void ScrollableArea::placeReferenceView(const CellElement& cell, Gtk::Container* parent, int x, int y,
                                        const PageExtent& body) {
  const Tsid id = cell.id;
  auto alive = std::weak_ptr<bool>(alive_);
  CellReferenceOptions options;
  options.moduleName = referenceMetadataText(cell, "moduleName");
  options.artifactType = referenceMetadataText(cell, "artifactType");
  if (cell.reference) options.referenceId = cell.reference->destinationArtifactCoordinateId;
  options.isInteractive = true;
  if (cell.metadata) options.metadata = nlohmann::json::parse(cell.metadata->value.dump());
  options.readOnly = locked_;
  options.layoutLocked = editor_.state().isEditing() && editor_.state().layoutLocked();
  options.services = referenceServicesOf(editor_);
  if (options.artifactType == "formula" && editor_.state().isEditing()) {
    // A formula written in a document reads the document's own data without naming it.
    const auto document = DocumentFormulaContext::of(editor_.state().model().documentArtifactCoordinateId,
                                                     editor_.locale().value_or(core::Locale("en", "GB")));
    flows::FormulaContexts contexts;
    if (document) contexts.push_back(std::make_shared<const core::FormulaContext>(document->id, document->displayName));
    options.properties[flows::kCellContextsKey] = contexts;
    // The result as the cell shows it: its text over the cell's fill, which the cell's rules colour by the result.
    const std::string language = ptShown() ? "pt" : "en";
    flows::ResultModeWidget::ResultBuilder result = [this, alive, id, language](
                                                        const flows::FormulaResultPresentation& shown) -> Gtk::Widget* {
      std::optional<ConditionalFormattingValueSource> value;
      std::string text = "\u2014";
      std::optional<std::uint32_t> colour;
      if (std::holds_alternative<flows::FormulaResultLoading>(shown)) {
        auto* spinner = new Gtk::Spinner();
        spinner->set_size_request(16, 16);
        spinner->start();
        return spinner;
      }
      if (const auto* shownValue = std::get_if<flows::FormulaResultValue>(&shown)) {
        text = shownValue->text().value_or("");
        value = ConditionalFormattingValueSource::dataBound(shownValue->value);
      } else if (std::holds_alternative<flows::FormulaResultFailed>(shown)) {
        const auto failure = flows::formulaFailureAppearance(language);
        colour = failure.first;
        text = failure.second;
      }
      if (alive.lock()) noteFormulaResult(id, value);
      std::optional<std::string> colourHex;
      if (colour) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "#%06X", static_cast<unsigned>(*colour & 0xFFFFFFu));
        colourHex = hex;
      }
      // The cell's look at the time of drawing: a new result recolours it through its rules after it was built.
      auto look = [this, alive, id]() -> std::optional<GeneralConfigs> {
        if (!alive.lock()) return std::nullopt;
        if (auto rules = cellRules_.find(id); rules != cellRules_.end() && rules->second->shown)
          return *rules->second->shown;
        const TemplateElement* element = currentElement(id);
        return element ? std::optional(element->configs) : std::nullopt;
      };
      auto* label = new FormulaResultText(text, std::move(look), std::move(colourHex));
      label->set_name("dm_formula_result:" + id.toDecimal());
      // It takes the room the module's view leaves inside the cell, whatever that view wraps it in.
      label->set_hexpand(true);
      label->set_vexpand(true);
      return label;
    };
    options.properties[flows::kCellResultBuilderKey] = result;
  }
  options.onReferenceSelected = [this, alive, id](Tsid chosen, std::optional<nlohmann::json> metadata) {
    if (!alive.lock()) return;
    auto event = std::make_shared<UpdateCellReference>();
    event->cellId = id;
    event->artifactCoordinateId = chosen;
    if (metadata && metadata->is_object()) event->metadata = JsonObject(nlohmann::ordered_json::parse(metadata->dump()));
    editor_.add(std::static_pointer_cast<const TemplateFormatEvent>(std::shared_ptr<const UpdateCellReference>(event)));
  };
  auto& slot = referenceViews_[id];
  if (!slot) {
    slot = std::make_unique<CellReferenceWidget>(std::move(options));
    slot->set_name("dm_reference_cell:" + id.toDecimal());
  } else {
    slot->update(std::move(options));
  }
  slot->set_size_request(std::max(1, static_cast<int>(std::lround(body.width)) - 2 * kReferenceEdge),
                         std::max(1, static_cast<int>(std::lround(body.height)) - 2 * kReferenceEdge));
  putAt(*slot, parent, x + kReferenceEdge, y + kReferenceEdge);
  slot->show();
  // Its result is drawn in the cell's look, which a new result may have changed.
  slot->queue_draw();
}

// Only an instance's values are the user's to change, by a user who may edit the document; a value the page cell
// shows but cannot write (a computed column, a read-only cell, a cell grouping values, a lost binding) offers no view.
ScrollableArea::PageValue ScrollableArea::pageValueOf(const TemplateElement& element) const {
  if (element.kind() != ElementKind::cell || editor_.readOnly() || !model_ ||
      model_->templateDocument.artifactType != FreeDocumentArtifactType::instance)
    return PageValue::none;
  const auto& cell = static_cast<const CellElement&>(element);
  const auto& details = cell.dataViewDetails;
  if (!details || details->isHeader || !details->dataViewCell) return PageValue::none;
  if (cell.groupedCellsIds || cell.readOnlyReason || cell.configs.readOnly) return PageValue::none;
  if (details->columnMetadata && details->columnMetadata->isVirtual) return PageValue::none;
  // A member of a group writes its own place in the row's list; a choice's column holds no such list.
  const bool member = details->multiValueIndex.has_value();
  switch (cell.type) {
    case CellType::boolean: return PageValue::checkbox;
    case CellType::date:
    case CellType::dateTime: return PageValue::date;
    case CellType::singleSelect:
    case CellType::multiSelect: return member ? PageValue::none : PageValue::select;
    default: return PageValue::none;
  }
}

void ScrollableArea::placeValueView(const CellElement& cell, PageValue kind, Gtk::Container* parent, int x, int y,
                                    const PageExtent& body) {
  const Tsid id = cell.id;
  auto alive = std::weak_ptr<bool>(alive_);
  const CellSize size{body.width, body.height};
  const auto& target = cell.dataViewDetails->dataViewCell;
  // A view follows the data-view cell it was made for: another one (the data view refreshed) makes it again.
  if (valueFor_ != id || valueKind_ != kind || valueTarget_ != target) dropValueView();
  const bool doubleTapped = editor_.state().isEditing() && editor_.state().doubleTappedElementId() == id;
  if (!valueView_ && kind == PageValue::date) {
    const bool withTime = cell.type == CellType::dateTime;
    CellDateTimeOptions options;
    options.cellElement = cell;
    options.configs = cell.configs;
    options.isDateTime = withTime;
    options.openOnEdit = doubleTapped;
    options.locale = editor_.locale();
    options.onChanged = [this, alive, id, withTime](core::DateTime picked) {
      if (!alive.lock()) return;
      storePageValue(id, PageValue::date,
                     withTime ? persistence::DynamicValue(picked)
                              : persistence::DynamicValue(core::Date::fromDateTime(picked)));
    };
    valueView_ = std::make_unique<CellDateTimeWidget>(std::move(options));
  } else if (!valueView_ && kind == PageValue::select) {
    CellSelectOptions options;
    fillBoundSelectOptions(options, cell, *model_, editor_);
    options.size = size;
    options.openOnEdit = doubleTapped;
    options.onChanged = [this, alive, id](std::vector<persistence::data_sources::MultipleOptionEntry> chosen) {
      if (alive.lock()) storePageOptions(id, std::move(chosen));
    };
    valueView_ = std::make_unique<CellSelectWidget>(std::move(options));
  }
  valueFor_ = id;
  valueKind_ = kind;
  valueTarget_ = target;
  valueView_->set_name("dm_page_value:" + id.toDecimal());
  valueView_->set_size_request(std::max(1, static_cast<int>(std::lround(body.width))),
                               std::max(1, static_cast<int>(std::lround(body.height))));
  putAt(*valueView_, parent, x, y);
  valueView_->show();
}

Gtk::Widget* ScrollableArea::valueView(Tsid id) const {
  if (auto check = checkViews_.find(id); check != checkViews_.end()) return check->second.get();
  return valueFor_ == id ? valueView_.get() : nullptr;
}

// The box takes its cell's presses. A click on it selects the cell as a click on the page would and ticks the box;
// a press dragged away carries the cell instead (see carriedElementAt), and a click with a modifier only changes
// the selection.
void ScrollableArea::placeCheckView(const CellElement& cell, Gtk::Container* parent, int x, int y,
                                    const PageExtent& body) {
  const Tsid id = cell.id;
  CellCheckboxOptions options;
  options.cellElement = cell;
  options.size = {body.width, body.height};
  auto& slot = checkViews_[id];
  if (!slot) {
    slot = std::make_unique<CellCheckboxWidget>(std::move(options));
    slot->set_name("dm_page_value:" + id.toDecimal());
    slot->add_events(Gdk::BUTTON_RELEASE_MASK);
    slot->signal_button_release_event().connect([this, id, alive = std::weak_ptr<bool>(alive_)](GdkEventButton* e) {
      if (e->button != GDK_BUTTON_PRIMARY || !alive.lock()) return false;
      clickCheckView(id, e);
      return true;
    });
  } else {
    slot->update(std::move(options));
  }
  slot->set_size_request(std::max(1, static_cast<int>(std::lround(body.width))),
                         std::max(1, static_cast<int>(std::lround(body.height))));
  putAt(*slot, parent, x, y);
  static_cast<Gtk::Widget&>(*slot).show();
}

void ScrollableArea::dropCheckView(Tsid id) {
  auto found = checkViews_.find(id);
  if (found == checkViews_.end()) return;
  auto view = std::move(found->second);
  checkViews_.erase(found);
  if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  // Gone after the handler that may be running in it has returned.
  Glib::signal_idle().connect_once([gone = std::shared_ptr<Gtk::Widget>(std::move(view))] {});
}

void ScrollableArea::clickCheckView(Tsid id, GdkEventButton* release) {
  auto found = checkViews_.find(id);
  if (found == checkViews_.end() || !model_) return;
  CellCheckboxWidget& box = *found->second;
  const auto size = box.get_allocation();
  if (release->x < 0 || release->y < 0 || release->x >= size.get_width() || release->y >= size.get_height()) return;
  const bool modifier = (release->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0;
  if (modifier) {
    EditorSink sink = [this](SelectionEvent event) { send(std::move(event)); };
    auto redraw = [this] { layout_.queue_draw(); };
    if (contains(selected_, id)) drag_.deselectElement(id, selected_, sink, redraw);
    else drag_.addToSelection(id, sink, redraw);
    return;
  }
  if (selected_.size() != 1 || selected_.front() != id) editor_.add<selection::ChangeSelectedElement>(id);
  storePageValue(id, PageValue::checkbox, persistence::DynamicValue(tappedCheckbox(box.value())));
}

void ScrollableArea::dropValueView() {
  auto view = std::move(valueView_);
  valueFor_.reset();
  valueKind_ = PageValue::none;
  valueTarget_.reset();
  if (!view) return;
  if (auto* parent = view->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*view);
  // Gone after the handler that may be running in it has returned.
  Glib::signal_idle().connect_once([gone = std::shared_ptr<Gtk::Widget>(std::move(view))] {});
}

// A check box's value is all it holds; a date's cell keeps its pointer to the data view's cell, which the document
// finds it by again. A refused value shows again what the cell still holds.
void ScrollableArea::storePageValue(Tsid id, PageValue kind, persistence::DynamicValue value) {
  const auto* element = currentElement(id);
  if (!editor_.state().isEditing() || !element || pageValueOf(*element) != kind) return;
  logger_.info("The value of cell " + id.toDecimal() + " goes to its data view");
  BoundWrite then;
  if (kind == PageValue::date)
    then.written = [this, id](std::optional<persistence::DynamicValue>) { editor_.add<PersistDataBoundCellPointer>(id); };
  else
    then.written = [this, id](std::optional<persistence::DynamicValue>) {
      if (contains(order_, id)) placeElement(id);
    };
  then.refused = [this, id, kind] {
    if (kind == PageValue::checkbox) {
      dropCheckView(id);
    } else {
      if (valueFor_ != id) return;
      dropValueView();
    }
    if (contains(order_, id)) placeElement(id);
  };
  writeBoundValue(editor_, *this, alive_, static_cast<const CellElement&>(*element), std::move(value), std::move(then));
}

// A select's text follows its choice, and the editor keeps what it held before for the undo.
void ScrollableArea::storePageOptions(Tsid id, std::vector<persistence::data_sources::MultipleOptionEntry> chosen) {
  const auto* element = currentElement(id);
  if (!editor_.state().isEditing() || !model_ || !element || pageValueOf(*element) != PageValue::select) return;
  const auto& cell = static_cast<const CellElement&>(*element);
  auto before = boundHeldOptions(cell, boundSelectOptions(cell, *model_));
  auto [value, text] = chosenOptionsValue(cell.type, chosen);
  BoundWrite then;
  then.written = [this, id, before = std::move(before), text = std::move(text)](std::optional<persistence::DynamicValue>) {
    const auto* current = currentElement(id);
    if (!current) return;
    FormattingChange change;
    change.elementId = id;
    change.quillController = current->configs.replaceAllTextInController(text).quillController;
    change.valueWrittenToDataView = true;
    change.oldSelectValues = before;
    editor_.add<UpdateFormattingConfigs>(std::move(change));
    editor_.add<PersistDataBoundCellPointer>(id);
  };
  then.refused = [this, id] {
    if (valueFor_ != id) return;
    dropValueView();
    if (contains(order_, id)) placeElement(id);
  };
  writeBoundValue(editor_, *this, alive_, cell, std::move(value), std::move(then));
}

// A new result is drawn again with the rules it meets, once the view that reported it has been built.
void ScrollableArea::noteFormulaResult(Tsid id, std::optional<ConditionalFormattingValueSource> result) {
  auto known = formulaResults_.find(id);
  if (result ? known != formulaResults_.end() && known->second == *result : known == formulaResults_.end()) return;
  if (result) formulaResults_[id] = *result;
  else formulaResults_.erase(id);
  auto alive = std::weak_ptr<bool>(alive_);
  Glib::signal_idle().connect_once([this, alive, id] {
    if (alive.lock() && model_ && contains(order_, id)) placeElement(id);
  });
}

void ScrollableArea::configureChart(Tsid id) {
  if (!model_ || locked_ || !menus_) return;
  auto found = chartViews_.find(id);
  if (found == chartViews_.end() || !found->second->get_parent()) return;
  menus_->configureChart(id, *found->second);
}

CellChartWidget* ScrollableArea::chartView(Tsid id) const {
  auto found = chartViews_.find(id);
  return found != chartViews_.end() && found->second->get_parent() ? found->second.get() : nullptr;
}

bool ScrollableArea::ptShown() const { return editor_.locale() && editor_.locale()->languageCode == "pt"; }

// A bound cell of a template whose column, table or relation is gone shows the theme's error colour in place of its
// own background (and of a rule's): the template must be mended before instances are made from it.
GeneralConfigs ScrollableArea::frameLook(const TemplateElement& element) {
  GeneralConfigs look = cellLook(element);
  if (element.kind() != ElementKind::cell || !model_ ||
      model_->templateDocument.artifactType == FreeDocumentArtifactType::instance)
    return look;
  const auto& cell = static_cast<const CellElement&>(element);
  const auto reason = cell.readOnlyReason;
  if (cell.dataViewDetails && (reason == ReadOnlyReason::missingColumn || reason == ReadOnlyReason::missingTable ||
                               reason == ReadOnlyReason::missingRelation))
    look.backgroundColor = core::mainTheme().colorScheme.error;
  return look;
}

GeneralConfigs ScrollableArea::cellLook(const TemplateElement& element) {
  if (element.kind() != ElementKind::cell) return element.configs;
  const auto& cell = static_cast<const CellElement&>(element);
  auto rules = ConditionalFormattingRuleSet::fromMetadata(cell.metadata, cell.id.toString());
  if (!rules) {
    cellRules_.erase(cell.id);
    return cell.configs;
  }
  auto& slot = cellRules_[cell.id];
  if (!slot) slot = std::make_unique<CellRules>();
  // A bound cell is cached by its column, any other by itself.
  const std::string key = cell.dataViewDetails ? cell.dataViewDetails->dataViewColumnId.toString() : cell.id.toString();
  // A formula cell's rules read the result it shows, not the text it was made with; none apply before a result.
  std::optional<ConditionalFormattingValueSource> ruleSource = ConditionalFormattingValueSource::ofCell(cell);
  if (isReferenceCell(&cell) && referenceMetadataText(cell, "artifactType") == "formula") {
    auto shown = formulaResults_.find(cell.id);
    ruleSource = shown != formulaResults_.end() && cell.reference ? std::optional(shown->second) : std::nullopt;
  }
  std::optional<ConditionalFormattingEvaluation> evaluation;
  if (ruleSource) evaluation = editor_.conditionalFormattingEvaluator().evaluateCell(key, *rules, *ruleSource);
  std::optional<ConditionalFormattingFormat> format;
  if (evaluation && evaluation->matchedRule) format = evaluation->matchedRule->format;
  // A formula cell keeps the diagnostics of its latest evaluation; a new formula starts with none.
  const std::optional<Tsid> source =
      isFormulaCell(cell) && cell.reference ? std::optional<Tsid>(cell.reference->destinationArtifactCoordinateId)
                                            : std::nullopt;
  if (source != slot->formulaSource || (source && !slot->diagnostics)) {
    if (slot->diagnostics) slot->diagnostics->removeListener(slot->diagnosticsListener);
    slot->diagnostics.reset();
    slot->formulaSource = source;
    if (source) {
      slot->diagnostics = std::make_shared<CfDiagnosticsList>();
      auto alive = std::weak_ptr<bool>(alive_);
      const Tsid id = cell.id;
      slot->diagnosticsListener = slot->diagnostics->addListener([this, alive, id] {
        if (!alive.lock()) return;
        auto view = elementViews_.find(id);
        auto rules = cellRules_.find(id);
        if (view == elementViews_.end() || rules == cellRules_.end() || !rules->second->diagnostics) return;
        view->second->showDiagnostics(cfDiagnosticsText(rules->second->diagnostics->value(), ptShown()));
        if (contains(order_, id)) placeElement(id);
      });
    }
  }
  if (slot->diagnostics && evaluation) cfPublishDiagnosticsAfterFrame(slot->diagnostics, evaluation->diagnostics);
  slot->shown = applyConditionalFormattingToConfigs(cell.configs, format);
  return *slot->shown;
}

namespace {
// A one-line note a table's place shows beside its rows, in the colours given.
std::unique_ptr<Gtk::Label> tableNoteLabel(const std::string& name, const std::string& colours) {
  auto label = std::make_unique<Gtk::Label>();
  label->set_name(name);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_xalign(0.5);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("label { " + colours + " padding: 0 6px; font-size: 12px; font-weight: 500; }");
  label->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return label;
}

void dropNote(std::map<Tsid, std::unique_ptr<Gtk::Label>>& notes, Tsid id) {
  auto note = notes.find(id);
  if (note == notes.end()) return;
  if (auto* parent = note->second->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*note->second);
  notes.erase(note);
}
}  // namespace

void ScrollableArea::dropLeftOutNote(Tsid id) { dropNote(leftOutNotes_, id); }

// Drawn on the page itself, among its elements, so a print of the page carries it too.
void ScrollableArea::placeLeftOutNote(Tsid id, const TemplateElement& element, Gtk::Container* parent, bool floating) {
  const auto page = static_cast<std::size_t>(element.pageIndex);
  const auto extents = localExtents();
  auto view = tableViews_.find(id);
  TableView* table = view != tableViews_.end() ? view->second.get() : nullptr;
  auto frameFound = elementViews_.find(id);
  ElementView* frame = frameFound != elementViews_.end() ? frameFound->second.get() : nullptr;
  auto cut = [&](std::optional<int> height) {
    if (table) table->drawOnlyAbove(height);
    if (frame) frame->drawOnlyAbove(height);
  };
  if (floating || page >= extents.size()) {
    // Carried by the pointer, off its page: drawn whole.
    cut(std::nullopt);
    dropLeftOutNote(id);
    return;
  }
  const PageExtent sheet = extents[page];
  const bool placeholders = model_ && model_->templateDocument.artifactType != FreeDocumentArtifactType::instance;
  const RowsOnPage rows = rowsOnPage(static_cast<const TableElement&>(element), sheet.height, placeholders);
  // The window shows what a print of the page shows: no row below the sheet's foot or under the note. The line under
  // the last row drawn lies on the next row's first pixel, and is kept.
  cut(rows.drawnBottom
          ? std::optional<int>(static_cast<int>(std::lround(*rows.drawnBottom - element.rect.top)) + 1)
          : std::nullopt);
  if (rows.leftOut() == 0) {
    dropLeftOutNote(id);
    return;
  }
  auto& slot = leftOutNotes_[id];
  if (!slot)
    slot = tableNoteLabel("dm_table_rows_left_out:" + id.toDecimal(),
                          "background-color: #FFF4E5; color: #8A4B00; border: 1px solid #E0A04A;");
  slot->set_text(leftOutNoteText(rows, ptShown()));
  const double left = std::clamp(element.rect.left, 0.0, std::max(0.0, sheet.width - 40));
  const double width = std::clamp(element.rect.width(), 40.0, std::max(40.0, sheet.width - left));
  slot->set_size_request(static_cast<int>(std::lround(width)), static_cast<int>(kLeftOutNoteHeight));
  putAt(*slot, parent, static_cast<int>(std::lround(left)), static_cast<int>(std::lround(rows.noteTop)));
}

void ScrollableArea::dropDeletedTableNote(Tsid id) { dropNote(deletedTableNotes_, id); }

const Gtk::Label* ScrollableArea::deletedTableNote(Tsid id) const {
  auto note = deletedTableNotes_.find(id);
  return note != deletedTableNotes_.end() && note->second->get_parent() ? note->second.get() : nullptr;
}

// A bound table whose table was deleted says so beside its rows, not over them: they stay readable on the colour
// of what is missing.
void ScrollableArea::placeDeletedTableNote(Tsid id, const TemplateElement& element, Gtk::Container* parent,
                                           bool floating) {
  const auto& table = static_cast<const TableElement&>(element);
  const auto page = static_cast<std::size_t>(element.pageIndex);
  const auto extents = localExtents();
  if (floating || page >= extents.size() || !table.dmDataViewId() ||
      table.readOnlyReason != ReadOnlyReason::missingTable) {
    dropDeletedTableNote(id);
    return;
  }
  const PageExtent sheet = extents[page];
  const bool placeholders = model_ && model_->templateDocument.artifactType != FreeDocumentArtifactType::instance;
  const Rect place = deletedTableNotePlace(table.rect, sheet, rowsOnPage(table, sheet.height, placeholders));
  auto& slot = deletedTableNotes_[id];
  if (!slot)
    slot = tableNoteLabel("dm_table_missing_note:" + id.toDecimal(),
                          "background-color: #FFFFFF; color: #BA1A1A; border: 1px solid #BA1A1A;");
  const std::string text =
      ptShown() ? "A tabela foi eliminada do modelo de dados." : "The table has been deleted from the data model.";
  slot->set_text(text);
  slot->set_tooltip_text(text);
  slot->set_size_request(static_cast<int>(std::lround(place.width())), static_cast<int>(std::lround(place.height())));
  putAt(*slot, parent, static_cast<int>(std::lround(place.left)), static_cast<int>(std::lround(place.top)));
}

void ScrollableArea::placeReadWarning(Tsid id, const TemplateElement& element, Gtk::Container* parent, int x, int y,
                                      int width) {
  auto rules = cellRules_.find(id);
  if (rules == cellRules_.end()) return;
  auto& slot = *rules->second;
  const auto* cell = element.kind() == ElementKind::cell ? static_cast<const CellElement*>(&element) : nullptr;
  const auto set = cell ? ConditionalFormattingRuleSet::fromMetadata(cell->metadata, id.toString()) : std::nullopt;
  if (!set || set->droppedEntries.empty()) {
    if (slot.warning)
      if (auto* old = slot.warning->get_parent()) static_cast<Gtk::Container*>(old)->remove(*slot.warning);
    slot.warning.reset();
    return;
  }
  if (!slot.warning) {
    slot.warning = std::make_unique<Gtk::Box>();
    Gtk::Widget* badge = nullptr;
    if (auto* locator = editor_.locator()) {
      badge = conditionalFormattingReadWarning(cfExportLocatorOf(*locator), id, ptShown());
    } else {
      badge = Gtk::manage(new ConditionalFormattingWarningBadge(
          ptShown() ? "Algumas regras de formatação condicional não puderam ser lidas e não são aplicadas."
                    : "Some conditional formatting rules could not be read and are not applied."));
      badge->set_name("cf_parse_warning_" + id.toString());
    }
    slot.warning->pack_start(*badge, Gtk::PACK_SHRINK);
    slot.warning->show_all();
  }
  // The badge (18 wide) in the cell's top-right corner, 4 in from the top and the right edge.
  constexpr int kBadge = 18, kInside = 4;
  const int bx = x + std::max(0, width - kBadge - kInside), by = y + kInside;
  putAt(*slot.warning, parent, bx, by);
}

Gtk::Widget* ScrollableArea::diagnosticsMarkerOf(Tsid id) const {
  auto rules = cellRules_.find(id);
  if (rules == cellRules_.end() || !rules->second->marker || !rules->second->marker->get_parent()) return nullptr;
  for (auto* child : rules->second->marker->get_children())
    if (dynamic_cast<CellTooltipIcon*>(child)) return child;
  for (auto* child : rules->second->marker->get_children())
    if (auto* holder = dynamic_cast<Gtk::Container*>(child))
      for (auto* inner : holder->get_children())
        if (dynamic_cast<CellTooltipIcon*>(inner)) return inner;
  return nullptr;
}

// A formula cell whose rules could not be applied carries the round icon at its right edge, vertically centred,
// its tooltip saying why. It is built through the export's flag, so that it never reaches a PDF.
void ScrollableArea::placeDiagnosticsMarker(Tsid id, const TemplateElement& element, Gtk::Container* parent, int x,
                                            int y, int width, int height) {
  // A column label whose column is gone says so in the same place, with or without rules, and also in an export.
  const auto* label = element.kind() == ElementKind::cell ? static_cast<const CellElement*>(&element) : nullptr;
  const bool columnGone = label && label->dataViewDetails && label->dataViewDetails->isHeader &&
                          label->readOnlyReason == ReadOnlyReason::missingColumn;
  auto rules = cellRules_.find(id);
  if (rules == cellRules_.end()) {
    if (!columnGone) return;
    rules = cellRules_.emplace(id, std::make_unique<CellRules>()).first;
  }
  auto& slot = *rules->second;
  const bool listed = slot.diagnostics && !slot.diagnostics->value().empty();
  std::string text = listed ? cfDiagnosticsText(slot.diagnostics->value(), ptShown()) : std::string();
  std::string exportText;
  if (columnGone) {
    const std::vector<CfDiagnostic> none;
    text = diagnosticsTooltip(true, listed ? slot.diagnostics->value() : none, ptShown());
    exportText = diagnosticsTooltip(true, none, ptShown());
  }
  if (text.empty() || element.kind() != ElementKind::cell) {
    if (slot.marker)
      if (auto* old = slot.marker->get_parent()) static_cast<Gtk::Container*>(old)->remove(*slot.marker);
    slot.marker.reset();
    slot.markerText.clear();
    return;
  }
  if (!slot.marker || slot.markerText != text) {
    if (slot.marker)
      if (auto* old = slot.marker->get_parent()) static_cast<Gtk::Container*>(old)->remove(*slot.marker);
    slot.marker = std::make_unique<Gtk::Box>();
    slot.markerText = text;
    const auto& cell = static_cast<const CellElement&>(element);
    const std::optional<Color> background = slot.shown ? slot.shown->backgroundColor : cell.configs.backgroundColor;
    TooltipColours colours = tooltipColours(
        background,
        model_ && model_->templateDocument.artifactType != FreeDocumentArtifactType::instance &&
            cell.readOnlyReason == ReadOnlyReason::missingColumn,
        core::mainTheme().colorScheme);
    colours.warningIcon = true;
    auto build = [text, exportText, colours, id](bool exporting) -> Gtk::Widget* {
      const std::string& shown = exporting ? exportText : text;
      if (shown.empty()) return nullptr;
      auto* icon = Gtk::manage(new CellTooltipIcon());
      icon->configure(diagnosticsTooltipMarkup(shown, core::mainTheme().colorScheme), colours, 0);
      icon->set_name("dm_cell_tooltip:" + id.toDecimal());
      return icon;
    };
    Gtk::Widget* layer = editor_.locator() ? buildExportAware(cfExportLocatorOf(*editor_.locator()), build) : build(false);
    if (layer) slot.marker->pack_start(*layer, Gtk::PACK_SHRINK);
    slot.marker->show_all();
  }
  constexpr int kRightSpace = 4;
  const int mx = x + std::max(0, width - CellTooltipIcon::kSize - kRightSpace);
  const int my = y + std::max(0, (height - CellTooltipIcon::kSize) / 2);
  putAt(*slot.marker, parent, mx, my);
}

// Over an element the pointer shows that it is taken and moved; elsewhere on the canvas the usual pointer.
void ScrollableArea::showMoveCursor(bool over) {
  if (over == moveCursorShown_) return;
  auto window = layout_.get_bin_window();
  if (!window) return;
  moveCursorShown_ = over;
  window->set_cursor(over ? Gdk::Cursor::create(get_display(), "move") : Glib::RefPtr<Gdk::Cursor>());
}

void ScrollableArea::recolourCells() {
  std::vector<Tsid> ids;
  for (const auto& [id, rules] : cellRules_) ids.push_back(id);
  for (Tsid id : ids)
    if (contains(order_, id)) placeElement(id);
}

std::optional<GeneralConfigs> ScrollableArea::shownConfigsOf(Tsid id) const {
  auto view = elementViews_.find(id);
  if (view == elementViews_.end() || !view->second->get_parent()) return std::nullopt;
  return view->second->configs();
}

Gtk::Widget* ScrollableArea::readWarningOf(Tsid id) const {
  auto rules = cellRules_.find(id);
  if (rules == cellRules_.end() || !rules->second->warning || !rules->second->warning->get_parent()) return nullptr;
  return rules->second->warning.get();
}

double ScrollableArea::insetFor(double width) const {
  return std::max(kCanvasMargin, (width + reserved_ - widestPage(localExtents())) / 2);
}

void ScrollableArea::setReservedWidth(double width) {
  // Set as the panel is packed, before the area's next allocation, which then finds the inset it had.
  reserved_ = std::max(0.0, width);
}

void ScrollableArea::commitTyping() {
  const auto& state = editor_.state();
  if (!state.isEditing()) return;
  if (textBox_) {
    if (const auto* element = state.model().topLevelElements.find(textBox_->element()); element && element->ptr)
      textBox_->commit(element->ptr->configs.quillController);
  }
  for (auto& [id, view] : tableViews_)
    if (view) view->commitTyping();
}

void ScrollableArea::syncTextBox(const TemplateFormatState& state) {
  // A document the user may only read opens no text for typing.
  const auto typed = options_.textController && !editor_.readOnly() ? typedElementOf(state) : std::nullopt;
  if (textBox_ && textBox_->element() != typed) {
    // Leaving the box stores it before the shared controller takes another element's text.
    // An element that left the document takes nothing more: its box closes without writing.
    const auto* element = state.isEditing() ? state.model().topLevelElements.find(textBox_->element()) : nullptr;
    if (element && element->ptr && editor_.readOnly()) {
      // The edit right went while the box was open: what it holds cannot be stored, and the user hears of it.
      if (textBox_->holdsUnstoredTyping(element->ptr->configs.quillController)) editor_.add<TellTypingRefused>();
      textBox_->discard();
    } else if (element && element->ptr) {
      textBox_->commit(element->ptr->configs.quillController);
    } else {
      textBox_->discard();
    }
    auto box = std::move(textBox_);
    if (auto* parent = box->get_parent()) static_cast<Gtk::Container*>(parent)->remove(*box);
    if (auto found = elementViews_.find(box->element()); found != elementViews_.end()) found->second->queue_draw();
    box.reset();
    if (state.isEditing()) layout_.grab_focus();
  }
  const auto picked = options_.textController ? pickedElementOf(state) : std::nullopt;
  if (picked != pickerFor_) {
    closePicker();
    pickerFor_ = picked;
    if (picked) {
      // After the canvas placed the cell's view, which the calendar points at.
      auto alive = std::weak_ptr<bool>(alive_);
      Glib::signal_idle().connect_once([this, alive, id = *picked] {
        if (alive.lock() && pickerFor_ == id) openPicker(id);
      });
    }
  }
  if (typed && !textBox_) {
    auto alive = std::weak_ptr<bool>(alive_);
    textBox_ = std::make_unique<TextBoxView>(options_.textController, *typed, [this, alive](Tsid id, std::string text) {
      if (!alive.lock()) return;
      FormattingChange change;
      change.elementId = id;
      change.quillController = std::move(text);
      editor_.add<UpdateFormattingConfigs>(std::move(change));
    });
    textBox_->setLocale(editor_.locale());
  }
}

void ScrollableArea::openPicker(Tsid id) {
  if (picker_) return;
  auto* host = platform::ui::OverlayHost::of(*this);
  const auto* element = currentElement(id);
  auto view = elementViews_.find(id);
  if (!host || !element || element->kind() != ElementKind::cell || view == elementViews_.end() ||
      !view->second->get_parent())
    return;
  const auto& cell = static_cast<const CellElement&>(*element);
  const bool withTime = cell.type == CellType::dateTime;
  core::DateTimePickerOptions options;
  options.withTime = withTime;
  if (auto initial = pickedValueOf(cell.configs.quillController, withTime))
    options.initial = core::toLocalDateTime(*initial);
  auto alive = std::weak_ptr<bool>(alive_);
  // Each pick replaces the cell's text, keeping its style.
  options.onChanged = [this, alive, id, withTime](core::DateTime picked) {
    if (!alive.lock()) return;
    const auto* current = currentElement(id);
    if (!current) return;
    FormattingChange change;
    change.elementId = id;
    change.quillController =
        current->configs.replaceAllTextInController(pickedText(core::pickedDateTimeOf(picked), withTime))
            .quillController;
    editor_.add<UpdateFormattingConfigs>(std::move(change));
  };
  picker_ = Gtk::manage(new core::DateTimePicker(std::move(options)));
  pickerPopover_ = host->showPopup(*view->second, picker_, std::nullopt, Gtk::POS_BOTTOM, [this, alive, mine = picker_] {
    if (!alive.lock() || picker_ != mine) return;
    picker_ = nullptr;
    pickerPopover_ = nullptr;
  });
}

void ScrollableArea::closePicker() {
  if (pickerPopover_) pickerPopover_->popdown();
  picker_ = nullptr;
  pickerPopover_ = nullptr;
}

void ScrollableArea::placeTextBox(Gtk::Container* parent, Point origin, PageExtent body, const TemplateElement& element) {
  TextBoxView& box = *textBox_;
  if (element.kind() == ElementKind::cell) box.showCell(static_cast<const CellElement&>(element), locked_);
  box.set_size_request(static_cast<int>(std::lround(body.width)), static_cast<int>(std::lround(body.height)));
  const int x = static_cast<int>(std::lround(origin.x)), y = static_cast<int>(std::lround(origin.y));
  putAt(box, parent, x, y);
}

void ScrollableArea::queueRedraw() {
  if (updatePending_) return;
  updatePending_ = true;
  if (updateTimer_) clock_->removeTimeout(*updateTimer_);
  auto alive = std::weak_ptr<bool>(alive_);
  updateTimer_ = clock_->addTimeout(16, [this, alive] {
    if (!alive.lock()) return;
    updateTimer_.reset();
    if (!updatePending_) return;
    redrawNow();
  });
}

void ScrollableArea::redrawNow() {
  if (updateTimer_) clock_->removeTimeout(*updateTimer_);
  updateTimer_.reset();
  updatePending_ = false;
  if (keepingPages_)
    for (const Rect& r : carriedPlaces()) carriedPlaces_.push_back(r);
  if (draggingId_) placeElement(*draggingId_);
  for (Tsid id : multiDragIds_) placeElement(id);
  if (drag_.isResizing)
    for (Tsid id : selected_) placeElement(id);
  queueOverlayDraw();
}

std::optional<Rect> ScrollableArea::contentRectOf(Tsid id) const {
  auto surface = surfaceRectOf(id);
  if (!surface) return std::nullopt;
  const PageExtent body = bodyExtent(*surface);
  return translated(contentOf(Rect::fromLTWH(surface->left, surface->top, body.width, body.height)),
                    Point{inset_ - kCanvasMargin, 0});
}

std::optional<Point> ScrollableArea::viewPositionOf(Tsid id) const {
  auto found = elementViews_.find(id);
  if (found == elementViews_.end()) return std::nullopt;
  Gtk::Widget* view = found->second.get();
  auto position = [](const Gtk::Widget* parent, const Gtk::Widget* child) {
    gint x = 0, y = 0;
    gtk_container_child_get(GTK_CONTAINER(const_cast<GtkWidget*>(parent->gobj())),
                            const_cast<GtkWidget*>(child->gobj()), "x", &x, "y", &y, nullptr);
    return Point{static_cast<double>(x), static_cast<double>(y)};
  };
  const Gtk::Widget* parent = view->get_parent();
  if (!parent) return std::nullopt;
  if (auto carried = carriedAt_.find(view); parent == &layout_ && carried != carriedAt_.end())
    return Point{static_cast<double>(carried->second.first), static_cast<double>(carried->second.second)};
  if (parent == &layout_) return position(&layout_, view);
  for (const auto& page : pageViews_) {
    if (parent == &page->elements()) return position(&layout_, page.get()) + position(&page->elements(), view);
  }
  return std::nullopt;
}

std::optional<Rect> ScrollableArea::sheetOf(int pageIndex) const {
  const auto sheets = sheetRects(localExtents(), grid());
  if (pageIndex < 0 || pageIndex >= static_cast<int>(sheets.size())) return std::nullopt;
  return translated(contentOf(sheets[static_cast<std::size_t>(pageIndex)]), Point{inset_ - kCanvasMargin, 0});
}

std::optional<Rect> ScrollableArea::selectionBox() const {
  if (selected_.size() < 2) return std::nullopt;
  auto box = SelectionDragUtils::calculateBoundingRect(surfaceBoxes(), selected_);
  if (!box) return std::nullopt;
  return translated(contentOf(*box), Point{inset_ - kCanvasMargin, 0});
}

std::optional<double> ScrollableArea::hLine() const {
  return selected_.size() > 1 ? drag_.hLine() : guidelines_.hLine;
}
std::optional<double> ScrollableArea::vLine() const {
  return selected_.size() > 1 ? drag_.vLine() : guidelines_.vLine;
}

std::optional<Point> ScrollableArea::visibleCenter() const {
  auto h = const_cast<ScrollableArea*>(this)->get_hadjustment();
  auto v = const_cast<ScrollableArea*>(this)->get_vadjustment();
  if (!h || !v || get_allocated_width() <= 1) return std::nullopt;
  return Point{h->get_value() + h->get_page_size() / 2 - (inset_ - kCanvasMargin),
               v->get_value() + v->get_page_size() / 2};
}

// ---- drawing ----

bool ScrollableArea::drawShadows(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto bin = layout_.get_bin_window();
  if (!bin || !gtk_cairo_should_draw_window(cr->cobj(), bin->gobj())) return false;
  cr->save();
  for (auto& page : pageViews_) page->screenFrame(true);
  gtk_cairo_transform_to_window(cr->cobj(), GTK_WIDGET(layout_.gobj()), bin->gobj());
  cr->translate(inset_ - kCanvasMargin, 0);
  // A soft shadow: a few widening translucent outlines behind each sheet. Where the frame draws only inside a
  // sheet (away from its rounded corners), the sheet covers them all.
  // Judged per rectangle of what is drawn: a moved box's places inside a sheet and a guideline's strip across it
  // reach the band around the sheet only where the strip crosses it, not as the box around them all would.
  const std::vector<Rect> areas = clipOf(cr->cobj());
  for (const Rect& surface : sheetRects(localExtents(), grid())) {
    const Rect sheet = contentOf(surface);
    const bool reached = std::any_of(areas.begin(), areas.end(), [&sheet](const Rect& a) {
      const double x1 = a.left, y1 = a.top, x2 = a.right, y2 = a.bottom;
      if (x1 >= sheet.left + 9 && y1 >= sheet.top + 9 && x2 <= sheet.right - 9 && y2 <= sheet.bottom - 9) return false;
      return !(x2 < sheet.left - 6 || x1 > sheet.right + 6 || y2 < sheet.top - 4 || y1 > sheet.bottom + 8);
    });
    if (!reached) continue;
    paintSheetShadow(cr->cobj(), sheet);
  }
  cr->restore();
  return false;
}

bool ScrollableArea::drawOverlays(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto bin = layout_.get_bin_window();
  if (!bin || !gtk_cairo_should_draw_window(cr->cobj(), bin->gobj())) return false;
  cr->save();
  gtk_cairo_transform_to_window(cr->cobj(), GTK_WIDGET(layout_.gobj()), bin->gobj());
  paintedOverlays_ = overlays(cr);
  cr->restore();
  carriedPlaces_.clear();
  for (auto& page : pageViews_) page->screenFrame(false);
  return false;
}

namespace {
constexpr const char* kCanvasKey = "veltra-working-area";
}

std::size_t ScrollableArea::keptViewDrawings() const {
  std::size_t n = 0;
  for (const auto& page : pageViews_) n += page->layer().keptDrawings();
  return n;
}

// Where the views a gesture carries above the pages are now (the layout's window), with what goes with them.
std::vector<Rect> ScrollableArea::carriedPlaces() const {
  std::vector<Rect> places;
  auto note = [&](const Gtk::Widget* widget) {
    if (!widget || widget->get_parent() != &layout_ || !widget->get_visible()) return;
    GtkAllocation c;
    gtk_widget_get_clip(GTK_WIDGET(const_cast<Gtk::Widget*>(widget)->gobj()), &c);
    places.push_back(Rect::fromLTWH(c.x, c.y, c.width, c.height));
  };
  auto carry = [&](Tsid id) {
    if (auto it = elementViews_.find(id); it != elementViews_.end()) note(it->second.get());
    if (auto it = tableViews_.find(id); it != tableViews_.end()) note(it->second.get());
    if (auto it = chartViews_.find(id); it != chartViews_.end()) note(it->second.get());
    if (auto it = referenceViews_.find(id); it != referenceViews_.end()) note(it->second.get());
    if (auto it = checkViews_.find(id); it != checkViews_.end()) note(it->second.get());
    if (auto it = cellRules_.find(id); it != cellRules_.end()) {
      note(it->second->warning.get());
      note(it->second->marker.get());
    }
    if (textBox_ && textBox_->element() == id) note(textBox_.get());
  };
  if (draggingId_) carry(*draggingId_);
  for (Tsid id : multiDragIds_) carry(id);
  return places;
}

void ScrollableArea::keepPages(bool on) {
  if (on == keepingPages_) return;
  auto bin = layout_.get_bin_window();
  if (on && (!bin || !layout_.get_realized())) return;
  keepingPages_ = on;
  carriedPlaces_.clear();
  if (bin) {
    g_object_set_data(G_OBJECT(bin->gobj()), kCanvasKey, on ? this : nullptr);
    gdk_window_set_invalidate_handler(bin->gobj(), on ? &ScrollableArea::layoutInvalidated : nullptr);
  }
  for (auto& page : pageViews_) page->keep(on);
}

// Anything asking for part of the layout's window to be drawn again, other than the gesture's own overlays and
// carried views, may have changed a page's view there: the pages draw it again into what they keep.
void ScrollableArea::layoutInvalidated(GdkWindow* window, cairo_region_t* region) {
  auto* self = static_cast<ScrollableArea*>(g_object_get_data(G_OBJECT(window), kCanvasKey));
  if (!self || !self->keepingPages_ || self->ownInvalidation_ || !region) return;
  cairo_region_t* rest = cairo_region_copy(region);
  auto subtract = [rest](const Rect& r) {
    const int left = static_cast<int>(std::floor(r.left)), top = static_cast<int>(std::floor(r.top));
    const cairo_rectangle_int_t area{left, top, static_cast<int>(std::ceil(r.right)) - left,
                                     static_cast<int>(std::ceil(r.bottom)) - top};
    cairo_region_subtract_rectangle(rest, &area);
  };
  for (const Rect& r : self->carriedPlaces_) subtract(r);
  for (const Rect& r : self->carriedPlaces()) subtract(r);
  const bool carried = cairo_region_is_empty(rest);
  cairo_region_destroy(rest);
  if (carried) return;
  for (auto& page : self->pageViews_) page->layer().staleAt(region);
}

// The redraw of a gesture's step: the views it moved invalidate their old and new places themselves; the overlays
// that changed are invalidated where they were drawn and where they will be, not the whole canvas, whose every
// element would be drawn again on each pointer move.
void ScrollableArea::queueOverlayDraw() {
  auto bin = layout_.get_bin_window();
  if (!bin || !layout_.get_realized()) {
    layout_.queue_draw();
    return;
  }
  auto invalidate = [&bin](const Rect& r) {
    const int left = static_cast<int>(std::floor(r.left)) - 1, top = static_cast<int>(std::floor(r.top)) - 1;
    const Gdk::Rectangle area(left, top, static_cast<int>(std::ceil(r.right)) + 2 - left,
                              static_cast<int>(std::ceil(r.bottom)) + 2 - top);
    bin->invalidate_rect(area, true);
  };
  // A piece that stays where it was drawn (a guideline the pointer has not left) needs no new drawing.
  const std::vector<Rect> next = overlays({});
  auto among = [](const std::vector<Rect>& rects, const Rect& r) {
    return std::find(rects.begin(), rects.end(), r) != rects.end();
  };
  ownInvalidation_ = true;
  for (const Rect& r : paintedOverlays_)
    if (!among(next, r)) invalidate(r);
  for (const Rect& r : next)
    if (!among(paintedOverlays_, r)) invalidate(r);
  ownInvalidation_ = false;
}

// What the overlays cover, in the layout's own window, and, given a context already in that window, drawn there.
std::vector<Rect> ScrollableArea::overlays(const Cairo::RefPtr<Cairo::Context>& cr) const {
  std::vector<Rect> covered;
  const bool draw = static_cast<bool>(cr);
  auto cover = [&covered](double x, double y, double w, double h, double outset) {
    covered.push_back(Rect::fromLTWH(x - outset, y - outset, w + 2 * outset, h + 2 * outset));
  };
  // Everything below in canvas coordinates.
  const double shift = inset_ - kCanvasMargin;
  if (draw) cr->translate(shift, 0);

  if (highlighted_ && selected_.size() == 1) {
    cover(highlighted_->left, highlighted_->top, highlighted_->width(), highlighted_->height(), 1);
    if (draw) {
      setColor(cr, kPrimary, 0.2);
      cr->rectangle(highlighted_->left, highlighted_->top, highlighted_->width(), highlighted_->height());
      cr->fill_preserve();
      setColor(cr, kPrimary);
      cr->set_line_width(1);
      cr->stroke();
    }
  }
  if (selected_.size() == 1) {
    const auto* element = currentElement(selected_.front());
    if (auto surface = surfaceRectOf(selected_.front()); element && surface) {
      const double s = isTable(*element) && loneShiftedTable(*element) ? -kLoneTableShift : 0;
      const FrameExtras extras = frameExtrasOf(*element);
      const PageExtent frame = selectionFrameExtent(element->rect, extras);
      const Point origin = contentOf(Point{surface->left, surface->top}) + Point{s - kTableFrame, -kTableFrame};
      cover(origin.x + kTableFrame, origin.y + kTableFrame, frame.width - 2 * kTableFrame,
            frame.height - 2 * kTableFrame, 1);
      if (draw) {
        setColor(cr, kPrimary);
        cr->set_line_width(0.5);
        cr->rectangle(origin.x + kTableFrame, origin.y + kTableFrame, frame.width - 2 * kTableFrame,
                      frame.height - 2 * kTableFrame);
        cr->stroke();
      }
      if (!locked_) {
        for (Position corner : {Position::topLeft, Position::topRight, Position::bottomLeft, Position::bottomRight}) {
          const Rect target = translated(frameHandleRect(frame, corner), origin);
          const double cx = target.left + kFrameHandle / 2, cy = target.top + kFrameHandle / 2;
          cover(cx - 4, cy - 4, 8, 8, 1);
          if (!draw) continue;
          cr->rectangle(cx - 4, cy - 4, 8, 8);
          cr->set_source_rgb(1, 1, 1);
          cr->fill_preserve();
          setColor(cr, kPrimary);
          cr->set_line_width(1);
          cr->stroke();
        }
      }
    }
  }
  if (bandShown() && (drag_.selectionRect.width() >= 1 || drag_.selectionRect.height() >= 1)) {
    const Rect& band = drag_.selectionRect;
    cover(band.left, band.top, band.width(), band.height(), 1.5);
    if (draw) {
      cr->rectangle(band.left, band.top, band.width(), band.height());
      setColor(cr, kSelectionBlue, 0.05);
      cr->fill_preserve();
      setColor(cr, kSelectionBlue, 0.8);
      cr->set_line_width(2);
      cr->stroke();
    }
  }
  if (selected_.size() > 1) {
    if (auto surfaceBox = SelectionDragUtils::calculateBoundingRect(surfaceBoxes(), selected_)) {
      const Rect box = contentOf(*surfaceBox);
      const double w = std::max(kMinimumExtent, box.width()), h = std::max(kMinimumExtent, box.height());
      cover(box.left, box.top, w, h, 1.5);
      if (draw) {
        setColor(cr, kSelectionBlue);
        cr->set_line_width(2);
        cr->rectangle(box.left, box.top, w, h);
        cr->stroke();
      }
      if (!locked_) {
        for (Position corner : {Position::topLeft, Position::topRight, Position::bottomLeft, Position::bottomRight}) {
          const Rect target = multiHandleRect(box, corner);
          const double cx = target.left + kMultiHandle / 2, cy = target.top + kMultiHandle / 2;
          cover(cx - 6, cy - 6, 12, 12, 1.5);
          if (!draw) continue;
          cr->begin_new_sub_path();
          cr->arc(cx, cy, 6, 0, 2 * M_PI);
          setColor(cr, kSelectionBlue);
          cr->fill_preserve();
          cr->set_line_width(2);
          cr->stroke();
        }
      }
    }
  }
  const Point s = scroll();
  const double width = layout_.get_allocated_width() + s.x, height = layout_.get_allocated_height() + s.y;
  if (draw) {
    setColor(cr, kGuideline);
    cr->set_line_width(1);
  }
  if (auto v = vLine()) {
    const double x = *v + s.x + kCanvasMargin;
    const double bottom = std::max(height, static_cast<double>(layout_.get_height()));
    cover(x, 0, 0, bottom, 1);
    if (draw) {
      cr->move_to(x, 0);
      cr->line_to(x, bottom);
      cr->stroke();
    }
  }
  if (auto h = hLine()) {
    const double y = *h + s.y + kCanvasMargin;
    const double right = std::max(width, static_cast<double>(layout_.get_width()));
    cover(-shift, y, right + shift, 0, 1);
    if (draw) {
      cr->move_to(-shift, y);
      cr->line_to(right, y);
      cr->stroke();
    }
  }
  for (Rect& r : covered) r = translated(r, Point{shift, 0});
  return covered;
}

// ---- scrolling and pages ----

void ScrollableArea::autoScroll(Point viewport) {
  const PageExtent size{static_cast<double>(get_allocated_width()), static_cast<double>(get_allocated_height())};
  if (size.width <= 1 || !PageStateUtils::shouldTriggerAutoScroll(viewport, size)) return;
  const Point step = PageStateUtils::calculateAutoScrollDelta(viewport, size);
  auto move = [](const Glib::RefPtr<Gtk::Adjustment>& adjustment, double by) {
    if (!adjustment || by == 0) return;
    adjustment->set_value(std::clamp(adjustment->get_value() + by, adjustment->get_lower(),
                                     std::max(adjustment->get_lower(),
                                              adjustment->get_upper() - adjustment->get_page_size())));
  };
  move(get_hadjustment(), step.x);
  move(get_vadjustment(), step.y);
}

void ScrollableArea::checkPageCreation(const Rect& surface) {
  if (!model_) return;
  if (!PageStateUtils::shouldTriggerPageCreation(surface, pageSize(), localPortrait_, gridSpacing_, kCanvasMargin))
    return;
  const int index = PageStateUtils::calculatePageIndexForMixedOrientations(gridSpacing_, pageSize(), localPortrait_,
                                                                           surface.bottom, kCanvasMargin);
  if (index < static_cast<int>(localPortrait_.size())) return;
  // One page at a time, as a drop adds at most one.
  const auto& format = model_->templateDocument.format;
  addPagesLocally(localPortrait_, localPages_, static_cast<int>(localPortrait_.size()), pageSize(),
                  !format || formatDefaultPortrait(*format));
  relayout();
}

void ScrollableArea::scrollToPage(int pageIndex) {
  auto alive = std::weak_ptr<bool>(alive_);
  clock_->addPostFrameCallback([this, alive, pageIndex] {
    if (!alive.lock()) return;
    auto sheet = sheetOf(pageIndex);
    auto v = get_vadjustment();
    if (!sheet || !v) return;
    auto target = scrollToShowPage(sheet->top, sheet->height(), v->get_value(), v->get_page_size(),
                                   v->get_upper() - v->get_page_size());
    if (!target) return;
    if (pageScroll_) pageScroll_->stop();
    pageScroll_ = platform::ui::AnimationController::create(clock_, 300, platform::ui::curves::easeOut);
    const double from = v->get_value(), to = *target;
    pageScroll_->addListener([this, alive, from, to](double t) {
      if (alive.lock()) get_vadjustment()->set_value(platform::ui::lerp(from, to, t));
    });
    pageScroll_->forward();
  });
}

bool ScrollableArea::dropDataSource(const std::string& payload, Point viewportPosition) {
  const auto& state = editor_.state();
  if (!model_ || !state.isEditing() || state.locked() || state.layoutLocked() || editor_.readOnly()) return false;
  std::optional<Tsid> id;
  try {
    id = Tsid::fromDecimal(payload);
  } catch (const std::exception&) {
    id.reset();
  }
  const auto* source = id ? state.model().templateDocument.dmDataSources.find(*id) : nullptr;
  if (!source) {
    // Dragged from elsewhere, or a source removed while it was dragged: nothing is placed.
    logger_.warning("Refused a drop: it names no data source of the document");
    return false;
  }
  // Dropped on a sheet: the tables or cells the dialog makes start at the drop point of the stack.
  const Point surface = surfaceOf(contentPoint(viewportPosition.x, viewportPosition.y));
  if (!pageAt(surface, localExtents(), grid())) return false;
  DsDialogInputs inputs;
  inputs.documentCoordinateId = state.model().documentArtifactCoordinateId;
  inputs.dataSource = *source;
  inputs.position = Point{std::max(0.0, surface.x), std::max(0.0, surface.y)};
  if (options_.openDataSourceDialog) {
    options_.openDataSourceDialog(layout_, std::move(inputs));
    return true;
  }
  auto service = editor_.freeDocumentService();
  DsDialogServices services;
  services.dataSources = service ? service->dependencies().dataSources : nullptr;
  services.references = service ? service->dependencies().references : nullptr;
  services.formulas = editor_.formulaService();
  services.portuguese = ptShown();
  showDsDialog(layout_, editor_, std::move(inputs), std::move(services)).ignore();
  return true;
}

void ScrollableArea::highlightDropPage(std::optional<Point> viewportPosition) {
  std::optional<int> page;
  const auto& state = editor_.state();
  // Only a page that would take the drop is tinted.
  if (viewportPosition && model_ && state.isEditing() && !state.locked() && !state.layoutLocked() &&
      !editor_.readOnly())
    page = pageAt(surfaceOf(contentPoint(viewportPosition->x, viewportPosition->y)), localExtents(), grid());
  for (std::size_t i = 0; i < pageViews_.size(); ++i)
    pageViews_[i]->setDropHighlight(page && static_cast<std::size_t>(*page) == i);
}

std::optional<std::size_t> ScrollableArea::dropHighlightedPage() const {
  for (std::size_t i = 0; i < pageViews_.size(); ++i)
    if (pageViews_[i]->dropHighlighted()) return i;
  return std::nullopt;
}

void ScrollableArea::handleExternalDragUpdate(Point viewportPosition, PageExtent size) {
  if (get_allocated_width() <= 1 || !model_) return;
  const Point canvas = contentPoint(viewportPosition.x, viewportPosition.y);
  checkPageCreation(Rect::fromLTWH(canvas.x - kCanvasMargin, canvas.y - kCanvasMargin, size.width, size.height));
  autoScroll(viewportPosition);
}

// ---- gestures ----

void ScrollableArea::onDragBegin(double x, double y) {
  press_ = Press::none;
  moved_ = false;
  pressedId_.reset();
  pressedCorner_.reset();
  pressViewport_ = {x, y};
  pressContent_ = contentPoint(x, y);
  lastContent_ = pressContent_;
  if (pressOnTextBox(dragGesture_, textBox_.get()) || pressOnTextBox(dragGesture_, valueView_.get())) return;
  layout_.grab_focus();
  if (!model_) return;
  const Point p = pressContent_;
  if (selected_.size() > 1) {
    if (auto surfaceBox = SelectionDragUtils::calculateBoundingRect(surfaceBoxes(), selected_)) {
      const Rect box = contentOf(*surfaceBox);
      if (!locked_) {
        if (auto corner = multiHandleAt(p, box)) {
          press_ = Press::multiHandle;
          pressedCorner_ = corner;
          return;
        }
      }
      const Rect border = Rect::fromLTWH(box.left, box.top, std::max(kMinimumExtent, box.width()),
                                         std::max(kMinimumExtent, box.height()));
      if (containsPoint(border, p)) {
        press_ = Press::border;
        drag_.borderTapPosition = p - Point{border.left, border.top};
        drag_.borderDragged = false;
        return;
      }
    }
  }
  if (selected_.size() == 1 && !locked_) {
    const auto* element = currentElement(selected_.front());
    if (auto surface = surfaceRectOf(selected_.front()); element && surface) {
      const double s = isTable(*element) && loneShiftedTable(*element) ? -kLoneTableShift : 0;
      const FrameExtras extras = frameExtrasOf(*element);
      const PageExtent frame = selectionFrameExtent(element->rect, extras);
      const Point origin = contentOf(Point{surface->left, surface->top}) + Point{s - kTableFrame, -kTableFrame};
      for (Position corner : {Position::topLeft, Position::topRight, Position::bottomLeft, Position::bottomRight}) {
        if (containsPoint(translated(frameHandleRect(frame, corner), origin), p)) {
          press_ = Press::frameHandle;
          pressedId_ = element->id;
          pressedCorner_ = corner;
          return;
        }
      }
    }
  }
  if (auto id = elementAt(p, surfaceBoxes())) {
    press_ = Press::element;
    pressedId_ = id;
    return;
  }
  // A table's view reaches a frame's width past its rect on every side: a press there is the table's too.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const auto* element = currentElement(*it);
    const auto surface = surfaceRectOf(*it);
    if (!element || !surface || !isTable(*element)) continue;
    const PageExtent body = bodyExtent(*surface);
    const Point origin = contentOf(Point{surface->left, surface->top}) - Point{kTableFrame, kTableFrame};
    if (containsPoint(Rect::fromLTWH(origin.x, origin.y, body.width + 2 * kTableFrame, body.height + 2 * kTableFrame), p)) {
      press_ = Press::element;
      pressedId_ = *it;
      return;
    }
  }
  // The band is for mouse presses only.
  auto sequence = dragGesture_->get_current_sequence();
  const GdkEvent* event = dragGesture_->get_last_event(sequence);
  GdkDevice* device = event ? gdk_event_get_source_device(event) : nullptr;
  if (device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHSCREEN) return;
  press_ = Press::band;
}

void ScrollableArea::onDragUpdate(double dx, double dy) {
  if (press_ == Press::none || !model_) return;
  const Point viewport = pressViewport_ + Point{dx, dy};
  if (!moved_) {
    if (std::hypot(dx, dy) < 1) return;
    moved_ = true;
    switch (press_) {
      case Press::element:
      case Press::frameHandle:
        if (locked_ && press_ == Press::element) {
          press_ = Press::none;
          return;
        }
        beginMove(pressContent_);
        if (draggingId_) keepPages(true);
        break;
      case Press::border:
        if (locked_) {
          press_ = Press::none;
          return;
        }
        drag_.borderDragged = true;
        drag_.startMultiElementDrag(pressContent_);
        multiDragIds_ = selected_;
        drag_.initialRects = surfaceRects(selected_);
        redrawNow();
        keepPages(true);
        break;
      case Press::multiHandle:
        drag_.startMultiElementResize(pressContent_, *pressedCorner_, surfaceRects(selected_), selected_);
        break;
      case Press::band:
        drag_.startSelection(pressContent_, [this] { queueOverlayDraw(); });
        break;
      case Press::none:
        return;
    }
  }
  autoScroll(viewport);
  coverPages(true);
  const Point c = contentPoint(viewport.x, viewport.y);
  const Point s = scroll();
  auto redraw = [this] { redrawNow(); };
  switch (press_) {
    case Press::element:
    case Press::frameHandle:
      updateSingle(c - lastContent_, viewport);
      break;
    case Press::border: {
      RectsById others = surfaceRects(order_);
      drag_.updateMultiElementDragFromBorder(
          others, gridEnabled_, guidelinesEnabled_, s.x, c, gridSpacing_, Point{}, selected_, redraw,
          [this](Tsid id, const Rect& surface) {
            checkPageCreation(surface);
            storeSurfaceRect(id, surface);
          },
          s.y);
      break;
    }
    case Press::multiHandle: {
      // Scaled on the surface and mapped back per element, so a selection across pages keeps its anchor.
      RectsById live = surfaceRects(order_);
      drag_.updateMultiElementResize(
          live, gridEnabled_, guidelinesEnabled_, s.x, c, gridSpacing_, selected_, redraw,
          [this, &live](Tsid id, const Rect& surface) {
            for (auto& [key, rect] : live)
              if (key == id) rect = surface;
            storeSurfaceRect(id, surface);
          },
          s.y);
      break;
    }
    case Press::band:
      drag_.updateSelection(c, [this] { queueOverlayDraw(); }, Point{});
      break;
    case Press::none:
      break;
  }
  lastContent_ = c;
}

void ScrollableArea::onDragEnd(double dx, double dy) {
  (void)dx;
  (void)dy;
  const Press press = press_;
  press_ = Press::none;
  keepPages(false);
  settleCarried();
  coverPages(false);
  if (!model_ || pressOnTextBox(dragGesture_, textBox_.get()) || pressOnTextBox(dragGesture_, valueView_.get())) return;
  if (!moved_) {
    auto sequence = dragGesture_->get_current_sequence();
    const GdkEvent* event = dragGesture_->get_last_event(sequence);
    GdkModifierType state{};
    if (event) gdk_event_get_state(event, &state);
    press_ = press;
    tap(pressContent_, state);
    press_ = Press::none;
    return;
  }
  auto redraw = [this] { redrawNow(); };
  EditorSink sink = [this](SelectionEvent event) { send(std::move(event)); };
  switch (press) {
    case Press::element:
    case Press::frameHandle:
      endSingle();
      break;
    case Press::border:
      drag_.endMultiElementDrag(sink, emptyText_, surfaceRects(selected_), selected_, redraw);
      multiDragIds_.clear();
      relayout();
      break;
    case Press::multiHandle:
      drag_.endMultiElementResize(sink, emptyText_, surfaceRects(selected_), selected_, redraw);
      relayout();
      break;
    case Press::band:
      drag_.endSelection(sink, pageBoxes(), gridEnabled_, localExtents(), [this] { layout_.queue_draw(); },
                         gridSpacing_, kCanvasMargin);
      break;
    case Press::none:
      break;
  }
}

std::optional<Tsid> ScrollableArea::carriedElementAt(Gtk::Widget* target) {
  if (!target || target == &layout_) return std::nullopt;
  auto within = [target](Gtk::Widget& outer) { return target == &outer || target->is_ancestor(outer); };
  // Controls of their own keep their presses: buttons, scroll bars, fields, the box being typed into.
  for (Gtk::Widget* w = target; w && w != &layout_; w = w->get_parent()) {
    GtkWidget* g = w->gobj();
    if (GTK_IS_BUTTON(g) || GTK_IS_SCROLLBAR(g) || GTK_IS_ENTRY(g) || GTK_IS_TEXT_VIEW(g) || GTK_IS_RANGE(g)) return std::nullopt;
  }
  for (auto& [id, view] : tableViews_) {
    if (!view || !view->get_parent() || !within(*view)) continue;
    // A header's presses resize and reorder its columns.
    if (within(view->grid().header())) return std::nullopt;
    if (auto* typed = view->editedCell(); typed && within(*typed)) return std::nullopt;
    return id;
  }
  for (auto& [id, view] : chartViews_)
    if (view && view->get_parent() && within(*view)) return id;
  for (auto& [id, view] : checkViews_)
    if (view && view->get_parent() && within(*view)) return id;
  return std::nullopt;
}

void ScrollableArea::onCarryBegin(double x, double y) {
  carryCandidate_.reset();
  carrying_ = false;
  if (!model_ || locked_ || editor_.readOnly()) return;
  const GdkEvent* event = carryGesture_->get_last_event(carryGesture_->get_current_sequence());
  GtkWidget* target = event ? gtk_get_event_widget(const_cast<GdkEvent*>(event)) : nullptr;
  if (!target) return;
  carryCandidate_ = carriedElementAt(Glib::wrap(target));
  // The press lands in the widget that has a window there, which may lie under an element drawn over it (a chart
  // over a table): what is carried is the element on top at that point.
  if (carryCandidate_)
    if (auto top = elementAt(contentPoint(x, y), surfaceBoxes()); top && *top != *carryCandidate_) carryCandidate_ = top;
  carryStart_ = {x, y};
}

void ScrollableArea::onCarryUpdate(double dx, double dy) {
  if (!carryCandidate_) return;
  if (!carrying_) {
    // A press the canvas itself took (a chart lets some through) moves by the canvas's own drag.
    if (press_ != Press::none || draggingId_ || !currentElement(*carryCandidate_)) {
      carryCandidate_.reset();
      return;
    }
    int threshold = 8;
    if (auto settings = get_settings()) threshold = std::max(1, settings->property_gtk_dnd_drag_threshold().get_value());
    if (std::hypot(dx, dy) < threshold) return;
    carrying_ = true;
    carryGesture_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    // The pointer stays with the canvas while the element's own window leaves its page for the layer above.
    if (auto bin = layout_.get_bin_window()) {
      const GdkEvent* event = carryGesture_->get_last_event(carryGesture_->get_current_sequence());
      GdkSeat* seat = event ? gdk_event_get_seat(const_cast<GdkEvent*>(event)) : nullptr;
      if (seat && gdk_seat_grab(seat, bin->gobj(), GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, event, nullptr,
                                nullptr) == GDK_GRAB_SUCCESS)
        carrySeat_ = seat;
    }
    // The element is what is moved, not a cell the press picked in it.
    editor_.add<selection::ChangeSelectedElement>(*carryCandidate_);
    press_ = Press::element;
    pressedId_ = *carryCandidate_;
    pressedCorner_.reset();
    pressViewport_ = carryStart_;
    pressContent_ = contentPoint(carryStart_.x, carryStart_.y);
    lastContent_ = pressContent_;
    moved_ = false;
  }
  onDragUpdate(dx, dy);
}

void ScrollableArea::onCarryEnd(double dx, double dy) {
  const bool carried = carrying_;
  carrying_ = false;
  carryCandidate_.reset();
  if (carrySeat_) {
    gdk_seat_ungrab(carrySeat_);
    carrySeat_ = nullptr;
  }
  if (!carried) return;
  onDragEnd(dx, dy);
}

void ScrollableArea::onPressed(int count, double x, double y) {
  if (count != 2 || !model_ || pressOnTextBox(pressGesture_, textBox_.get()) ||
      pressOnTextBox(pressGesture_, valueView_.get()))
    return;
  if (auto id = elementAt(contentPoint(x, y), surfaceBoxes())) {
    const auto* element = currentElement(*id);
    // The editor keeps a double tap on the same cell: its calendar opens again here once closed.
    if (pickerFor_ == id && !picker_) openPicker(*id);
    if (element && !isTable(*element)) editor_.add<selection::ChangeDoubleTappedElement>(*id);
    if (isChartCell(element)) configureChart(*id);
  }
}

void ScrollableArea::beginMove(Point) {
  const auto* element = currentElement(*pressedId_);
  if (!element) {
    press_ = Press::none;
    return;
  }
  edges_ = element->rect;
  draggingId_ = element->id;
  redrawNow();
}

ScrollableArea::SnapTargets* ScrollableArea::snapTargets(const TemplateElement& moved, bool gridEnabled,
                                                         const PageExtents& pages) {
  auto samePages = [&pages](const PageExtents& other) {
    return std::equal(pages.begin(), pages.end(), other.begin(), other.end(),
                      [](const PageExtent& a, const PageExtent& b) { return a.width == b.width && a.height == b.height; });
  };
  const double spacing = gridEnabled ? gridSpacing_ : kFreeGuidelineSpacing;
  if (!snapTargets_ || snapTargets_->id != moved.id || snapTargets_->model != model_ ||
      snapTargets_->gridEnabled != gridEnabled || snapTargets_->gridSpacing != spacing || !samePages(snapTargets_->pages)) {
    snapTargets_.reset();
    SnapTargets targets;
    targets.id = moved.id;
    targets.model = model_;
    targets.pages = pages;
    targets.gridEnabled = gridEnabled;
    targets.gridSpacing = spacing;
    targets.boxes = pageBoxes();
    auto self = std::find_if(targets.boxes.begin(), targets.boxes.end(), [&moved](const ElementBox& b) { return b.id == moved.id; });
    if (self == targets.boxes.end()) return nullptr;
    targets.self = static_cast<std::size_t>(self - targets.boxes.begin());
    targets.others = GuidelinesUtils::getPositionedMaps(targets.boxes, gridEnabled, moved.id, pages, spacing, kCanvasMargin);
    snapTargets_ = std::move(targets);
  }
  // The moved element's own box follows it; one that left the pages, or took a rectangle nothing is drawn for, is
  // matched the long way.
  if (moved.pageIndex < 0 || moved.pageIndex >= static_cast<std::int64_t>(localPages_.size()) || rectRefusal(moved.rect) ||
      snapTargets_->boxes[snapTargets_->self].pageIndex != moved.pageIndex) {
    snapTargets_.reset();
    return nullptr;
  }
  snapTargets_->boxes[snapTargets_->self] = elementBoxOf(moved);
  return &*snapTargets_;
}

void ScrollableArea::updateSingle(Point delta, Point) {
  if (!draggingId_) return;
  const Tsid id = *draggingId_;
  const auto* element = currentElement(id);
  if (!element) return;
  const bool resize = pressedCorner_.has_value() && press_ == Press::frameHandle;
  const auto extents = localExtents();
  const Point s = scroll();
  auto store = [this](Tsid snapped, const Rect& rect) {
    if (currentElement(snapped)) storePageRect(snapped, rect);
  };
  if (gridEnabled_) {
    edges_ = resize ? gridResizedEdges(edges_, *pressedCorner_, delta) : translated(edges_, delta);
    const SnappingUtils::SingleElement single{id, element->rect, edges_.left, edges_.top, edges_.right, edges_.bottom,
                                              resize ? pressedCorner_ : std::nullopt, resize};
    if (SnapTargets* targets = guidelinesEnabled_ ? snapTargets(*element, true, extents) : nullptr) {
      snapping_.snapElement(targets->boxes, targets->others, true, true, s.x, single, gridSpacing_, kCanvasMargin,
                            extents, store, [this] { redrawNow(); }, s.y);
    } else {
      ElementBoxes boxes = pageBoxes();
      snapping_.snapElement(boxes, true, guidelinesEnabled_, s.x, single, gridSpacing_, kCanvasMargin, extents, store,
                            [this] { redrawNow(); }, s.y);
    }
  } else {
    Rect working;
    if (resize) {
      edges_ = resizedEdges(edges_, *pressedCorner_, delta);
      working = edges_;
    } else {
      edges_ = translated(edges_, delta);
      working = Rect::fromLTWH(edges_.left, edges_.top, element->rect.width(), element->rect.height());
    }
    storePageRect(id, working);
    if (guidelinesEnabled_) {
      const SnappingUtils::SingleElement single{id, working, edges_.left, edges_.top, edges_.right, edges_.bottom,
                                                resize ? pressedCorner_ : std::nullopt, resize};
      if (SnapTargets* targets = snapTargets(*currentElement(id), false, extents)) {
        snapping_.snapElement(targets->boxes, targets->others, false, true, s.x, single, kFreeGuidelineSpacing,
                              kCanvasMargin, extents, store, [this] { redrawNow(); }, s.y, kFreeGuidelineSpacing);
      } else {
        ElementBoxes boxes = pageBoxes();
        snapping_.snapElement(boxes, false, true, s.x, single, kFreeGuidelineSpacing, kCanvasMargin, extents, store,
                              [this] { redrawNow(); }, s.y, kFreeGuidelineSpacing);
      }
    } else {
      queueRedraw();
    }
  }
  if (!resize) {
    if (auto surface = surfaceRectOf(id)) checkPageCreation(*surface);
  }
}

void ScrollableArea::endSingle() {
  if (!draggingId_) return;
  const Tsid id = *draggingId_;
  auto surface = surfaceRectOf(id);
  const auto* element = currentElement(id);
  draggingId_.reset();
  snapTargets_.reset();
  if (element && surface) {
    // Pages made during the drag and not reached are dropped again.
    const std::size_t known = model_->pages.size();
    if (element->pageIndex < static_cast<std::int64_t>(known) && known < localPages_.size()) {
      localPortrait_ = model_->templateDocument.pagesPortrait;
      localPages_ = model_->pages;
    }
    sendRect(id, *surface);
  }
  guidelines_.clearGuidelines();
  relayout();
}

void ScrollableArea::tap(Point content, GdkModifierType state) {
  const bool modifier = (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0;
  EditorSink sink = [this](SelectionEvent event) { send(std::move(event)); };
  auto redraw = [this] { layout_.queue_draw(); };
  const Point surface = surfaceOf(content);
  switch (press_) {
    case Press::border: {
      if (modifier) {
        RectsById all = surfaceRects(order_);
        std::optional<Rect> border;
        for (Tsid id : selected_)
          if (const Rect* r = findRect(all, id)) border = border ? unionOf(*border, *r) : *r;
        if (!border) return;
        RectsById inMapOrder;
        for (Tsid id : current_.keys())
          if (const Rect* r = findRect(all, id)) inMapOrder.emplace_back(id, *r);
        const auto selected = selected_;
        drag_.handleTapOnSelection(
            inMapOrder, [&](Tsid id) { drag_.deselectElement(id, selected, sink, redraw); },
            surface - Point{border->left, border->top}, [&](Tsid id) { drag_.addToSelection(id, sink, redraw); },
            selected);
      } else {
        for (Tsid id : selected_) {
          if (auto r = surfaceRectOf(id); r && containsPoint(*r, surface)) {
            editor_.add<selection::ChangeSelectedElement>(id);
            return;
          }
        }
        drag_.clearSelection(sink, redraw);
      }
      break;
    }
    case Press::element: {
      const Tsid id = *pressedId_;
      if (modifier) {
        if (contains(selected_, id)) drag_.deselectElement(id, selected_, sink, redraw);
        else drag_.addToSelection(id, sink, redraw);
      } else if (!(selected_.size() > 1 && contains(selected_, id))) {
        editor_.add<selection::ChangeSelectedElement>(id);
      }
      break;
    }
    case Press::frameHandle:
    case Press::multiHandle:
      break;
    case Press::band:
    case Press::none:
      if (auto page = pageAt(surface, localExtents(), grid())) editor_.add<ChangeSelectedPage>(*page);
      else drag_.clearSelection(sink, redraw);
      break;
  }
}

void ScrollableArea::sendRect(Tsid id, const Rect& surface) {
  std::optional<std::string> text = options_.editedText ? options_.editedText(id) : std::nullopt;
  editor_.add<geometry::UpdateRect>(id, surface, std::move(text));
}

void ScrollableArea::send(SelectionEvent event) {
  std::visit(
      [this](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, document_manager::ChangeSelectedElement>) {
          editor_.add<selection::ChangeSelectedElement>(e.id);
        } else if constexpr (std::is_same_v<E, document_manager::SelectMultipleElements>) {
          editor_.add<selection::SelectMultipleElements>(e.ids);
        } else if constexpr (std::is_same_v<E, document_manager::ClearSelection>) {
          editor_.add<selection::ClearSelection>();
        } else if constexpr (std::is_same_v<E, document_manager::AddToSelection>) {
          editor_.add<selection::AddToSelection>(e.id);
        } else if constexpr (std::is_same_v<E, document_manager::UpdateRect>) {
          // The editor keeps the stored text unless a view is editing it: an empty controller must not blank it.
          sendRect(e.id, e.rect);
        } else {
          editor_.add<geometry::UpdateMultipleRects>(e.rects);
        }
      },
      event);
}

}  // namespace veltra::document_manager::working_area
