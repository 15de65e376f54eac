#pragma once
// A closed shape of any number of vertices placed one click at a time, in the shapes' style; each vertex has its own
// grip and may follow a tracked player of its own, so the shape deforms with the players it joins.

#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/game/annotations/quadrilateral/shape_style.h"
#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/association_provider.h"
#include "annotate_video_cut/game/helpers/control_handles.h"
#include "annotate_video_cut/game/helpers/track_association.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

struct PolygonVertex {
  Vec2 offset;
  std::optional<Keyframes> keyframes;
  std::optional<std::string> associatedTrackId;
};

struct PolygonMetadata {
  std::vector<PolygonVertex> vertices;
  Keyframes position;
  ShapeStyle style;

  Json toJson() const;
  static PolygonMetadata fromJson(const Json& json);
};

class Polygon : public GameAnnotation,
                public MultipleClickCreationAnnotation,
                public ElementTrackDropTarget,
                public ElementAssociationProvider {
 public:
  Polygon(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Polygon> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Polygon> fromAnnotation(const persistence::Annotation& row, double ratio);

  AnnotationType type() const override { return AnnotationType::polygon; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;

  ShapeStyle& style() { return style_; }
  const ShapeStyle& style() const { return style_; }
  void setBorderType(LineFillType type);
  double markerSize() const { return markerSize_; }
  const std::vector<Vec2>& vertices() const { return vertices_; }
  const scene::Path& outlinePath() const { return outline_; }
  const scene::Path& dashedOutlinePath() const { return dashed_; }
  std::optional<int> selectedVertexIndex() const { return selected_; }
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }

  // Creation: finishes when a click lands within the marker size of the first and three vertices remain without it;
  // a closing click before that is dropped.
  Flags temporaryRender(cairo_t* cr, const std::vector<Vec2>& points, double elapsed) override;
  bool finishesWithMenu() const override { return false; }

  void update(double dt) override;
  bool hasOwnUpdates() const override { return true; }
  void render(cairo_t* cr) override;
  // Inside the outline or on its border, so a tap beside the shape reaches what lies below.
  bool containsLocalPoint(Vec2 p) const override;
  BoundingBox annotationBoundingBox() const override;
  Vec2 editMenuPosition() const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  KeyframedList keyframedProperties() override { return {&position_}; }
  KeyframedList timeKeyedProperties() override;
  void onDragEnd(scene::DragEndEvent& event) override;

  void selectVertex(int i);
  void beginVertexDrag(int i);
  void endVertexDrag() { dragged_.reset(); }

  // Vertex tracks.
  int droppableElementCount() const override { return static_cast<int>(vertices_.size()); }
  Vec2 elementAnchor(int i) const override { return position() + vertices_[static_cast<std::size_t>(i)]; }
  std::optional<std::string> getVertexAssociatedTrackId(int i) const;
  void setVertexAssociatedTrackId(int i, std::optional<std::string> id);
  void linkVertexToTrackData(const TrackBoundingBoxKeyframes& track, int i);
  void linkElementToTrack(int i, const TrackBoundingBoxKeyframes& track, const std::string& trackId) override;
  void unlinkElementFromTrack(int i) override;
  std::string trackOfElement(int i) const override { return getVertexAssociatedTrackId(i).value_or(""); }
  void relinkTrack(const TrackBoundingBoxKeyframes& track, const std::string& trackId) override;
  // The link requests of the editor act on the selected vertex.
  bool isAssociationEnabled() const override { return selected_.has_value(); }
  // Out of edit mode no vertex stays selected: the next entry starts with none highlighted.
  void exitEditMode() override;
  std::string getAssociatedTrackId() const override { return selected_ ? trackOfElement(*selected_) : ""; }
  bool linkSelectedToTrackData(const TrackBoundingBoxKeyframes& track) override;
  void setSelectedAssociatedTrackId(const std::string& trackId) override;
  void unlinkSelectedFromTrack(Vec2 position, double moment) override;
  std::vector<std::string> linkedTrackIds() const override { return associatedTrackIds(); }
  bool hasVertexTrack(int i) const;
  void onElementDropped(int i, Vec2 scenePoint) override;
  void previewElementDrop(Vec2 scenePoint) override;

  // Seconds; none for an empty map, the ends outside it, straight lines between keyframes.
  static std::optional<Vec2> interpolatePosition(const Keyframes& keyframes, double t);

 private:
  void updatePropertiesRatio(double ratio) override;
  // Keyed vertices are placed from the annotation's position on every update.
  bool updateReadsKeyframedProperties() const override;
  void updatePolygonPath();
  void renderPolygon(cairo_t* cr, bool points, bool fill) const;
  void setVertex(int i, Vec2 v);
  void recomputeAssociatedTrackIds();

  std::vector<Vec2> vertices_;
  std::vector<std::shared_ptr<NotifyingVec2>> handles_;
  std::vector<std::optional<std::string>> vertexTrackIds_;
  std::vector<std::optional<AnnotationKeyframedProperty>> vertexKeyframes_;
  std::optional<int> selected_, dragged_;
  ShapeStyle style_;
  std::uint32_t markerColor_ = 0xFFC00E0E;
  double markerSize_ = 32;
  AnnotationKeyframedProperty position_;
  scene::Path outline_, dashed_;
  bool followingTracks_ = false;
};

}  // namespace veltra::match_analysis::game
