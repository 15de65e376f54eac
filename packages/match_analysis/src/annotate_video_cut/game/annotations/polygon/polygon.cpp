#include "annotate_video_cut/game/annotations/polygon/polygon.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/track_drop.h"
#include "veltra/platform/scene/paint.h"

namespace veltra::match_analysis::game {

namespace sc = platform::scene;

Json PolygonMetadata::toJson() const {
  Json j = Json::object();
  Json list = Json::array();
  for (auto& v : vertices) {
    Json o = Json::object();
    o["offset"] = Vector2JsonConverter::toJson(v.offset);
    o["keyframes"] = v.keyframes ? KeyframesMapConverter::toJson(*v.keyframes) : Json(nullptr);
    o["associated_track_id"] = v.associatedTrackId ? Json(*v.associatedTrackId) : Json(nullptr);
    list.push_back(std::move(o));
  }
  j["vertices"] = std::move(list);
  j["position"] = KeyframesMapConverter::toJson(position);
  style.writeTo(j);
  return j;
}

PolygonMetadata PolygonMetadata::fromJson(const Json& json) {
  MetadataReader r(json, "PolygonMetadata");
  PolygonMetadata m;
  const Json& list = r.require("vertices");
  if (!list.is_array()) r.fail("vertices", "is not a list");
  m.vertices.reserve(list.size());
  for (auto& item : list) {
    MetadataReader v(item, "PolygonVertex");
    PolygonVertex vertex;
    vertex.offset = v.vec2("offset");
    if (v.has("keyframes") && !item.at("keyframes").is_null()) {
      const Json& k = item.at("keyframes");
      // An empty map is a vertex without track positions.
      if (!k.is_object()) v.fail("keyframes", "is not a keyframe map");
      if (!k.empty()) vertex.keyframes = v.keyframes("keyframes");
    }
    if (v.has("associated_track_id") && !item.at("associated_track_id").is_null()) {
      vertex.associatedTrackId = v.text("associated_track_id");
    }
    m.vertices.push_back(std::move(vertex));
  }
  m.position = r.keyframes("position");
  m.style = ShapeStyle::read(r);
  return m;
}

Polygon::Polygon(Tsid id, std::string name, double startAt, double endAt)
    : GameAnnotation(id, std::move(name), startAt, endAt),
      position_(AnnotationKeyframedProperty::Kind::position, {0, 0}, [this](Vec2 v) { setPosition(v); }, startAt) {}

std::shared_ptr<Polygon> Polygon::init(std::string name, Tsid id, double startAt, double endAt, double ratio) {
  auto p = std::make_shared<Polygon>(id, std::move(name), startAt, endAt);
  p->updatePropertiesRatio(ratio);
  return p;
}

std::shared_ptr<Polygon> Polygon::fromAnnotation(const persistence::Annotation& row, double ratio) {
  auto p = std::make_shared<Polygon>(row.id, row.name, toSeconds(row.startDuration), toSeconds(row.endDuration));
  p->markerSize_ *= ratio;
  p->populateMetadataFromJson(row.metadata.value);
  return p;
}

void Polygon::updatePropertiesRatio(double ratio) {
  style_.borderWidth *= ratio;
  markerSize_ *= ratio;
}

void Polygon::populateMetadataFromJson(const Json& metadata) {
  auto m = PolygonMetadata::fromJson(metadata);
  position_ = AnnotationKeyframedProperty::fromKeyframes(AnnotationKeyframedProperty::Kind::position,
                                                        std::move(m.position), [this](Vec2 v) { setPosition(v); });
  vertices_.clear();
  vertexTrackIds_.clear();
  vertexKeyframes_.clear();
  for (auto& v : m.vertices) {
    vertices_.push_back(v.offset);
    vertexTrackIds_.push_back(v.associatedTrackId);
  }
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    if (!m.vertices[i].keyframes) {
      vertexKeyframes_.emplace_back();
      continue;
    }
    vertexKeyframes_.emplace_back(AnnotationKeyframedProperty::fromKeyframes(
        AnnotationKeyframedProperty::Kind::position, std::move(*m.vertices[i].keyframes),
        [this, i](Vec2 v) { setVertex(static_cast<int>(i), v - position()); }));
  }
  style_ = m.style;
  setPosition(position_.initialValue());
  updatePolygonPath();
}

