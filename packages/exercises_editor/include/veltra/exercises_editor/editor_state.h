#pragma once
// The editor's model shown by its screens, the states that carry it, and the snack-bar message.

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/view_enums.h"
#include "veltra/exercises_editor/model.h"

namespace veltra::exercises_editor {

struct Message {
  std::string text{};
  core::SnackBarType type = core::SnackBarType::error;
  std::chrono::system_clock::time_point createdAt{};

  static Message error(std::string text);
  static Message success(std::string text);
  friend bool operator==(const Message&, const Message&) = default;
};

struct ExEditorBlocModel {
  ExEditor exEditor{};
  Tool selectedTool = Tool::cancel;
  bool seeColorPicker = false;
  std::optional<Tsid> selectedObject{};
  std::vector<Exercise> exercises{};
  bool saveArea = false;
  Rect selectedArea{};
  std::optional<Tsid> enabledTextField{};
  Rect fieldMeasures{};
  Rect imageMeasures{};
  Offset paddingOffset{};
  bool savedProject = false;

  struct Changes {
    std::optional<Wrapped<Tsid>> enabledTextField{};
    std::optional<ExEditor> exEditor{};
    std::optional<std::vector<Exercise>> exercises{};
    std::optional<Rect> fieldMeasures{};
    std::optional<Rect> imageMeasures{};
    std::optional<Offset> paddingOffset{};
    std::optional<bool> saveArea{};
    // Not given: true.
    std::optional<bool> savedProject{};
    std::optional<bool> seeColorPicker{};
    std::optional<Rect> selectedArea{};
    std::optional<Wrapped<Tsid>> selectedObject{};
    std::optional<Tool> selectedTool{};
  };
  ExEditorBlocModel copyWith(Changes changes) const;

  const Exercise* exercise(Tsid id) const;

  friend bool operator==(const ExEditorBlocModel& a, const ExEditorBlocModel& b) {
    return a.exEditor == b.exEditor && a.exercises == b.exercises && a.selectedTool == b.selectedTool &&
           a.saveArea == b.saveArea && a.selectedArea == b.selectedArea && a.seeColorPicker == b.seeColorPicker &&
           a.selectedObject == b.selectedObject && a.fieldMeasures == b.fieldMeasures &&
           a.imageMeasures == b.imageMeasures && a.enabledTextField == b.enabledTextField &&
           a.paddingOffset == b.paddingOffset && a.savedProject == b.savedProject;
  }
};

struct ExEditorInitial {
  Offset paddingOffset{};
  double availableWidth = 0;
  double availableHeight = 0;
  friend bool operator==(const ExEditorInitial&, const ExEditorInitial&) = default;
};
struct ExEditorLoading {
  friend bool operator==(const ExEditorLoading&, const ExEditorLoading&) = default;
};
struct ExEditorLoaded {
  ExEditorBlocModel model{};
  std::optional<Message> message{};
  friend bool operator==(const ExEditorLoaded&, const ExEditorLoaded&) = default;
};
struct ProjectCreation {
  friend bool operator==(const ProjectCreation&, const ProjectCreation&) = default;
};
struct ProjectSummary {
  ExEditorBlocModel model{};
  friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};
struct ProjectDeleted {
  Tsid projectId{};
  friend bool operator==(const ProjectDeleted&, const ProjectDeleted&) = default;
};
struct UnableToDeleteProject {
  std::optional<Message> message{};
  std::optional<ExEditorBlocModel> model{};
  friend bool operator==(const UnableToDeleteProject&, const UnableToDeleteProject&) = default;
};

using ExEditorState = std::variant<ExEditorInitial, ExEditorLoading, ExEditorLoaded, ProjectCreation, ProjectSummary,
                                   ProjectDeleted, UnableToDeleteProject>;

// The model a state carries, if any.
const ExEditorBlocModel* modelOf(const ExEditorState& state);

}  // namespace veltra::exercises_editor
