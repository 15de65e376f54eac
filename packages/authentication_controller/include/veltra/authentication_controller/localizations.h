#pragma once
// Every text of the sign-in, tenant, PIN and profile screens and of the browser's closing page, in English and
// Portuguese. The texts depend only on the language (and, for one, on a count).

#include <memory>
#include <string>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/l10n/localization.h"

namespace veltra::authentication_controller {

struct AuthenticationControllerTexts {
  const char* pinCode;
  const char* pinEnterSubtitle;
  const char* incorrectPinCode;
  const char* enter;
  const char* forgotPinTitle;
  const char* forgotPinText;
  const char* endSession;
  const char* setPinTitle;
  const char* setPinSubtitle;
  const char* repeatPinCode;
  const char* pinCodesDoNotMatch;
  const char* pinRequirements;
  const char* continueLabel;
  const char* pinActivatedTitle;
  const char* pinActivatedText;
  const char* enterApplication;
  const char* pinActivationErrorTitle;
  const char* pinActivationErrorText;
  const char* tryAgain;
  const char* checkConnection;
  const char* oops;
  const char* userNotFound;
  const char* roles;
  const char* groups;
  const char* changePinCode;
  const char* currentPinCode;
  const char* newPinCode;
  const char* confirmPinCode;
  const char* updateCode;
  const char* cancel;
  const char* currentPinIncorrect;
  const char* pinChanged;
  const char* pinChangeFailed;
  const char* clearPinCode;
  const char* clearPinQuestion;
  const char* confirm;
  const char* pinCleared;
  const char* pinClearFailed;
  const char* add;
  const char* name;
  const char* role;
  const char* createRole;
  const char* cannotDeleteLastRole;
  const char* group;
  const char* createGroup;
  const char* welcomeTitle;
  const char* welcomeSubtitle;
  const char* login;
  const char* browserHint;
  // The cancel sentence: the text before the link, the link, the text after it.
  const char* cancelBefore;
  const char* cancelLink;
  const char* cancelAfter;
  // When the desktop could not open the browser: what to do, the copy button and its confirmation.
  const char* browserNotOpened;
  const char* copyAddress;
  const char* addressCopied;
  // While the browser ends the session: the dialog's message, with and without a browser that opened.
  const char* endingSessionInBrowser;
  const char* endingSessionNotOpened;
  const char* maintenanceTitle;
  const char* maintenanceMessage;
  const char* clearDataTitle;
  const char* clearDataQuestion;
  const char* no;
  const char* yes;
  const char* welcomeText;
  const char* yourOrganizations;
  const char* chooseOrganization;
  const char* cannotOpenOne;
  const char* cannotOpenOther;
  const char* backToLogin;
  const char* openFailed;
  const char* organizationInactive;
  const char* roleAdministrator;
  const char* roleUser;
  const char* roleSeparator;
  const char* noAccessTitle;
  const char* noAccessMessage;
  const char* accountNotSetUpTitle;
  const char* accountNotSetUpMessage;
  const char* errorIncorrectPin;
  const char* errorGeneric;
  const char* userManagement;
  const char* signedInTitle;
  const char* signedInMessage;
  const char* signedOutTitle;
  const char* signedOutMessage;
  // Texts of ours beside those of the screens.
  const char* unsentChangesWarning;
  const char* tooManyPinAttempts;
  // The sign-in page after the session's tokens could not be renewed.
  const char* sessionNotRenewed;
  const char* pinLockedFor;
  const char* secretStoreFailed;
  // The PIN dialog's text when the keyring refused the PIN code.
  const char* pinSecretStoreFailed;
  // The users, roles and permissions management.
  const char* create;
};

class AuthenticationControllerLocalizations {
 public:
  AuthenticationControllerLocalizations(std::string localeName, const AuthenticationControllerTexts& texts)
      : localeName_(std::move(localeName)), texts_(&texts) {}
  const std::string& localeName() const { return localeName_; }
  const AuthenticationControllerTexts& texts() const { return *texts_; }
  const AuthenticationControllerTexts* operator->() const { return texts_; }
  // The tenant-list subtitle when no organization can be opened: "one" for one, "other" otherwise.
  std::string cannotOpenOrganizations(std::size_t count) const;

 private:
  std::string localeName_;
  const AuthenticationControllerTexts* texts_;
};

// English or Portuguese by the language code; throws core::UnsupportedLocaleError for any other.
std::shared_ptr<const AuthenticationControllerLocalizations> lookupAuthenticationControllerLocalizations(
    const core::Locale& locale);

class AuthenticationControllerLocalizationsDelegate final
    : public core::LocalizationsDelegate<AuthenticationControllerLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const AuthenticationControllerLocalizations>> load(
      const core::Locale& locale) const override;
};

}  // namespace veltra::authentication_controller
