#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "annotate_video_cut/game/analysis_game.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {

std::string pointText(Vec2 p) {
  std::ostringstream s;
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

std::string trimmed(const std::string& text) {
  auto b = text.find_first_not_of(" \t\n\r\f\v");
  if (b == std::string::npos) return "";
  auto e = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(b, e - b + 1);
}

template <class T>
T& contractOf(const std::shared_ptr<GameAnnotation>& a) {
  auto* c = dynamic_cast<T*>(a.get());
  if (!c) throw std::logic_error("The annotation did not implement [AnnotationCreationHandler]");
  return *c;
}

}  // namespace

std::unique_ptr<AnnotationCreationHandler> AnnotationCreationHandler::fromAnnotation(
    std::shared_ptr<GameAnnotation> annotation, AnalysisGame& game) {
  auto* a = annotation.get();
  if (dynamic_cast<DragCreationAnnotation*>(a)) return std::make_unique<DragCreationHandler>(game, annotation);
  if (dynamic_cast<SingleClickCreationAnnotation*>(a)) {
    return std::make_unique<SingleClickCreationHandler>(game, annotation);
  }
  if (dynamic_cast<MultipleClickCreationAnnotation*>(a)) {
    return std::make_unique<MultipleClickCreationHandler>(game, annotation);
  }
  if (dynamic_cast<TextFieldCreationAnnotation*>(a)) return std::make_unique<TextFieldCreationHandler>(game, annotation);
  if (dynamic_cast<DragWithCloseCreationAnnotation*>(a)) {
    return std::make_unique<DragWithCloseAnnotationCreationHandler>(game, annotation);
  }
  throw std::logic_error("The annotation did not implement [AnnotationCreationHandler]");
}

// ---- drag ----

DragCreationHandler::DragCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation)
    : AnnotationCreationHandler(game),
      annotation_(std::move(annotation)),
      contract_(contractOf<DragCreationAnnotation>(annotation_)) {}

void DragCreationHandler::renderTemporaryAnnotation(cairo_t* cr, double elapsed) {
  if (dragStart && dragEnd) contract_.temporaryRender(cr, *dragStart, *dragEnd, elapsed);
}

void DragCreationHandler::onDragStart(sc::DragStartEvent& event) { dragStart = event.localPosition; }

void DragCreationHandler::onDragUpdate(sc::DragUpdateEvent& event) { dragEnd = event.localEndPosition; }

void DragCreationHandler::onDragEnd() {
  bool tooSmall = false;
  if (dragStart && dragEnd) {
    if (auto* m = dynamic_cast<MinimumDragCreationAnnotation*>(annotation_.get())) {
      tooSmall = !m->isValidCreationDrag(*dragStart, *dragEnd);
    }
  }
  if (dragStart && dragEnd && !tooSmall) {
    // The annotation takes its shape from the preview; a release that comes before the next frame would leave it
    // with the shape of the last frame drawn (or none), so the last points are given once more here.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    contract_.temporaryRender(cr, *dragStart, *dragEnd, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    annotation_->setPosition(contract_.creationAnchor(*dragStart, *dragEnd));
    auto keep = annotation_;
    game_.finishAnnotationCreation(keep);
    return;
  }
  dragStart.reset();
  dragEnd.reset();
}

void DragCreationHandler::cancelCreation() {
  dragStart.reset();
  dragEnd.reset();
}

// ---- single click ----

SingleClickCreationHandler::SingleClickCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation)
    : AnnotationCreationHandler(game), annotation_(std::move(annotation)) {
  (void)contractOf<SingleClickCreationAnnotation>(annotation_);
}

void SingleClickCreationHandler::onTapDown(sc::TapDownEvent& event) {
  Vec2 p = event.localPosition;
  auto& surface = game_.trackAssociation();
  game_.pendingTrackId = surface.trackIdAt(p);
  surface.setHoveredTrackId(std::nullopt);
  dynamic_cast<SingleClickCreationAnnotation&>(*annotation_).renderPosition(p);
  auto keep = annotation_;
  game_.finishAnnotationCreation(keep);
}

// ---- multiple clicks ----

MultipleClickCreationHandler::MultipleClickCreationHandler(AnalysisGame& game,
                                                           std::shared_ptr<GameAnnotation> annotation)
    : AnnotationCreationHandler(game),
      annotation_(std::move(annotation)),
      contract_(contractOf<MultipleClickCreationAnnotation>(annotation_)) {}

bool MultipleClickCreationHandler::canShowMenu() const { return contract_.finishesWithMenu() && points.size() >= 2; }

