#include "veltra/document_manager/form_document/working_area/working_area_bloc.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/document_manager/form_document/working_area/reorder_indexes.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

using platform::bloc::Emitter;
using WorkingAreaEmitter = Emitter<WorkingAreaState>;

const platform::logging::Logger& workingAreaLogger() {
  static const platform::logging::Logger logger("Form Working Area");
  return logger;
}

void workingAreaPreOrder(const FormPathNode& node, const std::function<void(const FormPathNode&)>& visit) {
  visit(node);
  for (const auto& child : node->children) workingAreaPreOrder(child, visit);
}

FormPathNode workingAreaCopy(const FormPathNode& node,
                             const std::vector<std::pair<std::string, std::int64_t>>& indexes) {
  FormPathWithUI data = node->data;
  const std::string id = data.path.id();
  for (const auto& [pathId, index] : indexes) {
    if (pathId == id) data.index = index;
  }
  std::vector<FormPathNode> children;
  for (const auto& child : node->children) children.push_back(workingAreaCopy(child, indexes));
  return std::make_shared<persistence::TreeNode<FormPathWithUI>>(std::move(data), std::move(children));
}

std::vector<FlattenedItem> workingAreaFlattened(const FormPathTree& tables) {
  return flattenNodes(std::vector<FormPathNode>{tables.root()}, true);
}

std::optional<std::int64_t> workingAreaKnown(const core::OrderedMap<std::int64_t>& known, Tsid table) {
  if (const auto* k = known.find(table)) return *k;
  return std::nullopt;
}

template <class T>
T workingAreaRequired(const std::optional<T>& value, const char* what) {
  if (!value) throw std::invalid_argument(std::string("The form has no ") + what);
  return *value;
}

}  // namespace

FormPathTree buildFormPathTree(const std::vector<FormPathWithUI>& paths, const FormPathGraph& graph) {
  if (paths.empty()) throw std::invalid_argument("Cannot build tree from empty list");
  auto root = std::find_if(paths.begin(), paths.end(), [](const auto& p) { return p.path.isRoot(); });
  if (root == paths.end()) throw std::invalid_argument("No root entry found");
  std::vector<std::pair<std::string, FormPathWithUI>> byId;
  for (const auto& p : paths) {
    const std::string id = p.path.id();
    auto found = std::find_if(byId.begin(), byId.end(), [&](const auto& e) { return e.first == id; });
    if (found == byId.end()) {
      byId.emplace_back(id, p);
    } else {
      found->second = p;
    }
  }
  const auto vertices = graph.vertices();
  std::set<std::string> visited;
  std::function<FormPathNode(const FormPathWithUI&)> nodeOf = [&](const FormPathWithUI& w) -> FormPathNode {
    const std::string id = w.path.id();
    visited.insert(id);
    auto vertex = std::find_if(vertices.begin(), vertices.end(), [&](const FormPath& v) { return v.id() == id; });
    const FormPath& from = vertex != vertices.end() ? *vertex : w.path;
    std::vector<FormPathWithUI> children;
    if (graph.containsVertex(from)) {
      for (const auto& next : graph.getOutgoingNeighbors(from)) {
        const std::string childId = next.id();
        if (visited.count(childId)) continue;
        auto element = std::find_if(byId.begin(), byId.end(), [&](const auto& e) { return e.first == childId; });
        if (element != byId.end()) children.push_back(element->second);
      }
    }
    std::vector<FormPathNode> nodes;
    for (const auto& child : children) nodes.push_back(nodeOf(child));
    return std::make_shared<persistence::TreeNode<FormPathWithUI>>(w, std::move(nodes));
  };
  return FormPathTree(nodeOf(*root));
}

WorkingAreaState WorkingAreaState::fromGraph(const FormPathGraph& graph, const FormUiConfigs& uiConfigs) {
  const auto vertices = graph.vertices();
  auto root = std::find_if(vertices.begin(), vertices.end(), [](const FormPath& p) { return p.isRoot(); });
  if (root == vertices.end()) throw std::invalid_argument("No root entry found");
  std::vector<FormPathWithUI> paths;
  std::int64_t position = 0;
  for (const auto& [path, relation] : getDirectionalNodes(graph, *root)) {
    const auto* stored = uiConfigs.tableIndexes.find(path.tableId());
    paths.push_back(FormPathWithUI{path, stored ? *stored : position});
    ++position;
  }
  WorkingAreaState s;
  s.tables = buildFormPathTree(paths, graph);
  s.flattenedItems = workingAreaFlattened(s.tables);
  return s;
}

