#include "veltra/platform/scene/game.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "veltra/platform/scene/effects.h"

namespace veltra::platform::scene {

ViewportFit fitViewport(Vec2 resolution, Vec2 canvas) {
  ViewportFit fit;
  if (!(resolution.x > 0 && resolution.y > 0 && canvas.x > 0 && canvas.y > 0)) return fit;
  fit.scale = std::min(canvas.x / resolution.x, canvas.y / resolution.y);
  fit.offset = {(canvas.x - resolution.x * fit.scale) / 2, (canvas.y - resolution.y * fit.scale) / 2};
  return fit;
}

Vec2 Camera::canvasToWorld(Vec2 canvas, Vec2 point) const {
  auto f = fit(canvas);
  return (point - f.offset) / f.scale;
}

Vec2 Camera::worldToCanvas(Vec2 canvas, Vec2 point) const {
  auto f = fit(canvas);
  return point * f.scale + f.offset;
}

void World::renderFromCamera(cairo_t* cr) { renderTree(cr); }

Game::Game(Vec2 resolution) : world_(std::make_shared<World>()), camera_(resolution), canvasSize_(resolution) {}

Game::~Game() {
  if (world_ && world_->isMounted()) world_->unmountTree();
}

void Game::load() {
  if (loaded_) return;
  loaded_ = true;
  onLoad();
  if (!world_->isMounted()) world_->mountTree(this);
}

void Game::setWorld(std::shared_ptr<World> world) {
  if (!world || world == world_) return;
  if (world_->isMounted()) world_->unmountTree();
  world_ = std::move(world);
  if (loaded_) world_->mountTree(this);
}

void Game::setCanvasSize(Vec2 size) {
  if (size == canvasSize_) return;
  canvasSize_ = size;
  if (world_->isMounted()) world_->resizeTree(size);
  requestRepaint();
}

void Game::requestLifecycle(Component* parent) { lifecycleQueue_.push_back(parent->weak_from_this()); }

void Game::processLifecycle() {
  // Additions made while mounting are applied in the same pass; a bound keeps a component that adds a new child
  // on every mount from stalling the frame.
  for (int round = 0; round < 64 && !lifecycleQueue_.empty(); ++round) {
    auto queue = std::move(lifecycleQueue_);
    lifecycleQueue_.clear();
    for (auto& weak : queue) {
      if (auto c = weak.lock()) c->applyPending();
    }
  }
}

void Game::update(double dt) {
  if (!loaded_) load();
  processLifecycle();
  world_->updateTree(dt);
}

void Game::render(cairo_t* cr) {
  auto fit = camera_.fit(canvasSize_);
  Vec2 res = camera_.resolution();
  cairo_save(cr);
  cairo_translate(cr, fit.offset.x, fit.offset.y);
  cairo_scale(cr, fit.scale, fit.scale);
  cairo_rectangle(cr, 0, 0, res.x, res.y);
  cairo_clip(cr);
  world_->renderFromCamera(cr);
  cairo_restore(cr);
}

void Game::tick(double dt) {
  if (paused_) return;
  update(dt);
  requestRepaint();
}

void Game::stepOnce(double dt) {
  update(dt);
  requestRepaint();
}

void Game::requestRepaint() {
  if (repaint_) repaint_();
}

// The time-driven components in the order the update walk reaches them, each with its own effects (the effects
// among its children) in drawing order: entry i's are effects[entries[i - 1].effectsEnd, entries[i].effectsEnd).
struct Game::DrivenWalk {
  struct Entry {
    Component* component;
    TimeDriven* driven;
    std::size_t effectsEnd;
    // A child of the world whose children are all effects without children of their own: what a seek may take
    // in one visit, as far as the shape of the tree goes.
    bool alone;
  };
  std::vector<Entry> entries;
  std::vector<Effect*> effects;
};

std::shared_ptr<const Game::DrivenWalk> Game::drivenWalk() {
  if (drivenWalk_ && drivenRevision_ == treeRevision_) return drivenWalk_;
  auto out = std::make_shared<DrivenWalk>();
  // Effects are not searched: what they hold is theirs to drive.
  auto walk = [&](auto& self, Component& c) -> void {
    for (auto& child : c.children()) {
      if (child->isEffect()) continue;
      if (auto* d = child->timeDriven()) {
        bool alone = &c == world_.get() && !child->children_.empty();
        for (auto& e : child->children()) {
          if (e->isEffect()) out->effects.push_back(static_cast<Effect*>(e.get()));
          alone = alone && e->isEffect() && e->children_.empty();
        }
        out->entries.push_back({child.get(), d, out->effects.size(), alone});
      }
      self(self, *child);
    }
  };
  walk(walk, *world_);
  drivenWalk_ = out;
  drivenRevision_ = treeRevision_;
  return out;
}

// The rules of the effects of the components whose part of a seek is their effects' alone, laid out together:
// entry i stands for walk entry i, its tracks are tracks[firstTrack, endTrack), each keyed one's steps in
// starts/steps[at, at + count) and each span in spans[at].
struct Game::FlatSeek final : SeekLayout {
  enum Kind : std::uint8_t { position, size, shown };
  struct Track {
    Kind kind;
    std::uint32_t at;
    std::uint32_t count;
    // Where `at` points once every entry is laid out.
    const double* sums = nullptr;
    const KeyedStep* legs = nullptr;
    const ShownSpan* span = nullptr;
    const std::uint8_t* checks = nullptr;
  };
  struct Entry {
    PositionComponent* target = nullptr;  // the component, which its tracks set
    SeekStamp* stamp = nullptr;           // its effects follow it
    std::uint32_t firstTrack = 0;
    std::uint32_t endTrack = 0;
    bool flat = false;
  };
  std::shared_ptr<const DrivenWalk> walk;
  std::uint64_t timeline = 0;
  std::vector<Entry> entries;
  std::vector<Track> tracks;
  std::vector<double> starts;
  std::vector<KeyedStep> steps;
  // Beside each step: whether a leg from there may start from other bits than its key's, which only the first
  // leg (what is held may be the first key's other zero) and one whose key equals the first may. Any other leg
  // starts from its key's very bits, whatever was held.
  std::vector<std::uint8_t> startChecks;
  std::vector<ShownSpan> spans;
  std::shared_ptr<SeekStamp[]> stamps;

