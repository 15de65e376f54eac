#pragma once
// The texts of the user-defined database module in English and Portuguese: the module's name and the messages of
// refused schema operations and column changes. Texts needed outside a view follow the application's locale.

#include <veltra/core/shared/l10n/locale.h>
#include <veltra/core/shared/l10n/localization.h>
#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h>

#include "veltra/dynamic_database_manager/dynamic_tables_service.h"

#include <memory>
#include <string>

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::dynamic_database_manager {

struct DynamicDatabaseManagerTexts {
  const char* moduleShortName;
  const char* contains;
  const char* relationExist;
  const char* multiOptionsLinkExist;
  const char* twoTablesRequired;
  const char* cannotCreateOneToOneRelationTablesWithDataInTarget;
  const char* cannotCreateOneToManyRelationWithDataInTarget;
  const char* targetTableHasData;
  const char* circularDependencyDetected;
  const char* cannotUpdateColumnType;
  const char* cannotUpdateColumnToNotNull;
  const char* cannotUpdateColumnToUnique;
  const char* cannotUpdateMultipleValues;
  const char* cannotDecreaseMultipleValues;
  const char* cannotUpdateColumnTypeReference;
  // The designer's own messages.
  const char* tableDeletedByAnotherUser;
  const char* errorLinkingOptions;
  const char* errorCreatingOptions;
  const char* errorUpdatingOptions;
  const char* newTable;
  const char* newColumn;
  const char* relationKind;
  // Headings of the rows' cells.
  const char* nameHeading;
  const char* typeHeading;
  const char* uniqueHeading;
  const char* mandatoryHeading;
  const char* multipleHeading;
  const char* tableSettings;
  // The details' way back to the graph of the tables, and what a table with nothing of its own shows.
  const char* backToTables;
  const char* emptyTableTitle;
  const char* emptyTableHint;
  // The graph while there is no table.
  const char* noTablesYet;
  // The home.
  const char* dataTitle;
  const char* add;
  const char* createTableTitle;
  const char* noTablesText;
  // A table's details.
  const char* settings;
  const char* addColumns;
  const char* uniqueTooltip;
  const char* mandatoryTooltip;
  const char* multiValueTooltip;
  const char* deleteColumn;
  const char* deleteColumnQuestion;
  const char* deleteRelation;
  const char* deleteRelationQuestion;
  const char* tableNameTooShort;
  // The settings panel.
  const char* columnSettings;
  const char* noSettings;
  const char* noSettingsNote;
  const char* represents;
  const char* andWord;
  const char* mayHave;
  const char* sideOne;
  const char* sideMany;
  const char* deletedTable;
  const char* deletedTableNote;
  const char* referencesArtifactType;
  // The empty data source of documents: the first text is followed by the module's name, and so on.
  const char* createFirstTable;
  const char* firstTableStart;
  const char* firstTableMiddle;
  const char* firstTableEnd;
  const char* goTo;
  // Refused table and column names; the longest allowed name's length stands between the last two.
  const char* nameEmpty;
  const char* nameInvalidUtf8;
  const char* nameControlCharacters;
  const char* nameTooLongStart;
  const char* nameTooLongEnd;
};

class DynamicDatabaseManagerLocalizations {
 public:
  static constexpr const char* kName = "DynamicDatabaseManagerLocalizations";
  virtual ~DynamicDatabaseManagerLocalizations() = default;

  // "en" or "pt".
  const std::string& localeName() const { return localeName_; }
  const DynamicDatabaseManagerTexts& texts() const { return texts_; }

  // The refusal's message; empty for none.
  std::string message(persistence::Errors error) const;
  std::string message(InvalidUpdateColumnErrorType type) const;
  std::string message(persistence::UserDefinedNameRefusal refusal, std::size_t maxCharacters) const;

 protected:
  DynamicDatabaseManagerLocalizations(std::string localeName, const DynamicDatabaseManagerTexts& texts)
      : localeName_(std::move(localeName)), texts_(texts) {}

 private:
  std::string localeName_;
  const DynamicDatabaseManagerTexts& texts_;
};

class DynamicDatabaseManagerLocalizationsEn final : public DynamicDatabaseManagerLocalizations {
 public:
  DynamicDatabaseManagerLocalizationsEn();
};

class DynamicDatabaseManagerLocalizationsPt final : public DynamicDatabaseManagerLocalizations {
 public:
  DynamicDatabaseManagerLocalizationsPt();
};

// By the language code, after deprecated codes are replaced; other languages throw core::UnsupportedLocaleError
// naming the locale.
std::shared_ptr<const DynamicDatabaseManagerLocalizations> lookupDynamicDatabaseManagerLocalizations(
    const core::Locale& locale);

class DynamicDatabaseManagerLocalizationsDelegate final
    : public core::LocalizationsDelegate<DynamicDatabaseManagerLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const DynamicDatabaseManagerLocalizations>> load(
      const core::Locale& locale) const override;
};

// The record the module registers under kName.
core::Localization dynamicDatabaseManagerLocalization();

// The locale of the locator's AppConfigurations, English of Great Britain when none is registered or set.
core::Locale applicationLocale(platform::locator::Locator* locator);
std::string getModuleShortName(const core::Locale& locale);
// Messages in the application's locale.
std::string errorMessage(persistence::Errors error, platform::locator::Locator* locator);
std::string errorMessage(InvalidUpdateColumnErrorType type, platform::locator::Locator* locator);

}  // namespace veltra::dynamic_database_manager
