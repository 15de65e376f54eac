// Data rows: a whole row selected, one of its cells removed, and a cell's reference, reference name and metadata
// changed. A reference change is recorded; its replays find the cell again by id in the model current then.

#include <algorithm>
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
  if (const auto* nested = model.nestedOrHiddenElements.find(id)) return nested->ptr;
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

bool drPortuguese(const std::optional<core::Locale>& locale) { return locale && locale->languageCode == "pt"; }

}  // namespace

void TemplateFormatBloc::registerDataRowHandlers() {
  onSync<SelectAllDataRow>([this](const SelectAllDataRow&, TemplateFormatEmitter& emit) { onSelectAllDataRow(emit); });
  on<UpdateCellMetadata>([this](const UpdateCellMetadata& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateCellMetadata>(e);
    return lock_->synchronized([this, event, emit] { return onUpdateCellMetadata(event, emit); });
  });
  on<UpdateCellReferenceName>([this](const UpdateCellReferenceName& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateCellReferenceName>(e);
    return lock_->synchronized([this, event, emit] { return onUpdateCellReferenceName(event, emit); });
  });
  on<UpdateCellReference>([this](const UpdateCellReference& e, TemplateFormatEmitter& emit) {
    auto event = std::make_shared<const UpdateCellReference>(e);
    return lock_->synchronized([this, event, emit] { return onUpdateCellReference(event, emit); });
  });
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
      if (!reference) throw GenericError();
      after.reference = *reference;
      after.revertType = cell->type;
    }
    auto applied = applyCellReference(after, false, emit);
    const bool stored = co_await applied;
    if (!stored) co_return;
    // Recorded once written, so that a change that never happened is never replayed.
    changeStack().add(std::make_shared<DataRowEntry>(
        key_, [this, after](const TemplateFormatEmitter& em) { return replayCellReference(after, em); },
        [this, before](const TemplateFormatEmitter& em) { return replayCellReference(before, em); }));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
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
      auto saved = service().updateTextBoxes(std::move(boxes));
      if (!co_await saved) throw GenericError();
    } else if (!side.tableId) {
      auto saved = service().updateTemplateElement(changed);
      if (!co_await saved) throw GenericError();
    } else if (auto shown = drTable(state().model(), side.tableId)) {
      table = std::make_shared<const TableElement>(shown->saveOrUpdateCellElementsConfigs(*changed));
      auto saved = service().updateTemplateElement(table, true);
      if (!co_await saved) throw GenericError();
    }
  } catch (...) {
    failure = std::current_exception();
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
    if (c.ptr && c->id != cellId) cells.push_back(c.ptr);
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