  // Tracks whose key times (or spans) are the same numbers read one copy, so within one seek the place of the time
  // among them is found once: what a search answers depends on nothing else. Forgotten at each seek's start.
  struct Found {
    const void* rule = nullptr;
    std::size_t step = 0;
    double into = 0;
    bool started = false;
    bool shown = false;
    bool placed = false;
  };
  Found lastKeyed, lastSpan;
  double left = 0;  // the time sought, from the start
  void beginSeek(double t) {
    lastKeyed.rule = nullptr;
    lastSpan.rule = nullptr;
    left = std::max(0.0, t);
  }

  // While an entry is laid out: its component, what its tracks set so far, and whether one could not be taken.
  Component* building = nullptr;
  unsigned setSoFar = 0;
  bool refused = false;

  void keyedFromFirst(PositionComponent* target, bool sizeKey, const double* keyStarts, const KeyedStep* keySteps,
                      std::size_t n) override {
    // One track per value, each on the component itself: a track's writes then depend on no other's.
    unsigned bit = sizeKey ? 2u : 1u;
    if (target != building || n == 0 || (setSoFar & bit)) {
      refused = true;
      return;
    }
    setSoFar |= bit;
    tracks.push_back({sizeKey ? size : position, static_cast<std::uint32_t>(starts.size()),
                      static_cast<std::uint32_t>(n), nullptr, nullptr, nullptr, nullptr});
    starts.insert(starts.end(), keyStarts, keyStarts + n);
    steps.insert(steps.end(), keySteps, keySteps + n);
    for (std::size_t j = 0; j < n; ++j) {
      startChecks.push_back(j == 1 || (j > 1 && keySteps[j - 1].value == keySteps[0].value) ? 1 : 0);
    }
  }
  void shownSpan(Component* target, const ShownSpan& span) override {
    if (target != building || (setSoFar & 4u)) {
      refused = true;
      return;
    }
    setSoFar |= 4u;
    tracks.push_back({shown, static_cast<std::uint32_t>(spans.size()), 1, nullptr, nullptr, nullptr, nullptr});
    spans.push_back(span);
  }

