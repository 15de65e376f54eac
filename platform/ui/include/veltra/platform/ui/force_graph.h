#pragma once
// A force-directed graph: nodes pushed apart, edges pulling like springs, stepped on a frame clock only while
// something moves. Graph coordinates have their origin at the view's centre, x to the right and y upwards; one
// unit is one logical pixel at scale 1. The controller holds no drawing; the view and painters sit on top.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/platform/ui/frame_clock.h"

namespace veltra::platform::ui {

// Chosen by the caller; two nodes with the same key are the same node.
using GraphNodeKey = std::int64_t;

struct GraphPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
};

struct ForceGraphNode {
  GraphNodeKey key = 0;
  GraphPoint position;
  GraphPoint velocity;
  // The simulation never moves a static node; it still pushes and pulls the others.
  bool isStatic = false;
  // The box drawn centred on the position, in graph units; used for hit-testing.
  double width = 0;
  double height = 0;
};

// Joins two different nodes; equal to the edge joining the same two in the other order.
struct ForceGraphEdge {
  GraphNodeKey a = 0;
  GraphNodeKey b = 0;
  bool joins(GraphNodeKey x, GraphNodeKey y) const { return (a == x && b == y) || (a == y && b == x); }
  bool touches(GraphNodeKey k) const { return a == k || b == k; }
};

struct ForceGraphSettings {
  double springLength = 260;     // rest length of an edge
  double springStrength = 0.03;  // pull per unit of stretch
  double repulsion = 90000;      // push between two nodes, falling with the square of their distance
  double centrePull = 0.004;     // keeps unconnected parts from drifting away
  double damping = 0.8;          // velocity kept from one frame to the next
  double maxSpeed = 60;          // units per frame
  // Every new start (notify) heats the layout; it cools each frame and stops cold or when nothing moves faster
  // than the rest speed, so a layout always comes to rest.
  double cooling = 0.015;
  double minHeat = 0.02;
  double restSpeed = 0.05;
  // New nodes without a position go on a disc of this radius, drawn from a generator with this seed.
  double startRadius = 300;
  std::uint32_t seed = 1;
};

inline constexpr double kForceGraphMinScale = 0.25;
inline constexpr double kForceGraphMaxScale = 2.0;

class ForceGraphController : public std::enable_shared_from_this<ForceGraphController> {
 public:
  // Owned through shared_ptr so that a running tick never outlives the controller. Without a clock the layout
  // only moves through step().
  static std::shared_ptr<ForceGraphController> create(std::shared_ptr<FrameClock> clock,
                                                      ForceGraphSettings settings = {});
  ~ForceGraphController();
  ForceGraphController(const ForceGraphController&) = delete;
  ForceGraphController& operator=(const ForceGraphController&) = delete;

  const std::vector<ForceGraphNode>& nodes() const { return nodes_; }
  const std::vector<ForceGraphEdge>& edges() const { return edges_; }
  const ForceGraphNode* node(GraphNodeKey key) const;
  bool hasEdge(GraphNodeKey a, GraphNodeKey b) const;

  // False, and nothing changes, when the node is there already. Without a position the node starts at the next
  // seeded point.
  bool addNode(GraphNodeKey key, std::optional<GraphPoint> position = std::nullopt);
  // Removes the node with every edge that touches it; false when there is no such node.
  bool removeNode(GraphNodeKey key);
  // Adds the missing end nodes first. False for an edge from a node to itself or one that is there already.
  bool addEdge(GraphNodeKey a, GraphNodeKey b);
  bool removeEdge(GraphNodeKey a, GraphNodeKey b);

  void setPosition(GraphNodeKey key, GraphPoint position);
  void setStatic(GraphNodeKey key, bool isStatic);
  void setSize(GraphNodeKey key, double width, double height);
  // Every node static, or every node free.
  void parkAll();
  void releaseAll();
  // Moves every node, static ones too.
  void translateAll(double dx, double dy);

  // Tells the listeners (redraw) and lets the layout run again.
  void notify();
  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);

  double scale() const { return scale_; }
  // Clamped to 0.25 ... 2.0; the scale-change callback gets the clamped value, then the listeners are told.
  void setScale(double scale);
  void setScaleChanged(std::function<void(double)> callback) { scaleChanged_ = std::move(callback); }

  // Zooms to `scale` keeping the graph point under `fromCentre` (a screen offset from the view's centre) where it
  // is on screen. False when the clamped scale equals the current one.
  bool zoomAbout(GraphPoint fromCentre, double scale);
  // A wheel step of `dy` (positive zooms out) about the pointer: exp(-dy / 200) times the scale.
  bool wheelZoom(GraphPoint fromCentre, double dy);
  // Moves the content on screen by the negative of the scroll delta.
  void panBy(double dx, double dy);

  // A held node follows the pointer and the simulation leaves it alone until it is let go.
  void hold(std::optional<GraphNodeKey> key) { held_ = key; }
  std::optional<GraphNodeKey> held() const { return held_; }

  // One frame of the simulation; answers the fastest free node's speed in units per frame.
  double step();
  bool isRunning() const { return tick_ != 0; }
  bool atRest() const { return resting_; }
  const ForceGraphSettings& settings() const { return settings_; }

 private:
  ForceGraphController(std::shared_ptr<FrameClock> clock, ForceGraphSettings settings);
  ForceGraphNode* find(GraphNodeKey key);
  GraphPoint nextStart();
  void wake();
  void tell();

  std::shared_ptr<FrameClock> clock_;
  ForceGraphSettings settings_;
  std::vector<ForceGraphNode> nodes_;
  std::vector<ForceGraphEdge> edges_;
  std::uint64_t random_;
  double scale_ = 1.0;
  double heat_ = 1.0;
  bool resting_ = true;
  std::optional<GraphNodeKey> held_;
  TickId tick_ = 0;
  std::function<void(double)> scaleChanged_;
  std::uint64_t nextListener_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> listeners_;
};

// Screen point = view centre + scale · (x, -y), and back.
GraphPoint graphToScreen(GraphPoint graph, double viewWidth, double viewHeight, double scale);
GraphPoint screenToGraph(GraphPoint screen, double viewWidth, double viewHeight, double scale);
// The node whose box holds the screen point, the last drawn (topmost) first.
std::optional<GraphNodeKey> forceGraphNodeAt(const ForceGraphController& graph, GraphPoint screen, double viewWidth,
                                             double viewHeight);

}  // namespace veltra::platform::ui
