#include "veltra/dynamic_database_manager/relations.h"

#include <veltra/core/shared/models/date_time.h>
#include <veltra/persistence/database/daos/dynamic_database/dynamic_database_dao.h>
#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_queries_builder.h>

#include <set>
#include <unordered_set>

namespace veltra::dynamic_database_manager {

using persistence::ColumnStatus;
using persistence::DatabaseHandle;
using persistence::DynamicColumnProperty;
using persistence::DynamicColumnType;
using persistence::DynamicDatabaseDao;
using persistence::Errors;
using persistence::UpdateColumnOptions;

namespace {

const char* errorName(Errors error) {
  switch (error) {
    case Errors::none: return "none";
    case Errors::relationExist: return "relationExist";
    case Errors::multiOptionsLinkExist: return "multiOptionsLinkExist";
    case Errors::cannotCreateOneToManyRelationWithDataInTarget: return "cannotCreateOneToManyRelationWithDataInTarget";
    case Errors::cannotCreateOneToOneRelationTablesWithDataInTarget:
      return "cannotCreateOneToOneRelationTablesWithDataInTarget";
    case Errors::circularDependencyDetected: return "circularDependencyDetected";
    case Errors::twoTablesRequired: return "twoTablesRequired";
    case Errors::targetTableHasData: return "targetTableHasData";
  }
  return "unknown";
}

template <class R>
using HandleAction = std::function<Future<R>(std::shared_ptr<DatabaseHandle>)>;
template <class R>
using Body = std::function<Future<R>()>;

persistence::IdentityValues sideIdentity(const std::string& name, Tsid tableId) {
  persistence::IdentityValues identity;
  identity.table = "dynamic_database__dynamic_table_properties";
  identity.add("name", name);
  // In place: moving a temporary value in made g++ 12 report its unset alternatives as read uninitialised.
  identity.columns.emplace_back("table_id", tableId.toLong());
  return identity;
}

Tsid columnOf(const DynamicColumnsWithForeignKey& row) { return Tsid(row.sourceColumnId.value_or(0)); }

// The key columns of a relation moved to a status (and a nullability when given), each through the core.
Future<void> updateKeyColumns(std::shared_ptr<persistence::DynamicDatabaseManager> manager,
                              std::vector<DynamicColumnsWithForeignKey> keys, bool rebuild, ColumnStatus status,
                              std::optional<bool> isNullable) {
  UpdateColumnOptions options;
  options.columnStatus = status;
  options.isNullable = isNullable;
  for (const auto& key : keys) {
    auto updating = manager->updateColumn(columnOf(key), rebuild, options);
    co_await updating;
  }
}

bool hasCycleThrough(const CircularDependencyDetector::ForeignKeyGraph& graph, Tsid start) {
  if (!graph.containsVertex(start)) return false;
  std::unordered_set<Tsid> visited;
  std::unordered_set<Tsid> onPath;
  std::function<bool(Tsid)> search = [&](Tsid vertex) {
    visited.insert(vertex);
    onPath.insert(vertex);
    for (const Tsid& next : graph.getOutgoingNeighbors(vertex)) {
      if (!visited.count(next)) {
        if (search(next)) return true;
      } else if (onPath.count(next) && next == start) {
        return true;
      }
    }
    onPath.erase(vertex);
    return false;
  };
  return search(start);
}

}  // namespace

RelationErrorException::RelationErrorException(Errors error)
    : std::runtime_error(std::string("RelationErrorException(") + errorName(error) + ")"), error(error) {}

// ---- where a single key goes ----------------------------------------------------------------------------------

ForeignKeyDirection SingleForeignKeyLocationResolver::resolveForOneToOne(bool isNullable, bool sourceHasRows,
                                                                         Tsid sourceTableId, Tsid targetTableId) const {
  if (!isNullable && sourceHasRows) return ForeignKeyDirection{targetTableId, sourceTableId, isNullable};
  return ForeignKeyDirection{sourceTableId, targetTableId, isNullable};
}

ForeignKeyDirection SingleForeignKeyLocationResolver::resolveForOneToManyOrManyToOne(bool isNullable,
                                                                                     RelationType relationType,
                                                                                     Tsid sourceTableId,
                                                                                     Tsid targetTableId) const {
  switch (relationType) {
    case RelationType::oneToMany: return ForeignKeyDirection{targetTableId, sourceTableId, isNullable};
    case RelationType::manyToOne: return ForeignKeyDirection{sourceTableId, targetTableId, isNullable};
    default: throw UnsupportedRelationOperation("Only OneToMany and ManyToOne are supported by this method.");
  }
}

// ---- cycles ---------------------------------------------------------------------------------------------------

CircularDependencyDetector::ForeignKeyGraph CircularDependencyDetector::buildMandatoryFkGraph(
    const std::vector<DynamicColumnsWithForeignKey>& rows) const {
  ForeignKeyGraph graph;
  for (const auto& row : rows) {
    if (!row.foreignKeyId || !row.sourceTableId || !row.targetTableId || !row.relationId) continue;
    graph.addEdge(Tsid(*row.sourceTableId), Tsid(*row.targetTableId),
                  MandatoryForeignKeyEdge{row, Tsid(*row.relationId), Tsid(*row.targetTableId)});
  }
  return graph;
}

bool CircularDependencyDetector::checkCircularDependencyForCreateForeignKey(
    const std::vector<DynamicColumnsWithForeignKey>& rows, const ForeignKeyDirection& direction) const {
  auto graph = buildMandatoryFkGraph(rows);
  graph.addEdge(direction.holderTableId, direction.referencedTableId, std::nullopt);
  return hasCycleThrough(graph, direction.holderTableId);
}

// ---- identity and kinds ---------------------------------------------------------------------------------------

bool RelationIdentityMatcher::matches(const DynamicRelationProperty& relation, bool isNullable,
                                      RelationType relationType, const std::string& sourceName, Tsid sourceTableId,
                                      const std::string& targetName, Tsid targetTableId) {
  if (relation.relationType != relationType) return false;
  if (relation.sourceTableId != sourceTableId || relation.targetTableId != targetTableId) return false;
  if (relation.sourceName != sourceName || relation.targetName != targetName) return false;
  return relationType == RelationType::manyToMany || relation.isNullable == isNullable;
}

RelationType RelationPropertiesCalculator::determineRelationTypeFromProperties(Tsid selectedTableId, bool isUnique,
                                                                               bool isMultiValue, Tsid sourceTableId) {
  const bool fromSource = selectedTableId == sourceTableId;
  if (isUnique && !isMultiValue) return RelationType::oneToOne;
  if (!isUnique && isMultiValue) return RelationType::manyToMany;
  if (isUnique) return fromSource ? RelationType::oneToMany : RelationType::manyToOne;
  return fromSource ? RelationType::manyToOne : RelationType::oneToMany;
}

// ---- the manager ----------------------------------------------------------------------------------------------

DynamicDatabaseManager::DynamicDatabaseManager(persistence::IdSource ids,
                                               std::shared_ptr<persistence::DatabaseExecutor> executor,
                                               std::shared_ptr<persistence::DynamicTableTriggers> triggers,
                                               platform::locator::Locator* mainLocator)
    : persistence::DynamicDatabaseManager(ids, executor, triggers),
      ids_(ids),
      executor_(executor),
      triggers_(triggers ? triggers : std::make_shared<persistence::DatabaseTableTriggers>()),
      mainLocator_(mainLocator) {}

std::shared_ptr<DynamicDatabaseManager> DynamicDatabaseManager::self() {
  return std::static_pointer_cast<DynamicDatabaseManager>(shared_from_this());
}

Future<std::vector<DynamicColumnsWithForeignKey>> DynamicDatabaseManager::getAllColumnsWithForeignKeysData() {
  HandleAction<std::vector<DynamicColumnsWithForeignKey>> read = [](std::shared_ptr<DatabaseHandle> db) {
    return DynamicDatabaseDao(db).getAllColumnsWithForeignKeysData();
  };
  return executor_->select<std::vector<DynamicColumnsWithForeignKey>>(std::move(read));
}

Future<std::vector<DynamicColumnsWithForeignKey>> DynamicDatabaseManager::relationForeignKeyColumns(Tsid relationId) {
  auto reading = getAllColumnsWithForeignKeysData();
  auto rows = co_await reading;
  std::vector<DynamicColumnsWithForeignKey> out;
  for (auto& r : rows) {
    if (r.relationId && Tsid(*r.relationId) == relationId) out.push_back(std::move(r));
  }
  co_return out;
}

Future<DynamicRelationProperty> DynamicDatabaseManager::addRelation(bool isNullable, RelationType relationType,
                                                                    std::string sourceName, Tsid sourceTableId,
                                                                    std::string targetName, Tsid targetTableId) {
  if (sourceTableId == targetTableId) throw UnsupportedRelationOperation("Relations between the same tables not supported.");
  auto me = self();
  const Tsid ends[2] = {sourceTableId, targetTableId};
  for (std::size_t i = 0; i < 2; ++i) {
    auto reading = me->getTable(ends[i]);
    const auto found = co_await reading;
    if (!found || found->status.value_or("ACTIVE") != "ACTIVE") throw RelationErrorException(Errors::twoTablesRequired);
  }
  auto finding = findRestorableRelation(isNullable, relationType, sourceName, sourceTableId, targetName, targetTableId);
  auto restorable = co_await finding;
  if (restorable) {
    auto restoring = restoreRelation(std::move(*restorable));
    co_return co_await restoring;
  }
  auto sourceIssue = ids_(sideIdentity(sourceName, sourceTableId));
  const Tsid sourcePropertyId = co_await sourceIssue;
  auto targetIssue = ids_(sideIdentity(targetName, targetTableId));
  const Tsid targetPropertyId = co_await targetIssue;
  auto relationIssue = ids_(std::nullopt);
  const Tsid relationId = co_await relationIssue;

  persistence::DynamicRelation row;
  row.id = relationId;
  row.sourcePropertyId = sourcePropertyId;
  row.targetPropertyId = targetPropertyId;
  row.relationType = relationType;
  row.creationDate = core::currentDateTime();
  const bool nullable = relationType == RelationType::manyToMany ? false : isNullable;
  DynamicRelationProperty relation(row, sourceName, sourceTableId, targetName, targetTableId, nullable,
                                   ColumnStatus::active);
  if (relationType == RelationType::manyToMany) {
    auto creating = createManyToManyRelation(relation);
    co_await creating;
  } else {
    auto creating = createNotManyToManyRelation(relation);
    co_await creating;
  }
  co_return relation;
}

Future<std::optional<DynamicDatabaseManager::Restorable>> DynamicDatabaseManager::findRestorableRelation(
    bool isNullable, RelationType relationType, std::string sourceName, Tsid sourceTableId, std::string targetName,
    Tsid targetTableId) {
  auto reading = getTableRelations(sourceTableId);
  auto relations = co_await reading;
  for (const auto& relation : relations) {
    if (relation.status == ColumnStatus::active) continue;
    if (!RelationIdentityMatcher::matches(relation, isNullable, relationType, sourceName, sourceTableId, targetName,
                                          targetTableId)) {
      continue;
    }
    auto keysReading = relationForeignKeyColumns(relation.id);
    auto keys = co_await keysReading;
    if (keys.empty()) co_return std::nullopt;
    co_return Restorable{std::move(keys), relation};
  }
  co_return std::nullopt;
}

Future<DynamicRelationProperty> DynamicDatabaseManager::restoreRelation(Restorable restorable) {
  const auto& first = restorable.foreignKeyColumns.front();
  if (!first.sourceTableId || !first.targetTableId) throw std::logic_error("A foreign key of the relation has no tables");
  const DynamicRelationProperty relation = restorable.relation;
  const bool manyToMany = relation.relationType == RelationType::manyToMany;
  if (!manyToMany) {
    auto checking = validateCircularDependency(
        ForeignKeyDirection{Tsid(*first.sourceTableId), Tsid(*first.targetTableId), relation.isNullable});
    co_await checking;
  }
  auto me = self();
  auto keys = restorable.foreignKeyColumns;
  Body<bool> body = [me, relation, keys, manyToMany]() -> Future<bool> {
    if (manyToMany) {
      auto restoringTable = me->restoreTable(relation.id);
      co_await restoringTable;
      auto updating = updateKeyColumns(me, keys, true, ColumnStatus::active, false);
      co_await updating;
    } else {
      // The key column stays nullable.
      auto updating = updateKeyColumns(me, keys, false, ColumnStatus::active, std::nullopt);
      co_await updating;
    }
    co_return true;
  };
  auto restoring = executor_->transaction<bool>(std::move(body));
  co_await restoring;
  auto reading = getRelation(relation.id);
  co_return co_await reading;
}

Future<void> DynamicDatabaseManager::validateCircularDependency(ForeignKeyDirection direction) {
  auto rowsReading = getAllColumnsWithForeignKeysData();
  auto rows = co_await rowsReading;
  auto relationsReading = getRelations(true);
  auto relations = co_await relationsReading;
  std::set<std::int64_t> active;
  for (const auto& r : relations) active.insert(r.id.toLong());
  std::vector<DynamicColumnsWithForeignKey> kept;
  for (auto& row : rows) {
    if (row.relationId && active.count(*row.relationId)) kept.push_back(std::move(row));
  }
  if (circularDependencyDetector_.checkCircularDependencyForCreateForeignKey(kept, direction)) {
    throw RelationErrorException(Errors::circularDependencyDetected);
  }
}

Future<ForeignKeyDirection> DynamicDatabaseManager::resolveFkDirection(DynamicRelationProperty relation) {
  if (relation.relationType == RelationType::oneToOne) {
    auto sourceReading = tableHasRows(relation.sourceTableId);
    const bool sourceHasRows = co_await sourceReading;
    auto targetReading = tableHasRows(relation.targetTableId);
    const bool targetHasRows = co_await targetReading;
    if (!relation.isNullable && sourceHasRows && targetHasRows) {
      throw RelationErrorException(Errors::cannotCreateOneToOneRelationTablesWithDataInTarget);
    }
    co_return locationResolver_.resolveForOneToOne(relation.isNullable, sourceHasRows, relation.sourceTableId,
                                                   relation.targetTableId);
  }
  auto direction = locationResolver_.resolveForOneToManyOrManyToOne(relation.isNullable, relation.relationType,
                                                                    relation.sourceTableId, relation.targetTableId);
  if (!relation.isNullable) {
    auto holderReading = tableHasRows(direction.holderTableId);
    const bool holderHasRows = co_await holderReading;
    if (holderHasRows) throw RelationErrorException(Errors::cannotCreateOneToManyRelationWithDataInTarget);
  }
  co_return direction;
}

namespace {

// The key column in the holder table, referencing the referenced table's "id" column.
Future<DynamicColumnProperty> addKeyColumn(std::shared_ptr<DynamicDatabaseManager> manager,
                                           std::shared_ptr<DatabaseHandle> db, Tsid relationId,
                                           ForeignKeyDirection direction) {
  auto idReading = DynamicDatabaseDao(db).getTablePrimaryKey(direction.referencedTableId);
  auto idColumn = co_await idReading;
  persistence::AddColumnOptions options;
  options.system = true;
  options.foreignKeyMeta = persistence::DynamicForeignKeyMeta{relationId, direction.referencedTableId, idColumn.id};
  auto adding = manager->addColumn(direction.holderTableId, DynamicColumnType::tsid, direction.isNullable, options);
  auto added = co_await adding;
  co_return added.first;
}

}  // namespace

Future<void> DynamicDatabaseManager::createNotManyToManyRelation(DynamicRelationProperty relation) {
  auto resolving = resolveFkDirection(relation);
  const ForeignKeyDirection direction = co_await resolving;
  auto checking = validateCircularDependency(direction);
  co_await checking;
  auto me = self();
  if (relation.relationType == RelationType::oneToOne) {
    HandleAction<bool> body = [me, relation, direction](std::shared_ptr<DatabaseHandle> db) -> Future<bool> {
      std::vector<DynamicRelationProperty> rows(1, relation);
      auto inserting = DynamicDatabaseDao(db).createRelations(std::move(rows));
      co_await inserting;
      auto adding = addKeyColumn(me, db, relation.id, direction);
      auto column = co_await adding;
      UpdateColumnOptions unique;
      unique.isUnique = true;
      auto updating = me->updateColumn(column.id, false, unique);
      co_await updating;
      co_return true;
    };
    auto creating = executor_->transaction<bool>(std::move(body));
    co_await creating;
    co_return;
  }
  if (relation.relationType == RelationType::oneToMany || relation.relationType == RelationType::manyToOne) {
    if (!direction.isNullable) {
      auto holderReading = tableHasRows(direction.holderTableId);
      const bool holderHasRows = co_await holderReading;
      if (holderHasRows) throw RelationErrorException(Errors::cannotCreateOneToManyRelationWithDataInTarget);
    }
    HandleAction<bool> body = [me, relation, direction](std::shared_ptr<DatabaseHandle> db) -> Future<bool> {
      auto idReading = DynamicDatabaseDao(db).getTablePrimaryKey(direction.referencedTableId);
      co_await idReading;
      std::vector<DynamicRelationProperty> rows(1, relation);
      auto inserting = DynamicDatabaseDao(db).createRelations(std::move(rows));
      co_await inserting;
      auto adding = addKeyColumn(me, db, relation.id, direction);
      co_await adding;
      co_return true;
    };
    auto creating = executor_->transaction<bool>(std::move(body));
    co_await creating;
    co_return;
  }
  throw UnsupportedRelationOperation("Relation type not supported.");
}

Future<void> DynamicDatabaseManager::createManyToManyRelation(DynamicRelationProperty relation) {
  if (!mainLocator_) throw platform::locator::LocatorStateError("No main locator to find the current user with");
  const Tsid owner = *mainLocator_->get<Tsid>("currentUserId");
  auto me = self();
  auto ids = ids_;
  auto triggers = triggers_;
  HandleAction<bool> body = [me, ids, triggers, relation, owner](std::shared_ptr<DatabaseHandle> db) -> Future<bool> {
    DynamicDatabaseDao dao(db);
    std::vector<DynamicRelationProperty> rows(1, relation);
    auto inserting = dao.createRelations(std::move(rows));
    co_await inserting;

    const auto now = core::currentDateTime();
    persistence::DynamicTable table;
    table.id = relation.id;
    table.name = "'" + relation.id.toDecimal() + "'";
    table.ownerId = owner;
    table.status = std::string("ACTIVE");
    table.maxEntries = -1;
    table.version = 0;
    table.system = true;
    table.creationDate = now;

    auto sourceReading = dao.getTablePrimaryKey(relation.sourceTableId);
    const auto sourceId = co_await sourceReading;
    auto targetReading = dao.getTablePrimaryKey(relation.targetTableId);
    const auto targetId = co_await targetReading;

    // Index loops: a range loop over a braced list does not compile inside a coroutine here.
    const std::string names[2] = {"source", "target"};
    const Tsid referenced[2] = {sourceId.id, targetId.id};
    std::vector<DynamicColumnProperty> columns;
    for (std::size_t i = 0; i < 2; ++i) {
      auto columnIssue = ids(std::nullopt);
      const Tsid columnId = co_await columnIssue;
      auto propertyIssue = ids(std::nullopt);
      const Tsid propertyId = co_await propertyIssue;
      columns.emplace_back(ColumnStatus::active, DynamicColumnType::tsid, now, columnId, false, false, names[i], true,
                           relation.id, propertyId, std::nullopt, false);
    }
    std::vector<Tsid> keyIds;
    for (std::size_t i = 0; i < 2; ++i) {
      auto keyIssue = ids(std::nullopt);
      const Tsid keyId = co_await keyIssue;
      keyIds.push_back(keyId);
    }

    auto creatingTable = dao.createTable(table);
    co_await creatingTable;
    auto creatingColumns = dao.createColumns(columns);
    co_await creatingColumns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      auto insertingKey = db->insert(
          "INSERT INTO dynamic_database__dynamic_table_foreign_keys "
          "(id, relation_id, source_property_id, target_property_id) VALUES (?, ?, ?, ?)",
          persistence::sqlArgs(keyIds[i].toLong(), relation.id.toLong(), columns[i].id.toLong(),
                               referenced[i].toLong()));
      co_await insertingKey;
    }
    std::map<Tsid, persistence::DynamicForeignKeyTarget> references;
    references[columns[0].id] = persistence::DynamicForeignKeyTarget{referenced[0], relation.sourceTableId};
    references[columns[1].id] = persistence::DynamicForeignKeyTarget{referenced[1], relation.targetTableId};
    std::vector<Tsid> keyColumns;
    keyColumns.push_back(columns[0].id);
    keyColumns.push_back(columns[1].id);
    const std::string create = me->builder().createTableQuery(columns, true, references, keyColumns);
    auto running = db->customStatement(create);
    co_await running;
    auto installing = triggers->registerLoggingTriggers(db, persistence::dynamicTableName(relation.id));
    co_await installing;
    co_return true;
  };
  auto creating = executor_->transaction<bool>(std::move(body));
  co_await creating;
}