  // Sets the entry's component for t as its effects' states at t would, and notes t for its effects. False, with
  // nothing changed, where a rule cannot place t (only the steps settle it) or where a leg would start from a value
  // other than the key the effect takes for its start.
  [[gnu::always_inline]] bool seek(Entry& e, double t) {
    // Most components have one or two tracks: a loop of a known length leaves no count to follow.
    switch (e.endTrack - e.firstTrack) {
      case 1: return seekTracks<1>(e, t);
      case 2: return seekTracks<2>(e, t);
      case 3: return seekTracks<3>(e, t);
      default: break;
    }
    ++e.stamp->seeks;
    e.stamp->t = t;
    return true;
  }

  template <std::uint32_t n>
  [[gnu::always_inline]] bool seekTracks(Entry& e, double t) {
    PositionComponent& p = *e.target;
    // Where each track's rule places t. Only what the writes read back at its own width is kept here: a value
    // stored as two halves and loaded whole waits for both stores to land, which cost more than working it out
    // again below.
    struct Placed {
      std::size_t step;  // of a visibility: whether it shows
      double into;
    };
    Placed placed[n];
    const Track* laid = tracks.data() + e.firstTrack;
    // First every track is checked, so that a refusal leaves the component as it was.
#pragma GCC unroll 3
    for (std::uint32_t k = 0; k < n; ++k) {
      const Track& tr = laid[k];
      Placed& out = placed[k];
      if (tr.kind == shown) {
        Found& f = lastSpan;
        if (f.rule != tr.span) {
          f.rule = tr.span;
          f.placed = tr.span->at(left, f.step, f.into, f.started, f.shown);
        }
        if (!f.placed) return false;
        out = {f.shown ? 1u : 0u, 0};
        continue;
      }
      const KeyedStep* legs = tr.legs;
      Found& f = lastKeyed;
      if (f.rule != tr.sums) {
        f.rule = tr.sums;
        f.step = lastStartNotAfter(tr.sums, tr.count, left);
        f.into = left - tr.sums[f.step];
      }
      // The same test as keyedStepAt's, on this track's own steps.
      const std::size_t step = f.step;
      const double into = f.into;
      out = {step, into};
      if (!(step > 0 ? into < legs[step].end : into < legs[step].length)) return false;
      if (!tr.checks[step]) continue;
      // The leg must start from the key's very bits, as the effect takes them for its start. Each track sets a
      // value of its own, so what is held now is what its writes start from, and a write of an equal value is
      // passed over and leaves the bits as they are.
      const Vec2 held = tr.kind == position ? p.position() : p.size();
      Vec2 now = legs[0].value == held ? held : legs[0].value;
      if (step > 1 && !(legs[step - 1].value == now)) now = legs[step - 1].value;
      const Vec2 key = step > 1 ? legs[step - 1].value : legs[0].value;
      if (std::bit_cast<std::uint64_t>(now.x) != std::bit_cast<std::uint64_t>(key.x) ||
          std::bit_cast<std::uint64_t>(now.y) != std::bit_cast<std::uint64_t>(key.y)) {
        return false;
      }
    }
#pragma GCC unroll 3
    for (std::uint32_t k = 0; k < n; ++k) {
      const Track& tr = laid[k];
      const Placed& at = placed[k];
      if (tr.kind == shown) {
        p.setVisible(at.step != 0);
        continue;
      }
      const bool isPosition = tr.kind == position;
      const KeyedStep* legs = tr.legs;
      // Nobody listens (the seek checked), so of the setters' writes only the last one shows: the value they
      // leave is worked out here and set once.
      const Vec2 held = isPosition ? p.position() : p.size();
      Vec2 value;
      if (at.step == 0) {
        value = legs[0].value == held ? held : legs[0].value;
      } else {
        // The check above found the leg starting from the key's bits.
        const Vec2 key = at.step > 1 ? legs[at.step - 1].value : legs[0].value;
        const KeyedStep& leg = legs[at.step];
        const double progress = std::clamp(at.into / leg.length, 0.0, 1.0);
        const Vec2 reached = progress >= 1 ? leg.value : lerp(key, leg.value, progress);
        value = reached == key ? key : reached;
      }
      // Equal to the one held but for a zero's sign: the writes are made one by one.
      const bool oneByOne =
          value == held && (std::bit_cast<std::uint64_t>(value.x) != std::bit_cast<std::uint64_t>(held.x) ||
                            std::bit_cast<std::uint64_t>(value.y) != std::bit_cast<std::uint64_t>(held.y));
      if (oneByOne) {
        if (isPosition) {
          p.setPosition(legs[0].value);
          if (at.step > 1) p.setPosition(legs[at.step - 1].value);
          if (at.step > 0) p.setPosition(keyedLegValue(legs[at.step], p.position(), at.into));
        } else {
          p.setSize(legs[0].value);
          if (at.step > 1) p.setSize(legs[at.step - 1].value);
          if (at.step > 0) p.setSize(keyedLegValue(legs[at.step], p.size(), at.into));
        }
      } else if (isPosition) {
        p.setPosition(value);
      } else {
        p.setSize(value);
      }
    }
    ++e.stamp->seeks;
    e.stamp->t = t;
    return true;
  }
};

Game::FlatSeek& Game::flatSeek(const std::shared_ptr<const DrivenWalk>& walk) {
  if (flatSeek_ && flatSeek_->walk == walk && flatSeek_->timeline == TimeDriven::timelineChanges()) {
    return *flatSeek_;
  }
  auto f = std::make_unique<FlatSeek>();
  f->walk = walk;
  f->timeline = TimeDriven::timelineChanges();
  const std::size_t count = walk->entries.size();
  f->entries.resize(count);
  f->stamps = std::make_shared<SeekStamp[]>(count);
  std::size_t from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& entry = walk->entries[i];
    auto& out = f->entries[i];
    const std::size_t effectsFrom = from;
    from = entry.effectsEnd;
    out.stamp = &f->stamps[i];
    out.firstTrack = out.endTrack = static_cast<std::uint32_t>(f->tracks.size());
    auto* target = dynamic_cast<PositionComponent*>(entry.component);
    if (!entry.alone || !target || !entry.driven->seeksByItsEffects()) continue;
    const auto tracks = f->tracks.size(), starts = f->starts.size(), spans = f->spans.size();
    f->building = entry.component;
    f->setSoFar = 0;
    f->refused = false;
    bool all = true;
    for (std::size_t k = effectsFrom; k < entry.effectsEnd && all; ++k) {
      all = walk->effects[k]->layOutSeek(*f) && !f->refused && f->tracks.size() - tracks <= 3;
    }
    if (!all) {
      f->tracks.resize(tracks);
      f->starts.resize(starts);
      f->steps.resize(starts);
      f->startChecks.resize(starts);
      f->spans.resize(spans);
      continue;
    }
    out.target = target;
    out.endTrack = static_cast<std::uint32_t>(f->tracks.size());
    out.flat = true;
    // Its effects follow the new stamp from where the last one left them.
    for (std::size_t k = effectsFrom; k < entry.effectsEnd; ++k) {
      Effect* e = walk->effects[k];
      e->settleSought();
      e->soughtBy_ = std::shared_ptr<const SeekStamp>(f->stamps, out.stamp);
      e->settledAt_ = out.stamp->seeks;
    }
  }
  f->building = nullptr;
  // Equal key times (or spans), to their very bits, are read from their first copy. The count is part of the key,
  // so a shared copy is only ever searched over its own length.
  auto hashOf = [](const void* data, std::size_t bytes, std::uint64_t seed) {
    std::uint64_t h = 1469598103934665603ull ^ seed;
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
  };
  std::unordered_multimap<std::uint64_t, std::uint32_t> firstStarts, firstSpans;
  for (auto& tr : f->tracks) {
    if (tr.kind == FlatSeek::shown) {
      const ShownSpan* own = &f->spans[tr.at];
      tr.span = own;
      const auto h = hashOf(own, sizeof(ShownSpan), 0);
      auto [from, to] = firstSpans.equal_range(h);
      for (; from != to; ++from) {
        if (std::memcmp(&f->spans[from->second], own, sizeof(ShownSpan)) == 0) {
          tr.span = &f->spans[from->second];
          break;
        }
      }
      if (tr.span == own) firstSpans.emplace(h, tr.at);
    } else {
      const double* own = &f->starts[tr.at];
      tr.sums = own;
      tr.legs = &f->steps[tr.at];
      tr.checks = &f->startChecks[tr.at];
      const std::size_t bytes = tr.count * sizeof(double);
      const auto h = hashOf(own, bytes, tr.count);
      auto [from, to] = firstStarts.equal_range(h);
      for (; from != to; ++from) {
        const FlatSeek::Track& other = f->tracks[from->second];
        if (other.count == tr.count && std::memcmp(&f->starts[other.at], own, bytes) == 0) {
          tr.sums = &f->starts[other.at];
          break;
        }
      }
      if (tr.sums == own) firstStarts.emplace(h, static_cast<std::uint32_t>(&tr - f->tracks.data()));
    }
  }
  flatSeek_ = std::move(f);
  return *flatSeek_;
}

