#include "annotate_video_cut/game/analysis_game.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "veltra/platform/scene/effects.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

// ---- world ----

void AnalysisWorld::renderFromCamera(cairo_t* cr) {
  if (game_.drawsWorldInLayers) return;
  renderAll(cr);
}

void AnalysisWorld::renderAll(cairo_t* cr) {
  for (auto& c : children()) c->renderTree(cr);
  game_.renderAnnotationBeingAdded(cr);
}

bool AnalysisWorld::isOccludedByMask(const Component& c) const {
  if (auto* a = dynamic_cast<const GameAnnotation*>(&c)) {
    return !a->hasEditMode() || !a->isMaskOccludable() || a->isOccludedByMask();
  }
  if (auto* m = dynamic_cast<const MaskOccludable*>(&c)) return m->isOccludedByMask();
  return true;
}

void AnalysisWorld::renderTreeAffectedMaskAnnotations(cairo_t* cr) {
  for (auto& c : children()) {
    if (isOccludedByMask(*c)) renderComponentExcludingControls(cr, *c);
  }
}

void AnalysisWorld::renderTreeUnaffectedMaskAnnotations(cairo_t* cr) {
  for (auto& c : children()) {
    if (!isOccludedByMask(*c)) c->renderTree(cr);
  }
  for (auto& c : children()) {
    if (isOccludedByMask(*c)) renderControlsOnly(cr, *c);
  }
}

void AnalysisWorld::renderComponentExcludingControls(cairo_t* cr, Component& c) {
  if (dynamic_cast<UnaffectedMaskControl*>(&c) || !c.isVisible()) return;
  cairo_save(cr);
  c.applyTransform(cr);
  c.render(cr);
  for (auto& child : c.children()) renderComponentExcludingControls(cr, *child);
  cairo_restore(cr);
}

void AnalysisWorld::renderControlsOnly(cairo_t* cr, Component& c) {
  if (!c.isVisible()) return;
  cairo_save(cr);
  c.applyTransform(cr);
  for (auto& child : c.children()) {
    if (dynamic_cast<UnaffectedMaskControl*>(child.get())) child->renderTree(cr);
    else renderControlsOnly(cr, *child);
  }
  cairo_restore(cr);
}

// ---- game ----

AnalysisGameCallbacks::AnalysisGameCallbacks() = default;
AnalysisGameCallbacks::AnalysisGameCallbacks(const AnalysisGameCallbacks&) = default;
AnalysisGameCallbacks::AnalysisGameCallbacks(AnalysisGameCallbacks&&) noexcept = default;
AnalysisGameCallbacks& AnalysisGameCallbacks::operator=(const AnalysisGameCallbacks&) = default;
AnalysisGameCallbacks& AnalysisGameCallbacks::operator=(AnalysisGameCallbacks&&) noexcept = default;
AnalysisGameCallbacks::~AnalysisGameCallbacks() = default;

AnalysisGame::AnalysisGame(Vec2 cameraResolution, AnalysisGameCallbacks callbacks)
    : sc::Game(cameraResolution), callbacks_(std::move(callbacks)), ratio_(annotationsSizeRatio(cameraResolution)) {
  if (auto* l = platform::async::Loop::currentOrNull()) loop_ = l->ref();
  setWorld(std::make_shared<AnalysisWorld>(*this));
}

AnalysisGame::~AnalysisGame() {
  *alive_ = false;
  // Changes still waiting for their report would be lost with the scene: send them now.
  for (auto* a : getAllAnnotationWhereType<GameAnnotation>()) a->flushPendingMetadataReport();
}

double AnalysisGame::annotationsSizeRatio(Vec2 r) {
  return std::min(r.x / annotationSizeOriginalResoltion.x, r.y / annotationSizeOriginalResoltion.y);
}

void AnalysisGame::onLoad() {
  world().setPriority(0);
}

AnalysisWorld& AnalysisGame::analysisWorld() const { return static_cast<AnalysisWorld&>(world()); }

void AnalysisGame::changeCameraResolution(Vec2 resolution) {
  camera().setResolution(resolution);
  ratio_ = annotationsSizeRatio(resolution);
  exitAnnotationCreation();
  notifyListeners();
}

Vec2 AnalysisGame::translatePointToCameraResolution(Vec2 point) const {
  Vec2 canvas = canvasSize();
  Vec2 res = cameraResolution();
  if (!(canvas.x > 0 && canvas.y > 0)) return point;
  return {point.x * res.x / canvas.x, point.y * res.y / canvas.y};
}

