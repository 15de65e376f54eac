#pragma once
// Plays a presentation save where another module embeds it (a document element, a cell's preview): the save read by
// its coordinate, its cuts made playable in timeline order, its thumbnail, and the host's description setting, which
// each toggle hands back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presentation/models/playable_annotated.h"
#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/presentation_column.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::presentation {

class PresentationSavePlayerBlocModel {
 public:
  PresentationSavePlayerBlocModel(Tsid presentationSaveId, PresentationSaveDto presentationSave,
                                  std::vector<PlayableAnnotatedPtr> cuts,
                                  std::optional<PresentationDynamicColumnMetadata> metadata,
                                  std::optional<std::vector<std::uint8_t>> thumbnail);

  Tsid presentationSaveId() const { return presentationSaveId_; }
  const PresentationSaveDto& presentationSave() const { return presentationSave_; }
  // Always in ascending timeline order.
  const std::vector<PlayableAnnotatedPtr>& presentationSaveVideoCuts() const { return cuts_; }
  const std::optional<PresentationDynamicColumnMetadata>& metadata() const { return metadata_; }
  const std::optional<std::vector<std::uint8_t>>& thumbnail() const { return thumbnail_; }
  bool descriptionVisible() const { return metadata_ && metadata_->showDescription; }

  PresentationSavePlayerBlocModel copyWith(std::optional<PresentationDynamicColumnMetadata> metadata) const;
  // A host that gave no setting had the description hidden: the first toggle shows it.
  PresentationSavePlayerBlocModel toggleDescriptionVisibility() const;

  friend bool operator==(const PresentationSavePlayerBlocModel& a, const PresentationSavePlayerBlocModel& b);

 private:
  Tsid presentationSaveId_;
  PresentationSaveDto presentationSave_;
  std::vector<PlayableAnnotatedPtr> cuts_;
  std::optional<PresentationDynamicColumnMetadata> metadata_;
  std::optional<std::vector<std::uint8_t>> thumbnail_;
};

enum class PresentationSavePlayerStage { initial, loading, loaded, dynamicColumnMetadataChanged, unableToLoad };

struct PresentationSavePlayerState {
  PresentationSavePlayerStage stage = PresentationSavePlayerStage::initial;
  std::optional<PresentationSavePlayerBlocModel> model;
  // Loaded, or loaded and toggled since.
  bool isLoaded() const {
    return stage == PresentationSavePlayerStage::loaded || stage == PresentationSavePlayerStage::dynamicColumnMetadataChanged;
  }
  bool descriptionVisible() const { return isLoaded() && model && model->descriptionVisible(); }
  friend bool operator==(const PresentationSavePlayerState&, const PresentationSavePlayerState&) = default;
};

struct PresentationSavePlayerEvent {
  virtual ~PresentationSavePlayerEvent() = default;
};
struct LoadPresentationSave : PresentationSavePlayerEvent {
  Tsid presentationSaveCoordinateId;
  std::optional<PresentationDynamicColumnMetadata> metadata;
};
struct ToggleDescriptionVisibility : PresentationSavePlayerEvent {};

class PresentationSavePlayerBloc final
    : public platform::bloc::Bloc<PresentationSavePlayerEvent, PresentationSavePlayerState>,
      public std::enable_shared_from_this<PresentationSavePlayerBloc> {
 public:
  using Emitter = platform::bloc::Emitter<PresentationSavePlayerState>;
  using LocateAsset = std::function<Future<std::optional<AssetLocation>>(Tsid coordinateId)>;
  static constexpr std::chrono::seconds kAssetLocationWait{3};

  static std::shared_ptr<PresentationSavePlayerBloc> create(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                            LocateAsset locate = {});

  template <class E>
  void send(E event) {
    if (!isClosed()) {
      add(eventPointer<PresentationSavePlayerEvent>(std::move(event)));
    }
  }

 private:
  PresentationSavePlayerBloc(std::shared_ptr<MatchAnalysisServicePrivate> service, LocateAsset locate);

  Future<void> load(LoadPresentationSave event, Emitter emit);
  Future<std::optional<PresentationSavePlayerBlocModel>> read(LoadPresentationSave event);
  Future<PlayableAnnotatedPtr> playableCut(PresentationSaveVideoCutDto cut);
  Future<std::optional<AssetLocation>> loadAssetLocation(Tsid coordinateId);
  Future<bool> mayRead(Tsid coordinateId, PresentationSaveDto save);

  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  LocateAsset locate_;
  platform::logging::Logger logger_{"PresentationSavePlayerBloc"};
};

}  // namespace veltra::match_analysis::presentation
