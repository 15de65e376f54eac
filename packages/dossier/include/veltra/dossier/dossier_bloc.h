#pragma once
// The dossier page's state: every divider the user sees, the artifacts no divider holds, the search text and the
// tag filter. Changes go through the private service; synchronisation updates are folded into the model.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "veltra/core/shared/models/error_message.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::dossier {

struct DividerArtifactsFilters {
  std::vector<std::string> tagNames;
  friend bool operator==(const DividerArtifactsFilters&, const DividerArtifactsFilters&) = default;
};

struct DossierBlocModel {
  std::vector<DividerArtifactDto> notAssociatedArtifacts;
  // Each in insertion order; a divider's id appears once.
  std::vector<DividerDto> moduleDividers;
  std::vector<DividerDto> adhocDividers;
  std::optional<DividerArtifactsFilters> filters;
  std::string searchText;

  static DossierBlocModel fromDividersList(const std::vector<DividerDto>& dividers,
                                           std::optional<DividerArtifactsFilters> filters,
                                           std::vector<DividerArtifactDto> notAssociatedArtifacts,
                                           std::string searchText);
  // Module dividers, then ad-hoc ones.
  std::vector<DividerDto> allDividers() const;
  const DividerDto* find(Tsid dividerId) const;
  const DividerDto* findModule(Tsid dividerId) const;
  const DividerDto* findAdhoc(Tsid dividerId) const;
  // Given dividers replace both lists, sorted by kind.
  DossierBlocModel withDividers(const std::vector<DividerDto>& dividers) const;
  // Replaces the entry of the divider's kind; a divider the model does not hold is added.
  DossierBlocModel updateDivider(const DividerDto& divider) const;
  DossierBlocModel addDivider(const DividerDto& divider) const { return updateDivider(divider); }
  DossierBlocModel removeDivider(Tsid dividerId) const;

  friend bool operator==(const DossierBlocModel&, const DossierBlocModel&) = default;
};

enum class DossierStateKind { initial, loading, loaded };

struct DossierState {
  DossierStateKind kind = DossierStateKind::initial;
  std::optional<core::ErrorMessage> errorMessage;
  DossierBlocModel model;  // loaded only
  // Only divider shells are known yet.
  bool isLoadingDividerContents = false;

  static DossierState loading() { return DossierState{DossierStateKind::loading, std::nullopt, {}, false}; }
  static DossierState loaded(DossierBlocModel model, bool isLoadingDividerContents) {
    return DossierState{DossierStateKind::loaded, std::nullopt, std::move(model), isLoadingDividerContents};
  }
  bool isLoaded() const { return kind == DossierStateKind::loaded; }
  const char* typeName() const;
  // Whatever is not given stays; an error given as nullopt inside clears it.
  DossierState copyWith(std::optional<DossierBlocModel> model,
                        std::optional<std::optional<core::ErrorMessage>> errorMessage = std::nullopt) const {
    DossierState copy = *this;
    if (model) copy.model = std::move(*model);
    if (errorMessage) copy.errorMessage = std::move(*errorMessage);
    return copy;
  }
  friend bool operator==(const DossierState&, const DossierState&) = default;
};

// What a dragged artifact row carries.
struct DraggableArtifactModel {
  std::optional<Tsid> sourceDividerId;  // none for the dossier's own "Unorganized" section
  std::optional<Tsid> sourceFolderId;
  DividerArtifactDto artifact;
  bool fromModuleDivider = false;
  friend bool operator==(const DraggableArtifactModel&, const DraggableArtifactModel&) = default;
};

struct DossierEvent {
  virtual ~DossierEvent() = default;
};
struct DossierInitializer : DossierEvent {
  explicit DossierInitializer(bool onlyShells = false) : onlyShells(onlyShells) {}
  bool onlyShells;
};
struct ActivateAutomaticUIUpdates : DossierEvent {
  explicit ActivateAutomaticUIUpdates(bool lightweight = false) : lightweight(lightweight) {}
  bool lightweight;
};
struct CreateDivider : DossierEvent {
  explicit CreateDivider(std::string name) : name(std::move(name)) {}
  std::string name;
};
struct EditDivider : DossierEvent {
  EditDivider(Tsid dividerId, std::string name, std::optional<bool> forceName = std::nullopt)
      : dividerId(dividerId), name(std::move(name)), forceName(forceName) {}
  Tsid dividerId;
  std::string name;
  std::optional<bool> forceName;
};
struct DeleteDivider : DossierEvent {
  explicit DeleteDivider(Tsid dividerId) : dividerId(dividerId) {}
  Tsid dividerId;
};
struct ChangeSearchText : DossierEvent {
  explicit ChangeSearchText(std::string text) : text(std::move(text)) {}
  std::string text;
};
struct ChangeFilter : DossierEvent {
  explicit ChangeFilter(std::optional<std::vector<std::string>> tagNames) : tagNames(std::move(tagNames)) {}
  std::optional<std::vector<std::string>> tagNames;
};
struct RefreshDividers : DossierEvent {
  explicit RefreshDividers(std::optional<Tsid> dividerId = std::nullopt) : dividerId(dividerId) {}
  std::optional<Tsid> dividerId;
};
struct ReorderArtifact : DossierEvent {
  ReorderArtifact(Tsid dividerId, std::optional<Tsid> folderId, DraggableArtifactModel dragged,
                  ReorderItemsInHierarchyActions action)
      : dividerId(dividerId), folderId(folderId), dragged(std::move(dragged)), action(action) {}
  Tsid dividerId;
  std::optional<Tsid> folderId;
  DraggableArtifactModel dragged;
  ReorderItemsInHierarchyActions action;
};
struct RemoveArtifact : DossierEvent {
  RemoveArtifact(Tsid artifactCoordinateId, std::optional<Tsid> dividerId, std::optional<Tsid> folderId)
      : artifactCoordinateId(artifactCoordinateId), dividerId(dividerId), folderId(folderId) {}
  Tsid artifactCoordinateId;
  std::optional<Tsid> dividerId;
  std::optional<Tsid> folderId;
};

class DossierBloc final
    : public platform::bloc::Hydrated<platform::bloc::Bloc<DossierEvent, DossierState>, DossierState> {
 public:
  DossierBloc(std::shared_ptr<DossierServicePrivate> service, std::shared_ptr<platform::bloc::HydratedStorage> storage);
  ~DossierBloc() override;

  std::string storageToken() const override { return "DossierBloc"; }
  std::optional<DossierState> fromJson(const nlohmann::json& json) const override;
  std::optional<nlohmann::json> toJson(const DossierState& state) const override;
  // Closes the dossier and user-role listeners it opened, deletes the snapshot, then closes the container.
  platform::async::Future<void> close() override;

  // Creates the container and starts it as the page does: the initializer, then the automatic updates.
  static std::shared_ptr<DossierBloc> provide(std::shared_ptr<DossierServicePrivate> service,
                                              std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                              bool lightweight);

  // Whether the signed-in user is an administrator, as the window remembers it (not known counts as no).
  bool currentUserIsAdmin() const;
  // The service the container works through, for the sheets the page opens over it.
  const std::shared_ptr<DossierServicePrivate>& service() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::dossier
