#pragma once
// What the editor's state container emits: every state carries the model; message states add the already
// localised text and when they were made; confirmations add what their dialog needs. Message and confirmation
// states are transient: the next change of the model replaces them with a plain state.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "annotate_video_cut/bloc/annotate_video_cut_event.h"
#include "annotate_video_cut/models/annotate_video_cut_bloc_model.h"
#include "veltra/core/shared/models/view_enums.h"

namespace veltra::match_analysis::annotate {

enum class AnnotateVideoCutStateKind {
  // plain
  AnnotateVideoCutInitial,
  VideoCutAnnotationsLoaded,
  VideoCutTimeUpdated,
  PauseAnnotationAdded,
  EditingTimelineItemName,
  // confirmations
  ConfirmShrinkingPause,
  ConfirmRemovingPauseAnnotations,
  ConfirmRemovingOutsideAnnotations,
  // errors
  UnableToProcessLocalTracking,
  UnableToAssignPlayerToAnnotation,
  UnableToAddPauseAnnotation,
  UnableToDisassociatedAnnotationsFromTheGroup,
  UnableToAssociatedAnnotationsToGroup,
  UnableToGroupAnnotations,
  UnableToRenameElement,
  UnableToDuplicateAnnotation,
  UnableToRemoveAnnotation,
  UnableToUpdateAnnotation,
  UnableToAddAnnotation,
  PauseAlreadyHere,
  // A chroma-key or description store failed: the user would otherwise take the change as saved.
  UnableToSaveVideoCutChanges,
  // A description that is not UTF-8 text (the field cannot type one; a caller or a paste path can hand one over).
  InvalidVideoCutDescription,
  // The cut could not be read when the editor opened (the page would otherwise wait without a word).
  UnableToLoadVideoCut,
  // infos
  ExistOverllapedPauseAnnotations,
  AnnotationGroupDeletedDueToDisassociationWhileInside,
  AnnotationGroupDeletedDueToDisassociation,
  SelectedAnnotationGroupWasDeletedDuringSynchronization,
  SelectedAnnotationWasDeletedDuringSynchronization,
  NoTimelineItemsSelected,
  NoAnnotationsToAssociateToGroup,
  AnnotationsDisassociatedFromTheGroup,
  AnnotationsAssociatedToTheGroup,
  AnnotationsGrouped,
  // Auto tracking ran and found nobody to follow in the cut (without a word the button only stopped spinning).
  NoTracksFound,
  ElementRenamed,
};

const char* kindName(AnnotateVideoCutStateKind kind);
bool isErrorKind(AnnotateVideoCutStateKind kind);
bool isInfoKind(AnnotateVideoCutStateKind kind);
bool isConfirmationKind(AnnotateVideoCutStateKind kind);

struct AnnotateVideoCutState {
  AnnotateVideoCutStateKind kind = AnnotateVideoCutStateKind::AnnotateVideoCutInitial;
  AnnotateVideoCutBlocModel model;

  // Message states: the text to show and when the state was made (UTC). `serial` tells apart two messages made
  // in the same instant, so a failure repeated with an unchanged model is shown again.
  std::string message{};
  std::chrono::system_clock::time_point createdAt{};
  std::uint64_t serial = 0;
  // EditingTimelineItemName: the item being renamed.
  std::optional<TimelineItemId> editingItem{};
  // Confirmations: how many annotations would go.
  int count = 0;
  // ConfirmShrinkingPause: the update to send again, confirmed.
  std::shared_ptr<const UpdateAnnotation> pendingUpdate{};

  static AnnotateVideoCutState plain(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model);
  static AnnotateVideoCutState loaded(AnnotateVideoCutBlocModel model) {
    return plain(AnnotateVideoCutStateKind::VideoCutAnnotationsLoaded, std::move(model));
  }
  static AnnotateVideoCutState withMessage(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model,
                                           std::string text);
  static AnnotateVideoCutState editingName(AnnotateVideoCutBlocModel model, TimelineItemId item);
  static AnnotateVideoCutState confirmation(AnnotateVideoCutStateKind kind, AnnotateVideoCutBlocModel model, int count,
                                            std::shared_ptr<const UpdateAnnotation> pendingUpdate = nullptr);

  bool isMessage() const { return isErrorKind(kind) || isInfoKind(kind); }
  bool isError() const { return isErrorKind(kind); }
  // Still loading: the editor frame is not built yet (also after a failed load).
  bool isLoading() const {
    return kind == AnnotateVideoCutStateKind::AnnotateVideoCutInitial || kind == AnnotateVideoCutStateKind::UnableToLoadVideoCut;
  }
  bool isConfirmation() const { return isConfirmationKind(kind); }
  // The snack bar's look: error for the error states, info for every other message.
  core::SnackBarType type() const { return isError() ? core::SnackBarType::error : core::SnackBarType::info; }
  std::string typeName() const { return kindName(kind); }
  bool is(AnnotateVideoCutStateKind k) const { return kind == k; }

  friend bool operator==(const AnnotateVideoCutState& a, const AnnotateVideoCutState& b);
};

}  // namespace veltra::match_analysis::annotate
