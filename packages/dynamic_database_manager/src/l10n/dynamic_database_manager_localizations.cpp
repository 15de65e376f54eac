#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

#include <veltra/core/shared/app_configurations/app_configurations.h>
#include <veltra/platform/locator/locator.h>

namespace veltra::dynamic_database_manager {

namespace {

const DynamicDatabaseManagerTexts kEnglish{
    "Database",
    "contains",
    "Cannot delete tables with relations.",
    "Cannot delete an options list while it is being used.",
    "You need two tables to create a relation.",
    "Cannot create a one-to-one relation when both tables already have data.",
    "Cannot create a one-to-many relation if the target table already has data.",
    "Target table already has data",
    "Cannot create this relation because it would create a circular dependency between tables.",
    "Cannot update column type because it contains data.",
    "Cannot update column to not mandatory because it contains undefined values.",
    "Cannot update column to unique because it contains duplicate values.",
    "Cannot update column because it contains data.",
    "Cannot decrease the number of multiple values because there is a row with more values than the new multiple "
    "value.",
    "Cannot update column to reference because it contains data.",
    "The table you were viewing was deleted by another user.",
    "An error occurred linking the column to the options list.",
    "An error occurred creating the options list.",
    "An error occurred updating the options list.",
    "New table",
    "New column",
    "Relation",
    "Column",
    "Type",
    "Unique",
    "Mandatory",
    "Multi value",
    "Table settings",
    "Back to the tables",
    "Empty table",
    "The table is empty, you haven't defined any columns for the table yet",
    "No tables yet. New table makes the first one.",
    "Data",
    "Add",
    "Create Table",
    "You haven't created any tables yet, to continue, you must create a table",
    "Settings",
    "Add columns",
    "A unique field requires all records to be different.",
    "A mandatory field requires it to be filled in.",
    "A multi value field allows entering multiple values instead of one.",
    "Delete column",
    "Are you sure you want to delete the column",
    "Delete relation",
    "Are you sure you want to delete the relation",
    "Name must have at least 1 character",
    "Column settings",
    "No settings",
    "The field type chosen for the column has no associated settings. Only selection fields have settings.",
    "Represents",
    "and",
    "may have",
    "one",
    "many",
    "Deleted table",
    "The table in the relation was deleted, it is currently unavailable.",
    "References artifact type",
    "Create your first table",
    "You haven't created any tables in ",
    " yet, to create a new table just click go to ",
    " and you can create your table",
    "Go to ",
    "Name must have at least 1 character.",
    "A name must be valid UTF-8 text.",
    "A name cannot contain control characters.",
    "A name can have at most ",
    " characters.",
};

const DynamicDatabaseManagerTexts kPortuguese{
    "Base de dados",
    "tem",
    "Não é possível eliminar tabelas com relações.",
    "Não é possível eliminar uma lista de opções enquanto estiver a ser utilizada.",
    "Necessita de duas tabelas para criar uma relação.",
    "Não pode criar uma relação de um para um quando ambas as tabelas já têm dados.",
    "Não pode criar uma relação de um para muitos se a tabela de destino já tiver dados.",
    "A tabela de destino já tem dados.",
    "Não é possível criar esta relação porque criaria uma dependência circular entre tabelas.",
    "Não é possível atualizar o tipo de coluna porque contém dados.",
    "Não é possível atualizar a coluna para não obrigatória porque contém valores não definidos.",
    "Não é possível atualizar a coluna para única porque contém valores duplicados.",
    "Não é possível atualizar a coluna porque contém dados.",
    "Não é possível reduzir o número de valores múltiplos porque existe uma linha com mais valores do que o novo "
    "valor múltiplo.",
    "Não é possível atualizar a coluna para referência porque contém dados.",
    "A tabela que estava a visualizar foi eliminada por outro utilizador.",
    "Ocorreu um erro ao ligar a coluna à lista de opções.",
    "Ocorreu um erro ao criar a lista de opções.",
    "Ocorreu um erro ao atualizar a lista de opções.",
    "Nova tabela",
    "Nova coluna",
    "Relação",
    "Coluna",
    "Tipo",
    "Único",
    "Obrigatório",
    "Valor múltiplo",
    "Definições da tabela",
    "Voltar às tabelas",
    "Tabela vazia",
    "A tabela está vazia, ainda não definiu nenhuma coluna para a tabela",
    "Ainda não há tabelas. Nova tabela cria a primeira.",
    "Dados",
    "Adicionar",
    "Criar tabela",
    "Ainda não criou nenhuma tabela; para continuar, tem de criar uma tabela",
    "Definições",
    "Adicionar colunas",
    "Um campo único exige que todos os registos sejam diferentes.",
    "Um campo obrigatório tem de ser preenchido.",
    "Um campo de valor múltiplo permite introduzir vários valores em vez de um.",
    "Eliminar coluna",
    "Tem a certeza de que pretende eliminar a coluna",
    "Eliminar relação",
    "Tem a certeza de que pretende eliminar a relação",
    "O nome deve ter no mínimo 1 caracter",
    "Definições da coluna",
    "Sem definições",
    "O tipo de campo escolhido para a coluna não tem definições associadas. Apenas os campos de seleção têm "
    "definições.",
    "Representa",
    "e",
    "pode ter",
    "um(a)",
    "vários(as)",
    "Tabela eliminada",
    "A tabela existente na relação foi eliminada, neste momento não está disponível.",
    "Referencia o tipo de artefacto",
    "Crie a sua primeira tabela",
    "Ainda não criou nenhuma tabela em ",
    "; para criar uma nova tabela basta clicar em ir para ",
    " e poderá criar a sua tabela",
    "Ir para ",
    "O nome deve ter no mínimo 1 caracter.",
    "Um nome tem de ser texto UTF-8 válido.",
    "Um nome não pode conter caracteres de controlo.",
    "Um nome pode ter no máximo ",
    " caracteres.",
};

std::string language(const core::Locale& locale) { return core::canonicalLanguageCode(locale.languageCode); }

}  // namespace

DynamicDatabaseManagerLocalizationsEn::DynamicDatabaseManagerLocalizationsEn()
    : DynamicDatabaseManagerLocalizations("en", kEnglish) {}
DynamicDatabaseManagerLocalizationsPt::DynamicDatabaseManagerLocalizationsPt()
    : DynamicDatabaseManagerLocalizations("pt", kPortuguese) {}

std::string DynamicDatabaseManagerLocalizations::message(persistence::Errors error) const {
  using persistence::Errors;
  const auto& t = texts();
  switch (error) {
    case Errors::none: return "";
    case Errors::relationExist: return t.relationExist;
    case Errors::multiOptionsLinkExist: return t.multiOptionsLinkExist;
    case Errors::cannotCreateOneToManyRelationWithDataInTarget: return t.cannotCreateOneToManyRelationWithDataInTarget;
    case Errors::cannotCreateOneToOneRelationTablesWithDataInTarget:
      return t.cannotCreateOneToOneRelationTablesWithDataInTarget;
    case Errors::circularDependencyDetected: return t.circularDependencyDetected;
    case Errors::twoTablesRequired: return t.twoTablesRequired;
    case Errors::targetTableHasData: return t.targetTableHasData;
  }
  return "";
}

std::string DynamicDatabaseManagerLocalizations::message(InvalidUpdateColumnErrorType type) const {
  using K = InvalidUpdateColumnErrorType;
  const auto& t = texts();
  switch (type) {
    case K::cannotUpdateColumnType: return t.cannotUpdateColumnType;
    case K::cannotUpdateColumnToNotNull: return t.cannotUpdateColumnToNotNull;
    case K::cannotUpdateColumnToUnique: return t.cannotUpdateColumnToUnique;
    case K::cannotUpdateMultipleValues: return t.cannotUpdateMultipleValues;
    case K::cannotDecreaseMultipleValues: return t.cannotDecreaseMultipleValues;
    case K::cannotUpdateColumnTypeReference: return t.cannotUpdateColumnTypeReference;
  }
  return "";
}

std::string DynamicDatabaseManagerLocalizations::message(persistence::UserDefinedNameRefusal refusal,
                                                         std::size_t maxCharacters) const {
  using R = persistence::UserDefinedNameRefusal;
  const auto& t = texts();
  switch (refusal) {
    case R::empty: return t.nameEmpty;
    case R::invalidUtf8: return t.nameInvalidUtf8;
    case R::controlCharacters: return t.nameControlCharacters;
    case R::tooLong: return std::string(t.nameTooLongStart) + std::to_string(maxCharacters) + t.nameTooLongEnd;
  }
  return "";
}

std::shared_ptr<const DynamicDatabaseManagerLocalizations> lookupDynamicDatabaseManagerLocalizations(
    const core::Locale& locale) {
  static const auto english = std::make_shared<const DynamicDatabaseManagerLocalizationsEn>();
  static const auto portuguese = std::make_shared<const DynamicDatabaseManagerLocalizationsPt>();
  const std::string code = language(locale);
  if (code == "en") return english;
  if (code == "pt") return portuguese;
  throw core::UnsupportedLocaleError("DynamicDatabaseManagerLocalizations cannot load the unsupported locale \"" +
                                     core::localeToString(locale) + "\"");
}

bool DynamicDatabaseManagerLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  const std::string code = language(locale);
  return code == "en" || code == "pt";
}

