#include "annotate_video_cut/game/annotations/common/game_annotation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/effects/effects.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

std::string annotationStateName(AnnotationState state) {
  switch (state) {
    case AnnotationState::idle: return "AnnotationState.idle";
    case AnnotationState::editing: return "AnnotationState.editing";
    case AnnotationState::recording: return "AnnotationState.recording";
  }
  return "AnnotationState.idle";
}

GameAnnotation::GameAnnotation(Tsid id, std::string name, double startAt, double endAt)
    : id_(id), name_(std::move(name)), startAt_(startAt), endAt_(endAt) {}

GameAnnotation::~GameAnnotation() { metadataTimer_.cancel(); }

std::shared_ptr<GameAnnotation> GameAnnotation::fromAnnotation(const persistence::Annotation& row, double ratio) {
  const AnnotationKind* kind = annotationKind(row.type);
  if (!kind) {
    throw AnnotationMetadataError("GameAnnotation", "type", "names a kind that is not drawn here");
  }
  auto a = kind->fromAnnotation(row, ratio);
  a->playerId = row.playerId;
  a->populateBaseMetadataFromJson(row.metadata.value, "GameAnnotation.fromAnnotation");
  return a;
}

std::shared_ptr<GameAnnotation> GameAnnotation::initFromType(Tsid id, AnnotationType type, Duration start,
                                                             Duration end, std::string name, double ratio,
                                                             const MatchAnalysisLocalizations* texts) {
  if (type == AnnotationType::pause) throw std::logic_error("pauses are not created as drawn annotations");
  const AnnotationKind* kind = annotationKind(type);
  if (!kind || !kind->init) throw std::logic_error("this kind of annotation is not drawn here");
  return kind->init(std::move(name), id, toSeconds(start), toSeconds(end), ratio, texts);
}

std::vector<std::shared_ptr<GameAnnotation>> annotationsFromRows(const std::vector<persistence::Annotation>& rows,
                                                                 double ratio) {
  static const char* kTypeNames[] = {"arrow",  "lightBeam", "ring", "quadrilateral", "circle", "polygon", "triangle",
                                     "pause",  "connector", "id",   "text",          "freeHand",
                                     "boundingBoxWithId", "fieldOfView"};
  std::vector<std::shared_ptr<GameAnnotation>> out;
  for (auto& row : rows) {
    if (row.type == AnnotationType::pause) continue;
    try {
      out.push_back(GameAnnotation::fromAnnotation(row, ratio));
    } catch (const std::exception& e) {
      auto index = static_cast<std::size_t>(row.type);
      std::string type = index < std::size(kTypeNames) ? kTypeNames[index] : "unknown";
      platform::logging::Logger("AnnotateVideoCutView")
          .warning("Failed to load annotation " + row.id.toString() + " (AnnotationType." + type + "): " + e.what(),
                   e.what());
    }
  }
  return out;
}

persistence::Annotation GameAnnotation::toAnnotation(Tsid videoCutId, std::int64_t timelineOrder) const {
  persistence::Annotation row;
  row.id = id_;
  row.name = name_;
  row.startDuration = toDuration(startAt_);
  row.endDuration = toDuration(endAt_);
  row.metadata = persistence::JsonObject(metadataToJsonMap());
  row.type = type();
  row.timelineOrder = timelineOrder;
  row.videoCutId = videoCutId;
  return row;
}

void GameAnnotation::setState(AnnotationState state) {
  if (state == state_) return;
  logger_.info("Annotation " + name_ + " changed state from " + annotationStateName(state_) + " to " +
               annotationStateName(state));
  state_ = state;
}

void GameAnnotation::setDrawRank(int rank) {
  drawRank_ = rank;
  setPriority(rank);
}

Json GameAnnotation::metadataToJsonMap() const {
  Json j = metadataToJson();
  j.erase("associatedTrackIds");
  j["associatedTrackIds"] = associatedTrackIds_;
  if (isMaskOccludable() && occludedByMask_) j["occludedByMask"] = *occludedByMask_;
  return j;
}

void GameAnnotation::populateBaseMetadataFromJson(const Json& metadata, const std::string& loggerName) {
  if (!metadata.is_object()) {
    platform::logging::Logger(loggerName)
        .warning("Failed to decode manual annotation metadata: ", std::string("metadata is not an object but ") +
                                                                      metadata.type_name());
    associatedTrackIds_.clear();
    occludedByMask_.reset();
    return;
  }
  associatedTrackIds_.clear();
  if (auto it = metadata.find("associatedTrackIds"); it != metadata.end() && it->is_array()) {
    for (auto& v : *it) associatedTrackIds_.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  }
  occludedByMask_.reset();
  if (isMaskOccludable()) {
    if (auto it = metadata.find("occludedByMask"); it != metadata.end() && it->is_boolean()) {
      occludedByMask_ = it->get<bool>();
    }
  }
}