MultipleClickCreationAnnotationMenuData MultipleClickCreationHandler::menuData() const {
  auto d = contract_.creationMenuData();
  if (!d) return {};
  Vec2 res = game_.cameraResolution(), view = game_.canvasSize();
  auto conv = [&](Vec2 p) { return Vec2{p.x * view.x / res.x, p.y * view.y / res.y}; };
  return {conv(d->menuOffset), conv(d->areaOffset), conv(d->areaSize)};
}

Vec2 MultipleClickCreationHandler::snappedToPlayer(Vec2 p) {
  auto& surface = game_.trackAssociation();
  auto t = surface.trackIdAt(p);
  if (!t) return p;
  Vec2 s = surface.trackAnchorAt(*t).value_or(p);
  snappedTracks.emplace_back(s, *t);
  TrackAssociationLog::step("placed part at " + pointText(p) + " snapped to " + pointText(s) + " on track " + *t);
  return s;
}

std::optional<std::string> MultipleClickCreationHandler::snappedTrackAt(Vec2 anchor) const {
  for (auto& [p, id] : snappedTracks) {
    if (p == anchor) return id;
  }
  return std::nullopt;
}

void MultipleClickCreationHandler::onTapDown(sc::TapDownEvent& event) {
  points.push_back(snappedToPlayer(event.localPosition));
  if (canShowMenu()) {
    auto m = menuData();
    Vec2 c = event.canvasPosition;
    auto keep = annotation_;
    auto* game = &game_;
    game_.showAnnotationMenu(m.areaSize, c + m.areaOffset, [game, keep] { game->finishAnnotationCreation(keep); },
                             c + m.menuOffset);
  }
}

void MultipleClickCreationHandler::onGameResize() {
  if (!canShowMenu()) return;
  auto m = menuData();
  Vec2 q = game_.videoToView(points.back());
  game_.updateAnnotationMenuPositon(q + m.menuOffset, m.areaSize, q + m.areaOffset);
}

void MultipleClickCreationHandler::renderTemporaryAnnotation(cairo_t* cr, double elapsed) {
  if (finished_) return;
  auto flags = contract_.temporaryRender(cr, points, elapsed);
  if (flags.dropLastPoint && !points.empty()) {
    points.pop_back();
    return;
  }
  if (!flags.finish || contract_.finishesWithMenu()) return;
  std::vector<Vec2> final = points;
  if (flags.skipLastPoint && !final.empty()) final.pop_back();
  if (flags.orderPoints) final = orderPointsByPolarAngle(final);
  contract_.temporaryRender(cr, final, elapsed);
  finished_ = true;
  auto keep = annotation_;
  auto& game = game_;
  game.finishAnnotationCreation(keep);
  game.hideAnnotationMenu();
}

void MultipleClickCreationHandler::cancelCreation() { game_.hideAnnotationMenu(); }

std::vector<Vec2> MultipleClickCreationHandler::orderPointsByPolarAngle(const std::vector<Vec2>& points) {
  if (points.empty()) return {};
  Vec2 c;
  for (auto& p : points) c += p;
  c = c / static_cast<double>(points.size());
  auto out = points;
  std::stable_sort(out.begin(), out.end(), [&](Vec2 a, Vec2 b) {
    return std::atan2(a.y - c.y, a.x - c.x) < std::atan2(b.y - c.y, b.x - c.x);
  });
  return out;
}

// ---- free hand ----

DragWithCloseAnnotationCreationHandler::DragWithCloseAnnotationCreationHandler(
    AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation)
    : AnnotationCreationHandler(game),
      annotation_(std::move(annotation)),
      contract_(contractOf<DragWithCloseCreationAnnotation>(annotation_)) {}

void DragWithCloseAnnotationCreationHandler::onDragUpdate(sc::DragUpdateEvent& event) {
  if (isFinished) return;
  points.push_back(event.localEndPosition);
  if (points.back().distanceTo(points.front()) >= contract_.borderWidth()) hasLeftStart = true;
}

void DragWithCloseAnnotationCreationHandler::renderTemporaryAnnotation(cairo_t* cr, double /*elapsed*/) {
  if (isFinished) return;
  bool reachedStart = contract_.temporaryRender(cr, points);
  if (reachedStart && hasLeftStart && !isFinished) finish(true);
}

void DragWithCloseAnnotationCreationHandler::onDragEnd() {
  if (!isFinished) finish(false);
}

void DragWithCloseAnnotationCreationHandler::finish(bool closePath) {
  isFinished = true;
  contract_.setPoints(simplifyPathRDP(points));
  contract_.setClosePath(closePath);
  auto keep = annotation_;
  game_.finishAnnotationCreation(keep);
}

double DragWithCloseAnnotationCreationHandler::perpendicularDistance(Vec2 p, Vec2 a, Vec2 b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  if (dx == 0 && dy == 0) return p.distanceTo(a);
  return std::abs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(dx * dx + dy * dy);
}

