#include "annotate_video_cut/game/annotations/connector/connector.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/annotations/ring/ring.h"
#include "annotate_video_cut/game/helpers/control_handles.h"
#include "annotate_video_cut/game/helpers/track_drop.h"
#include "veltra/match_analysis/annotation_constants.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

namespace {

Vec2 connectorRingBaseSize() { return {baseRingSize().x, baseRingSize().y}; }
Vec2 connectorRingBaseGap() { return {baseRingMainOvalAndSegementsGap().x, baseRingMainOvalAndSegementsGap().y}; }

// Largest minus smallest coordinate of the points, per axis.
std::pair<Vec2, Vec2> centresMinAndExtent(const std::vector<Vec2>& points) {
  if (points.empty()) return {{0, 0}, {0, 0}};
  Vec2 lo = points.front(), hi = points.front();
  for (auto& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return {lo, hi - lo};
}

}  // namespace

// ---- metadata ----

Json ConnectorMetadata::toJson() const {
  Json j = Json::object();
  Json list = Json::array();
  for (auto& r : referencePoints) {
    Json o = Json::object();
    o["position"] = KeyframesMapConverter::toJson(r.position);
    o["size"] = Vector2JsonConverter::toJson(r.size);
    o["associated_track_id"] = r.associatedTrackId ? Json(*r.associatedTrackId) : Json(nullptr);
    list.push_back(std::move(o));
  }
  j["reference_points"] = std::move(list);
  j["position"] = Vector2JsonConverter::toJson(position);
  j["line_fill_color"] = ColorJsonConverter::toJson(lineFillColor);
  j["ring_fill_color"] = ColorJsonConverter::toJson(ringFillColor);
  j["ring_border_color"] = ColorJsonConverter::toJson(ringBorderColor);
  j["line_width"] = lineWidth;
  j["line_fill_type"] = lineFillType == LineFillType::dashed ? "dashed" : "solid";
  return j;
}

ConnectorMetadata ConnectorMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "ConnectorMetadata");
  ConnectorMetadata m;
  const Json& list = r.require("reference_points");
  if (!list.is_array()) r.fail("reference_points", "is not a list");
  m.referencePoints.reserve(list.size());
  for (auto& item : list) {
    MetadataReader ring(item, "ConnectorRingMetadata");
    ConnectorRingMetadata rm;
    rm.position = ring.keyframes("position");
    rm.size = ring.vec2("size");
    if (ring.has("associated_track_id") && !item.at("associated_track_id").is_null()) {
      rm.associatedTrackId = ring.text("associated_track_id");
    }
    m.referencePoints.push_back(std::move(rm));
  }
  m.position = r.vec2("position");
  m.lineFillColor = r.colour("line_fill_color");
  m.ringFillColor = r.colour("ring_fill_color");
  m.ringBorderColor = r.colour("ring_border_color");
  m.lineWidth = r.number("line_width");
  m.lineFillType = r.enumIndex("line_fill_type", {"solid", "dashed"}) == 1 ? LineFillType::dashed : LineFillType::solid;
  return m;
}

ConnectorRingRefencePoint ConnectorRingRefencePoint::fromPosition(Vec2 center, Vec2 size, double moment) {
  return {center, size, Keyframes{{moment, center - size * 0.5}}, std::nullopt};
}

ConnectorRingRefencePoint ConnectorRingRefencePoint::fromConnectorRingMetadata(const ConnectorRingMetadata& m) {
  return {m.position.begin()->second + m.size * 0.5, m.size, m.position, m.associatedTrackId};
}

ConnectorRingMetadata ConnectorRingRefencePoint::toConnectorRingMetadata() const {
  return {keyframes, size, associatedTrackId};
}

// ---- ring ----

ConnectorRing::ConnectorRing(int ringIndex, std::uint32_t borderColor, std::uint32_t fillColor,
                             std::optional<Keyframes> keyframes, Vec2 center, double sizeRatio, double startMoment,
                             Vec2 size)
    : ringIndex_(ringIndex),
      borderWidth_(2 * sizeRatio),
      gap_(connectorRingBaseGap() * sizeRatio),
      segmentsWidth_(6 * sizeRatio),
      position_(keyframes ? AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                                       std::move(*keyframes),
                                                                       [this](Vec2 v) { setPosition(v); })
                          : AnnotationKeyframedProperty(AnnotationKeyframedProperty::Kind::position,
                                                        center - size * 0.5, [this](Vec2 v) { setPosition(v); },
                                                        startMoment)) {
  setSize(size);
  setPosition(center - size * 0.5);
  setBorderColor(borderColor);
  fillColor_ = fillColor;
}

