#pragma once
// Components of the scene: a tree drawn by ascending priority (equal priorities in the order they were added),
// whose additions and removals wait for the game's next update. A component added to a mounted parent is mounted
// there; `add` answers a future completed at that moment.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "veltra/platform/async/future.h"
#include "veltra/platform/scene/geometry.h"

typedef struct _cairo cairo_t;

namespace veltra::platform::scene {

class Game;

// Components whose effects describe a whole timeline from time zero: rebuilt (or rewound) there, then paused and
// resumed together when the host seeks and plays. Pausing and resuming hold and free the component's own effects
// (each effect among its children, with the effects below it) and nothing else, so a host that drives many may do
// the same down a list of those effects.
class TimeDriven {
 public:
  virtual ~TimeDriven() = default;
  virtual void rebuildEffects() = 0;
  // The same rebuild, answering whether the effects it had were kept (rewound to zero and paused, none added or
  // removed) rather than made anew.
  virtual bool rebuildKeepingEffects() {
    rebuildEffects();
    return false;
  }
  // The rewind of a seek that then updates the component by zero and by t and puts each of its effects straight at
  // t (Effect::seekFromStart). Answers true when the effects it had were kept: they may be left as they stand, and
  // a value that an effect's state at t sets by itself need not be restored first, unless the component's own
  // updates or its listeners would see it in between. False: made anew, as rebuildEffects() does.
  virtual bool rewindForSeek() { return rebuildKeepingEffects(); }
  // Whether this component's part of a seek is its effects' alone: its effects are kept, its rewind restores
  // nothing they do not set while nobody listens to it, and its update() does nothing. Asked when a seek lays the
  // scene out flat, and again after each timeline change; the answer must hold until the next one.
  virtual bool seeksByItsEffects() { return false; }
  virtual void pauseEffects() = 0;
  virtual void resumeEffects() = 0;

  // Counts the changes of what any time-driven component's rebuild reads (its times, its keyframes): what a seek laid
  // out flat stays right while the count stands still. Every such change calls noteTimelineChange().
  static std::uint64_t timelineChanges() { return timelineChanges_; }
  static void noteTimelineChange() { ++timelineChanges_; }

 private:
  static inline std::uint64_t timelineChanges_ = 0;
};

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  int priority() const { return priority_; }
  // Reorders the component among its siblings at once.
  void setPriority(int priority);

