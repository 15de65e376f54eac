#pragma once
// What the database designer shows: the user-defined schema (active tables, columns, relations, option sets,
// reference column types, which tables hold rows), the selection and one unsaved draft row per table. A value:
// every operation returns a new model and leaves the old one as it was.

#include <veltra/core/shared/utils/instance_names.h>
#include <veltra/persistence/models/dynamic_database/column_enums.h>
#include <veltra/persistence/models/dynamic_database/dynamic_multiple_option.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_tables.h>
#include <veltra/persistence/views/dynamic_database/dynamic_metadata_views.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace veltra::dynamic_database_manager {

using persistence::DynamicColumnProperty;
using persistence::DynamicColumnType;
using persistence::DynamicMultipleOption;
using persistence::DynamicRelationProperty;
using persistence::DynamicTable;
using platform::tsid::Tsid;

enum class EntityType { column, relation, none };
// "EntityType.column"
std::string toString(EntityType type);

// The kind of a designer row: a column with its type, a relation with a template the screens filled in, or
// nothing chosen yet.
struct EntityData {
  using Value = std::variant<std::monostate, DynamicColumnType, DynamicRelationProperty>;
  EntityType type = EntityType::none;
  std::string typeName;
  Value value;

  static EntityData empty() { return {}; }
  static EntityData column(DynamicColumnType type, std::string typeName) {
    return {EntityType::column, std::move(typeName), type};
  }
  static EntityData relation(DynamicRelationProperty relation, std::string typeName) {
    return {EntityType::relation, std::move(typeName), std::move(relation)};
  }
  EntityData copyWith(Value newValue) const { return {type, typeName, std::move(newValue)}; }
  const DynamicColumnType* columnType() const { return std::get_if<DynamicColumnType>(&value); }
  const DynamicRelationProperty* relationTemplate() const { return std::get_if<DynamicRelationProperty>(&value); }
  friend bool operator==(const EntityData&, const EntityData&) = default;
};

// The draft row of a table: a column or relation being defined, not stored yet.
struct FakeEntity {
  // Stands for the draft wherever a column or entity id is expected.
  static const Tsid fakeId;

  std::string name;
  EntityData data;
  bool isUnique = false;
  bool isNullable = true;
  bool multiValue = false;
  std::int64_t numberSelector = 0;

  static FakeEntity empty() { return {}; }
  Tsid id() const { return fakeId; }

  struct Changes {
    std::optional<EntityData> data;
    std::optional<std::string> name;
    std::optional<bool> isUnique;
    std::optional<bool> isNullable;
    std::optional<bool> multiValue;
    std::optional<std::int64_t> numberSelector;
  };
  FakeEntity copyWith(Changes changes) const;
  friend bool operator==(const FakeEntity&, const FakeEntity&) = default;
};

using ReferenceColumnType = std::shared_ptr<const core::DynamicArtifactForReferenceColumnType>;
// Two registered types are the same when they name the same module, artifact type and subtype.
bool sameReferenceColumnType(const ReferenceColumnType& a, const ReferenceColumnType& b);

struct SelectedEntity {
  Tsid id;
  EntityType type = EntityType::none;
  friend bool operator==(const SelectedEntity&, const SelectedEntity&) = default;
};

// A saved column, a saved relation or the draft.
using DesignerEntity = std::variant<DynamicColumnProperty, DynamicRelationProperty, FakeEntity>;

class DDMBlocModel {
 public:
  template <class V>
  using ById = std::map<Tsid, V>;

  // Each part absent keeps its field as it was.
  struct Parts {
    std::optional<std::vector<DynamicTable>> allTables;
    std::optional<std::vector<DynamicTable>> tables;
    std::optional<std::vector<DynamicColumnProperty>> columns;
    std::optional<std::vector<DynamicMultipleOption>> options;
    std::optional<ById<ById<Tsid>>> columnsOptions;
    std::optional<std::vector<DynamicRelationProperty>> relations;
    std::optional<ById<bool>> tablesHaveData;
    std::optional<ById<ReferenceColumnType>> dynamicColumnReferences;
  };

  // Every active table gets an empty draft; nothing is selected.
  static DDMBlocModel init(std::vector<DynamicTable> allTables, std::vector<ReferenceColumnType> availableTypes,
                           std::vector<DynamicTable> tables, std::vector<DynamicColumnProperty> columns,
                           ById<ReferenceColumnType> dynamicColumnReferences, std::vector<DynamicMultipleOption> options,
                           ById<ById<Tsid>> columnsOptions, std::vector<DynamicRelationProperty> relations,
                           ById<bool> tablesHaveData);
  // Drafts follow the new active tables: kept where the table stays, empty for a new one, dropped otherwise.
  DDMBlocModel updateInit(Parts parts) const;

