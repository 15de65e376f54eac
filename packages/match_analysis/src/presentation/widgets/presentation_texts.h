#pragma once
// The presentation screens' own texts, in English and Portuguese.

#include <string>

namespace veltra::match_analysis {
class MatchAnalysisLocalizations;
}

namespace veltra::match_analysis::presentation {

struct PresentationTexts {
  bool portuguese = false;
  std::string loadFailed;
  std::string play, pause, cutsList, cutsLibrary, savePresentation;
  std::string emptyTitle, emptyMessage, library;
  std::string notLocalTitle;
  // The timeline's tiles.
  std::string reorderCut, editAnnotations, removeCut, removeCutTitle, cancel, confirm;
  std::string removeCutQuestion(const std::string& cutName) const;
  // Saving.
  std::string saving, howToSave, singleVideo, singleVideoDescription, separate, separateDescription, cutsDescription,
      fileName, mandatoryField, noNameNeeded, save, overwriteMessage, saveError, saved, close;
  // "The video " + quoted name + " is not available locally. ..."
  std::string notLocal(const std::string& videoName) const;

  static const PresentationTexts& english();
  static const PresentationTexts& portugueseTexts();
  // By the module's language.
  static const PresentationTexts& of(const MatchAnalysisLocalizations& texts);
};

}  // namespace veltra::match_analysis::presentation
