#pragma once
// Several players joined by a chain of rings at their feet with a fading straight line between each ring and the
// next. The connector itself never moves; each ring is a child of it that is dragged, resized, keyed and linked to a
// tracked player on its own. Placed one ring per click, finished from the creation menu.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/game/helpers/annotation_creation_handler.h"
#include "annotate_video_cut/game/helpers/association_provider.h"
#include "annotate_video_cut/game/helpers/custom_fill_type_patterns.h"
#include "annotate_video_cut/game/helpers/keyframed_properties.h"
#include "annotate_video_cut/game/helpers/track_association.h"
#include "veltra/platform/scene/path.h"

namespace veltra::match_analysis::game {

class Connector;

struct ConnectorRingMetadata {
  Keyframes position;
  Vec2 size;
  std::optional<std::string> associatedTrackId;
};

struct ConnectorMetadata {
  std::vector<ConnectorRingMetadata> referencePoints;
  Vec2 position;
  std::uint32_t lineFillColor = 0xB3FF0000;
  std::uint32_t ringFillColor = 0xFF660000;
  std::uint32_t ringBorderColor = 0xFFFFFFFF;
  double lineWidth = 6;
  LineFillType lineFillType = LineFillType::solid;

  Json toJson() const;
  static ConnectorMetadata fromJson(const Json& json);
};

// One ring of the chain, in connector coordinates; replaced whole on every change.
struct ConnectorRingRefencePoint {
  Vec2 center;
  Vec2 size;
  Keyframes keyframes;  // top-left of the ring by moment
  std::optional<std::string> associatedTrackId;

