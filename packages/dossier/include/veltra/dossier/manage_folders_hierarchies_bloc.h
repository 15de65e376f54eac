#pragma once
// The folder-hierarchies editor's state: the divider whose folder tree is arranged, changed only through the
// dossier's private service. A refused or failed change leaves the divider as stored and sets a new error message,
// whose new time is what makes the editor rebuild its tree from the stored order.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/error_message.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/editor_texts.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::dossier {
// The divider with its folders replaced; the trees are built again from them.
DividerDto withFolders(const DividerDto& divider, std::vector<DividerFolderDto> folders);
}  // namespace veltra::dossier

namespace veltra::dossier::hierarchies {

struct ManageFoldersHierarchiesBlocModel {
  std::optional<DividerDto> divider;

  // Holds exactly the wrapped value, an empty one included; no argument keeps the divider.
  ManageFoldersHierarchiesBlocModel copyWith(std::optional<core::Wrapped<DividerDto>> divider = std::nullopt) const;
  ManageFoldersHierarchiesBlocModel updateDivider(DividerDto divider) const { return {std::move(divider)}; }
  // The hierarchy of the given root folder replaced by the given folders (the root and all below it).
  ManageFoldersHierarchiesBlocModel updateFolderHierarchy(const std::vector<DividerFolderDto>& hierarchy) const;
};

enum class ManageFoldersHierarchiesStateKind { initial, loading, loaded, failure };

struct ManageFoldersHierarchiesState {
  ManageFoldersHierarchiesStateKind kind = ManageFoldersHierarchiesStateKind::initial;
  std::optional<core::ErrorMessage> errorMessage;
  ManageFoldersHierarchiesBlocModel model;  // loaded only

  bool isLoaded() const { return kind == ManageFoldersHierarchiesStateKind::loaded; }
  // No message argument keeps the message; an empty one clears it.
  ManageFoldersHierarchiesState copyWith(std::optional<std::optional<core::ErrorMessage>> errorMessage,
                                         std::optional<ManageFoldersHierarchiesBlocModel> model = std::nullopt) const;
  const char* typeName() const;
};

struct ManageFoldersHierarchiesEvent {
  virtual ~ManageFoldersHierarchiesEvent() = default;
};
struct ManageFoldersHierarchiesInitializer : ManageFoldersHierarchiesEvent {
  explicit ManageFoldersHierarchiesInitializer(Tsid dividerId) : dividerId(dividerId) {}
  Tsid dividerId;
};
struct RefreshHierarchies : ManageFoldersHierarchiesEvent {};
// Follows other windows' and devices' changes of the divider until the container closes.
struct ActivateAutomaticUIUpdates : ManageFoldersHierarchiesEvent {
  explicit ActivateAutomaticUIUpdates(Tsid dividerId) : dividerId(dividerId) {}
  Tsid dividerId;
};
// While a folder sheet is open over the editor; resuming catches up with one refresh.
struct PauseAutomaticUIUpdates : ManageFoldersHierarchiesEvent {};
struct ResumeAutomaticUIUpdates : ManageFoldersHierarchiesEvent {};
struct ReorderedFolder : ManageFoldersHierarchiesEvent {
  ReorderedFolder(Tsid folderId, std::optional<Tsid> newParentFolderId, ReorderItemsInHierarchyActions action,
                  std::vector<Tsid> orderedFolderIds)
      : folderId(folderId), newParentFolderId(newParentFolderId), action(action),
        orderedFolderIds(std::move(orderedFolderIds)) {}
  Tsid folderId;
  std::optional<Tsid> newParentFolderId;
  ReorderItemsInHierarchyActions action;
  std::vector<Tsid> orderedFolderIds;
};
struct RemoveFolder : ManageFoldersHierarchiesEvent {
  explicit RemoveFolder(Tsid folderId) : folderId(folderId) {}
  Tsid folderId;
};

class ManageFoldersHierarchiesBloc final
    : public platform::bloc::Bloc<ManageFoldersHierarchiesEvent, ManageFoldersHierarchiesState> {
 public:
  explicit ManageFoldersHierarchiesBloc(std::shared_ptr<DossierServicePrivate> service);
  ~ManageFoldersHierarchiesBloc() override;

  platform::async::Future<void> close() override;
  const DossierEditorTexts& texts() const;

  struct Shared;

 private:
  // The feature's listeners are closed first, then the container.
  void stopUpdates();
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::dossier::hierarchies