inline bool Game::seeksAlone(const Component& c) const {
  // The shape was checked when the walk was gathered (nested ones are left to the update walk: their owner's
  // update may read them between the steps), and with nothing waiting for the next update none of it has pending
  // additions or removals; what is left may change at any time.
  if (c.updateHeld_) return false;
  for (auto& child : c.children_) {
    // A removal would wait for the next update, which the seek runs itself.
    if (static_cast<const Effect*>(child.get())->removeOnFinish()) return false;
  }
  return true;
}

void Game::setOthersPaused(const DrivenWalk& walk, bool paused) {
  std::size_t from = 0;
  for (auto& entry : walk.entries) {
    if (!entry.component->soughtAlone_) {
      for (std::size_t i = from; i < entry.effectsEnd; ++i) walk.effects[i]->setPausedTree(paused);
    }
    from = entry.effectsEnd;
  }
}

void Game::seekTimeDriven(double t, bool keepPaused) {
  auto walk = drivenWalk();
  // What waits for the next update is applied by the first step; a component taken in one visit must not be
  // part of it.
  const bool quiet = lifecycleQueue_.empty();
  FlatSeek* flat = quiet ? &flatSeek(walk) : nullptr;
  if (flat) flat->beginSeek(t);
  std::size_t alone = 0;
  // The world's count of active children is told once for all the holds of the table's entries, which are its
  // own children: nobody reads it in between, as the root's idleness goes nowhere.
  const bool batchHolds = !world_->listed_;
  std::uint32_t goneIdle = 0;
  const std::size_t count = walk->entries.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A run of entries laid out flat, their effects paused, nobody listening and nothing holding them: set from
    // the table, in a loop of its own. Their effects never finish, so none waits for removal.
    if (flat) {
      for (; i < count; ++i) {
        auto& laid = flat->entries[i];
        if (!laid.flat) break;
        // The walk's component itself.
        Component& c = *laid.target;
        if (c.updateHeld_ || c.activeChildren_ != 0 || laid.target->isObserved() ||
            !flat->seek(laid, t)) {
          break;
        }
        c.soughtAlone_ = true;
        if (batchHolds) {
          // Not held before: with no active children it turns idle now.
          c.updateHeld_ = true;
          goneIdle += c.listed_ ? 1 : 0;
        } else {
          c.setUpdateHeld(true);
        }
        ++alone;
      }
      if (i == count) break;
    }
    auto& entry = walk->entries[i];
    Component& c = *entry.component;
    if (!quiet || !entry.alone || !seeksAlone(c)) {
      (void)entry.driven->rebuildKeepingEffects();
      continue;
    }
    // Made anew: the new effects wait for the first step, which takes them the long way.
    if (!entry.driven->rewindForSeek()) continue;
    // What the two updates would do to it and to its paused effects, in the same order; held meanwhile, so the
    // updates below pass over it.
    c.soughtAlone_ = true;
    c.setUpdateHeld(true);
    ++alone;
    c.update(0);
    c.update(t);
    c.children();  // sorted, as the walk sorts before it goes through them
    ++c.iterating_;
    for (std::size_t k = 0; k < c.children_.size(); ++k) {
      auto* e = static_cast<Effect*>(c.children_[k].get());
      e->setPausedTree(true);
      e->seekFromStart(t);
    }
    --c.iterating_;
  }
  world_->activeChildren_ -= goneIdle;
  const bool allAlone = alone == walk->entries.size();
  stepOnce(0);
  // A step applies pending additions and removals: the list is walked again when the tree changed.
  if (!allAlone || drivenWalk() != walk) {
    walk = drivenWalk();
    setOthersPaused(*walk, false);
  }
  auto stepped = walk;
  stepOnce(t);
  if (keepPaused && (!allAlone || drivenWalk() != stepped)) setOthersPaused(*drivenWalk(), true);
  if (alone == 0) return;
  // Found among the world's children again: one the steps removed is no longer there (nor held).
  std::uint32_t backActive = 0;
  // The root is never anyone's child, so whether the holds go in one count stays as it was.
  const bool countOnce = batchHolds && !world_->listed_;
  for (auto& child : world_->children_) {
    Component& c = *child;
    if (!c.soughtAlone_) continue;
    c.soughtAlone_ = false;
    if (countOnce) {
      // Held, so it was idle exactly when none of its children is active; it is not idle once freed.
      backActive += c.activeChildren_ == 0 ? 1 : 0;
      c.updateHeld_ = false;
    } else {
      c.setUpdateHeld(false);
    }
    if (!keepPaused) {
      for (auto& e : c.children_) static_cast<Effect*>(e.get())->setPausedTree(false);
    }
  }
  world_->activeChildren_ += backActive;
}

