#include "veltra/authentication_controller/localizations.h"

namespace veltra::authentication_controller {

namespace {

const AuthenticationControllerTexts kEnglish = {
    .pinCode = "PIN code",
    .pinEnterSubtitle = "Enter the PIN code you set to access the app",
    .incorrectPinCode = "Incorrect PIN code",
    .enter = "Enter",
    .forgotPinTitle = "Don't remember your PIN code?",
    .forgotPinText = "If you don't remember your PIN code, contact your club's system administrator to assign you a new code.",
    .endSession = "End session",
    .setPinTitle = "Set PIN code",
    .setPinSubtitle = "You must set a PIN code to access the application when offline",
    .repeatPinCode = "Repeat PIN code",
    .pinCodesDoNotMatch = "PIN codes do not match",
    .pinRequirements = "Between 4 to 6 numeric digits",
    .continueLabel = "Continue",
    .pinActivatedTitle = "PIN code activated",
    .pinActivatedText = "The PIN has been activated successfully and you can now start using the application.",
    .enterApplication = "Enter application",
    .pinActivationErrorTitle = "Error activating PIN code",
    .pinActivationErrorText = "There was a problem activating the PIN code, please try again.",
    .tryAgain = "Try again",
    .checkConnection = "Please check your internet connection.",
    .oops = "Oops!",
    .userNotFound = "User not found",
    .roles = "Roles",
    .groups = "Groups",
    .changePinCode = "Change PIN code",
    .currentPinCode = "Current PIN code",
    .newPinCode = "New PIN code",
    .confirmPinCode = "Confirm PIN code",
    .updateCode = "Update code",
    .cancel = "Cancel",
    .currentPinIncorrect = "The current PIN code is incorrect. Please try again.",
    .pinChanged = "PIN code has been changed successfully.",
    .pinChangeFailed = "Error changing PIN code. Please try again.",
    .clearPinCode = "Clear PIN code",
    .clearPinQuestion = "Are you sure you want to clear the user's PIN code?",
    .confirm = "Confirm",
    .pinCleared = "PIN code has been cleared successfully.",
    .pinClearFailed = "Error clearing PIN code. Please try again.",
    .add = "Add",
    .name = "Name",
    .role = "Role",
    .createRole = "Create role",
    .cannotDeleteLastRole = "Cannot delete the last role.",
    .group = "Group",
    .createGroup = "Create group",
    .welcomeTitle = "Welcome to Veltra",
    .welcomeSubtitle = "Veltra is an integrated management platform for sports",
    .login = "Login",
    .browserHint = "Sign in on the page we opened in your browser.",
    .cancelBefore = "Can't find the page? ",
    .cancelLink = "Cancel",
    .cancelAfter = " and try again.",
    .browserNotOpened = "We could not open your browser. Open this address in a browser on this computer to sign in; "
                        "this screen waits for it.",
    .copyAddress = "Copy address",
    .addressCopied = "Address copied",
    .endingSessionInBrowser = "Finish ending the session on the page we opened in your browser. This window waits "
                              "for it.",
    .endingSessionNotOpened = "We could not open your browser. Open this address in a browser on this computer to end "
                              "the session; this window waits for it.",
    .maintenanceTitle = "Maintenance in progress!",
    .maintenanceMessage = "The application has entered maintenance mode.",
    .clearDataTitle = "Clear data",
    .clearDataQuestion = "Are you sure you want to delete all data in the app?",
    .no = "No",
    .yes = "Yes",
    .welcomeText = "Veltra is an integrated sports management platform, designed to meet the needs of organizations",
    .yourOrganizations = "Your organizations",
    .chooseOrganization = "Choose the organization you want to work in.",
    .cannotOpenOne = "You can't open this organization. Contact your administrator to get access.",
    .cannotOpenOther = "You can't open any of these organizations. Contact your administrator to get access.",
    .backToLogin = "Back to login",
    .openFailed = "Couldn't open this organization. Try again.",
    .organizationInactive = "Organization inactive",
    .roleAdministrator = "Administrator",
    .roleUser = "User",
    .roleSeparator = ", ",
    .noAccessTitle = "No Access Available",
    .noAccessMessage = "Your account does not have access to any organizations. Please contact your administrator for assistance.",
    .accountNotSetUpTitle = "Account Not Set Up",
    .accountNotSetUpMessage = "Your account is not set up. Please contact your administrator for assistance.",
    .errorIncorrectPin = "Error",
    .errorGeneric = "Unable to start session, please try again.",
    .userManagement = "User management",
    .signedInTitle = "You are signed in",
    .signedInMessage = "Your session has started successfully. You can now close this browser tab and go back to the Veltra app, which takes it from here.",
    .signedOutTitle = "You are signed out",
    .signedOutMessage = "Your session has ended. You can now close this browser tab and go back to the Veltra app.",
    .unsentChangesWarning = "Some changes have not been sent to the server yet and will be lost.",
    .tooManyPinAttempts = "Too many incorrect PIN codes. Sign in again to continue.",
    .sessionNotRenewed = "Your session could not be renewed, so you need to sign in again. What you were doing was saved.",
    .pinLockedFor = "Too many attempts. Try again in a few seconds.",
    .secretStoreFailed = "Your desktop's keyring refused to keep the session. Unlock the keyring (or start one if none is running) and try again.",
    .pinSecretStoreFailed = "Your desktop's keyring refused to keep the PIN code. Unlock the keyring (or start one if none is running) and try again.",
    .create = "Create",
};

const AuthenticationControllerTexts kPortuguese = {
    .pinCode = "Código PIN",
    .pinEnterSubtitle = "Insira o código PIN que definiu para entrar na app",
    .incorrectPinCode = "Código PIN incorrecto",
    .enter = "Entrar",
    .forgotPinTitle = "Não se lembra do seu código PIN?",
    .forgotPinText = "Caso não se lembre do seu código PIN, fale com o administrador do sistema do seu clube para lhe atribuir um novo código.",
    .endSession = "Terminar sessão",
    .setPinTitle = "Definir código PIN",
    .setPinSubtitle = "Deve definir um código PIN para entrar na aplicação quando estiver offline",
    .repeatPinCode = "Repetir código PIN",
    .pinCodesDoNotMatch = "Os códigos PIN não coincidem",
    .pinRequirements = "Entre 4 a 6 dígitos numéricos",
    .continueLabel = "Continuar",
    .pinActivatedTitle = "Código PIN ativado",
    .pinActivatedText = "O pin foi ativado com sucesso e já pode começar a usar a aplicação.",
    .enterApplication = "Entrar na aplicação",
    .pinActivationErrorTitle = "Erro ao ativar código PIN",
    .pinActivationErrorText = "Houve um problema ao ativar o código PIN, por favor tente novamente.",
    .tryAgain = "Tentar novamente",
    .checkConnection = "Por favor, verifique a sua conexão à internet.",
    .oops = "Oops!",
    .userNotFound = "Utilizador não encontrado",
    .roles = "Funções",
    .groups = "Grupos",
    .changePinCode = "Alterar código PIN",
    .currentPinCode = "Código PIN actual",
    .newPinCode = "Novo código PIN",
    .confirmPinCode = "Confirmar código PIN",
    .updateCode = "Actualizar código",
    .cancel = "Cancelar",
    .currentPinIncorrect = "O código PIN actual está incorrecto. Por favor, tente novamente.",
    .pinChanged = "O código PIN foi alterado com sucesso.",
    .pinChangeFailed = "Erro ao alterar código PIN. Por favor, tente novamente.",
    .clearPinCode = "Limpar código PIN",
    .clearPinQuestion = "Tem a certeza de que deseja limpar o código PIN do utilizador?",
    .confirm = "Confirmar",
    .pinCleared = "O código PIN foi limpo com sucesso.",
    .pinClearFailed = "Erro ao limpar o código PIN. Por favor, tente novamente.",
    .add = "Adicionar",
    .name = "Nome",
    .role = "Função",
    .createRole = "Criar função",
    .cannotDeleteLastRole = "Não é possível eliminar a última função.",
    .group = "Grupo",
    .createGroup = "Criar grupo",
    .welcomeTitle = "Bem-vindo à Veltra",
    .welcomeSubtitle = "A Veltra é uma plataforma de gestão integrada para desporto",
    .login = "Entrar",
    .browserHint = "Inicie sessão na página que abrimos no navegador.",
    .cancelBefore = "Não encontra a página? ",
    .cancelLink = "Cancele",
    .cancelAfter = " e tente de novo.",
    .browserNotOpened = "Não conseguimos abrir o navegador. Abra este endereço num navegador deste computador para "
                        "iniciar sessão; este ecrã fica à espera.",
    .copyAddress = "Copiar endereço",
    .addressCopied = "Endereço copiado",
    .endingSessionInBrowser = "Termine a sessão na página que abrimos no navegador. Esta janela fica à espera.",
    .endingSessionNotOpened = "Não conseguimos abrir o navegador. Abra este endereço num navegador deste computador "
                              "para terminar a sessão; esta janela fica à espera.",
    .maintenanceTitle = "Manutenção em curso!",
    .maintenanceMessage = "A aplicação entrou em modo de manutenção.",
    .clearDataTitle = "Limpar dados",
    .clearDataQuestion = "Tem a certeza que pretende apagar todos os dados na app?",
    .no = "Não",
    .yes = "Sim",
    .welcomeText = "A Veltra é uma plataforma de gestão desportiva integrada, feita para atender às necessidades das organizações",
    .yourOrganizations = "As suas organizações",
    .chooseOrganization = "Escolha a organização em que pretende trabalhar.",
    .cannotOpenOne = "Não pode abrir esta organização. Contacte o administrador para obter acesso.",
    .cannotOpenOther = "Não pode abrir nenhuma destas organizações. Contacte o administrador para obter acesso.",
    .backToLogin = "Voltar ao iniciar sessão",
    .openFailed = "Não foi possível abrir esta organização. Tente de novo.",
    .organizationInactive = "Organização inativa",
    .roleAdministrator = "Administrador",
    .roleUser = "Utilizador",
    .roleSeparator = ", ",
    .noAccessTitle = "Sem Acesso Disponível",
    .noAccessMessage = "A sua conta não tem acesso a nenhuma organização. Por favor, contacte o administrador para obter assistência.",
    .accountNotSetUpTitle = "Conta Não Configurada",
    .accountNotSetUpMessage = "A sua conta não está configurada. Por favor, contacte o administrador para obter assistência.",
    .errorIncorrectPin = "Erro",
    .errorGeneric = "Não foi possível iniciar a sessão, por favor, tente novamente.",
    .userManagement = "Gestão de utilizadores",
    .signedInTitle = "Autenticação concluída",
    .signedInMessage = "A sua sessão foi iniciada com sucesso. Já pode fechar este separador do navegador e voltar à aplicação Veltra, que continua a partir daqui.",
    .signedOutTitle = "Sessão terminada",
    .signedOutMessage = "A tua sessão terminou. Já podes fechar este separador do navegador e voltar à aplicação Veltra.",
    .unsentChangesWarning = "Algumas alterações ainda não foram enviadas para o servidor e serão perdidas.",
    .tooManyPinAttempts = "Demasiados códigos PIN incorrectos. Inicie sessão de novo para continuar.",
    .sessionNotRenewed = "Não foi possível renovar a sua sessão, por isso tem de iniciar sessão de novo. O que estava a fazer foi guardado.",
    .pinLockedFor = "Demasiadas tentativas. Tente de novo dentro de alguns segundos.",
    .secretStoreFailed = "O porta-chaves do seu ambiente de trabalho recusou guardar a sessão. Desbloqueie o porta-chaves (ou inicie um, se nenhum estiver em execução) e tente novamente.",
    .pinSecretStoreFailed = "O porta-chaves do seu ambiente de trabalho recusou guardar o código PIN. Desbloqueie o porta-chaves (ou inicie um, se nenhum estiver em execução) e tente novamente.",
    .create = "Criar",
};

}  // namespace

std::string AuthenticationControllerLocalizations::cannotOpenOrganizations(std::size_t count) const {
  // Both languages use "one" for exactly one.
  return count == 1 ? texts_->cannotOpenOne : texts_->cannotOpenOther;
}

std::shared_ptr<const AuthenticationControllerLocalizations> lookupAuthenticationControllerLocalizations(
    const core::Locale& locale) {
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return std::make_shared<const AuthenticationControllerLocalizations>("en", kEnglish);
  if (language == "pt") return std::make_shared<const AuthenticationControllerLocalizations>("pt", kPortuguese);
  throw core::UnsupportedLocaleError(
      "AuthenticationControllerLocalizations.delegate failed to load unsupported locale \"" +
      core::localeToString(locale) +
      "\". Please report this problem.");
}

bool AuthenticationControllerLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  auto language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const AuthenticationControllerLocalizations>>
AuthenticationControllerLocalizationsDelegate::load(const core::Locale& locale) const {
  return platform::async::Future<std::shared_ptr<const AuthenticationControllerLocalizations>>::value(
      lookupAuthenticationControllerLocalizations(locale));
}

}  // namespace veltra::authentication_controller
