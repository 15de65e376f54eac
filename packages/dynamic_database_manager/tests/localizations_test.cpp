// The module's texts: which set a locale gets, the refusal messages in both languages, and the application's
// locale for messages made outside views; the names the type picker offers.

#include <gtest/gtest.h>

#include <veltra/platform/locator/locator.h>

#include "fixed_locale.h"
#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"
#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

namespace veltra::dynamic_database_manager {
namespace {

using persistence::Errors;
using Refusal = InvalidUpdateColumnErrorType;
using test_support::FixedLocale;

TEST(DynamicDatabaseManagerTexts, RefusalsHaveTheirMessageInEachLanguage) {
  struct Case {
    Errors error;
    const char* english;
    const char* portuguese;
  };
  const std::vector<Case> cases{
      {Errors::none, "", ""},
      {Errors::relationExist, "Cannot delete tables with relations.", "Não é possível eliminar tabelas com relações."},
      {Errors::multiOptionsLinkExist, "Cannot delete an options list while it is being used.",
       "Não é possível eliminar uma lista de opções enquanto estiver a ser utilizada."},
      {Errors::twoTablesRequired, "You need two tables to create a relation.",
       "Necessita de duas tabelas para criar uma relação."},
      {Errors::cannotCreateOneToOneRelationTablesWithDataInTarget,
       "Cannot create a one-to-one relation when both tables already have data.",
       "Não pode criar uma relação de um para um quando ambas as tabelas já têm dados."},
      {Errors::cannotCreateOneToManyRelationWithDataInTarget,
       "Cannot create a one-to-many relation if the target table already has data.",
       "Não pode criar uma relação de um para muitos se a tabela de destino já tiver dados."},
      {Errors::targetTableHasData, "Target table already has data", "A tabela de destino já tem dados."},
      {Errors::circularDependencyDetected,
       "Cannot create this relation because it would create a circular dependency between tables.",
       "Não é possível criar esta relação porque criaria uma dependência circular entre tabelas."},
  };
  auto en = lookupDynamicDatabaseManagerLocalizations(core::Locale("en", "US"));
  auto pt = lookupDynamicDatabaseManagerLocalizations(core::Locale("pt", "BR"));
  EXPECT_EQ(en->localeName(), "en");
  EXPECT_EQ(pt->localeName(), "pt");
  for (const auto& c : cases) {
    EXPECT_EQ(en->message(c.error), c.english);
    EXPECT_EQ(pt->message(c.error), c.portuguese);
  }
  // Every kind once, in the order the kinds are declared.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(cases[i].error), i);
}

TEST(DynamicDatabaseManagerTexts, RefusedColumnChangesHaveTheirMessage) {
  struct Case {
    Refusal type;
    const char* english;
    const char* portuguese;
  };
  const std::vector<Case> cases{
      {Refusal::cannotUpdateColumnType, "Cannot update column type because it contains data.",
       "Não é possível atualizar o tipo de coluna porque contém dados."},
      {Refusal::cannotUpdateColumnToNotNull,
       "Cannot update column to not mandatory because it contains undefined values.",
       "Não é possível atualizar a coluna para não obrigatória porque contém valores não definidos."},
      {Refusal::cannotUpdateColumnToUnique, "Cannot update column to unique because it contains duplicate values.",
       "Não é possível atualizar a coluna para única porque contém valores duplicados."},
      {Refusal::cannotUpdateMultipleValues, "Cannot update column because it contains data.",
       "Não é possível atualizar a coluna porque contém dados."},
      {Refusal::cannotDecreaseMultipleValues,
       "Cannot decrease the number of multiple values because there is a row with more values than the new multiple "
       "value.",
       "Não é possível reduzir o número de valores múltiplos porque existe uma linha com mais valores do que o novo "
       "valor múltiplo."},
      {Refusal::cannotUpdateColumnTypeReference, "Cannot update column to reference because it contains data.",
       "Não é possível atualizar a coluna para referência porque contém dados."},
  };
  auto en = lookupDynamicDatabaseManagerLocalizations(core::Locale("en", "GB"));
  auto pt = lookupDynamicDatabaseManagerLocalizations(core::Locale("pt", "PT"));
  for (const auto& c : cases) {
    EXPECT_EQ(en->message(c.type), c.english) << toString(c.type);
    EXPECT_EQ(pt->message(c.type), c.portuguese) << toString(c.type);
  }
}

TEST(DynamicDatabaseManagerTexts, MessagesOutsideViewsFollowTheApplicationLocale) {
  platform::locator::Locator none;
  EXPECT_EQ(errorMessage(Errors::relationExist, &none), "Cannot delete tables with relations.");
  EXPECT_EQ(errorMessage(Errors::relationExist, nullptr), "Cannot delete tables with relations.");

  platform::locator::Locator unset;
  unset.registerSingleton<core::AppConfigurations>(std::make_shared<FixedLocale>(std::nullopt));
  EXPECT_EQ(applicationLocale(&unset).languageCode, "en");

  platform::locator::Locator portuguese;
  auto config = std::make_shared<FixedLocale>(core::Locale("pt", "PT"));
  portuguese.registerSingleton<core::AppConfigurations>(config);
  EXPECT_EQ(errorMessage(Refusal::cannotUpdateColumnToUnique, &portuguese),
            "Não é possível atualizar a coluna para única porque contém valores duplicados.");
  config->setLocale(core::Locale("en", "US"));
  EXPECT_EQ(errorMessage(Refusal::cannotUpdateColumnToUnique, &portuguese),
            "Cannot update column to unique because it contains duplicate values.");

  EXPECT_EQ(getModuleShortName(core::Locale("pt", "BR")), "Base de dados");
  EXPECT_EQ(getModuleShortName(core::Locale("en", "US")), "Database");
  config->setLocale(core::Locale("fr", "FR"));
  try {
    errorMessage(Errors::relationExist, &portuguese);
    ADD_FAILURE() << "a French locale was accepted";
  } catch (const core::UnsupportedLocaleError& e) {
    EXPECT_NE(std::string(e.what()).find("fr_FR"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(DynamicDatabaseManagerLocalizationsDelegate().isSupported(core::Locale("fr", "FR")));
  EXPECT_TRUE(DynamicDatabaseManagerLocalizationsDelegate().isSupported(core::Locale("pt", "BR")));
}

// The designer's own texts sit after the refusals in a positional set; a text left out would read as null.
TEST(DynamicDatabaseManagerTexts, DesignerTextsAreTranslated) {
  using T = DynamicDatabaseManagerTexts;
  const std::vector<const char* T::*> fields{&T::tableDeletedByAnotherUser, &T::errorLinkingOptions,
                                             &T::errorCreatingOptions,       &T::errorUpdatingOptions,
                                             &T::newTable,                   &T::newColumn,
                                             &T::relationKind,               &T::nameHeading,
                                             &T::typeHeading,                &T::uniqueHeading,
                                             &T::mandatoryHeading,           &T::multipleHeading,
                                             &T::tableSettings,              &T::backToTables,
                                             &T::emptyTableTitle,            &T::emptyTableHint,
                                             &T::noTablesYet,                &T::dataTitle,
                                             &T::createTableTitle,           &T::noTablesText,
                                             &T::settings,                   &T::addColumns,
                                             &T::uniqueTooltip,              &T::mandatoryTooltip,
                                             &T::multiValueTooltip,          &T::deleteColumn,
                                             &T::deleteColumnQuestion,       &T::deleteRelation,
                                             &T::deleteRelationQuestion,     &T::tableNameTooShort,
                                             &T::columnSettings,             &T::noSettings,
                                             &T::noSettingsNote,             &T::represents,
                                             &T::andWord,                    &T::mayHave,
                                             &T::sideOne,                    &T::sideMany,
                                             &T::deletedTable,               &T::deletedTableNote,
                                             &T::referencesArtifactType,     &T::createFirstTable,
                                             &T::firstTableStart,            &T::firstTableMiddle,
                                             &T::firstTableEnd,              &T::goTo,
                                             &T::nameEmpty,                  &T::nameInvalidUtf8,
                                             &T::nameControlCharacters,      &T::nameTooLongStart};
  const auto& en = lookupDynamicDatabaseManagerLocalizations(core::Locale("en", "GB"))->texts();
  const auto& pt = lookupDynamicDatabaseManagerLocalizations(core::Locale("pt", "PT"))->texts();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const char* english = en.*fields[i];
    const char* portuguese = pt.*fields[i];
    ASSERT_NE(english, nullptr) << i;
    ASSERT_NE(portuguese, nullptr) << i;
    EXPECT_STRNE(english, "") << i;
    EXPECT_STRNE(english, portuguese) << i;
  }
  EXPECT_STREQ(en.newTable, "New table");
  EXPECT_STREQ(pt.newColumn, "Nova coluna");
  EXPECT_STREQ(en.tableSettings, "Table settings");
  EXPECT_STREQ(pt.tableSettings, "Definições da tabela");
  EXPECT_STREQ(en.multipleHeading, "Multi value");
  EXPECT_STREQ(en.emptyTableHint, "The table is empty, you haven't defined any columns for the table yet");
  // The store's refusals keep their English texts byte for byte.
  using R = persistence::UserDefinedNameRefusal;
  const auto english = lookupDynamicDatabaseManagerLocalizations(core::Locale("en", "GB"));
  EXPECT_EQ(english->message(R::empty, 255), "Name must have at least 1 character.");
  EXPECT_EQ(english->message(R::tooLong, 255), "A name can have at most 255 characters.");
  EXPECT_EQ(lookupDynamicDatabaseManagerLocalizations(core::Locale("pt", "PT"))->message(R::tooLong, 64),
            "Um nome pode ter no máximo 64 caracteres.");
}

TEST(DynamicDatabaseManagerTexts, TheTypePickerNamesWhatItOffers) {
  using T = DynamicColumnType;
  struct Case {
    bool references;
    core::Locale locale;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {true, core::Locale("en", "GB"),
       {"Text", "Number", "Decimal number", "Boolean", "Single select", "Exclusive select", "Multi select", "Reference",
        "Date", "Date and time"}},
      {true, core::Locale("pt", "BR"),
       {"Texto", "Número", "Número decimal", "Booleano", "Seleção única", "Seleção exclusiva", "Seleção múltipla",
        "Referência", "Data", "Data e hora"}},
      {false, core::Locale("en", "US"),
       {"Text", "Number", "Decimal number", "Boolean", "Single select", "Exclusive select", "Multi select", "Date",
        "Date and time"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::localeToString(c.locale) + (c.references ? " with references" : " without references"));
    const auto picker = ColumnTypeLogic::pickableTypes(c.references);
    std::vector<std::string> names;
    for (auto type : picker) names.push_back(ColumnTypeLogic::typeName(type, c.locale));
    EXPECT_EQ(names, c.names);
    EXPECT_FALSE(ColumnTypeLogic::pickerIndex(picker, T::tsid)) << "the hidden key type is never offered";
    EXPECT_EQ(ColumnTypeLogic::pickerIndex(picker, T::dateTime), picker.size() - 1);
    // Both reference types show as the one reference entry, when it is offered.
    const auto reference = ColumnTypeLogic::pickerIndex(picker, T::artifactReferenceId);
    EXPECT_EQ(reference.has_value(), c.references);
    EXPECT_EQ(ColumnTypeLogic::pickerIndex(picker, T::artifactCoordinateId), reference);
  }
  EXPECT_EQ(ColumnTypeLogic::typeName(T::artifactCoordinateId, core::Locale("pt")), "Referência");
  EXPECT_THROW(ColumnTypeLogic::typeName(T::tsid, core::Locale("en")), std::invalid_argument);
  EXPECT_TRUE(ColumnTypeLogic::hasSettings(T::artifactReferenceId));
  EXPECT_TRUE(ColumnTypeLogic::hasSettings(T::multiSelect));
  EXPECT_FALSE(ColumnTypeLogic::hasSettings(T::dateTime));
  EXPECT_THROW(ColumnTypeLogic::hasSettings(T::tsid), std::invalid_argument);
}

}  // namespace
}  // namespace veltra::dynamic_database_manager