void Game::resumeTimeDriven() {
  auto walk = drivenWalk();
  for (auto* e : walk->effects) e->setPausedTree(false);
}

namespace {

void collectHits(Component& c, Vec2 parentPoint, std::vector<Game::Hit>& out) {
  if (!c.isVisible()) return;
  Vec2 local = c.parentToLocal(parentPoint);
  auto& kids = c.children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) collectHits(**it, local, out);
  if (c.containsLocalPoint(local)) out.push_back({&c, local});
}

}  // namespace

std::vector<Game::Hit> Game::componentsAt(Vec2 worldPoint) const {
  std::vector<Hit> out;
  collectHits(*world_, worldPoint, out);
  return out;
}

template <class Callbacks, class Event>
std::vector<std::weak_ptr<Component>> Game::dispatch(Vec2 canvas, Event& event, void (Callbacks::*method)(Event&)) {
  std::vector<std::weak_ptr<Component>> receivers;
  event.canvasPosition = canvas;
  Vec2 world = camera_.canvasToWorld(canvasSize_, canvas);
  for (auto& hit : componentsAt(world)) {
    auto* cb = dynamic_cast<Callbacks*>(hit.component);
    if (!cb) continue;
    auto keep = hit.component->shared_from_this();
    event.localPosition = hit.local;
    event.continuePropagation = false;
    (cb->*method)(event);
    receivers.push_back(keep);
    if (!event.continuePropagation) break;
  }
  event.localPosition = world;
  return receivers;
}

