#include "l10n/veltra_localizations.h"

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::app {

namespace {

constexpr VeltraTexts kEnglish{
    "Applications",
    "Collapse menu",
    "Expand menu",
    "Close Veltra?",
    "Closing this window will close all other open Veltra windows. Do you want to continue?",
    "Cancel",
    "Close all",
    "Oops!",
    "Please check your internet connection.",
    "The page you are looking for does not exist or is no longer available",
    "Homepage",
    "New version available",
    "Update required",
    "A new version of the app is available. We recommend updating.",
    "This version of the app is no longer supported. Please update to continue.",
    "Update",
    "Not now",
};

constexpr VeltraTexts kPortuguese{
    "Aplicações",
    "Recolher menu",
    "Expandir menu",
    "Fechar Veltra?",
    "Ao fechar esta janela irá fechar todas as outras janelas abertas do Veltra. Deseja continuar?",
    "Cancelar",
    "Fechar tudo",
    "Oops!",
    "Por favor, verifique a sua conexão à internet.",
    "A página que procura não existe ou já não está disponível",
    "Página inicial",
    "Nova versão disponível",
    "Atualização obrigatória",
    "Está disponível uma nova versão da aplicação. Recomendamos que atualize.",
    "Esta versão da aplicação já não é suportada. Atualize para continuar.",
    "Atualizar",
    "Agora não",
};

class VeltraLocalizationsEn final : public VeltraLocalizations {
 public:
  const VeltraTexts& texts() const override { return kEnglish; }
  std::string languageCode() const override { return "en"; }
};

class VeltraLocalizationsPt final : public VeltraLocalizations {
 public:
  const VeltraTexts& texts() const override { return kPortuguese; }
  std::string languageCode() const override { return "pt"; }
};

}  // namespace

std::shared_ptr<const VeltraLocalizations> lookupVeltraLocalizations(const core::Locale& locale) {
  std::string code = core::canonicalLanguageCode(locale.languageCode);
  if (code == "en") return std::make_shared<VeltraLocalizationsEn>();
  if (code == "pt") return std::make_shared<VeltraLocalizationsPt>();
  throw UnsupportedVeltraLocale("VeltraLocalizations.delegate failed to load unsupported locale \"" +
                                core::localeToString(locale) + "\".");
}

}  // namespace veltra::app
