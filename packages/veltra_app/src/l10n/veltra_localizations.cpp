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
    "Window",
    "Open in new window",
    "Show on hover",
    "Always visible",
    "Synchronizing data",
    "We are performing the necessary synchronization to ensure you have the best possible experience when using our services",
    "Unable to synchronize the last operation. The application switched to offline mode",
    "Unable to synchronize. The application switched to offline mode",
    "Update available",
    "To continue using our application in online mode, you need to perform the update.\nContact the system administrator",
    "Continue offline",
    "There was a problem with synchronization, please restart the application or contact the system administrator.",
    "Synchronization stopped: the same error came back at each restart. Restart the application to retry; if it "
    "stops again, contact your administrator.",
    "Your edit was not saved: another device's change was kept.",
    "Your last change is too large to send to your other devices: it stays on this one only. Make it in smaller "
    "parts to share it.",
    "Maintenance in progress!",
    "The application has entered maintenance mode.\nIt will automatically switch to offline mode.",
    "Continue in offline mode",
    "Your desktop's keyring is asking for its password: Veltra keeps your session and the key of your local database "
    "there. The start goes on once you answer; if you refuse, you sign in again.",
    "No keyring answers on this desktop. Veltra keeps your session and the key of your local database in the keyring, "
    "so without one you sign in at every start.",
    "The server refused your last change, so it was not kept. Please make it again.",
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
    "Janela",
    "Abrir em nova janela",
    "Mostrar ao passar o rato",
    "Sempre visível",
    "A sincronizar dados",
    "Estamos a realizar a sincronização necessária para assegurar que terá a melhor experiência possível ao utilizar os nossos serviços",
    "Não foi possível sincronizar a última operação. A aplicação mudou para o modo offline",
    "Não foi possível sincronizar. A aplicação mudou para o modo offline",
    "Actualização disponível",
    "Para continuar a utilizar a nossa aplicação no modo online, é necessário realizar a actualização.\nContacte o administrador do sistema",
    "Continuar offline",
    "Houve um problema na sincronização, por favor reinicie a aplicação ou contacte o administrador do sistema.",
    "A sincronização parou: o mesmo erro voltou a cada reinício. Reinicie a aplicação para tentar de novo; se voltar "
    "a parar, contacte o administrador.",
    "A sua alteração não foi guardada: ficou a de outro dispositivo.",
    "A sua última alteração é demasiado grande para ser enviada aos seus outros dispositivos: fica só neste. Faça-a "
    "em partes mais pequenas para a partilhar.",
    "Manutenção em curso",
    "A aplicação entrou em modo de manutenção.\nVai mudar automaticamente para modo offline.",
    "Continuar em modo offline",
    "O porta-chaves do ambiente de trabalho pede a sua palavra-passe: o Veltra guarda lá a sua sessão e a chave da "
    "base de dados local. O arranque continua quando responder; se recusar, inicia sessão de novo.",
    "Nenhum porta-chaves responde neste ambiente de trabalho. O Veltra guarda a sua sessão e a chave da base de dados "
    "local no porta-chaves; sem ele, inicia sessão em cada arranque.",
    "O servidor recusou a sua última alteração, que por isso não foi guardada. Faça-a de novo.",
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

const VeltraTexts& shownVeltraTexts(const core::Locale& locale) {
  return core::canonicalLanguageCode(locale.languageCode) == "pt" ? kPortuguese : kEnglish;
}

}  // namespace veltra::app
