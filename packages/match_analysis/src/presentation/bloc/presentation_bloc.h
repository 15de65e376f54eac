#pragma once
// A project's one presentation while it is open: its record, its entries as playable cuts held in play order, and
// the events that read, extend, shorten and reorder it (sparse timeline orders) and store the playback position.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presentation/controller/multiple_playable_annotated_controller.h"
#include "veltra/match_analysis/event_pointer.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/bloc/bloc.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::presentation {

class PresentationBlocModel {
 public:
  explicit PresentationBlocModel(Tsid projectId, std::optional<PresentationDto> presentation = std::nullopt,
                                 std::vector<PlayableAnnotatedPtr> cuts = {});

  Tsid projectId() const { return projectId_; }
  const std::optional<PresentationDto>& presentation() const { return presentation_; }
  // Always in play order; every reader goes through it.
  const std::vector<PlayableAnnotatedPtr>& presentatitonVideoCuts() const { return cuts_; }

  PresentationBlocModel copyWith(std::optional<std::optional<PresentationDto>> presentation,
                                 std::optional<std::vector<PlayableAnnotatedPtr>> cuts = std::nullopt) const;
  PresentationBlocModel addPresentationVideoCuts(const std::vector<PlayableAnnotatedPtr>& cuts) const;
  PresentationBlocModel removePresentationVideoCut(const PlayableAnnotatedPtr& cut) const;

  friend bool operator==(const PresentationBlocModel& a, const PresentationBlocModel& b);

 private:
  static std::vector<PlayableAnnotatedPtr> sortByTimelineOrder(std::vector<PlayableAnnotatedPtr> cuts);

  Tsid projectId_;
  std::optional<PresentationDto> presentation_;
  std::vector<PlayableAnnotatedPtr> cuts_;
};

enum class PresentationStage {
  initial,
  loading,
  loadFailed,
  loaded,
  noVideoCutsSelected,
  savingPresentation,
  presentationSavedSuccessfully,
  presentationSavedError,
  confirmSaveOverwrite,
};

// What a save is asked to make: one aggregated save under `name`, or individual saves (of one cut when given).
struct SaveData {
  persistence::PresentationSaveType type = persistence::PresentationSaveType::aggregated;
  bool containsDescription = true;
  std::string name;
  std::optional<Tsid> videoCutId;
  friend bool operator==(const SaveData&, const SaveData&) = default;
};

struct PresentationState {
  PresentationStage stage = PresentationStage::initial;
  std::optional<PresentationBlocModel> model;
  // The project of a failed load, for the retry.
  std::optional<Tsid> projectId;
  // Outcomes of saves: when made (a serial keeps two outcomes in a row distinct), and the save waiting for a yes.
  std::optional<std::chrono::system_clock::time_point> timestamp;
  std::uint64_t outcome = 0;
  std::optional<SaveData> saveData;

  static PresentationState withModel(PresentationBlocModel model) {
    auto stage = model.presentatitonVideoCuts().empty() ? PresentationStage::noVideoCutsSelected
                                                       : PresentationStage::loaded;
    PresentationState s;
    s.stage = stage;
    s.model = std::move(model);
    return s;
  }
  friend bool operator==(const PresentationState&, const PresentationState&) = default;
};

struct PresentationEvent {
  virtual ~PresentationEvent() = default;
  virtual std::string text() const = 0;
};
using ControllerPtr = std::shared_ptr<MultiplePlayableAnnotatedController>;

struct LoadPresentation : PresentationEvent {
  Tsid projectId;
  std::optional<std::vector<PlayableVideoCutPtr>> videoCuts;
  std::string text() const override;
};
struct InitializePresentationWithProjectId : PresentationEvent {
  Tsid projectId;
  std::string text() const override { return "InitializePresentationWithProjectId(" + projectId.toString() + ")"; }
};
struct AddVideoCutsToPresentation : PresentationEvent {
  std::vector<PlayableVideoCutPtr> videoCuts;
  ControllerPtr controller;
  std::string text() const override;
};
// By entry, or every entry of a video cut.
struct RemoveVideoCutToPresentation : PresentationEvent {
  std::optional<Tsid> presentationVideoCutId;
  std::optional<Tsid> videoCutId;
  ControllerPtr controller;
  std::string text() const override;
};
struct ReorderPresentationVideoCuts : PresentationEvent {
  int oldIndex = 0;
  int newIndex = 0;
  ControllerPtr controller;
  std::string text() const override {
    return "ReorderPresentationVideoCuts(" + std::to_string(oldIndex) + ", " + std::to_string(newIndex) + ")";
  }
};
struct UpdatePresentationPosition : PresentationEvent {
  Duration position{0};
  std::string text() const override {
    return "UpdatePresentationPosition(" + std::to_string(position.count()) + ")";
  }
};

struct SaveAggregated : PresentationEvent {
  std::string name;
  bool containsDescription = true;
  std::string text() const override { return "SaveAggregated"; }
};
struct SaveIndividual : PresentationEvent {
  bool containsDescription = true;
  std::optional<Tsid> videoCutId;
  std::string text() const override { return "SaveIndividual"; }
};
struct SaveOverwriteConfirmation : PresentationEvent {
  SaveData saveData;
  std::string text() const override { return "SaveOverwriteConfirmation"; }
};