void ConnectorRing::setBorderColor(std::uint32_t c) {
  borderColor_ = c;
  auto g = Ring::getOutterBorderGradientColors(c);
  gradient_ = {g[0], g[1]};
}

Connector* ConnectorRing::connector() const { return findAncestor<Connector>(); }

void ConnectorRing::report(bool signal) {
  if (detached_) return;
  if (auto* c = connector()) c->onRingPositionUpdate(ringIndex_, position_.keyframes(), centre(), size(), signal);
}

void ConnectorRing::onLoad() {
  positionListener_ = addPositionListener([this] { report(false); });
  sizeListener_ = addSizeListener([this] { report(true); });
  for (auto& e : position_.buildEffects()) (void)add(e);
}

void ConnectorRing::onRemove() {
  removePositionListener(positionListener_);
  removeSizeListener(sizeListener_);
}

void ConnectorRing::update(double dt) { segmentAngle_ -= dt * 2 * std::numbers::pi / 6; }

void ConnectorRing::render(cairo_t* cr) {
  Ring::renderRing(cr, {borderWidth_, borderColor_, gap_, size(), segmentAngle_, segmentsWidth_, fillColor_,
                        {gradient_[0], gradient_[1]}});
}

void ConnectorRing::renderBaseRing(cairo_t* cr, double elapsed, double r) {
  Vec2 size = connectorRingBaseSize() * r;
  Ring::RingStyle style{2 * r, 0xFFFFFFFF, connectorRingBaseGap() * r, size, -elapsed * 2 * std::numbers::pi / 6, 6 * r};
  style.positionDisplacement = size * 0.5;
  Ring::renderRing(cr, style);
}

bool ConnectorRing::containsLocalPoint(Vec2 p) const {
  auto* c = connector();
  if (!c || !c->canBeEdited()) return false;
  return p.x >= 0 && p.x < size().x && p.y >= 0 && p.y < size().y;
}

void ConnectorRing::onTapDown(sc::TapDownEvent& event) {
  event.handled = true;
  auto* c = connector();
  if (!c) return;
  if (!c->inEditMode()) c->startEditingMode();
  c->selectRing(ringIndex_);
}

void ConnectorRing::onDragStart(sc::DragStartEvent& event) {
  DragCallbacks::onDragStart(event);
  event.handled = true;
  setPriority(kDraggedPriority);
}

void ConnectorRing::onDragUpdate(sc::DragUpdateEvent& event) {
  event.handled = true;
  auto* c = connector();
  if (!c) return;
  if (auto* g = c->analysisGame()) setPosition(position() + g->translatePointToCameraResolution(event.canvasDelta));
  if (!c->inEditMode()) c->startEditingMode();
}

void ConnectorRing::onDragEnd(sc::DragEndEvent& event) {
  DragCallbacks::onDragEnd(event);
  setPriority(0);
  auto* c = connector();
  if (!c) return;
  if (!c->inEditMode()) c->startEditingMode();
  auto* g = c->analysisGame();
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(g ? g->animationPosition() : 0));
  report(false);
  c->onElementDropped(ringIndex_, c->ringAnchorOf(*this));
  // The new keyframe is stored now: with the tracked objects hidden nothing else would report it.
  c->onMetadataChanged();
}

void ConnectorRing::updateRingProperties(std::uint32_t borderColor, std::uint32_t fillColor, Keyframes keyframes,
                                         Vec2 size) {
  fillColor_ = fillColor;
  setBorderColor(borderColor);
  setKeyframes(std::move(keyframes));
  setSize(size);
}

void ConnectorRing::setKeyframes(Keyframes keyframes) {
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(keyframes), [this](Vec2 v) { setPosition(v); });
}

void ConnectorRing::resetKeyframesTo(Vec2 p, double moment) {
  position_ = AnnotationKeyframedProperty(AnnotationKeyframedProperty::Kind::position, p,
                                          [this](Vec2 v) { setPosition(v); }, moment);
  setPosition(p);
  report(false);
}

void ConnectorRing::walk(bool pause) {
  for (auto& child : children()) {
    if (child->isEffect()) static_cast<sc::Effect*>(child.get())->setPausedTree(pause);
  }
}

