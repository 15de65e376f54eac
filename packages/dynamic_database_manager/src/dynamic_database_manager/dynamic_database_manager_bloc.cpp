#include "veltra/dynamic_database_manager/designer/dynamic_database_manager_bloc.h"

#include <veltra/persistence/database/repository/base_repository.h>
#include <veltra/persistence/models/dynamic_database/column_types.h>

#include <algorithm>
#include <stdexcept>

namespace veltra::dynamic_database_manager {

using platform::bloc::Transformer;
using persistence::RelationType;

bool operator==(const DynamicDatabaseManagerState& a, const DynamicDatabaseManagerState& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case DDMStateKind::initial:
    case DDMStateKind::loading: return true;
    case DDMStateKind::loaded:
    case DDMStateKind::popDetailsView: return a.model == b.model && a.showSideSheet == b.showSideSheet;
    case DDMStateKind::tableDeletedDuringSync:
      return a.model == b.model && a.showSideSheet == b.showSideSheet && a.message == b.message;
    case DDMStateKind::error:
      return a.model == b.model && a.showSideSheet == b.showSideSheet && a.message == b.message &&
             a.timestamp == b.timestamp;
  }
  return false;
}

DynamicDatabaseManagerState DynamicDatabaseManagerState::copyWith(std::optional<DDMBlocModel> newModel,
                                                                  std::optional<bool> sideSheet) const {
  if (kind == DDMStateKind::initial || kind == DDMStateKind::loading)
    throw std::logic_error("This designer state cannot be copied");
  DynamicDatabaseManagerState next = *this;
  if (newModel) next.model = std::move(*newModel);
  if (sideSheet) next.showSideSheet = *sideSheet;
  switch (kind) {
    case DDMStateKind::error: next.timestamp = core::currentDateTime(); break;
    case DDMStateKind::popDetailsView:
    case DDMStateKind::tableDeletedDuringSync:
      next.kind = DDMStateKind::loaded;
      next.message.clear();
      next.timestamp.reset();
      break;
    default: break;
  }
  return next;
}

// ---- helpers of the row views ----

std::string ColumnTypeLogic::typeName(DynamicColumnType type, const core::Locale& locale) {
  if (type == DynamicColumnType::tsid) throw std::invalid_argument("Tsid type does not have a name");
  return persistence::typeName(persistence::toColumnType(type), core::canonicalLanguageCode(locale.languageCode));
}

bool ColumnTypeLogic::hasSettings(DynamicColumnType type) {
  switch (type) {
    case DynamicColumnType::singleSelect:
    case DynamicColumnType::exclusiveSelect:
    case DynamicColumnType::multiSelect:
    case DynamicColumnType::artifactReferenceId:
    case DynamicColumnType::artifactCoordinateId: return true;
    case DynamicColumnType::tsid: throw std::invalid_argument("Selected hidden type");
    default: return false;
  }
}

std::vector<DynamicColumnType> ColumnTypeLogic::pickableTypes(bool referencesAvailable) {
  using T = DynamicColumnType;
  std::vector<T> out = {T::text, T::number, T::decimalNumber, T::boolean, T::singleSelect, T::exclusiveSelect,
                        T::multiSelect};
  if (referencesAvailable) out.push_back(T::artifactReferenceId);
  out.push_back(T::date);
  out.push_back(T::dateTime);
  return out;
}

std::optional<std::size_t> ColumnTypeLogic::pickerIndex(const std::vector<DynamicColumnType>& picker,
                                                        DynamicColumnType type) {
  if (type == DynamicColumnType::artifactCoordinateId) type = DynamicColumnType::artifactReferenceId;
  for (std::size_t i = 0; i < picker.size(); ++i)
    if (picker[i] == type) return i;
  return std::nullopt;
}

bool RelationFlags::calculateIsUnique(Tsid tableId, const DynamicRelationProperty& r) {
  switch (r.relationType) {
    case RelationType::oneToOne: return true;
    case RelationType::manyToMany: return false;
    case RelationType::oneToMany: return tableId == r.sourceTableId;
    case RelationType::manyToOne: return tableId == r.targetTableId;
  }
  return false;
}

bool RelationFlags::calculateMultiValue(Tsid tableId, const DynamicRelationProperty& r) {
  switch (r.relationType) {
    case RelationType::oneToOne: return false;
    case RelationType::manyToMany: return true;
    case RelationType::oneToMany: return tableId == r.sourceTableId;
    case RelationType::manyToOne: return tableId == r.targetTableId;
  }
  return false;
}

// ---- the container ----

namespace {
// The frame keeps the owner until the work is over.
Future<void> holdingUntilDone(std::shared_ptr<const void> owner, Future<void> work) {
  co_await work;
  owner.reset();
}
}  // namespace

