// The joins of user-defined tables: every foreign-key row of the metadata is one edge between the table holding
// the key column and the table it references.

#include <veltra/persistence/tables/dynamic_database__dynamic_table_foreign_keys.h>

#include <algorithm>
#include <set>

#include "veltra/dynamic_database_manager/dynamic_tables_repository.h"
#include "veltra/dynamic_database_manager/dynamic_tables_service.h"
#include "repository_calls.h"

namespace veltra::dynamic_database_manager {

using persistence::DatabaseHandle;
using persistence::JoinMetadata;
using persistence::JoinNode;

namespace {

const char* const kJoinNodesQuery =
    "SELECT fk.id AS foreign_key_id, fk.relation_id AS relation_id, sourceProperties.table_id AS source_table, "
    "targetProperties.table_id AS target_table, source.id AS source_property, target.id AS target_property "
    "FROM dynamic_database__dynamic_table_foreign_keys fk "
    "INNER JOIN dynamic_database__dynamic_columns source ON source.id = fk.source_property_id "
    "INNER JOIN dynamic_database__dynamic_columns target ON target.id = fk.target_property_id "
    "LEFT OUTER JOIN dynamic_database__dynamic_table_properties sourceProperties "
    "ON sourceProperties.id = source.table_property_id "
    "LEFT OUTER JOIN dynamic_database__dynamic_table_properties targetProperties "
    "ON targetProperties.id = target.table_property_id";

Tsid idIn(const persistence::SqlRow& row, const char* column) { return Tsid(row.integer(column).value_or(0)); }

Future<std::vector<JoinNode>> joinNodesWhere(std::shared_ptr<DatabaseHandle> db, std::string where,
                                             persistence::SqlArgs args) {
  return db->select(kJoinNodesQuery + where, std::move(args)).then([](persistence::SqlRows rows) {
    std::vector<JoinNode> nodes;
    nodes.reserve(rows.rows.size());
    for (const auto& r : rows.rows) {
      nodes.push_back(JoinNode{idIn(r, "foreign_key_id"), idIn(r, "relation_id"), idIn(r, "source_table"),
                               idIn(r, "target_table"), idIn(r, "source_property"), idIn(r, "target_property"), {}});
    }
    return nodes;
  });
}

// One table of the walk: its nodes not used yet, each followed into the table on its other side.
Future<std::vector<JoinNode>> walk(std::shared_ptr<DynamicTablesRepository> repository, Tsid table,
                                   std::vector<Tsid> relationIds, std::shared_ptr<std::vector<Tsid>> participants,
                                   std::shared_ptr<std::vector<JoinNode>> used) {
  participants->push_back(table);
  auto reading = repository->getJoinNodesFromATable(table, relationIds);
  auto read = co_await reading;
  std::vector<JoinNode> fresh;
  for (auto& node : read) {
    const bool seen = std::find(used->begin(), used->end(), node) != used->end() ||
                      std::find(fresh.begin(), fresh.end(), node) != fresh.end();
    if (!seen) fresh.push_back(std::move(node));
  }
  used->insert(used->end(), fresh.begin(), fresh.end());
  std::vector<JoinNode> out;
  out.reserve(fresh.size());
  for (auto& node : fresh) {
    const Tsid next = node.sourceTable == table ? node.targetTable : node.sourceTable;
    auto below = walk(repository, next, relationIds, participants, used);
    node.next = co_await below;
    out.push_back(std::move(node));
  }
  co_return out;
}

Future<JoinMetadata> tableJoinsOf(std::shared_ptr<DynamicTablesRepository> repository, Tsid root,
                                  std::vector<Tsid> relationIds) {
  auto participants = std::make_shared<std::vector<Tsid>>();
  auto used = std::make_shared<std::vector<JoinNode>>();
  auto walking = walk(repository, root, std::move(relationIds), participants, used);
  JoinMetadata metadata;
  metadata.nodes = co_await walking;
  metadata.participantTablesIds = *participants;
  co_return metadata;
}

}  // namespace

// ---- repository -----------------------------------------------------------------------------------------------

Future<std::vector<persistence::DynamicRelationProperty>> DynamicTablesRepository::getRelations(bool activeOnly) {
  auto manager = manager_;
  return detail::lockedCall<std::vector<persistence::DynamicRelationProperty>>(
      lock_, [manager, activeOnly] { return manager->getRelations(activeOnly); });
}

Future<std::vector<persistence::DynamicTableForeignKey>> DynamicTablesRepository::getForeignKeysByRelationIds(
    std::vector<Tsid> relationIds) {
  return manager_->getForeignKeysByRelationIds(std::move(relationIds));
}

Future<std::vector<JoinNode>> DynamicTablesRepository::getJoinNodes() {
  std::function<Future<std::vector<JoinNode>>(std::shared_ptr<DatabaseHandle>)> body =
      [](std::shared_ptr<DatabaseHandle> db) { return joinNodesWhere(db, "", {}); };
  return executor->select<std::vector<JoinNode>>(std::move(body));
}

Future<std::vector<JoinNode>> DynamicTablesRepository::getJoinNodesFromATable(Tsid tableId,
                                                                              std::vector<Tsid> relationIds) {
  std::function<Future<std::vector<JoinNode>>(std::shared_ptr<DatabaseHandle>)> body =
      [tableId, relationIds](std::shared_ptr<DatabaseHandle> db) {
        if (relationIds.empty()) return Future<std::vector<JoinNode>>::value({});
        std::string marks;
        persistence::SqlArgs args{tableId.toLong(), tableId.toLong()};
        for (const auto& id : relationIds) {
          marks += marks.empty() ? "?" : ", ?";
          args.push_back(id.toLong());
        }
        return joinNodesWhere(db,
                              " WHERE (sourceProperties.table_id = ? OR targetProperties.table_id = ?) AND "
                              "fk.relation_id IN (" + marks + ")",
                              std::move(args));
      };
  return executor->select<std::vector<JoinNode>>(std::move(body));
}

// ---- relation changes -----------------------------------------------------------------------------------------

namespace {
template <class R>
Future<R> withoutForeignKeys(platform::async::FifoLock& lock, std::shared_ptr<persistence::DatabaseExecutor> executor,
                             std::function<Future<R>()> change) {
  return detail::lockedCall<R>(lock, [executor, change] {
    std::function<Future<R>(std::shared_ptr<DatabaseHandle>)> body = [change](std::shared_ptr<DatabaseHandle>) {
      return change();
    };
    return executor->transactionWithoutForeignKeys<R>(std::move(body));
  });
}
}  // namespace

Future<persistence::DynamicRelationProperty> DynamicTablesRepository::addRelation(bool isNullable,
                                                                                  RelationType relationType,
                                                                                  std::string sourceName,
                                                                                  Tsid sourceTableId,
                                                                                  std::string targetName,
                                                                                  Tsid targetTableId) {
  auto manager = manager_;
  return withoutForeignKeys<persistence::DynamicRelationProperty>(lock_, executor, [=] {
    return manager->addRelation(isNullable, relationType, sourceName, sourceTableId, targetName, targetTableId);
  });
}

Future<persistence::DynamicRelationProperty> DynamicTablesRepository::updateRelation(
    persistence::DynamicRelationProperty wanted) {
  auto manager = manager_;
  return withoutForeignKeys<persistence::DynamicRelationProperty>(lock_, executor,
                                                                  [=] { return manager->updateRelation(wanted); });
}

Future<void> DynamicTablesRepository::deleteRelation(Tsid relationId) {
  auto manager = manager_;
  return withoutForeignKeys<void>(lock_, executor, [=] { return manager->deleteRelation(relationId); });
}

Future<void> DynamicTablesRepository::softDeleteRelation(Tsid relationId) {
  auto manager = manager_;
  return withoutForeignKeys<void>(lock_, executor, [=] { return manager->softDeleteRelation(relationId); });
}

Future<persistence::DynamicRelationProperty> DynamicTablesRepository::getRelation(Tsid relationId) {
  return manager_->getRelation(relationId);
}

Future<void> DynamicTablesRepository::updateProperty(Tsid propertyId, std::string name) {
  return manager_->updateProperty(propertyId, std::move(name));
}

// ---- service --------------------------------------------------------------------------------------------------

Future<persistence::DynamicRelationProperty> DynamicTablesService::addRelation(bool isNullable, RelationType relationType,
                                                                               std::string sourceName,
                                                                               Tsid sourceTableId,
                                                                               std::string targetName,
                                                                               Tsid targetTableId) {
  return repository_->addRelation(isNullable, relationType, std::move(sourceName), sourceTableId,
                                  std::move(targetName), targetTableId);
}

Future<persistence::DynamicRelationProperty> DynamicTablesService::updateRelation(
    persistence::DynamicRelationProperty wanted) {
  return repository_->updateRelation(std::move(wanted));
}

Future<void> DynamicTablesService::deleteRelation(Tsid relationId) { return repository_->deleteRelation(relationId); }

Future<void> DynamicTablesService::softDeleteRelation(Tsid relationId) {
  return repository_->softDeleteRelation(relationId);
}

Future<persistence::DynamicRelationProperty> DynamicTablesService::getRelation(Tsid relationId) {
  return repository_->getRelation(relationId);
}

Future<void> DynamicTablesService::updateProperty(Tsid propertyId, std::string name) {
  return repository_->updateProperty(propertyId, std::move(name));
}

Future<std::vector<persistence::DynamicRelationProperty>> DynamicTablesService::getRelations(bool activeOnly) {
  return repository_->getRelations(activeOnly).then([](std::vector<persistence::DynamicRelationProperty> rows) {
    std::vector<persistence::DynamicRelationProperty> out;
    std::set<Tsid> seen;
    for (auto& r : rows) {
      if (seen.insert(r.id).second) out.push_back(std::move(r));
    }
    return out;
  });
}

Future<std::vector<JoinNode>> DynamicTablesService::getAllJoins() { return repository_->getJoinNodes(); }

Future<JoinMetadata> DynamicTablesService::getTableJoins(Tsid rootTableId, std::vector<Tsid> relationIds) {
  return tableJoinsOf(repository_, rootTableId, std::move(relationIds));
}

Future<std::vector<persistence::DynamicTableForeignKey>> DynamicTablesService::getForeignKeysByRelationIds(
    std::vector<Tsid> relationIds) {
  return repository_->getForeignKeysByRelationIds(std::move(relationIds));
}

}  // namespace veltra::dynamic_database_manager
