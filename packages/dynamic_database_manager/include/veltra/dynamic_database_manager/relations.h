#pragma once

// Relations between user-defined tables: a relation row with one property row per side, and a physical link (one
// foreign-key column in one of the two tables, or a junction table for many-to-many). Relations are created,
// found again and restored after a soft delete, soft-deleted, hard-deleted and replaced here; a foreign key that
// would close a cycle through its holder table is refused.

#include <veltra/persistence/database/dynamic_database_manager/dynamic_database_manager.h>
#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/utils/graph.h>
#include <veltra/persistence/views/dynamic_database/dynamic_metadata_views.h>
#include <veltra/platform/locator/locator.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::dynamic_database_manager {

using persistence::DynamicColumnsWithForeignKey;
using persistence::DynamicRelationProperty;
using persistence::RelationType;
using platform::async::Future;
using platform::tsid::Tsid;

// A refused relation operation; the designer shows the text of `error`.
class RelationErrorException : public std::runtime_error {
 public:
  explicit RelationErrorException(persistence::Errors error);
  persistence::Errors error;
};

// An operation relations do not support (the message tells which).
class UnsupportedRelationOperation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Where a single foreign key goes: the table that receives the column, the table whose "id" it references.
struct ForeignKeyDirection {
  Tsid holderTableId;
  Tsid referencedTableId;
  bool isNullable = false;
  bool operator==(const ForeignKeyDirection&) const = default;
};

class SingleForeignKeyLocationResolver {
 public:
  ForeignKeyDirection resolveForOneToOne(bool isNullable, bool sourceHasRows, Tsid sourceTableId,
                                         Tsid targetTableId) const;
  // The many side holds the key; other kinds fail with UnsupportedRelationOperation.
  ForeignKeyDirection resolveForOneToManyOrManyToOne(bool isNullable, RelationType relationType, Tsid sourceTableId,
                                                     Tsid targetTableId) const;
};

struct MandatoryForeignKeyEdge {
  DynamicColumnsWithForeignKey foreignKeyColumn;
  Tsid relationId;
  Tsid targetTableId;
  bool operator==(const MandatoryForeignKeyEdge&) const = default;
};

class CircularDependencyDetector {
 public:
  // Table ids; an edge from the table holding a foreign key to the table it references. The new key's edge
  // carries no data.
  using ForeignKeyGraph = persistence::Graph<Tsid, std::optional<MandatoryForeignKeyEdge>>;

  // Every row with a foreign key, relation and both tables becomes an edge, nullable or not.
  ForeignKeyGraph buildMandatoryFkGraph(const std::vector<DynamicColumnsWithForeignKey>& rows) const;
  // Whether the new key closes a cycle that passes through its holder table.
  bool checkCircularDependencyForCreateForeignKey(const std::vector<DynamicColumnsWithForeignKey>& rows,
                                                  const ForeignKeyDirection& direction) const;
};

struct RelationIdentityMatcher {
  // Same kind, same tables on the same sides, same names, and (except many-to-many) the same nullability.
  static bool matches(const DynamicRelationProperty& relation, bool isNullable, RelationType relationType,
                      const std::string& sourceName, Tsid sourceTableId, const std::string& targetName,
                      Tsid targetTableId);
};

struct RelationPropertiesCalculator {
  // The kind that the designer's settings describe, seen from the selected table.
  static RelationType determineRelationTypeFromProperties(Tsid selectedTableId, bool isUnique, bool isMultiValue,
                                                          Tsid sourceTableId);
};

// The schema engine of the database core with the relations added.
class DynamicDatabaseManager : public persistence::DynamicDatabaseManager {
 public:
  // The main locator gives the current user, the owner of junction tables.
  DynamicDatabaseManager(persistence::IdSource ids, std::shared_ptr<persistence::DatabaseExecutor> executor,
                         std::shared_ptr<persistence::DynamicTableTriggers> triggers = nullptr,
                         platform::locator::Locator* mainLocator = nullptr);

  // The created relation, or an older soft-deleted one that matches the request, restored. Both ends must be
  // active tables (twoTablesRequired).
  Future<DynamicRelationProperty> addRelation(bool isNullable, RelationType relationType, std::string sourceName,
                                              Tsid sourceTableId, std::string targetName, Tsid targetTableId);
  // The wanted state under `wanted.id`: flags and names change on the stored link and keep its values; a change
  // that moves the link (other tables, the key to the other side, to or from a junction) replaces the relation
  // while the link holds nothing and is refused with targetTableHasData otherwise. A nullable key made required
  // while it holds nulls, or made unique while it holds repeats, is refused the same way.
  Future<DynamicRelationProperty> updateRelation(DynamicRelationProperty wanted);
  Future<void> deleteRelation(Tsid relationId);
  // Keeps ids, metadata and values; the key column becomes nullable, a junction table is marked deleted.
  Future<void> softDeleteRelation(Tsid relationId);
  Future<std::vector<DynamicColumnsWithForeignKey>> getAllColumnsWithForeignKeysData();

 private:
  struct Restorable {
    std::vector<DynamicColumnsWithForeignKey> foreignKeyColumns;
    DynamicRelationProperty relation;
  };
  struct RelationWithKeys {
    DynamicRelationProperty relation;
    std::vector<DynamicColumnsWithForeignKey> keys;
  };
  std::shared_ptr<DynamicDatabaseManager> self();
  Future<RelationWithKeys> relationWithKeys(Tsid relationId);
  Future<std::optional<Restorable>> findRestorableRelation(bool isNullable, RelationType relationType,
                                                           std::string sourceName, Tsid sourceTableId,
                                                           std::string targetName, Tsid targetTableId);
  Future<DynamicRelationProperty> restoreRelation(Restorable restorable);
  Future<void> validateCircularDependency(ForeignKeyDirection direction);
  Future<ForeignKeyDirection> resolveFkDirection(DynamicRelationProperty relation);
  Future<void> createNotManyToManyRelation(DynamicRelationProperty relation);
  Future<void> createManyToManyRelation(DynamicRelationProperty relation);
  Future<std::vector<DynamicColumnsWithForeignKey>> relationForeignKeyColumns(Tsid relationId);
  Future<void> deleteRelationIn(Tsid relationId);
  // Nothing when the change cannot be made on the stored link.
  Future<std::optional<DynamicRelationProperty>> changeRelationInPlace(DynamicRelationProperty old,
                                                                       std::vector<DynamicColumnsWithForeignKey> keys,
                                                                       DynamicRelationProperty wanted);
  Future<bool> linkHoldsValues(DynamicRelationProperty relation, std::vector<DynamicColumnsWithForeignKey> keys);

  persistence::IdSource ids_;
  std::shared_ptr<persistence::DatabaseExecutor> executor_;
  std::shared_ptr<persistence::DynamicTableTriggers> triggers_;
  platform::locator::Locator* mainLocator_;
  SingleForeignKeyLocationResolver locationResolver_;
  CircularDependencyDetector circularDependencyDetector_;
};

}  // namespace veltra::dynamic_database_manager