Json Polygon::metadataToJson() const {
  PolygonMetadata m;
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    PolygonVertex v;
    v.offset = vertices_[i];
    if (i < vertexKeyframes_.size() && vertexKeyframes_[i]) v.keyframes = vertexKeyframes_[i]->keyframes();
    if (i < vertexTrackIds_.size()) v.associatedTrackId = vertexTrackIds_[i];
    m.vertices.push_back(std::move(v));
  }
  m.position = position_.keyframes();
  m.style = style_;
  return m.toJson();
}

void Polygon::updateAnnotation(const persistence::Annotation& row) {
  GameAnnotation::updateAnnotation(row);
  populateMetadataFromJson(row.metadata.value);
  repositionControllHandles();
}

void Polygon::updatePolygonPath() {
  outline_ = sc::Path();
  if (!vertices_.empty()) outline_.addPolygon(vertices_, true);
  dashed_ = dashedOutline(outline_);
}

void Polygon::setBorderType(LineFillType type) {
  style_.borderType = type;
  if (type == LineFillType::dashed) dashed_ = dashedOutline(outline_);
}

void Polygon::renderPolygon(cairo_t* cr, bool points, bool fill) const {
  if (fill) {
    style_.paint(cr, outline_, dashed_);
  } else {
    cairo_save(cr);
    cairo_new_path(cr);
    (style_.borderType == LineFillType::dashed ? dashed_ : outline_).appendTo(cr);
    cairo_set_line_width(cr, std::isfinite(style_.borderWidth) ? std::max(0.0, style_.borderWidth) : 0.0);
    sc::setSourceArgb(cr, style_.borderColor);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
  if (points) {
    cairo_save(cr);
    sc::setSourceArgb(cr, markerColor_);
    for (auto& v : vertices_) {
      cairo_new_path(cr);
      cairo_arc(cr, v.x, v.y, markerSize_ / 2, 0, 2 * std::numbers::pi);
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }
}

void Polygon::render(cairo_t* cr) { renderPolygon(cr, false, true); }

MultipleClickCreationAnnotation::Flags Polygon::temporaryRender(cairo_t* cr, const std::vector<Vec2>& points,
                                                                double /*elapsed*/) {
  vertices_ = points;
  outline_ = sc::Path();
  if (!vertices_.empty()) outline_.addPolygon(vertices_, false);
  dashed_ = dashedOutline(outline_);
  renderPolygon(cr, true, false);
  Flags flags;
  flags.skipLastPoint = true;
  if (points.size() < 2) return flags;
  updatePolygonPath();
  flags.orderPoints = true;
  if ((points.front() - points.back()).length() < markerSize_) {
    // The closing click is dropped; what remains must still be a shape.
    if (points.size() - 1 >= 3) {
      flags.finish = true;
    } else {
      flags.dropLastPoint = true;
    }
  }
  return flags;
}

bool Polygon::containsLocalPoint(Vec2 p) const {
  if (!canBeEdited() || vertices_.empty()) return false;
  if (outline_.contains(p)) return true;
  double w = (std::isfinite(style_.borderWidth) ? std::max(0.0, style_.borderWidth) : 0.0) + 24;
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    if (lineBox(vertices_[i], vertices_[(i + 1) % vertices_.size()], w).contains(p)) return true;
  }
  return false;
}

GameAnnotation::BoundingBox Polygon::annotationBoundingBox() const {
  if (vertices_.empty()) return {{0, 0}, position()};
  Vec2 lo = vertices_.front(), hi = vertices_.front();
  for (auto& v : vertices_) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y)};
  }
  return {hi - lo, position() + lo};
}

Vec2 Polygon::editMenuPosition() const {
  auto b = annotationBoundingBox();
  return {b.topLeft.x + b.size.x / 2, b.topLeft.y + b.size.y + 12};
}

void Polygon::setVertex(int i, Vec2 v) {
  if (i < 0 || i >= static_cast<int>(vertices_.size())) return;
  auto index = static_cast<std::size_t>(i);
  if (index < handles_.size()) {
    handles_[index]->set(v);  // its listener stores it and moves the grip
  } else {
    vertices_[index] = v;
  }
}

