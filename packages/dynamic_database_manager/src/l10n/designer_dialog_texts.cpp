#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"

namespace veltra::dynamic_database_manager {

namespace {

const DesignerDialogTexts kDialogEnglish{
    "One",
    "one",
    "belongs",
    "a",
    "one",
    "many",
    "can have",
    "known by",
    "Select",
    "Update",
    "Name must have at least 1 character.",
    "Name already exists",
    "Options list",
    "Manual",
    "External",
    "Add new options list",
    "There are no lists in the system yet. To create one, click the \"Add new options list\" button.",
    "Options list name",
    "Option name",
    "Edit",
    "Delete",
    "Save",
    "Table",
    "Column",
    "The options list you were editing was deleted by another user.",
    "Delete table",
    "Are you sure you want to delete the table",
    "Select artifact type",
};

const DesignerDialogTexts kDialogPortuguese{
    "Um",
    "um",
    "pertence",
    "a",
    "um",
    "muitos",
    "pode ter",
    "conhecido por",
    "Selecionar",
    "Atualizar",
    "O nome deve ter no mínimo 1 caracter.",
    "Nome já existe",
    "Lista de opções",
    "Manual",
    "Externa",
    "Adicionar nova lista de opções",
    "Ainda não existem listas no sistema. Para criar uma, clique no botão \"Adicionar nova lista de opções\".",
    "Nome da lista de opções",
    "Nome da opção",
    "Editar",
    "Eliminar",
    "Guardar",
    "Tabela",
    "Coluna",
    "A lista de opções que estava a editar foi eliminada por outro utilizador.",
    "Eliminar tabela",
    "Tem a certeza de que pretende eliminar a tabela",
    "Selecione o tipo de artefacto",
};

}  // namespace

std::string deleteTableMessage(const std::string& localeName, const std::string& tableName,
                               const std::vector<std::string>& readers, std::size_t hiddenReaders) {
  const bool pt = localeName == "pt";
  std::string out = std::string(designerDialogTexts(localeName).deleteTableQuestion) + " \"" + tableName + "\"?";
  if (readers.empty() && hiddenReaders == 0) return out;
  out += pt ? "\n\nEstes documentos leem esta tabela e deixam de mostrar os seus dados:"
            : "\n\nThese documents read this table and will no longer show its data:";
  for (const auto& name : readers) out += "\n\u2022 " + name;
  if (hiddenReaders > 0) {
    const std::string n = std::to_string(hiddenReaders);
    if (pt) out += hiddenReaders == 1 ? "\n\u2022 Mais 1 documento que não pode abrir" : "\n\u2022 Mais " + n + " documentos que não pode abrir";
    else out += hiddenReaders == 1 ? "\n\u2022 1 more document you cannot open" : "\n\u2022 " + n + " more documents you cannot open";
  }
  return out;
}

const DesignerDialogTexts& designerDialogTexts(const std::string& localeName) {
  return localeName == "pt" ? kDialogPortuguese : kDialogEnglish;
}

}  // namespace veltra::dynamic_database_manager