std::vector<Vec2> DragWithCloseAnnotationCreationHandler::simplifyPathRDP(const std::vector<Vec2>& points) {
  if (points.size() < 3) return points;
  // An explicit stack instead of recursion: a long stroke must not exhaust the call stack.
  std::vector<bool> keep(points.size(), false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
  while (!spans.empty()) {
    auto [first, last] = spans.back();
    spans.pop_back();
    if (last <= first + 1) continue;
    double best = 0;
    std::size_t index = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      double d = perpendicularDistance(points[i], points[first], points[last]);
      if (d > best) {
        best = d;
        index = i;
      }
    }
    if (best > kTolerance) {
      keep[index] = true;
      spans.push_back({index, last});
      spans.push_back({first, index});
    }
  }
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

// ---- text ----

TextFieldCreationHandler::TextFieldCreationHandler(AnalysisGame& game, std::shared_ptr<GameAnnotation> annotation)
    : AnnotationCreationHandler(game),
      annotation_(std::move(annotation)),
      contract_(contractOf<TextFieldCreationAnnotation>(annotation_)) {}

bool TextFieldCreationHandler::canBeSubmitted(const std::string& text) { return !trimmed(text).empty(); }

void TextFieldCreationHandler::onTapDown(sc::TapDownEvent& event) {
  previousPosition = position;
  position = event.localPosition;
  auto* game = &game_;
  game_.showTextField([this](const std::string& value) { text = trimmed(value); },
                      [this, game](const std::string&) {
                        if (canBeSubmitted(text)) {
                          annotation_->setPosition(previousPosition ? *previousPosition : *position);
                          auto keep = annotation_;
                          game->finishAnnotationCreation(keep);
                        }
                        game->hideTextField();
                      },
                      event.canvasPosition);
}

void TextFieldCreationHandler::renderTemporaryAnnotation(cairo_t* cr, double /*elapsed*/) {
  if (position) contract_.renderTemporary(cr, trimmed(text), *position);
}

// ---- input component ----

InputCreationHandlerAnnotation::InputCreationHandlerAnnotation(std::shared_ptr<GameAnnotation> annotation,
                                                               AnalysisGame& game, Vec2 size)
    : annotation_(std::move(annotation)),
      game_(game),
      type_(annotation_->type()),
      handler_(AnnotationCreationHandler::fromAnnotation(annotation_, game)) {
  setPosition({0, 0});
  setSize(size);
  setPriority(AnalysisGame::kCreationPriority);
}

void InputCreationHandlerAnnotation::rebaseToCurrentPositionOnce() {
  if (rebased_) return;
  rebased_ = true;
  if (auto& get = game_.callbacks().getPosition) annotation_->rebaseCreationMoment(get());
}

void InputCreationHandlerAnnotation::onTapDown(sc::TapDownEvent& event) {
  rebaseToCurrentPositionOnce();
  event.continuePropagation = false;
  // A press is a click only once it is released without dragging: with a click tool armed, a drag moves an
  // existing annotation and places nothing.
  press_ = event;
}

void InputCreationHandlerAnnotation::onTapUp(sc::TapUpEvent& /*event*/) {
  if (!press_) return;
  auto press = *press_;
  press_.reset();
  handler_->onTapDown(press);
}

void InputCreationHandlerAnnotation::onTapCancel(sc::TapCancelEvent& /*event*/) { press_.reset(); }

void InputCreationHandlerAnnotation::onDragStart(sc::DragStartEvent& event) {
  DragCallbacks::onDragStart(event);
  if (handler_->takesDrags()) {
    rebaseToCurrentPositionOnce();
    handler_->onDragStart(event);
  } else {
    // Click tools leave drags to the annotations beneath.
    event.continuePropagation = true;
  }
}

void InputCreationHandlerAnnotation::onDragUpdate(sc::DragUpdateEvent& event) {
  if (handler_->takesDrags()) handler_->onDragUpdate(event);
}

void InputCreationHandlerAnnotation::onDragEnd(sc::DragEndEvent& event) {
  DragCallbacks::onDragEnd(event);
  if (handler_->takesDrags()) handler_->onDragEnd();
}

void InputCreationHandlerAnnotation::onPointerMove(sc::PointerMoveEvent& event) {
  auto& surface = game_.trackAssociation();
  surface.setHoveredTrackId(surface.trackIdAt(event.localPosition));
}

void InputCreationHandlerAnnotation::onGameResize(Vec2 canvasSize) {
  PositionComponent::onGameResize(canvasSize);
  handler_->onGameResize();
}

void InputCreationHandlerAnnotation::cancelCreation() {
  game_.trackAssociation().setHoveredTrackId(std::nullopt);
  handler_->cancelCreation();
}

}  // namespace veltra::match_analysis::game
