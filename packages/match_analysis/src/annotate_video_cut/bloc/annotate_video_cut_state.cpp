#include "annotate_video_cut/bloc/annotate_video_cut_state.h"

#include <atomic>

namespace veltra::match_analysis::annotate {

namespace {
using K = AnnotateVideoCutStateKind;
std::atomic<std::uint64_t> nextSerial{1};
}  // namespace

const char* kindName(AnnotateVideoCutStateKind kind) {
  switch (kind) {
#define VELTRA_KIND(name) \
  case K::name:           \
    return #name;
    VELTRA_KIND(AnnotateVideoCutInitial)
    VELTRA_KIND(VideoCutAnnotationsLoaded)
    VELTRA_KIND(VideoCutTimeUpdated)
    VELTRA_KIND(PauseAnnotationAdded)
    VELTRA_KIND(EditingTimelineItemName)
    VELTRA_KIND(ConfirmShrinkingPause)
    VELTRA_KIND(ConfirmRemovingPauseAnnotations)
    VELTRA_KIND(ConfirmRemovingOutsideAnnotations)
    VELTRA_KIND(UnableToProcessLocalTracking)
    VELTRA_KIND(UnableToAssignPlayerToAnnotation)
    VELTRA_KIND(UnableToAddPauseAnnotation)
    VELTRA_KIND(UnableToDisassociatedAnnotationsFromTheGroup)
    VELTRA_KIND(UnableToAssociatedAnnotationsToGroup)
    VELTRA_KIND(UnableToGroupAnnotations)
    VELTRA_KIND(UnableToRenameElement)
    VELTRA_KIND(UnableToDuplicateAnnotation)
    VELTRA_KIND(UnableToRemoveAnnotation)
    VELTRA_KIND(UnableToUpdateAnnotation)
    VELTRA_KIND(UnableToAddAnnotation)
    VELTRA_KIND(PauseAlreadyHere)
    VELTRA_KIND(UnableToSaveVideoCutChanges)
    VELTRA_KIND(InvalidVideoCutDescription)
    VELTRA_KIND(UnableToLoadVideoCut)
    VELTRA_KIND(ExistOverllapedPauseAnnotations)
    VELTRA_KIND(AnnotationGroupDeletedDueToDisassociationWhileInside)
    VELTRA_KIND(AnnotationGroupDeletedDueToDisassociation)
    VELTRA_KIND(SelectedAnnotationGroupWasDeletedDuringSynchronization)
    VELTRA_KIND(SelectedAnnotationWasDeletedDuringSynchronization)
    VELTRA_KIND(NoTimelineItemsSelected)
    VELTRA_KIND(NoAnnotationsToAssociateToGroup)
    VELTRA_KIND(AnnotationsDisassociatedFromTheGroup)
    VELTRA_KIND(AnnotationsAssociatedToTheGroup)
    VELTRA_KIND(AnnotationsGrouped)
    VELTRA_KIND(NoTracksFound)
    VELTRA_KIND(ElementRenamed)
#undef VELTRA_KIND
  }
  return "AnnotateVideoCutState";
}

bool isErrorKind(AnnotateVideoCutStateKind kind) {
  return kind >= K::UnableToProcessLocalTracking && kind <= K::UnableToLoadVideoCut;
}
bool isInfoKind(AnnotateVideoCutStateKind kind) {
  return kind >= K::ExistOverllapedPauseAnnotations && kind <= K::ElementRenamed;
}
bool isConfirmationKind(AnnotateVideoCutStateKind kind) {
  return kind >= K::ConfirmShrinkingPause && kind <= K::ConfirmRemovingOutsideAnnotations;
}

AnnotateVideoCutState AnnotateVideoCutState::plain(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model) {
  return AnnotateVideoCutState{kind, std::move(model)};
}

AnnotateVideoCutState AnnotateVideoCutState::withMessage(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model,
                                                         std::string text) {
  AnnotateVideoCutState s{kind, std::move(model)};
  s.message = std::move(text);
  s.createdAt = std::chrono::system_clock::now();
  s.serial = nextSerial++;
  return s;
}

AnnotateVideoCutState AnnotateVideoCutState::editingName(AnnotateVideoCutBlocModel model, TimelineItemId item) {
  AnnotateVideoCutState s{K::EditingTimelineItemName, std::move(model)};
  s.editingItem = item;
  return s;
}

AnnotateVideoCutState AnnotateVideoCutState::confirmation(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model,
                                                          int count, std::shared_ptr<const UpdateAnnotation> pending) {
  AnnotateVideoCutState s{kind, std::move(model)};
  s.count = count;
  s.pendingUpdate = std::move(pending);
  s.createdAt = std::chrono::system_clock::now();
  s.serial = nextSerial++;
  return s;
}

bool operator==(const AnnotateVideoCutState& a, const AnnotateVideoCutState& b) {
  return a.kind == b.kind && a.serial == b.serial && a.createdAt == b.createdAt && a.count == b.count &&
         a.message == b.message && a.editingItem == b.editingItem && a.pendingUpdate == b.pendingUpdate &&
         a.model == b.model;
}

}  // namespace veltra::match_analysis::annotate
