#pragma once
// Creation of a new annotation: a full-view input component above everything, and one handler per way of drawing
// (a drag spans it, one click places it, clicks place its parts, a free drag traces it, a click opens a text field).
// The kinds answer the small contracts below.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"

namespace veltra::match_analysis::game {

class AnalysisGame;

class DragCreationAnnotation {
 public:
  virtual ~DragCreationAnnotation() = default;
  virtual void temporaryRender(cairo_t* cr, Vec2 start, Vec2 end, double elapsed) = 0;
  virtual Vec2 creationAnchor(Vec2 start, Vec2 end) const = 0;
};

class MinimumDragCreationAnnotation {
 public:
  virtual ~MinimumDragCreationAnnotation() = default;
  virtual bool isValidCreationDrag(Vec2 start, Vec2 end) const = 0;
};

class SingleClickCreationAnnotation {
 public:
  virtual ~SingleClickCreationAnnotation() = default;
  virtual void renderPosition(Vec2 point) = 0;
};

struct MultipleClickCreationAnnotationMenuData {
  Vec2 menuOffset;
  Vec2 areaOffset;
  Vec2 areaSize;
};

// The kinds whose parts link to tracks one by one.
class ElementTrackDropTarget {
 public:
  virtual ~ElementTrackDropTarget() = default;
  virtual int droppableElementCount() const = 0;
  virtual Vec2 elementAnchor(int index) const = 0;
  // While an element is dragged: marks the track under its anchor.
  virtual void previewElementDrop(Vec2 anchor) = 0;
  // Its drag ended at `anchor`: asks for a link to the track there, or for a release (handleElementTrackDrop).
  virtual void onElementDropped(int index, Vec2 anchor) = 0;
};

class MultipleClickCreationAnnotation {
 public:
  struct Flags {
    bool finish = false;
    bool orderPoints = false;
    bool skipLastPoint = false;
    // The last click is not taken (a closing click that would leave too few points): it is removed.
    bool dropLastPoint = false;
  };
  virtual ~MultipleClickCreationAnnotation() = default;
  virtual Flags temporaryRender(cairo_t* cr, const std::vector<Vec2>& points, double elapsed) = 0;
  virtual std::optional<MultipleClickCreationAnnotationMenuData> creationMenuData() const { return std::nullopt; }
  virtual bool finishesWithMenu() const = 0;
};

class TextFieldCreationAnnotation {
 public:
  virtual ~TextFieldCreationAnnotation() = default;
  virtual void renderTemporary(cairo_t* cr, const std::string& text, Vec2 position) = 0;
};

class DragWithCloseCreationAnnotation {
 public:
  virtual ~DragWithCloseCreationAnnotation() = default;
  // Draws the stroke; true when there are two points or more and the last lies within the closing distance.
  virtual bool temporaryRender(cairo_t* cr, const std::vector<Vec2>& points) = 0;
  virtual void setPoints(std::vector<Vec2> points) = 0;
  virtual void setClosePath(bool closePath) = 0;
  virtual double borderWidth() const = 0;
};

class AnnotationCreationHandler {
 public:
  explicit AnnotationCreationHandler(AnalysisGame& game) : game_(game) {}
  virtual ~AnnotationCreationHandler() = default;
  // Fails for a kind without a creation contract.
  static std::unique_ptr<AnnotationCreationHandler> fromAnnotation(std::shared_ptr<GameAnnotation> annotation,
                                                                    AnalysisGame& game);
  virtual void renderTemporaryAnnotation(cairo_t* cr, double elapsed) = 0;
  virtual bool takesDrags() const { return false; }
  virtual void onTapDown(scene::TapDownEvent& /*event*/) {}
  virtual void onDragStart(scene::DragStartEvent& /*event*/) {}
  virtual void onDragUpdate(scene::DragUpdateEvent& /*event*/) {}
  virtual void onDragEnd() {}
  virtual void onGameResize() {}
  virtual void cancelCreation() {}

 protected:
  AnalysisGame& game_;
};

class DragCreationHandler : public AnnotationCreationHandler {
 public:
  DragCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation);
  void renderTemporaryAnnotation(cairo_t* cr, double elapsed) override;
  bool takesDrags() const override { return true; }
  void onDragStart(scene::DragStartEvent& event) override;
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  void onDragEnd() override;
  void cancelCreation() override;
  std::optional<Vec2> dragStart, dragEnd;

