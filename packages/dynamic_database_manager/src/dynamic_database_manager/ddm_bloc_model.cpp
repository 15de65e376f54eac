#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"

#include <algorithm>
#include <stdexcept>

namespace veltra::dynamic_database_manager {

const Tsid FakeEntity::fakeId = Tsid(0);

std::string toString(EntityType type) {
  switch (type) {
    case EntityType::column: return "EntityType.column";
    case EntityType::relation: return "EntityType.relation";
    case EntityType::none: return "EntityType.none";
  }
  return "EntityType.none";
}

FakeEntity FakeEntity::copyWith(Changes changes) const {
  FakeEntity out = *this;
  if (changes.data) out.data = std::move(*changes.data);
  if (changes.name) out.name = std::move(*changes.name);
  if (changes.isUnique) out.isUnique = *changes.isUnique;
  if (changes.isNullable) out.isNullable = *changes.isNullable;
  if (changes.multiValue) out.multiValue = *changes.multiValue;
  if (changes.numberSelector) out.numberSelector = *changes.numberSelector;
  return out;
}

bool sameReferenceColumnType(const ReferenceColumnType& a, const ReferenceColumnType& b) {
  if (!a || !b) return !a && !b;
  return a->getLocatorInstanceName() == b->getLocatorInstanceName();
}

namespace {

template <class V>
std::map<Tsid, V> byId(std::vector<V> values) {
  std::map<Tsid, V> out;
  for (auto& v : values) {
    const Tsid id = v.id;
    out.insert_or_assign(id, std::move(v));
  }
  return out;
}

std::map<Tsid, std::map<Tsid, DynamicColumnProperty>> columnsByTable(std::vector<DynamicColumnProperty> columns) {
  std::map<Tsid, std::map<Tsid, DynamicColumnProperty>> out;
  for (auto& c : columns) {
    const Tsid table = c.tableId, id = c.id;
    out[table].insert_or_assign(id, std::move(c));
  }
  return out;
}

std::map<Tsid, std::map<Tsid, DynamicRelationProperty>> relationsByTable(
    const std::vector<DynamicRelationProperty>& relations) {
  std::map<Tsid, std::map<Tsid, DynamicRelationProperty>> out;
  for (const auto& r : relations) {
    out[r.sourceTableId].insert_or_assign(r.id, r);
    out[r.targetTableId].insert_or_assign(r.id, r);
  }
  return out;
}

std::map<Tsid, FakeEntity> draftsFor(const std::map<Tsid, DynamicTable>& tables,
                                     const std::map<Tsid, FakeEntity>& kept = {}) {
  std::map<Tsid, FakeEntity> out;
  for (const auto& [id, _] : tables) {
    auto found = kept.find(id);
    out[id] = found == kept.end() ? FakeEntity::empty() : found->second;
  }
  return out;
}

template <class K, class V>
const V* find(const std::map<K, V>& map, const K& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

DDMBlocModel DDMBlocModel::init(std::vector<DynamicTable> allTables, std::vector<ReferenceColumnType> availableTypes,
                                std::vector<DynamicTable> tables, std::vector<DynamicColumnProperty> columns,
                                ById<ReferenceColumnType> dynamicColumnReferences,
                                std::vector<DynamicMultipleOption> options, ById<ById<Tsid>> columnsOptions,
                                std::vector<DynamicRelationProperty> relations, ById<bool> tablesHaveData) {
  DDMBlocModel m;
  m.allTables_ = byId(std::move(allTables));
  m.tables_ = byId(std::move(tables));
  m.columns_ = columnsByTable(std::move(columns));
  m.fakeEntities_ = draftsFor(m.tables_);
  m.relations_ = relationsByTable(relations);
  m.options_ = byId(std::move(options));
  m.columnsOptions_ = std::move(columnsOptions);
  m.dynamicColumnReferences_ = std::move(dynamicColumnReferences);
  m.tablesHaveData_ = std::move(tablesHaveData);
  m.availableReferenceColumnTypes_ = std::move(availableTypes);
  return m;
}

DDMBlocModel DDMBlocModel::updateInit(Parts parts) const {
  DDMBlocModel m = *this;
  if (parts.allTables) m.allTables_ = byId(std::move(*parts.allTables));
  if (parts.tables) {
    m.tables_ = byId(std::move(*parts.tables));
    m.fakeEntities_ = draftsFor(m.tables_, fakeEntities_);
  }
  if (parts.columns) m.columns_ = columnsByTable(std::move(*parts.columns));
  if (parts.options) m.options_ = byId(std::move(*parts.options));
  if (parts.columnsOptions) m.columnsOptions_ = std::move(*parts.columnsOptions);
  if (parts.relations) m.relations_ = relationsByTable(*parts.relations);
  if (parts.tablesHaveData) m.tablesHaveData_ = std::move(*parts.tablesHaveData);
  if (parts.dynamicColumnReferences) m.dynamicColumnReferences_ = std::move(*parts.dynamicColumnReferences);
  return m;
}

Tsid DDMBlocModel::selected() const {
  if (!selectedTableId_) throw std::logic_error("No table is selected");
  return *selectedTableId_;
}

std::optional<SelectedEntity> DDMBlocModel::defaultEntity(const ById<DynamicColumnProperty>& columns,
                                                          const ById<DynamicRelationProperty>* relations) {
  for (const auto& [id, c] : columns)
    if (!c.system) return SelectedEntity{id, EntityType::column};
  if (relations && !relations->empty()) {
    const DynamicRelationProperty* earliest = nullptr;
    for (const auto& [_, r] : *relations)
      if (!earliest || r.creationDate < earliest->creationDate) earliest = &r;
    return SelectedEntity{earliest->id, EntityType::relation};
  }
  return std::nullopt;
}

std::optional<SelectedEntity> DDMBlocModel::defaultEntityOf(Tsid tableId) const {
  static const ById<DynamicColumnProperty> none;
  const auto* columns = find(columns_, tableId);
  return defaultEntity(columns ? *columns : none, find(relations_, tableId));
}

DDMBlocModel DDMBlocModel::addTable(DynamicTable table, std::vector<DynamicColumnProperty> tableColumns) const {
  DDMBlocModel m = *this;
  const Tsid id = table.id;
  m.tables_.insert_or_assign(id, table);
  m.allTables_.insert_or_assign(id, std::move(table));
  ById<DynamicColumnProperty> columns;
  for (auto& c : tableColumns) {
    const Tsid columnId = c.id;
    columns.insert_or_assign(columnId, std::move(c));
  }
  m.columns_[id] = std::move(columns);
  m.relations_[id] = {};
  m.fakeEntities_[id] = FakeEntity::empty();
  m.tablesHaveData_[id] = false;
  m.selectedTableId_ = id;
  return m;
}

DDMBlocModel DDMBlocModel::deleteTable(Tsid tableId) const {
  DDMBlocModel m = *this;
  m.tables_.erase(tableId);
  m.columns_.erase(tableId);
  m.relations_.erase(tableId);
  return m.withoutSelection();
}

DDMBlocModel DDMBlocModel::selectTable(std::optional<Tsid> tableId) const {
  if (!tableId) return withoutSelection();
  DDMBlocModel m = *this;
  m.selectedTableId_ = tableId;
  m.selectedEntityId_ = defaultEntityOf(*tableId);
  return m;
}

DDMBlocModel DDMBlocModel::updateTable(DynamicTable table) const {
  DDMBlocModel m = *this;
  m.allTables_.insert_or_assign(table.id, table);
  m.tables_.insert_or_assign(table.id, std::move(table));
  return m;
}

DDMBlocModel DDMBlocModel::selectEntity(SelectedEntity entity) const {
  DDMBlocModel m = *this;
  m.selectedEntityId_ = entity;
  return m;
}

DDMBlocModel DDMBlocModel::withoutSelection() const {
  DDMBlocModel m = *this;
  m.selectedTableId_.reset();
  m.selectedEntityId_.reset();
  return m;
}

DDMBlocModel DDMBlocModel::addColumn(DynamicColumnProperty column) const {
  DDMBlocModel m = updateColumn(column);
  m.selectedEntityId_ = SelectedEntity{column.id, EntityType::column};
  return m;
}

DDMBlocModel DDMBlocModel::updateColumn(DynamicColumnProperty column) const {
  DDMBlocModel m = *this;
  const Tsid id = column.id;
  m.columns_[selected()].insert_or_assign(id, std::move(column));
  return m;
}

DDMBlocModel DDMBlocModel::deleteColumn(Tsid columnId) const {
  DDMBlocModel m = *this;
  const Tsid table = selected();
  m.columns_[table].erase(columnId);
  m.selectedEntityId_ = m.defaultEntityOf(table);
  return m;
}

std::optional<DynamicColumnProperty> DDMBlocModel::getColumn(Tsid columnId) const {
  const auto* columns = columnsFromLoadedTable();
  if (!columns) return std::nullopt;
  if (const auto* c = find(*columns, columnId)) return *c;
  return std::nullopt;
}

DDMBlocModel DDMBlocModel::addOrUpdateRelation(DynamicRelationProperty relation,
                                               std::optional<DynamicRelationProperty> oldRelation) const {
  DDMBlocModel m = *this;
  if (oldRelation) {
    m.relations_[oldRelation->sourceTableId].erase(oldRelation->id);
    m.relations_[oldRelation->targetTableId].erase(oldRelation->id);
  }
  m.relations_[relation.sourceTableId].insert_or_assign(relation.id, relation);
  m.relations_[relation.targetTableId].insert_or_assign(relation.id, relation);
  m.selectedEntityId_ = SelectedEntity{relation.id, EntityType::relation};
  return m;
}

DDMBlocModel DDMBlocModel::deleteRelation(const DynamicRelationProperty& relation) const {
  DDMBlocModel m = *this;
  m.relations_[relation.sourceTableId].erase(relation.id);
  m.relations_[relation.targetTableId].erase(relation.id);
  m.selectedEntityId_ = m.defaultEntityOf(selected());
  return m;
}

DDMBlocModel DDMBlocModel::updateFakeEntity(FakeEntity draft) const {
  DDMBlocModel m = *this;
  const EntityType type = draft.data.type;
  m.fakeEntities_[selected()] = std::move(draft);
  m.selectedEntityId_ = SelectedEntity{FakeEntity::fakeId, type};
  return m;
}

DDMBlocModel DDMBlocModel::addOrUpdateOptions(DynamicMultipleOption option) const {
  DDMBlocModel m = *this;
  m.options_.insert_or_assign(option.id, std::move(option));
  return m;
}

DDMBlocModel DDMBlocModel::deleteOptions(Tsid optionId) const {
  DDMBlocModel m = *this;
  m.options_.erase(optionId);
  return m;
}

DDMBlocModel DDMBlocModel::linkOptions(Tsid optionId) const {
  if (!selectedEntityId_) throw std::logic_error("No entity is selected");
  if (selectedEntityId_->id == FakeEntity::fakeId) {
    auto draft = fakeEntity();
    if (!draft || !draft->data.columnType()) throw std::invalid_argument("Only columns allowed");
  }
  DDMBlocModel m = *this;
  m.columnsOptions_[selected()][selectedEntityId_->id] = optionId;
  return m;
}

DDMBlocModel DDMBlocModel::unlinkOptions(Tsid columnId) const {
  DDMBlocModel m = *this;
  auto it = m.columnsOptions_.find(selected());
  if (it != m.columnsOptions_.end()) it->second.erase(columnId);
  return m;
}

DDMBlocModel DDMBlocModel::moveColumnOptionFromFakeColumn(Tsid columnId) const {
  DDMBlocModel m = *this;
  auto& links = m.columnsOptions_[selected()];
  auto draft = links.find(FakeEntity::fakeId);
  if (draft == links.end()) throw std::logic_error("The draft has no option set to hand over");
  const Tsid option = draft->second;
  links.erase(draft);
  links[columnId] = option;
  return m;
}

DDMBlocModel DDMBlocModel::linkReferenceToColumn(Tsid columnId, ReferenceColumnType type) const {
  DDMBlocModel m = *this;
  if (type) m.dynamicColumnReferences_[columnId] = std::move(type);
  else m.dynamicColumnReferences_.erase(columnId);
  return m;
}

DDMBlocModel DDMBlocModel::linkReference(ReferenceColumnType type) const {
  if (!selectedEntityId_) throw std::logic_error("No entity is selected");
  return linkReferenceToColumn(selectedEntityId_->id, std::move(type));
}

DDMBlocModel DDMBlocModel::moveReferenceFromFakeColumn(Tsid columnId) const {
  auto draft = dynamicColumnReferences_.find(FakeEntity::fakeId);
  if (draft == dynamicColumnReferences_.end()) return *this;
  DDMBlocModel m = *this;
  auto type = draft->second;
  m.dynamicColumnReferences_.erase(FakeEntity::fakeId);
  m.dynamicColumnReferences_[columnId] = std::move(type);
  return m;
}

std::optional<DynamicTable> DDMBlocModel::loadedTable() const {
  if (!selectedTableId_) return std::nullopt;
  if (const auto* t = find(tables_, *selectedTableId_)) return *t;
  return std::nullopt;
}

const DDMBlocModel::ById<DynamicColumnProperty>* DDMBlocModel::columnsFromLoadedTable() const {
  return selectedTableId_ ? find(columns_, *selectedTableId_) : nullptr;
}

const DDMBlocModel::ById<DynamicRelationProperty>* DDMBlocModel::relationsFromLoadedTable() const {
  return selectedTableId_ ? find(relations_, *selectedTableId_) : nullptr;
}

std::optional<FakeEntity> DDMBlocModel::fakeEntity() const {
  if (!selectedTableId_) return std::nullopt;
  if (const auto* d = find(fakeEntities_, *selectedTableId_)) return *d;
  return std::nullopt;
}

std::optional<DesignerEntity> DDMBlocModel::selectedEntity() const {
  if (!selectedEntityId_) return std::nullopt;
  if (selectedEntityId_->id == FakeEntity::fakeId || selectedEntityId_->type == EntityType::none) {
    if (auto draft = fakeEntity()) return DesignerEntity(*draft);
    return std::nullopt;
  }
  if (selectedEntityId_->type == EntityType::column) {
    if (auto c = getColumn(selectedEntityId_->id)) return DesignerEntity(*c);
    return std::nullopt;
  }
  const auto* relations = relationsFromLoadedTable();
  if (!relations) return std::nullopt;
  if (const auto* r = find(*relations, selectedEntityId_->id)) return DesignerEntity(*r);
  return std::nullopt;
}

std::optional<Tsid> DDMBlocModel::selectedColumnOptions() const {
  if (!selectedTableId_ || !selectedEntityId_) return std::nullopt;
  const auto* links = find(columnsOptions_, *selectedTableId_);
  if (!links) return std::nullopt;
  if (const auto* option = find(*links, selectedEntityId_->id)) return *option;
  return std::nullopt;
}

std::vector<DynamicRelationProperty> DDMBlocModel::allRelations() const {
  std::vector<DynamicRelationProperty> out;
  std::set<Tsid> seen;
  for (const auto& [_, relations] : relations_)
    for (const auto& [id, r] : relations)
      if (seen.insert(id).second) out.push_back(r);
  return out;
}

bool operator==(const DDMBlocModel& a, const DDMBlocModel& b) {
  auto sameReferences = [](const auto& x, const auto& y) {
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(), [](const auto& p, const auto& q) {
             return p.first == q.first && sameReferenceColumnType(p.second, q.second);
           });
  };
  auto sameTypes = [](const std::vector<ReferenceColumnType>& x, const std::vector<ReferenceColumnType>& y) {
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), sameReferenceColumnType);
  };
  return a.tables_ == b.tables_ && a.allTables_ == b.allTables_ && a.columns_ == b.columns_ &&
         a.fakeEntities_ == b.fakeEntities_ && a.relations_ == b.relations_ && a.options_ == b.options_ &&
         a.columnsOptions_ == b.columnsOptions_ && sameReferences(a.dynamicColumnReferences_, b.dynamicColumnReferences_) &&
         a.tablesHaveData_ == b.tablesHaveData_ &&
         sameTypes(a.availableReferenceColumnTypes_, b.availableReferenceColumnTypes_) &&
         a.selectedTableId_ == b.selectedTableId_ && a.selectedEntityId_ == b.selectedEntityId_;
}

}  // namespace veltra::dynamic_database_manager
