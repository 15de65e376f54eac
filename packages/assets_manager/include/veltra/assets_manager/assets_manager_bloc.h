#pragma once
// The state container behind the gallery, the chooser and the single-asset views: start-up from the service, the
// view settings, the selection and the list that follows the asset table.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/assets_manager/assets_service.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::assets_manager {

enum class AssetSelectionMode { single, multiple };
enum class ViewMode { list, grid };
enum class OrderBy { nameAsc, nameDesc, importDateAsc, importDateDesc };

struct Filters {
  std::optional<OrderBy> orderBy;
  std::optional<AssetType> type;
  std::optional<AssetState> status;
  std::optional<std::vector<std::string>> authors;
  bool operator==(const Filters&) const = default;
};

// A text for the user and when it was made: the same text raised twice is two messages.
struct Message {
  std::string message;
  core::DateTime timestamp{};
  bool operator==(const Message&) const = default;
};

struct AssetsInfoModel {
  std::vector<AssetType> assetsTypes;
  std::optional<std::vector<ImageExtensions>> imageExtensions;
  std::optional<std::vector<VideoExtensions>> videoExtensions;
  bool choosing = false;
  AssetSelectionMode selectionMode = AssetSelectionMode::multiple;
  bool autoSync = false;
  bool online = false;
  OwnersMap owners;

  // The owners are not compared: a refresh that only changes them is not a new state.
  friend bool operator==(const AssetsInfoModel& a, const AssetsInfoModel& b) {
    return a.assetsTypes == b.assetsTypes && a.imageExtensions == b.imageExtensions &&
           a.videoExtensions == b.videoExtensions && a.choosing == b.choosing && a.selectionMode == b.selectionMode &&
           a.autoSync == b.autoSync && a.online == b.online;
  }
  AssetsInfoModel copyWith(std::optional<bool> autoSync, std::optional<bool> online,
                           std::optional<OwnersMap> owners) const;
  AssetsInfoModel addOwner(const Owner& owner) const;
};

enum class AssetsManagerStateKind { initial, loading, gallery, importing, choosing, error };

// One state of the container; which fields take part in equality, and which a copy keeps, depends on its kind.
struct AssetsManagerState {
  AssetsManagerStateKind kind = AssetsManagerStateKind::initial;
  AssetsInfoModel assetsInfoModel;
  std::vector<Asset> assetsList;
  std::vector<Tsid> chosenAssets;
  std::optional<std::vector<AssetsImport>> assetsImport;
  std::optional<Message> message;
  std::string searchText;
  ViewMode viewMode = ViewMode::grid;
  // The initial, loading, gallery and importing states.
  std::optional<Filters> filter;
  // The loading state: no fraction when none is known.
  std::optional<double> progress;
  std::optional<Tsid> loadingAssetId;
  // The error state.
  std::string errorMessage;
  std::string error;
  std::string stackTrace;

  std::vector<Asset> localAssets() const;
  // The state's own filter; none for the chooser and the error state.
  std::optional<Filters> filterOfState() const;
  const char* typeName() const;
  friend bool operator==(const AssetsManagerState& a, const AssetsManagerState& b);

  struct Changes {
    std::optional<core::Wrapped<std::vector<AssetsImport>>> assetsImport;
    std::optional<AssetsInfoModel> assetsInfoModel;
    std::optional<std::vector<Asset>> assetsList;
    std::optional<std::vector<Tsid>> chosenAssets;
    std::optional<core::Wrapped<Filters>> filter;
    std::optional<Message> message;
    std::optional<std::string> searchText;
    std::optional<ViewMode> viewMode;
    std::optional<double> progress;
    std::optional<Tsid> loadingAssetId;
  };
  // A copy of a loading, gallery, importing or choosing state by that kind's rules: a gallery, importing or
  // choosing copy loses a message not given, a loading copy its progress and asset; an importing copy keeps its
  // import entries, a loading copy its selection and entries, and a chooser never takes a filter or a message.
  AssetsManagerState copy(const Changes& changes) const;

