#pragma once
// The scene over one cut: a world in video pixels, the selection, the running creation, the edit menu and text
// field over the view, and the eight callbacks through which the scene reports to its host.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"
#include "annotate_video_cut/game/helpers/track_association.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/scene/game.h"

namespace veltra::match_analysis::game {

class AnalysisGame;
class InputCreationHandlerAnnotation;

enum class AnalysisGameState { playing, addingComponent, viewOnly };

class AnalysisWorld : public scene::World {
 public:
  explicit AnalysisWorld(AnalysisGame& game) : game_(game) {}
  AnalysisGame& game() const { return game_; }

  void renderFromCamera(cairo_t* cr) override;
  void renderAll(cairo_t* cr);
  // The two layers of the chroma-key compositor: annotations under the mask, and the rest with every handle.
  void renderTreeAffectedMaskAnnotations(cairo_t* cr);
  void renderTreeUnaffectedMaskAnnotations(cairo_t* cr);
  bool isOccludedByMask(const Component& component) const;

 private:
  void renderComponentExcludingControls(cairo_t* cr, Component& c);
  void renderControlsOnly(cairo_t* cr, Component& c);
  AnalysisGame& game_;
};

struct AnalysisGameCallbacks {
  // Out of line: eight callables, copied wherever a game is made.
  AnalysisGameCallbacks();
  AnalysisGameCallbacks(const AnalysisGameCallbacks&);
  AnalysisGameCallbacks(AnalysisGameCallbacks&&) noexcept;
  AnalysisGameCallbacks& operator=(const AnalysisGameCallbacks&);
  AnalysisGameCallbacks& operator=(AnalysisGameCallbacks&&) noexcept;
  ~AnalysisGameCallbacks();

  std::function<Duration()> getPosition;
  std::function<void(std::shared_ptr<GameAnnotation>)> onAnnotationAdded;
  std::function<void(Tsid annotationId, const Json& updatedMetadata)> onMetadataChange;
  std::function<void(Tsid annotationId, std::optional<std::string> trackId, std::optional<int> elementIndex)>
      onTrackAssociationChanged;
  std::function<void(std::shared_ptr<GameAnnotation>)> onDelete;
  std::function<void(std::shared_ptr<GameAnnotation>)> onDuplicate;
  std::function<void(Tsid)> onSelect;
  std::function<void(Tsid)> onDeselect;
};

// Where an overlay stands in view pixels and whether it shows yet (it is laid out invisibly first, to be measured).
struct OverlayPlacement {
  Vec2 position;
  bool visible = false;
};

struct OverlayTextFormFieldSettings {
  double fontSize = 0;
  std::string fontFamily;
  std::uint32_t colour = 0xffffffff;
  Vec2 size;
  int textAlign = 0;
  std::string text;
  Vec2 scale{1, 1};
};

// Alignment of an overlay on its anchor: -1 left/top, 0 centre, 1 right/bottom.
struct OverlayAlignment {
  double x = 0, y = -1;
  static constexpr OverlayAlignment topCenter() { return {0, -1}; }
  static constexpr OverlayAlignment topLeft() { return {-1, -1}; }
};

// Where an overlay of `size` goes in a view of `viewport`: beside the annotation's box when there is one, else on
// its anchor, kept inside the view.
Vec2 safeWidgetPosition(Vec2 anchor, Vec2 size, OverlayAlignment alignment, Vec2 viewport,
                        std::optional<Vec2> boxTopLeft = std::nullopt, std::optional<Vec2> boxSize = std::nullopt);

class AnalysisGame : public scene::Game {
 public:
  static constexpr Vec2 annotationSizeOriginalResoltion{1920, 1080};
  static constexpr Vec2 defaultCameraResolution{1920, 1080};
  static constexpr const char* kMenuOverlay = "AnnotationMenu";
  static constexpr const char* kTextFieldOverlay = "TextField";
  static constexpr int kOverlayPriority = 1000;
  static constexpr int kCreationPriority = 100000;

  AnalysisGame(Vec2 cameraResolution, AnalysisGameCallbacks callbacks);
  ~AnalysisGame() override;

  static double annotationsSizeRatio(Vec2 resolution);
  double annotationsRatio() const { return ratio_; }
  Vec2 cameraResolution() const { return camera().resolution(); }
  void changeCameraResolution(Vec2 resolution);
  Vec2 translatePointToCameraResolution(Vec2 point) const;
  // The host's view in video pixels and back.
  Vec2 viewToVideo(Vec2 point) const;
  Vec2 videoToView(Vec2 point) const;

  AnalysisGameState state() const { return state_; }
  void play();
  void viewOnly();
  double animationPosition() const;
  const AnalysisGameCallbacks& callbacks() const { return callbacks_; }
  AnalysisWorld& analysisWorld() const;
  // The loop the game was made on (timers of its annotations run there); null when there was none.
  platform::async::Loop* loop() const { return loop_.get(); }

  // Change notification.
  using ListenerId = std::uint64_t;
  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);
  void notifyListeners();
  // Runs after the next frame has been drawn (after render()).
  void addPostFrameCallback(std::function<void()> callback);