  static ConnectorRingRefencePoint fromPosition(Vec2 center, Vec2 size, double moment);
  static ConnectorRingRefencePoint fromConnectorRingMetadata(const ConnectorRingMetadata& m);
  ConnectorRingMetadata toConnectorRingMetadata() const;
};

class ConnectorRing final : public scene::PositionComponent,
                            public scene::TapCallbacks,
                            public scene::DragCallbacks,
                            public PlaybackComponent {
 public:
  static constexpr int kDraggedPriority = 10;

  ConnectorRing(int ringIndex, std::uint32_t borderColor, std::uint32_t fillColor, std::optional<Keyframes> keyframes,
                Vec2 center, double sizeRatio, double startMoment, Vec2 size);

  int ringIndex() const { return ringIndex_; }
  double segmentAngle() const { return segmentAngle_; }
  std::uint32_t fillColor() const { return fillColor_; }
  std::uint32_t borderColor() const { return borderColor_; }
  double borderWidth() const { return borderWidth_; }
  double segmentsWidth() const { return segmentsWidth_; }
  Vec2 ovalAndSegmentsGap() const { return gap_; }
  void setFillColor(std::uint32_t c) { fillColor_ = c; }
  void setBorderColor(std::uint32_t c);
  const AnnotationKeyframedProperty& keyframedPosition() const { return position_; }
  AnnotationKeyframedProperty& keyframedPosition() { return position_; }
  Vec2 centre() const { return position() + size() * 0.5; }

  void updateRingProperties(std::uint32_t borderColor, std::uint32_t fillColor, Keyframes keyframes, Vec2 size);
  void resetKeyframesTo(Vec2 position, double moment);
  void setKeyframes(Keyframes keyframes);
  // Tells the connector where the ring is now; with `signal` the connector reports its metadata.
  void report(bool signal);
  // A ring being replaced no longer reports, so it cannot overwrite the record of its successor.
  void detach() { detached_ = true; }

  // The default ring of the creation preview, centred on the origin.
  static void renderBaseRing(cairo_t* cr, double elapsed, double sizeRatio);

  void onLoad() override;
  void onRemove() override;
  void update(double dt) override;
  void render(cairo_t* cr) override;
  bool containsLocalPoint(Vec2 p) const override;
  void onTapDown(scene::TapDownEvent& event) override;
  void onDragStart(scene::DragStartEvent& event) override;
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  void onDragEnd(scene::DragEndEvent& event) override;

  void rebuildEffects() override;
  void pauseEffects() override { walk(true); }
  void resumeEffects() override { walk(false); }
  scene::TimeDriven* timeDriven() override { return this; }

 private:
  Connector* connector() const;
  void walk(bool pause);
  int ringIndex_;
  double segmentAngle_ = 0;
  std::uint32_t fillColor_ = 0xFF660000;
  std::uint32_t borderColor_ = 0xFFFFFFFF;
  std::array<std::uint32_t, 2> gradient_{0xFFFFFFFF, 0x00FFFFFF};
  double borderWidth_;
  Vec2 gap_;
  double segmentsWidth_;
  AnnotationKeyframedProperty position_;
  scene::ListenerId positionListener_ = 0, sizeListener_ = 0;
  bool detached_ = false;
};

class Connector : public GameAnnotation,
                  public MultipleClickCreationAnnotation,
                  public ElementTrackDropTarget,
                  public ElementAssociationProvider {
 public:
  static constexpr double kLineBoxWidth = 10;

  Connector(Tsid id, std::string name, double startAt, double endAt);
  static std::shared_ptr<Connector> init(std::string name, Tsid id, double startAt, double endAt, double ratio);
  static std::shared_ptr<Connector> fromAnnotation(const persistence::Annotation& row, double ratio);

  AnnotationType type() const override { return AnnotationType::connector; }
  void populateMetadataFromJson(const Json& metadata) override;
  Json metadataToJson() const override;
  void updateAnnotation(const persistence::Annotation& row) override;
  ConfigurationGroups kindConfigurations() override;
  bool movesWhenDragged() const override { return false; }

  const std::vector<ConnectorRingRefencePoint>& connectorRingReferencePoints() const { return records_; }
  const std::vector<std::shared_ptr<ConnectorRing>>& connectorRings() const { return rings_; }
  // The connector keys nothing itself: its rings go back to their first keyframes.
  void restablishKeyframedPropertiesInitalState() override;
  std::optional<int> selectedRingIndex() const { return selected_; }
  std::uint32_t lineFillColor() const { return lineFillColor_; }
  std::uint32_t ringFillColor() const { return ringFillColor_; }
  std::uint32_t ringBorderColor() const { return ringBorderColor_; }
  double lineWidth() const { return lineWidth_; }
  LineFillType lineFillType() const { return lineFillType_; }
  double sizeRatio() const { return sizeRatio_; }
  const std::array<std::uint32_t, 3>& lineGradientColors() const { return lineGradient_; }
  void setLineFillColor(std::uint32_t c);
  void setRingsFillColor(std::uint32_t c);
  void setRingsBorderColor(std::uint32_t c);
  void setLineWidth(double w) { lineWidth_ = w; }
  void setLineFillType(LineFillType t) { lineFillType_ = t; }
  void updateConnectorRingsProperties(std::uint32_t borderColor, const std::vector<ConnectorRingMetadata>& rings,
                                      std::uint32_t fillColor);

  // The ends of a line between two centres, pulled in by the earlier ring's height; none when they are too close.
  static std::optional<std::pair<Vec2, Vec2>> shortenedPoints(Vec2 a, Vec2 b, double h);

  Flags temporaryRender(cairo_t* cr, const std::vector<Vec2>& points, double elapsed) override;
  std::optional<MultipleClickCreationAnnotationMenuData> creationMenuData() const override;
  bool finishesWithMenu() const override { return true; }

  void onLoad() override;
  void render(cairo_t* cr) override;
  bool containsLocalPoint(Vec2 p) const override;
  BoundingBox annotationBoundingBox() const override;
  Vec2 editMenuPosition() const override;
  void addControlHandles() override;
  void removeControlHandles() override;
  void deleteAnnotation() override;
  void onDragEnd(scene::DragEndEvent& event) override;
  void remapTimes(const std::function<double(double seconds, bool isEnd)>& f) override;
  void exitEditMode() override;

  // Rings.
  void onRingPositionUpdate(int i, const Keyframes& keyframes, Vec2 centre, Vec2 size, bool signal);
  void selectRing(int i);
  Vec2 ringAnchorOf(const ConnectorRing& ring) const { return position() + ring.centre(); }

  // Ring tracks.
  int droppableElementCount() const override { return static_cast<int>(records_.size()); }
  Vec2 elementAnchor(int i) const override { return position() + records_[static_cast<std::size_t>(i)].center; }
  void previewElementDrop(Vec2 scenePoint) override;
  void onElementDropped(int i, Vec2 scenePoint) override;
  void linkElementToTrack(int i, const TrackBoundingBoxKeyframes& track, const std::string& trackId) override;
  void unlinkElementFromTrack(int i) override;
  std::string trackOfElement(int i) const override;
  void relinkTrack(const TrackBoundingBoxKeyframes& track, const std::string& trackId) override;
  bool isAssociationEnabled() const override { return selected_.has_value(); }
  std::string getAssociatedTrackId() const override;
  bool linkSelectedToTrackData(const TrackBoundingBoxKeyframes& track) override;
  void setSelectedAssociatedTrackId(const std::string& trackId) override;
  // The ring stays where it is from `moment` on (its own position, not the connector's).
  void unlinkSelectedFromTrack(Vec2 position, double moment) override;
  std::vector<std::string> linkedTrackIds() const override { return associatedTrackIds(); }
  void linkRingToTrackData(int i, const TrackBoundingBoxKeyframes& track);
  void setRingAssociatedTrackId(int i, std::optional<std::string> id);

 private:
  void updatePropertiesRatio(double ratio) override;
  void renderConnector(cairo_t* cr) const;
  std::shared_ptr<ConnectorRing> makeRing(int i) const;
  // Replaces the ring components from index `from` on by new ones made from the records.
  void rebuildRingsFrom(std::size_t from);
  void resizeToCentres();
  void recomputeAssociatedTrackIds();
  void unlinkRing(int i, double moment);
  bool validIndex(int i) const { return i >= 0 && i < static_cast<int>(records_.size()); }

  std::vector<ConnectorRingRefencePoint> records_;
  std::vector<std::shared_ptr<ConnectorRing>> rings_;
  std::optional<int> selected_;
  std::uint32_t lineFillColor_ = 0xB3FF0000;
  std::uint32_t ringFillColor_ = 0xFF660000;
  std::uint32_t ringBorderColor_ = 0xFFFFFFFF;
  double lineWidth_ = 6;
  LineFillType lineFillType_ = LineFillType::solid;
  double sizeRatio_ = 1;
  std::array<std::uint32_t, 3> lineGradient_{0x00FF0000, 0xB3FF0000, 0x00FF0000};
  bool loaded_ = false;
};

}  // namespace veltra::match_analysis::game