void GameAnnotation::updateAnnotation(const persistence::Annotation& row) {
  metadataTimer_.cancel();
  name_ = row.name;
  startAt_ = toSeconds(row.startDuration);
  endAt_ = toSeconds(row.endDuration);
  scene::TimeDriven::noteTimelineChange();
  populateBaseMetadataFromJson(row.metadata.value, "GameAnnotation.updateAnnotation");
}

void GameAnnotation::onMetadataChanged() {
  metadataTimer_.cancel();
  auto weak = std::weak_ptr<Component>(weak_from_this());
  auto fire = [weak] {
    if (auto self = weak.lock()) static_cast<GameAnnotation*>(self.get())->sendMetadataReport();
  };
  auto* loop = platform::async::Loop::currentOrNull();
  if (!loop) {
    if (auto* g = analysisGame()) loop = g->loop();
  }
  if (!loop) return;
  platform::async::Loop::Scope scope(*loop);
  metadataTimer_ = platform::async::Timer::run(kMetadataDebounce, fire);
}

void GameAnnotation::flushPendingMetadataReport() {
  if (!metadataTimer_.isActive()) return;
  metadataTimer_.cancel();
  sendMetadataReport();
}

void GameAnnotation::sendMetadataReport() {
  auto* g = analysisGame();
  if (!g) return;
  if (auto& cb = g->callbacks().onMetadataChange) cb(id_, metadataToJsonMap());
}