  // Management.
  platform::async::Future<void> addAnnotation(std::shared_ptr<GameAnnotation> annotation);
  void addAnnotations(const std::vector<std::shared_ptr<GameAnnotation>>& annotations);
  void removeAnnotationById(Tsid id);
  void removeAnnotationsByIds(const std::vector<Tsid>& ids);
  void removeAllAnnotations();
  template <class T = GameAnnotation>
  T* getAnnotationById(Tsid id) const {
    for (auto& c : world().children()) {
      if (auto* a = dynamic_cast<T*>(c.get()); a && a->id() == id) return a;
    }
    return nullptr;
  }
  template <class T = GameAnnotation>
  std::vector<T*> getAllAnnotationWhereType() const {
    return world().childrenOfType<T>();
  }
  bool containsAnnotationWithId(Tsid id) const { return getAnnotationById(id) != nullptr; }
  std::vector<GameAnnotation*> selectedAnnotations() const;
  std::vector<GameAnnotation*> getSelectedAnnotations() const;
  void selectAnnotationById(Tsid id);
  void deselectAllAnnotations();
  bool deselectAnnotationById(Tsid id);
  void duplicateAnnotation(GameAnnotation& annotation);
  void deleteAnnotation(GameAnnotation& annotation);
  const std::map<Tsid, int>& drawRanks() const { return drawRanks_; }
  void applyDrawRanks(std::map<Tsid, int> ranks);

  // Creation.
  void startAnnotationCreation(std::shared_ptr<GameAnnotation> annotation);
  void finishAnnotationCreation(std::shared_ptr<GameAnnotation> annotation);
  void exitAnnotationCreation();
  std::optional<AnnotationType> annotationBeingAddedType() const;
  bool armedToolLeavesDragsToAnnotations() const;
  void renderAnnotationBeingAdded(cairo_t* cr);
  InputCreationHandlerAnnotation* creationInput() const { return creationInput_.get(); }
  std::optional<std::string> pendingTrackId;
  std::vector<std::optional<std::string>> pendingElementTrackIds;

  // Tracking and mask.
  TrackAssociationSurface& trackAssociation() const;
  void addComponentToWorld(std::shared_ptr<scene::Component> overlay);
  bool hasMask() const { return hasMask_; }
  void setHasMask(bool hasMask);
  bool drawsWorldInLayers = false;

  // The edit menu and the text field.
  void showAnnotationMenu(Vec2 boxSize, Vec2 boxTopLeft, std::function<void()> onDone, Vec2 menuPosition,
                          std::function<void()> onCopy = {}, std::function<void()> onDelete = {});
  void updateAnnotationMenuPositon(Vec2 menuPosition, Vec2 boxSize, Vec2 boxTopLeft);
  void hideAnnotationMenu();
  void showTextField(std::function<void(const std::string&)> onChanged,
                     std::function<void(const std::string&)> onSubmitted, Vec2 canvasPosition,
                     std::optional<OverlayTextFormFieldSettings> settings = std::nullopt,
                     OverlayAlignment alignment = OverlayAlignment::topCenter());
  void hideTextField();
  const std::optional<OverlayPlacement>& menuPlacement() const { return menuPlacement_; }
  const std::optional<OverlayPlacement>& textFieldPlacement() const { return textFieldPlacement_; }
  const std::optional<OverlayTextFormFieldSettings>& textFieldSettings() const { return textSettings_; }
  // The menu's three actions (none when absent); pressing one hides the menu afterwards.
  bool hasMenuAction(int which) const;  // 0 done, 1 copy, 2 delete
  void pressMenuAction(int which);
  void textChanged(const std::string& text);
  void textSubmitted(const std::string& text);
  // The host measures its overlays; without a measure they stay invisible.
  std::function<std::optional<Vec2>(const std::string& overlay)> measureOverlay;
  std::function<void()> onPlacementChanged;
  // Called when showTextField finds the field already shown: the host gives it the new settings' text and look.
  std::function<void()> onTextFieldRenewed;
  // How work after a frame is run: by the host's loop once the frame is drawn; at the end of render() without one.
  std::function<void(std::function<void()>)> postFrameRunner;

  void render(cairo_t* cr) override;

 protected:
  void onLoad() override;
  void onTapDown(scene::TapDownEvent& event) override;

 private:
  void changeState(AnalysisGameState state);
  void applyDrawRankTo(GameAnnotation& annotation) const;
  std::vector<std::optional<std::string>> tracksUnderPartsOf(GameAnnotation& target);
  void placementChanged();

  AnalysisGameCallbacks callbacks_;
  platform::async::LoopRef loop_;
  AnalysisGameState state_ = AnalysisGameState::playing;
  double ratio_ = 1;
  std::map<Tsid, int> drawRanks_;
  std::vector<std::pair<Tsid, std::shared_ptr<GameAnnotation>>> selected_;
  std::shared_ptr<InputCreationHandlerAnnotation> creationInput_;
  bool hasMask_ = false;
  std::map<ListenerId, std::function<void()>> listeners_;
  ListenerId nextListener_ = 1;
  std::vector<std::function<void()>> postFrame_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::optional<OverlayPlacement> menuPlacement_;
  std::optional<OverlayPlacement> textFieldPlacement_;
  std::optional<Vec2> menuSize_;
  std::function<void()> onMenuDone_, onCopy_, onDelete_;
  std::function<void(const std::string&)> onTextChanged_, onTextSubmitted_;
  std::optional<OverlayTextFormFieldSettings> textSettings_;
  std::uint64_t menuGeneration_ = 0;
  std::uint64_t textGeneration_ = 0;
  platform::logging::Logger menuLogger_{"OverlayAnnotationMenuProvider"};
};

// Seeks and plays the annotations' time from the cut's clock.
class GamePlayback {
 public:
  explicit GamePlayback(AnalysisGame& game) : game_(game) {}
  void seekTo(Duration position, bool keepPaused = true, bool keepEnginePaused = false);
  void resume();
  void changeAnnotationsState();

 private:
  AnalysisGame& game_;
};

}  // namespace veltra::match_analysis::game
