#pragma once
// What other modules may do with an exercise project: open it in the editor, or delete it after the user said
// yes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/platform/router/router.h"

namespace veltra::exercises_editor {

struct ExerciseActionsDependencies {
  std::shared_ptr<ExEditorServicePrivate> service;
  // The application's language, for messages raised to the caller.
  std::function<bool()> portuguese;
  // Whether a view's texts are the Portuguese ones.
  std::function<bool(const core::Locale&)> isPortuguese;
  // The question asked before a deletion; true only when the user confirmed.
  std::function<Future<bool>(Gtk::Widget&, core::GenericInputDialogOptions)> confirm;
  std::function<Future<bool>(std::string name, platform::router::Parameters path, platform::router::Parameters query)>
      navigate;
};

// The question's texts, in the view's language.
core::GenericInputDialogOptions deleteProjectQuestion(const std::optional<std::string>& name, bool portuguese);

// Deletes a project once the user confirmed: through the open editor when the view is inside one, else through the
// service.
class DeleteExerciseGenericAction {
 public:
  explicit DeleteExerciseGenericAction(std::shared_ptr<const ExerciseActionsDependencies> deps) : deps_(std::move(deps)) {}
  std::string name(const core::Locale& locale) const;
  Future<void> callback(Tsid coordinateId, std::optional<std::string> name, Gtk::Widget* context) const;

 private:
  std::shared_ptr<const ExerciseActionsDependencies> deps_;
};

class ExerciseActionFactory final : public core::ActionFactory {
 public:
  static constexpr const char* openId = "open";
  static constexpr const char* deleteId = "delete";
  explicit ExerciseActionFactory(std::shared_ptr<const ExerciseActionsDependencies> deps) : deps_(std::move(deps)) {}
  const std::vector<std::string>& allActionIds() const override;

 protected:
  core::ActionModel makeAction(const std::string& actionId, Tsid coordinateId,
                               const std::optional<core::MetadataMap>& parameters) const override;

 private:
  std::shared_ptr<const ExerciseActionsDependencies> deps_;
};

// For each coordinate found, the factory's actions (only the named one when a name is given).
Future<core::ArtifactsActions> getArtifactsActions(std::shared_ptr<const ExerciseActionsDependencies> deps,
                                                   std::optional<std::string> actionId, std::vector<Tsid> coordinateIds);

// The editor screen's state container, for views inside it.
void attachEditor(Gtk::Widget& screen, std::shared_ptr<ExEditorBloc> bloc);
std::shared_ptr<ExEditorBloc> editorOf(Gtk::Widget* view);

}  // namespace veltra::exercises_editor
