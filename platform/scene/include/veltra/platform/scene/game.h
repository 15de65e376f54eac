#pragma once
// The game: one world seen through a camera, an update loop that its host drives (or steps by hand while paused),
// and the gestures made from the host's raw pointer input. Nothing here knows the toolkit: the host gives canvas
// sizes, pointer positions in canvas pixels with millisecond times, and frame times, and draws with render().

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "veltra/platform/scene/camera.h"
#include "veltra/platform/scene/component.h"
#include "veltra/platform/scene/events.h"

namespace veltra::platform::scene {

// The root of the drawn tree; the camera asks it to draw itself with the canvas in world units.
class World : public Component {
 public:
  virtual void renderFromCamera(cairo_t* cr);
};

class Game {
 public:
  // Pointer travel (canvas pixels) that turns a press into a drag, and the gap and distance of a double tap.
  static constexpr double kDragSlop = 4;
  static constexpr double kDoubleTapMs = 300;
  static constexpr double kDoubleTapSlop = 20;

  explicit Game(Vec2 resolution = {1920, 1080});
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  virtual ~Game();

  // Calls onLoad once (the host does on attach; headless users call it themselves).
  void load();
  bool isLoaded() const { return loaded_; }

  World& world() const { return *world_; }
  std::shared_ptr<World> worldPtr() const { return world_; }
  // Mounts the new world at once; the old one is unmounted.
  void setWorld(std::shared_ptr<World> world);
  Camera& camera() { return camera_; }
  const Camera& camera() const { return camera_; }

  Vec2 canvasSize() const { return canvasSize_; }
  void setCanvasSize(Vec2 size);

  // Pending additions and removals, then one update of the tree.
  void update(double dt);
  // Draws the world through the camera on a canvas of canvasSize().
  virtual void render(cairo_t* cr);

  // The loop: the host calls tick() every frame; a paused loop skips its updates.
  void tick(double dt);
  void pauseEngine() { paused_ = true; }
  void resumeEngine() { paused_ = false; }
  bool isEnginePaused() const { return paused_; }
  // One update by dt and a repaint, even while paused.
  void stepOnce(double dt);
  void setRepaintHandler(std::function<void()> handler) { repaint_ = std::move(handler); }
  void requestRepaint();

  // Raw pointer input in canvas pixels.
  void pointerDown(Vec2 canvas, double timeMs);
  void pointerMove(Vec2 canvas, double timeMs);
  void pointerUp(Vec2 canvas, double timeMs);
  void pointerCancel();
  void pointerLeave();

  // Named overlays shown over the game by the host, and the host's cursor.
  void addOverlay(const std::string& name);
  void removeOverlay(const std::string& name);
  bool isOverlayActive(const std::string& name) const { return overlays_.count(name) > 0; }
  const std::set<std::string>& activeOverlays() const { return overlays_; }
  Cursor cursor() const { return cursor_; }
  void setCursor(Cursor cursor);
  // Told of overlay and cursor changes (the host).
  void setHostListener(std::function<void()> listener) { hostListener_ = std::move(listener); }

  // Components under a world point, the highest drawn first, each with the point in its own coordinates.
  struct Hit {
    Component* component;
    Vec2 local;
  };
  std::vector<Hit> componentsAt(Vec2 worldPoint) const;

  // Changes whenever a component of the tree is mounted, unmounted or reordered among its siblings, so what was
  // gathered by walking the tree can be kept while it stays the same.
  std::uint64_t treeRevision() const { return treeRevision_; }

  // Moves every time-driven component of the tree (nested ones too) to `t` seconds of its timeline, as each would
  // for itself: all rebuilt (or rewound) at zero, one update by zero, their own effects resumed, one update by t
  // and, with keepPaused, those effects paused again. A component of the world whose effects were kept and are
  // its only children is taken through all of that in one visit (its update() at zero and at t, then its
  // effects), so while it moves it must change nothing outside itself and add or remove nothing. One whose part
  // is its effects' alone (TimeDriven::seeksByItsEffects) and whose effects lay themselves out is set from a flat
  // table of their rules without calling it or them, while its effects are paused and nobody listens to it.
  void seekTimeDriven(double t, bool keepPaused);
  // Resumes the own effects of every time-driven component.
  void resumeTimeDriven();

 protected:
  virtual void onLoad() {}
  // Input that no component took, or that every taker let through.
  virtual void onTapDown(TapDownEvent& /*event*/) {}
  virtual void onTapUp(TapUpEvent& /*event*/) {}
  virtual void onDragStart(DragStartEvent& /*event*/) {}

 private:
  friend class Component;
  void requestLifecycle(Component* parent);
  void processLifecycle();
  void dispatchHover(Vec2 canvas, Vec2 delta);
  void notifyHost();
  void treeChanged() { ++treeRevision_; }
  struct DrivenWalk;
  // The walk of the tree for the time-driven components, kept while the tree's revision stays the same; a pass
  // holds its own copy.
  std::shared_ptr<const DrivenWalk> drivenWalk();
  bool seeksAlone(const Component& c) const;
  struct FlatSeek;
  // The flat table for the walk, laid out again when the walk or a timeline changed.
  FlatSeek& flatSeek(const std::shared_ptr<const DrivenWalk>& walk);
  void setOthersPaused(const DrivenWalk& walk, bool paused);

  template <class Callbacks, class Event>
  std::vector<std::weak_ptr<Component>> dispatch(Vec2 canvas, Event& event,
                                                 void (Callbacks::*method)(Event&));

  std::shared_ptr<World> world_;
  Camera camera_;
  Vec2 canvasSize_;
  bool loaded_ = false;
  bool paused_ = false;
  std::uint64_t treeRevision_ = 0;
  std::shared_ptr<const DrivenWalk> drivenWalk_;
  std::uint64_t drivenRevision_ = 0;
  std::unique_ptr<FlatSeek> flatSeek_;
  std::function<void()> repaint_;
  std::vector<std::weak_ptr<Component>> lifecycleQueue_;

  bool pressed_ = false;
  bool dragging_ = false;
  bool pressIsDoubleTap_ = false;
  Vec2 pressAt_;
  Vec2 lastPointer_;
  bool havePointer_ = false;
  double lastTapUpMs_ = -1e18;
  Vec2 lastTapUpAt_;
  std::vector<std::weak_ptr<Component>> tapReceivers_;
  std::vector<std::weak_ptr<Component>> doubleTapReceivers_;
  std::vector<std::weak_ptr<Component>> dragReceivers_;
  std::vector<std::weak_ptr<Component>> hovered_;

  std::set<std::string> overlays_;
  Cursor cursor_ = Cursor::basic;
  std::function<void()> hostListener_;
};

}  // namespace veltra::platform::scene