Future<DynamicDatabaseManager::RelationWithKeys> DynamicDatabaseManager::relationWithKeys(Tsid relationId) {
  auto relationReading = getRelation(relationId);
  auto relation = co_await relationReading;
  auto keysReading = relationForeignKeyColumns(relationId);
  auto keys = co_await keysReading;
  co_return RelationWithKeys{std::move(relation), std::move(keys)};
}

Future<void> DynamicDatabaseManager::softDeleteRelation(Tsid relationId) {
  auto reading = relationWithKeys(relationId);
  const auto [relation, keys] = co_await reading;
  auto me = self();
  Body<bool> body = [me, relation, keys]() -> Future<bool> {
    if (relation.relationType == RelationType::manyToMany) {
      auto deletingTable = me->softDeleteTable(relation.id);
      co_await deletingTable;
      auto updating = updateKeyColumns(me, keys, false, ColumnStatus::deleted, std::nullopt);
      co_await updating;
    } else {
      auto updating = updateKeyColumns(me, keys, true, ColumnStatus::deleted, true);
      co_await updating;
    }
    co_return true;
  };
  auto deleting = executor_->transaction<bool>(std::move(body));
  co_await deleting;
}

Future<void> DynamicDatabaseManager::deleteRelationIn(Tsid relationId) {
  auto reading = relationWithKeys(relationId);
  const auto [relation, keys] = co_await reading;
  auto me = self();
  HandleAction<bool> body = [me, relation, keys](std::shared_ptr<DatabaseHandle> db) -> Future<bool> {
    auto removingKeys = db->remove("DELETE FROM dynamic_database__dynamic_table_foreign_keys WHERE relation_id = ?",
                                   persistence::sqlArgs(relation.id.toLong()));
    co_await removingKeys;
    if (relation.relationType == RelationType::manyToMany) {
      auto deletingTable = me->deleteTable(relation.id);
      co_await deletingTable;
    } else {
      for (const auto& key : keys) {
        const UpdateColumnOptions nothing;
        auto rebuilding = me->updateColumn(columnOf(key), true, nothing);
        co_await rebuilding;
        auto dropping = me->deleteColumn(Tsid(key.sourceTableId.value_or(0)), columnOf(key));
        co_await dropping;
      }
    }
    auto removingRelation = DynamicDatabaseDao(db).deleteRelation(relation.id);
    co_await removingRelation;
    co_return true;
  };
  auto deleting = executor_->transaction<bool>(std::move(body));
  co_await deleting;
}