void Game::pointerDown(Vec2 canvas, double timeMs) {
  pressed_ = true;
  dragging_ = false;
  pressAt_ = canvas;
  lastPointer_ = canvas;
  havePointer_ = true;
  pressIsDoubleTap_ = timeMs - lastTapUpMs_ <= kDoubleTapMs && canvas.distanceTo(lastTapUpAt_) <= kDoubleTapSlop;
  TapDownEvent down;
  tapReceivers_ = dispatch<TapCallbacks>(canvas, down, &TapCallbacks::onTapDown);
  if (tapReceivers_.empty() || down.continuePropagation) onTapDown(down);
  doubleTapReceivers_.clear();
  if (pressIsDoubleTap_) {
    DoubleTapDownEvent dd;
    doubleTapReceivers_ = dispatch<DoubleTapCallbacks>(canvas, dd, &DoubleTapCallbacks::onDoubleTapDown);
  }
}

void Game::pointerMove(Vec2 canvas, double /*timeMs*/) {
  Vec2 delta = havePointer_ ? canvas - lastPointer_ : Vec2{};
  Vec2 previous = havePointer_ ? lastPointer_ : canvas;
  lastPointer_ = canvas;
  havePointer_ = true;
  if (pressed_ && !dragging_ && canvas.distanceTo(pressAt_) > kDragSlop) {
    dragging_ = true;
    TapCancelEvent cancel;
    for (auto& w : tapReceivers_) {
      if (auto c = w.lock()) {
        if (auto* t = dynamic_cast<TapCallbacks*>(c.get())) t->onTapCancel(cancel);
      }
    }
    tapReceivers_.clear();
    doubleTapReceivers_.clear();
    DragStartEvent start;
    dragReceivers_ = dispatch<DragCallbacks>(pressAt_, start, &DragCallbacks::onDragStart);
    if (dragReceivers_.empty() || start.continuePropagation) onDragStart(start);
    previous = pressAt_;
  }
  if (dragging_) {
    Vec2 fromWorld = camera_.canvasToWorld(canvasSize_, previous);
    Vec2 toWorld = camera_.canvasToWorld(canvasSize_, canvas);
    for (auto& w : dragReceivers_) {
      auto c = w.lock();
      if (!c || !c->isMounted()) continue;
      auto* d = dynamic_cast<DragCallbacks*>(c.get());
      DragUpdateEvent u;
      u.canvasStartPosition = previous;
      u.canvasEndPosition = canvas;
      u.canvasDelta = canvas - previous;
      u.localStartPosition = c->worldToLocal(fromWorld);
      u.localEndPosition = c->worldToLocal(toWorld);
      u.localDelta = u.localEndPosition - u.localStartPosition;
      d->onDragUpdate(u);
    }
  }
  dispatchHover(canvas, delta);
}