// A change made elsewhere: one changed row of the followed tables, or none when the whole database was replaced.
struct PresentationSyncEvent : PresentationEvent {
  std::optional<persistence::TableUpdateEventData> tableUpdate;
  ControllerPtr controller;
  std::string text() const override;
};

class PresentationBloc final : public platform::bloc::Bloc<PresentationEvent, PresentationState>,
                               public std::enable_shared_from_this<PresentationBloc> {
 public:
  using Emitter = platform::bloc::Emitter<PresentationState>;
  using LocateAsset = std::function<Future<std::optional<AssetLocation>>(Tsid coordinateId)>;
  // Where a cut's file is on this device, asked of the module's service while it lives.
  static LocateAsset serviceLocator(const std::shared_ptr<MatchAnalysisServicePrivate>& service);
  static constexpr std::chrono::seconds kAssetLocationWait{3};

  // With `projectId` the container only saves: it starts with the project and no record.
  static std::shared_ptr<PresentationBloc> create(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                  std::optional<Tsid> projectId = std::nullopt,
                                                  LocateAsset locate = {});

  // Events that arrive after close are dropped (views may send them after an await).
  template <class E>
  void send(E event) {
    if (!isClosed()) add(eventPointer<PresentationEvent>(std::move(event)));
  }

  // Entries left out of the last read because their cut could not be read.
  const std::vector<Tsid>& skippedEntries() const { return skippedEntries_; }

 private:
  PresentationBloc(std::shared_ptr<MatchAnalysisServicePrivate> service, LocateAsset locate);

  template <class Step>
  std::function<Future<void>()> whileAlive(Step step);
  Future<void> loadPresentation(LoadPresentation event, Emitter emit);
  // The record of the project (made when there is none) with its entries, the event's cuts added below them.
  Future<PresentationState> readPresentation(LoadPresentation event);
  void initializePresentationWithProjectId(const InitializePresentationWithProjectId& event, Emitter& emit);
  Future<void> addVideoCuts(AddVideoCutsToPresentation event, Emitter emit);
  Future<void> removeVideoCut(RemoveVideoCutToPresentation event, Emitter emit);
  Future<void> reorderVideoCuts(ReorderPresentationVideoCuts event, Emitter emit);
  Future<void> updatePresentationPosition(UpdatePresentationPosition event, Emitter emit);
  // Asks before replacing saves of the same kind unless `confirmed`.
  Future<void> save(SaveData data, bool confirmed, Emitter emit);
  void emitOutcome(Emitter& emit, PresentationStage stage, std::optional<SaveData> data = std::nullopt);

  // Changes made elsewhere (presentation_bloc_sync.cpp).
  Future<void> sync(PresentationSyncEvent event, Emitter emit);
  Future<void> syncEntries(persistence::TableUpdateAction action, ControllerPtr controller, Emitter emit);
  Future<void> syncVideoCuts(persistence::TableUpdateAction action, ControllerPtr controller, Emitter emit);
  Future<void> syncAnnotations(ControllerPtr controller, Emitter emit);
  Future<void> syncRecord(Emitter emit);
  Future<void> syncEverything(ControllerPtr controller, Emitter emit);
  // The cuts of every stored entry of the presentation, read afresh.
  Future<std::vector<PlayableAnnotatedPtr>> rereadCuts(Tsid presentationId);

  Future<std::vector<PlayableAnnotatedPtr>> getPlayablePresentationVideoCuts(std::vector<PresentationVideoCutDto> entries);
  // The entry's playable cut: its video's location and its annotations in drawing order, read at the same time.
  Future<PlayableAnnotatedPtr> getPlayablePresentationVideoCut(PresentationVideoCutDto entry, VideoCutDto cut);
  Future<PlayableVideoCutPtr> getPlayableVideoCut(VideoCutDto videoCut);
  Future<std::optional<AssetLocation>> loadAssetLocation(Tsid coordinateId);
  // The (video cut, order) pairs of cuts added below `existing`. Cuts already in the presentation (or sent twice)
  // are not added again: the store holds one entry per cut.
  std::vector<std::pair<Tsid, std::int64_t>> ordersBelow(const std::vector<std::int64_t>& existing,
                                                         const std::vector<Tsid>& present,
                                                         const std::vector<PlayableVideoCutPtr>& cuts);
  Future<std::vector<PresentationVideoCutDto>> insertBelow(Tsid presentationId, std::vector<std::int64_t> existing,
                                                           std::vector<Tsid> present,
                                                           std::vector<PlayableVideoCutPtr> cuts);

  std::shared_ptr<MatchAnalysisServicePrivate> service_;
  LocateAsset locate_;
  std::vector<Tsid> skippedEntries_;
  platform::async::FifoLock listLock_;
  std::uint64_t outcomes_ = 0;
  platform::logging::Logger logger_{"PresentationBloc"};
};

}  // namespace veltra::match_analysis::presentation
