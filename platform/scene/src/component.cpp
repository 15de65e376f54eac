#include "veltra/platform/scene/component.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "veltra/platform/scene/effects.h"
#include "veltra/platform/scene/game.h"

namespace veltra::platform::scene {

Component::~Component() {
  for (auto& c : children_) {
    c->parent_ = nullptr;
    c->listed_ = false;
  }
  if (pending_) {
    for (auto& p : pending_->adds) p.child->parent_ = nullptr;
  }
}

Component::PendingChanges& Component::pending() {
  if (!pending_) pending_ = std::make_unique<PendingChanges>();
  return *pending_;
}

void Component::listChild(std::shared_ptr<Component> child) {
  child->listed_ = true;
  // A held component that gains an active child is visited by its parent's walk from now on.
  if (!child->idle()) childActivityChanged(true);
  children_.push_back(std::move(child));
}

std::shared_ptr<Component> Component::unlistChild(std::vector<std::shared_ptr<Component>>::iterator it) {
  auto child = std::move(*it);
  children_.erase(it);
  child->listed_ = false;
  if (!child->idle()) childActivityChanged(false);
  // Leaving in the middle of a seek that holds it: its own updates run again wherever it goes.
  if (child->soughtAlone_) {
    child->soughtAlone_ = false;
    child->setUpdateHeld(false);
  }
  return child;
}

void Component::setPriority(int priority) {
  if (priority == priority_) return;
  priority_ = priority;
  if (parent_) parent_->childPriorityChanged();
}

void Component::childPriorityChanged() {
  sorted_ = false;
  if (game_) game_->treeChanged();
}

void Component::sortChildren() const {
  if (sorted_ || iterating_ > 0) return;
  std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
    if (a->priority_ != b->priority_) return a->priority_ < b->priority_;
    return a->order_ < b->order_;
  });
  sorted_ = true;
}

async::Future<void> Component::add(std::shared_ptr<Component> child) {
  if (!child || child.get() == this) throw std::invalid_argument("a component cannot be added to itself");
  if (child->parent_ == this) {
    if (!pending_) return async::Future<void>::value();
    for (auto& p : pending_->adds) {
      if (p.child == child) return p.mounted->future();
    }
    // A child that waits for its removal from here is simply kept.
    auto& removals = pending_->removals;
    auto removal = std::find(removals.begin(), removals.end(), child.get());
    if (removal != removals.end()) removals.erase(removal);
    return async::Future<void>::value();
  }
  // Moving to another parent leaves the old one at once, so the child is never mounted twice.
  if (Component* old = child->parent_) old->detachNow(child.get());
  child->parent_ = this;
  auto completer = std::make_shared<async::Completer<void>>();
  auto future = completer->future();
  pending().adds.push_back({std::move(child), std::move(completer)});
  requestLifecycle();
  return future;
}

void Component::remove(Component* child) {
  if (!child || child->parent_ != this) return;
  auto& changes = pending();
  auto waiting = std::find_if(changes.adds.begin(), changes.adds.end(),
                              [&](const Pending& p) { return p.child.get() == child; });
  if (waiting != changes.adds.end()) {
    child->parent_ = nullptr;
    changes.adds.erase(waiting);
    return;
  }
  if (std::find(changes.removals.begin(), changes.removals.end(), child) != changes.removals.end()) return;
  changes.removals.push_back(child);
  requestLifecycle();
}

void Component::detachNow(Component* child) {
  remove(child);
  if (!pending_) return;
  auto& removals = pending_->removals;
  auto removal = std::find(removals.begin(), removals.end(), child);
  if (removal == removals.end()) return;
  removals.erase(removal);
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return;
  auto keep = unlistChild(it);
  if (keep->mounted_) keep->unmountTree();
  keep->parent_ = nullptr;
}

void Component::removeFromParent() {
  if (parent_) parent_->remove(this);
}

bool Component::hasChild(const Component* child) const {
  return child && child->parent_ == this;
}

void Component::requestLifecycle() {
  if (mounted_ && game_) game_->requestLifecycle(this);
}

void Component::applyPending() {
  if (!mounted_ || !hasPending()) return;
  auto removals = std::move(pending_->removals);
  pending_->removals.clear();
  for (Component* child : removals) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
    if (it == children_.end()) continue;
    auto keep = unlistChild(it);  // alive through onRemove
    if (keep->mounted_) keep->unmountTree();
    keep->parent_ = nullptr;
  }
  // Additions made while these mount wait for the next round.
  auto adds = std::move(pending_->adds);
  pending_->adds.clear();
  for (auto& p : adds) {
    p.child->order_ = nextOrder_++;
    listChild(p.child);
    sorted_ = false;
    p.child->mountTree(game_);
    p.mounted->complete();
  }
}