WorkingAreaState WorkingAreaState::fromGraph(const FormDocument& document, const FormPathGraph& graph) {
  WorkingAreaState s = fromGraph(graph, document.uiConfigs);
  WorkingAreaDocument stored;
  stored.document = document;
  // A layout stored before these were chosen counts as a fixed portrait page.
  stored.structure = document.uiConfigs.structure.value_or(persistence::StructureValue::fixed);
  stored.orientation = document.uiConfigs.orientation.value_or(OrientationValue::portrait);
  stored.format = workingAreaRequired(document.format, "page format");
  stored.logicalPixelsSize = document.logicalPixelsSize;
  s.stored = std::move(stored);
  return s;
}

std::string toString(FormComponent component) {
  return component == FormComponent::ramification ? "FormComponent.ramification" : "FormComponent.dataViewItem";
}

std::string WorkingAreaState::typeName() const { return stored ? "DocumentWorkingAreaState" : "WorkingAreaState"; }

FormPathsById WorkingAreaState::tablesMap() const {
  FormPathsById out;
  workingAreaPreOrder(tables.root(), [&](const FormPathNode& node) {
    const std::string id = node->data.path.id();
    auto found = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == id; });
    if (found == out.end()) {
      out.emplace_back(id, node->data);
    } else {
      found->second = node->data;
    }
  });
  return out;
}

std::optional<FormPathWithUI> WorkingAreaState::getTableById(const std::string& pathId) const {
  std::optional<FormPathWithUI> out;
  workingAreaPreOrder(tables.root(), [&](const FormPathNode& node) {
    if (!out && node->data.path.id() == pathId) out = node->data;
  });
  return out;
}

WorkingAreaState WorkingAreaState::updateEntriesIndexes(
    const std::vector<std::pair<std::string, std::int64_t>>& indexes) const {
  return withTables(FormPathTree(workingAreaCopy(tables.root(), indexes)));
}

WorkingAreaState WorkingAreaState::withTables(FormPathTree next) const {
  WorkingAreaState s = *this;
  s.tables = std::move(next);
  s.flattenedItems = workingAreaFlattened(s.tables);
  return s;
}

WorkingAreaServices workingAreaServicesOf(std::shared_ptr<FormServiceImp> service) {
  WorkingAreaServices s;
  s.dataViewUpdates = [service] { return service->dataViewUpdates(); };
  s.visualizationModeChanges = [service] { return service->visualizationModeChanges(); };
  s.updateFormTemplateUiConfigs = [service](Tsid id, FormUiConfigs configs) {
    return service->updateFormTemplateUiConfigs(id, std::move(configs));
  };
  return s;
}

WorkingAreaBloc::WorkingAreaBloc(WorkingAreaState initial, WorkingAreaServices services)
    : Bloc(std::move(initial)), services_(std::move(services)) {
  registerWorkingAreaHandlers();
}

WorkingAreaBloc::WorkingAreaBloc(const FormDocument& document, const FormPathGraph& graph,
                                 WorkingAreaServices services)
    : WorkingAreaBloc(WorkingAreaState::fromGraph(document, graph), std::move(services)) {
  add<SubscribeToWorkingAreaDataViewUpdates>();
  add<SubscribeToVisualizationModeChanges>();
}

std::shared_ptr<WorkingAreaBloc> WorkingAreaBloc::transient(const FormPathGraph& graph, const FormUiConfigs& uiConfigs,
                                                            WorkingAreaServices services) {
  return std::shared_ptr<WorkingAreaBloc>(
      new WorkingAreaBloc(WorkingAreaState::fromGraph(graph, uiConfigs), std::move(services)));
}

WorkingAreaBloc::~WorkingAreaBloc() {
  dataViewUpdates_.end();
  modeChanges_.end();
}

Future<void> WorkingAreaBloc::close() {
  dataViewUpdates_.end();
  modeChanges_.end();
  return Bloc::close();
}

void WorkingAreaBloc::onError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    errors_.push_back(e.what());
    workingAreaLogger().severe("A working area action failed", e.what());
  } catch (...) {
    errors_.push_back("unknown failure");
    workingAreaLogger().severe("A working area action failed");
  }
}

Future<void> WorkingAreaBloc::persistUiConfigs(const WorkingAreaState& s) {
  if (!s.stored) {
    return Future<void>::failWith(platform::async::StateError("Cannot persist UI configs in state " + s.typeName()));
  }
  FormUiConfigs configs;
  for (const auto& [id, path] : s.tablesMap()) {
    const Tsid table = path.path.tableId();
    if (configs.tableIndexes.contains(table)) continue;
    configs.tableIndexes.put(table, workingAreaKnown(knownTableIndexes_, table).value_or(path.index));
  }
  configs.structure = s.stored->structure;
  configs.orientation = s.stored->orientation;
  if (!services_.updateFormTemplateUiConfigs) return Future<void>::value();
  return services_.updateFormTemplateUiConfigs(s.stored->document.id, std::move(configs));
}

