#pragma once

// What other modules (the dossier, the calendar, artifact lists) may do with free documents: instantiate a
// template, open an instance and delete one. Opening asks for the user's view permission and deleting for the
// edit permission, both when the actions are offered and when they run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/authentication_controller/authentication_management_service.h"
#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/platform/router/router.h"

namespace veltra::document_manager {

using platform::async::Future;
using platform::tsid::Tsid;

struct FreeDocumentActionsDependencies {
  std::function<Future<std::optional<persistence::ArtifactCoordinateDto>>(Tsid coordinateId)> coordinateById;
  std::shared_ptr<authentication_controller::AuthenticationManagementService> access;
  // The router of the window the actions run in.
  std::function<std::shared_ptr<platform::router::Router>()> router;
  // The application's configured locale, for messages raised to the caller; none means English.
  std::function<std::optional<core::Locale>()> configuredLocale;
  // Whether the view's texts are the Portuguese ones.
  std::function<bool(Gtk::Widget&)> viewIsPortuguese;
  // The question asked before a deletion; true only when the user confirmed.
  std::function<Future<bool>(Gtk::Widget&, core::ConfirmDialogOptions)> confirm;
  // Deletes the free document with this id (the document setup service's deletion of a free document).
  std::function<Future<void>(Tsid documentId)> deleteFreeDocument;
};
using FreeDocumentActionsDeps = std::shared_ptr<const FreeDocumentActionsDependencies>;

inline constexpr const char* kViewInstanceRoute = "document_manager-view-instance";
inline constexpr const char* kInstantiateTemplateRoute = "document_manager-instantiate-template";

class FreeDocumentInstantiateTemplateAction : public core::ActionModel {
 public:
  static constexpr const char* identifier = "instantiate";
  FreeDocumentInstantiateTemplateAction(FreeDocumentActionsDeps deps, Tsid templateCoordinateId,
                                        std::optional<std::string> templateNameKey = std::nullopt);
};

class FreeDocumentOpenInstanceAction : public core::ActionModel {
 public:
  static constexpr const char* identifier = "open";
  FreeDocumentOpenInstanceAction(FreeDocumentActionsDeps deps, Tsid instanceCoordinateId);
};

class FreeDocumentDeleteInstanceAction : public core::ActionModel {
 public:
  static constexpr const char* identifier = "delete";
  FreeDocumentDeleteInstanceAction(FreeDocumentActionsDeps deps, Tsid instanceCoordinateId);
};

class FreeDocumentInstanceActionFactory final : public core::ActionFactory {
 public:
  explicit FreeDocumentInstanceActionFactory(FreeDocumentActionsDeps deps) : deps_(std::move(deps)) {}
  const std::vector<std::string>& allActionIds() const override;

 protected:
  core::ActionModel makeAction(const std::string& actionId, Tsid artifactCoordinateId,
                               const std::optional<core::MetadataMap>& parameters) const override;

 private:
  FreeDocumentActionsDeps deps_;
};

// The instance's actions that the signed-in user may run: open with the view (or edit) permission, delete with
// the edit permission.
Future<std::vector<core::ActionModel>> permittedInstanceActions(FreeDocumentActionsDeps deps, Tsid instanceCoordinateId);

// The delete question, in the view's language, shown as a dangerous action.
core::ConfirmDialogOptions deleteInstanceQuestion(const std::optional<std::string>& name, bool portuguese);

}  // namespace veltra::document_manager
