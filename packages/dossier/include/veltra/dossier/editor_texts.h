#pragma once
// The texts of the dossier's folder editor, folder sheet, tag submenu and divider picker, in English and Portuguese.

#include <optional>
#include <string>

#include "veltra/core/shared/l10n/locale.h"

namespace veltra::core {
class LoadedLocalizations;
}

namespace veltra::dossier {

struct DossierEditorTexts {
  std::string languageCode;
  std::string genericError;
  std::string dividerDeletedByAnotherUser;
  // Folder-hierarchies editor.
  std::string createFolder;
  std::string edit;
  std::string createSubFolder;
  std::string remove;
  std::string cancel;
  std::string deleteText;
  std::string removeFolder;
  std::string removeFolderQuestion;
  std::string noFolderHierarchies;
  std::string folderHierarchy;
  std::string chooseBehavior;
  std::string copy;
  std::string move;
  // Create and edit folder.
  std::string editFolder;
  std::string create;
  std::string save;
  std::string name;
  std::string folderNamesMustBeUnique;
  std::string nameAlreadyInUse;
  std::string parentFolderDeletedByAnotherUser;
  // Artifact tags and the divider picker.
  std::string associateTag;
  std::string apply;
  std::string artifactRemovedByAnotherUser;
  std::string associateDivider;
  // The module divider view.
  std::string unableToLoadArtifacts;

  // Portuguese for "pt", English for any other language and when none is set.
  static const DossierEditorTexts& forLocale(const std::optional<core::Locale>& locale);
};

// In the language of the view's dossier texts.
const DossierEditorTexts& editorTextsOf(const core::LoadedLocalizations& texts);

}  // namespace veltra::dossier
