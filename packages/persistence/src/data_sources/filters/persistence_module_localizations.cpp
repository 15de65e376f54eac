#include "veltra/persistence/data_sources/filters/persistence_module_localizations.h"

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/platform/locator/locator.h"

#include <stdexcept>

namespace veltra::persistence::data_sources {

namespace {

using Op = ConditionalFilterExpressionOperator;

const PersistenceTexts kEnglish{
    "Add filters", "Clean",   "Select filter", "Search filters", "Confirm",      "Minimum",      "Maximum",
    "Insert value", "True",   "False",         "From",           "To",           "Search",       "Select all",
    "DataView",    "Indexes", "Columns",       "Data Sources",   "Tables",       "Equals",       "Not equals",
    "Contains",    "Does not contain", "Contains", "Greater than", "Greater or equal", "Less than", "Less or equal",
    "Between"};

const PersistenceTexts kPortuguese{
    "Adicionar filtros", "Limpar",  "Selecionar filtro", "Procurar filtros", "Confirmar", "Mínimo", "Máximo",
    "Inserir valor",     "Verdadeiro", "Falso",          "De",               "Até",       "Procurar", "Selecionar tudo",
    "Vista de dados",    "Índices", "Colunas",           "Fontes de dados",  "Tabelas",   "Igual a", "Diferente de",
    "Contém",            "Não contém", "Contém",         "Maior",            "Maior ou igual", "Menor", "Menor ou igual",
    "Entre"};

std::string language(const core::Locale& locale) { return core::canonicalLanguageCode(locale.languageCode); }

}  // namespace

PersistenceModuleLocalizationsEn::PersistenceModuleLocalizationsEn() : PersistenceModuleLocalizations("en", kEnglish) {}
PersistenceModuleLocalizationsPt::PersistenceModuleLocalizationsPt()
    : PersistenceModuleLocalizations("pt", kPortuguese) {}

std::string PersistenceModuleLocalizations::operatorName(Op op) const {
  const auto& t = texts();
  switch (op) {
    case Op::equals:
      return t.equals;
    case Op::notEquals:
      return t.notEquals;
    case Op::isIn:
      return t.isIn;
    case Op::isNotIn:
      return t.isNotIn;
    case Op::like:
      return t.like;
    case Op::greaterThan:
      return t.greaterThan;
    case Op::greaterOrEqualsThan:
      return t.greaterOrEqualsThan;
    case Op::lessThan:
      return t.lessThan;
    case Op::lessOrEqualsThan:
      return t.lessOrEqualsThan;
    case Op::between:
      return t.between;
  }
  return t.equals;
}

std::string PersistenceModuleLocalizations::columnTypeName(ColumnType type) const {
  if (type == ColumnType::tsid) throw FilterArgumentError("Tsid type does not have a name");
  return typeName(type, localeName());
}

std::shared_ptr<const PersistenceModuleLocalizations> lookupPersistenceModuleLocalizations(const core::Locale& locale) {
  static const auto english = std::make_shared<const PersistenceModuleLocalizationsEn>();
  static const auto portuguese = std::make_shared<const PersistenceModuleLocalizationsPt>();
  std::string code = language(locale);
  if (code == "en") return english;
  if (code == "pt") return portuguese;
  throw core::UnsupportedLocaleError(
      "PersistenceModuleLocalizations.delegate failed to load unsupported locale \"" + core::localeToString(locale) +
      "\". This is likely an issue with the localizations generation tool. Please file an issue on GitHub with a "
      "reproducible sample app and the gen-l10n configuration that was used.");
}

bool PersistenceModuleLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  std::string code = language(locale);
  return code == "en" || code == "pt";
}

platform::async::Future<std::shared_ptr<const PersistenceModuleLocalizations>> PersistenceModuleLocalizationsDelegate::load(
    const core::Locale& locale) const {
  return platform::async::Future<std::shared_ptr<const PersistenceModuleLocalizations>>::value(
      lookupPersistenceModuleLocalizations(locale));
}

core::Localization persistenceModuleLocalization() {
  return core::Localization{std::make_shared<const PersistenceModuleLocalizationsDelegate>(),
                            PersistenceModuleLocalizations::kName};
}

std::shared_ptr<const PersistenceModuleLocalizations> persistenceLocalizationsOf(
    const core::LoadedLocalizations& context) {
  return context.get<PersistenceModuleLocalizations>();
}

const PersistenceModuleLocalizations& l10n(const core::LoadedLocalizations& context) {
  auto found = persistenceLocalizationsOf(context);
  if (!found) throw std::logic_error("No PersistenceModuleLocalizations are loaded for this view");
  return *found;
}

std::string localizedName(Op op, const core::Locale& locale) {
  return lookupPersistenceModuleLocalizations(locale)->operatorName(op);
}

std::string localizedName(Op op) {
  core::Locale locale("en", "GB");
  try {
    auto locator = FilterValueServices::locator();
    if (locator->isRegistered<core::AppConfigurations>()) {
      locale = locator->get<core::AppConfigurations>()->localeOrDefault();
    }
  } catch (const FilterStateError&) {
    // Nothing installed on this loop: English.
  }
  return localizedName(op, locale);
}

}  // namespace veltra::persistence::data_sources
