#pragma once
// The module's texts in English and Portuguese.

#include <memory>
#include <string>

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::match_analysis {

class MatchAnalysisLocalizations {
 public:
  virtual ~MatchAnalysisLocalizations() = default;
  virtual std::string localeName() const = 0;
  virtual std::string id() const = 0;
  virtual std::string playerId() const = 0;
  virtual std::string timelineEdgeFrozenOn(const std::string& label, const std::string& cutTime,
                                           const std::string& matchTime) const = 0;
  virtual std::string timelineEdgeAtMatch(const std::string& label, const std::string& cutTime,
                                          const std::string& matchTime) const = 0;
  virtual std::string timelineOverviewCut(const std::string& start, const std::string& end) const = 0;
  virtual std::string timelinePauseOff(const std::string& label) const = 0;
  // ---- annotation editor toolbars ----
  // The tools band, the controls row, the configurations toolbar, the selection bar with its group search and the
  // timeline's cut summary.
  struct AnnotationToolbarsTexts {
    std::string select, freeHand, polygon, text, arrow, circle, quadrilateral, triangle, ring, fieldOfView,
        connector, lightBeam, playerId, autoTracking, pause;
    std::string play, configureChromaKey, cutsLibrary, selectToEdit;
    std::string renameSelected, groupSelected, disassociateGroup, associateGroup, removeSelected,
        oneElementSelected, elementsSelected;
    std::string search, createPrefix, moveTo, noResults, noResultsMessage, annotationGroup, noGroupsYet;
    std::string cutPrefix, videoSeparator, frozenSuffix, exitGroup;
  };
  virtual const AnnotationToolbarsTexts& annotationToolbars() const = 0;
  static const AnnotationToolbarsTexts& annotationToolbarsEnglish();
  static const AnnotationToolbarsTexts& annotationToolbarsPortuguese();
  // ---- end of annotation editor toolbars ----
  virtual std::string moduleShortName() const = 0;
  // ---- project workspace ----
  virtual std::string unableToLoadProjectVideo() const = 0;
  virtual std::string videoNotAvailableLocally(const std::string& name) const = 0;
  virtual std::string cutVideoNotAvailableLocally(const std::string& name) const = 0;
  virtual std::string unableToCreateVideoCut() const = 0;
  virtual std::string workspaceReloadedAfterRecording() const = 0;
  virtual std::string addedToCutsLibrary(const std::string& name) const = 0;
  virtual std::string playedCutRemoved(const std::string& name) const = 0;
  virtual std::string playedVideoRemoved(const std::string& name) const = 0;
  virtual std::string cutAlreadyInPresentation() const = 0;
  virtual std::string onlyCutsCanBeAnnotated() const = 0;
  virtual std::string importedSuffix() const = 0;
  virtual std::string projectTagListUpdated() const = 0;
  virtual std::string unexpectedError() const = 0;
  virtual std::string projectNotFound() const = 0;
  // The workspace's cuts library: its sections, menus, draft card and a cut's row and options.
  struct CutsLibraryTexts {
    std::string title, noCuts, noCutsMessage, play, playFavorites, playSelection, playAll, teams, players, others,
        noTag, watch, sendToPresentation, draft, oneVideo, videos, selected, deleteCut, deleteCutBefore,
        deleteCutAfter, annotate, editName, editCut, associateTag, disassociateTag, save, remove, minimumCharacters,
        forbiddenCharacters, endsWithDot;
  };
  virtual const CutsLibraryTexts& cutsLibrary() const = 0;
  // The workspace screen's rail, header and panels.
  struct WorkspaceScreenTexts {
    std::string videos, cutsLibrary, cut, annotate, presentation, openMenu, closeMenu, collapseList;
    // Onboarding and the empty stages.
    std::string noVideosYet, whatToDo, addVideos, configureDashboard, addVideosHint, configureHint,
        dashboardSettings, uploadVideo, addVideo, selectVideo;
    // The cut dashboard's teams.
    std::string noPlayersOnField, noTeamsDefined;
  };
  virtual const WorkspaceScreenTexts& workspaceScreen() const = 0;
  // The workspace's keyboard intents (their titles in the shortcuts help) and the rail's other entries.
  struct WorkspaceKeysTexts {
    std::string record, play, mute, back1s, forward1s, back5s, forward5s, exitProject, createProject;
    std::string dashboardSettings, help, viewTutorials, keyboardShortcuts;
    // The fired-tag toast.
    std::string recorded, shortcutLabel, recordingSource, tapSource;
  };
  virtual const WorkspaceKeysTexts& workspaceKeys() const = 0;
  // The videos library.
  struct VideosLibraryTexts {
    std::string title, addVideos, listView, gridView, search, noVideosText, noResults, noResultsText, name, date,
        editName, sendToCuts, remove, invalidName, deleteTitle;
  };
  virtual const VideosLibraryTexts& videosLibrary() const = 0;
  virtual std::string deleteVideoQuestion(const std::string& name) const = 0;
  // The tutorials dialog.
  struct TutorialsTexts {
    std::string title, body, doNotShowAgain, close, openTutorials, unableToOpen;
  };
  virtual const TutorialsTexts& tutorials() const = 0;
  // ---- end of project workspace ----
  virtual std::string mandatoryField() const = 0;
  virtual std::string retry() const = 0;
  virtual std::string deleteProject() const = 0;
  virtual std::string deleteProjectConfirmation(const std::string& name) const = 0;
  virtual std::string cancel() const = 0;
  virtual std::string confirm() const = 0;
  virtual std::string openProject() const = 0;
  virtual std::string openProjectFailed() const = 0;
  virtual std::string projectUsedElsewhere() const = 0;
  virtual std::string deleteNotAllowed() const = 0;
  virtual std::string presentation() const = 0;
  virtual std::string addPresentation() const = 0;
  virtual std::string deleteCut() const = 0;
  // Asked before a cut leaves the presentation: the cut itself stays in the project.
  virtual std::string removeCutFromPresentationConfirmation(const std::string& name) const = 0;
  virtual std::string annotationGroupDeletedDueToDisassociation() const = 0;
  virtual std::string annotationsDisassociatedFromGroup(const std::string& name) const = 0;
  virtual std::string player() const = 0;
  virtual std::string invalidName() const = 0;
  virtual std::string invalidCutTimes() const = 0;
  virtual std::string invalidJerseyNumber() const = 0;
  virtual std::string invalidMetadata() const = 0;
  virtual std::string importCellNotAnAsset(const std::string& column) const = 0;
  // Reference-column views and the presentation's cut list.
  virtual std::string project() const = 0;
  virtual std::string showDescription() const = 0;
  virtual std::string noThumbnail() const = 0;
  virtual std::string overwriteSavesTitle() const = 0;
  virtual std::string overwriteIndividualSavesQuestion() const = 0;
  virtual std::string presentationSaved() const = 0;
  virtual std::string presentationSaveFailed() const = 0;

  // The analysis drawing layer: the labels of the styling controls.
  struct AnnotationLayerTexts {
    std::string fillColor, fillType, height, curvature, direction, fillOpacity, lineWidth, headWidth, headLength,
        borderColor, stripesSize, borderWidth, borderType, borderOpacity, affectedByChromaKey, chromaKey;
  };
  virtual const AnnotationLayerTexts& annotationLayer() const = 0;
  // Labels of the annotation shapes' own controls.
  struct AnnotationShapesTexts {
    std::string size, textOpacity, identifier, wave, waveColor, waveOpacity, width;
    std::string team;  // the player choice's list of teams
  };
  virtual const AnnotationShapesTexts& annotationShapes() const = 0;

  static std::shared_ptr<const MatchAnalysisLocalizations> of(const core::LoadedLocalizations& context) {
    return context.get<MatchAnalysisLocalizations>();
  }
};

// By language only ("iw" read as "he"); English or Portuguese, any other fails with core::UnsupportedLocaleError.
std::shared_ptr<const MatchAnalysisLocalizations> lookupMatchAnalysisLocalizations(const core::Locale& locale);

class MatchAnalysisLocalizationsDelegate final : public core::LocalizationsDelegate<MatchAnalysisLocalizations> {
 public:
  bool isSupported(const core::Locale& locale) const override;
  platform::async::Future<std::shared_ptr<const MatchAnalysisLocalizations>> load(const core::Locale& locale) const override;
};

inline constexpr const char* kLocalizationsName = "MatchAnalysisLocalizations";

}  // namespace veltra::match_analysis