void ConnectorRing::rebuildEffects() {
  for (auto* e : childrenOfType<sc::Effect>()) e->removeFromParent();
  position_.restoreInitialState();
  for (auto& e : position_.buildEffects()) {
    e->pause();
    (void)add(e);
  }
}

// ---- connector ----

Connector::Connector(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt) {}

std::shared_ptr<Connector> Connector::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto c = std::make_shared<Connector>(id, std::move(name), startAt, endAt);
  c->updatePropertiesRatio(ratio);
  return c;
}

std::shared_ptr<Connector> Connector::fromAnnotation(const persistence::Annotation& row, double ratio) {
  auto c = std::make_shared<Connector>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  c->updatePropertiesRatio(ratio);
  c->populateMetadataFromJson(row.metadata.value);
  return c;
}

void Connector::updatePropertiesRatio(double ratio) {
  sizeRatio_ = ratio;
  lineWidth_ *= ratio;
}

void Connector::populateMetadataFromJson(const Json& metadata) {
  if (!metadata.is_object() || !metadata.contains("position") || !metadata.contains("reference_points")) return;
  auto m = ConnectorMetadata::fromJson(metadata);
  std::vector<ConnectorRingRefencePoint> records;
  records.reserve(m.referencePoints.size());
  for (auto& r : m.referencePoints) records.push_back(ConnectorRingRefencePoint::fromConnectorRingMetadata(r));
  records_ = std::move(records);
  setPosition(m.position);
  setLineFillColor(m.lineFillColor);
  lineFillType_ = m.lineFillType;
  lineWidth_ = m.lineWidth;
  ringFillColor_ = m.ringFillColor;
  ringBorderColor_ = m.ringBorderColor;
}

Json Connector::metadataToJson() const {
  ConnectorMetadata m;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    auto r = records_[i].toConnectorRingMetadata();
    // A ring's keyframes are the record's: a keyframe added to the ring is stored with the next report.
    if (i < rings_.size()) r.position = rings_[i]->keyframedPosition().keyframes();
    m.referencePoints.push_back(std::move(r));
  }
  m.position = position();
  m.lineFillColor = lineFillColor_;
  m.ringFillColor = ringFillColor_;
  m.ringBorderColor = ringBorderColor_;
  m.lineWidth = lineWidth_;
  m.lineFillType = lineFillType_;
  return m.toJson();
}

void Connector::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  const Json& meta = row.metadata.value;
  bool readable = meta.is_object() && meta.contains("reference_points") && meta.contains("position");
  double width = lineWidth_;
  if (auto* g = analysisGame()) updatePropertiesRatio(g->annotationsRatio());
  populateMetadataFromJson(meta);
  // A row that is not read keeps the stored (already scaled) width: scaling it again would widen the lines at
  // every such update.
  if (!readable) lineWidth_ = width;
  if (readable && loaded_) {
    if (rings_.size() != records_.size()) {
      // Another device added or removed rings: the components follow the records.
      removeControlHandles();
      rebuildRingsFrom(0);
      if (selected_ && *selected_ >= static_cast<int>(rings_.size())) selected_.reset();
    } else {
      try {
        updateConnectorRingsProperties(ringBorderColor_, ConnectorMetadata::fromJson(meta).referencePoints,
                                       ringFillColor_);
      } catch (const AnnotationMetadataError&) {
        // The records were read above; what cannot be read again leaves the rings updated so far.
      }
    }
  }
  repositionControllHandles();
}

void Connector::updateConnectorRingsProperties(std::uint32_t borderColor,
                                               const std::vector<ConnectorRingMetadata>& rings,
                                               std::uint32_t fillColor) {
  for (std::size_t i = 0; i < rings_.size() && i < rings.size(); ++i) {
    rings_[i]->updateRingProperties(borderColor, fillColor, rings[i].position, rings[i].size);
    rings_[i]->keyframedPosition().restoreInitialState();
  }
}

void Connector::setLineFillColor(std::uint32_t c) {
  lineFillColor_ = c;
  lineGradient_ = {sc::withAlpha(c, 0), sc::withAlpha(c, 0.7), sc::withAlpha(c, 0)};
}

void Connector::setRingsFillColor(std::uint32_t c) {
  ringFillColor_ = c;
  for (auto& r : rings_) r->setFillColor(c);
}

