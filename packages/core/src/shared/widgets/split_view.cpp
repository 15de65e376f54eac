#include "veltra/core/shared/widgets/split_view.h"

#include <gdkmm/cursor.h>

#include <algorithm>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::core {

using platform::ui::connectHandler;

SplitLayout verticalSplitLayout(double width, double ratio, double splitterWidth) {
  double half = splitterWidth / 2;
  // Narrower than the splitter allows: the areas shrink to nothing rather than below it.
  double left = std::max(0.0, ratio * width - half);
  double right = std::max(0.0, width - left - splitterWidth);
  return {left, left, right};
}

double splitRatioForPointer(double pointerX, double viewLeft, double width, double minRatio, double maxRatio) {
  if (width <= 0) return minRatio;
  return std::clamp((pointerX - viewLeft) / width, minRatio, std::max(minRatio, maxRatio));
}

// --- splitter -------------------------------------------------------------------------------------------------

SplitterHandle::SplitterHandle(double width) {
  set_name("split_view_splitter");
  set_size_request(static_cast<int>(width), -1);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
             Gdk::BUTTON1_MOTION_MASK);
  fade_ = platform::ui::AnimationController::create(platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), 150);
  fade_->addListener([this](double) { queue_draw(); });
  connectHandler(signal_realize(),
      [this] { get_window()->set_cursor(Gdk::Cursor::create(get_display(), "col-resize")); }, true);
  connectHandler(signal_enter_notify_event(), [this](GdkEventCrossing*) {
    hovered_ = true;
    update();
    return false;
  });
  connectHandler(signal_leave_notify_event(), [this](GdkEventCrossing*) {
    hovered_ = false;
    update();
    return false;
  });
}

void SplitterHandle::setActive(bool active) {
  active_ = active;
  update();
}

double SplitterHandle::highlight() const { return fade_->value(); }

void SplitterHandle::update() {
  if (isHighlighted()) {
    if (fade_->progress() < 1 && fade_->status() != platform::ui::AnimationStatus::forward) fade_->forward();
  } else if (fade_->progress() > 0 && fade_->status() != platform::ui::AnimationStatus::reverse) {
    fade_->reverse();
  }
  queue_draw();
}

bool SplitterHandle::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double t = fade_->value();
  if (t <= 0) return true;
  cairo_t* c = cr->cobj();
  Color primary = mainTheme().colorScheme.primary;
  double w = get_allocated_width(), h = get_allocated_height();
  double line = 2 + 2 * t;
  roundedRectPath(c, (w - line) / 2, 0, line, h, 2);
  setSourceColor(c, withOpacityExt(primary, t));
  cairo_fill(c);
  double gx = (w - 12) / 2, gy = (h - 32) / 2;
  // The grip's shadow: black at 10 %, 2 below, softened by a few wider copies.
  for (int i = 4; i >= 1; --i) {
    roundedRectPath(c, gx - i / 2.0, gy + 2 - i / 2.0, 12 + i, 32 + i, 4 + i / 2.0);
    cairo_set_source_rgba(c, 0, 0, 0, 0.1 * t / 4);
    cairo_fill(c);
  }
  roundedRectPath(c, gx, gy, 12, 32, 4);
  setSourceColor(c, withOpacityExt(primary, t));
  cairo_fill(c);
  return true;
}

// --- view -----------------------------------------------------------------------------------------------------

