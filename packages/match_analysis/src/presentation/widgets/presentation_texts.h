#pragma once
// The presentation screens' own texts, in English and Portuguese.

#include <chrono>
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

// "01:05": minutes and seconds, two digits each; the minutes count on past 59.
std::string presentationMmss(std::chrono::microseconds d);
// "01:05 / 02:00": minutes and seconds, two digits each; the minutes count on past 59.
std::string presentationPositionText(std::chrono::microseconds position, std::chrono::microseconds total);
// Where a seek by `by` from `position` goes: never before 0 (the controller clamps the end).
std::chrono::microseconds presentationSeekTarget(std::chrono::microseconds position, std::chrono::microseconds by);

}  // namespace veltra::match_analysis::presentation
