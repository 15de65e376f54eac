#include "veltra/dossier/editor_texts.h"

#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

namespace {

DossierEditorTexts englishEditorTexts() {
  DossierEditorTexts t;
  t.languageCode = "en";
  t.genericError = "Unable to complete operation";
  t.dividerDeletedByAnotherUser = "The divider was deleted by another user.";
  t.createFolder = "Create folder";
  t.edit = "Edit";
  t.createSubFolder = "Create sub-folder";
  t.remove = "Remove";
  t.cancel = "Cancel";
  t.deleteText = "Delete";
  t.removeFolder = "Remove folder";
  t.removeFolderQuestion = "Are you sure you want to remove the folder from the hierarchy?";
  t.noFolderHierarchies =
      "To organize the folder hierarchy, you must add folders to the desired structure. To do this, click on the "
      "create folder option";
  t.folderHierarchy = "Folder hierarchy";
  t.chooseBehavior = "Choose the behavior you want to apply to your action?";
  t.copy = "Copy";
  t.move = "Move";
  t.editFolder = "Edit folder";
  t.create = "Create";
  t.save = "Save";
  t.name = "Name";
  t.folderNamesMustBeUnique = "Folder names must be unique within the same hierarchy level";
  t.nameAlreadyInUse = "Chosen name is already in use. Please choose another name";
  t.parentFolderDeletedByAnotherUser =
      "The parent folder of the sub-folder you are trying to create was deleted by another user.";
  t.associateTag = "Associate tag";
  t.apply = "Apply";
  t.artifactRemovedByAnotherUser = "The artifact you were changing was removed by another user.";
  t.associateDivider = "Associate divider";
  t.unableToLoadArtifacts = "Unable to load artifacts.";
  return t;
}

DossierEditorTexts portugueseEditorTexts() {
  DossierEditorTexts t;
  t.languageCode = "pt";
  t.genericError = "Não foi possível concluir a operação";
  t.dividerDeletedByAnotherUser = "O separador foi eliminado por outro utilizador.";
  t.createFolder = "Criar pasta";
  t.edit = "Editar";
  t.createSubFolder = "Criar sub-pasta";
  t.remove = "Remover";
  t.cancel = "Cancelar";
  t.deleteText = "Eliminar";
  t.removeFolder = "Remover pasta";
  t.removeFolderQuestion = "Tem a certeza de que pretende remover a pasta da hierarquia?";
  t.noFolderHierarchies =
      "Para organizar a hierarquia de pastas, deve adicionar pastas à estrutura desejada. Para o fazer, clique na "
      "opção criar pasta";
  t.folderHierarchy = "Hierarquia de pastas";
  t.chooseBehavior = "Escolha o comportamento que deseja aplicar à sua ação?";
  t.copy = "Copiar";
  t.move = "Mover";
  t.editFolder = "Editar pasta";
  t.create = "Criar";
  t.save = "Guardar";
  t.name = "Nome";
  t.folderNamesMustBeUnique = "Os nomes das pastas devem ser únicos dentro do mesmo nível da hierarquia";
  t.nameAlreadyInUse = "Nome escolhido já está em uso. Por favor, escolha outro nome";
  t.parentFolderDeletedByAnotherUser =
      "A pasta mãe da sub-pasta que está a tentar criar foi eliminada por outro utilizador.";
  t.associateTag = "Associar etiqueta";
  t.apply = "Aplicar";
  t.artifactRemovedByAnotherUser = "O artefacto que estava a alterar foi removido por outro utilizador.";
  t.associateDivider = "Associar separador";
  t.unableToLoadArtifacts = "Não foi possível carregar os artefactos.";
  return t;
}

}  // namespace

const DossierEditorTexts& DossierEditorTexts::forLocale(const std::optional<core::Locale>& locale) {
  static const DossierEditorTexts en = englishEditorTexts();
  static const DossierEditorTexts pt = portugueseEditorTexts();
  return locale && locale->languageCode == "pt" ? pt : en;
}

const DossierEditorTexts& editorTextsOf(const core::LoadedLocalizations& texts) {
  auto dossier = DossierLocalizations::of(texts);
  return DossierEditorTexts::forLocale(dossier ? std::optional<core::Locale>(core::Locale(dossier->localeName()))
                                               : std::nullopt);
}

}  // namespace veltra::dossier
