#include "veltra/exercises_editor/editor_state.h"

namespace veltra::exercises_editor {

namespace {
// Two messages of the same text made one after the other stay distinct even on a coarse clock.
std::chrono::system_clock::time_point stamp() {
  static std::chrono::system_clock::time_point last;
  auto now = std::chrono::system_clock::now();
  if (now <= last) now = last + std::chrono::microseconds(1);
  last = now;
  return now;
}
}  // namespace

Message Message::error(std::string text) { return Message{std::move(text), core::SnackBarType::error, stamp()}; }
Message Message::success(std::string text) {
  return Message{std::move(text), core::SnackBarType::success, stamp()};
}

ExEditorBlocModel ExEditorBlocModel::copyWith(Changes c) const {
  ExEditorBlocModel m = *this;
  m.enabledTextField = core::applyWrapped(c.enabledTextField, enabledTextField);
  if (c.exEditor) m.exEditor = std::move(*c.exEditor);
  if (c.exercises) m.exercises = std::move(*c.exercises);
  if (c.fieldMeasures) m.fieldMeasures = *c.fieldMeasures;
  if (c.imageMeasures) m.imageMeasures = *c.imageMeasures;
  if (c.paddingOffset) m.paddingOffset = *c.paddingOffset;
  if (c.saveArea) m.saveArea = *c.saveArea;
  m.savedProject = c.savedProject.value_or(true);
  if (c.seeColorPicker) m.seeColorPicker = *c.seeColorPicker;
  if (c.selectedArea) m.selectedArea = *c.selectedArea;
  m.selectedObject = core::applyWrapped(c.selectedObject, selectedObject);
  if (c.selectedTool) m.selectedTool = *c.selectedTool;
  return m;
}

const Exercise* ExEditorBlocModel::exercise(Tsid id) const {
  for (const auto& e : exercises)
    if (e.id == id) return &e;
  return nullptr;
}

const ExEditorBlocModel* modelOf(const ExEditorState& state) {
  if (auto* s = std::get_if<ExEditorLoaded>(&state)) return &s->model;
  if (auto* s = std::get_if<ProjectSummary>(&state)) return &s->model;
  if (auto* s = std::get_if<UnableToDeleteProject>(&state)) return s->model ? &*s->model : nullptr;
  return nullptr;
}

}  // namespace veltra::exercises_editor