Future<void> DynamicDatabaseManager::deleteRelation(Tsid relationId) { return deleteRelationIn(relationId); }

namespace {

// The table a single-key kind must keep its key in; none when either side may (one-to-one).
std::optional<Tsid> requiredHolder(const DynamicRelationProperty& relation) {
  switch (relation.relationType) {
    case RelationType::oneToMany: return relation.targetTableId;
    case RelationType::manyToOne: return relation.sourceTableId;
    default: return std::nullopt;
  }
}

}  // namespace

Future<std::optional<DynamicRelationProperty>> DynamicDatabaseManager::changeRelationInPlace(
    DynamicRelationProperty old, std::vector<DynamicColumnsWithForeignKey> keys, DynamicRelationProperty wanted) {
  if (old.sourceTableId != wanted.sourceTableId || old.targetTableId != wanted.targetTableId) co_return std::nullopt;
  const bool oldJunction = old.relationType == RelationType::manyToMany;
  const bool newJunction = wanted.relationType == RelationType::manyToMany;
  if (oldJunction != newJunction) co_return std::nullopt;
  auto me = self();
  if (!oldJunction) {
    if (keys.empty() || !keys.front().sourceTableId) co_return std::nullopt;
    const Tsid holder(*keys.front().sourceTableId);
    const auto need = requiredHolder(wanted);
    if (need && *need != holder) co_return std::nullopt;
    const Tsid key = columnOf(keys.front());
    const bool oldUnique = old.relationType == RelationType::oneToOne;
    const bool newUnique = wanted.relationType == RelationType::oneToOne;
    if (old.isNullable && !wanted.isNullable) {
      auto checking = me->existsNullValueInColumn(holder, key);
      const bool holdsNull = co_await checking;
      if (holdsNull) throw RelationErrorException(Errors::targetTableHasData);
    }
    if (newUnique && !oldUnique) {
      auto checking = me->existsDuplicateValuesInColumn(holder, key);
      const bool repeats = co_await checking;
      if (repeats) throw RelationErrorException(Errors::targetTableHasData);
    }
    if (old.isNullable != wanted.isNullable || oldUnique != newUnique) {
      UpdateColumnOptions options;
      options.isNullable = wanted.isNullable;
      options.isUnique = newUnique;
      auto rebuilding = me->updateColumn(key, true, options);
      co_await rebuilding;
    }
    if (old.relationType != wanted.relationType) {
      const RelationType kind = wanted.relationType;
      const Tsid relationId = old.id;
      HandleAction<std::int64_t> write = [kind, relationId](std::shared_ptr<DatabaseHandle> db) {
        return db->update("UPDATE dynamic_database__dynamic_relations SET relation_type = ? WHERE id = ?",
                          persistence::sqlArgs(std::string(persistence::EnumTraits<RelationType>::stored(kind)),
                                               relationId.toLong()));
      };
      auto writing = executor_->transaction<std::int64_t>(std::move(write));
      co_await writing;
    }
  }
  if (wanted.sourceName != old.sourceName) {
    auto renaming = me->updateProperty(old.sourcePropertyId, wanted.sourceName);
    co_await renaming;
  }
  if (wanted.targetName != old.targetName) {
    auto renaming = me->updateProperty(old.targetPropertyId, wanted.targetName);
    co_await renaming;
  }
  auto reading = me->getRelation(old.id);
  co_return co_await reading;
}