void Connector::setRingsBorderColor(std::uint32_t c) {
  ringBorderColor_ = c;
  for (auto& r : rings_) r->setBorderColor(c);
}

std::shared_ptr<ConnectorRing> Connector::makeRing(int i) const {
  auto& rec = records_[static_cast<std::size_t>(i)];
  std::optional<Keyframes> k;
  if (!rec.keyframes.empty()) k = rec.keyframes;
  return std::make_shared<ConnectorRing>(i, ringBorderColor_, ringFillColor_, std::move(k), rec.center, sizeRatio_,
                                         startAt(), rec.size);
}

void Connector::rebuildRingsFrom(std::size_t from) {
  for (std::size_t i = from; i < rings_.size(); ++i) {
    rings_[i]->detach();
    rings_[i]->removeFromParent();
  }
  rings_.resize(std::min(from, rings_.size()));
  for (std::size_t i = rings_.size(); i < records_.size(); ++i) {
    auto ring = makeRing(static_cast<int>(i));
    rings_.push_back(ring);
    (void)add(ring);
  }
  resizeToCentres();
}

void Connector::onLoad() {
  loaded_ = true;
  rings_.clear();
  rebuildRingsFrom(0);
  GameAnnotation::onLoad();
}

void Connector::resizeToCentres() {
  std::vector<Vec2> centres;
  for (auto& r : records_) centres.push_back(r.center);
  setSize(centresMinAndExtent(centres).second);
}

void Connector::onRingPositionUpdate(int i, const Keyframes& keyframes, Vec2 centre, Vec2 size, bool signal) {
  if (!validIndex(i)) return;
  auto& rec = records_[static_cast<std::size_t>(i)];
  rec = {centre, size, keyframes, rec.associatedTrackId};
  resizeToCentres();
  if (signal) onMetadataChanged();
}

std::optional<std::pair<Vec2, Vec2>> Connector::shortenedPoints(Vec2 a, Vec2 b, double h) {
  double d = (b - a).length();
  if (d == 0 || d < 2 * h || !std::isfinite(d)) return std::nullopt;
  Vec2 step = (b - a) * (h / d);
  return std::pair{a + step, b - step};
}

