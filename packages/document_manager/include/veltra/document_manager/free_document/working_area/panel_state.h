#pragma once
// The free-document frame's panel state and the rules the working area follows on each editor state: when the
// settings panel shows, and when the shared rich-text controller takes the selected element's stored text.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_state.h"

namespace veltra::document_manager::working_area {

// The widths of the side panels and whether the right one shows; every change tells the listeners.
class PanelStateManager {
 public:
  static constexpr double kLeftWidth = 300;
  static constexpr double kCollapsedWidth = 14;
  static constexpr double kRightWidth = 320;

  bool isCollapsed() const { return collapsed_; }
  double leftPanelWidth() const { return collapsed_ ? kCollapsedWidth : kLeftWidth; }
  double rightPanelWidth() const { return showSettings_ ? kRightWidth : 0; }
  bool showSettings() const { return showSettings_; }
  bool isInitialized() const { return initialized_; }

  // Only the first call counts.
  void initialize(bool showSettings);
  // The settings show while formatting with a data-bound cell or a table selected; tells also when unchanged.
  void updateFromTemplateState(bool hasSelectedCell, bool isTable, bool isFormatting);
  void toggleCollapsed();

  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);

 private:
  void notify();
  bool collapsed_ = false;
  bool showSettings_ = false;
  bool initialized_ = false;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::function<void()>> listeners_;
};

// What a selection asks of the settings panel.
struct SelectionPanels {
  bool hasSelectedCell = false;
  bool isTable = false;
  bool operator==(const SelectionPanels&) const = default;
};
SelectionPanels selectionPanelsOf(const TemplateFormatState& state);

// The part of the editor's selection the working area reacts to, kept from one editor state to the next.
struct WorkingAreaSelectionState {
  std::optional<Tsid> selectedCellElementId;
  std::optional<Tsid> doubleTappedElementId;
  std::optional<Tsid> selectedElementId;
  CellElementPtr cellElementToFormat;  // the nested or hidden cell being formatted; null: none
  std::optional<std::int64_t> selectedRowIndex;

  // A set clear flag makes its field none; otherwise a given value replaces the field; otherwise it stays.
  struct Changes {
    std::optional<Tsid> selectedCellElementId{};
    std::optional<Tsid> doubleTappedElementId{};
    std::optional<Tsid> selectedElementId{};
    CellElementPtr cellElementToFormat{};
    std::optional<std::int64_t> selectedRowIndex{};
    bool clearSelectedCellElementId = false;
    bool clearDoubleTappedElementId = false;
    bool clearSelectedElementId = false;
    bool clearCellElementToFormat = false;
    bool clearSelectedRowIndex = false;
  };
  WorkingAreaSelectionState copyWith(const Changes& changes) const;

  // The record after an editor state: each field taken from the state when it differs, cleared when the state has
  // none. The selected row follows the selected table only while that table stays selected. Outside formatting
  // and presentation, the empty record.
  WorkingAreaSelectionState followed(const TemplateFormatState& state) const;

  // The cells compare by value.
  friend bool operator==(const WorkingAreaSelectionState& a, const WorkingAreaSelectionState& b);
};
// "WorkingAreaSelectionState(selectedCellElementId: 7, doubleTappedElementId: null, ...)".
std::string toString(const WorkingAreaSelectionState& selection);

// Which stored text the shared controller takes when the selection or the selected element's text changed:
// another element's text always; the same element's new text only while the controller still holds what that
// element last stored (so that what the user is typing is never overwritten). None: keep the controller.
std::optional<std::string> controllerTextToLoad(bool sameElement, const std::optional<std::string>& storedText,
                                                const std::optional<std::string>& lastSelectedText,
                                                const std::string& controllerText);

}  // namespace veltra::document_manager::working_area