  static AssetsManagerState initial(AssetsInfoModel info, std::vector<Tsid> chosen);
  static AssetsManagerState gallery(AssetsInfoModel info, std::vector<Asset> assets, std::vector<Tsid> chosen,
                                    std::optional<Filters> filter, std::string searchText, ViewMode viewMode);
  static AssetsManagerState choosing(AssetsInfoModel info, std::vector<Asset> assets, std::vector<Tsid> chosen);
  static AssetsManagerState failed(AssetsInfoModel info, std::string errorMessage, std::string error,
                                   std::string stackTrace);
};

struct AssetsManagerEvents {
  virtual ~AssetsManagerEvents() = default;
};
struct AssetsManagerInitializer : AssetsManagerEvents {};
struct AssetIndividualInitializer : AssetsManagerEvents {};
struct AddOrRemoveReferenceToChosenAssets : AssetsManagerEvents {
  AddOrRemoveReferenceToChosenAssets(Tsid id, std::optional<bool> selected) : assetId(id), isSelected(selected) {}
  Tsid assetId;
  std::optional<bool> isSelected;  // none: toggle
};
struct EmptySelection : AssetsManagerEvents {};
struct SelectAll : AssetsManagerEvents {
  explicit SelectAll(std::vector<Tsid> ids) : assetIds(std::move(ids)) {}
  std::vector<Tsid> assetIds;
};
struct ChangeFilter : AssetsManagerEvents {
  std::optional<core::Wrapped<AssetType>> type;
  std::optional<core::Wrapped<OrderBy>> orderBy;
  std::optional<core::Wrapped<AssetState>> status;
  std::optional<core::Wrapped<std::vector<std::string>>> authors;
};
struct UpdateUI : AssetsManagerEvents {};
struct RetryInitialization : AssetsManagerEvents {
  explicit RetryInitialization(bool fromImage) : fromErrorImage(fromImage) {}
  bool fromErrorImage = false;
};
struct UpdateSearchText : AssetsManagerEvents {
  explicit UpdateSearchText(std::string text) : searchText(std::move(text)) {}
  std::string searchText;
};
struct UpdateViewMode : AssetsManagerEvents {
  explicit UpdateViewMode(ViewMode mode) : viewMode(mode) {}
  ViewMode viewMode;
};

// The operations: each starts the service's work and hears of it on the service's streams.
struct ImportFiles : AssetsManagerEvents {
  explicit ImportFiles(std::optional<std::vector<PickedFile>> picked = std::nullopt) : files(std::move(picked)) {}
  std::optional<std::vector<PickedFile>> files;  // none: the picker opens
};
struct CloseImport : AssetsManagerEvents {};
struct ChangeAssetName : AssetsManagerEvents {
  ChangeAssetName(Tsid id, std::string newName) : assetId(id), name(std::move(newName)) {}
  Tsid assetId;
  std::string name;
};
struct UploadAssets : AssetsManagerEvents {
  explicit UploadAssets(std::vector<Asset> list) : assets(std::move(list)) {}
  std::vector<Asset> assets;
};
struct DownloadAssets : AssetsManagerEvents {
  DownloadAssets(std::optional<std::vector<Tsid>> coordinates, std::optional<std::vector<Tsid>> ids)
      : coordinateIds(std::move(coordinates)), assetIds(std::move(ids)) {}
  std::optional<std::vector<Tsid>> coordinateIds;
  std::optional<std::vector<Tsid>> assetIds;
};
struct SyncAssets : AssetsManagerEvents {};
struct RemoveAssetFromDevice : AssetsManagerEvents {
  RemoveAssetFromDevice(Asset a, core::Locale l) : asset(std::move(a)), locale(std::move(l)) {}
  Asset asset;
  core::Locale locale;
};
struct DeleteAssets : AssetsManagerEvents {
  DeleteAssets(std::vector<Asset> list, core::Locale l) : assets(std::move(list)), locale(std::move(l)) {}
  std::vector<Asset> assets;
  core::Locale locale;
};
struct ChangeSyncMode : AssetsManagerEvents {
  explicit ChangeSyncMode(bool on) : autoSync(on) {}
  bool autoSync;
};
// The stream events, each sent once by the container's creator.
struct LoadingProgress : AssetsManagerEvents {};
struct ShowProgress : AssetsManagerEvents {};
struct ChangeOnlineStatus : AssetsManagerEvents {};
struct ImportProgress : AssetsManagerEvents {};

