#include "veltra/platform/ui/force_graph_view.h"

#include <gtkmm/gesturezoom.h>

#include <cmath>

namespace veltra::platform::ui {

void paintForceGraph(const Cairo::RefPtr<Cairo::Context>& cr, const ForceGraphController& graph, double width,
                     double height, const ForceGraphNodePainter& node, const ForceGraphEdgePainter& edge) {
  const double scale = graph.scale();
  if (edge) {
    for (const auto& e : graph.edges()) {
      const ForceGraphNode* a = graph.node(e.a);
      const ForceGraphNode* b = graph.node(e.b);
      if (!a || !b) continue;
      GraphPoint sa = graphToScreen(a->position, width, height, scale);
      GraphPoint sb = graphToScreen(b->position, width, height, scale);
      GraphPoint mid{(sa.x + sb.x) / 2, (sa.y + sb.y) / 2};
      cr->save();
      cr->translate(mid.x, mid.y);
      cr->scale(scale, scale);
      edge(cr, e, {(sa.x - mid.x) / scale, (sa.y - mid.y) / scale}, {(sb.x - mid.x) / scale, (sb.y - mid.y) / scale});
      cr->restore();
    }
  }
  if (node) {
    for (const auto& n : graph.nodes()) {
      GraphPoint s = graphToScreen(n.position, width, height, scale);
      cr->save();
      cr->translate(s.x, s.y);
      cr->scale(scale, scale);
      node(cr, n);
      cr->restore();
    }
  }
}

ForceGraphView::ForceGraphView(ForceGraphSettings settings)
    : controller_(ForceGraphController::create(widgetFrameClock(GTK_WIDGET(gobj())), settings)) {
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCHPAD_GESTURE_MASK);
  listener_ = controller_->addListener([this] { queue_draw(); });
  zoom_ = Gtk::GestureZoom::create(*this);
  zoom_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  zoom_->signal_begin().connect([this](GdkEventSequence*) { zoomStart_ = controller_->scale(); });
  zoom_->signal_scale_changed().connect([this](double factor) { controller_->setScale(zoomStart_ * factor); });
}

ForceGraphView::~ForceGraphView() { controller_->removeListener(listener_); }

bool ForceGraphView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintForceGraph(cr, *controller_, get_allocated_width(), get_allocated_height(), nodePainter_, edgePainter_);
  return true;
}

bool ForceGraphView::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  const double w = get_allocated_width(), h = get_allocated_height();
  pressAt_ = lastAt_ = {event->x, event->y};
  dragged_ = false;
  if (auto key = forceGraphNodeAt(*controller_, pressAt_, w, h)) {
    press_ = Press::node;
    pressedKey_ = *key;
    GraphPoint g = screenToGraph(pressAt_, w, h, controller_->scale());
    GraphPoint centre = controller_->node(*key)->position;
    grab_ = {g.x - centre.x, g.y - centre.y};
    if (nodePressed_) nodePressed_(*key, grab_);
  } else {
    press_ = Press::background;
  }
  return true;
}

bool ForceGraphView::on_motion_notify_event(GdkEventMotion* event) {
  if (press_ == Press::none) return false;
  GraphPoint at{event->x, event->y};
  if (!dragged_) {
    if (std::hypot(at.x - pressAt_.x, at.y - pressAt_.y) < kDragSlop) return true;
    dragged_ = true;
    if (press_ == Press::node) {
      controller_->releaseAll();
      controller_->hold(pressedKey_);
    }
  }
  if (press_ == Press::node) {
    GraphPoint g = screenToGraph(at, get_allocated_width(), get_allocated_height(), controller_->scale());
    controller_->setPosition(pressedKey_, {g.x - grab_.x, g.y - grab_.y});
    controller_->notify();
  } else {
    // Dragging the background carries the content with the pointer.
    controller_->panBy(lastAt_.x - at.x, lastAt_.y - at.y);
  }
  lastAt_ = at;
  return true;
}

bool ForceGraphView::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || press_ == Press::none) return false;
  Press was = press_;
  press_ = Press::none;
  if (was == Press::node) {
    if (dragged_) {
      controller_->hold(std::nullopt);
      controller_->releaseAll();
      controller_->notify();
    } else if (nodeTapped_ && controller_->node(pressedKey_)) {
      nodeTapped_(pressedKey_, grab_);
    }
  }
  return true;
}

}  // namespace veltra::platform::ui
