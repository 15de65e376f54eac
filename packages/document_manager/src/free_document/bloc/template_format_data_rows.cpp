// Data rows: a whole row selected, one of its cells removed, and a cell's reference, reference name and metadata
// changed. A reference change is recorded; its replays find the cell again by id in the model current then.

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/data_sources/filters/filter_builder.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {

namespace async = platform::async;
using persistence::DynamicList;
using persistence::DynamicValue;

// One side of a reference change: what the cell of `cellId` (in the table `tableId`) shows after it.
struct CellReferenceSide {
  Tsid cellId;
  std::optional<Tsid> tableId;
  std::optional<JsonObject> metadata;
  std::optional<artifacts_references::ArtifactReferenceDto> reference;  // a reference cell's
  std::optional<Tsid> coordinateId;                                     // a data-bound cell's value
  std::optional<CellType> revertType;                                   // the type a cell losing its reference takes
};

namespace {

class DataRowEntry final : public ChangeValue {
 public:
  using Replay = std::function<async::Future<void>(const Emit&)>;
  DataRowEntry(EditorKey key, Replay redo, Replay undo)
      : ChangeValue(key), redo_(std::move(redo)), undo_(std::move(undo)) {}
  async::Future<void> execute(const Emit& emit) override { return redo_(emit); }
  async::Future<void> undo(const Emit& emit) override { return undo_(emit); }

 private:
  Replay redo_, undo_;
};

CellElementPtr drTopLevelCell(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::cell) return nullptr;
  return std::static_pointer_cast<const CellElement>(found->ptr);
}

// The cell of an event: with a table, among the nested cells only; else nested first, then on the pages.
CellElementPtr drEventCell(const FormatBlocModel& model, Tsid id, const std::optional<Tsid>& tableId) {
  if (const auto* nested = model.nestedOrHiddenElements.find(id)) return nested->get();
  if (tableId) return nullptr;
  return drTopLevelCell(model, id);
}

bool drBound(const CellElement& c) { return c.dataViewDetails && c.dataViewDetails->dataViewCell; }

// The model with the cell (and its table) in place: the table among the elements on the pages, the cell where the
// model keeps it.
FormatBlocModel drCellInModel(const FormatBlocModel& model, const TableElementPtr& table, const CellElementPtr& cell) {
  if (table) {
    auto top = model.topLevelElements;
    top.put(table->id, Shared<TemplateElement>(std::static_pointer_cast<const TemplateElement>(table)));
    auto nested = model.nestedOrHiddenElements;
    nested.put(cell->id, Shared<CellElement>(cell));
    return model.replaceAllTemplateElements(std::move(top)).replaceAllCellElements(std::move(nested));
  }
  if (model.nestedOrHiddenElements.contains(cell->id)) {
    auto nested = model.nestedOrHiddenElements;
    nested.put(cell->id, Shared<CellElement>(cell));
    return model.replaceAllCellElements(std::move(nested));
  }
  auto top = model.topLevelElements;
  top.put(cell->id, Shared<TemplateElement>(std::static_pointer_cast<const TemplateElement>(cell)));
  return model.replaceAllTemplateElements(std::move(top));
}

TableElementPtr drTable(const FormatBlocModel& model, const std::optional<Tsid>& tableId) {
  if (!tableId) return nullptr;
  const auto* found = model.topLevelElements.find(*tableId);
  if (!found || !found->ptr || found->ptr->kind() != ElementKind::table) return nullptr;
  return std::static_pointer_cast<const TableElement>(found->ptr);
}

std::optional<Tsid> drCoordinateValue(const DataViewDetails& details) {
  const auto value = effectiveValue(details);
  if (const auto* plain = std::get_if<DynamicValue>(&value); plain && plain->is<Tsid>()) return plain->get<Tsid>();
  return std::nullopt;
}

// A check that ends the handler with nothing changed, after its warning.
struct DataRowStop {};

bool drPortuguese(const std::optional<core::Locale>& locale) { return locale && locale->languageCode == "pt"; }

}  // namespace

void TemplateFormatBloc::registerDataRowHandlers() {
  on<RemoveIndividualCell>([this](const RemoveIndividualCell& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const RemoveIndividualCell>(e);
    return onRemoveIndividualCellEntry(event, emit);
  });
  on<DuplicateDMDataRow>([this](const DuplicateDMDataRow& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const DuplicateDMDataRow>(e);
    // The row as selected when the event arrives.
    auto row = state().dataRowSelected();
    return whileOpen(lock_, [this, event, row, emit] { return onDuplicateDMDataRow(event, row, emit); });
  });
  onSync<SelectAllDataRow>([this](const SelectAllDataRow&, TemplateFormatEmitter& emit) { onSelectAllDataRow(emit); });
  on<UpdateCellMetadata>([this](const UpdateCellMetadata& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateCellMetadata>(e);
    return whileOpen(lock_, [this, event, emit] { return onUpdateCellMetadata(event, emit); });
  });
  on<UpdateCellReferenceName>([this](const UpdateCellReferenceName& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateCellReferenceName>(e);
    return whileOpen(lock_, [this, event, emit] { return onUpdateCellReferenceName(event, emit); });
  });
  on<UpdateCellReference>([this](const UpdateCellReference& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateCellReference>(e);
    return whileOpen(lock_, [this, event, emit] { return onUpdateCellReference(event, emit); });
  });
  on<UpdateDataRowWithRecord>([this](const UpdateDataRowWithRecord& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateDataRowWithRecord>(e);
    return onUpdateDataRowWithRecord(event, emit);
  });
}

