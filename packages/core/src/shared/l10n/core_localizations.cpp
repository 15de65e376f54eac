#include "veltra/core/shared/l10n/core_localizations.h"

#include <array>
#include <utility>

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::core {
namespace {

const CoreTexts kEnglish{
    "Search",
    "Name",
    "Table",
    "Import: Most recent",
    "Import: Oldest",
    "Modules",
    "Others",
    "Space",
    "or",
    "Keyboard Shortcuts",
    "Close",
    "Cancel",
    "Apply",
    "Select color",
    "Select shade",
    "Select color and shades",
    "Primary",
    "Accent",
    "Wheel",
    "Recent colors",
    "Connection Status",
    "Connectivity to Veltra server",
    "Force offline mode",
    "Connected access",
    "Disconnected access",
    "Online mode is currently unavailable because the application is under maintenance.",
    "Maximise the window to continue",
    "If you need help, contact support.",
    "Window",
    "Open in new window",
    "Show on hover",
    "Always visible",
    "Show Keyboard Shortcuts",
    "Undo",
    "Redo",
    "Copy",
    "Paste",
    "Duplicate",
    "Select All",
    "Print",
    "Create",
    "English",
    "ENG",
    "Create \"",
    "\"",
};

const CoreTexts kPortuguese{
    "Pesquisar",
    "Nome",
    "Tabela",
    "Importação: Mais recente",
    "Importação: Mais antigo",
    "Módulos",
    "Outros",
    "Espaço",
    "ou",
    "Atalhos de Teclado",
    "Fechar",
    "Cancelar",
    "Aplicar",
    "Selecione a cor",
    "Selecione a tonalidade",
    "Selecione a cor e as tonalidades",
    "Primária",
    "Destaque",
    "Roda",
    "Cores recentes",
    "Estado da Ligação",
    "Conectividade ao servidor Veltra",
    "Forçar modo offline",
    "Acesso ligado",
    "Acesso desligado",
    "O modo online não está disponível neste momento, porque a aplicação está em manutenção!",
    "Maximize a janela para continuar",
    "Se precisar de ajuda, contacte o suporte.",
    "Janela",
    "Abrir em nova janela",
    "Mostrar ao passar o rato",
    "Sempre visível",
    "Mostrar Atalhos de Teclado",
    "Desfazer",
    "Refazer",
    "Copiar",
    "Colar",
    "Duplicar",
    "Selecionar tudo",
    "Imprimir",
    "Criar",
    "Português",
    "POR",
    "Criar \"",
    "\"",
};

const std::array<std::pair<std::string_view, std::string CoreTexts::*>, 43> kKeys{{
    {"search", &CoreTexts::search},
    {"name", &CoreTexts::name},
    {"table", &CoreTexts::table},
    {"importMostRecent", &CoreTexts::importMostRecent},
    {"importOldest", &CoreTexts::importOldest},
    {"modules", &CoreTexts::modules},
    {"others", &CoreTexts::others},
    {"space", &CoreTexts::space},
    {"or", &CoreTexts::or_},
    {"keyboardShortcuts", &CoreTexts::keyboardShortcuts},
    {"close", &CoreTexts::close},
    {"cancel", &CoreTexts::cancel},
    {"apply", &CoreTexts::apply},
    {"selectColor", &CoreTexts::selectColor},
    {"selectShade", &CoreTexts::selectShade},
    {"selectColorAndShades", &CoreTexts::selectColorAndShades},
    {"primary", &CoreTexts::primary},
    {"accent", &CoreTexts::accent},
    {"wheel", &CoreTexts::wheel},
    {"recentColors", &CoreTexts::recentColors},
    {"connectionStatus", &CoreTexts::connectionStatus},
    {"serverConnectivity", &CoreTexts::serverConnectivity},
    {"forceOfflineMode", &CoreTexts::forceOfflineMode},
    {"connectedAccess", &CoreTexts::connectedAccess},
    {"disconnectedAccess", &CoreTexts::disconnectedAccess},
    {"maintenanceMode", &CoreTexts::maintenanceMode},
    {"maximizeWindowToContinue", &CoreTexts::maximizeWindowToContinue},
    {"contactSupport", &CoreTexts::contactSupport},
    {"window", &CoreTexts::window},
    {"openInNewWindow", &CoreTexts::openInNewWindow},
    {"showOnHover", &CoreTexts::showOnHover},
    {"alwaysVisible", &CoreTexts::alwaysVisible},
    {"showKeyboardShortcuts", &CoreTexts::showKeyboardShortcuts},
    {"undo", &CoreTexts::undo},
    {"redo", &CoreTexts::redo},
    {"copy", &CoreTexts::copy},
    {"paste", &CoreTexts::paste},
    {"duplicate", &CoreTexts::duplicate},
    {"selectAll", &CoreTexts::selectAll},
    {"print", &CoreTexts::print},
    {"create", &CoreTexts::create},
    {"languageName", &CoreTexts::languageName},
    {"languageShortName", &CoreTexts::languageShortName},
}};

}  // namespace

std::optional<std::string> CoreLocalizations::textByKey(std::string_view key) const {
  for (const auto& [name, field] : kKeys) {
    if (name == key) return texts_.*field;
  }
  return std::nullopt;
}

CoreLocalizationsEn::CoreLocalizationsEn() : CoreLocalizations("en", kEnglish) {}
CoreLocalizationsPt::CoreLocalizationsPt() : CoreLocalizations("pt", kPortuguese) {}

std::shared_ptr<const CoreLocalizations> lookupCoreLocalizations(const Locale& locale) {
  static const auto english = std::make_shared<const CoreLocalizationsEn>();
  static const auto portuguese = std::make_shared<const CoreLocalizationsPt>();
  std::string language = canonicalLanguageCode(locale.languageCode);
  if (language == "en") return english;
  if (language == "pt") return portuguese;
  throw UnsupportedLocaleError("CoreLocalizations.delegate failed to load unsupported locale \"" + localeToString(locale) +
                               "\"");
}

}  // namespace veltra::core
