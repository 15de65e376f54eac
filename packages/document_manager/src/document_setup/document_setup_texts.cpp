#include "veltra/document_manager/document_setup/document_setup_texts.h"

#include "veltra/document_manager/document_manager_localizations.h"

namespace veltra::document_manager {

namespace {

DocumentSetupTexts makeEnglish() {
  DocumentSetupTexts t;
  t.newTemplatePrefix = "New template";
  t.homeTitle = "Document template";
  t.templatesHeader = "Templates";
  t.duplicating = "Duplicating";
  t.pleaseWait = "Please wait...";
  t.duplicate = "Duplicate";
  t.deleteLabel = "Delete";
  t.deleteTitle = "Delete template";
  t.deleteMessage = "Are you sure you want to delete the template";
  t.cancel = "Cancel";
  t.confirm = "Confirm";
  t.noTemplate = "Create a template or select an existing one";
  t.duplicatedPrefix = "Success!\n";
  t.duplicatedAs = " was successfully duplicated as ";
  t.duplicateFailed = "It was not possible to duplicate the template.";
  t.selectedDeleted = "The selected template was deleted.";
  t.operationFailed = "An error occurred in the intended operation.";
  t.instantiationFailed = "An error occurred while adding to some of the instantiation locations.";
  t.deleteFailed = "It was not possible to delete the template.";
  t.createFailed = "It was not possible to create the template.";
  t.noEditPermission = "You do not have permission to change this template.";
  t.nameTooShort = "Minimum 3 characters";
  t.createTemplate = "Create template";
  t.createdAt = "Created at";
  t.open = "Open";
  t.templateInformation = "Template information";
  t.fillInInformation = "Please fill in the template information.";
  t.instantiationLocation = "Instantiation location";
  t.instantiationSubtitle = "Indicate where the template contents will be generated.";
  t.dossier = "Dossier";
  t.calendar = "Calendar";
  t.create = "Create";
  t.cancelCreationTitle = "Cancel template creation";
  t.cancelCreationMessage =
      "Are you sure you want to cancel template creation? By exiting, you will lose all the information you have "
      "already filled in.";
  t.formType = "Form";
  t.documentType = "Document";
  t.templateName = "Template name";
  t.templateType = "Template type";
  t.format = "Format";
  t.length = "Length";
  t.height = "Height";
  t.unit = "Unit";
  t.mandatoryFields = "Mandatory fields";
  return t;
}

DocumentSetupTexts makePortuguese() {
  DocumentSetupTexts t;
  t.portuguese = true;
  t.newTemplatePrefix = "Novo modelo";
  t.homeTitle = "Modelo de documentos";
  t.templatesHeader = "Modelos";
  t.duplicating = "A duplicar";
  t.pleaseWait = "Por favor, aguarde...";
  t.duplicate = "Duplicar";
  t.deleteLabel = "Eliminar";
  t.deleteTitle = "Eliminar modelo";
  t.deleteMessage = "Tem a certeza de que deseja eliminar o modelo";
  t.cancel = "Cancelar";
  t.confirm = "Confirmar";
  t.noTemplate = "Crie um modelo ou selecione um existente";
  t.duplicatedPrefix = "Sucesso!\n";
  t.duplicatedAs = " foi duplicado com sucesso como ";
  t.duplicateFailed = "Não foi possível duplicar o modelo.";
  t.selectedDeleted = "O modelo que estava selecionado foi eliminado.";
  t.operationFailed = "Ocorreu um erro na operação pretendida.";
  t.instantiationFailed = "Ocorreu um erro ao adicionar a algumas das localizações de instanciação.";
  t.deleteFailed = "Não foi possível eliminar o modelo.";
  t.createFailed = "Não foi possível criar o modelo.";
  t.noEditPermission = "Não tem permissão para alterar este modelo.";
  t.nameTooShort = "Mínimo de 3 caracteres";
  t.createTemplate = "Criar modelo";
  t.createdAt = "Criado a";
  t.open = "Abrir";
  t.templateInformation = "Informações do modelo";
  t.fillInInformation = "Por favor, preencha as informações do modelo.";
  t.instantiationLocation = "Localização de instanciação";
  t.instantiationSubtitle = "Indique onde os conteúdos do modelo serão gerados.";
  t.dossier = "Dossier";
  t.calendar = "Calendário";
  t.create = "Criar";
  t.cancelCreationTitle = "Cancelar a criação do modelo";
  t.cancelCreationMessage =
      "Tem a certeza de que deseja cancelar a criação do modelo? Ao sair, perderá todas as informações que já "
      "preencheu.";
  t.formType = "Formulário";
  t.documentType = "Documento";
  t.templateName = "Nome do modelo";
  t.templateType = "Tipo de modelo";
  t.format = "Formato";
  t.length = "Comprimento";
  t.height = "Altura";
  t.unit = "Unidade";
  t.mandatoryFields = "Campos obrigatórios";
  return t;
}

}  // namespace

const DocumentSetupTexts& DocumentSetupTexts::english() {
  static const DocumentSetupTexts texts = makeEnglish();
  return texts;
}

const DocumentSetupTexts& DocumentSetupTexts::portugueseTexts() {
  static const DocumentSetupTexts texts = makePortuguese();
  return texts;
}

const DocumentSetupTexts& DocumentSetupTexts::forLocale(const core::Locale& locale) {
  try {
    if (lookupDocumentManagerLocalizations(locale)->localeName == "pt") return portugueseTexts();
  } catch (const std::exception&) {
    // A language the module does not speak reads English.
  }
  return english();
}

}  // namespace veltra::document_manager
