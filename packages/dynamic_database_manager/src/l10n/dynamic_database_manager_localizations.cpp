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
    "Name",
    "Type",
    "Unique",
    "Mandatory",
    "Multiple",
    "Table settings",
    "Back to the tables",
    "This table has no columns yet",
    "Add a column with New column, or name the new row below and choose its type.",
    "No tables yet. New table makes the first one.",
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
    "Nome",
    "Tipo",
    "Único",
    "Obrigatório",
    "Múltiplo",
    "Definições da tabela",
    "Voltar às tabelas",
    "Esta tabela ainda não tem colunas",
    "Adicione uma coluna com Nova coluna, ou dê um nome à nova linha abaixo e escolha o seu tipo.",
    "Ainda não há tabelas. Nova tabela cria a primeira.",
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