void Connector::renderConnector(cairo_t* cr) const {
  if (records_.size() < 2) return;
  double width = std::isfinite(lineWidth_) ? std::max(0.0, lineWidth_) : 0.0;
  cairo_save(cr);
  cairo_set_line_width(cr, width);
  for (std::size_t i = 1; i < records_.size(); ++i) {
    Vec2 a = records_[i - 1].center, b = records_[i].center;
    auto ends = shortenedPoints(a, b, records_[i - 1].size.y);
    Vec2 s = ends ? ends->first : a, e = ends ? ends->second : b;
    auto shader = sc::linearGradient(
        s, e, {{0.0465, lineGradient_[0]}, {0.495, lineGradient_[1]}, {0.95, lineGradient_[2]}});
    sc::Path line;
    line.moveTo(a);
    line.lineTo(b);
    static constexpr double kDash[] = {20, 5};
    cairo_new_path(cr);
    (lineFillType_ == LineFillType::dashed ? line.dashed(kDash, kMaxDashes) : line).appendTo(cr);
    cairo_set_source(cr, shader.get());
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void Connector::render(cairo_t* cr) {
  renderConnector(cr);
  GameAnnotation::render(cr);
}

bool Connector::containsLocalPoint(Vec2 p) const {
  if (!canBeEdited()) return false;
  // Each piece on its own: a ring and a line box overlapping with opposite windings would cancel in one path.
  for (auto& r : rings_) {
    Vec2 q = p - r->position();
    if (q.x >= 0 && q.y >= 0 && q.x < r->size().x && q.y < r->size().y) return true;
  }
  for (std::size_t i = 1; i < records_.size(); ++i) {
    if (lineBox(records_[i - 1].center, records_[i].center, kLineBoxWidth).contains(p)) return true;
  }
  return false;
}

GameAnnotation::BoundingBox Connector::annotationBoundingBox() const {
  if (records_.empty()) return {{0, 0}, position()};
  std::vector<Vec2> corners;
  for (auto& r : records_) {
    Vec2 half = r.size * 0.5;
    corners.push_back(r.center - half);
    corners.push_back(r.center + half);
    corners.push_back({r.center.x - half.x, r.center.y + half.y});
    corners.push_back({r.center.x + half.x, r.center.y - half.y});
  }
  auto [m, extent] = centresMinAndExtent(corners);
  auto* g = analysisGame();
  double r = 10 * (g ? g->annotationsRatio() : sizeRatio_);
  return {extent + Vec2{2 * r, 2 * r}, position() + m - Vec2{r, r}};
}

Vec2 Connector::editMenuPosition() const {
  std::vector<Vec2> centres;
  for (auto& r : records_) centres.push_back(r.center);
  auto [m, e] = centresMinAndExtent(centres);
  Vec2 p = position();
  return {p.x + m.x + e.x / 2, p.y + m.y + e.y + baseRingSize().y / 2 + 12};
}

MultipleClickCreationAnnotation::Flags Connector::temporaryRender(cairo_t* cr, const std::vector<Vec2>& points,
                                                                  double elapsed) {
  records_.clear();
  for (auto& p : points) records_.push_back(ConnectorRingRefencePoint::fromPosition(p, connectorRingBaseSize() * sizeRatio_,
                                                                                    startAt()));
  renderConnector(cr);
  for (auto& r : records_) {
    cairo_save(cr);
    cairo_translate(cr, r.center.x, r.center.y);
    ConnectorRing::renderBaseRing(cr, elapsed, sizeRatio_);
    cairo_restore(cr);
  }
  return {};
}

std::optional<MultipleClickCreationAnnotationMenuData> Connector::creationMenuData() const {
  Vec2 s = connectorRingBaseSize();
  return MultipleClickCreationAnnotationMenuData{{0, s.y / 2 + 2}, s * -0.5, s};
}

void Connector::selectRing(int i) {
  if (i < 0 || i >= static_cast<int>(rings_.size())) return;
  removeControlHandles();
  selected_ = i;
  auto ring = rings_[static_cast<std::size_t>(i)];
  std::weak_ptr<ConnectorRing> weak = ring;
  auto controls = std::make_shared<RectangleControls>(
      [weak](Vec2 size, Vec2 displacement) {
        auto r = weak.lock();
        if (!r) return;
        r->setSize(size);
        r->setPosition(r->position() + displacement);
        auto* c = r->findAncestor<Connector>();
        auto* g = c ? c->analysisGame() : nullptr;
        r->keyframedPosition().addOrUpdateKeyframe(r->position(), roundToMillisecond(g ? g->animationPosition() : 0));
        r->report(false);
      },
      ring->size(),
      [weak] {
        auto r = weak.lock();
        if (auto* c = r ? r->findAncestor<Connector>() : nullptr) c->onElementDropped(r->ringIndex(), c->ringAnchorOf(*r));
      },
      [weak] {
        auto r = weak.lock();
        if (auto* c = r ? r->findAncestor<Connector>() : nullptr) c->previewElementDrop(c->ringAnchorOf(*r));
      });
  (void)ring->add(controls);
  if (auto* g = analysisGame()) g->notifyListeners();
}

void Connector::addControlHandles() {
  if (selected_ && *selected_ >= 0 && *selected_ < static_cast<int>(rings_.size())) selectRing(*selected_);
}

void Connector::removeControlHandles() {
  for (auto& r : rings_) {
    for (auto* c : r->childrenOfType<RectangleControls>()) c->removeFromParent();
  }
}

void Connector::deleteAnnotation() {
  int n = static_cast<int>(rings_.size());
  if (!selected_ || *selected_ < 0 || *selected_ >= n || n < 2) {
    GameAnnotation::deleteAnnotation();
    return;
  }
  auto k = static_cast<std::size_t>(*selected_);
  removeControlHandles();
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(k));
  rebuildRingsFrom(k);
  selected_ = std::min(static_cast<int>(k), static_cast<int>(rings_.size()) - 1);
  if (inEditMode()) selectRing(*selected_);
  recomputeAssociatedTrackIds();
  onMetadataChanged();
  if (auto* g = analysisGame()) g->notifyListeners();
}

void Connector::exitEditMode() {
  GameAnnotation::exitEditMode();
  selected_.reset();
}

void Connector::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  onMetadataChanged();
}

