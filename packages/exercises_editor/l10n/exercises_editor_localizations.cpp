#include "veltra/core/shared/l10n/locale.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"

namespace veltra::exercises_editor {

namespace {

class En final : public ExercisesEditorLocalizations {
 public:
  std::string localeName() const override { return "en"; }
  std::string exerciseEditor() const override { return "Exercise editor"; }
  std::string moduleDescription() const override {
    return "Create and share exercises directly in the platform, choose from static or animated formats to present.";
  }
  std::string theProjectCannotBeDeleted() const override {
    return "The project cannot be deleted because some exercises are being used elsewhere.";
  }
  std::string theExerciseIsUsedElsewhere() const override {
    return "The exercise is being used elsewhere and cannot be deleted.";
  }
  std::string unableToDeleteProject() const override { return "Unable to delete project."; }
  std::string createOrSelectAProject() const override { return "Create or select a project"; }
  std::string addExercise() const override { return "Add exercise"; }
  std::string exercise() const override { return "Exercise"; }
  std::string from() const override { return "From"; }
  std::string player() const override { return "player"; }
  std::string ball() const override { return "ball"; }
  std::string cancel() const override { return "cancel"; }
  std::string exercisesCount(int n) const override {
    if (n == 0) return "0 Exercises";
    if (n == 1) return "1 Exercise";
    return std::to_string(n) + " Exercises";
  }
  std::string createProject() const override { return "Create project"; }
  std::string defineAProjectName() const override { return "Define a project name"; }
  std::string mandatoryField() const override { return "Mandatory field"; }
  std::string projectName() const override { return "Project name"; }
  std::string minimum3Characters() const override { return "Minimum 3 characters"; }
  std::string create() const override { return "Create"; }
  std::string openProject() const override { return "Open project"; }
  std::string noExercisesYet() const override { return "There are no exercises in the project yet"; }
  std::string totalNumberOfExercises() const override { return "Total number of exercises in the project"; }
  std::string cancelProjectCreation() const override { return "Cancel project creation"; }
  std::string cancelProjectCreationQuestion() const override { return "Are you sure you want to cancel project creation?"; }
  std::string confirm() const override { return "Confirm"; }
  std::string cones() const override { return "Cones"; }
  std::string cone() const override { return "Cone"; }
  std::string projectDeleted() const override { return "Project deleted"; }
  std::string projectDeletedMessage() const override {
    return "This project has been deleted. Please select another project from the dossier.";
  }
  std::string textTool() const override { return "text"; }
  std::string deleteSelection() const override { return "delete selection"; }
  std::string objects() const override { return "objects"; }
  std::string exerciseTool() const override { return "exercise"; }
  std::string backgroundColor() const override { return "background color"; }
  std::string entireField() const override { return "Entire field"; }
  std::string chooseWhatToSave() const override { return "Choose what you want to save"; }
  std::string editName() const override { return "Edit name"; }
  std::string saveExercisesIndividually() const override { return "Save exercises individually"; }
  std::string defineAreaToSave() const override { return "Define area to save"; }
  std::string saveEntireField() const override { return "Save entire field"; }
  std::string assignAName() const override { return "Assign a name"; }
  std::string numberOfCones() const override { return "Number of cones"; }
  std::string youMustInsertA() const override { return "You must insert a"; }
  std::string submit() const override { return "Submit"; }
  std::string animation() const override { return "Animation"; }
  std::string staticEx() const override { return "Static ex."; }
  std::string firstFrameWithoutMovement() const override { return "First frame without movement"; }
  std::string animatedExerciseSaved() const override { return "Animated exercise saved"; }
  std::string staticExerciseSaved() const override { return "Static exercise saved"; }
  std::string staticOption() const override { return "Static"; }
  std::string animatedOption() const override { return "Animated"; }
  std::string availableSpaceTooSmall() const override { return "Available space is too small to present the exercise"; }
  std::string openExercise() const override { return "Open exercise"; }
  std::string deleteAction() const override { return "Delete"; }
  std::string deleteProject() const override { return "Delete project"; }
  std::string deleteProjectQuestion(const std::string& name) const override {
    return "Are you sure you want to delete the project \"" + name + "\"?";
  }
  std::string errorOpeningExercise() const override { return "An error occurred opening the exercise."; }
  std::string name() const override { return "Name"; }
  std::string date() const override { return "Date"; }
  std::string frame() const override { return "frame"; }
};

class Pt final : public ExercisesEditorLocalizations {
 public:
  std::string localeName() const override { return "pt"; }
  std::string exerciseEditor() const override { return "Editor de exercícios"; }
  std::string moduleDescription() const override {
    return "Crie e partilhe exercícios diretamente na plataforma; escolha entre formatos estáticos ou animados para "
           "as suas apresentações.";
  }
  std::string theProjectCannotBeDeleted() const override {
    return "Não é possível eliminar o projeto porque há exercícios a ser utilizados noutro local.";
  }
  std::string theExerciseIsUsedElsewhere() const override {
    return "O exercício está a ser utilizado noutro local e não pode ser eliminado.";
  }
  std::string unableToDeleteProject() const override { return "Não foi possível eliminar o projeto."; }
  std::string createOrSelectAProject() const override { return "Crie ou selecione um projeto"; }
  std::string addExercise() const override { return "Adicionar exercício"; }
  std::string exercise() const override { return "Exercício"; }
  std::string from() const override { return "A partir de"; }
  std::string player() const override { return "jogador"; }
  std::string ball() const override { return "bola"; }
  std::string cancel() const override { return "cancelar"; }
  std::string exercisesCount(int n) const override {
    if (n == 0) return "0 Exercícios";
    if (n == 1) return "1 Exercício";
    return std::to_string(n) + " Exercícios";
  }
  std::string createProject() const override { return "Criar projeto"; }
  std::string defineAProjectName() const override { return "Defina um nome para o projeto"; }
  std::string mandatoryField() const override { return "Campo obrigatório"; }
  std::string projectName() const override { return "Nome do projeto"; }
  std::string minimum3Characters() const override { return "Mínimo de 3 caracteres"; }
  std::string create() const override { return "Criar"; }
  std::string openProject() const override { return "Abrir projeto"; }
  std::string noExercisesYet() const override { return "Ainda não existem exercícios no projeto"; }
  std::string totalNumberOfExercises() const override { return "Número total de exercícios existentes no projeto"; }
  std::string cancelProjectCreation() const override { return "Cancelar a criação do projeto"; }
  std::string cancelProjectCreationQuestion() const override { return "Tem a certeza que deseja cancelar a criação do projeto?"; }
  std::string confirm() const override { return "Confirmar"; }
  std::string cones() const override { return "Cones"; }
  std::string cone() const override { return "Cone"; }
  std::string projectDeleted() const override { return "Projeto eliminado"; }
  std::string projectDeletedMessage() const override {
    return "Este projeto foi eliminado. Por favor, selecione outro projeto no dossier.";
  }
  std::string textTool() const override { return "texto"; }
  std::string deleteSelection() const override { return "seleção apagar"; }
  std::string objects() const override { return "objetos"; }
  std::string exerciseTool() const override { return "exercício"; }
  std::string backgroundColor() const override { return "cor de fundo"; }
  std::string entireField() const override { return "Campo inteiro"; }
  std::string chooseWhatToSave() const override { return "Escolha o que quer guardar"; }
  std::string editName() const override { return "Editar nome"; }
  std::string saveExercisesIndividually() const override { return "Guardar exercícios individualmente"; }
  std::string defineAreaToSave() const override { return "Definir área a guardar"; }
  std::string saveEntireField() const override { return "Guardar campo inteiro"; }
  std::string assignAName() const override { return "Atribua um nome"; }
  std::string numberOfCones() const override { return "Número de cones"; }
  std::string youMustInsertA() const override { return "Deve inserir um"; }
  std::string submit() const override { return "Submeter"; }
  std::string animation() const override { return "Animação"; }
  std::string staticEx() const override { return "Ex. estático"; }
  std::string firstFrameWithoutMovement() const override { return "Primeiro frame sem movimento"; }
  std::string animatedExerciseSaved() const override { return "Exercício animado guardado"; }
  std::string staticExerciseSaved() const override { return "Exercício estático guardado"; }
  std::string staticOption() const override { return "Estático"; }
  std::string animatedOption() const override { return "Animado"; }
  std::string availableSpaceTooSmall() const override {
    return "O espaço disponível é demasiado pequeno para apresentar o exercício";
  }
  std::string openExercise() const override { return "Abrir exercício"; }
  std::string deleteAction() const override { return "Eliminar"; }
  std::string deleteProject() const override { return "Eliminar projeto"; }
  std::string deleteProjectQuestion(const std::string& name) const override {
    return "Tem a certeza que deseja eliminar o projeto \"" + name + "\"?";
  }
  std::string errorOpeningExercise() const override { return "Ocorreu um erro a abrir o exercício."; }
  std::string name() const override { return "Nome"; }
  std::string date() const override { return "Data"; }
  std::string frame() const override { return "frame"; }
};

}  // namespace

std::shared_ptr<const ExercisesEditorLocalizations> lookupExercisesEditorLocalizations(const core::Locale& locale) {
  static const auto english = std::make_shared<const En>();
  static const auto portuguese = std::make_shared<const Pt>();
  const std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return english;
  if (language == "pt") return portuguese;
  throw core::UnsupportedLocaleError("ExercisesEditorLocalizations.delegate failed to load unsupported locale \"" +
                                     core::localeToString(locale) +
                                     "\". The module has texts in English and Portuguese only.");
}

bool ExercisesEditorLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  const std::string language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const ExercisesEditorLocalizations>> ExercisesEditorLocalizationsDelegate::load(
    const core::Locale& locale) const {
  using Result = platform::async::Future<std::shared_ptr<const ExercisesEditorLocalizations>>;
  try {
    return Result::value(lookupExercisesEditorLocalizations(locale));
  } catch (...) {
    return Result::error(std::current_exception());
  }
}

}  // namespace veltra::exercises_editor