void Component::mountTree(Game* game) {
  game_ = game;
  if (game) game->treeChanged();
  if (!loaded_) {
    loaded_ = true;
    onLoad();
  }
  mounted_ = true;
  onMount();
  auto kids = children_;
  for (auto& c : kids) c->mountTree(game);
  applyPending();
}

void Component::unmountTree() {
  for (auto& c : children_) c->unmountTree();
  onRemove();
  if (game_) game_->treeChanged();
  mounted_ = false;
  game_ = nullptr;
}

Vec2 Component::worldToLocal(Vec2 worldPoint) const {
  Vec2 p = parent_ ? parent_->worldToLocal(worldPoint) : worldPoint;
  return parentToLocal(p);
}

Vec2 Component::localToWorld(Vec2 localPoint) const {
  Vec2 p = localToParent(localPoint);
  return parent_ ? parent_->localToWorld(p) : p;
}

void Component::renderTree(cairo_t* cr) {
  if (!visible_) return;
  cairo_save(cr);
  applyTransform(cr);
  render(cr);
  for (auto& c : children()) c->renderTree(cr);
  cairo_restore(cr);
}

void Component::updateTree(double dt) {
  update(dt);
  if (activeChildren_ > 0) updateChildren(dt);
}

void Component::updateChildren(double dt) {
  // Only idle children here (the paused effects of a seek's rewind): none would be called.
  if (activeChildren_ == 0) return;
  if (!sorted_) sortChildren();
  // Additions and removals wait for the next update and reordering waits for the loop's end, so the list stays
  // as it is while it is walked.
  ++iterating_;
  // Removals wait for the next update, so every child here outlives the loop.
  for (std::size_t i = 0; i < children_.size(); ++i) {
    Component* child = children_[i].get();
    // An idle child would do nothing (a paused effect, most of a seek's tree).
    if (child->idle()) continue;
    if (child->effect_) {
      static_cast<Effect*>(child)->Effect::updateTree(dt);
    } else {
      child->updateTree(dt);
    }
  }
  --iterating_;
}

void Component::resizeTree(Vec2 canvasSize) {
  onGameResize(canvasSize);
  // A handler may add or remove children; those changes wait for the next update, so the list holds still.
  ++iterating_;
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->resizeTree(canvasSize);
  --iterating_;
}

ListenerId PositionComponent::addPositionListener(std::function<void()> listener) {
  auto id = nextListener_++;
  positionListeners_.emplace(id, std::move(listener));
  noteObserved();
  return id;
}

ListenerId PositionComponent::addSizeListener(std::function<void()> listener) {
  auto id = nextListener_++;
  sizeListeners_.emplace(id, std::move(listener));
  noteObserved();
  return id;
}

void PositionComponent::notify(const std::map<ListenerId, std::function<void()>>& listeners) {
  // A listener may remove itself or others.
  std::vector<std::function<void()>> copy;
  copy.reserve(listeners.size());
  for (auto& [id, l] : listeners) copy.push_back(l);
  for (auto& l : copy) l();
}

void PositionComponent::applyTransform(cairo_t* cr) const {
  cairo_translate(cr, position_.x, position_.y);
  if (angle_ != 0) cairo_rotate(cr, angle_);
  if (scale_.x != 1 || scale_.y != 1) cairo_scale(cr, scale_.x, scale_.y);
  Vec2 a = anchor_.scaled(size_);
  if (a.x != 0 || a.y != 0) cairo_translate(cr, -a.x, -a.y);
}

Vec2 PositionComponent::parentToLocal(Vec2 p) const {
  Vec2 d = p - position_;
  if (angle_ != 0) {
    double c = std::cos(-angle_), s = std::sin(-angle_);
    d = {d.x * c - d.y * s, d.x * s + d.y * c};
  }
  if (scale_.x != 0) d.x /= scale_.x;
  if (scale_.y != 0) d.y /= scale_.y;
  return d + anchor_.scaled(size_);
}

Vec2 PositionComponent::localToParent(Vec2 p) const {
  Vec2 d = (p - anchor_.scaled(size_)).scaled(scale_);
  if (angle_ != 0) {
    double c = std::cos(angle_), s = std::sin(angle_);
    d = {d.x * c - d.y * s, d.x * s + d.y * c};
  }
  return d + position_;
}

bool PositionComponent::containsLocalPoint(Vec2 p) const {
  return p.x >= 0 && p.y >= 0 && p.x < size_.x && p.y < size_.y;
}

}  // namespace veltra::platform::scene
