#pragma once
// What other modules may do with forms: open a form document, delete it, and open (or make on first use) a
// template's document. Deleting needs the signed-in user's right to edit the form, asked when the action is
// offered and again when it runs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/platform/router/router.h"

namespace veltra::document_manager {

using platform::async::Future;
using platform::tsid::Tsid;

struct FormActionsDependencies {
  std::function<Future<std::optional<persistence::ArtifactCoordinateDto>>(Tsid coordinateId)> coordinateById;
  // Whether the signed-in user may edit the form with this id (template or document).
  std::function<Future<bool>(Tsid formId)> mayEdit;
  // The router of the window the actions run in.
  std::function<std::shared_ptr<platform::router::Router>()> router;
  // The application's configured locale, for messages raised to the caller; none means English.
  std::function<std::optional<core::Locale>()> configuredLocale;
  // Whether the view's texts are the Portuguese ones.
  std::function<bool(Gtk::Widget&)> viewIsPortuguese;
  // The question asked before a deletion; true only when the user confirmed.
  std::function<Future<bool>(Gtk::Widget&, core::ConfirmDialogOptions)> confirm;
  // Deletes the whole form of this template or document id; false when nothing was deleted.
  std::function<Future<bool>(Tsid formId)> deleteForm;
};
using FormActionsDeps = std::shared_ptr<const FormActionsDependencies>;

class FormDocumentOpenInstanceAction : public core::ActionModel {
 public:
  static constexpr const char* identifier = "open";
  FormDocumentOpenInstanceAction(FormActionsDeps deps, Tsid documentCoordinateId);
};

class FormDocumentDeleteAction : public core::ActionModel {
 public:
  static constexpr const char* identifier = "delete";
  FormDocumentDeleteAction(FormActionsDeps deps, Tsid documentCoordinateId);
};

class FormDocumentInstantiateOrOpenAction : public core::ActionModel {
 public:
  static constexpr const char* identifier = "instantiateOrOpen";
  // Without a name (the template is no longer active) the action shows a generic text.
  FormDocumentInstantiateOrOpenAction(FormActionsDeps deps, Tsid templateCoordinateId,
                                      std::optional<std::string> templateName);
};

class FormDocumentInstanceActionsFactory final : public core::ActionFactory {
 public:
  explicit FormDocumentInstanceActionsFactory(FormActionsDeps deps) : deps_(std::move(deps)) {}
  const std::vector<std::string>& allActionIds() const override;

 protected:
  core::ActionModel makeAction(const std::string& actionId, Tsid artifactCoordinateId,
                               const std::optional<core::MetadataMap>& parameters) const override;

 private:
  FormActionsDeps deps_;
};

// The form document's actions the signed-in user may run, by type: open always, delete with the edit right.
// Nothing for a coordinate that does not exist.
Future<core::ActionsByType> permittedFormDocumentActions(FormActionsDeps deps, Tsid documentCoordinateId);

// The delete question, in the view's language, shown as a dangerous action.
core::ConfirmDialogOptions deleteFormQuestion(const std::optional<std::string>& name, bool portuguese);

}  // namespace veltra::document_manager
