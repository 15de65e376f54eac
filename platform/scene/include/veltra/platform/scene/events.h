#pragma once
// Pointer input of the scene. Components take a kind of input by deriving from its callbacks; the game gives an
// event to the components under the pointer, the highest drawn first, and stops after the first that takes it
// unless that one sets `continuePropagation` (the event then reaches the components beneath).

#include "veltra/platform/scene/geometry.h"

namespace veltra::platform::scene {

struct PointerEvent {
  Vec2 canvasPosition;  // in the host's view
  Vec2 localPosition;   // in the receiving component's coordinates
  bool handled = false;
  bool continuePropagation = false;
};

struct TapDownEvent : PointerEvent {};
struct TapUpEvent : PointerEvent {};
struct TapCancelEvent {};
struct DoubleTapDownEvent : PointerEvent {};
struct DoubleTapEvent {};
struct DragStartEvent : PointerEvent {};
struct DragUpdateEvent {
  Vec2 canvasStartPosition;
  Vec2 canvasEndPosition;
  Vec2 canvasDelta;
  Vec2 localStartPosition;
  Vec2 localEndPosition;
  Vec2 localDelta;
  bool handled = false;
  bool continuePropagation = false;
};
struct DragEndEvent {
  bool cancelled = false;
};
struct DragCancelEvent {};
struct PointerMoveEvent : PointerEvent {
  Vec2 canvasDelta;
};

class TapCallbacks {
 public:
  virtual ~TapCallbacks() = default;
  virtual void onTapDown(TapDownEvent& /*event*/) {}
  // Reaches the components that took the tap down.
  virtual void onTapUp(TapUpEvent& /*event*/) {}
  virtual void onTapCancel(TapCancelEvent& /*event*/) {}
};

class DoubleTapCallbacks {
 public:
  virtual ~DoubleTapCallbacks() = default;
  virtual void onDoubleTapDown(DoubleTapDownEvent& /*event*/) {}
  virtual void onDoubleTap(DoubleTapEvent& /*event*/) {}
};

class DragCallbacks {
 public:
  virtual ~DragCallbacks() = default;
  bool isDragged() const { return dragged_; }
  virtual void onDragStart(DragStartEvent& /*event*/) { dragged_ = true; }
  // Reaches the components that took the start, wherever the pointer is.
  virtual void onDragUpdate(DragUpdateEvent& /*event*/) {}
  virtual void onDragEnd(DragEndEvent& /*event*/) { dragged_ = false; }
  // Ends the drag by default.
  virtual void onDragCancel(DragCancelEvent& /*event*/) {
    DragEndEvent end{true};
    onDragEnd(end);
  }

 private:
  bool dragged_ = false;
};

class HoverCallbacks {
 public:
  virtual ~HoverCallbacks() = default;
  bool isHovered() const { return hovered_; }
  virtual void onHoverEnter() {}
  virtual void onHoverExit() {}

 private:
  friend class Game;
  bool hovered_ = false;
};

class PointerMoveCallbacks {
 public:
  virtual ~PointerMoveCallbacks() = default;
  virtual void onPointerMove(PointerMoveEvent& /*event*/) {}
};

// Shapes of the host's mouse cursor.
enum class Cursor { basic, click, move, resizeUpLeftDownRight, resizeUpRightDownLeft, resizeLeftRight, resizeUpDown };

}  // namespace veltra::platform::scene