DynamicDatabaseManagerBloc::DynamicDatabaseManagerBloc(Dependencies dependencies)
    : Bloc(DynamicDatabaseManagerState{}), deps_(std::move(dependencies)) {
  // Each handler keeps the container alive until it finishes: the page that owns the container can be left while a
  // handler waits for the database, so the reference lives in a frame that waits with it.
  // The frame that waits is one coroutine for every event type, not one for each.
  auto bind = [this](auto member) {
    return [this, member](const auto& e, Emitter& emit) {
      auto self = shared_from_this();
      auto work = (self.get()->*member)(e, emit);
      return holdingUntilDone(std::move(self), std::move(work));
    };
  };
  auto bindPlain = [this](auto member) {
    return [this, member](const auto&, Emitter& emit) {
      auto self = shared_from_this();
      auto work = (self.get()->*member)(emit);
      return holdingUntilDone(std::move(self), std::move(work));
    };
  };
  on<DDMInit>(bind(&DynamicDatabaseManagerBloc::onInit), Transformer::restartable);
  on<ActivateAutomaticUIUpdates>(bindPlain(&DynamicDatabaseManagerBloc::onActivate), Transformer::concurrent);
  on<CreateTable>(bindPlain(&DynamicDatabaseManagerBloc::onCreateTable), Transformer::sequential);
  on<DeleteTable>(bind(&DynamicDatabaseManagerBloc::onDeleteTable), Transformer::sequential);
  onSync<SelectTable>(
      [this](const SelectTable& e, Emitter& emit) {
        if (guard()) emit(loadedWith(state().model->selectTable(e.tableId)));
      },
      Transformer::restartable);
  on<RenameTable>(bind(&DynamicDatabaseManagerBloc::onRenameTable), Transformer::restartable);
  on<AddColumn>(bindPlain(&DynamicDatabaseManagerBloc::onAddColumn), Transformer::sequential);
  on<UpdateColumn>(bind(&DynamicDatabaseManagerBloc::onUpdateColumn), Transformer::sequential);
  onSync<SelectEntity>(
      [this](const SelectEntity& e, Emitter& emit) {
        if (guard()) emit(loadedWith(state().model->selectEntity({e.id, e.type})));
      },
      Transformer::restartable);
  on<DeleteColumn>(bind(&DynamicDatabaseManagerBloc::onDeleteColumn), Transformer::sequential);
  // Relation and draft changes write to the database: one at a time, so none works on a state another replaced.
  on<UpdateRelation>(bind(&DynamicDatabaseManagerBloc::onUpdateRelation), Transformer::sequential);
  on<DeleteRelation>(bind(&DynamicDatabaseManagerBloc::onDeleteRelation), Transformer::sequential);
  onSync<ChangeSideSheetVisibility>(
      [this](const ChangeSideSheetVisibility& e, Emitter& emit) {
        if (!guard()) return;
        auto next = loadedWith(*state().model);
        next.showSideSheet = e.visible;
        emit(std::move(next));
      },
      Transformer::restartable);
  on<UpdateFakeEntity>(bind(&DynamicDatabaseManagerBloc::onUpdateFakeEntity), Transformer::sequential);
  on<UpdateEntityType>(bind(&DynamicDatabaseManagerBloc::onUpdateEntityType), Transformer::sequential);
  on<CreateMultiOptions>(bind(&DynamicDatabaseManagerBloc::onCreateMultiOptions), Transformer::sequential);
  on<DeleteMultiOptions>(bind(&DynamicDatabaseManagerBloc::onDeleteMultiOptions), Transformer::sequential);
  on<LinkMultiOptionToColumn>(bind(&DynamicDatabaseManagerBloc::onLinkMultiOption), Transformer::sequential);
  on<LinkColumnToReference>(bind(&DynamicDatabaseManagerBloc::onLinkColumnToReference), Transformer::sequential);
}

Future<void> DynamicDatabaseManagerBloc::close() {
  if (listening_) {
    listening_ = false;
    deps_.service->closeSynchronizationEventListenersForFeature(DynamicDatabaseManagerFeatures::dynamicDatabaseManager);
  }
  return Bloc::close();
}

const std::shared_ptr<const DynamicDatabaseManagerLocalizations>& DynamicDatabaseManagerBloc::texts() const {
  const auto locale = deps_.locale ? deps_.locale() : core::Locale("en", "GB");
  if (!texts_ || texts_->localeName() != core::canonicalLanguageCode(locale.languageCode)) {
    texts_ = lookupDynamicDatabaseManagerLocalizations(locale);
  }
  return texts_;
}

// Every change builds a loaded state, never a copy of the state before: after an error a copy would be a new
// error, and the page would show the message again for a mere selection.
DynamicDatabaseManagerState DynamicDatabaseManagerBloc::loadedWith(DDMBlocModel model) const {
  DynamicDatabaseManagerState next;
  next.kind = DDMStateKind::loaded;
  next.model = std::move(model);
  next.showSideSheet = state().showSideSheet;
  next.referenceColumnTypes = state().referenceColumnTypes;
  return next;
}

