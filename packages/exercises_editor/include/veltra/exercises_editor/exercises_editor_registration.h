#pragma once
// The exercises module's entry into the application, its texts and its routes.

#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/models/navigation_entries.h"
#include "veltra/core/shared/models/screen_element.h"
#include "veltra/exercises_editor/model.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::platform::router {
struct RouteState;
}

namespace veltra::exercises_editor {

// The module's texts; only the English and Portuguese sets exist.
class ExercisesEditorLocalizations {
 public:
  virtual ~ExercisesEditorLocalizations() = default;
  virtual std::string localeName() const = 0;
  virtual std::string exerciseEditor() const = 0;
  virtual std::string moduleDescription() const = 0;
  virtual std::string theProjectCannotBeDeleted() const = 0;
  virtual std::string theExerciseIsUsedElsewhere() const = 0;
  virtual std::string unableToDeleteProject() const = 0;
  virtual std::string createOrSelectAProject() const = 0;
  virtual std::string addExercise() const = 0;
  virtual std::string exercise() const = 0;
  virtual std::string from() const = 0;
  virtual std::string player() const = 0;
  virtual std::string ball() const = 0;
  virtual std::string cancel() const = 0;
  virtual std::string exercisesCount(int n) const = 0;
  virtual std::string createProject() const = 0;
  virtual std::string defineAProjectName() const = 0;
  virtual std::string mandatoryField() const = 0;
  virtual std::string projectName() const = 0;
  virtual std::string minimum3Characters() const = 0;
  virtual std::string create() const = 0;
  virtual std::string openProject() const = 0;
  virtual std::string noExercisesYet() const = 0;
  virtual std::string totalNumberOfExercises() const = 0;
  virtual std::string cancelProjectCreation() const = 0;
  virtual std::string cancelProjectCreationQuestion() const = 0;
  virtual std::string confirm() const = 0;
  virtual std::string cones() const = 0;
  virtual std::string cone() const = 0;
  // The editor screen's frame.
  virtual std::string projectDeleted() const = 0;
  virtual std::string projectDeletedMessage() const = 0;
  // The editing body's menus.
  virtual std::string textTool() const = 0;
  virtual std::string deleteSelection() const = 0;
  virtual std::string objects() const = 0;
  virtual std::string exerciseTool() const = 0;
  virtual std::string backgroundColor() const = 0;
  virtual std::string entireField() const = 0;
  virtual std::string chooseWhatToSave() const = 0;
  virtual std::string editName() const = 0;
  virtual std::string saveExercisesIndividually() const = 0;
  virtual std::string defineAreaToSave() const = 0;
  virtual std::string saveEntireField() const = 0;
  virtual std::string assignAName() const = 0;
  virtual std::string submit() const = 0;
  // The bars of shapes and exercises on the pitch.
  virtual std::string animation() const = 0;
  virtual std::string staticEx() const = 0;
  virtual std::string firstFrameWithoutMovement() const = 0;
  virtual std::string animatedExerciseSaved() const = 0;
  virtual std::string staticExerciseSaved() const = 0;
  // The switch between the two versions of a referenced exercise.
  virtual std::string staticOption() const = 0;
  virtual std::string animatedOption() const = 0;
  virtual std::string availableSpaceTooSmall() const = 0;
  // Lines of cones in exercises.
  virtual std::string numberOfCones() const = 0;
  virtual std::string youMustInsertA() const = 0;
  // The actions other modules offer on a project.
  virtual std::string openExercise() const = 0;
  virtual std::string deleteAction() const = 0;
  virtual std::string deleteProject() const = 0;
  // The question before a project's deletion, the name in double quotes.
  virtual std::string deleteProjectQuestion(const std::string& name) const = 0;
  virtual std::string errorOpeningExercise() const = 0;
  // The details of a chosen exercise, in sentence case.
  virtual std::string name() const = 0;
  virtual std::string date() const = 0;
  virtual std::string frame() const = 0;
};

// Fails with core::UnsupportedLocaleError for a language other than English or Portuguese.
std::shared_ptr<const ExercisesEditorLocalizations> lookupExercisesEditorLocalizations(const core::Locale& locale);

class ExercisesEditorLocalizationsDelegate final : public core::LocalizationsDelegate<ExercisesEditorLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const ExercisesEditorLocalizations>> load(
      const core::Locale& locale) const override;
};

// The project of the route "project/:pid": the decimal id, or nothing (with the reason logged) when it is
// missing or not a number.
std::optional<Tsid> projectIdOfRoute(const platform::router::RouteState& state);

// The module's picture for other screens, registered as "exercisesEditorImage".
core::AssetImage exercisesEditorImage();
// The apps builder's group holding the module's one element, its home screen; `groupName` is the core texts'
// "Modules" in the same language as `texts`.
core::ScreenElementGroup exercisesEditorScreenElementGroup(const ExercisesEditorLocalizations& texts,
                                                           std::string groupName, core::ScreenElementBuilder home);

void registerPackage(platform::locator::Locator& mainLocator);

}  // namespace veltra::exercises_editor