class AssetsManagerBloc : public platform::bloc::Bloc<AssetsManagerEvents, AssetsManagerState> {
 public:
  struct Options {
    std::optional<Tsid> coordinateId;
    std::vector<AssetType> assetsTypes{AssetType::video, AssetType::image};
    bool choosing = false;
    std::optional<std::vector<ImageExtensions>> imageExtensions;
    std::optional<std::vector<Tsid>> preselected;  // coordinate identifiers
    AssetSelectionMode selectionMode = AssetSelectionMode::multiple;
    std::optional<std::vector<VideoExtensions>> videoExtensions;
    core::Locale locale{"en", "GB"};
    // The file picker for an import without files, limited to these extensions; none when cancelled.
    std::function<Future<std::optional<std::vector<PickedFile>>>(std::vector<std::string>)> pickFiles;
  };
  AssetsManagerBloc(Options options, std::shared_ptr<AssetsManagerServicePrivate> service);
  ~AssetsManagerBloc() override;

  // Ends the service's listener of this container, then the container.
  platform::async::Future<void> close() override;

  const Options& options() const { return options_; }

 private:
  using Emitter = platform::bloc::Emitter<AssetsManagerState>;
  platform::async::Future<void> start(bool single, Emitter& emit);
  void failStart(const char* what, std::exception_ptr error, Emitter& emit);
  bool warnUnless(std::initializer_list<AssetsManagerStateKind> kinds, const char* text);
  void registerOperations();
  bool portuguese(const core::Locale& locale) const;
  std::shared_ptr<const AssetsManagerLocalizations> texts() const;
  Message message(std::string text) const;
  // A gallery state with the current filter, model, list and selection, and the given message.
  AssetsManagerState notice(std::optional<Message> message, bool keepImports = false) const;
  // A loading state for the first asset to transfer.
  AssetsManagerState loadingStart(Tsid first) const;
  // In the gallery, importing or loading state, a copy with the list and message given.
  void emitStateWithUpdate(Emitter& emit, std::optional<std::vector<Asset>> list, std::optional<Message> message);
  template <class T>
  platform::async::Future<void> follow(std::shared_ptr<platform::bloc::UpdatesUntilClosed> slot,
                                       platform::async::Stream<T> stream, std::function<void(T)> onValue);

  // The summary after a deletion: the failed names by error kind and the number of failures.
  platform::async::Future<Message> deleteMessages(std::vector<Asset> requested,
                                                  std::map<AssetsManagerErrorType, std::vector<std::string>> failed,
                                                  std::int64_t failures, core::Locale locale);
  // Why an asset that other artifacts refer to cannot be deleted, naming them when they are known.
  platform::async::Future<Message> inUseMessage(Asset asset);

  Options options_;
  std::shared_ptr<AssetsManagerServicePrivate> service_;
  std::shared_ptr<platform::bloc::UpdatesUntilClosed> updates_ = std::make_shared<platform::bloc::UpdatesUntilClosed>();
  std::shared_ptr<platform::bloc::UpdatesUntilClosed> loadingUpdates_ =
      std::make_shared<platform::bloc::UpdatesUntilClosed>();
  std::shared_ptr<platform::bloc::UpdatesUntilClosed> stopUpdates_ = std::make_shared<platform::bloc::UpdatesUntilClosed>();
  std::shared_ptr<platform::bloc::UpdatesUntilClosed> onlineUpdates_ =
      std::make_shared<platform::bloc::UpdatesUntilClosed>();
  std::shared_ptr<platform::bloc::UpdatesUntilClosed> importUpdates_ =
      std::make_shared<platform::bloc::UpdatesUntilClosed>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Which start-up ran last: a retry repeats it.
  bool singleStart_ = false;
  platform::logging::Logger logger_{"Assets Manager Bloc"};
};

}  // namespace veltra::assets_manager
