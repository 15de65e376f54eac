#pragma once
// Row types of the metadata views of the user-defined database, read from view rows by column name.

#include <veltra/persistence/tables/dynamic_columns_with_foreign_keys.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_columns.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_relations.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_table_properties.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "veltra/persistence/database/converters/tsid_converters.h"
#include "veltra/persistence/models/dynamic_database/column_enums.h"

namespace veltra::platform::sql {
class Row;
}

namespace veltra::persistence {

// A column with the name and table of its property.
struct DynamicColumnProperty : DynamicColumn {
  std::string name;
  Tsid tableId;

  DynamicColumnProperty(ColumnStatus columnStatus, DynamicColumnType columnType, core::DateTime creationDate, Tsid id,
                        bool isNullable, bool isUnique, std::string name, bool system, Tsid tableId,
                        Tsid tablePropertyId, std::optional<std::int64_t> multipleValues = std::nullopt,
                        std::optional<bool> transient = false);

  // A row of dynamic_column_properties; the columns are looked up under `prefix` and a point when one is given.
  static DynamicColumnProperty fromDatabase(const platform::sql::Row& row, std::string_view prefix = {});

  // The column's table property: its identifier, the column's name and table.
  DynamicTableProperty toProperty() const;

  // Over id, name, columnType, isNullable, isUnique, tableId, multipleValues and transient.
  friend bool operator==(const DynamicColumnProperty& a, const DynamicColumnProperty& b);
  std::size_t hash() const;
};

// A relation with the names and tables of its two ends and the state of its foreign-key column.
struct DynamicRelationProperty : DynamicRelation {
  std::string sourceName;
  Tsid sourceTableId;
  std::string targetName;
  Tsid targetTableId;
  bool isNullable = false;
  ColumnStatus status = ColumnStatus::deleted;

  DynamicRelationProperty(DynamicRelation relation, std::string sourceName, Tsid sourceTableId, std::string targetName,
                          Tsid targetTableId, bool isNullable, ColumnStatus status);

  // A row of dynamic_relation_properties: a NULL is_nullable reads as true, a NULL status as deleted.
  static DynamicRelationProperty fromDatabase(const platform::sql::Row& row, std::string_view prefix = {});

  struct Changes {
    std::optional<core::DateTime> creationDate{};
    std::optional<Tsid> id{};
    std::optional<bool> isNullable{};
    std::optional<RelationType> relationType{};
    std::optional<std::string> sourceName{};
    std::optional<Tsid> sourcePropertyId{};
    std::optional<Tsid> sourceTableId{};
    std::optional<std::string> targetName{};
    std::optional<Tsid> targetPropertyId{};
    std::optional<Tsid> targetTableId{};
  };
  // The given fields changed; the status is always kept.
  DynamicRelationProperty copyWith(const Changes& changes) const;

  // The source end, then the target end.
  std::pair<DynamicTableProperty, DynamicTableProperty> toProperties() const;

  // Over id, sourceTableId, sourceName, relationType, targetName, targetTableId, isNullable and status.
  friend bool operator==(const DynamicRelationProperty& a, const DynamicRelationProperty& b);
  std::size_t hash() const;
};

// A select column mapped to a live option set. Absent options mean the set takes its options from
// targetTableId's rows (identifier from "id", text from targetColumnId).
struct DynamicColumnMultipleOption {
  Tsid optionsId;
  std::optional<Tsid> sourceColumnId;
  std::optional<Tsid> sourceMultipleOptionsReferenceId;
  std::optional<Tsid> sourceTableId;
  std::optional<std::vector<ManualListingOption>> optionsList;
  std::optional<Tsid> targetColumnId;
  std::optional<Tsid> targetTableId;
  std::optional<DynamicColumnType> columnType;

  // A row of dynamic_columns_multiple_options; options_name is read and not kept.
  static DynamicColumnMultipleOption fromDatabase(const platform::sql::Row& row, std::string_view prefix = {});

  friend bool operator==(const DynamicColumnMultipleOption&, const DynamicColumnMultipleOption&) = default;
};

// The identifiers of a columns-with-foreign-keys row as identifiers; absent stays absent.
std::optional<Tsid> sourceColumnTsid(const DynamicColumnsWithForeignKey& row);
std::optional<Tsid> sourceTableTsid(const DynamicColumnsWithForeignKey& row);
std::optional<Tsid> targetTableTsid(const DynamicColumnsWithForeignKey& row);

}  // namespace veltra::persistence