VerticalSplitView::VerticalSplitView(Gtk::Widget& leftChild, Gtk::Widget& rightChild, double initialRatio,
                                     double minRatio, double maxRatio, double splitterWidth)
    : left_(&leftChild),
      right_(&rightChild),
      handle_(splitterWidth),
      ratio_(std::clamp(initialRatio, minRatio, std::max(minRatio, maxRatio))),
      minRatio_(minRatio),
      maxRatio_(maxRatio),
      splitterWidth_(splitterWidth) {
  set_has_window(false);
  set_name("vertical_split_view");
  left_->set_parent(*this);
  handle_.set_parent(*this);
  right_->set_parent(*this);
  connectHandler(handle_.signal_button_press_event(), [this](GdkEventButton* e) {
    if (e->button != 1) return false;
    dragging_ = true;
    handle_.setActive(true);
    return true;
  });
  connectHandler(handle_.signal_motion_notify_event(), [this](GdkEventMotion* e) {
    if (!dragging_) return false;
    dragTo(e->x_root);
    return true;
  });
  connectHandler(handle_.signal_button_release_event(), [this](GdkEventButton* e) {
    if (e->button != 1 || !dragging_) return false;
    dragging_ = false;
    handle_.setActive(false);
    return true;
  });
  connectHandler(handle_.signal_grab_broken_event(), [this](GdkEventGrabBroken*) {
    dragging_ = false;
    handle_.setActive(false);
    return false;
  });
}

VerticalSplitView::~VerticalSplitView() {
  if (left_) left_->unparent();
  if (right_) right_->unparent();
  handle_.unparent();
}

void VerticalSplitView::dragTo(double pointerXRoot) {
  auto window = get_window();
  if (!window) return;
  int originX = 0, originY = 0;
  window->get_origin(originX, originY);
  double viewLeft = originX + get_allocation().get_x();
  ratio_ = splitRatioForPointer(pointerXRoot, viewLeft, get_allocated_width(), minRatio_, maxRatio_);
  queue_resize();
}

void VerticalSplitView::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  for (Gtk::Widget* child : {left_, static_cast<Gtk::Widget*>(&handle_), right_}) {
    if (child) callback(child->gobj(), data);
  }
}

void VerticalSplitView::on_add(Gtk::Widget*) {}

void VerticalSplitView::on_remove(Gtk::Widget* child) {
  if (child == left_) left_ = nullptr;
  if (child == right_) right_ = nullptr;
  if (child) child->unparent();
}

GType VerticalSplitView::child_type_vfunc() const { return G_TYPE_NONE; }

Gtk::SizeRequestMode VerticalSplitView::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void VerticalSplitView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(splitterWidth_);
  for (Gtk::Widget* child : {left_, right_}) {
    if (!child || !child->get_visible()) continue;
    int m = 0, n = 0;
    child->get_preferred_width(m, n);
    minimum += m;
    natural += n;
  }
}

void VerticalSplitView::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void VerticalSplitView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (Gtk::Widget* child : {left_, right_}) {
    if (!child || !child->get_visible()) continue;
    int m = 0, n = 0;
    child->get_preferred_height(m, n);
    minimum = std::max(minimum, m);
    natural = std::max(natural, n);
  }
}

void VerticalSplitView::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  SplitLayout layout = verticalSplitLayout(width, ratio_, splitterWidth_);
  minimum = natural = 0;
  const std::pair<Gtk::Widget*, double> sides[] = {{left_, layout.left}, {right_, layout.right}};
  for (const auto& [child, w] : sides) {
    if (!child || !child->get_visible()) continue;
    int m = 0, n = 0;
    child->get_preferred_height_for_width(std::max(1, static_cast<int>(w)), m, n);
    minimum = std::max(minimum, m);
    natural = std::max(natural, n);
  }
}

void VerticalSplitView::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  SplitLayout layout = verticalSplitLayout(allocation.get_width(), ratio_, splitterWidth_);
  int x = allocation.get_x(), y = allocation.get_y(), h = allocation.get_height();
  int leftWidth = static_cast<int>(layout.left);
  if (left_ && left_->get_visible()) {
    Gtk::Allocation a(x, y, leftWidth, h);
    left_->size_allocate(a);
  }
  Gtk::Allocation split(x + leftWidth, y, static_cast<int>(splitterWidth_), h);
  handle_.size_allocate(split);
  if (right_ && right_->get_visible()) {
    int rightX = x + leftWidth + static_cast<int>(splitterWidth_);
    Gtk::Allocation a(rightX, y, std::max(0, allocation.get_width() - (rightX - x)), h);
    right_->size_allocate(a);
  }
}

}  // namespace veltra::core
