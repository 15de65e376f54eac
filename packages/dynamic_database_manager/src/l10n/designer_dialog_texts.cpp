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
};

}  // namespace

const DesignerDialogTexts& designerDialogTexts(const std::string& localeName) {
  return localeName == "pt" ? kDialogPortuguese : kDialogEnglish;
}

}  // namespace veltra::dynamic_database_manager