 private:
  std::shared_ptr<GameAnnotation> annotation_;
  DragCreationAnnotation& contract_;
};

class SingleClickCreationHandler : public AnnotationCreationHandler {
 public:
  SingleClickCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation);
  void renderTemporaryAnnotation(cairo_t*, double) override {}
  void onTapDown(scene::TapDownEvent& event) override;

 private:
  std::shared_ptr<GameAnnotation> annotation_;
};

class MultipleClickCreationHandler : public AnnotationCreationHandler {
 public:
  MultipleClickCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation);
  void renderTemporaryAnnotation(cairo_t* cr, double elapsed) override;
  void onTapDown(scene::TapDownEvent& event) override;
  // The done menu stays beside the last part placed when the view changes size.
  void onGameResize() override;
  void cancelCreation() override;
  bool canShowMenu() const;
  static std::vector<Vec2> orderPointsByPolarAngle(const std::vector<Vec2>& points);
  std::vector<Vec2> points;
  std::vector<std::pair<Vec2, std::string>> snappedTracks;
  std::optional<std::string> snappedTrackAt(Vec2 anchor) const;

 private:
  MultipleClickCreationAnnotationMenuData menuData() const;
  Vec2 snappedToPlayer(Vec2 p);
  std::shared_ptr<GameAnnotation> annotation_;
  MultipleClickCreationAnnotation& contract_;
  bool finished_ = false;
};

class DragWithCloseAnnotationCreationHandler : public AnnotationCreationHandler {
 public:
  static constexpr double kTolerance = 0.8;
  DragWithCloseAnnotationCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation);
  void renderTemporaryAnnotation(cairo_t* cr, double elapsed) override;
  bool takesDrags() const override { return true; }
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  void onDragEnd() override;
  static std::vector<Vec2> simplifyPathRDP(const std::vector<Vec2>& points);
  static double perpendicularDistance(Vec2 p, Vec2 a, Vec2 b);
  std::vector<Vec2> points;
  bool hasLeftStart = false;
  bool isFinished = false;

 private:
  void finish(bool closePath);
  std::shared_ptr<GameAnnotation> annotation_;
  DragWithCloseCreationAnnotation& contract_;
};

class TextFieldCreationHandler : public AnnotationCreationHandler {
 public:
  TextFieldCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation);
  void renderTemporaryAnnotation(cairo_t* cr, double elapsed) override;
  void onTapDown(scene::TapDownEvent& event) override;
  static bool canBeSubmitted(const std::string& text);
  std::string text;
  std::optional<Vec2> position, previousPosition;

 private:
  std::shared_ptr<GameAnnotation> annotation_;
  TextFieldCreationAnnotation& contract_;
};

// The full-view component that takes the creation's input.
class InputCreationHandlerAnnotation : public scene::PositionComponent,
                                       public scene::TapCallbacks,
                                       public scene::DragCallbacks,
                                       public scene::PointerMoveCallbacks {
 public:
  InputCreationHandlerAnnotation(std::shared_ptr<GameAnnotation> annotation, AnalysisGame& game, Vec2 size);
  const std::shared_ptr<GameAnnotation>& annotation() const { return annotation_; }
  AnnotationType annotationType() const { return type_; }
  AnnotationCreationHandler& creationHandler() const { return *handler_; }
  double elapsed() const { return elapsed_; }

  void onTapDown(scene::TapDownEvent& event) override;
  void onTapUp(scene::TapUpEvent& event) override;
  void onTapCancel(scene::TapCancelEvent& event) override;
  void onDragStart(scene::DragStartEvent& event) override;
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  void onDragEnd(scene::DragEndEvent& event) override;
  void onPointerMove(scene::PointerMoveEvent& event) override;
  void update(double dt) override { elapsed_ += dt; }
  void onGameResize(Vec2 canvasSize) override;
  void cancelCreation();

 private:
  void rebaseToCurrentPositionOnce();
  std::shared_ptr<GameAnnotation> annotation_;
  AnalysisGame& game_;
  AnnotationType type_;
  std::unique_ptr<AnnotationCreationHandler> handler_;
  bool rebased_ = false;
  double elapsed_ = 0;
  std::optional<scene::TapDownEvent> press_;
};

}  // namespace veltra::match_analysis::game
