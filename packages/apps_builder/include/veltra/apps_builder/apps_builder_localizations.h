#pragma once
// The apps builder's texts in English and Portuguese, shared by the screens and the navigation-bar editors.

#include <memory>
#include <string>

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::apps_builder {

inline constexpr const char* kAppsBuilderLocalizationsName = "AppsBuilderLocalizations";

struct AppsBuilderLocalizations {
  std::string localeName;
  std::string appsBuilder;
  std::string screens;
  std::string name;
  std::string icon;
  std::string copy;  // " (Copy", the number and ")" follow

  // Outcomes of the screens editor.
  std::string screenSaved;
  std::string screenNotSaved;
  std::string screenCloned;
  std::string screenNotCloned;
  std::string screenEdited;
  std::string screenNotEdited;
  std::string screenCreated;
  std::string screenNotCreated;
  std::string screenDeleted;
  std::string screenNotDeleted;
  std::string mainScreenSet;
  std::string mainScreenNotSet;
  std::string screensNotLoaded;

  // The unsaved-changes guard.
  std::string unsavedChanges;
  std::string unsavedScreenMessage;
  std::string unsavedMenuMessage;
  std::string cancel;
  std::string discard;
  std::string save;
  std::string discardChanges;

  // The screens editor's views.
  std::string addScreen;
  std::string createScreen;
  std::string create;
  std::string confirm;
  std::string edit;
  std::string clone;
  std::string deleteLabel;
  std::string deleteScreen;
  std::string deleteScreenQuestion;
  std::string setAsMainScreen;
  std::string mainScreen;
  std::string rotateVertical;
  std::string screenName;
  std::string screenNameRequired;
  std::string screenNameTaken;
  std::string maximumCharacters;
  std::string pickLayout;
  std::string addElements;
  std::string selectElement;
  std::string documents;
  std::string noDocuments;
  std::string documentsNotLoaded;
  std::string artifactUnavailable;
  std::string padding;
  std::string gap;
  std::string fullscreen;
  std::string retry;

  // The navigation-bar editor.
  std::string navigationBar;
  std::string menuSaved;
  std::string menuNotSaved;
  std::string menuNotCreated;
  std::string menusNotLoaded;
  std::string twoBarsStored;
  std::string helperZero;
  std::string helperOne;
  std::string helperTwo;

  // The navigation bar's entry form and dashboard.
  std::string requiredField;
  std::string requiredFields;
  std::string behavior;
  std::string screenKind;
  std::string screenKindDescription;
  std::string templateKind;
  std::string templateKindDescription;
  std::string selectScreen;
  std::string selectDocument;
  std::string addEntries;
  std::string noEntriesYet;
  std::string addEntry;
  std::string addSubEntry;
  std::string editEntry;
  std::string apply;
  std::string deleteEntry;
  std::string deleteEntryQuestion;
  std::string verticalLeftMenu;
  std::string horizontalTopMenu;
  std::string verticalRightMenu;
  std::string horizontalBottomMenu;
  std::string preview;
  std::string previewHint;
  std::string goBackTo;
  std::string connectedAccess;
  std::string disconnectedAccess;
};

// "en" and "pt" (deprecated codes replaced first); any other language raises core::UnsupportedLocaleError.
std::shared_ptr<const AppsBuilderLocalizations> lookupAppsBuilderLocalizations(const core::Locale& locale);
// Portuguese for Portuguese, English for every other language: texts made outside a view.
std::shared_ptr<const AppsBuilderLocalizations> appsBuilderTextsFor(const std::optional<core::Locale>& configured);

class AppsBuilderLocalizationsDelegate final : public core::LocalizationsDelegate<AppsBuilderLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const AppsBuilderLocalizations>> load(const core::Locale& locale) const override;
};

}  // namespace veltra::apps_builder