async::Future<void> TemplateFormatBloc::onUpdateDataRowWithRecord(std::shared_ptr<const UpdateDataRowWithRecord> event,
                                                                  TemplateFormatEmitter emit) {
  dataRowLogger_.info("init: UpdateDataRowWithRecord");
  if (state().kind() == TemplateFormatKind::initial) {
    dataRowLogger_.warning("UpdateDataRowWithRecord called in initial state");
    co_return;
  }
  std::exception_ptr failure;
  std::shared_ptr<DataView> view;
  persistence::data_sources::FilterExpressionPtr previous;
  bool filterChanged = false;
  try {
    if (!state().isEditing()) co_return;
    const auto model = state().sharedModel();
    view = model->getDataViewByDMDataViewId(event->dmDataViewId);
    if (!view) {
      dataRowLogger_.warning("DataView not found for DMDataView: " + event->dmDataViewId.toString());
      co_return;
    }
    if (!model->templateDocument.dmDataViews.find(event->dmDataViewId)) {
      dataRowLogger_.warning("DMDataView not found: " + event->dmDataViewId.toString());
      co_return;
    }
    auto builder = view->getFilterExpressionBuilder();
    if (!builder) throw std::logic_error("The data view has no filter builder");
    auto filter = builder->byRowId(event->rowId);
    previous = view->filter;
    auto filtered = view->setFilter(filter);
    co_await filtered;
    filterChanged = true;
    auto read = view->getTabularRows();
    const auto rows = co_await read;
    // Nothing is bound until the record is known to be the one asked for; a failed check puts the filter back.
    if (rows.size() > 1) {
      dataRowLogger_.warning("More than one row found for rowId: " + event->rowId);
      throw DataRowStop();
    }
    if (rows.empty()) {
      dataRowLogger_.warning("Selected row not found for rowId: " + event->rowId);
      throw DataRowStop();
    }
    std::map<Tsid, DataViewCellPtr> byColumn;
    for (const auto& c : rows.front()->cells()) byColumn[c->columnId()] = c;
    const auto cells = model->getCellElementsByDMDataViewId(event->dmDataViewId);
    if (cells.empty()) {
      dataRowLogger_.warning("No CellElements found for DMDataView: " + event->dmDataViewId.toString());
      throw DataRowStop();
    }
    std::vector<CellElementPtr> updated;
    for (const auto& cell : cells) {
      if (!cell->dataViewDetails) continue;
      auto found = byColumn.find(cell->dataViewDetails->dataViewColumnId);
      if (found == byColumn.end()) {
        dataRowLogger_.fine("No matching cell for columnId: " + cell->dataViewDetails->dataViewColumnId.toString());
        continue;
      }
      auto keyRead = found->second->key();
      const std::string key = co_await keyRead;
      CellElement next = *cell;
      next.dataViewDetails = cell->dataViewDetails->copyWith(Wrapped<std::string>(key), true, std::nullopt,
                                                             found->second, Wrapped<std::string>(event->rowId));
      auto shown = replaceValueByCell(std::move(next), std::nullopt, nullptr, &dataRowLogger_);
      CellElement bound = co_await shown;
      updated.push_back(std::make_shared<const CellElement>(std::move(bound)));
    }
    if (updated.empty()) {
      dataRowLogger_.warning("No cells were updated");
      throw DataRowStop();
    }
    // All the row's cells or none.
    std::function<async::Future<bool>()> store = [held = heldService(), updated]() -> async::Future<bool> {
      for (const auto& cell : updated) {
        auto saved = held->updateTemplateElement(cell);
        if (!co_await saved) throw GenericError();
      }
      co_return true;
    };
    auto stored = service().transaction<bool>(std::move(store));
    co_await stored;
    filterChanged = false;
    if (emit.isDone() || !state().isEditing()) co_return;
    FormatBlocModel shown = state().model();
    auto top = shown.topLevelElements;
    auto nested = shown.nestedOrHiddenElements;
    for (const auto& cell : updated) {
      if (nested.contains(cell->id)) nested.put(cell->id, Shared<CellElement>(cell));
      else if (top.contains(cell->id))
        top.put(cell->id, Shared<TemplateElement>(std::static_pointer_cast<const TemplateElement>(cell)));
    }
    evaluator_->onExternalDataChanged();
    auto next = std::make_shared<const FormatBlocModel>(
        shown.replaceAllTemplateElements(std::move(top)).replaceAllCellElements(std::move(nested)));
    if (state().isFormatting()) emit(createFormattingState(next, state()));
    else emit(state().copyWith({.model = next}));
    dataRowLogger_.info("Successfully associated " + std::to_string(updated.size()) + " cells with record: " +
                        event->rowId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (filterChanged && view) {
    try {
      auto restored = view->setFilter(previous);
      co_await restored;
    } catch (...) {
      dataRowLogger_.warning("Could not restore the data view's filter", platform::logging::errorText(std::current_exception()));
    }
  }
  if (!failure) co_return;
  try {
    std::rethrow_exception(failure);
  } catch (const DataRowStop&) {
    // Logged where it stopped; nothing changed.
  } catch (...) {
    reportLayoutFailure(dataRowLogger_, "UpdateDataRowWithRecord", failure, emit);
  }
}

async::Future<void> TemplateFormatBloc::onDuplicateDMDataRow(std::shared_ptr<const DuplicateDMDataRow> event,
                                                             std::vector<CellElementPtr> row,
                                                             TemplateFormatEmitter emit) {
  dataRowLogger_.info("init: DuplicateDMDataRow");
  if (!state().isFormatting()) {
    dataRowLogger_.severe("DuplicateDMDataRow called in state different from TemplateFormatting");
    co_return;
  }
  std::exception_ptr failure;
  persistence::data_sources::DataSourcePtr source;
  persistence::data_sources::DataViewPtr created;
  bool kept = false;
  try {
    auto registry = service().dependencies().dataSources;
    source = registry ? registry->getDataSource(event->dmDataSource.sourceName) : nullptr;
    if (!source) throw std::logic_error("No data source named " + event->dmDataSource.sourceName);
    const auto& document = state().model().templateDocument;
    const std::string type = document.artifactType == FreeDocumentArtifactType::instance ? kFreeInstanceArtifactType
                                                                                        : kFreeTemplateArtifactType;
    auto coordinateRead = service().getCoordinateIdByArtifactId(pid_, type);
    const auto coordinate = co_await coordinateRead;
    if (!coordinate) {
      dataRowLogger_.severe("No coordinate Id found for this template.");
      co_return;
    }
    std::vector<Tsid> tables = event->dmDataView.selectedColumns.keys();
    std::vector<Tsid> columns;
    for (const auto& list : event->dmDataView.selectedColumns.values()) columns.insert(columns.end(), list.begin(), list.end());
    auto creation = source->createDataView(tables, columns, *coordinate, event->dmDataSource.name,
                                           !event->dmDataView.allData());
    created = co_await creation;
    auto viewCoordinateRead = created->getArtifactCoordinateId();
    const auto viewCoordinate = co_await viewCoordinateRead;
    // A stop from here on takes the new data view back: nothing would show it.
    if (!viewCoordinate) throw std::runtime_error("No coordinate Id found for the created dataView.");
    auto referenceMade = service().createReference(*viewCoordinate, *coordinate);
    const auto reference = co_await referenceMade;
    if (!reference) throw std::runtime_error("Failed to create reference between template and data view.");
    auto idRead = service().getPersistenceId();
    const Tsid newViewId = co_await idRead;
    DMDataView dmView = event->dmDataView.copyWith(newViewId, reference->id);
    auto written = service().createOrUpdateDV(dmView, event->dmDataSource.id, pid_);
    if (!co_await written) throw GenericError();
    kept = true;

    auto newId = service().dependencies().newId;
    auto copyOf = [&](const CellElement& c, Tsid id) {
      CellElement copy = c.duplicateTextbox(id);
      if (copy.dataViewDetails) copy.dataViewDetails = copy.dataViewDetails->copyWith({}, {}, {}, {}, {}, newViewId);
      return copy;
    };
    // Held: the waits below let the state move on.
    const auto heldModel = state().sharedModel();
    const FormatBlocModel& model = *heldModel;
    std::vector<std::pair<Tsid, Tsid>> labels;  // old id, new id
    auto remember = [&](Tsid oldId, Tsid newLabel) {
      for (auto& l : labels)
        if (l.first == oldId) {
          l.second = newLabel;
          return;
        }
      labels.emplace_back(oldId, newLabel);
    };
    std::vector<CellElementPtr> values, grouped;
    for (const auto& cell : row) {
      auto idMade = newId();
      const Tsid copyId = co_await idMade;
      CellElement copy = copyOf(*cell, copyId);
      if (cell->headerId) {
        auto labelMade = newId();
        const Tsid label = co_await labelMade;
        remember(*cell->headerId, label);
        copy.headerId = label;
      }
      if (cell->groupedCellsIds && !cell->groupedCellsIds->empty()) {
        std::vector<Tsid> newGrouped;
        for (Tsid old : *cell->groupedCellsIds) {
          const auto* nested = model.nestedOrHiddenElements.find(old);
          if (!nested) continue;
          auto groupedMade = newId();
          const Tsid memberId = co_await groupedMade;
          CellElement member = copyOf(*nested->get(), memberId);
          member.parentCellId = copy.id;
          if (nested->get()->headerId) {
            auto labelMade = newId();
            const Tsid label = co_await labelMade;
            remember(*nested->get()->headerId, label);
            member.headerId = label;
          }
          newGrouped.push_back(member.id);
          grouped.push_back(std::make_shared<const CellElement>(std::move(member)));
        }
        copy.groupedCellsIds = newGrouped;
      }
      values.push_back(std::make_shared<const CellElement>(std::move(copy)));
    }
    std::vector<CellElementPtr> visibleLabels, hiddenLabels;
    for (const auto& [oldId, newLabel] : labels) {
      const auto* top = model.topLevelElements.find(oldId);
      if (top && top->ptr && top->ptr->kind() == ElementKind::cell) {
        visibleLabels.push_back(std::make_shared<const CellElement>(
            copyOf(static_cast<const CellElement&>(*top->ptr), newLabel)));
      } else if (const auto* hidden = model.nestedOrHiddenElements.find(oldId)) {
        hiddenLabels.push_back(std::make_shared<const CellElement>(copyOf(*hidden->get(), newLabel)));
      } else {
        dataRowLogger_.severe("Duplicate DM Data view - no header found for id " + oldId.toString());
      }
    }
    // Each copy's rules get formula artifacts of their own: a copy's rule edited or removed later leaves the
    // original's formula as it is.
    for (auto* copies : {&values, &visibleLabels, &hiddenLabels, &grouped}) {
      for (auto& copy : *copies) {
        auto cloning = withOwnCfFormulaArtifacts(*copy, model.documentArtifactCoordinateId);
        copy = std::make_shared<const CellElement>(co_await cloning);
      }
    }
    // The new view is open in the model before its cells arrive, so that they show its record.
    if (!emit.isDone() && state().isEditing()) {
      auto withView = std::make_shared<const FormatBlocModel>(
          state().model().replaceTemplate(state().model().templateDocument.addOrUpdateDMDataView(dmView))
              .addDataViewsByDMDataViewIdEntry(created, newViewId));
      emit(createFormattingState(withView, state()));
    }
    std::vector<CellElementPtr> topLevel = values;
    topLevel.insert(topLevel.end(), visibleLabels.begin(), visibleLabels.end());
    std::vector<CellElementPtr> nested = hiddenLabels;
    nested.insert(nested.end(), grouped.begin(), grouped.end());
    auto added = addCellGroup(emit, topLevel, nested, true);
    co_await added;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  if (created && !kept && source) {
    try {
      auto removed = source->softDeleteDataView(created->id);
      co_await removed;
    } catch (...) {
      dataRowLogger_.warning("Could not take back the new data view", platform::logging::errorText(std::current_exception()));
    }
    created->close();
  }
  reportLayoutFailure(dataRowLogger_, "DuplicateDMDataRow", failure, emit);
}

bool TemplateFormatBloc::isOneOfSeveralValues(Tsid cellId) const {
  if (!state().isEditing()) return false;
  auto related = state().model().relatedCellElements(cellId);
  return related && related->size() >= 2;
}

async::Future<void> TemplateFormatBloc::onRemoveIndividualCellEntry(std::shared_ptr<const RemoveIndividualCell> event,
                                                                    TemplateFormatEmitter emit) {
  // A value of a multi-value column goes under the lock; a column drop may ask the user, so it runs without it
  // and leaves the change to the data-view update.
  if (isOneOfSeveralValues(event->cellId)) {
    auto done = std::make_shared<bool>(false);
    auto locked = whileOpen(lock_, [this, event, emit, done] { return removeValueLocked(event, emit, done); });
    co_await locked;
    if (*done) co_return;
  }
  auto removal = onRemoveIndividualCell(event, emit);
  co_await removal;
}

async::Future<void> TemplateFormatBloc::removeValueLocked(std::shared_ptr<const RemoveIndividualCell> event,
                                                          TemplateFormatEmitter emit, std::shared_ptr<bool> done) {
  if (!isOneOfSeveralValues(event->cellId)) co_return;
  *done = true;
  auto removal = onRemoveIndividualCell(event, emit);
  co_await removal;
}

void TemplateFormatBloc::sendColumnDrop(std::shared_ptr<const UpdateDMDataView> update) {
  add(std::static_pointer_cast<const TemplateFormatEvent>(update));
}

async::Future<void> TemplateFormatBloc::dropCellColumn(std::shared_ptr<const RemoveIndividualCell> event,
                                                       TemplateFormatEmitter emit) {
  namespace lds = persistence::data_sources;
  const auto model = state().sharedModel();
  auto cell = drTopLevelCell(*model, event->cellId);
  if (!cell || !cell->dataViewDetails) throw std::logic_error("RemoveIndividualCell: the cell shows no data view");
  const Tsid viewId = cell->dataViewDetails->dmDataViewId;
  const Tsid columnId = cell->dataViewDetails->dataViewColumnId;
  const auto* dmView = model->templateDocument.dmDataViews.find(viewId);
  if (!dmView) {
    dataRowLogger_.warning("DM Data view not found.");
    co_return;
  }
  const auto* dmSource = model->templateDocument.dmDataSources.find(dmView->dmDataSourceId);
  if (!dmSource) {
    dataRowLogger_.warning("DM Data source not found.");
    co_return;
  }
  auto registry = service().dependencies().dataSources;
  auto source = registry ? registry->getDataSource(dmSource->sourceName) : nullptr;
  if (!source) throw std::logic_error("No data source named " + dmSource->sourceName);
  auto schemaRead = source->getSchemaTables();
  const auto tables = co_await schemaRead;
  std::map<Tsid, lds::DataSourceTablePtr> tableById;
  std::map<Tsid, lds::DataSourceColumnPtr> columnById;
  std::map<Tsid, lds::DataSourceTablePtr> tableOfColumn;
  for (const auto& t : tables) {
    tableById[t->id()] = t;
    for (const auto& c : t->columns()) {
      columnById[c->id] = c;
      tableOfColumn[c->id] = t;
    }
  }
  std::vector<std::shared_ptr<const lds::VirtualDataSourceColumn>> virtuals;
  if (auto live = model->getDataViewByDMDataViewId(viewId)) {
    std::vector<lds::DataSourceColumnPtr> liveColumns = live->allColumns;
    if (auto* base = dynamic_cast<lds::BaseDataView*>(live.get())) liveColumns = base->columns();
    for (const auto& c : liveColumns) {
      auto v = std::dynamic_pointer_cast<const lds::VirtualDataSourceColumn>(c);
      if (!v) continue;
      virtuals.push_back(v);
      columnById[v->id] = v;
      if (auto t = tableById.find(v->tableId); t != tableById.end()) tableOfColumn[v->id] = t->second;
    }
  }
  const auto column = columnById.find(columnId);
  if (column == columnById.end()) {
    dataRowLogger_.severe("No column found for id " + columnId.toString() + ".");
    co_return;
  }
  const auto table = tableOfColumn.find(columnId);
  if (table == tableOfColumn.end()) {
    dataRowLogger_.severe("No table found associated to " + columnId.toString() + ".");
    co_return;
  }
  auto update = std::make_shared<UpdateDMDataView>();
  update->dmDataViewId = viewId;
  update->selectUpdatedElements = false;
  const bool isVirtual = column->second->isVirtual;
  for (const auto& t : tables) {
    const auto* chosen = dmView->selectedColumns.find(t->id());
    if (!chosen) continue;
    std::vector<lds::DataSourceColumnPtr> kept;
    for (const auto& c : t->columns()) {
      if (std::find(chosen->begin(), chosen->end(), c->id) == chosen->end()) continue;
      if (!isVirtual && c->id == columnId) continue;
      kept.push_back(c);
    }
    update->selectedColumns.emplace_back(t, std::move(kept));
  }
  std::set<Tsid> virtualIds;
  for (const auto& v : virtuals) {
    virtualIds.insert(v->id);
    if (v->id == columnId) continue;
    auto t = tableById.find(v->tableId);
    if (t == tableById.end()) continue;
    FormulaVirtualColumn kept{v->name, "", v->id, v->formulaArtifactCoordinateId};
    auto at = std::find_if(update->virtualColumns.begin(), update->virtualColumns.end(),
                           [&](const auto& entry) { return entry.first == t->second; });
    if (at == update->virtualColumns.end()) update->virtualColumns.emplace_back(t->second, std::vector<FormulaVirtualColumn>{kept});
    else at->second.push_back(kept);
  }
  std::optional<RemovalScope> scope = event->removalScope;
  if (!scope) {
    RemovalCheck::ScopeOf scopeOf = [viewId, columnId, virtualIds](const TemplateFormatState& s) {
      return removalScopeForColumnDrop(s.model(), viewId, columnId, virtualIds);
    };
    auto asked = checkRemoval(std::move(scopeOf));
    scope = co_await asked;
  }
  if (!scope || emit.isDone() || !state().isEditing()) co_return;
  if (!scope->covers(removalScopeForColumnDrop(state().model(), viewId, columnId, virtualIds)))
    throw std::logic_error("_onRemoveIndividualCell: the formula warning did not check all the removal takes");
  update->checkedScope = std::move(scope);
  sendColumnDrop(update);
}

async::Future<void> TemplateFormatBloc::onRemoveIndividualCell(std::shared_ptr<const RemoveIndividualCell> event,
                                                               TemplateFormatEmitter emit) {
  dataRowLogger_.info("init: RemoveIndividualCell");
  if (state().kind() == TemplateFormatKind::initial) {
    dataRowLogger_.warning("Remove individual cell called in initial state");
    co_return;
  }
  std::exception_ptr failure;
  try {
    dataRowLogger_.info("Attempting to remove cell with ID: " + event->cellId.toString());
    if (!state().isEditing()) co_return;
    auto cell = drTopLevelCell(state().model(), event->cellId);
    if (!cell) {
      dataRowLogger_.warning("Cell element not found for removal: " + event->cellId.toString());
      co_return;
    }
    dataRowLogger_.info("Found cell element in templateElements");
    if (isOneOfSeveralValues(event->cellId)) {
      auto removed = removeMultivalueCells(emit, {event->cellId}, true);
      co_await removed;
      co_return;
    }
    if (!state().isFormatting()) {
      dataRowLogger_.warning("State different from TemplateFormatting");
      co_return;
    }
    dataRowLogger_.info("Found cell element, proceeding with removal");
    auto dropped = dropCellColumn(event, emit);
    co_await dropped;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(dataRowLogger_, "RemoveIndividualCell", failure, emit);
}

void TemplateFormatBloc::onSelectAllDataRow(TemplateFormatEmitter& emit) {
  dataRowLogger_.info("init: SelectAllDataRow");
  if (state().kind() == TemplateFormatKind::initial) {
    dataRowLogger_.warning("SelectAllDataRow called in initial state");
    return;
  }
  try {
    if (!state().isEditing()) throw FormatException();
    const auto current = state().currentTemplateElement();
    if (!current) throw std::logic_error("SelectAllDataRow: no element selected");
    if (current->kind() != ElementKind::cell) dataRowLogger_.severe("current template element is not a cell element");
    const auto view = current->dmDataViewId();
    std::vector<Tsid> selection;
    for (const auto& e : state().model().topLevelElements.values()) {
      if (!e.ptr || e->kind() != ElementKind::cell) continue;
      const auto& c = static_cast<const CellElement&>(*e);
      if (view && c.dataViewDetails && c.dataViewDetails->dmDataViewId == *view) selection.push_back(c.id);
    }
    auto shared = state().sharedModel();
    if (state().isFormatting()) emit(createFormattingState(shared, state(), {.selectedElementIds = std::move(selection)}));
    else emit(state().copyWith({.selectedElementIds = std::move(selection)}));
  } catch (...) {
    dataRowLogger_.severe("Error in SelectAllDataRow", platform::logging::errorText(std::current_exception()));
    emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
  }
}

async::Future<void> TemplateFormatBloc::onUpdateCellReference(std::shared_ptr<const UpdateCellReference> event,
                                                              TemplateFormatEmitter emit) {
  if (state().kind() == TemplateFormatKind::initial) {
    dataRowLogger_.warning("UpdateCellReference called in initial state");
    co_return;
  }
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr failure;
  try {
    if (!state().isEditing()) co_return;
    const FormatBlocModel& model = state().model();
    auto cell = drEventCell(model, event->cellId, event->tableId);
    if (!cell) {
      dataRowLogger_.severe("UpdateCellReference - no cell element found with id " + event->cellId.toString());
      co_return;
    }
    CellReferenceSide after{event->cellId, event->tableId, event->metadata ? event->metadata : cell->metadata,
                            std::nullopt, std::nullopt, std::nullopt};
    CellReferenceSide before{event->cellId, event->tableId, cell->metadata, cell->reference, std::nullopt, cell->type};
    if (drBound(*cell)) {
      after.coordinateId = event->artifactCoordinateId;
      before.coordinateId = drCoordinateValue(*cell->dataViewDetails);
    } else {
      if (!model.documentArtifactCoordinateId) {
        dataRowLogger_.severe("UpdateCellReference - documentArtifactCoordinateId is null");
        co_return;
      }
      auto made = service().createReference(event->artifactCoordinateId, *model.documentArtifactCoordinateId);
      auto reference = co_await made;
      // Closed meanwhile: the reference stays unclaimed, as the document service counts such ones.
      if (emit.isDone()) co_return;
      if (!reference) throw GenericError();
      after.reference = *reference;
      after.revertType = cell->type;
    }
    auto applied = applyCellReference(after, false, emit);
    const bool stored = co_await applied;
    if (!stored || alive.expired()) co_return;
    // Recorded once written, so that a change that never happened is never replayed.
    changeStack().add(std::make_shared<DataRowEntry>(
        key_, [this, after](const TemplateFormatEmitter& em) { return replayCellReference(after, em); },
        [this, before](const TemplateFormatEmitter& em) { return replayCellReference(before, em); }));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || alive.expired()) co_return;
  try {
    std::rethrow_exception(failure);
  } catch (const persistence::data_sources::UniqueConstraintViolationException& violation) {
    dataRowLogger_.severe("Error in UpdateCellReference", violation.what());
    if (!emit.isDone()) emitBasedOnDocManagerException(std::make_exception_ptr(DuplicateValueException(violation)), emit);
  } catch (...) {
    reportLayoutFailure(dataRowLogger_, "UpdateCellReference", failure, emit);
  }
}

async::Future<void> TemplateFormatBloc::replayCellReference(CellReferenceSide side, TemplateFormatEmitter emit) {
  auto applied = applyCellReference(side, true, emit);
  co_await applied;
}

async::Future<bool> TemplateFormatBloc::applyCellReference(CellReferenceSide side, bool replay,
                                                           TemplateFormatEmitter emit) {
  if (!state().isEditing()) co_return false;
  auto cell = drEventCell(state().model(), side.cellId, side.tableId);
  if (!cell) {
    dataRowLogger_.severe("Cannot undo: cell " + side.cellId.toString() + " not found");
    co_return false;
  }
  // The writes go on through the service held here if the editor is closed between them; the table is the one
  // shown when the change starts, as the editor's lock keeps it.
  const std::weak_ptr<const bool> alive = alive_;
  auto store = heldService();
  const TableElementPtr shownTable = drTable(state().model(), side.tableId);
  std::exception_ptr failure;
  CellElementPtr changed;
  TableElementPtr table;
  try {
    CellElement next = *cell;
    if (drBound(*cell)) {
      const auto& details = *cell->dataViewDetails;
      const DynamicValue value = side.coordinateId ? DynamicValue(*side.coordinateId) : DynamicValue();
      if (!details.multiValueIndex) {
        auto written = details.dataViewCell->updateValue(value);
        co_await written;
      } else {
        // Only this cell's entry of the column's list changes.
        DynamicList list;
        const auto current = details.dataViewCell->value();
        if (const auto* plain = std::get_if<DynamicValue>(&current); plain && plain->is<DynamicList>())
          list = plain->get<DynamicList>();
        const auto index = static_cast<std::size_t>(std::max<std::int64_t>(*details.multiValueIndex, 0));
        if (index < list.size()) list[index] = value;
        else list.push_back(value);
        auto written = updateObjectListByCellType(cell->type, details.dataViewCell, list);
        co_await written;
      }
    } else {
      next = updateReference(next, side.reference, side.revertType);
    }
    next = updateMetadata(next, side.metadata);
    if (next.dataViewDetails && !next.dataViewDetails->isHeader && !next.dataViewDetails->keyPersisted() &&
        next.dataViewDetails->dataViewRowId) {
      next.dataViewDetails = next.dataViewDetails->copyWith({}, true);
    }
    changed = std::make_shared<const CellElement>(std::move(next));
    if (!drBound(*changed)) {
      std::vector<std::pair<Tsid, CellElement>> boxes{{changed->id, *changed}};
      auto saved = store->updateTextBoxes(std::move(boxes));
      if (!co_await saved) throw GenericError();
    } else if (!side.tableId) {
      auto saved = store->updateTemplateElement(changed);
      if (!co_await saved) throw GenericError();
    } else if (shownTable) {
      table = std::make_shared<const TableElement>(shownTable->saveOrUpdateCellElementsConfigs(*changed));
      auto saved = store->updateTemplateElement(table, true);
      if (!co_await saved) throw GenericError();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) {
    if (failure && replay) throw ReplayNotSaved(failure);
    co_return false;
  }
  if (failure) {
    if (replay) throw ReplayNotSaved(failure);
    std::rethrow_exception(failure);
  }
  if (emit.isDone() || !state().isEditing()) co_return true;
  auto model = std::make_shared<const FormatBlocModel>(drCellInModel(state().model(), table, changed));
  if (state().isFormatting()) emit(createFormattingState(model, state()));
  else emit(state().copyWith({.model = model}));
  co_return true;
}

async::Future<std::set<std::string>> TemplateFormatBloc::usedReferenceNames(Tsid cellId) {
  std::set<std::string> names;
  std::vector<CellElementPtr> cells;
  const FormatBlocModel& model = state().model();
  for (const auto& e : model.topLevelElements.values())
    if (e.ptr && e->kind() == ElementKind::cell && e->id != cellId)
      cells.push_back(std::static_pointer_cast<const CellElement>(e.ptr));
  for (const auto& c : model.nestedOrHiddenElements.values())
    if (c.get() && c->id != cellId) cells.push_back(c.get());
  std::vector<Tsid> formulas;
  for (const auto& c : cells) {
    if (c->referenceName && !c->referenceName->empty()) names.insert(*c->referenceName);
    if (!c->metadata || !c->reference) continue;
    const auto& json = c->metadata->value;
    if (json.is_object() && json.contains("artifactType") && json["artifactType"] == "formula")
      formulas.push_back(c->reference->destinationArtifactCoordinateId);
  }
  if (formulas.empty() || !context_.formulaService) co_return names;
  std::vector<async::Future<std::optional<flows::FormulaDto>>> reads;
  for (Tsid id : formulas) reads.push_back(context_.formulaService->getFormulaByArtifactCoordinateId(id));
  for (auto& read : reads) {
    auto formula = co_await read;
    if (formula && !formula->name.empty()) names.insert(formula->name);
  }
  co_return names;
}

async::Future<void> TemplateFormatBloc::onUpdateCellReferenceName(std::shared_ptr<const UpdateCellReferenceName> event,
                                                                  TemplateFormatEmitter emit) {
  dataRowLogger_.info("init: UpdateCellReferenceName");
  if (state().kind() == TemplateFormatKind::initial) {
    dataRowLogger_.warning("UpdateCellReferenceName called in initial state");
    co_return;
  }
  std::exception_ptr failure;
  try {
    if (!state().isEditing()) co_return;
    std::string name = event->referenceName;
    const auto first = name.find_first_not_of(" \t\n\r");
    name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(" \t\n\r") - first + 1);
    if (!name.empty()) {
      std::optional<std::string> refusal;
      const bool pt = drPortuguese(locale());
      if (name.find('\'') != std::string::npos || name.find('\\') != std::string::npos) {
        refusal = pt ? "O nome não pode conter ' nem \\." : "A name cannot contain ' or \\.";
      } else {
        auto used = usedReferenceNames(event->cellId);
        const auto names = co_await used;
        if (names.count(name)) refusal = pt ? "Já existe um elemento com este nome." : "An element with this name already exists.";
      }
      if (refusal) {
        dataRowLogger_.info("UpdateCellReferenceName rejected (" + *refusal + ")");
        if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), refusal, locale()));
        co_return;
      }
    }
    auto cell = drEventCell(state().model(), event->cellId, std::nullopt);
    if (!cell) {
      dataRowLogger_.severe("UpdateCellReferenceName - no cell element found with id " + event->cellId.toString());
      co_return;
    }
    std::optional<Wrapped<std::string>> newName =
        name.empty() ? Wrapped<std::string>() : Wrapped<std::string>(name);
    auto named = std::make_shared<const CellElement>(cell->copyWith({.referenceName = newName}));
    auto saved = service().updateMetadata(named->id, named->metadataToPersistence());
    if (!co_await saved) {
      dataRowLogger_.warning("UpdateCellReferenceName failed to update metadata");
      if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
      co_return;
    }
    if (emit.isDone() || !state().isEditing()) co_return;
    auto model = std::make_shared<const FormatBlocModel>(drCellInModel(state().model(), nullptr, named));
    if (state().isFormatting()) emit(createFormattingState(model, state()));
    else emit(state().copyWith({.model = model}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(dataRowLogger_, "UpdateCellReferenceName", failure, emit);
}

async::Future<void> TemplateFormatBloc::onUpdateCellMetadata(std::shared_ptr<const UpdateCellMetadata> event,
                                                             TemplateFormatEmitter emit) {
  dataRowLogger_.info("init: UpdateCellMetadata");
  if (state().kind() == TemplateFormatKind::initial) {
    dataRowLogger_.warning("UpdateCellMetadata called in initial state");
    co_return;
  }
  std::exception_ptr failure;
  try {
    if (!state().isEditing()) co_return;
    auto cell = drEventCell(state().model(), event->cellId, event->tableId);
    if (!cell) {
      dataRowLogger_.severe("UpdateCellMetadata - no cell element found with id " + event->cellId.toString());
      co_return;
    }
    std::optional<JsonObject> metadata;
    if (event->decimalPlaces) {
      Json json = cell->metadata && cell->metadata->value.is_object() ? cell->metadata->value : Json::object();
      if (*event->decimalPlaces) json["decimal_places"] = std::clamp<std::int64_t>(**event->decimalPlaces, 0, 20);
      else json.erase("decimal_places");
      if (!json.empty()) metadata = JsonObject(std::move(json));
    } else if (event->conditionalFormatting) {
      metadata = event->conditionalFormatting->writeToMetadata(cell->metadata);
    } else {
      metadata = event->metadata;
    }
    auto changed = std::make_shared<const CellElement>(updateMetadata(*cell, metadata));
    TableElementPtr table = drTable(state().model(), event->tableId);
    // A box's rules written in the rule manager are one edit of the box, which the editor's undo takes back.
    if (event->conditionalFormatting && !table && state().model().topLevelElements.find(cell->id)) {
      auto edited = changeElementRules(cell->id, *event->conditionalFormatting, emit);
      co_await edited;
      co_return;
    }
    if (table) table = std::make_shared<const TableElement>(table->saveOrUpdateCellElementsConfigs(*changed));
    auto saved = table ? service().updateMetadata(table->id, table->metadataToPersistence())
                       : service().updateMetadata(changed->id, changed->metadataToPersistence());
    if (!co_await saved) {
      dataRowLogger_.warning("UpdateCellMetadata failed to update metadata");
      if (!emit.isDone()) emit(stateWithSnackbarMessage(state(), std::nullopt, locale()));
      co_return;
    }
    if (emit.isDone() || !state().isEditing()) co_return;
    auto model = std::make_shared<const FormatBlocModel>(drCellInModel(state().model(), table, changed));
    if (state().isFormatting()) emit(createFormattingState(model, state()));
    else emit(state().copyWith({.model = model}));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportLayoutFailure(dataRowLogger_, "UpdateCellMetadata", failure, emit);
}

}  // namespace veltra::document_manager