platform::async::Future<std::shared_ptr<const DynamicDatabaseManagerLocalizations>>
DynamicDatabaseManagerLocalizationsDelegate::load(const core::Locale& locale) const {
  return platform::async::Future<std::shared_ptr<const DynamicDatabaseManagerLocalizations>>::value(
      lookupDynamicDatabaseManagerLocalizations(locale));
}

core::Localization dynamicDatabaseManagerLocalization() {
  return core::Localization{std::make_shared<const DynamicDatabaseManagerLocalizationsDelegate>(),
                            DynamicDatabaseManagerLocalizations::kName};
}

core::Locale applicationLocale(platform::locator::Locator* locator) {
  if (locator && locator->isRegistered<core::AppConfigurations>())
    return locator->get<core::AppConfigurations>()->localeOrDefault();
  return core::Locale("en", "GB");
}

std::string getModuleShortName(const core::Locale& locale) {
  return lookupDynamicDatabaseManagerLocalizations(locale)->texts().moduleShortName;
}

std::string errorMessage(persistence::Errors error, platform::locator::Locator* locator) {
  return lookupDynamicDatabaseManagerLocalizations(applicationLocale(locator))->message(error);
}

std::string errorMessage(InvalidUpdateColumnErrorType type, platform::locator::Locator* locator) {
  return lookupDynamicDatabaseManagerLocalizations(applicationLocale(locator))->message(type);
}

}  // namespace veltra::dynamic_database_manager
