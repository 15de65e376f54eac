#pragma once
// What the free-document editor shows: nothing yet, loading, an error screen, a template being edited or an
// instance shown. States are immutable values; the model and the instance list are shared between copies, and
// equality compares those by pointer first so that an unchanged state is dropped cheaply.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/document_manager/free_document/models/format_bloc_model.h"
#include "veltra/document_manager/models/document_errors.h"

namespace veltra::document_manager {

using core::Wrapped;

// Raised when a state without a model is asked for one; callers that may meet such a state catch exactly this.
class FormatException : public std::runtime_error {
 public:
  FormatException() : std::runtime_error("") {}
};

// Shown once, by the state that carries it. The moment it was raised is part of the value, so the same text
// raised twice shows twice.
struct SnackbarMessage {
  std::string text;
  std::chrono::system_clock::time_point raisedAt;
  core::SnackBarType type = core::SnackBarType::error;
  static SnackbarMessage now(std::string text, core::SnackBarType type = core::SnackBarType::error);
  bool operator==(const SnackbarMessage&) const = default;
};

enum class TemplateFormatKind { initial, loading, error, formatting, presentation };

using InstanceNames = std::map<Tsid, std::string>;

// The fields of the two editing states.
struct TemplateFormatEditing {
  std::optional<int> selectedPageIndex{};
  std::vector<Tsid> selectedElementIds{};
  std::optional<Tsid> selectedCellElementId{};
  bool gridEnabled = true;
  std::optional<double> gridSpacing{};  // GridSpacing.small's value when none
  bool guidelinesEnabled = true;
  std::optional<Tsid> doubleTappedElementId{};
  std::optional<Tsid> formatElementId{};
  std::optional<SnackbarMessage> snackbarMessage{};
  std::optional<Rect> highlightedRect{};
  // Moves each time the user's rights on the document change, so that the state emitted for it differs from the
  // one before and every view asks the container again what it may offer.
  int rightsRevision = 0;
};

class TemplateFormatState {
 public:
  using EditingArgs = TemplateFormatEditing;

  static TemplateFormatState initial();
  static TemplateFormatState loading();
  static TemplateFormatState error(std::shared_ptr<const DMErrorScreenException> exception);
  static TemplateFormatState formatting(std::shared_ptr<const FormatBlocModel> model, EditingArgs args = {});
  static TemplateFormatState presentation(std::shared_ptr<const FormatBlocModel> model, InstanceNames instances,
                                          std::optional<Tsid> sourceTemplateId, EditingArgs args = {});

  TemplateFormatKind kind() const { return kind_; }
  bool isEditing() const { return kind_ == TemplateFormatKind::formatting || kind_ == TemplateFormatKind::presentation; }
  bool isFormatting() const { return kind_ == TemplateFormatKind::formatting; }
  bool isPresentation() const { return kind_ == TemplateFormatKind::presentation; }
  bool isError() const { return kind_ == TemplateFormatKind::error; }

  // Throw FormatException on a state without a model.
  const FormatBlocModel& model() const;
  const std::shared_ptr<const FormatBlocModel>& sharedModel() const;
  TemplateElementPtr currentTemplateElement() const;

  // Error state only (null otherwise).
  const std::shared_ptr<const DMErrorScreenException>& exception() const { return exception_; }

  // Editing fields; their defaults on the other states.
  std::optional<int> selectedPageIndex() const { return editing_.selectedPageIndex; }
  const std::vector<Tsid>& selectedElementIds() const { return editing_.selectedElementIds; }
  std::optional<Tsid> selectedCellElementId() const { return editing_.selectedCellElementId; }
  bool gridEnabled() const { return editing_.gridEnabled; }
  double gridSpacing() const;
  bool guidelinesEnabled() const { return editing_.guidelinesEnabled; }
  std::optional<Tsid> doubleTappedElementId() const { return editing_.doubleTappedElementId; }
  std::optional<Tsid> formatElementId() const { return editing_.formatElementId; }
  const std::optional<SnackbarMessage>& snackbarMessage() const { return editing_.snackbarMessage; }
  const std::optional<Rect>& highlightedRect() const { return editing_.highlightedRect; }
  int rightsRevision() const { return editing_.rightsRevision; }
  // Presentation only.
  const InstanceNames& instances() const;
  std::optional<Tsid> sourceTemplateId() const { return sourceTemplateId_; }

  std::optional<Tsid> selectedElementId() const;
  bool locked() const;
  // Only a shown instance's layout is ever locked, never a template's (also while it is being instantiated).
  bool layoutLocked() const;
  // The selection is exactly the cells of one DM data view, headers aside: those cells in selection order.
  std::vector<CellElementPtr> dataRowSelected() const;
  bool hasDataRowCellSelected() const;

  // Absent arguments keep the field, except the message and the highlight, which every copy clears unless given.
  // Ignored on the states without a model.
  struct CopyArgs {
    std::shared_ptr<const FormatBlocModel> model{};
    std::optional<Wrapped<int>> selectedPageIndex{};
    std::optional<std::vector<Tsid>> selectedElementIds{};
    std::optional<Wrapped<Tsid>> selectedCellElementId{};
    std::optional<bool> gridEnabled{};
    std::optional<double> gridSpacing{};
    std::optional<bool> guidelinesEnabled{};
    std::optional<Wrapped<Tsid>> doubleTappedElementId{};
    std::optional<Wrapped<Tsid>> formatElementId{};
    std::optional<SnackbarMessage> snackbarMessage{};
    std::optional<Rect> highlightedRect{};
    std::shared_ptr<const InstanceNames> instances{};  // presentation only
    std::optional<int> rightsRevision{};
  };
  TemplateFormatState copyWith(const CopyArgs& args) const;

  friend bool operator==(const TemplateFormatState& a, const TemplateFormatState& b);

 private:
  TemplateFormatState() = default;
  TemplateFormatKind kind_ = TemplateFormatKind::initial;
  std::shared_ptr<const FormatBlocModel> model_;
  std::shared_ptr<const DMErrorScreenException> exception_;
  EditingArgs editing_;
  std::shared_ptr<const InstanceNames> instances_;
  std::optional<Tsid> sourceTemplateId_;
};

// A new editing state over `model` for a template, carrying over from `previous` (when it is an editing state)
// the selection, page, grid and guidelines not given.
struct FormattingStateArgs {
  std::optional<double> gridSpacing{};
  std::optional<bool> gridEnable{};
  std::optional<std::vector<Tsid>> selectedElementIds{};
  std::optional<Wrapped<Tsid>> doubleTappedId{};
  std::optional<Wrapped<Tsid>> selectedCellElementId{};
  std::optional<Wrapped<Tsid>> formatElementId{};
};
TemplateFormatState createFormattingState(std::shared_ptr<const FormatBlocModel> model,
                                          const TemplateFormatState& previous, const FormattingStateArgs& args = {});

// The state copied with an error message: `text`, or the generic one in the configured locale's language. A state
// without a model stays as it is.
TemplateFormatState stateWithSnackbarMessage(const TemplateFormatState& state, const std::optional<std::string>& text,
                                             const std::optional<core::Locale>& locale);

}  // namespace veltra::document_manager
