#pragma once
// The grips of edit mode, children of the annotation they reshape: a round grip, an edge grip, a resize box with
// four corners and four edges, and one grip per reference point of a shape. Every one is drawn above the mask.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

// A point that tells its listeners when it changes.
class NotifyingVec2 {
 public:
  explicit NotifyingVec2(Vec2 v = {}) : value_(v) {}
  Vec2 value() const { return value_; }
  void set(Vec2 v);
  scene::ListenerId addListener(std::function<void()> l);
  void removeListener(scene::ListenerId id) { listeners_.erase(id); }
  void clearListeners() { listeners_.clear(); }

 private:
  Vec2 value_;
  scene::ListenerId next_ = 1;
  std::map<scene::ListenerId, std::function<void()>> listeners_;
};

enum class ControlHandleRole { topLeft, topRight, bottomLeft, bottomRight, notDocked };
enum class LineHandleRole { top, bottom, left, right, free };

struct ControlHandleData {
  Vec2 delta;
  ControlHandleRole role;
};
struct LineHandleData {
  LineHandleRole role;
  Vec2 delta;
};

class ControlHandle : public scene::PositionComponent,
                      public scene::DragCallbacks,
                      public scene::HoverCallbacks,
                      public scene::TapCallbacks,
                      public UnaffectedMaskControl {
 public:
  static constexpr std::uint32_t kHighlightColour = 0xFFC00E0E;
  ControlHandle(ControlHandleRole role, std::function<void(const ControlHandleData&)> onUpdate);
  ControlHandleRole role() const { return role_; }
  double radius() const { return radius_; }
  bool isHighlighted = false;
  std::function<void()> onHandleGrabbed, onHandleMoved, onHandleDropped, onTap;

  void onLoad() override;
  void render(cairo_t* cr) override;
  bool containsLocalPoint(Vec2 p) const override;
  void onDragStart(scene::DragStartEvent& e) override;
  void onDragUpdate(scene::DragUpdateEvent& e) override;
  void onDragEnd(scene::DragEndEvent& e) override;
  void onTapDown(scene::TapDownEvent& e) override;
  void onHoverEnter() override;

 private:
  ControlHandleRole role_;
  std::function<void(const ControlHandleData&)> onUpdate_;
  double radius_ = 10;
};

class LineHandle : public scene::PositionComponent,
                   public scene::DragCallbacks,
                   public scene::HoverCallbacks,
                   public UnaffectedMaskControl {
 public:
  LineHandle(LineHandleRole role, std::function<void(const LineHandleData&)> onUpdate);
  LineHandleRole role() const { return role_; }
  double strokeWidth() const { return strokeWidth_; }
  double hitWidth() const { return hitWidth_; }
  void updateReferences(Vec2 from, Vec2 to);

  void onLoad() override;
  void render(cairo_t* cr) override;
  bool containsLocalPoint(Vec2 p) const override { return hitPath_.contains(p); }
  void onDragStart(scene::DragStartEvent& e) override;
  void onDragUpdate(scene::DragUpdateEvent& e) override;
  void onHoverEnter() override;

 private:
  LineHandleRole role_;
  std::function<void(const LineHandleData&)> onUpdate_;
  double strokeWidth_ = 2;
  double hitWidth_ = 6;
  Vec2 from_, to_;
  scene::Path hitPath_;
};

class RectangleControls : public scene::PositionComponent,
                          public scene::DragCallbacks,
                          public scene::TapCallbacks,
                          public UnaffectedMaskControl {
 public:
  static constexpr Vec2 kMinimumSize{10, 10};
  using Update = std::function<void(Vec2 size, Vec2 displacement)>;
  RectangleControls(Update onUpdate, Vec2 size, std::function<void()> onDropped = {},
                    std::function<void()> onDragMoved = {});

  // The corner and edge updates: new size and how far the top-left corner moves. The size never goes below the
  // minimum, and the displacement is trimmed with it, so the opposite corner or edge stays where it was.
  struct Resize {
    Vec2 size;
    Vec2 displacement;
  };
  static Resize cornerResize(Vec2 size, ControlHandleRole role, Vec2 delta);
  static Resize edgeResize(Vec2 size, LineHandleRole role, Vec2 delta);

  const std::map<ControlHandleRole, std::shared_ptr<ControlHandle>>& controllHandles() const { return corners_; }
  const std::map<LineHandleRole, std::shared_ptr<LineHandle>>& lineHandles() const { return edges_; }

  void onLoad() override;
  void onDragStart(scene::DragStartEvent& e) override;
  void onDragUpdate(scene::DragUpdateEvent& e) override;
  void onDragEnd(scene::DragEndEvent& e) override;
  void onTapDown(scene::TapDownEvent& e) override { e.handled = true; }

 private:
  void apply(const Resize& r);
  void updateHandlesPositions();
  Update onUpdate_;
  std::function<void()> onDropped_, onDragMoved_;
  std::map<ControlHandleRole, std::shared_ptr<ControlHandle>> corners_;
  std::map<LineHandleRole, std::shared_ptr<LineHandle>> edges_;
};

class FromReferencePointsControls : public scene::PositionComponent, public UnaffectedMaskControl {
 public:
  using IndexCallback = std::function<void(int)>;
  explicit FromReferencePointsControls(std::vector<std::shared_ptr<NotifyingVec2>> points,
                                       std::optional<int> highlightedIndex = std::nullopt, IndexCallback onTap = {},
                                       IndexCallback onGrabbed = {}, IndexCallback onMoved = {},
                                       IndexCallback onDropped = {});
  const std::vector<std::shared_ptr<NotifyingVec2>>& referencePoints() const { return points_; }
  const std::vector<std::shared_ptr<ControlHandle>>& grips() const { return grips_; }
  void onLoad() override;
  void onRemove() override;
  // Grips lie outside the component's own box; they take input themselves.
  bool containsLocalPoint(Vec2) const override { return false; }

 private:
  std::vector<std::shared_ptr<NotifyingVec2>> points_;
  std::optional<int> highlighted_;
  IndexCallback onTap_, onGrabbed_, onMoved_, onDropped_;
  std::vector<std::shared_ptr<ControlHandle>> grips_;
  std::vector<scene::ListenerId> listeners_;
};

// The outline of a straight segment drawn as a box of `width`: hit areas, shadows and thick lines.
scene::Path lineBox(Vec2 start, Vec2 end, double width);

}  // namespace veltra::match_analysis::game