DynamicDatabaseManagerState DynamicDatabaseManagerBloc::errorWith(std::string message) const {
  auto next = loadedWith(*state().model);
  next.kind = DDMStateKind::error;
  next.message = std::move(message);
  next.timestamp = core::currentDateTime();
  return next;
}

bool DynamicDatabaseManagerBloc::guard(const char* initialWarning, const char* loadingWarning) const {
  if (state().kind == DDMStateKind::initial) {
    logger_.warning(initialWarning);
    return false;
  }
  if (state().kind == DDMStateKind::loading || !state().model) {
    logger_.warning(loadingWarning);
    return false;
  }
  return true;
}

void DynamicDatabaseManagerBloc::fail(Emitter& emit, std::exception_ptr error) const {
  const auto& t = *texts();
  std::string message;
  try {
    std::rethrow_exception(error);
  } catch (const RelationErrorException& e) {
    message = t.message(e.error);
  } catch (const InvalidUpdateColumnException& e) {
    message = t.message(e.type);
  } catch (const LinkColumnToMultipleOptionException&) {
    message = t.texts().errorLinkingOptions;
  } catch (const CreateMultipleOptionException& e) {
    logger_.severe(std::string("Error creating multiple option: ") + e.what());
    message = t.texts().errorCreatingOptions;
  } catch (const UpdateMultipleOptionException& e) {
    logger_.severe(std::string("Error updating multiple option: ") + e.what());
    message = t.texts().errorUpdatingOptions;
  } catch (const persistence::UserDefinedNameError& e) {
    message = t.message(e.reason(), e.maxCharacters());
  } catch (const persistence::ArtifactHasReferencesException&) {
    message = "This operation is not allowed when at least one Reference is pointing to the Artifact";
  } catch (const std::exception& e) {
    // Any other failure ends this one action with no new state: its text is not the user's.
    logger_.warning("A designer action failed", std::string(e.what()));
    return;
  } catch (...) {
    logger_.warning("A designer action failed");
    return;
  }
  if (state().model) emit(errorWith(std::move(message)));
}

namespace {
// The first registered type that names the row's module, artifact type and type.
ReferenceColumnType matchingType(const DynamicReferencesMappingData& row, const std::vector<ReferenceColumnType>& types) {
  for (const auto& type : types)
    if (type->moduleName == row.moduleName && type->artifactType == row.artifactType && type->artifactSubtype == row.type)
      return type;
  return nullptr;
}
}  // namespace

ReferenceColumnType DynamicDatabaseManagerBloc::referenceTypeOf(
    const std::optional<DynamicReferencesMappingData>& row) const {
  if (!row || !state().model) return nullptr;
  return matchingType(*row, state().model->availableReferenceColumnTypes());
}

Future<ReferenceColumnType> DynamicDatabaseManagerBloc::referenceTypeOfColumn(Tsid columnId) const {
  auto service = deps_.service;
  auto reading = service->getColumnReferenceByColumnId(columnId);
  const auto row = co_await reading;
  co_return referenceTypeOf(row);
}

std::optional<DynamicReferencesMappingData> DynamicDatabaseManagerBloc::mappingFor(Tsid columnId,
                                                                                  const ReferenceColumnType& type) {
  if (!type) return std::nullopt;
  DynamicReferencesMappingData row;
  row.columnId = columnId;
  row.moduleName = type->moduleName;
  row.artifactType = type->artifactType;
  row.type = type->artifactSubtype;
  return row;
}

// ---- loading and synchronisation ----

namespace {
std::vector<Tsid> tableIds(const std::vector<DynamicTable>& tables) {
  std::vector<Tsid> out;
  for (const auto& t : tables) out.push_back(t.id);
  return out;
}
}  // namespace

