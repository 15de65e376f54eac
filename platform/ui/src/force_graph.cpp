#include "veltra/platform/ui/force_graph.h"

#include <algorithm>
#include <cmath>

namespace veltra::platform::ui {
namespace {

// splitmix64: the same seed gives the same start positions on every machine and standard library.
std::uint64_t nextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double unitRandom(std::uint64_t& state) { return static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53; }

}  // namespace

std::shared_ptr<ForceGraphController> ForceGraphController::create(std::shared_ptr<FrameClock> clock,
                                                                   ForceGraphSettings settings) {
  return std::shared_ptr<ForceGraphController>(new ForceGraphController(std::move(clock), settings));
}

ForceGraphController::ForceGraphController(std::shared_ptr<FrameClock> clock, ForceGraphSettings settings)
    : clock_(std::move(clock)), settings_(settings), random_(settings.seed) {}

ForceGraphController::~ForceGraphController() {
  if (tick_ && clock_) clock_->removeTick(tick_);
}

const ForceGraphNode* ForceGraphController::node(GraphNodeKey key) const {
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const ForceGraphNode& n) { return n.key == key; });
  return it == nodes_.end() ? nullptr : &*it;
}

ForceGraphNode* ForceGraphController::find(GraphNodeKey key) { return const_cast<ForceGraphNode*>(node(key)); }

bool ForceGraphController::hasEdge(GraphNodeKey a, GraphNodeKey b) const {
  return std::any_of(edges_.begin(), edges_.end(), [&](const ForceGraphEdge& e) { return e.joins(a, b); });
}

GraphPoint ForceGraphController::nextStart() {
  // Uniform over the disc.
  double r = settings_.startRadius * std::sqrt(unitRandom(random_));
  double angle = 2 * M_PI * unitRandom(random_);
  return {r * std::cos(angle), r * std::sin(angle)};
}

bool ForceGraphController::addNode(GraphNodeKey key, std::optional<GraphPoint> position) {
  if (node(key)) return false;
  ForceGraphNode n;
  n.key = key;
  n.position = position ? *position : nextStart();
  nodes_.push_back(n);
  return true;
}

bool ForceGraphController::removeNode(GraphNodeKey key) {
  auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const ForceGraphNode& n) { return n.key == key; });
  if (it == nodes_.end()) return false;
  nodes_.erase(it);
  std::erase_if(edges_, [&](const ForceGraphEdge& e) { return e.touches(key); });
  if (held_ == key) held_.reset();
  return true;
}

bool ForceGraphController::addEdge(GraphNodeKey a, GraphNodeKey b) {
  if (a == b || hasEdge(a, b)) return false;
  addNode(a);
  addNode(b);
  edges_.push_back({a, b});
  return true;
}

bool ForceGraphController::removeEdge(GraphNodeKey a, GraphNodeKey b) {
  return std::erase_if(edges_, [&](const ForceGraphEdge& e) { return e.joins(a, b); }) > 0;
}

void ForceGraphController::setPosition(GraphNodeKey key, GraphPoint position) {
  if (ForceGraphNode* n = find(key)) {
    n->position = position;
    n->velocity = {};
  }
}

void ForceGraphController::setStatic(GraphNodeKey key, bool isStatic) {
  if (ForceGraphNode* n = find(key)) {
    n->isStatic = isStatic;
    n->velocity = {};
  }
}

void ForceGraphController::setSize(GraphNodeKey key, double width, double height) {
  if (ForceGraphNode* n = find(key)) {
    n->width = width;
    n->height = height;
  }
}

void ForceGraphController::parkAll() {
  for (auto& n : nodes_) {
    n.isStatic = true;
    n.velocity = {};
  }
}

void ForceGraphController::releaseAll() {
  for (auto& n : nodes_) n.isStatic = false;
}

void ForceGraphController::translateAll(double dx, double dy) {
  for (auto& n : nodes_) {
    n.position.x += dx;
    n.position.y += dy;
  }
}