void GameAnnotation::updateAssociatedTrackIds(const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (auto id : ids) {
    auto b = id.find_first_not_of(" \t\n\r\f\v");
    auto e = id.find_last_not_of(" \t\n\r\f\v");
    if (b == std::string::npos) continue;
    id = id.substr(b, e - b + 1);
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  associatedTrackIds_ = std::move(out);
  onMetadataChanged();
}

void GameAnnotation::setAnnotationTime(Duration start, Duration end, bool rebuild) {
  startAt_ = toSeconds(start);
  endAt_ = toSeconds(end);
  scene::TimeDriven::noteTimelineChange();
  if (rebuild) rebuildEffects();
}

void GameAnnotation::rebaseCreationMoment(Duration moment) {
  double m = toSeconds(moment);
  if (std::abs(m - startAt_) < 0.001) return;
  for (auto* p : keyframedProperties()) p->resetTo(m);
  double length = endAt_ - startAt_;
  setAnnotationTime(toDuration(m), toDuration(m + length), false);
}

void GameAnnotation::remapTimes(const std::function<double(double, bool)>& f) {
  for (auto* p : timeKeyedProperties()) p->remapMoments([&](double t) { return f(t, false); });
  setAnnotationTime(toDuration(f(startAt_, false)), toDuration(f(endAt_, true)), true);
}

bool GameAnnotation::canBeEdited() const {
  if (!isVisible()) return false;
  auto* g = analysisGame();
  if (!g) return false;
  return g->state() == AnalysisGameState::playing || g->armedToolLeavesDragsToAnnotations();
}

std::vector<std::shared_ptr<sc::Effect>> GameAnnotation::effects() {
  auto span = std::make_shared<VisibilitySpanEffect>(startAt_, visibilityDuration());
  span->setRemoveOnFinish(false);
  std::vector<std::shared_ptr<sc::Effect>> out{span};
  setByEffects_ = 0;
  std::uint32_t bit = 1;
  for (auto* p : keyframedProperties()) {
    for (auto& e : p->buildEffects()) {
      out.push_back(e);
      setByEffects_ |= bit;
    }
    bit <<= 1;
  }
  return out;
}

void GameAnnotation::walkEffects(Component* c, bool pause) {
  // Each effect pauses or resumes the effects nested in it (the steps of a sequence too).
  for (auto& child : c->children()) {
    if (child->isEffect()) static_cast<sc::Effect*>(child.get())->setPausedTree(pause);
  }
}

void GameAnnotation::noteEffectsKey(const KeyframedList& properties) {
  keyCheckedAt_ = ~std::uint64_t{0};
  effectsKey_.start = std::bit_cast<std::uint64_t>(startAt_);
  effectsKey_.end = std::bit_cast<std::uint64_t>(endAt_);
  effectsKey_.count = properties.size();
  for (std::size_t i = 0; i < properties.size(); ++i) effectsKey_.versions[i] = properties[i]->version();
}

inline bool GameAnnotation::effectsKeyMatches(const KeyframedList& properties) const {
  if (effectsKey_.start != std::bit_cast<std::uint64_t>(startAt_) ||
      effectsKey_.end != std::bit_cast<std::uint64_t>(endAt_) || effectsKey_.count != properties.size()) {
    return false;
  }
  for (std::size_t i = 0; i < properties.size(); ++i) {
    if (effectsKey_.versions[i] != properties[i]->version()) return false;
  }
  return true;
}

bool GameAnnotation::rebuildKeepingEffects() {
  auto properties = keyframedProperties();
  for (auto* p : properties) p->restoreInitialState();
  // Effects built from the same times and keyframes are rewound instead of made again: a seek then costs no
  // allocation. They are the effects the annotation would build, standing at cut time zero, paused.
  if (hasEffects_ && effectsKeyMatches(properties)) {
    bool any = false;
    for (auto& c : children()) {
      if (!c->isEffect()) continue;
      auto* e = static_cast<sc::Effect*>(c.get());
      e->reset();
      e->setPausedTree(true);
      any = true;
    }
    if (any) return true;
  }
  for (auto* e : childrenOfType<sc::Effect>()) e->removeFromParent();
  noteEffectsKey(properties);
  hasEffects_ = true;
  for (auto& e : effects()) {
    e->pause();
    (void)add(e);
  }
  return false;
}

bool GameAnnotation::rewindForSeek() {
  const bool sameTimes = effectsKey_.start == std::bit_cast<std::uint64_t>(startAt_) &&
                         effectsKey_.end == std::bit_cast<std::uint64_t>(endAt_);
  const bool haveEffects =
      hasEffects_ && std::any_of(children().begin(), children().end(), [](auto& c) { return c->isEffect(); });
  if (haveEffects && sameTimes && keyCheckedAt_ == AnnotationKeyframedProperty::versionsIssued()) {
    restoreForSeek(nullptr);
    return true;
  }
  auto properties = keyframedProperties();
  if (!haveEffects || !effectsKeyMatches(properties)) return rebuildKeepingEffects();
  keyCheckedAt_ = AnnotationKeyframedProperty::versionsIssued();
  restoreForSeek(&properties);
  return true;
}

bool GameAnnotation::seeksByItsEffects() {
  // Its update does nothing and reads nothing, and every keyed property has an effect that sets it from its first
  // keyframe on, so the rewind of an annotation nobody listens to restores nothing: what is left of the seek is
  // its effects' states at the time, while the effects stay the ones built from its times and keyframes.
  if (hasOwnUpdates() || updateReadsKeyframedProperties() || !hasEffects_) return false;
  auto properties = keyframedProperties();
  const std::uint32_t all = properties.size() >= 32 ? ~0u : (1u << properties.size()) - 1;
  return (all & ~setByEffects_) == 0 && effectsKeyMatches(properties);
}

void GameAnnotation::restoreForSeek(const KeyframedList* listed) {
  // The kept effects are put at the time straight from where they stand, and each keyed property's effect sets
  // it there from its first keyframe on; the others, and every one that the updates in between or listeners would
  // see, are restored first.
  const std::uint32_t all = effectsKey_.count >= 32 ? ~0u : (1u << effectsKey_.count) - 1;
  const std::uint32_t restored =
      isObserved() || updateReadsKeyframedProperties() ? all : all & ~setByEffects_;
  if (restored == 0) return;
  KeyframedList properties = listed ? *listed : keyframedProperties();
  std::uint32_t bit = 1;
  for (auto* p : properties) {
    if (restored & bit) p->restoreInitialState();
    bit <<= 1;
  }
}

void GameAnnotation::restablishKeyframedPropertiesInitalState() {
  for (auto* p : keyframedProperties()) p->restoreInitialState();
}

void GameAnnotation::onLoad() {
  noteEffectsKey(keyframedProperties());
  hasEffects_ = true;
  for (auto& e : effects()) (void)add(e);
}

void GameAnnotation::onRemove() {
  // Whatever it would have reported belongs to an annotation that has left the scene.
  metadataTimer_.cancel();
}

double GameAnnotation::currentMoment() const {
  auto* g = analysisGame();
  return g ? g->animationPosition() : 0;
}

AnalysisGame* GameAnnotation::analysisGame() const { return dynamic_cast<AnalysisGame*>(game()); }

Vec2 GameAnnotation::editMenuPosition() const {
  auto box = annotationBoundingBox();
  return {box.topLeft.x + box.size.x / 2, box.topLeft.y + box.size.y + 12};
}

void GameAnnotation::startEditingMode() {
  auto* g = analysisGame();
  if (!g) return;
  if (g->state() == AnalysisGameState::viewOnly) {
    editLogger_.info("Editing disabled in view-only mode");
    return;
  }
  if (inEditMode()) {
    editLogger_.warning("Attempting to start editing mode while is already in edit mode");
    return;
  }
  setState(AnnotationState::editing);
  g->selectAnnotationById(id_);
  addControlHandles();
  auto box = annotationBoundingBox();
  std::weak_ptr<Component> weak = weak_from_this();
  auto self = [weak]() -> GameAnnotation* {
    auto s = weak.lock();
    return s ? static_cast<GameAnnotation*>(s.get()) : nullptr;
  };
  g->showAnnotationMenu(
      g->videoToView(box.size) - g->videoToView({0, 0}), g->videoToView(box.topLeft),
      [self] {
        if (auto* a = self()) {
          a->exitEditMode();
          if (auto* game = a->analysisGame()) game->deselectAnnotationById(a->id());
        }
      },
      g->videoToView(editMenuPosition()),
      [self] {
        if (auto* a = self()) a->duplicate();
      },
      [self] {
        if (auto* a = self()) a->deleteAnnotation();
      });
  positionListener_ = addPositionListener([this] { updateMenuPosition(); });
  sizeListener_ = addSizeListener([this] { updateMenuPosition(); });
}

void GameAnnotation::exitEditMode() {
  if (!inEditMode()) {
    editLogger_.warning("Attempting to exit editing mode while is not in edit mode");
    return;
  }
  setState(AnnotationState::idle);
  removeControlHandles();
  removePositionListener(positionListener_);
  removeSizeListener(sizeListener_);
  if (auto* g = analysisGame()) g->hideAnnotationMenu();
}

void GameAnnotation::repositionControllHandles() {
  if (!inEditMode()) return;
  removeControlHandles();
  addControlHandles();
}

void GameAnnotation::updateMenuPosition() {
  auto* g = analysisGame();
  if (!g || !inEditMode()) return;
  auto box = annotationBoundingBox();
  g->updateAnnotationMenuPositon(g->videoToView(editMenuPosition()), g->videoToView(box.size) - g->videoToView({0, 0}),
                                 g->videoToView(box.topLeft));
}

void GameAnnotation::onGameResize(Vec2 /*canvasSize*/) { updateMenuPosition(); }

void GameAnnotation::setOccludedByMask(bool occluded) {
  occludedByMask_ = occluded;
  onMetadataChanged();
}

void GameAnnotation::duplicate() {
  if (auto* g = analysisGame()) g->duplicateAnnotation(*this);
}

void GameAnnotation::deleteAnnotation() {
  if (auto* g = analysisGame()) g->deleteAnnotation(*this);
}

std::string GameAnnotation::toString() const {
  std::ostringstream s;
  s << "name: " << name_ << "\n[start, end]: [" << startAt_ << ", " << endAt_ << "]\nposition: (" << position().x
    << ", " << position().y << ")\nsize: (" << size().x << ", " << size().y << ")\nvisible: " << isVisible()
    << "\ncurrent state: " << annotationStateName(state_).substr(16);
  return s.str();
}

void GameAnnotation::onTapDown(sc::TapDownEvent& /*event*/) { startEditingMode(); }

void GameAnnotation::onDragStart(sc::DragStartEvent& event) {
  DragCallbacks::onDragStart(event);
  if (movesWhenDragged()) setPriority(kDraggedPriority);
  startEditingMode();
}

void GameAnnotation::onDragUpdate(sc::DragUpdateEvent& event) {
  if (!movesWhenDragged()) return;
  auto* g = analysisGame();
  if (!g) return;
  setPosition(position() + g->translatePointToCameraResolution(event.canvasDelta));
}

void GameAnnotation::onDragEnd(sc::DragEndEvent& event) {
  DragCallbacks::onDragEnd(event);
  if (movesWhenDragged()) setPriority(drawRank_);
}

}  // namespace veltra::match_analysis::game