void Connector::remapTimes(const std::function<double(double, bool)>& f) {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    Keyframes moved;
    for (auto& [t, v] : records_[i].keyframes) moved[f(t, false)] = v;
    records_[i].keyframes = std::move(moved);
    if (i < rings_.size()) {
      rings_[i]->keyframedPosition().remapMoments([&](double t) { return f(t, false); });
      records_[i].keyframes = rings_[i]->keyframedPosition().keyframes();
    }
  }
  GameAnnotation::remapTimes(f);
}

// ---- ring tracks ----

void Connector::recomputeAssociatedTrackIds() {
  std::vector<std::string> ids;
  for (auto& r : records_) {
    if (r.associatedTrackId && std::find(ids.begin(), ids.end(), *r.associatedTrackId) == ids.end()) {
      ids.push_back(*r.associatedTrackId);
    }
  }
  updateAssociatedTrackIds(ids);  // reports the change
}

void Connector::previewElementDrop(Vec2 scenePoint) {
  if (auto* g = analysisGame()) {
    auto& surface = g->trackAssociation();
    surface.setHoveredTrackId(surface.trackIdAt(scenePoint));
  }
}

void Connector::onElementDropped(int i, Vec2 p) {
  if (i < 0 || i >= static_cast<int>(rings_.size())) return;
  auto current = validIndex(i) ? records_[static_cast<std::size_t>(i)].associatedTrackId : std::nullopt;
  handleElementTrackDrop(*this, i, p, "ring", current, [this, i] { selectRing(i); });
}

void Connector::linkRingToTrackData(int i, const TrackBoundingBoxKeyframes& track) {
  if (!validIndex(i) || i >= static_cast<int>(rings_.size()) || track.isEmpty()) return;
  auto& ring = *rings_[static_cast<std::size_t>(i)];
  auto positions = track.computePositions({0, 1}, ring.size() * 0.5);
  if (positions.empty()) return;
  ring.setKeyframes(std::move(positions));
  ring.keyframedPosition().restoreInitialState();
  ring.report(false);
  ring.rebuildEffects();
  onMetadataChanged();
}

void Connector::setRingAssociatedTrackId(int i, std::optional<std::string> id) {
  if (!validIndex(i)) return;
  records_[static_cast<std::size_t>(i)].associatedTrackId = std::move(id);
  recomputeAssociatedTrackIds();
}

void Connector::linkElementToTrack(int i, const TrackBoundingBoxKeyframes& track, const std::string& trackId) {
  linkRingToTrackData(i, track);
  setRingAssociatedTrackId(i, trackId);
}

void Connector::unlinkRing(int i, double moment) {
  if (!validIndex(i) || i >= static_cast<int>(rings_.size())) return;
  setRingAssociatedTrackId(i, std::nullopt);
  auto& ring = *rings_[static_cast<std::size_t>(i)];
  ring.resetKeyframesTo(ring.position(), moment);
  rebuildEffects();
  for (auto& r : rings_) r->rebuildEffects();
  onMetadataChanged();
}

void Connector::restablishKeyframedPropertiesInitalState() {
  GameAnnotation::restablishKeyframedPropertiesInitalState();
  for (auto& r : rings_) r->keyframedPosition().restoreInitialState();
}

void Connector::unlinkElementFromTrack(int i) { unlinkRing(i, roundToMillisecond(currentMoment())); }

std::string Connector::trackOfElement(int i) const {
  if (!validIndex(i)) return "";
  return records_[static_cast<std::size_t>(i)].associatedTrackId.value_or("");
}

void Connector::relinkTrack(const TrackBoundingBoxKeyframes& track, const std::string& trackId) {
  if (track.isEmpty()) return;
  for (int i = 0; i < static_cast<int>(records_.size()); ++i) {
    if (records_[static_cast<std::size_t>(i)].associatedTrackId == trackId) linkRingToTrackData(i, track);
  }
}

std::string Connector::getAssociatedTrackId() const { return selected_ ? trackOfElement(*selected_) : ""; }

bool Connector::linkSelectedToTrackData(const TrackBoundingBoxKeyframes& track) {
  if (!selected_ || track.isEmpty()) return false;
  linkRingToTrackData(*selected_, track);
  return true;
}

void Connector::setSelectedAssociatedTrackId(const std::string& trackId) {
  if (selected_) setRingAssociatedTrackId(*selected_, trackId);
}

void Connector::unlinkSelectedFromTrack(Vec2 /*position*/, double moment) {
  if (selected_) unlinkRing(*selected_, moment);
}

}  // namespace veltra::match_analysis::game