Future<bool> DynamicDatabaseManager::linkHoldsValues(DynamicRelationProperty relation,
                                                     std::vector<DynamicColumnsWithForeignKey> keys) {
  auto me = self();
  if (relation.relationType == RelationType::manyToMany) {
    auto reading = me->tableHasRows(relation.id);
    co_return co_await reading;
  }
  for (const auto& key : keys) {
    if (!key.sourceTableId) continue;
    auto reading = me->existsDataInColumn(Tsid(*key.sourceTableId), columnOf(key));
    const bool holds = co_await reading;
    if (holds) co_return true;
  }
  co_return false;
}

Future<DynamicRelationProperty> DynamicDatabaseManager::updateRelation(DynamicRelationProperty wanted) {
  auto me = self();
  Body<DynamicRelationProperty> body = [me, wanted]() -> Future<DynamicRelationProperty> {
    auto reading = me->relationWithKeys(wanted.id);
    const auto [old, keys] = co_await reading;
    // Flags and names change on the stored link, so its values stay.
    auto changing = me->changeRelationInPlace(old, keys, wanted);
    auto changed = co_await changing;
    if (changed) co_return *changed;
    // The link has to move or change shape: replaced only while it holds nothing.
    auto checking = me->linkHoldsValues(old, keys);
    const bool holds = co_await checking;
    if (holds) throw RelationErrorException(Errors::targetTableHasData);
    auto deleting = me->deleteRelationIn(wanted.id);
    co_await deleting;
    auto adding = me->addRelation(wanted.isNullable, wanted.relationType, wanted.sourceName, wanted.sourceTableId,
                                  wanted.targetName, wanted.targetTableId);
    co_return co_await adding;
  };
  return executor_->transaction<DynamicRelationProperty>(std::move(body));
}

}  // namespace veltra::dynamic_database_manager