std::uint64_t ForceGraphController::addListener(std::function<void()> listener) {
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void ForceGraphController::removeListener(std::uint64_t id) {
  std::erase_if(listeners_, [&](auto& entry) { return entry.first == id; });
}

void ForceGraphController::tell() {
  // A listener may remove itself or others: walk over a copy.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener();
}

void ForceGraphController::notify() {
  tell();
  wake();
}

void ForceGraphController::wake() {
  heat_ = 1.0;
  resting_ = false;
  if (tick_ || !clock_) return;
  std::weak_ptr<ForceGraphController> weak = weak_from_this();
  tick_ = clock_->addTick([weak](std::int64_t) {
    auto self = weak.lock();
    if (!self) return false;
    self->step();
    if (self->resting_) self->tick_ = 0;
    self->tell();
    return !self->resting_;
  });
}

void ForceGraphController::setScale(double scale) {
  scale_ = std::clamp(scale, kForceGraphMinScale, kForceGraphMaxScale);
  if (scaleChanged_) scaleChanged_(scale_);
  tell();
}

bool ForceGraphController::zoomAbout(GraphPoint fromCentre, double scale) {
  double old = scale_;
  double next = std::clamp(scale, kForceGraphMinScale, kForceGraphMaxScale);
  if (next == old) return false;
  double c = 1 / next - 1 / old;
  translateAll(fromCentre.x * c, -fromCentre.y * c);
  setScale(next);
  return true;
}

bool ForceGraphController::wheelZoom(GraphPoint fromCentre, double dy) {
  if (dy == 0) return false;
  return zoomAbout(fromCentre, std::exp(-dy / 200) * scale_);
}

void ForceGraphController::panBy(double dx, double dy) {
  translateAll(-dx / scale_, dy / scale_);
  notify();
}

double ForceGraphController::step() {
  const std::size_t count = nodes_.size();
  std::vector<GraphPoint> force(count);
  for (std::size_t i = 0; i < count; ++i) {
    const GraphPoint& p = nodes_[i].position;
    for (std::size_t j = i + 1; j < count; ++j) {
      const GraphPoint& q = nodes_[j].position;
      double dx = p.x - q.x, dy = p.y - q.y;
      double d2 = dx * dx + dy * dy;
      if (d2 < 1e-6) {
        // Two nodes on the same spot: part them along a direction fixed by their order.
        double angle = static_cast<double>(i * 7 + j * 13);
        dx = std::cos(angle);
        dy = std::sin(angle);
        d2 = 1;
      }
      d2 = std::max(d2, 1.0);
      double d = std::sqrt(d2);
      double f = settings_.repulsion / d2;
      force[i].x += f * dx / d;
      force[i].y += f * dy / d;
      force[j].x -= f * dx / d;
      force[j].y -= f * dy / d;
    }
    force[i].x -= settings_.centrePull * p.x;
    force[i].y -= settings_.centrePull * p.y;
  }
  auto indexOf = [&](GraphNodeKey key) {
    return static_cast<std::size_t>(
        std::find_if(nodes_.begin(), nodes_.end(), [&](const ForceGraphNode& n) { return n.key == key; }) -
        nodes_.begin());
  };
  for (const auto& e : edges_) {
    std::size_t i = indexOf(e.a), j = indexOf(e.b);
    if (i >= count || j >= count) continue;
    double dx = nodes_[j].position.x - nodes_[i].position.x;
    double dy = nodes_[j].position.y - nodes_[i].position.y;
    double d = std::max(std::sqrt(dx * dx + dy * dy), 1e-3);
    double f = settings_.springStrength * (d - settings_.springLength);
    force[i].x += f * dx / d;
    force[i].y += f * dy / d;
    force[j].x -= f * dx / d;
    force[j].y -= f * dy / d;
  }
  double fastest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    ForceGraphNode& n = nodes_[i];
    if (n.isStatic || held_ == n.key) {
      n.velocity = {};
      continue;
    }
    n.velocity.x = (n.velocity.x + force[i].x * heat_) * settings_.damping;
    n.velocity.y = (n.velocity.y + force[i].y * heat_) * settings_.damping;
    double speed = std::hypot(n.velocity.x, n.velocity.y);
    if (speed > settings_.maxSpeed) {
      n.velocity.x *= settings_.maxSpeed / speed;
      n.velocity.y *= settings_.maxSpeed / speed;
      speed = settings_.maxSpeed;
    }
    n.position.x += n.velocity.x;
    n.position.y += n.velocity.y;
    fastest = std::max(fastest, speed);
  }
  heat_ *= 1 - settings_.cooling;
  // A held node is still being dragged: the others keep answering it.
  if (!held_ && (heat_ < settings_.minHeat || fastest < settings_.restSpeed)) resting_ = true;
  return fastest;
}

GraphPoint graphToScreen(GraphPoint graph, double viewWidth, double viewHeight, double scale) {
  return {viewWidth / 2 + scale * graph.x, viewHeight / 2 - scale * graph.y};
}

GraphPoint screenToGraph(GraphPoint screen, double viewWidth, double viewHeight, double scale) {
  return {(screen.x - viewWidth / 2) / scale, -(screen.y - viewHeight / 2) / scale};
}

std::optional<GraphNodeKey> forceGraphNodeAt(const ForceGraphController& graph, GraphPoint screen, double viewWidth,
                                             double viewHeight) {
  GraphPoint p = screenToGraph(screen, viewWidth, viewHeight, graph.scale());
  const auto& nodes = graph.nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if (std::abs(p.x - it->position.x) <= it->width / 2 && std::abs(p.y - it->position.y) <= it->height / 2)
      return it->key;
  }
  return std::nullopt;
}

}  // namespace veltra::platform::ui
