#include "veltra/apps_builder/apps_builder_localizations.h"

namespace veltra::apps_builder {

namespace {

AppsBuilderLocalizations english() {
  AppsBuilderLocalizations t;
  t.localeName = "en";
  t.appsBuilder = "Apps Builder";
  t.screens = "Screens";
  t.name = "Name";
  t.icon = "Icon";
  t.copy = " (Copy";
  t.screenSaved = "Screen saved successfully";
  t.screenNotSaved = "Could not save the screen";
  t.screenCloned = "Screen cloned successfully";
  t.screenNotCloned = "Could not clone the screen";
  t.screenEdited = "Screen edited successfully";
  t.screenNotEdited = "Could not edit the screen";
  t.screenCreated = "Screen created successfully";
  t.screenNotCreated = "Could not create the screen";
  t.screenDeleted = "Screen deleted successfully";
  t.screenNotDeleted = "Could not delete the screen";
  t.mainScreenSet = "Main screen changed successfully";
  t.mainScreenNotSet = "Could not set the main screen";
  t.screensNotLoaded = "The screens could not be loaded";
  t.unsavedChanges = "Unsaved changes";
  t.unsavedScreenMessage =
      "This screen has changes that have not been saved yet. Do you want to save them before continuing?";
  t.unsavedMenuMessage =
      "The menu has changes that have not been saved yet. Do you want to save them before continuing?";
  t.cancel = "Cancel";
  t.discard = "Discard";
  t.save = "Save";
  t.discardChanges = "Discard changes";
  t.addScreen = "Add Screen";
  t.createScreen = "Create Screen";
  t.create = "Create";
  t.confirm = "Confirm";
  t.edit = "Edit";
  t.clone = "Clone";
  t.deleteLabel = "Delete";
  t.deleteScreen = "Delete screen";
  t.deleteScreenQuestion = "Are you sure you want to delete this screen?";
  t.setAsMainScreen = "Set as main screen";
  t.mainScreen = "Main Screen";
  t.rotateVertical = "Rotate vertical";
  t.screenName = "Screen Name";
  t.screenNameRequired = "Screen name is required";
  t.screenNameTaken = "A screen with this name already exists";
  t.maximumCharacters = "Maximum number of characters exceeded";
  t.pickLayout = "Pick a layout";
  t.addElements = "Add Elements";
  t.selectElement = "Select an element";
  t.documents = "Documents";
  t.noDocuments = "There are no documents available";
  t.documentsNotLoaded = "The documents could not be loaded";
  t.artifactUnavailable = "Artifact unavailable";
  t.padding = "Padding";
  t.gap = "Gap";
  t.fullscreen = "Fullscreen";
  t.retry = "Retry";
  t.navigationBar = "Navigation Bar";
  t.menuSaved = "Menu saved successfully";
  t.menuNotSaved = "Could not save the menu";
  t.menuNotCreated = "Could not create the menu";
  t.menusNotLoaded = "The menu could not be loaded";
  t.twoBarsStored = "More than one menu is stored; the oldest is shown";
  t.helperZero = "Create your first menu";
  t.helperOne = "Add entries to your menu";
  t.helperTwo = "Create more entries";
  t.requiredField = "Required field";
  t.requiredFields = "Required fields";
  t.behavior = "Behavior";
  t.screenKind = "Screen";
  t.screenKindDescription = "Screen description";
  t.templateKind = "Template";
  t.templateKindDescription = "Opens a Dirareda Rariroz instance or form";
  t.selectScreen = "Select a screen";
  t.selectDocument = "Select a document";
  t.addEntries = "Add entries";
  t.noEntriesYet = "You have not added any entries to your menu yet. Click + to add one.";
  t.addEntry = "Add entry";
  t.addSubEntry = "Add sub-entry";
  t.editEntry = "Edit entry";
  t.apply = "Apply";
  t.deleteEntry = "Delete entry";
  t.deleteEntryQuestion = "Are you sure you want to delete this menu entry? Its submenus will also be deleted.";
  t.verticalLeftMenu = "Vertical menu on the left";
  t.horizontalTopMenu = "Horizontal menu at the top";
  t.verticalRightMenu = "Vertical menu on the right";
  t.horizontalBottomMenu = "Horizontal menu at the bottom";
  t.preview = "Preview";
  t.previewHint = "Add at least two entries to preview the menu.";
  t.goBackTo = "Go back to";
  t.connectedAccess = "Connected access";
  t.disconnectedAccess = "Disconnected access";
  return t;
}

AppsBuilderLocalizations portuguese() {
  AppsBuilderLocalizations t;
  t.localeName = "pt";
  t.appsBuilder = "Apps Builder";
  t.screens = "Ecrãs";
  t.name = "Nome";
  t.icon = "Ícone";
  t.copy = " (Cópia";
  t.screenSaved = "Ecrã guardado com sucesso";
  t.screenNotSaved = "Não foi possível guardar o ecrã";
  t.screenCloned = "Ecrã clonado com sucesso";
  t.screenNotCloned = "Não foi possível clonar o ecrã";
  t.screenEdited = "Ecrã editado com sucesso";
  t.screenNotEdited = "Não foi possível editar o ecrã";
  t.screenCreated = "Ecrã criado com sucesso";
  t.screenNotCreated = "Não foi possível criar o ecrã";
  t.screenDeleted = "Ecrã eliminado com sucesso";
  t.screenNotDeleted = "Não foi possível eliminar o ecrã";
  t.mainScreenSet = "Ecrã principal alterado com sucesso";
  t.mainScreenNotSet = "Não foi possível definir o ecrã principal";
  t.screensNotLoaded = "Não foi possível carregar os ecrãs";
  t.unsavedChanges = "Alterações por guardar";
  t.unsavedScreenMessage =
      "Este ecrã tem alterações que ainda não foram guardadas. Pretende guardá-las antes de continuar?";
  t.unsavedMenuMessage = "O menu tem alterações que ainda não foram guardadas. Pretende guardá-las antes de continuar?";
  t.cancel = "Cancelar";
  t.discard = "Descartar";
  t.save = "Guardar";
  t.discardChanges = "Descartar alterações";
  t.addScreen = "Adicionar Ecrã";
  t.createScreen = "Criar Ecrã";
  t.create = "Criar";
  t.confirm = "Confirmar";
  t.edit = "Editar";
  t.clone = "Clonar";
  t.deleteLabel = "Eliminar";
  t.deleteScreen = "Eliminar ecrã";
  t.deleteScreenQuestion = "Tem a certeza que pretende eliminar este ecrã?";
  t.setAsMainScreen = "Definir como ecrã principal";
  t.mainScreen = "Ecrã Principal";
  t.rotateVertical = "Rodar na vertical";
  t.screenName = "Nome do Ecrã";
  t.screenNameRequired = "O nome do ecrã é obrigatório";
  t.screenNameTaken = "Um ecrã com este nome já existe";
  t.maximumCharacters = "Número máximo de caracteres excedido";
  t.pickLayout = "Escolher um layout";
  t.addElements = "Adicionar Elementos";
  t.selectElement = "Selecione um elemento";
  t.documents = "Documentos";
  t.noDocuments = "Não existem documentos disponíveis";
  t.documentsNotLoaded = "Não foi possível carregar os documentos";
  t.artifactUnavailable = "Artefacto indisponível";
  t.padding = "Margem";
  t.gap = "Espaçamento";
  t.fullscreen = "Fullscreen";  // the same word in both languages
  t.retry = "Tentar novamente";
  t.navigationBar = "Menus";
  t.menuSaved = "Menu guardado com sucesso";
  t.menuNotSaved = "Não foi possível guardar o menu";
  t.menuNotCreated = "Não foi possível criar o menu";
  t.menusNotLoaded = "Não foi possível carregar o menu";
  t.twoBarsStored = "Existe mais do que um menu guardado; é mostrado o mais antigo";
  t.helperZero = "Crie o seu primeiro menu";
  t.helperOne = "Adicione entradas ao seu menu";
  t.helperTwo = "Crie mais entradas";
  t.requiredField = "Campo obrigatório";
  t.requiredFields = "Campos obrigatórios";
  t.behavior = "Comportamento";
  t.screenKind = "Ecrã";
  t.screenKindDescription = "Descrição do ecrã";
  t.templateKind = "Modelo";
  t.templateKindDescription = "Abre uma instância ou um formulário do Dirareda Rariroz";
  t.selectScreen = "Seleciona um ecrã";
  t.selectDocument = "Seleciona um documento";
  t.addEntries = "Adicionar entradas";
  t.noEntriesYet = "Ainda não adicionou nenhuma entrada no seu menu, para adicionar clique no +";
  t.addEntry = "Adicionar entrada";
  t.addSubEntry = "Adicionar sub-entrada";
  t.editEntry = "Editar entrada";
  t.apply = "Aplicar";
  t.deleteEntry = "Eliminar entrada";
  t.deleteEntryQuestion =
      "Tem a certeza que pretende eliminar a entrada do menu? Os sub-menus associados a esta entrada também serão "
      "eliminados.";
  t.verticalLeftMenu = "Menu vertical à esquerda";
  t.horizontalTopMenu = "Menu horizontal superior";
  t.verticalRightMenu = "Menu vertical à direita";
  t.horizontalBottomMenu = "Menu horizontal inferior";
  t.preview = "Pré-visualização";
  t.previewHint = "É necessário adicionar pelo menos duas entradas para pré-visualizar o menu.";
  t.goBackTo = "Voltar para";
  t.connectedAccess = "Acesso ligado";
  t.disconnectedAccess = "Acesso desligado";
  return t;
}

}  // namespace

std::shared_ptr<const AppsBuilderLocalizations> lookupAppsBuilderLocalizations(const core::Locale& locale) {
  static const auto en = std::make_shared<const AppsBuilderLocalizations>(english());
  static const auto pt = std::make_shared<const AppsBuilderLocalizations>(portuguese());
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return en;
  if (language == "pt") return pt;
  throw core::UnsupportedLocaleError("AppsBuilderLocalizations.delegate failed to load unsupported locale \"" +
                                     core::localeToString(locale) + "\".");
}

std::shared_ptr<const AppsBuilderLocalizations> appsBuilderTextsFor(const std::optional<core::Locale>& configured) {
  if (configured && core::canonicalLanguageCode(configured->languageCode) == "pt") {
    return lookupAppsBuilderLocalizations(core::Locale("pt"));
  }
  return lookupAppsBuilderLocalizations(core::Locale("en"));
}

bool AppsBuilderLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  auto language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const AppsBuilderLocalizations>> AppsBuilderLocalizationsDelegate::load(
    const core::Locale& locale) const {
  try {
    return platform::async::Future<std::shared_ptr<const AppsBuilderLocalizations>>::value(
        lookupAppsBuilderLocalizations(locale));
  } catch (...) {
    return platform::async::Future<std::shared_ptr<const AppsBuilderLocalizations>>::error(std::current_exception());
  }
}

}  // namespace veltra::apps_builder