void Game::pointerUp(Vec2 canvas, double timeMs) {
  if (!pressed_) return;
  pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    auto receivers = std::move(dragReceivers_);
    dragReceivers_.clear();
    for (auto& w : receivers) {
      if (auto c = w.lock()) {
        DragEndEvent end;
        dynamic_cast<DragCallbacks*>(c.get())->onDragEnd(end);
      }
    }
    return;
  }
  Vec2 world = camera_.canvasToWorld(canvasSize_, canvas);
  auto receivers = std::move(tapReceivers_);
  tapReceivers_.clear();
  TapUpEvent up;
  up.canvasPosition = canvas;
  for (auto& w : receivers) {
    if (auto c = w.lock()) {
      up.localPosition = c->worldToLocal(world);
      dynamic_cast<TapCallbacks*>(c.get())->onTapUp(up);
    }
  }
  if (receivers.empty()) {
    up.localPosition = world;
    onTapUp(up);
  }
  if (pressIsDoubleTap_) {
    auto doubles = std::move(doubleTapReceivers_);
    doubleTapReceivers_.clear();
    DoubleTapEvent dt;
    for (auto& w : doubles) {
      if (auto c = w.lock()) dynamic_cast<DoubleTapCallbacks*>(c.get())->onDoubleTap(dt);
    }
    // A third click starts a new pair.
    lastTapUpMs_ = -1e18;
  } else {
    lastTapUpMs_ = timeMs;
    lastTapUpAt_ = canvas;
  }
}