Vec2 AnalysisGame::viewToVideo(Vec2 point) const { return camera().canvasToWorld(canvasSize(), point); }
Vec2 AnalysisGame::videoToView(Vec2 point) const { return camera().worldToCanvas(canvasSize(), point); }

void AnalysisGame::changeState(AnalysisGameState state) {
  state_ = state;
  notifyListeners();
}

void AnalysisGame::play() { changeState(AnalysisGameState::playing); }

void AnalysisGame::viewOnly() {
  exitAnnotationCreation();
  deselectAllAnnotations();
  changeState(AnalysisGameState::viewOnly);
}

double AnalysisGame::animationPosition() const {
  if (!callbacks_.getPosition) return 0;
  return toSeconds(callbacks_.getPosition());
}

AnalysisGame::ListenerId AnalysisGame::addListener(std::function<void()> listener) {
  auto id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void AnalysisGame::removeListener(ListenerId id) { listeners_.erase(id); }

void AnalysisGame::notifyListeners() {
  std::vector<std::function<void()>> copy;
  for (auto& [id, l] : listeners_) copy.push_back(l);
  for (auto& l : copy) l();
}

void AnalysisGame::addPostFrameCallback(std::function<void()> callback) {
  postFrame_.push_back(std::move(callback));
  requestRepaint();
}

void AnalysisGame::render(cairo_t* cr) {
  sc::Game::render(cr);
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  for (auto& cb : callbacks) {
    if (postFrameRunner) {
      postFrameRunner([alive = alive_, cb] {
        if (*alive) cb();
      });
    } else {
      cb();
    }
  }
}

// ---- management ----

void AnalysisGame::applyDrawRankTo(GameAnnotation& a) const {
  auto it = drawRanks_.find(a.id());
  int rank = it != drawRanks_.end() ? it->second : static_cast<int>(drawRanks_.size());
  a.setDrawRank(std::min(rank, 998));
}

platform::async::Future<void> AnalysisGame::addAnnotation(std::shared_ptr<GameAnnotation> annotation) {
  applyDrawRankTo(*annotation);
  return world().add(std::move(annotation));
}

void AnalysisGame::addAnnotations(const std::vector<std::shared_ptr<GameAnnotation>>& annotations) {
  for (auto& a : annotations) applyDrawRankTo(*a);
  for (auto& a : annotations) (void)world().add(a);
}

void AnalysisGame::removeAnnotationById(Tsid id) {
  deselectAnnotationById(id);
  for (auto* a : getAllAnnotationWhereType<GameAnnotation>()) {
    if (a->id() == id) a->removeFromParent();
  }
}

void AnalysisGame::removeAnnotationsByIds(const std::vector<Tsid>& ids) {
  for (auto id : ids) {
    auto it = std::find_if(selected_.begin(), selected_.end(), [&](auto& e) { return e.first == id; });
    if (it != selected_.end()) {
      auto a = it->second;
      selected_.erase(it);
      if (a->hasEditMode() && a->inEditMode()) a->exitEditMode();
    }
    if (callbacks_.onDeselect) callbacks_.onDeselect(id);
    notifyListeners();
  }
  for (auto* a : getAllAnnotationWhereType<GameAnnotation>()) {
    if (std::find(ids.begin(), ids.end(), a->id()) != ids.end()) a->removeFromParent();
  }
}

void AnalysisGame::removeAllAnnotations() {
  for (auto* a : getAllAnnotationWhereType<GameAnnotation>()) {
    if (a->hasEditMode() && a->inEditMode()) a->exitEditMode();
  }
  for (auto* a : getAllAnnotationWhereType<GameAnnotation>()) a->removeFromParent();
  // The selection may hold only annotations of the world; the host is not told, as it replaces them all.
  selected_.clear();
}

std::vector<GameAnnotation*> AnalysisGame::selectedAnnotations() const {
  std::vector<GameAnnotation*> out;
  for (auto& [id, a] : selected_) out.push_back(a.get());
  return out;
}

std::vector<GameAnnotation*> AnalysisGame::getSelectedAnnotations() const {
  std::vector<GameAnnotation*> out;
  for (auto* a : getAllAnnotationWhereType<GameAnnotation>()) {
    if (a->state() == AnnotationState::editing) out.push_back(a);
  }
  return out;
}

void AnalysisGame::selectAnnotationById(Tsid id) {
  bool already = std::any_of(selected_.begin(), selected_.end(), [&](auto& e) { return e.first == id; });
  if (state_ != AnalysisGameState::viewOnly && !already) {
    if (!selected_.empty()) deselectAllAnnotations();
    if (auto* a = getAnnotationById(id)) {
      selected_.emplace_back(id, std::static_pointer_cast<GameAnnotation>(a->shared_from_this()));
    }
  }
  if (callbacks_.onSelect) callbacks_.onSelect(id);
  notifyListeners();
}

void AnalysisGame::deselectAllAnnotations() {
  auto selected = std::move(selected_);
  selected_.clear();
  for (auto& [id, a] : selected) {
    if (a->hasEditMode() && a->inEditMode()) a->exitEditMode();
  }
  notifyListeners();
}

bool AnalysisGame::deselectAnnotationById(Tsid id) {
  bool removed = false;
  auto it = std::find_if(selected_.begin(), selected_.end(), [&](auto& e) { return e.first == id; });
  if (it != selected_.end()) {
    auto a = it->second;
    selected_.erase(it);
    if (a->hasEditMode() && a->inEditMode()) a->exitEditMode();
    removed = true;
  }
  if (callbacks_.onDeselect) callbacks_.onDeselect(id);
  notifyListeners();
  return removed;
}

void AnalysisGame::duplicateAnnotation(GameAnnotation& annotation) {
  auto keep = std::static_pointer_cast<GameAnnotation>(annotation.shared_from_this());
  deselectAnnotationById(annotation.id());
  if (callbacks_.onDuplicate) callbacks_.onDuplicate(keep);
}

void AnalysisGame::deleteAnnotation(GameAnnotation& annotation) {
  auto keep = std::static_pointer_cast<GameAnnotation>(annotation.shared_from_this());
  if (callbacks_.onDelete) callbacks_.onDelete(keep);
}

void AnalysisGame::applyDrawRanks(std::map<Tsid, int> ranks) {
  drawRanks_ = std::move(ranks);
  for (auto* a : getAllAnnotationWhereType<GameAnnotation>()) applyDrawRankTo(*a);
}

void AnalysisGame::onTapDown(sc::TapDownEvent& /*event*/) { deselectAllAnnotations(); }

// ---- creation ----

void AnalysisGame::startAnnotationCreation(std::shared_ptr<GameAnnotation> annotation) {
  if (state_ == AnalysisGameState::viewOnly) return;
  if (creationInput_ && creationInput_->annotationType() == annotation->type()) return;
  auto input = std::make_shared<InputCreationHandlerAnnotation>(annotation, *this, cameraResolution());
  exitAnnotationCreation();
  deselectAllAnnotations();
  creationInput_ = input;
  changeState(AnalysisGameState::addingComponent);
  (void)world().add(creationInput_);
}

void AnalysisGame::finishAnnotationCreation(std::shared_ptr<GameAnnotation> annotation) {
  if (dynamic_cast<ElementTrackDropTarget*>(annotation.get())) pendingElementTrackIds = tracksUnderPartsOf(*annotation);
  if (callbacks_.onAnnotationAdded) callbacks_.onAnnotationAdded(annotation);
  exitAnnotationCreation();
}

void AnalysisGame::exitAnnotationCreation() {
  if (!creationInput_) return;
  auto input = std::move(creationInput_);
  creationInput_.reset();
  input->removeFromParent();
  input->cancelCreation();
  changeState(AnalysisGameState::playing);
}

std::optional<AnnotationType> AnalysisGame::annotationBeingAddedType() const {
  if (!creationInput_) return std::nullopt;
  return creationInput_->annotationType();
}

bool AnalysisGame::armedToolLeavesDragsToAnnotations() const {
  if (!creationInput_) return false;
  return !creationInput_->creationHandler().takesDrags();
}

void AnalysisGame::renderAnnotationBeingAdded(cairo_t* cr) {
  if (!creationInput_) return;
  // The handler may finish the creation while drawing: keep the input alive through the call.
  auto input = creationInput_;
  input->creationHandler().renderTemporaryAnnotation(cr, input->elapsed());
}

std::vector<std::optional<std::string>> AnalysisGame::tracksUnderPartsOf(GameAnnotation& target) {
  auto* element = dynamic_cast<ElementTrackDropTarget*>(&target);
  if (!element || !trackAssociation().isAssociationActive()) return {};
  auto* multiple =
      creationInput_ ? dynamic_cast<MultipleClickCreationHandler*>(&creationInput_->creationHandler()) : nullptr;
  std::vector<std::optional<std::string>> out;
  for (int i = 0; i < element->droppableElementCount(); ++i) {
    std::optional<std::string> id;
    if (multiple) id = multiple->snappedTrackAt(element->elementAnchor(i));
    if (!id) id = trackAssociation().trackIdAt(element->elementAnchor(i));
    out.push_back(id);
  }
  return out;
}

// ---- tracking and mask ----

TrackAssociationSurface& AnalysisGame::trackAssociation() const {
  for (auto& c : world().children()) {
    if (auto* s = dynamic_cast<TrackAssociationSurface*>(c.get())) return *s;
  }
  return InactiveTrackAssociationSurface::instance();
}

void AnalysisGame::addComponentToWorld(std::shared_ptr<sc::Component> overlay) { (void)world().add(std::move(overlay)); }

void AnalysisGame::setHasMask(bool hasMask) {
  if (hasMask == hasMask_) return;
  hasMask_ = hasMask;
  addPostFrameCallback([this] { notifyListeners(); });
}

// ---- menu and text field ----

Vec2 safeWidgetPosition(Vec2 anchor, Vec2 size, OverlayAlignment alignment, Vec2 V, std::optional<Vec2> boxTopLeft,
                        std::optional<Vec2> boxSize) {
  if (alignment.x == -1 && alignment.y == -1) return anchor;
  const double w = size.x, h = size.y, m = 12;
  if (!boxTopLeft) {
    double x = anchor.x - (alignment.x + 1) * w / 2;
    if (x + w > V.x) x = V.x - w;
    double y = anchor.y - (alignment.y + 1) * h / 2;
    if (y + h > V.y) {
      y = anchor.y - h;
      if (!(y >= 0)) y = V.y - h;
    }
    return {std::max(0.0, x), std::max(0.0, y)};
  }
  Vec2 T = *boxTopLeft;
  Vec2 S = boxSize.value_or(Vec2{});
  double cx = T.x + S.x / 2, bottom = T.y + S.y, middle = T.y + S.y / 2;
  auto clampX = [&](double x) { return x < 0 ? 0 : (x + w > V.x ? V.x - w : x); };
  auto clampY = [&](double y) { return y < 0 ? 0 : (y + h > V.y ? V.y - h : y); };
  if (bottom + m + h <= V.y && w <= V.x) return {clampX(cx - w / 2), bottom + m};
  if (double y = T.y - m - h; y >= 0 && w <= V.x) return {clampX(cx - w / 2), y};
  if (T.x + S.x + m + w <= V.x && h <= V.y) return {T.x + S.x + m, clampY(middle - h / 2)};
  if (double x = T.x - m - w; x >= 0 && h <= V.y) return {x, clampY(middle - h / 2)};
  auto within = [](double v, double hi) { return hi <= 0 ? 0.0 : std::clamp(v, 0.0, hi); };
  return {within(cx - w / 2, V.x - w), within(bottom + m, V.y - h)};
}

void AnalysisGame::placementChanged() {
  if (onPlacementChanged) onPlacementChanged();
  requestRepaint();
}

void AnalysisGame::showAnnotationMenu(Vec2 boxSize, Vec2 boxTopLeft, std::function<void()> onDone, Vec2 menuPosition,
                                      std::function<void()> onCopy, std::function<void()> onDelete) {
  onMenuDone_ = std::move(onDone);
  onCopy_ = std::move(onCopy);
  onDelete_ = std::move(onDelete);
  addOverlay(kMenuOverlay);
  menuPlacement_ = OverlayPlacement{menuPosition, false};
  menuSize_.reset();
  placementChanged();
  auto generation = ++menuGeneration_;
  addPostFrameCallback([this, generation, menuPosition, boxSize, boxTopLeft] {
    if (generation != menuGeneration_ || !menuPlacement_) return;
    auto size = measureOverlay ? measureOverlay(kMenuOverlay) : std::nullopt;
    if (!size) {
      menuLogger_.warning("Unable to get menu size");
      return;
    }
    menuSize_ = size;
    menuPlacement_ = OverlayPlacement{
        safeWidgetPosition(menuPosition, *size, OverlayAlignment::topCenter(), canvasSize(), boxTopLeft, boxSize),
        true};
    placementChanged();
  });
}

void AnalysisGame::updateAnnotationMenuPositon(Vec2 menuPosition, Vec2 boxSize, Vec2 boxTopLeft) {
  if (!menuPlacement_) return;
  auto size = menuSize_;
  if (!size && measureOverlay) size = measureOverlay(kMenuOverlay);
  if (!size) {
    menuLogger_.warning("Unable to get menu size");
    return;
  }
  menuSize_ = size;
  menuPlacement_ = OverlayPlacement{
      safeWidgetPosition(menuPosition, *size, OverlayAlignment::topCenter(), canvasSize(), boxTopLeft, boxSize), true};
  placementChanged();
}

void AnalysisGame::hideAnnotationMenu() {
  onMenuDone_ = nullptr;
  onCopy_ = nullptr;
  onDelete_ = nullptr;
  menuPlacement_.reset();
  menuSize_.reset();
  ++menuGeneration_;
  removeOverlay(kMenuOverlay);
  placementChanged();
}

bool AnalysisGame::hasMenuAction(int which) const {
  switch (which) {
    case 0: return static_cast<bool>(onMenuDone_);
    case 1: return static_cast<bool>(onCopy_);
    case 2: return static_cast<bool>(onDelete_);
  }
  return false;
}

void AnalysisGame::pressMenuAction(int which) {
  std::function<void()> action = which == 0 ? onMenuDone_ : which == 1 ? onCopy_ : which == 2 ? onDelete_ : nullptr;
  if (!action) return;
  action();
  hideAnnotationMenu();
}

void AnalysisGame::showTextField(std::function<void(const std::string&)> onChanged,
                                 std::function<void(const std::string&)> onSubmitted, Vec2 canvasPosition,
                                 std::optional<OverlayTextFormFieldSettings> settings, OverlayAlignment alignment) {
  onTextChanged_ = std::move(onChanged);
  onTextSubmitted_ = std::move(onSubmitted);
  textSettings_ = std::move(settings);
  const bool shown = isOverlayActive(kTextFieldOverlay);
  addOverlay(kTextFieldOverlay);
  // A field already shown starts again from this call's text and look, not from the last one's.
  if (shown && onTextFieldRenewed) onTextFieldRenewed();
  textFieldPlacement_ = OverlayPlacement{canvasPosition, false};
  placementChanged();
  auto generation = ++textGeneration_;
  addPostFrameCallback([this, generation, canvasPosition, alignment] {
    if (generation != textGeneration_ || !textFieldPlacement_) return;
    auto size = measureOverlay ? measureOverlay(kTextFieldOverlay) : std::nullopt;
    if (!size) {
      menuLogger_.warning("Unable to get TextField size");
      return;
    }
    textFieldPlacement_ = OverlayPlacement{safeWidgetPosition(canvasPosition, *size, alignment, canvasSize()), true};
    placementChanged();
  });
}

void AnalysisGame::hideTextField() {
  onTextChanged_ = nullptr;
  onTextSubmitted_ = nullptr;
  textFieldPlacement_.reset();
  ++textGeneration_;
  removeOverlay(kTextFieldOverlay);
  placementChanged();
}

void AnalysisGame::textChanged(const std::string& text) {
  if (auto cb = onTextChanged_) cb(text);
}

void AnalysisGame::textSubmitted(const std::string& text) {
  auto b = text.find_first_not_of(" \t\n\r\f\v");
  auto e = text.find_last_not_of(" \t\n\r\f\v");
  std::string trimmed = b == std::string::npos ? "" : text.substr(b, e - b + 1);
  if (auto cb = onTextSubmitted_) cb(trimmed);
}

// ---- playback ----

void GamePlayback::seekTo(Duration position, bool keepPaused, bool keepEnginePaused) {
  game_.pauseEngine();
  game_.seekTimeDriven(toSeconds(position), keepPaused);
  if (!keepEnginePaused) game_.resumeEngine();
}

void GamePlayback::resume() {
  game_.pauseEngine();
  game_.resumeTimeDriven();
  game_.resumeEngine();
}

void GamePlayback::changeAnnotationsState() {
  for (auto* a : game_.getAllAnnotationWhereType<GameAnnotation>()) {
    if (a->state() != AnnotationState::recording) a->setState(AnnotationState::recording);
  }
}

}  // namespace veltra::match_analysis::game