void Polygon::addControlHandles() {
  handles_.clear();
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    auto h = std::make_shared<NotifyingVec2>(vertices_[i]);
    h->addListener([this, i, h = h.get()] {
      vertices_[i] = h->value();
      updatePolygonPath();
      if (followingTracks_) return;
      updateMenuPosition();
      onMetadataChanged();
    });
    handles_.push_back(h);
  }
  (void)add(std::make_shared<FromReferencePointsControls>(
      handles_, selected_, [this](int i) { selectVertex(i); }, [this](int i) { beginVertexDrag(i); },
      [this](int i) { previewElementDrop(elementAnchor(i)); },
      [this](int i) { onElementDropped(i, elementAnchor(i)); }));
}

void Polygon::removeControlHandles() {
  for (auto* c : childrenOfType<FromReferencePointsControls>()) {
    for (auto& p : c->referencePoints()) p->clearListeners();
    c->removeFromParent();
  }
  handles_.clear();
}

void Polygon::selectVertex(int i) {
  if (i < 0 || i >= static_cast<int>(vertices_.size())) return;
  selected_ = i;
  // The grips stay (one of them may be taking a drag that this tap began); only the highlight moves.
  for (auto* c : childrenOfType<FromReferencePointsControls>()) {
    for (std::size_t k = 0; k < c->grips().size(); ++k) c->grips()[k]->isHighlighted = static_cast<int>(k) == i;
  }
  if (auto* g = analysisGame()) g->notifyListeners();
}

void Polygon::exitEditMode() {
  selected_.reset();
  GameAnnotation::exitEditMode();
}

void Polygon::beginVertexDrag(int i) {
  if (i >= 0 && i < static_cast<int>(vertices_.size())) dragged_ = i;
}

KeyframedList Polygon::timeKeyedProperties() {
  KeyframedList out{&position_};
  for (auto& k : vertexKeyframes_) {
    if (k) out.push_back(&*k);
  }
  return out;
}

void Polygon::onDragEnd(sc::DragEndEvent& event) {
  GameAnnotation::onDragEnd(event);
  position_.addOrUpdateKeyframe(position(), roundToMillisecond(currentMoment()));
  onMetadataChanged();
}

std::optional<Vec2> Polygon::interpolatePosition(const Keyframes& k, double t) {
  if (k.empty()) return std::nullopt;
  if (t <= k.begin()->first) return k.begin()->second;
  if (t >= k.rbegin()->first) return k.rbegin()->second;
  auto hi = k.upper_bound(t);
  auto lo = std::prev(hi);
  double u = (t - lo->first) / (hi->first - lo->first);
  return lo->second + (hi->second - lo->second) * u;
}

bool Polygon::updateReadsKeyframedProperties() const {
  return std::any_of(vertexKeyframes_.begin(), vertexKeyframes_.end(), [](auto& k) { return k.has_value(); });
}

void Polygon::update(double /*dt*/) {
  if (std::none_of(vertexKeyframes_.begin(), vertexKeyframes_.end(), [](auto& k) { return k.has_value(); })) return;
  double t = currentMoment();
  bool changed = false;
  followingTracks_ = true;
  for (std::size_t i = 0; i < vertexKeyframes_.size() && i < vertices_.size(); ++i) {
    if (!vertexKeyframes_[i] || (dragged_ && *dragged_ == static_cast<int>(i))) continue;
    auto v = interpolatePosition(vertexKeyframes_[i]->keyframes(), t);
    if (!v) continue;
    Vec2 local = *v - position();
    if (local == vertices_[i]) continue;
    setVertex(static_cast<int>(i), local);
    vertices_[i] = local;
    changed = true;
  }
  followingTracks_ = false;
  if (changed) updatePolygonPath();
}

std::optional<std::string> Polygon::getVertexAssociatedTrackId(int i) const {
  if (i < 0 || i >= static_cast<int>(vertexTrackIds_.size())) return std::nullopt;
  return vertexTrackIds_[static_cast<std::size_t>(i)];
}