void Game::pointerCancel() {
  if (!pressed_) return;
  pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    auto receivers = std::move(dragReceivers_);
    dragReceivers_.clear();
    DragCancelEvent cancel;
    for (auto& w : receivers) {
      if (auto c = w.lock()) dynamic_cast<DragCallbacks*>(c.get())->onDragCancel(cancel);
    }
    return;
  }
  auto receivers = std::move(tapReceivers_);
  tapReceivers_.clear();
  doubleTapReceivers_.clear();
  TapCancelEvent cancel;
  for (auto& w : receivers) {
    if (auto c = w.lock()) dynamic_cast<TapCallbacks*>(c.get())->onTapCancel(cancel);
  }
}

void Game::pointerLeave() {
  havePointer_ = false;
  auto hovered = std::move(hovered_);
  hovered_.clear();
  for (auto& w : hovered) {
    if (auto c = w.lock()) {
      auto* h = dynamic_cast<HoverCallbacks*>(c.get());
      h->hovered_ = false;
      h->onHoverExit();
    }
  }
}

void Game::dispatchHover(Vec2 canvas, Vec2 delta) {
  Vec2 world = camera_.canvasToWorld(canvasSize_, canvas);
  auto hits = componentsAt(world);
  // Only the highest hoverable component under the pointer is hovered.
  std::vector<std::weak_ptr<Component>> now;
  for (auto& hit : hits) {
    if (!dynamic_cast<HoverCallbacks*>(hit.component)) continue;
    now.push_back(hit.component->weak_from_this());
    break;
  }
  for (auto& w : hovered_) {
    auto c = w.lock();
    if (!c) continue;
    bool still = std::any_of(now.begin(), now.end(), [&](auto& n) { return n.lock() == c; });
    if (!still) {
      auto* h = dynamic_cast<HoverCallbacks*>(c.get());
      h->hovered_ = false;
      h->onHoverExit();
    }
  }
  for (auto& w : now) {
    auto c = w.lock();
    auto* h = dynamic_cast<HoverCallbacks*>(c.get());
    if (!h->hovered_) {
      h->hovered_ = true;
      h->onHoverEnter();
    }
  }
  hovered_ = std::move(now);

  PointerMoveEvent move;
  move.canvasPosition = canvas;
  move.canvasDelta = delta;
  for (auto& hit : hits) {
    auto* p = dynamic_cast<PointerMoveCallbacks*>(hit.component);
    if (!p) continue;
    auto keep = hit.component->shared_from_this();
    move.localPosition = hit.local;
    move.continuePropagation = false;
    p->onPointerMove(move);
    if (!move.continuePropagation) break;
  }
}

void Game::addOverlay(const std::string& name) {
  if (overlays_.insert(name).second) notifyHost();
}

void Game::removeOverlay(const std::string& name) {
  if (overlays_.erase(name) > 0) notifyHost();
}

void Game::setCursor(Cursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  notifyHost();
}

void Game::notifyHost() {
  if (hostListener_) hostListener_();
}

}  // namespace veltra::platform::scene
