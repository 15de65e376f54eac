#pragma once
// The base of every annotation drawn over a cut: identity, time span, state, draw rank, track links, the row it
// comes from and goes back to, the effects that show it on its span and follow its keyframes, edit mode with its
// handles and menu, movement by dragging, the mask flag, and the debounced report of changed metadata.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "annotate_video_cut/game/helpers/keyframed_properties.h"
#include "veltra/match_analysis/models.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/scene/component.h"
#include "veltra/platform/scene/events.h"

namespace veltra::match_analysis::game {

using platform::tsid::Tsid;
using persistence::AnnotationType;
using Duration = std::chrono::microseconds;

class AnalysisGame;

enum class AnnotationState { idle, editing, recording };
std::string annotationStateName(AnnotationState state);  // "AnnotationState.idle"

// Components that the chroma-key compositor draws above the mask (the control handles and frames).
class UnaffectedMaskControl {
 public:
  virtual ~UnaffectedMaskControl() = default;
};

// Components other than annotations that answer whether the chroma-key mask covers them.
class MaskOccludable {
 public:
  virtual ~MaskOccludable() = default;
  virtual bool isOccludedByMask() const = 0;
};

// What the game's playback drives: annotations and the components nested in them that own effects of their own.
using PlaybackComponent = scene::TimeDriven;

class GameAnnotation : public scene::PositionComponent,
                       public scene::TapCallbacks,
                       public scene::DragCallbacks,
                       public PlaybackComponent {
 public:
  static constexpr int kDraggedPriority = 999;
  static constexpr auto kMetadataDebounce = std::chrono::milliseconds(500);

  GameAnnotation(Tsid id, std::string name, double startAt, double endAt);
  ~GameAnnotation() override;

  // The drawn annotation of a stored row; a kind's metadata that cannot be read fails here.
  static std::shared_ptr<GameAnnotation> fromAnnotation(const persistence::Annotation& row, double ratio);
  // `texts`: the match-analysis texts in force, for defaults shown in words (English when none).
  static std::shared_ptr<GameAnnotation> initFromType(Tsid id, AnnotationType type, Duration start, Duration end,
                                                      std::string name, double ratio,
                                                      const MatchAnalysisLocalizations* texts = nullptr);
  persistence::Annotation toAnnotation(Tsid videoCutId, std::int64_t timelineOrder) const;

  virtual AnnotationType type() const = 0;
  Tsid id() const { return id_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  double startAt() const { return startAt_; }
  double endAt() const { return endAt_; }
  double visibilityDuration() const { return endAt_ - startAt_; }
  AnnotationState state() const { return state_; }
  void setState(AnnotationState state);
  int drawRank() const { return drawRank_; }
  void setDrawRank(int rank);
  std::optional<Tsid> playerId;
  const std::vector<std::string>& associatedTrackIds() const { return associatedTrackIds_; }

  // Metadata: the kind's keys, then the base keys.
  virtual void populateMetadataFromJson(const Json& /*metadata*/) {}
  virtual Json metadataToJson() const { return Json::object(); }
  Json metadataToJsonMap() const;
  // Never fails: base keys that cannot be read clear the track links with a warning.
  void populateBaseMetadataFromJson(const Json& metadata, const std::string& loggerName);
  virtual void updateAnnotation(const persistence::Annotation& row);

  // Reports the whole metadata 500 ms after the last call.
  void onMetadataChanged();
  bool hasPendingMetadataReport() const { return metadataTimer_.isActive(); }
  void dropPendingMetadataReport() { metadataTimer_.cancel(); }
  // Sends a pending report at once (the game is going away).
  void flushPendingMetadataReport();

  void updateAssociatedTrackIds(const std::vector<std::string>& ids);
  void setAnnotationTime(Duration start, Duration end, bool rebuild = true);
  void rebaseCreationMoment(Duration moment);
  virtual void remapTimes(const std::function<double(double seconds, bool isEnd)>& f);

  void setVisibility(bool visible) {
    if (isVisible() != visible) setVisible(visible);
  }
  bool canBeEdited() const;
  bool containsLocalPoint(Vec2 /*point*/) const override { return canBeEdited(); }

  // Playback.
  virtual std::vector<std::shared_ptr<scene::Effect>> effects();
  void pauseEffects() override { walkEffects(this, true); }
  void resumeEffects() override { walkEffects(this, false); }
  void rebuildEffects() final { (void)rebuildKeepingEffects(); }
  bool rebuildKeepingEffects() override;
  bool rewindForSeek() override;
  bool seeksByItsEffects() override;
  scene::TimeDriven* timeDriven() override { return this; }
  // The keyed place and size, in a fixed order: each setter puts its value on this annotation's own position or
  // size and does nothing else, as the effects built from them do (a seek leaves the restore to those effects).
  virtual KeyframedList keyframedProperties() { return {}; }
  virtual KeyframedList timeKeyedProperties() { return keyframedProperties(); }
  // Every keyed property back to its first keyframe (the state at cut time zero).
  virtual void restablishKeyframedPropertiesInitalState();

  // Edit mode (every kind but the pause).
  virtual bool hasEditMode() const { return true; }
  bool inEditMode() const { return state_ == AnnotationState::editing; }
  void startEditingMode();
  virtual void exitEditMode();
  void repositionControllHandles();
  virtual void addControlHandles() {}
  virtual void removeControlHandles() {}
  struct BoundingBox {
    Vec2 size;
    Vec2 topLeft;
  };
  virtual BoundingBox annotationBoundingBox() const { return {size(), position()}; }
  virtual Vec2 editMenuPosition() const;
  void updateMenuPosition();

  // The kind's styling groups; `configurationsOf` adds the chroma-key switch after them.
  virtual ConfigurationGroups kindConfigurations() { return {}; }

  // Mask occlusion.
  virtual bool isMaskOccludable() const { return true; }
  // The kind's answer while the flag was never set.
  virtual bool occludedByMaskByDefault() const { return true; }
  bool isOccludedByMask() const { return occludedByMask_.value_or(occludedByMaskByDefault()); }
  std::optional<bool> occludedByMaskFlag() const { return occludedByMask_; }
  void setOccludedByMask(bool occluded);

  // The edit menu's copy and delete.
  void duplicate();
  virtual void deleteAnnotation();

  AnalysisGame* analysisGame() const;
  std::string toString() const;

  // Input: a tap or a drag start enters edit mode; a drag moves the annotation.
  void onTapDown(scene::TapDownEvent& event) override;
  void onDragStart(scene::DragStartEvent& event) override;
  void onDragUpdate(scene::DragUpdateEvent& event) override;
  void onDragEnd(scene::DragEndEvent& event) override;
  // Whether dragging moves the annotation (the connector moves its rings instead).
  virtual bool movesWhenDragged() const { return true; }

  void onLoad() override;
  void onRemove() override;
  // The menu follows the annotation to its place on the resized canvas.
  void onGameResize(Vec2 canvasSize) override;

 protected:
  // The current cut time in seconds (0 without a game).
  double currentMoment() const;
  virtual void updatePropertiesRatio(double /*ratio*/) {}
  // Whether update() reads a keyframed property (a seek then restores them before it updates the annotation).
  virtual bool updateReadsKeyframedProperties() const { return false; }
  // True for a kind that overrides update(): a seek then calls it rather than setting the annotation from its
  // effects' rules alone.
  virtual bool hasOwnUpdates() const { return false; }
  platform::logging::Logger logger_{"GameAnnotation"};
  platform::logging::Logger editLogger_{"EditModeProvider"};

 private:
  static void walkEffects(Component* c, bool pause);
  // What the built effects were made from: the times' bits and the keyframes' versions (unique across
  // properties), so any change tells itself apart.
  struct EffectsKey {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::size_t count = 0;
    std::array<std::uint64_t, KeyframedList::kCapacity> versions{};
  };
  void noteEffectsKey(const KeyframedList& properties);
  bool effectsKeyMatches(const KeyframedList& properties) const;
  // The seek's rewind once the effects are known to be kept: restores what their states at t do not set.
  void restoreForSeek(const KeyframedList* listed);
  friend class AnalysisGame;
  void sendMetadataReport();

  Tsid id_;
  std::string name_;
  double startAt_;
  double endAt_;
  AnnotationState state_ = AnnotationState::idle;
  int drawRank_ = 0;
  std::optional<bool> occludedByMask_;
  std::vector<std::string> associatedTrackIds_;
  platform::async::Timer metadataTimer_;
  // What the built effects were made from: kept and rewound while it stays the same.
  EffectsKey effectsKey_;
  // The versions issued when the key was last found the same (none: to be compared in full): while no version
  // is issued and the times stay, it still is.
  std::uint64_t keyCheckedAt_ = ~std::uint64_t{0};
  bool hasEffects_ = false;
  // Bit i: keyframed property i has an effect among the built ones, which a seek's state at t sets it by.
  std::uint32_t setByEffects_ = 0;
  scene::ListenerId positionListener_ = 0;
  scene::ListenerId sizeListener_ = 0;
};

// The drawn annotations of stored rows, in order; pauses are left out, and a row that cannot be drawn is skipped
// with a warning that names it and the reason (the metadata class and key when its metadata is at fault).
std::vector<std::shared_ptr<GameAnnotation>> annotationsFromRows(const std::vector<persistence::Annotation>& rows,
                                                                 double ratio);

// A kind of annotation: how it is built from a row or for a new drawing. One entry per kind in one table.
struct AnnotationKind {
  AnnotationType type;
  std::function<std::shared_ptr<GameAnnotation>(const persistence::Annotation& row, double ratio)> fromAnnotation;
  std::function<std::shared_ptr<GameAnnotation>(std::string name, Tsid id, double start, double end, double ratio,
                                                 const MatchAnalysisLocalizations* texts)>
      init;
};
// None for a kind that is not drawn here.
const AnnotationKind* annotationKind(AnnotationType type);

}  // namespace veltra::match_analysis::game
