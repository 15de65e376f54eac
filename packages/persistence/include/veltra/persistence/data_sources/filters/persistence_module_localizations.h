#pragma once
// The user-visible texts of data sources and data views: the filter panel and its editors, operator and column type
// names, and the names that formula autocompletion shows for data-view paths. English and Portuguese.

#include <memory>
#include <string>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/persistence/models/dynamic_database/column_types.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::persistence::data_sources {

struct PersistenceTexts {
  const char* addFilters;
  const char* clean;
  const char* selectFilter;
  const char* searchFilters;
  const char* confirm;
  const char* minimum;
  const char* maximum;
  const char* insertValue;
  const char* trueText;
  const char* falseText;
  const char* from;
  const char* to;
  const char* search;
  const char* selectAll;
  const char* dataView;
  const char* indexes;
  const char* columns;
  const char* dataSources;
  const char* tables;
  const char* equals;
  const char* notEquals;
  const char* isIn;
  const char* isNotIn;
  const char* like;
  const char* greaterThan;
  const char* greaterOrEqualsThan;
  const char* lessThan;
  const char* lessOrEqualsThan;
  const char* between;
};

class PersistenceModuleLocalizations {
 public:
  static constexpr const char* kName = "PersistenceModuleLocalizations";

  virtual ~PersistenceModuleLocalizations() = default;

  // "en" or "pt".
  const std::string& localeName() const { return localeName_; }
  const PersistenceTexts& texts() const { return texts_; }

  std::string addFilters() const { return texts_.addFilters; }
  std::string clean() const { return texts_.clean; }
  std::string selectFilter() const { return texts_.selectFilter; }
  std::string searchFilters() const { return texts_.searchFilters; }
  std::string confirm() const { return texts_.confirm; }
  std::string minimum() const { return texts_.minimum; }
  std::string maximum() const { return texts_.maximum; }
  std::string insertValue() const { return texts_.insertValue; }
  std::string trueText() const { return texts_.trueText; }
  std::string falseText() const { return texts_.falseText; }
  std::string from() const { return texts_.from; }
  std::string to() const { return texts_.to; }
  std::string search() const { return texts_.search; }
  std::string selectAll() const { return texts_.selectAll; }
  std::string dataView() const { return texts_.dataView; }
  std::string indexes() const { return texts_.indexes; }
  std::string columns() const { return texts_.columns; }
  std::string dataSources() const { return texts_.dataSources; }
  std::string tables() const { return texts_.tables; }

  std::string operatorName(ConditionalFilterExpressionOperator op) const;
  // The tsid type has none: FilterArgumentError "Tsid type does not have a name".
  std::string columnTypeName(ColumnType type) const;

 protected:
  PersistenceModuleLocalizations(std::string localeName, const PersistenceTexts& texts)
      : localeName_(std::move(localeName)), texts_(texts) {}

 private:
  std::string localeName_;
  const PersistenceTexts& texts_;
};

class PersistenceModuleLocalizationsEn final : public PersistenceModuleLocalizations {
 public:
  PersistenceModuleLocalizationsEn();
};

class PersistenceModuleLocalizationsPt final : public PersistenceModuleLocalizations {
 public:
  PersistenceModuleLocalizationsPt();
};

// By the language code, after the deprecated codes are replaced; other languages throw core::UnsupportedLocaleError.
std::shared_ptr<const PersistenceModuleLocalizations> lookupPersistenceModuleLocalizations(const core::Locale& locale);

class PersistenceModuleLocalizationsDelegate final
    : public core::LocalizationsDelegate<PersistenceModuleLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const PersistenceModuleLocalizations>> load(
      const core::Locale& locale) const override;
};

// The record the package registers in the locator under kName.
core::Localization persistenceModuleLocalization();

// The texts of a view subtree, or null when none are loaded there.
std::shared_ptr<const PersistenceModuleLocalizations> persistenceLocalizationsOf(
    const core::LoadedLocalizations& context);
// The same, failing with std::logic_error when none are loaded there.
const PersistenceModuleLocalizations& l10n(const core::LoadedLocalizations& context);

// An operator's name in the application's configured language (the locator's AppConfigurations), English when no
// locale is configured or nothing is installed for filter values on this loop. It does not follow the screen.
std::string localizedName(ConditionalFilterExpressionOperator op);
std::string localizedName(ConditionalFilterExpressionOperator op, const core::Locale& locale);

}  // namespace veltra::persistence::data_sources
