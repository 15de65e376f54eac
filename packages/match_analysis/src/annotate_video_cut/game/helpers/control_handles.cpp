#include "annotate_video_cut/game/helpers/control_handles.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "annotate_video_cut/game/analysis_game.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

void NotifyingVec2::set(Vec2 v) {
  value_ = v;
  std::vector<std::function<void()>> copy;
  for (auto& [id, l] : listeners_) copy.push_back(l);
  for (auto& l : copy) l();
}

sc::ListenerId NotifyingVec2::addListener(std::function<void()> l) {
  auto id = next_++;
  listeners_.emplace(id, std::move(l));
  return id;
}

sc::Path lineBox(Vec2 start, Vec2 end, double width) {
  Vec2 d = (end - start).normalized();
  Vec2 n{-d.y, d.x};
  double h = width / 2;
  sc::Path p;
  p.moveTo(start + n * h);
  p.lineTo(end + n * h);
  p.lineTo(end - n * h);
  p.lineTo(start - n * h);
  p.close();
  return p;
}

namespace {

AnalysisGame* gameOf(const sc::Component& c) { return dynamic_cast<AnalysisGame*>(c.game()); }

Vec2 toScene(const sc::Component& c, Vec2 canvasDelta) {
  auto* g = gameOf(c);
  return g ? g->translatePointToCameraResolution(canvasDelta) : canvasDelta;
}

}  // namespace

// ---- ControlHandle ----

ControlHandle::ControlHandle(ControlHandleRole role, std::function<void(const ControlHandleData&)> onUpdate)
    : role_(role), onUpdate_(std::move(onUpdate)) {}

void ControlHandle::onLoad() {
  auto* g = gameOf(*this);
  radius_ = (g ? g->annotationsRatio() : 1) * 10;
  setSize({2 * radius_, 2 * radius_});
}

void ControlHandle::render(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_arc(cr, 0, 0, radius_, 0, 2 * std::numbers::pi);
  std::uint32_t colour = isHighlighted ? kHighlightColour : 0xFFFFFFFF;
  sc::setSourceArgb(cr, isHovered() ? sc::withAlpha(colour, 0.5) : colour);
  cairo_fill(cr);
}

bool ControlHandle::containsLocalPoint(Vec2 p) const {
  Vec2 q = p + Vec2{radius_, radius_};
  return q.x >= 0 && q.y >= 0 && q.x < 2 * radius_ && q.y < 2 * radius_;
}

void ControlHandle::onDragStart(sc::DragStartEvent& e) {
  DragCallbacks::onDragStart(e);
  e.handled = true;
  if (onHandleGrabbed) onHandleGrabbed();
}

void ControlHandle::onDragUpdate(sc::DragUpdateEvent& e) {
  e.handled = true;
  Vec2 d = toScene(*this, e.canvasDelta);
  setPosition(position() + d);
  if (onUpdate_) onUpdate_({d, role_});
  if (onHandleMoved) onHandleMoved();
}

void ControlHandle::onDragEnd(sc::DragEndEvent& e) {
  DragCallbacks::onDragEnd(e);
  if (onHandleDropped) onHandleDropped();
}

void ControlHandle::onTapDown(sc::TapDownEvent& e) {
  e.handled = true;
  if (onTap) onTap();
}

void ControlHandle::onHoverEnter() {
  auto* g = gameOf(*this);
  if (!g) return;
  switch (role_) {
    case ControlHandleRole::topRight:
    case ControlHandleRole::bottomLeft: g->setCursor(sc::Cursor::resizeUpRightDownLeft); break;
    case ControlHandleRole::topLeft:
    case ControlHandleRole::bottomRight: g->setCursor(sc::Cursor::resizeUpLeftDownRight); break;
    case ControlHandleRole::notDocked: break;
  }
  g->requestRepaint();
}

// ---- LineHandle ----

LineHandle::LineHandle(LineHandleRole role, std::function<void(const LineHandleData&)> onUpdate)
    : role_(role), onUpdate_(std::move(onUpdate)) {
  setPriority(1);
}

void LineHandle::onLoad() {
  auto* g = gameOf(*this);
  double k = g ? g->annotationsRatio() : 1;
  strokeWidth_ *= k;
  hitWidth_ *= k;
  updateReferences(from_, to_);
}

