#pragma once
// The texts of the document home and the template setup, in English and Portuguese.

#include <string>

#include "veltra/core/shared/l10n/locale.h"

namespace veltra::document_manager {

struct DocumentSetupTexts {
  bool portuguese = false;
  std::string newTemplatePrefix;
  std::string homeTitle;
  std::string templatesHeader;
  std::string duplicating;        // "Duplicating", a blank, the quoted name and "..." follow
  std::string pleaseWait;
  std::string duplicate;
  std::string deleteLabel;
  std::string deleteTitle;
  std::string deleteMessage;      // a blank, the quoted name and "?" follow
  std::string cancel;
  std::string confirm;
  std::string noTemplate;
  std::string duplicatedPrefix;   // "Success!" and a line break
  std::string duplicatedAs;       // " was successfully duplicated as "
  std::string duplicateFailed;
  std::string selectedDeleted;
  std::string operationFailed;
  std::string instantiationFailed;
  std::string deleteFailed;
  std::string createFailed;
  std::string noEditPermission;
  std::string nameTooShort;
  // The setup screen.
  std::string createTemplate;
  std::string createdAt;
  std::string open;
  std::string templateInformation;
  std::string fillInInformation;
  std::string instantiationLocation;
  std::string instantiationSubtitle;
  std::string dossier;
  std::string calendar;
  std::string create;
  std::string cancelCreationTitle;
  std::string cancelCreationMessage;
  std::string formType;
  std::string documentType;
  // The base information.
  std::string templateName;
  std::string templateType;
  std::string format;
  std::string length;
  std::string height;
  std::string unit;
  std::string mandatoryFields;

  // Portuguese for a Portuguese locale, English otherwise.
  static const DocumentSetupTexts& forLocale(const core::Locale& locale);
  static const DocumentSetupTexts& english();
  static const DocumentSetupTexts& portugueseTexts();
};

}  // namespace veltra::document_manager
