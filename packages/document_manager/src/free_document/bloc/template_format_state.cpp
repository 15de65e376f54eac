#include "veltra/document_manager/free_document/bloc/template_format_state.h"

#include <utility>

#include "veltra/document_manager/free_document/models/grid_spacing.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {
namespace {

const InstanceNames& noInstances() {
  static const InstanceNames none;
  return none;
}

template <class T>
bool samePointee(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

const CellElement* asCell(const TemplateElementPtr& element) {
  if (!element || element->kind() != ElementKind::cell) return nullptr;
  return static_cast<const CellElement*>(element.get());
}

TemplateElementPtr topLevel(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  return found ? found->ptr : nullptr;
}

bool holdsEqual(const std::vector<CellElementPtr>& cells, const CellElement& cell) {
  for (const auto& c : cells)
    if (c.get() == &cell || *c == cell) return true;
  return false;
}

}  // namespace

SnackbarMessage SnackbarMessage::now(std::string text, core::SnackBarType type) {
  return {std::move(text), std::chrono::system_clock::now(), type};
}

TemplateFormatState TemplateFormatState::initial() { return TemplateFormatState(); }

TemplateFormatState TemplateFormatState::loading() {
  TemplateFormatState s;
  s.kind_ = TemplateFormatKind::loading;
  return s;
}

TemplateFormatState TemplateFormatState::error(std::shared_ptr<const DMErrorScreenException> exception) {
  if (!exception) throw std::invalid_argument("TemplateFormatState::error: no exception");
  TemplateFormatState s;
  s.kind_ = TemplateFormatKind::error;
  s.exception_ = std::move(exception);
  return s;
}

TemplateFormatState TemplateFormatState::formatting(std::shared_ptr<const FormatBlocModel> model, EditingArgs args) {
  if (!model) throw std::invalid_argument("TemplateFormatState::formatting: no model");
  TemplateFormatState s;
  s.kind_ = TemplateFormatKind::formatting;
  s.model_ = std::move(model);
  s.editing_ = std::move(args);
  return s;
}

TemplateFormatState TemplateFormatState::presentation(std::shared_ptr<const FormatBlocModel> model,
                                                      InstanceNames instances, std::optional<Tsid> sourceTemplateId,
                                                      EditingArgs args) {
  TemplateFormatState s = formatting(std::move(model), std::move(args));
  s.kind_ = TemplateFormatKind::presentation;
  s.instances_ = std::make_shared<const InstanceNames>(std::move(instances));
  s.sourceTemplateId_ = sourceTemplateId;
  return s;
}

const FormatBlocModel& TemplateFormatState::model() const {
  if (!model_) throw FormatException();
  return *model_;
}

const std::shared_ptr<const FormatBlocModel>& TemplateFormatState::sharedModel() const {
  if (!model_) throw FormatException();
  return model_;
}

double TemplateFormatState::gridSpacing() const {
  return editing_.gridSpacing.value_or(gridSpacingValue(GridSpacing::small));
}

const InstanceNames& TemplateFormatState::instances() const { return instances_ ? *instances_ : noInstances(); }

std::optional<Tsid> TemplateFormatState::selectedElementId() const {
  if (!isEditing() || editing_.selectedElementIds.size() != 1) return std::nullopt;
  return editing_.selectedElementIds.front();
}

TemplateElementPtr TemplateFormatState::currentTemplateElement() const {
  const auto& m = model();
  auto id = selectedElementId();
  return id ? topLevel(m, *id) : nullptr;
}

bool TemplateFormatState::locked() const { return isPresentation() && model_->templateDocument.locked; }

bool TemplateFormatState::layoutLocked() const {
  return locked() && model_->templateDocument.artifactType == FreeDocumentArtifactType::instance;
}

std::vector<CellElementPtr> TemplateFormatState::dataRowSelected() const {
  if (!isFormatting()) return {};
  std::vector<CellElementPtr> collected;
  for (Tsid id : editing_.selectedElementIds) {
    auto element = topLevel(*model_, id);
    const CellElement* cell = asCell(element);
    if (!cell || !cell->dataViewDetails) return {};
    if (cell->dataViewDetails->isHeader) continue;
    if (!holdsEqual(collected, *cell)) collected.push_back(std::static_pointer_cast<const CellElement>(element));
  }
  if (collected.empty()) return {};
  std::vector<CellElementPtr> bound;
  for (auto& c : model_->getCellElementsByDMDataViewId(collected.front()->dataViewDetails->dmDataViewId))
    if (!holdsEqual(bound, *c)) bound.push_back(c);
  if (bound.size() != collected.size()) return {};
  for (const auto& c : bound)
    if (!holdsEqual(collected, *c)) return {};
  return collected;
}

bool TemplateFormatState::hasDataRowCellSelected() const {
  if (!isFormatting() || editing_.selectedElementIds.empty()) return false;
  auto current = currentTemplateElement();
  if (const CellElement* cell = asCell(current))
    return cell->type != CellType::chart && cell->dataViewDetails && !cell->dataViewDetails->isHeader;
  std::optional<Tsid> view;
  for (Tsid id : editing_.selectedElementIds) {
    const CellElement* cell = asCell(topLevel(*model_, id));
    if (!cell || !cell->dataViewDetails) return false;
    if (!view) view = cell->dataViewDetails->dmDataViewId;
    else if (*view != cell->dataViewDetails->dmDataViewId) return false;
  }
  return true;
}

TemplateFormatState TemplateFormatState::copyWith(const CopyArgs& a) const {
  TemplateFormatState s = *this;
  if (!isEditing()) return s;
  auto& e = s.editing_;
  if (a.model) s.model_ = a.model;
  e.selectedPageIndex = core::applyWrapped(a.selectedPageIndex, e.selectedPageIndex);
  if (a.selectedElementIds) e.selectedElementIds = *a.selectedElementIds;
  e.selectedCellElementId = core::applyWrapped(a.selectedCellElementId, e.selectedCellElementId);
  if (a.gridEnabled) e.gridEnabled = *a.gridEnabled;
  if (a.gridSpacing) e.gridSpacing = *a.gridSpacing;
  if (a.guidelinesEnabled) e.guidelinesEnabled = *a.guidelinesEnabled;
  e.doubleTappedElementId = core::applyWrapped(a.doubleTappedElementId, e.doubleTappedElementId);
  e.formatElementId = core::applyWrapped(a.formatElementId, e.formatElementId);
  e.snackbarMessage = a.snackbarMessage;
  e.highlightedRect = a.highlightedRect;
  if (a.instances && isPresentation()) s.instances_ = a.instances;
  if (a.rightsRevision) e.rightsRevision = *a.rightsRevision;
  return s;
}

bool operator==(const TemplateFormatState& a, const TemplateFormatState& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case TemplateFormatKind::initial:
    case TemplateFormatKind::loading:
      return true;
    case TemplateFormatKind::error:
      return a.exception_ == b.exception_;
    case TemplateFormatKind::formatting:
    case TemplateFormatKind::presentation:
      break;
  }
  const auto& x = a.editing_;
  const auto& y = b.editing_;
  return x.selectedPageIndex == y.selectedPageIndex && x.selectedElementIds == y.selectedElementIds &&
         x.selectedCellElementId == y.selectedCellElementId && x.gridEnabled == y.gridEnabled &&
         a.gridSpacing() == b.gridSpacing() && x.guidelinesEnabled == y.guidelinesEnabled &&
         x.doubleTappedElementId == y.doubleTappedElementId && x.formatElementId == y.formatElementId &&
         x.snackbarMessage == y.snackbarMessage && x.highlightedRect == y.highlightedRect &&
         x.rightsRevision == y.rightsRevision &&
         a.sourceTemplateId_ == b.sourceTemplateId_ && samePointee(a.instances_, b.instances_) &&
         samePointee(a.model_, b.model_);
}

