#pragma once
// The form's working area: its tables as a tree of form paths in display order, what is selected, whether the form
// is previewed, and for a stored form its page structure and orientation. The display order, the structure and
// the orientation are written into the form template's layout; a transient form keeps them in memory only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/form_document/working_area/flattened_items.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::document_manager {

enum class FormComponent { dataViewItem, ramification };
// "FormComponent.dataViewItem" or "FormComponent.ramification".
std::string toString(FormComponent component);

// Of a stored form only.
struct WorkingAreaDocument {
  FormDocument document;
  persistence::StructureValue structure = persistence::StructureValue::fixed;
  OrientationValue orientation = OrientationValue::portrait;
  persistence::FormatType format = persistence::FormatType::a4;
  persistence::Size logicalPixelsSize;
  friend bool operator==(const WorkingAreaDocument&, const WorkingAreaDocument&) = default;
};

using FormPathTree = persistence::Tree<FormPathWithUI>;
using FormPathsById = std::vector<std::pair<std::string, FormPathWithUI>>;

struct WorkingAreaState {
  FormPathTree tables;
  std::optional<std::string> selectedFormComponentId;
  std::optional<FormComponent> selectedFormComponent;
  bool isPreview = false;
  std::vector<FlattenedItem> flattenedItems;  // follows `tables`
  std::optional<WorkingAreaDocument> stored;  // none for a transient form

  // A transient form's state: the display order from the layout's table indexes, else breadth-first position.
  static WorkingAreaState fromGraph(const FormPathGraph& graph, const FormUiConfigs& uiConfigs);
  // A stored form's state, over the document's own layout.
  static WorkingAreaState fromGraph(const FormDocument& document, const FormPathGraph& graph);

  bool isDocument() const { return stored.has_value(); }
  // "DocumentWorkingAreaState" or "WorkingAreaState".
  std::string typeName() const;
  // Pre-order; a later node with a known id replaces the value and keeps the first position.
  FormPathsById tablesMap() const;
  std::optional<FormPathWithUI> getTableById(const std::string& pathId) const;
  // The same tree with these indexes by path id; the nodes are copies, the old state keeps its own.
  WorkingAreaState updateEntriesIndexes(const std::vector<std::pair<std::string, std::int64_t>>& indexes) const;
  WorkingAreaState withTables(FormPathTree tables) const;

  friend bool operator==(const WorkingAreaState& a, const WorkingAreaState& b) {
    return a.tables == b.tables && a.isPreview == b.isPreview && a.selectedFormComponentId == b.selectedFormComponentId &&
           a.selectedFormComponent == b.selectedFormComponent && a.stored == b.stored;
  }
};

// Fails with std::invalid_argument "Cannot build tree from empty list" or "No root entry found".
FormPathTree buildFormPathTree(const std::vector<FormPathWithUI>& paths, const FormPathGraph& graph);

struct WorkingAreaEvent {
  virtual ~WorkingAreaEvent() = default;
};
struct SubscribeToWorkingAreaDataViewUpdates : WorkingAreaEvent {};
struct SubscribeToVisualizationModeChanges : WorkingAreaEvent {};
struct SelectEntry : WorkingAreaEvent {
  explicit SelectEntry(std::optional<std::string> entryId) : entryId(std::move(entryId)) {}
  std::optional<std::string> entryId;
};
struct SelectRamification : WorkingAreaEvent {
  explicit SelectRamification(std::string ramificationId) : ramificationId(std::move(ramificationId)) {}
  std::string ramificationId;
};
struct ReorderTable : WorkingAreaEvent {
  ReorderTable(std::string entryId, Tsid tableId, std::int64_t newIndex)
      : entryId(std::move(entryId)), tableId(tableId), newIndex(newIndex) {}
  std::string entryId;
  Tsid tableId;
  std::int64_t newIndex;
};
struct UpdateStructure : WorkingAreaEvent {
  explicit UpdateStructure(persistence::StructureValue structure) : structure(structure) {}
  persistence::StructureValue structure;
};
struct UpdateOrientation : WorkingAreaEvent {
  explicit UpdateOrientation(OrientationValue orientation) : orientation(orientation) {}
  OrientationValue orientation;
};

// What the working area asks of the form services.
struct WorkingAreaServices {
  std::function<Stream<FormDataViewUpdate>()> dataViewUpdates;
  std::function<Stream<FormVisualizationMode>()> visualizationModeChanges;
  // Laid over the template's stored layout.
  std::function<Future<void>(Tsid formId, FormUiConfigs configs)> updateFormTemplateUiConfigs;
};
WorkingAreaServices workingAreaServicesOf(std::shared_ptr<FormServiceImp> service);

class WorkingAreaBloc : public platform::bloc::Bloc<WorkingAreaEvent, WorkingAreaState> {
 public:
  // A stored form: follows the service's data-view and preview news for this document.
  WorkingAreaBloc(const FormDocument& document, const FormPathGraph& graph, WorkingAreaServices services);
  // A transient form: nothing is followed or written.
  static std::shared_ptr<WorkingAreaBloc> transient(const FormPathGraph& graph, const FormUiConfigs& uiConfigs,
                                                    WorkingAreaServices services = {});
  ~WorkingAreaBloc() override;

  Future<void> close() override;
  // The failures of the handlers, newest last.
  const std::vector<std::string>& errors() const { return errors_; }

 protected:
  void onError(std::exception_ptr error) override;

 private:
  WorkingAreaBloc(WorkingAreaState initial, WorkingAreaServices services);
  void registerWorkingAreaHandlers();
  Future<void> persistUiConfigs(const WorkingAreaState& state);

  WorkingAreaServices services_;
  core::OrderedMap<std::int64_t> knownTableIndexes_;
  platform::bloc::UpdatesUntilClosed dataViewUpdates_;
  platform::bloc::UpdatesUntilClosed modeChanges_;
  std::vector<std::string> errors_;
};

}  // namespace veltra::document_manager