  // Hidden components and everything below them are neither drawn nor given pointer input.
  bool isVisible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }

  Component* parent() const { return parent_; }
  Game* game() const { return game_; }
  bool isMounted() const { return mounted_; }
  // Mounted children in drawing order.
  const std::vector<std::shared_ptr<Component>>& children() const {
    if (!sorted_) sortChildren();
    return children_;
  }

  // Completes when the child is mounted; a child already added here answers its first future again.
  async::Future<void> add(std::shared_ptr<Component> child);
  // A pending addition is dropped at once; a mounted child leaves at the next update.
  void remove(Component* child);
  void removeFromParent();
  // Whether `child` is mounted here or waiting to be.
  bool hasChild(const Component* child) const;

  template <class T>
  T* findAncestor() const {
    for (Component* p = parent_; p; p = p->parent_) {
      if (auto* t = dynamic_cast<T*>(p)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> childrenOfType() const {
    std::vector<T*> out;
    for (auto& c : children()) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }

  // Called once, before the first mount.
  virtual void onLoad() {}
  virtual void onMount() {}
  virtual void onRemove() {}
  virtual void update(double /*dt*/) {}
  // The game's canvas took a new size (view pixels); called on every mounted component, parents first.
  virtual void onGameResize(Vec2 /*canvasSize*/) {}
  // Draws the component itself, in its own coordinates.
  virtual void render(cairo_t* /*cr*/) {}

  // Geometry inside the parent; a plain component has none of its own.
  virtual void applyTransform(cairo_t* /*cr*/) const {}
  virtual Vec2 parentToLocal(Vec2 p) const { return p; }
  virtual Vec2 localToParent(Vec2 p) const { return p; }
  virtual bool containsLocalPoint(Vec2 /*p*/) const { return false; }
  // A point of the world in this component's coordinates.
  Vec2 worldToLocal(Vec2 worldPoint) const;
  Vec2 localToWorld(Vec2 localPoint) const;

  // The component, then its visible children, under the component's transform.
  virtual void renderTree(cairo_t* cr);
  // The component, then its children; a component that drives its children itself stops there.
  virtual void updateTree(double dt);
  void resizeTree(Vec2 canvasSize);
  // Cheap kind tests for the walks that run every frame (a flag: no call, for the walks over every effect).
  bool isEffect() const { return effect_; }
  virtual TimeDriven* timeDriven() { return nullptr; }

 protected:
  // While held, update() must do nothing (an effect's pause): the update walk then passes over a held component
  // whose children it would pass over too (a held leaf, or one with only such children) without calling it.
  bool updateHeld() const { return updateHeld_; }
  void setUpdateHeld(bool held) {
    if (held == updateHeld_) return;
    bool wasIdle = idle();
    updateHeld_ = held;
    if (listed_ && wasIdle != idle()) parent_->childActivityChanged(wasIdle);
  }
  // Set once by the effects' base.
  void markAsEffect() { effect_ = true; }
  // The children's part of updateTree().
  void updateChildren(double dt);
  bool hasChildren() const { return !children_.empty(); }

 private:
  friend class Game;
  struct Pending {
    std::shared_ptr<Component> child;
    std::shared_ptr<async::Completer<void>> mounted;
  };

  // Additions and removals waiting for the next update: kept apart, as most components never have any and the
  // walks that run every frame read what comes first.
  struct PendingChanges {
    std::vector<Pending> adds;
    std::vector<Component*> removals;
  };

  void childPriorityChanged();
  void detachNow(Component* child);
  void sortChildren() const;
  void requestLifecycle();
  void applyPending();
  void mountTree(Game* game);
  void unmountTree();
  // Nothing for the update walk to do here or below.
  bool idle() const { return updateHeld_ && activeChildren_ == 0; }
  // A child turned active (or idle): counted, and told up the tree when this one's own idleness changes with it.
  void childActivityChanged(bool nowActive) {
    bool wasIdle = idle();
    if (nowActive) {
      ++activeChildren_;
    } else {
      --activeChildren_;
    }
    if (listed_ && wasIdle != idle()) parent_->childActivityChanged(wasIdle);
  }
  // Every change of children_ but reordering goes through these two, which keep activeChildren_ counted.
  void listChild(std::shared_ptr<Component> child);
  std::shared_ptr<Component> unlistChild(std::vector<std::shared_ptr<Component>>::iterator it);
  PendingChanges& pending();
  bool hasPending() const { return pending_ && (!pending_->adds.empty() || !pending_->removals.empty()); }

  // What the walks read first, together.
  bool visible_ = true;
  bool updateHeld_ = false;
  bool effect_ = false;
  mutable bool sorted_ = true;
  bool listed_ = false;  // in its parent's children_, not only waiting to be
  bool mounted_ = false;
  bool loaded_ = false;
  bool soughtAlone_ = false;  // taken through the running seek in one visit
  int priority_ = 0;
  int iterating_ = 0;  // while children are being updated their order stays as it is
  // Children that the update walk visits: all but the idle ones. None: the walk has nothing to do here.
  std::uint32_t activeChildren_ = 0;
  mutable std::vector<std::shared_ptr<Component>> children_;
  Component* parent_ = nullptr;
  Game* game_ = nullptr;
  std::uint64_t order_ = 0;  // insertion order among siblings
  std::uint64_t nextOrder_ = 0;
  std::unique_ptr<PendingChanges> pending_;
};

using ListenerId = std::uint64_t;

// A component with a place and a size: position of its anchor in the parent, then angle and scale about it.
class PositionComponent : public Component {
 public:
  Vec2 position() const { return position_; }
  Vec2 size() const { return size_; }
  Vec2 anchor() const { return anchor_; }
  double angle() const { return angle_; }
  Vec2 scale() const { return scale_; }

  // Listeners run inside the change, before it returns; they are not told of a value set to itself.
  void setPosition(Vec2 position) {
    if (position == position_) return;
    position_ = position;
    if (observed_ && !positionListeners_.empty()) notify(positionListeners_);
  }
  void setSize(Vec2 size) {
    if (size == size_) return;
    size_ = size;
    if (observed_ && !sizeListeners_.empty()) notify(sizeListeners_);
  }
  // Fractions of the size: (0, 0) top left, (0.5, 0.5) centre.
  void setAnchor(Vec2 anchor) { anchor_ = anchor; }
  void setAngle(double angle) { angle_ = angle; }
  void setScale(Vec2 scale) { scale_ = scale; }

  ListenerId addPositionListener(std::function<void()> listener);
  ListenerId addSizeListener(std::function<void()> listener);
  // Whether anyone listens to its place or size.
  bool isObserved() const { return observed_; }
  void removePositionListener(ListenerId id) {
    positionListeners_.erase(id);
    noteObserved();
  }
  void removeSizeListener(ListenerId id) {
    sizeListeners_.erase(id);
    noteObserved();
  }

  void applyTransform(cairo_t* cr) const override;
  Vec2 parentToLocal(Vec2 p) const override;
  Vec2 localToParent(Vec2 p) const override;
  // Inside the rectangle of its size.
  bool containsLocalPoint(Vec2 p) const override;

 private:
  static void notify(const std::map<ListenerId, std::function<void()>>& listeners);
  void noteObserved() { observed_ = !positionListeners_.empty() || !sizeListeners_.empty(); }

  // Kept beside the place and size, so a change that nobody hears reads nothing further.
  bool observed_ = false;
  Vec2 position_;
  Vec2 size_;
  Vec2 anchor_;
  double angle_ = 0;
  Vec2 scale_{1, 1};
  ListenerId nextListener_ = 1;
  std::map<ListenerId, std::function<void()>> positionListeners_;
  std::map<ListenerId, std::function<void()>> sizeListeners_;
};

}  // namespace veltra::platform::scene