bool Polygon::hasVertexTrack(int i) const {
  return i >= 0 && i < static_cast<int>(vertexKeyframes_.size()) && vertexKeyframes_[static_cast<std::size_t>(i)];
}

void Polygon::recomputeAssociatedTrackIds() {
  std::vector<std::string> ids;
  for (auto& t : vertexTrackIds_) {
    if (t && std::find(ids.begin(), ids.end(), *t) == ids.end()) ids.push_back(*t);
  }
  updateAssociatedTrackIds(ids);  // reports the change
}

void Polygon::setVertexAssociatedTrackId(int i, std::optional<std::string> id) {
  if (vertexTrackIds_.size() != vertices_.size()) vertexTrackIds_.resize(vertices_.size());
  if (i < 0 || i >= static_cast<int>(vertices_.size())) return;
  if (id) {
    auto b = id->find_first_not_of(" \t\n\r\f\v");
    auto e = id->find_last_not_of(" \t\n\r\f\v");
    id = b == std::string::npos ? std::nullopt : std::optional(id->substr(b, e - b + 1));
  }
  vertexTrackIds_[static_cast<std::size_t>(i)] = id;
  recomputeAssociatedTrackIds();
}

void Polygon::linkVertexToTrackData(const TrackBoundingBoxKeyframes& track, int i) {
  if (i < 0 || i >= static_cast<int>(vertices_.size()) || track.isEmpty()) return;
  if (vertexKeyframes_.size() < vertices_.size()) vertexKeyframes_.resize(vertices_.size());
  auto index = static_cast<std::size_t>(i);
  vertexKeyframes_[index] = AnnotationKeyframedProperty::fromKeyframes(
      AnnotationKeyframedProperty::Kind::position, track.computePositions({0, 1}),
      [this, i](Vec2 v) { setVertex(i, v - position()); });
  setVertex(i, vertexKeyframes_[index]->initialValue() - position());
  vertices_[index] = vertexKeyframes_[index]->initialValue() - position();
  updatePolygonPath();
  onMetadataChanged();
}

void Polygon::linkElementToTrack(int i, const TrackBoundingBoxKeyframes& track, const std::string& trackId) {
  linkVertexToTrackData(track, i);
  setVertexAssociatedTrackId(i, trackId);
}

void Polygon::unlinkElementFromTrack(int i) {
  if (i < 0 || i >= static_cast<int>(vertices_.size())) return;
  if (static_cast<std::size_t>(i) < vertexKeyframes_.size()) vertexKeyframes_[static_cast<std::size_t>(i)].reset();
  setVertexAssociatedTrackId(i, std::nullopt);
  updatePolygonPath();
  onMetadataChanged();
}

bool Polygon::linkSelectedToTrackData(const TrackBoundingBoxKeyframes& track) {
  if (!selected_ || track.isEmpty()) return false;
  linkVertexToTrackData(track, *selected_);
  return true;
}

void Polygon::setSelectedAssociatedTrackId(const std::string& trackId) {
  if (selected_) setVertexAssociatedTrackId(*selected_, trackId);
}

// The vertex stays where it is drawn now: the position and moment are not needed.
void Polygon::unlinkSelectedFromTrack(Vec2 /*position*/, double /*moment*/) {
  if (selected_) unlinkElementFromTrack(*selected_);
}

void Polygon::relinkTrack(const TrackBoundingBoxKeyframes& track, const std::string& trackId) {
  if (track.isEmpty()) return;
  for (int i = 0; i < static_cast<int>(vertices_.size()); ++i) {
    if (getVertexAssociatedTrackId(i) == trackId) linkVertexToTrackData(track, i);
  }
}

void Polygon::previewElementDrop(Vec2 scenePoint) {
  if (auto* g = analysisGame()) {
    auto& surface = g->trackAssociation();
    surface.setHoveredTrackId(surface.trackIdAt(scenePoint));
  }
}

void Polygon::onElementDropped(int i, Vec2 p) {
  endVertexDrag();
  handleElementTrackDrop(*this, i, p, "vertex", getVertexAssociatedTrackId(i), [this, i] { selectVertex(i); });
}

}  // namespace veltra::match_analysis::game