void LineHandle::updateReferences(Vec2 from, Vec2 to) {
  from_ = from;
  to_ = to;
  hitPath_ = lineBox(from, to, hitWidth_);
  sc::Rect b = hitPath_.bounds();
  setSize({b.right(), b.bottom()});
}

void LineHandle::render(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_move_to(cr, from_.x, from_.y);
  cairo_line_to(cr, to_.x, to_.y);
  cairo_set_line_width(cr, strokeWidth_);
  sc::setSourceArgb(cr, isHovered() ? 0x80FFFFFF : 0xFFFFFFFF);
  cairo_stroke(cr);
}

void LineHandle::onDragStart(sc::DragStartEvent& e) {
  DragCallbacks::onDragStart(e);
  e.handled = true;
}

void LineHandle::onDragUpdate(sc::DragUpdateEvent& e) {
  e.handled = true;
  Vec2 d = e.canvasDelta;
  switch (role_) {
    case LineHandleRole::top:
    case LineHandleRole::bottom: d.x = 0; break;
    case LineHandleRole::left:
    case LineHandleRole::right: d.y = 0; break;
    case LineHandleRole::free: d = {}; break;
  }
  if (onUpdate_) onUpdate_({role_, toScene(*this, d)});
}

void LineHandle::onHoverEnter() {
  auto* g = gameOf(*this);
  if (!g) return;
  if (role_ == LineHandleRole::top || role_ == LineHandleRole::bottom) g->setCursor(sc::Cursor::resizeUpDown);
  if (role_ == LineHandleRole::left || role_ == LineHandleRole::right) g->setCursor(sc::Cursor::resizeLeftRight);
}

// ---- RectangleControls ----

RectangleControls::RectangleControls(Update onUpdate, Vec2 size, std::function<void()> onDropped,
                                     std::function<void()> onDragMoved)
    : onUpdate_(std::move(onUpdate)), onDropped_(std::move(onDropped)), onDragMoved_(std::move(onDragMoved)) {
  setSize(size);
  setPriority(20);
}

namespace {

RectangleControls::Resize clamped(Vec2 old, Vec2 size, bool movesLeft, bool movesTop) {
  Vec2 s{std::max(size.x, RectangleControls::kMinimumSize.x), std::max(size.y, RectangleControls::kMinimumSize.y)};
  // The top-left corner moves only by what the size really changed, so the opposite side stays put.
  Vec2 d{movesLeft ? old.x - s.x : 0, movesTop ? old.y - s.y : 0};
  return {s, d};
}

}  // namespace

RectangleControls::Resize RectangleControls::cornerResize(Vec2 size, ControlHandleRole role, Vec2 d) {
  switch (role) {
    case ControlHandleRole::topRight: return clamped(size, size + Vec2{d.x, -d.y}, false, true);
    case ControlHandleRole::topLeft: return clamped(size, size - d, true, true);
    case ControlHandleRole::bottomLeft: return clamped(size, size + Vec2{-d.x, d.y}, true, false);
    case ControlHandleRole::bottomRight: return clamped(size, size + d, false, false);
    case ControlHandleRole::notDocked: break;
  }
  return clamped(size, size, false, false);
}

RectangleControls::Resize RectangleControls::edgeResize(Vec2 size, LineHandleRole role, Vec2 d) {
  switch (role) {
    case LineHandleRole::top: return clamped(size, size - d, false, true);
    case LineHandleRole::left: return clamped(size, size - d, true, false);
    case LineHandleRole::right:
    case LineHandleRole::bottom: return clamped(size, size + d, false, false);
    case LineHandleRole::free: break;
  }
  return clamped(size, size, false, false);
}

void RectangleControls::apply(const Resize& r) {
  setSize(r.size);
  updateHandlesPositions();
  if (onUpdate_) onUpdate_(r.size, r.displacement);
}

