#pragma once
// The tag submenu of an artifact in the dossier: every tag with the artifact's own selected, toggles held until
// applied together, and tags created by name.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/models/error_message.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/dossier/editor_texts.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::dossier::manage_artifacts {

struct ManageArtifactsBlocModel {
  std::optional<Tsid> artifactCoordinateId;  // none once another user removed the artifact
  std::vector<tags::TagDto> allTags;
  std::set<Tsid> artifactInitialTagsCoordinateIds;
  std::set<Tsid> changedTagsCoordinateIds;

  // A tag is shown selected when it is in exactly one of the two sets.
  std::set<Tsid> selection() const;
  ManageArtifactsBlocModel insertTag(const tags::TagDto& tag) const;
  ManageArtifactsBlocModel toggle(Tsid tagCoordinateId) const;
  // The artifact as read again elsewhere: none (no list) keeps the model; an empty list means it was removed.
  // A pending choice on a tag removed elsewhere is turned over, so that the shown selection stays as the user left it.
  ManageArtifactsBlocModel withRefreshedArtifact(const std::optional<std::vector<DividerArtifactDto>>& artifacts,
                                                 bool& removed) const;
  friend bool operator==(const ManageArtifactsBlocModel&, const ManageArtifactsBlocModel&) = default;
};

enum class ManageArtifactsStateKind { initial, loading, loaded };

struct ManageArtifactsState {
  ManageArtifactsStateKind kind = ManageArtifactsStateKind::initial;
  ManageArtifactsBlocModel model;
  std::optional<core::ErrorMessage> errorMessage;
  bool isLoaded() const { return kind == ManageArtifactsStateKind::loaded; }
  const char* typeName() const;
  friend bool operator==(const ManageArtifactsState&, const ManageArtifactsState&) = default;
};

struct ManageArtifactsEvent {
  virtual ~ManageArtifactsEvent() = default;
};
struct ManageArtifactsInitializer : ManageArtifactsEvent {
  ManageArtifactsInitializer(Tsid artifactCoordinateId, std::set<Tsid> tagCoordinateIds)
      : artifactCoordinateId(artifactCoordinateId), tagCoordinateIds(std::move(tagCoordinateIds)) {}
  Tsid artifactCoordinateId;
  std::set<Tsid> tagCoordinateIds;
};
struct AddOrRemoveChangedTag : ManageArtifactsEvent {
  explicit AddOrRemoveChangedTag(Tsid tagCoordinateId) : tagCoordinateId(tagCoordinateId) {}
  Tsid tagCoordinateId;
};
struct ApplyChangedTags : ManageArtifactsEvent {
  explicit ApplyChangedTags(std::function<void()> onApplied = {}) : onApplied(std::move(onApplied)) {}
  std::function<void()> onApplied;
};
struct CreateTag : ManageArtifactsEvent {
  explicit CreateTag(std::string name) : name(std::move(name)) {}
  std::string name;
};
// Follows the artifact and the tag catalogue as other windows and devices change them, for the container's life.
struct ActivateAutomaticUIUpdates : ManageArtifactsEvent {
  explicit ActivateAutomaticUIUpdates(Tsid artifactCoordinateId) : artifactCoordinateId(artifactCoordinateId) {}
  Tsid artifactCoordinateId;
};

class ManageArtifactsBloc final : public platform::bloc::Bloc<ManageArtifactsEvent, ManageArtifactsState> {
 public:
  explicit ManageArtifactsBloc(std::shared_ptr<DossierServicePrivate> service);
  ~ManageArtifactsBloc() override;
  // Closes the listeners of the artifact first.
  platform::async::Future<void> close() override;

  struct Shared;

 private:
  void stopUpdates();
  std::shared_ptr<Shared> shared_;
};

}  // namespace veltra::dossier::manage_artifacts
