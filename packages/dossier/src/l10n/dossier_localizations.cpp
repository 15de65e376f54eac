#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

namespace {

class DossierLocalizationsEn final : public DossierLocalizations {
 public:
  std::string localeName() const override { return "en"; }
  std::string dossier() const override { return "Dossier"; }
  std::string dividerNameCannotBeEmpty() const override { return "Divider name cannot be left blank."; }
  std::string dividerNameCannotBeOnlySpaces() const override { return "Divider name cannot consist only of spaces."; }
  std::string description() const override {
    return "Create projects and keep all your work and information organised in one place. Use tags to optimise "
           "search.";
  }
  std::string createDivider() const override { return "Create divider"; }
  std::string toAddADivider() const override { return "To add a divider, just click the create button"; }
  std::string noResults() const override { return "No results"; }
  std::string noResultsDescription() const override {
    return "We didn't find anything matching your search. Please try again with different terms";
  }
  std::string noArtifacts() const override { return "No artifacts"; }
  std::string dividerHasNoArtifacts() const override { return "This divider does not yet contain artifacts"; }
  std::string defaultDividers() const override { return "Default dividers"; }
  std::string userDividers() const override { return "User dividers"; }
  std::string unorganized() const override { return "Unorganized"; }
  std::string dividerName() const override { return "Divider name"; }
  std::string mandatoryFields() const override { return "Mandatory fields"; }
  std::string add() const override { return "Add"; }
  std::string cancel() const override { return "Cancel"; }
  std::string tags() const override { return "Tags"; }
  std::string genericError() const override { return "Unable to complete operation"; }
  std::string cannotDragToDefaultDivider(const std::string& name) const override {
    return "Cannot drag this artifact to the default divider \"" + name + "\".";
  }
  std::string cannotDragToDossierUnorganized() const override {
    return "Cannot drag artifacts to the \"Unorganized\" section of Dossier.";
  }
  std::string cannotDragToDividerUnorganized() const override {
    return "Cannot drag artifacts to the \"Unorganized\" section of a divider.";
  }
  std::string cannotDragToDividerWithoutFolders(const std::string& name) const override {
    return "Cannot drag this artifact to divider \"" + name + "\". Please add folders to the divider first.";
  }
  std::string cannotDragToDividerWithFolders(const std::string& name) const override {
    return "Cannot drag this artifact to divider \"" + name +
           "\". Please drag it to one of the folders within this divider.";
  }
  std::string folderHierarchy() const override { return "Folder hierarchy"; }
  std::string chooseBehavior() const override { return "Choose the behavior you want to apply to your action?"; }
  std::string copy() const override { return "Copy"; }
  std::string move() const override { return "Move"; }
  std::string edit() const override { return "Edit"; }
  std::string share() const override { return "Share"; }
  std::string manageFolders() const override { return "Manage folders"; }
  std::string deleteLabel() const override { return "Delete"; }
  std::string editDivider() const override { return "Edit divider"; }
  std::string forceName() const override { return "Force name"; }
  std::string save() const override { return "Save"; }
  std::string deleteDivider() const override { return "Delete divider"; }
  std::string deleteDividerMessage() const override {
    return "Are you sure you want to delete this divider, artifacts will remain in the unorganized section.";
  }
  std::string removeFromDivider() const override { return "Remove from this divider"; }
  std::string removeFromFolder() const override { return "Remove from this folder"; }
  std::string removeArtifact() const override { return "Remove artifact"; }
  std::string removeArtifactFromDividerMessage() const override {
    return "Are you sure you want to remove the artifact from this divider?";
  }
  std::string removeArtifactFromFolderMessage() const override {
    return "Are you sure you want to remove the artifact from this folder?";
  }
  std::string confirm() const override { return "Confirm"; }
  std::string tagCount(std::size_t count) const override {
    return count <= 1 ? std::to_string(count) + " tag" : std::to_string(count) + " tags";
  }
};

class DossierLocalizationsPt final : public DossierLocalizations {
 public:
  std::string localeName() const override { return "pt"; }
  std::string dossier() const override { return "Dossier"; }
  std::string dividerNameCannotBeEmpty() const override {
    return "O nome do separador não pode ser deixado em branco.";
  }
  std::string dividerNameCannotBeOnlySpaces() const override {
    return "O nome do separador não pode ser composto apenas por espaços.";
  }
  std::string description() const override {
    return "Crie projetos e mantenha todo o seu trabalho e informações organizados num só lugar. Utilize etiquetas "
           "para otimizar a pesquisa.";
  }
  std::string createDivider() const override { return "Criar separador"; }
  std::string toAddADivider() const override { return "Para adicionar um separador, basta clicar no botão criar"; }
  std::string noResults() const override { return "Sem resultados"; }
  std::string noResultsDescription() const override {
    return "Não encontrámos nada que corresponda à sua pesquisa. Por favor, tente novamente com termos diferentes";
  }
  std::string noArtifacts() const override { return "Sem artefactos"; }
  std::string dividerHasNoArtifacts() const override { return "Este separador ainda não contém artefactos"; }
  std::string defaultDividers() const override { return "Separadores predefinidos"; }
  std::string userDividers() const override { return "Separadores do utilizador"; }
  std::string unorganized() const override { return "Por organizar"; }
  std::string dividerName() const override { return "Nome do separador"; }
  std::string mandatoryFields() const override { return "Campos obrigatórios"; }
  std::string add() const override { return "Adicionar"; }
  std::string cancel() const override { return "Cancelar"; }
  std::string tags() const override { return "Etiquetas"; }
  std::string genericError() const override { return "Não foi possível concluir a operação"; }
  std::string cannotDragToDefaultDivider(const std::string& name) const override {
    return "Não é possível arrastar este artefacto para o separador pré-definido \"" + name + "\".";
  }
  std::string cannotDragToDossierUnorganized() const override {
    return "Não é possível arrastar artefactos para a secção \"Por organizar\" do Dossier.";
  }
  std::string cannotDragToDividerUnorganized() const override {
    return "Não é possível arrastar artefactos para a secção \"Por organizar\" de um separador.";
  }
  std::string cannotDragToDividerWithoutFolders(const std::string& name) const override {
    return "Não é possível arrastar este artefacto para o separador \"" + name +
           "\". Por favor, adicione pastas ao separador primeiro.";
  }
  std::string cannotDragToDividerWithFolders(const std::string& name) const override {
    return "Não é possível arrastar este artefacto para o separador \"" + name +
           "\". Por favor, arraste-o para uma das pastas dentro deste separador.";
  }
  std::string folderHierarchy() const override { return "Hierarquia de pastas"; }
  std::string chooseBehavior() const override { return "Escolha o comportamento que deseja aplicar à sua ação?"; }
  std::string copy() const override { return "Copiar"; }
  std::string move() const override { return "Mover"; }
  std::string edit() const override { return "Editar"; }
  std::string share() const override { return "Partilhar"; }
  std::string manageFolders() const override { return "Gerir pastas"; }
  std::string deleteLabel() const override { return "Eliminar"; }
  std::string editDivider() const override { return "Editar separador"; }
  std::string forceName() const override { return "Forçar nome"; }
  std::string save() const override { return "Guardar"; }
  std::string deleteDivider() const override { return "Eliminar separador"; }
  std::string deleteDividerMessage() const override {
    return "Tem a certeza que pretende eliminar este separador, os artefactos ficam na secção por organizar.";
  }
  std::string removeFromDivider() const override { return "Remover deste separador"; }
  std::string removeFromFolder() const override { return "Remover desta pasta"; }
  std::string removeArtifact() const override { return "Remover artefacto"; }
  std::string removeArtifactFromDividerMessage() const override {
    return "Tem a certeza de que pretende remover o artefacto deste separador?";
  }
  std::string removeArtifactFromFolderMessage() const override {
    return "Tem a certeza de que pretende remover o artefacto desta pasta?";
  }
  std::string confirm() const override { return "Confirmar"; }
  std::string tagCount(std::size_t count) const override {
    return count <= 1 ? std::to_string(count) + " etiqueta" : std::to_string(count) + " etiquetas";
  }
};

}  // namespace

std::shared_ptr<const DossierLocalizations> lookupDossierLocalizations(const core::Locale& locale) {
  static const auto english = std::make_shared<const DossierLocalizationsEn>();
  static const auto portuguese = std::make_shared<const DossierLocalizationsPt>();
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return english;
  if (language == "pt") return portuguese;
  throw core::UnsupportedLocaleError("DossierLocalizations.delegate failed to load unsupported locale \"" +
                                     core::localeToString(locale) + "\"");
}

}  // namespace veltra::dossier