void RectangleControls::onLoad() {
  for (auto role : {ControlHandleRole::bottomRight, ControlHandleRole::topLeft, ControlHandleRole::topRight,
                    ControlHandleRole::bottomLeft}) {
    auto h = std::make_shared<ControlHandle>(role, [this](const ControlHandleData& d) {
      apply(cornerResize(size(), d.role, d.delta));
    });
    h->setPriority(2);
    corners_[role] = h;
  }
  for (auto role : {LineHandleRole::top, LineHandleRole::bottom, LineHandleRole::left, LineHandleRole::right}) {
    edges_[role] = std::make_shared<LineHandle>(role, [this](const LineHandleData& d) {
      apply(edgeResize(size(), d.role, d.delta));
    });
  }
  updateHandlesPositions();
  for (auto role : {LineHandleRole::top, LineHandleRole::bottom, LineHandleRole::left, LineHandleRole::right}) {
    (void)add(edges_[role]);
  }
  for (auto role : {ControlHandleRole::bottomRight, ControlHandleRole::topLeft, ControlHandleRole::topRight,
                    ControlHandleRole::bottomLeft}) {
    (void)add(corners_[role]);
  }
}

void RectangleControls::updateHandlesPositions() {
  double w = size().x, h = size().y;
  if (auto it = corners_.find(ControlHandleRole::topLeft); it != corners_.end()) it->second->setPosition({0, 0});
  if (auto it = corners_.find(ControlHandleRole::topRight); it != corners_.end()) it->second->setPosition({w, 0});
  if (auto it = corners_.find(ControlHandleRole::bottomLeft); it != corners_.end()) it->second->setPosition({0, h});
  if (auto it = corners_.find(ControlHandleRole::bottomRight); it != corners_.end()) it->second->setPosition({w, h});
  if (auto it = edges_.find(LineHandleRole::top); it != edges_.end()) it->second->updateReferences({0, 0}, {w, 0});
  if (auto it = edges_.find(LineHandleRole::bottom); it != edges_.end()) it->second->updateReferences({0, h}, {w, h});
  if (auto it = edges_.find(LineHandleRole::left); it != edges_.end()) it->second->updateReferences({0, 0}, {0, h});
  if (auto it = edges_.find(LineHandleRole::right); it != edges_.end()) it->second->updateReferences({w, 0}, {w, h});
}

void RectangleControls::onDragStart(sc::DragStartEvent& e) {
  DragCallbacks::onDragStart(e);
  e.handled = true;
}

void RectangleControls::onDragUpdate(sc::DragUpdateEvent& e) {
  e.handled = true;
  if (onUpdate_) onUpdate_(size(), toScene(*this, e.canvasDelta));
  if (onDragMoved_) onDragMoved_();
}

void RectangleControls::onDragEnd(sc::DragEndEvent& e) {
  DragCallbacks::onDragEnd(e);
  if (onDropped_) onDropped_();
}

// ---- FromReferencePointsControls ----

FromReferencePointsControls::FromReferencePointsControls(std::vector<std::shared_ptr<NotifyingVec2>> points,
                                                         std::optional<int> highlightedIndex, IndexCallback onTap,
                                                         IndexCallback onGrabbed, IndexCallback onMoved,
                                                         IndexCallback onDropped)
    : points_(std::move(points)),
      highlighted_(highlightedIndex),
      onTap_(std::move(onTap)),
      onGrabbed_(std::move(onGrabbed)),
      onMoved_(std::move(onMoved)),
      onDropped_(std::move(onDropped)) {
  setPriority(20);
}

void FromReferencePointsControls::onLoad() {
  for (int i = 0; i < static_cast<int>(points_.size()); ++i) {
    auto point = points_[i];
    auto grip = std::make_shared<ControlHandle>(ControlHandleRole::notDocked, [point = point.get()](const ControlHandleData& d) {
      point->set(point->value() + d.delta);
    });
    grip->isHighlighted = highlighted_ && *highlighted_ == i;
    grip->setPosition(point->value());
    if (onGrabbed_) grip->onHandleGrabbed = [this, i] { onGrabbed_(i); };
    if (onMoved_) grip->onHandleMoved = [this, i] { onMoved_(i); };
    if (onDropped_) grip->onHandleDropped = [this, i] { onDropped_(i); };
    if (onTap_) grip->onTap = [this, i] { onTap_(i); };
    std::weak_ptr<ControlHandle> weak = grip;
    listeners_.push_back(point->addListener([weak, point = point.get()] {
      if (auto g = weak.lock()) g->setPosition(point->value());
    }));
    grips_.push_back(grip);
    (void)add(grip);
  }
}

void FromReferencePointsControls::onRemove() {
  for (std::size_t i = 0; i < listeners_.size() && i < points_.size(); ++i) points_[i]->removeListener(listeners_[i]);
  listeners_.clear();
  grips_.clear();
}

}  // namespace veltra::match_analysis::game
