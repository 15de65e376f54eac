#pragma once
// The force-directed graph on screen: a drawing area whose nodes and edges are drawn by painters given by the
// caller. A press on a node holds it so it follows the pointer; a press on the background pans; a pinch zooms.
// The layout runs on the widget's frame clock while anything moves.

#include <cairomm/context.h>
#include <gtkmm/drawingarea.h>

#include <functional>
#include <memory>

#include "veltra/platform/ui/force_graph.h"

namespace Gtk {
class GestureZoom;
}

namespace veltra::platform::ui {

// Draws one node with the origin at its centre on screen and the view's scale applied.
using ForceGraphNodePainter = std::function<void(const Cairo::RefPtr<Cairo::Context>&, const ForceGraphNode&)>;
// Draws one edge with the origin at the midpoint of its two nodes, screen axis directions (y down) and the view's
// scale applied; `from` and `to` are the two nodes' centres in that frame.
using ForceGraphEdgePainter = std::function<void(const Cairo::RefPtr<Cairo::Context>&, const ForceGraphEdge&,
                                                 GraphPoint from, GraphPoint to)>;

// Every edge, then every node in order, so later nodes lie on top; also for drawing off screen.
void paintForceGraph(const Cairo::RefPtr<Cairo::Context>& cr, const ForceGraphController& graph, double width,
                     double height, const ForceGraphNodePainter& node, const ForceGraphEdgePainter& edge);

class ForceGraphView : public Gtk::DrawingArea {
 public:
  explicit ForceGraphView(ForceGraphSettings settings = {});
  ~ForceGraphView() override;

  const std::shared_ptr<ForceGraphController>& controller() const { return controller_; }
  void setNodePainter(ForceGraphNodePainter painter) { nodePainter_ = std::move(painter); }
  void setEdgePainter(ForceGraphEdgePainter painter) { edgePainter_ = std::move(painter); }
  // `offset` is where on the node the pointer is, in graph units from its centre (y up).
  using NodeCallback = std::function<void(GraphNodeKey key, GraphPoint offset)>;
  // A press on a node, before any drag.
  void setNodePressed(NodeCallback callback) { nodePressed_ = std::move(callback); }
  // A press and release on a node that did not become a drag.
  void setNodeTapped(NodeCallback callback) { nodeTapped_ = std::move(callback); }

  // Pointer travel (logical pixels) before a press becomes a drag.
  static constexpr double kDragSlop = 4;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  std::shared_ptr<ForceGraphController> controller_;
  std::uint64_t listener_ = 0;
  ForceGraphNodePainter nodePainter_;
  ForceGraphEdgePainter edgePainter_;
  NodeCallback nodePressed_;
  NodeCallback nodeTapped_;
  Glib::RefPtr<Gtk::GestureZoom> zoom_;
  double zoomStart_ = 1;

  enum class Press { none, node, background };
  Press press_ = Press::none;
  GraphNodeKey pressedKey_ = 0;
  GraphPoint pressAt_;
  GraphPoint lastAt_;
  GraphPoint grab_;  // the pointer's offset from the node's centre, graph units
  bool dragged_ = false;
};

}  // namespace veltra::platform::ui