  // ---- tables ----
  // The new table becomes the selected one; the entity selection is left as it was.
  DDMBlocModel addTable(DynamicTable table, std::vector<DynamicColumnProperty> tableColumns) const;
  DDMBlocModel deleteTable(Tsid tableId) const;
  // None clears the selection; a table selects its default entity.
  DDMBlocModel selectTable(std::optional<Tsid> tableId) const;
  DDMBlocModel updateTable(DynamicTable table) const;
  DDMBlocModel selectEntity(SelectedEntity entity) const;
  DDMBlocModel withoutSelection() const;

  // ---- columns of the selected table ----
  DDMBlocModel addColumn(DynamicColumnProperty column) const;
  DDMBlocModel updateColumn(DynamicColumnProperty column) const;
  DDMBlocModel deleteColumn(Tsid columnId) const;
  std::optional<DynamicColumnProperty> getColumn(Tsid columnId) const;

  // ---- relations ----
  DDMBlocModel addOrUpdateRelation(DynamicRelationProperty relation,
                                   std::optional<DynamicRelationProperty> oldRelation = std::nullopt) const;
  DDMBlocModel deleteRelation(const DynamicRelationProperty& relation) const;

  // ---- draft, option sets, reference column types ----
  DDMBlocModel updateFakeEntity(FakeEntity draft) const;
  DDMBlocModel addOrUpdateOptions(DynamicMultipleOption option) const;
  DDMBlocModel deleteOptions(Tsid optionId) const;
  // For the selected entity; a draft whose kind holds no column type is refused with "Only columns allowed".
  DDMBlocModel linkOptions(Tsid optionId) const;
  DDMBlocModel unlinkOptions(Tsid columnId) const;
  DDMBlocModel moveColumnOptionFromFakeColumn(Tsid columnId) const;
  DDMBlocModel linkReferenceToColumn(Tsid columnId, ReferenceColumnType type) const;
  DDMBlocModel linkReference(ReferenceColumnType type) const;
  DDMBlocModel moveReferenceFromFakeColumn(Tsid columnId) const;

  // ---- derived ----
  std::optional<DynamicTable> loadedTable() const;
  const ById<DynamicColumnProperty>* columnsFromLoadedTable() const;
  const ById<DynamicRelationProperty>* relationsFromLoadedTable() const;
  std::optional<FakeEntity> fakeEntity() const;
  std::optional<DesignerEntity> selectedEntity() const;
  std::optional<Tsid> selectedColumnOptions() const;
  // Each relation once.
  std::vector<DynamicRelationProperty> allRelations() const;

  const ById<DynamicTable>& tables() const { return tables_; }
  const ById<DynamicTable>& allTables() const { return allTables_; }
  const ById<ById<DynamicColumnProperty>>& columns() const { return columns_; }
  const ById<FakeEntity>& fakeEntities() const { return fakeEntities_; }
  const ById<ById<DynamicRelationProperty>>& relations() const { return relations_; }
  const ById<DynamicMultipleOption>& options() const { return options_; }
  const ById<ById<Tsid>>& columnsOptions() const { return columnsOptions_; }
  const ById<ReferenceColumnType>& dynamicColumnReferences() const { return dynamicColumnReferences_; }
  const ById<bool>& tablesHaveData() const { return tablesHaveData_; }
  const std::vector<ReferenceColumnType>& availableReferenceColumnTypes() const { return availableReferenceColumnTypes_; }
  const std::optional<Tsid>& selectedTableId() const { return selectedTableId_; }
  const std::optional<SelectedEntity>& selectedEntityId() const { return selectedEntityId_; }

  friend bool operator==(const DDMBlocModel& a, const DDMBlocModel& b);

 private:
  // The first user column (in id order, which is creation order), else the earliest relation, else nothing.
  static std::optional<SelectedEntity> defaultEntity(const ById<DynamicColumnProperty>& columns,
                                                     const ById<DynamicRelationProperty>* relations);
  std::optional<SelectedEntity> defaultEntityOf(Tsid tableId) const;
  // The selected table, which the column, draft and link operations need.
  Tsid selected() const;

  ById<DynamicTable> tables_;
  ById<DynamicTable> allTables_;
  ById<ById<DynamicColumnProperty>> columns_;
  ById<FakeEntity> fakeEntities_;
  ById<ById<DynamicRelationProperty>> relations_;
  ById<DynamicMultipleOption> options_;
  ById<ById<Tsid>> columnsOptions_;
  ById<ReferenceColumnType> dynamicColumnReferences_;
  ById<bool> tablesHaveData_;
  std::vector<ReferenceColumnType> availableReferenceColumnTypes_;
  std::optional<Tsid> selectedTableId_;
  std::optional<SelectedEntity> selectedEntityId_;
};

}  // namespace veltra::dynamic_database_manager
