#pragma once
// The shell's own texts, in English and Portuguese.

#include <memory>
#include <stdexcept>
#include <string>

#include "veltra/core/shared/l10n/locale.h"

namespace veltra::app {

struct VeltraTexts {
  const char* applications;
  const char* collapseMenu;
  const char* expandMenu;
  const char* closeVeltraTitle;
  const char* closeVeltraMessage;
  const char* cancel;
  const char* closeAll;
  const char* oops;
  const char* checkInternetConnection;
  const char* pageNotFound;
  const char* homepage;
  const char* updateRecommendedTitle;
  const char* updateRequiredTitle;
  const char* updateRecommendedMessage;
  const char* updateRequiredMessage;
  const char* update;
  const char* notNow;
  // The in-window menu bar.
  const char* windowMenu;
  const char* openInNewWindow;
  const char* showOnHover;
  const char* alwaysVisible;
  // The synchronisation indicators.
  const char* synchronizingData;
  const char* synchronizingMessage;
  const char* unableToSyncLastOperation;
  const char* unableToSync;
  const char* syncUpdateTitle;
  const char* syncUpdateMessage;
  const char* continueOffline;
  const char* syncErrorMessage;
  const char* syncRetryLater;
  const char* otherDeviceChangeKept;
  const char* changeTooLargeToSend;
  const char* maintenanceTitle;
  const char* maintenanceMessage;
  const char* continueInOfflineMode;
  // The splash, when the desktop's keyring must be unlocked or is missing.
  const char* keyringLocked;
  const char* keyringAbsent;
  // The backend refused one of this device's changes.
  const char* changeRefused;
};

class VeltraLocalizations {
 public:
  virtual ~VeltraLocalizations() = default;
  virtual const VeltraTexts& texts() const = 0;
  virtual std::string languageCode() const = 0;
};

class UnsupportedVeltraLocale : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// English for "en", Portuguese for "pt" (retired codes mapped first); any other language throws, naming the locale.
std::shared_ptr<const VeltraLocalizations> lookupVeltraLocalizations(const core::Locale& locale);
// The texts a view shows: Portuguese for the Portuguese language, English for any other.
const VeltraTexts& shownVeltraTexts(const core::Locale& locale);

}  // namespace veltra::app
