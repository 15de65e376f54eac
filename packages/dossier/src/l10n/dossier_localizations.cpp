#include "veltra/dossier/dossier_service.h"

namespace veltra::dossier {

namespace {

class DossierLocalizationsEn final : public DossierLocalizations {
 public:
  std::string localeName() const override { return "en"; }
  std::string dossier() const override { return "Dossier"; }
  std::string dividerNameCannotBeEmpty() const override { return "Divider name cannot be left blank."; }
  std::string dividerNameCannotBeOnlySpaces() const override { return "Divider name cannot consist only of spaces."; }
};

class DossierLocalizationsPt final : public DossierLocalizations {
 public:
  std::string localeName() const override { return "pt"; }
  std::string dossier() const override { return "Dossier"; }
  std::string dividerNameCannotBeEmpty() const override {
    return "O nome do separador não pode ser deixado em branco.";
  }
  std::string dividerNameCannotBeOnlySpaces() const override {
    return "O nome do separador não pode ser composto apenas por espaços.";
  }
};

}  // namespace

std::shared_ptr<const DossierLocalizations> lookupDossierLocalizations(const core::Locale& locale) {
  static const auto english = std::make_shared<const DossierLocalizationsEn>();
  static const auto portuguese = std::make_shared<const DossierLocalizationsPt>();
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return english;
  if (language == "pt") return portuguese;
  throw core::UnsupportedLocaleError("DossierLocalizations.delegate failed to load unsupported locale \"" +
                                     core::localeToString(locale) + "\"");
}

}  // namespace veltra::dossier