Future<void> DynamicDatabaseManagerBloc::onInit(const DDMInit& e, Emitter& emit) {
  const bool createTable = e.createTable;
  auto service = deps_.service;
  DynamicDatabaseManagerState loading;
  loading.kind = DDMStateKind::loading;
  emit(loading);
  try {
    auto allReading = service->getNonSystemTables(false);
    auto allTables = co_await allReading;
    auto activeReading = service->getNonSystemTables(true);
    auto tables = co_await activeReading;
    auto columnsReading = service->getColumnsByTableIds(tableIds(tables), persistence::ColumnStatus::active);
    auto columns = co_await columnsReading;
    auto relationsReading = service->getRelations(true);
    auto relations = co_await relationsReading;
    auto optionsReading = service->getMultipleOptions();
    auto options = co_await optionsReading;
    auto linksReading = service->getMultipleOptionsMappingByTableIds(tableIds(tables));
    auto links = co_await linksReading;
    auto rowsReading = service->tablesHaveRows();
    auto haveRows = co_await rowsReading;
    const auto types = deps_.referenceColumnTypes ? deps_.referenceColumnTypes() : std::vector<ReferenceColumnType>{};
    std::map<std::string, ReferenceColumnType> byName;
    for (const auto& t : types) byName[t->getLocatorInstanceName()] = t;
    std::vector<Tsid> columnIds;
    for (const auto& c : columns) columnIds.push_back(c.id);
    auto referencesReading = service->getDynamicColumnReferences(std::move(columnIds));
    const auto referenceRows = co_await referencesReading;
    std::map<Tsid, ReferenceColumnType> columnTypes;
    for (const auto& row : referenceRows)
      if (auto t = matchingType(row, types)) columnTypes[row.columnId] = t;
    std::map<Tsid, bool> have;
    for (const auto& t : tables) have[t.id] = haveRows.count(t.id) && haveRows.at(t.id);
    DynamicDatabaseManagerState loaded;
    loaded.kind = DDMStateKind::loaded;
    loaded.model = DDMBlocModel::init(std::move(allTables), types, std::move(tables), std::move(columns),
                                      std::move(columnTypes), std::move(options), std::move(links),
                                      std::move(relations), std::move(have));
    loaded.showSideSheet = true;
    loaded.referenceColumnTypes = std::move(byName);
    emit(std::move(loaded));
  } catch (const std::exception& ex) {
    logger_.warning("The designer could not load", std::string(ex.what()));
    DynamicDatabaseManagerState failed;
    failed.kind = DDMStateKind::error;
    failed.model = DDMBlocModel{};
    failed.message = ex.what();
    failed.timestamp = core::currentDateTime();
    emit(std::move(failed));
    co_return;
  }
  if (createTable && !emit.isDone()) add<CreateTable>();
}

Future<void> DynamicDatabaseManagerBloc::onActivate(Emitter& emit) {
  auto service = deps_.service;
  service->initSynchronizationEventListenersForFeature(DynamicDatabaseManagerFeatures::dynamicDatabaseManager);
  listening_ = true;
  auto self = shared_from_this();
  auto done = std::make_shared<platform::async::Completer<void>>();
  auto emitter = std::make_shared<Emitter>(emit);
  auto subscription = std::make_shared<platform::async::StreamSubscription>();
  *subscription = service->dynamicDatabaseManagerUIStream().listen(
      [self, emitter](DynamicDatabaseManagerSynchronizationUpdateEvent update) {
        if (!self->guard()) return;
        const auto& current = *self->state().model;
        DDMBlocModel::Parts parts;
        parts.allTables = update.allTables;
        parts.tables = update.tables;
        parts.columns = update.columns;
        parts.options = update.multipleOptions;
        parts.columnsOptions = update.multipleOptionsMapping;
        parts.relations = update.relations;
        parts.tablesHaveData = update.tablesHaveRows;
        if (update.columnReferences) {
          std::map<Tsid, ReferenceColumnType> types;
          for (const auto& row : *update.columnReferences)
            if (auto t = self->referenceTypeOf(row)) types[row.columnId] = t;
          parts.dynamicColumnReferences = std::move(types);
        }
        auto model = current.updateInit(std::move(parts));
        const auto selected = model.selectedTableId();
        bool gone = false;
        if (selected && update.tables) {
          gone = true;
          for (const auto& t : *update.tables) gone = gone && t.id != *selected;
        }
        if (gone) {
          auto next = self->loadedWith(model.withoutSelection());
          next.kind = DDMStateKind::tableDeletedDuringSync;
          next.message = self->texts()->texts().tableDeletedByAnotherUser;
          emitter->emit(std::move(next));
          return;
        }
        emitter->emit(self->loadedWith(std::move(model)));
      },
      [done](std::exception_ptr) {
        if (!done->isCompleted()) done->complete();
      },
      [done] {
        if (!done->isCompleted()) done->complete();
      });
  auto waiting = done->future();
  co_await waiting;
  subscription->cancel().ignore();
}

// ---- tables ----