TemplateFormatState createFormattingState(std::shared_ptr<const FormatBlocModel> model,
                                          const TemplateFormatState& previous, const FormattingStateArgs& args) {
  const bool editing = previous.isEditing();
  TemplateFormatState::EditingArgs e;
  auto carried = [&](const std::optional<Wrapped<Tsid>>& given, std::optional<Tsid> before) {
    if (given) return given->value;
    return editing ? before : std::nullopt;
  };
  e.selectedCellElementId = carried(args.selectedCellElementId, previous.selectedCellElementId());
  e.formatElementId = carried(args.formatElementId, previous.formatElementId());
  e.doubleTappedElementId = carried(args.doubleTappedId, previous.doubleTappedElementId());
  if (args.selectedElementIds) e.selectedElementIds = *args.selectedElementIds;
  else if (editing) e.selectedElementIds = previous.selectedElementIds();
  if (editing) e.selectedPageIndex = previous.selectedPageIndex();
  e.gridEnabled = args.gridEnable.value_or(editing && previous.gridEnabled());
  if (args.gridSpacing) e.gridSpacing = *args.gridSpacing;
  else if (editing) e.gridSpacing = previous.gridSpacing();
  e.guidelinesEnabled = editing && previous.guidelinesEnabled();
  return TemplateFormatState::formatting(std::move(model), std::move(e));
}

TemplateFormatState stateWithSnackbarMessage(const TemplateFormatState& state, const std::optional<std::string>& text,
                                             const std::optional<core::Locale>& locale) {
  if (!state.isEditing()) return state;
  return state.copyWith({.snackbarMessage = SnackbarMessage::now(text ? *text : GenericError().snackBarMessage(locale))});
}

}  // namespace veltra::document_manager