void WorkingAreaBloc::registerWorkingAreaHandlers() {
  on<SubscribeToWorkingAreaDataViewUpdates>(
      [this](const SubscribeToWorkingAreaDataViewUpdates&, WorkingAreaEmitter& emit) -> Future<void> {
        if (!state().stored) {
          throw platform::async::StateError("Cannot subscribe to data view updates in state " + state().typeName());
        }
        if (!services_.dataViewUpdates) return Future<void>::value();
        WorkingAreaEmitter emitter = emit;
        auto subscription = services_.dataViewUpdates().listen([this, emitter](FormDataViewUpdate update) {
          const WorkingAreaState current = state();
          if (!current.stored || update.formId != current.stored->document.id || !update.graph) return;
          const auto shown = current.tablesMap();
          std::vector<FormPathWithUI> paths;
          std::int64_t position = 0;
          for (const auto& vertex : update.graph->vertices()) {
            std::optional<std::int64_t> index = workingAreaKnown(knownTableIndexes_, vertex.tableId());
            if (!index) {
              const std::string id = vertex.id();
              auto found = std::find_if(shown.begin(), shown.end(), [&](const auto& e) { return e.first == id; });
              if (found != shown.end()) index = found->second.index;
            }
            paths.push_back(FormPathWithUI{vertex, index.value_or(position)});
            ++position;
          }
          try {
            emitter.emit(current.withTables(buildFormPathTree(paths, *update.graph)));
          } catch (const std::invalid_argument& e) {
            // The tables shown stay as they were.
            errors_.push_back(e.what());
            workingAreaLogger().severe("A data view update could not be shown", e.what());
          }
        });
        return dataViewUpdates_.follow(std::move(subscription));
      });

  on<SubscribeToVisualizationModeChanges>(
      [this](const SubscribeToVisualizationModeChanges&, WorkingAreaEmitter& emit) -> Future<void> {
        if (!state().stored) {
          throw platform::async::StateError("Cannot subscribe to visualization mode changes in state " +
                                            state().typeName());
        }
        if (!services_.visualizationModeChanges) return Future<void>::value();
        WorkingAreaEmitter emitter = emit;
        auto subscription = services_.visualizationModeChanges().listen([this, emitter](FormVisualizationMode mode) {
          WorkingAreaState next = state();
          if (!next.stored || mode.formId != next.stored->document.id) return;
          next.isPreview = mode.isPreview;
          emitter.emit(std::move(next));
        });
        return modeChanges_.follow(std::move(subscription));
      });

  onSync<SelectEntry>([this](const SelectEntry& e, WorkingAreaEmitter& emit) {
    WorkingAreaState next = state();
    next.selectedFormComponentId = e.entryId;
    next.selectedFormComponent = e.entryId ? std::optional<FormComponent>(FormComponent::dataViewItem) : std::nullopt;
    emit(std::move(next));
  });

  onSync<SelectRamification>([this](const SelectRamification& e, WorkingAreaEmitter& emit) {
    WorkingAreaState next = state();
    next.selectedFormComponentId = e.ramificationId;
    next.selectedFormComponent = FormComponent::ramification;
    emit(std::move(next));
  });

  on<ReorderTable>([this](const ReorderTable& e, WorkingAreaEmitter& emit) -> Future<void> {
    std::vector<ShownTable> shown;
    for (const auto& [id, path] : state().tablesMap()) shown.push_back(ShownTable{id, path.path.tableId(), path.index});
    auto moved = reorderTableIndexes(shown, knownTableIndexes_, e.entryId, e.tableId, e.newIndex);
    if (!moved) return Future<void>::value();
    emit(state().updateEntriesIndexes(*moved));
    return persistUiConfigs(state());
  });

  on<UpdateStructure>([this](const UpdateStructure& e, WorkingAreaEmitter& emit) -> Future<void> {
    if (!state().stored) throw platform::async::StateError("Cannot update structure in state " + state().typeName());
    WorkingAreaState next = state();
    next.stored->structure = e.structure;
    emit(next);
    return persistUiConfigs(next);
  });

  on<UpdateOrientation>([this](const UpdateOrientation& e, WorkingAreaEmitter& emit) -> Future<void> {
    if (!state().stored) throw platform::async::StateError("Cannot update orientation in state " + state().typeName());
    WorkingAreaState next = state();
    next.stored->orientation = e.orientation;
    emit(next);
    return persistUiConfigs(next);
  });
}

}  // namespace veltra::document_manager