Future<void> DynamicDatabaseManagerBloc::onCreateTable(Emitter& emit) {
  if (!guard("Create table event added in Initial State", "Create table event added in Loading State")) co_return;
  auto service = deps_.service;
  try {
    auto creating = service->createTable();
    auto created = co_await creating;
    emit(loadedWith(state().model->addTable(created.table, created.columns)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onDeleteTable(const DeleteTable& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const auto tableId = e.tableId ? e.tableId : state().model->selectedTableId();
  try {
    if (!tableId) throw std::logic_error("No table to delete");
    auto deleting = service->deleteTable(*tableId);
    const auto result = co_await deleting;
    if (result != persistence::Errors::none) {
      emit(errorWith(texts()->message(result)));
      co_return;
    }
    auto next = loadedWith(state().model->deleteTable(*tableId));
    next.kind = DDMStateKind::popDetailsView;
    emit(std::move(next));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onRenameTable(const RenameTable& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const std::string name = e.name;
  try {
    const auto table = state().model->selectedTableId();
    if (!table) throw std::logic_error("No table is selected");
    auto renaming = service->updateTableName(*table, name);
    auto renamed = co_await renaming;
    emit(loadedWith(state().model->updateTable(std::move(renamed))));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

// ---- columns ----

Future<void> DynamicDatabaseManagerBloc::onAddColumn(Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  try {
    const auto table = state().model->selectedTableId();
    if (!table) throw std::logic_error("No table is selected");
    auto adding = service->addDefaultColumn(*table);
    auto column = co_await adding;
    emit(loadedWith(state().model->addColumn(std::move(column))));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onUpdateColumn(const UpdateColumn& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const UpdateColumn event = e;
  std::optional<Tsid> columnId = event.columnId;
  if (!columnId && state().model->selectedEntityId()) columnId = state().model->selectedEntityId()->id;
  if (!columnId) {
    fail(emit, std::make_exception_ptr(std::logic_error("No column to update")));
    co_return;
  }
  std::exception_ptr refused;
  try {
    ReferenceColumnType current;
    if (auto it = state().model->dynamicColumnReferences().find(*columnId);
        it != state().model->dynamicColumnReferences().end())
      current = it->second;
    UpdateColumnArguments arguments;
    arguments.newName = event.newName;
    arguments.multipleValues = event.multipleValues;
    arguments.isNullable = event.isNullable;
    arguments.isUnique = event.isUnique;
    auto updating = service->updateColumn(*columnId, event.columnType, mappingFor(*columnId, current), arguments);
    auto column = co_await updating;
    auto typeReading = referenceTypeOfColumn(*columnId);
    auto type = co_await typeReading;
    auto model = state().model->updateColumn(std::move(column)).linkReferenceToColumn(*columnId, type);
    if (event.columnType && !persistence::isAOption(*event.columnType)) model = model.unlinkOptions(*columnId);
    emit(loadedWith(std::move(model)));
  } catch (const InvalidUpdateColumnException&) {
    refused = std::current_exception();
  } catch (...) {
    fail(emit, std::current_exception());
    co_return;
  }
  if (!refused) co_return;
  fail(emit, refused);
  // The row shows the stored values again.
  try {
    auto reading = service->getColumnsByColumnIds({*columnId});
    const auto stored = co_await reading;
    if (stored.empty()) co_return;
    auto typeReading = referenceTypeOfColumn(*columnId);
    auto type = co_await typeReading;
    emit(loadedWith(state().model->updateColumn(stored.front()).linkReferenceToColumn(*columnId, type)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onDeleteColumn(const DeleteColumn& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const Tsid columnId = e.columnId;
  try {
    if (!state().model->selectedTableId()) throw std::logic_error("No table is selected");
    auto deleting = service->softDeleteColumn(columnId);
    co_await deleting;
    emit(loadedWith(state().model->deleteColumn(columnId)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

// ---- relations ----

Future<void> DynamicDatabaseManagerBloc::onUpdateRelation(const UpdateRelation& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const UpdateRelation event = e;
  try {
    const auto& model = *state().model;
    const auto table = model.selectedTableId();
    std::optional<Tsid> id = event.relationId;
    if (!id && model.selectedEntityId()) id = model.selectedEntityId()->id;
    const auto* relations = model.relationsFromLoadedTable();
    if (!table || !id || !relations || !relations->count(*id)) throw std::logic_error("No relation to update");
    const DynamicRelationProperty old = relations->at(*id);
    const bool fromSource = *table == old.sourceTableId;
    const bool pureRename = event.name && !event.relationType && !event.sourceTableId && !event.targetTableId &&
                            !event.isNullable;
    if (pureRename) {
      const std::string& currentName = fromSource ? old.sourceName : old.targetName;
      if (*event.name == currentName) co_return;
      auto renaming = service->updateProperty(fromSource ? old.sourcePropertyId : old.targetPropertyId, *event.name);
      co_await renaming;
      auto reading = service->getRelation(old.id);
      auto renamed = co_await reading;
      emit(loadedWith(state().model->addOrUpdateRelation(std::move(renamed), old)));
      co_return;
    }
    DynamicRelationProperty wanted = old;
    if (event.name) {
      if (*table == old.sourceTableId) wanted.sourceName = *event.name;
      if (*table == old.targetTableId) wanted.targetName = *event.name;
    }
    if (event.relationType) wanted.relationType = *event.relationType;
    if (event.sourceTableId) wanted.sourceTableId = *event.sourceTableId;
    if (event.targetTableId) wanted.targetTableId = *event.targetTableId;
    if (event.isNullable) wanted.isNullable = *event.isNullable;
    if (wanted == old) {
      logger_.warning("UpdateRelation was called but no change was detected");
      co_return;
    }
    auto updating = service->updateRelation(wanted);
    auto stored = co_await updating;
    emit(loadedWith(state().model->addOrUpdateRelation(std::move(stored), old)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onDeleteRelation(const DeleteRelation& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const DynamicRelationProperty relation = e.relation;
  try {
    auto deleting = service->softDeleteRelation(relation.id);
    co_await deleting;
    emit(loadedWith(state().model->deleteRelation(relation)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

// ---- drafts and kind conversion ----

Future<DDMBlocModel> DynamicDatabaseManagerBloc::moveFakeObjects(DDMBlocModel model, Tsid columnId, Emitter* emit) {
  auto service = deps_.service;
  const auto& current = *state().model;
  std::optional<Tsid> option;
  if (current.selectedTableId()) {
    auto links = current.columnsOptions().find(*current.selectedTableId());
    if (links != current.columnsOptions().end()) {
      auto draft = links->second.find(FakeEntity::fakeId);
      if (draft != links->second.end()) option = draft->second;
    }
  }
  if (option) {
    try {
      auto linking = service->linkColumnWithMultipleOption(columnId, *option);
      co_await linking;
    } catch (const LinkColumnToMultipleOptionException&) {
      if (emit) emit->emit(errorWith(texts()->texts().errorLinkingOptions));
      co_return model;
    }
    co_return model.moveColumnOptionFromFakeColumn(columnId);
  }
  if (current.dynamicColumnReferences().count(FakeEntity::fakeId)) co_return model.moveReferenceFromFakeColumn(columnId);
  co_return model;
}

namespace {

DynamicColumnProperty newColumn(Tsid id, Tsid propertyId, Tsid tableId, std::string name, DynamicColumnType type,
                                bool isNullable, bool isUnique, std::optional<std::int64_t> multipleValues) {
  return DynamicColumnProperty(persistence::ColumnStatus::active, type, core::currentDateTime(), id, isNullable,
                               isUnique, std::move(name), false, tableId, propertyId, multipleValues);
}

}  // namespace

namespace {

// The template with `name` on the side of `tableId`: the source name when the table is its source, else the target
// name.
DynamicRelationProperty namedOnSide(DynamicRelationProperty relation, Tsid tableId, const std::string& name) {
  if (relation.sourceTableId == tableId) relation.sourceName = name;
  else relation.targetName = name;
  return relation;
}

}  // namespace

Future<void> DynamicDatabaseManagerBloc::onUpdateFakeEntity(const UpdateFakeEntity& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const UpdateFakeEntity event = e;
  try {
    const auto& model = *state().model;
    const auto table = model.selectedTableId();
    const auto draftNow = model.fakeEntity();
    if (!table || !draftNow) throw std::logic_error("No draft to update");
    FakeEntity draft = *draftNow;
    bool multiValue = event.multiValue.value_or(draft.multiValue);
    if (event.data && event.data->type == EntityType::column && event.data->columnType() &&
        persistence::isAOption(*event.data->columnType()))
      multiValue = false;
    const bool isUnique = event.isUnique.value_or(draft.isUnique);
    bool isNullable = event.isNullable.value_or(draft.isNullable);
    EntityData data = event.data.value_or(draft.data);
    if (data.type == EntityType::relation && data.relationTemplate()) {
      const auto relation = *data.relationTemplate();
      if (event.multiValue || event.isUnique) {
        const auto kind = RelationPropertiesCalculator::determineRelationTypeFromProperties(*table, isUnique, multiValue,
                                                                                            relation.sourceTableId);
        if (kind != relation.relationType) {
          auto changed = relation;
          changed.relationType = kind;
          data = data.copyWith(changed);
        }
        if (kind == RelationType::manyToMany) isNullable = true;
      }
      if (relation.relationType == RelationType::manyToMany) isNullable = true;
      // The relation is stored as the row shows it: its mandatory box is the template's nullability.
      if (const auto* current = data.relationTemplate(); current && current->isNullable != isNullable) {
        auto changed = *current;
        changed.isNullable = isNullable;
        data = data.copyWith(changed);
      }
    }
    draft = draft.copyWith({.data = data, .name = event.name, .isUnique = isUnique, .isNullable = isNullable,
                            .multiValue = multiValue, .numberSelector = event.numberSelector});

    if (!draft.name.empty() && draft.data.type != EntityType::none) {
      DDMBlocModel next = model;
      if (draft.data.type == EntityType::relation) {
        // The row's name is the relation's name on the open table's side, whichever end that is.
        const auto relation = namedOnSide(*draft.data.relationTemplate(), *table, draft.name);
        auto adding = service->addRelation(relation.isNullable, relation.relationType, relation.sourceName,
                                           relation.sourceTableId, relation.targetName, relation.targetTableId);
        auto stored = co_await adding;
        next = state().model->addOrUpdateRelation(std::move(stored));
      } else {
        const auto type = draft.data.columnType();
        if (!type) throw std::invalid_argument("The draft's column has no type");
        auto idIssue = deps_.newId();
        const Tsid id = co_await idIssue;
        auto propertyIssue = deps_.newId();
        const Tsid property = co_await propertyIssue;
        ReferenceColumnType reference;
        if (auto it = state().model->dynamicColumnReferences().find(FakeEntity::fakeId);
            it != state().model->dynamicColumnReferences().end())
          reference = it->second;
        auto column = newColumn(id, property, *table, draft.name, *type, draft.isNullable, draft.isUnique,
                                draft.multiValue ? std::optional<std::int64_t>(draft.numberSelector) : std::nullopt);
        auto adding = service->addColumn(column, mappingFor(id, reference));
        auto stored = co_await adding;
        const Tsid storedId = stored.id;
        next = state().model->addColumn(std::move(stored)).linkReference(reference);
        auto moving = moveFakeObjects(next, storedId, &emit);
        next = co_await moving;
      }
      emit(loadedWith(next.updateFakeEntity(FakeEntity::empty())));
      co_return;
    }
    DDMBlocModel next = *state().model;
    if (const auto* type = draft.data.columnType(); type && !persistence::isAOption(*type))
      next = next.unlinkOptions(FakeEntity::fakeId);
    emit(loadedWith(next.updateFakeEntity(std::move(draft))));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onUpdateEntityType(const UpdateEntityType& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const UpdateEntityType event = e;
  const DDMBlocModel model = *state().model;
  try {
    const auto entity = model.selectedEntity();
    const auto table = model.selectedTableId();
    if (!entity || !table || std::holds_alternative<FakeEntity>(*entity))
      throw std::invalid_argument("Expecting a column or a relation");
    if (const auto* column = std::get_if<DynamicColumnProperty>(&*entity)) {
      if (event.data.type == EntityType::column) throw std::invalid_argument("add to stream event UpdateColumn");
      if (event.data.type != EntityType::relation || !event.data.relationTemplate())
        throw std::invalid_argument("Unexpected convertion");
      auto checking = service->tableHasRows(*table);
      const bool hasRows = co_await checking;
      if (hasRows) {
        emit(errorWith(texts()->message(InvalidUpdateColumnErrorType::cannotUpdateColumnType)));
        co_return;
      }
      const DynamicColumnProperty old = *column;
      const auto relation = namedOnSide(*event.data.relationTemplate(), *table, old.name);
      // One transaction: a refused relation leaves the column in place.
      std::function<Future<DynamicRelationProperty>()> body = [service, old, relation]() -> Future<DynamicRelationProperty> {
        auto deleting = service->deleteColumn(old.tableId, old.id);
        co_await deleting;
        auto adding = service->addRelation(relation.isNullable, relation.relationType, relation.sourceName,
                                           relation.sourceTableId, relation.targetName, relation.targetTableId);
        co_return co_await adding;
      };
      auto converting = service->repository()->transactionWithoutForeignKeys<DynamicRelationProperty>(std::move(body));
      auto stored = co_await converting;
      emit(loadedWith(model.deleteColumn(old.id).addOrUpdateRelation(std::move(stored))));
      co_return;
    }
    const auto old = std::get<DynamicRelationProperty>(*entity);
    if (event.data.type == EntityType::column && event.data.columnType()) {
      auto idIssue = deps_.newId();
      const Tsid id = co_await idIssue;
      auto propertyIssue = deps_.newId();
      const Tsid property = co_await propertyIssue;
      auto column = newColumn(id, property, *table, old.sourceName, *event.data.columnType(), true, false, std::nullopt);
      const auto mapping = mappingFor(id, event.referenceColumnType);
      std::function<Future<DynamicColumnProperty>()> body = [service, old, column, mapping]() -> Future<DynamicColumnProperty> {
        auto deleting = service->deleteRelation(old.id);
        co_await deleting;
        auto adding = service->addColumn(column, mapping);
        co_return co_await adding;
      };
      auto converting = service->repository()->transactionWithoutForeignKeys<DynamicColumnProperty>(std::move(body));
      auto stored = co_await converting;
      const Tsid storedId = stored.id;
      auto next = model.deleteRelation(old).addColumn(std::move(stored)).linkReferenceToColumn(storedId,
                                                                                               event.referenceColumnType);
      auto moving = moveFakeObjects(next, storedId, &emit);
      next = co_await moving;
      emit(loadedWith(std::move(next)));
      co_return;
    }
    if (event.data.type == EntityType::relation && event.data.relationTemplate()) {
      auto wanted = *event.data.relationTemplate();
      wanted.id = old.id;
      wanted.creationDate = core::currentDateTime();
      auto updating = service->updateRelation(wanted);
      auto stored = co_await updating;
      emit(loadedWith(model.deleteRelation(old).addOrUpdateRelation(std::move(stored))));
      co_return;
    }
    throw std::invalid_argument("Unexpected convertion");
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<Tsid> DynamicDatabaseManagerBloc::issueId() const {
  if (!deps_.newId) return Future<Tsid>::error(std::make_exception_ptr(std::logic_error("No identifier source")));
  return deps_.newId();
}

Future<core::DynamicTableReaders::Readers> DynamicDatabaseManagerBloc::readersOfTable(Tsid tableId) const {
  core::DynamicTableReaders::Readers all;
  std::vector<std::shared_ptr<core::DynamicTableReaders>> modules;
  if (deps_.tableReaders) modules = deps_.tableReaders();
  for (const auto& module : modules) {
    if (!module) continue;
    try {
      auto asking = module->readersOfTable(tableId);
      auto readers = co_await asking;
      all.names.insert(all.names.end(), readers.names.begin(), readers.names.end());
      all.hidden += readers.hidden;
    } catch (const std::exception& e) {
      logger_.warning("Could not read what reads the table", std::string(e.what()));
    }
  }
  std::sort(all.names.begin(), all.names.end());
  co_return all;
}

Tsid DynamicDatabaseManagerBloc::currentUserId() const {
  if (!deps_.currentUserId) return Tsid(0);
  return deps_.currentUserId().value_or(Tsid(0));
}

// ---- option sets and reference columns ----

Future<void> DynamicDatabaseManagerBloc::onCreateMultiOptions(const CreateMultiOptions& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const auto option = e.option;
  try {
    auto saving = service->createOrUpdateMultipleOption(option);
    auto stored = co_await saving;
    emit(loadedWith(state().model->addOrUpdateOptions(std::move(stored))));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onDeleteMultiOptions(const DeleteMultiOptions& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const Tsid optionId = e.optionId;
  try {
    auto deleting = service->deleteMultipleOption(optionId);
    const auto result = co_await deleting;
    if (result != persistence::Errors::none) {
      emit(errorWith(texts()->message(result)));
      co_return;
    }
    emit(loadedWith(state().model->deleteOptions(optionId)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onLinkMultiOption(const LinkMultiOptionToColumn& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const Tsid optionId = e.optionId;
  const auto& selection = state().model->selectedEntityId();
  if (!selection) co_return;
  try {
    if (selection->id == FakeEntity::fakeId) {
      const auto draft = state().model->fakeEntity();
      if (!draft || draft->data.type != EntityType::column) co_return;
      emit(loadedWith(state().model->linkOptions(optionId)));
      co_return;
    }
    if (selection->type != EntityType::column) co_return;
    auto linking = service->linkColumnWithMultipleOption(selection->id, optionId);
    co_await linking;
    emit(loadedWith(state().model->linkOptions(optionId)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

Future<void> DynamicDatabaseManagerBloc::onLinkColumnToReference(const LinkColumnToReference& e, Emitter& emit) {
  if (!guard()) co_return;
  auto service = deps_.service;
  const auto type = e.referenceColumnType;
  const auto selection = state().model->selectedEntityId();
  if (!selection) co_return;
  try {
    if (selection->id == FakeEntity::fakeId) {
      auto draft = state().model->fakeEntity();
      if (!draft) co_return;
      const auto locale = deps_.locale ? deps_.locale() : core::Locale("en", "GB");
      draft->data = EntityData::column(DynamicColumnType::artifactReferenceId,
                                       ColumnTypeLogic::typeName(DynamicColumnType::artifactReferenceId, locale));
      emit(loadedWith(state().model->updateFakeEntity(*draft).linkReference(type)));
      co_return;
    }
    const Tsid columnId = selection->id;
    auto reading = service->getColumnById(columnId);
    auto column = co_await reading;
    if (column.columnType == DynamicColumnType::artifactReferenceId) {
      if (auto mapping = mappingFor(columnId, type)) {
        auto linking = service->linkColumnToReference(*mapping);
        co_await linking;
      }
    } else {
      auto updating = service->updateColumn(columnId, DynamicColumnType::artifactReferenceId, mappingFor(columnId, type));
      column = co_await updating;
    }
    auto typeReading = referenceTypeOfColumn(columnId);
    auto stored = co_await typeReading;
    emit(loadedWith(state().model->updateColumn(std::move(column)).linkReference(stored)));
  } catch (const InvalidUpdateColumnException&) {
    // Whatever held the change back, the user asked for a reference.
    emit(errorWith(texts()->message(InvalidUpdateColumnErrorType::cannotUpdateColumnTypeReference)));
  } catch (...) {
    fail(emit, std::current_exception());
  }
}

}  // namespace veltra::dynamic_database_manager
