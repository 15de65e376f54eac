#include "veltra/persistence/views/dynamic_database/dynamic_metadata_views.h"

#include <chrono>

#include "veltra/persistence/database/converters/digested_jsonb.h"
#include "veltra/persistence/database/converters/enum_converters.h"
#include "veltra/persistence/models/dynamic_database/dynamic_multiple_option.h"
#include "veltra/platform/sql/value.h"
#include "helpers.h"

namespace veltra::persistence {

namespace {

using platform::sql::Row;

template <class T>
std::size_t hashOf(const T& v) {
  return std::hash<T>{}(v);
}

template <class T>
std::size_t hashOf(const std::optional<T>& v) {
  return v ? hashCombine(1, std::hash<T>{}(*v)) : 0;
}

// Looks columns up under the prefix, a point and the name, or under the bare name.
class Reader {
 public:
  Reader(const Row& row, std::string_view prefix) : row_(row), prefix_(prefix) {}

  std::string key(std::string_view name) const {
    return prefix_.empty() ? std::string(name) : std::string(prefix_) + "." + std::string(name);
  }
  Tsid id(std::string_view name) const { return Tsid(row_.readInt(key(name))); }
  std::optional<Tsid> optionalId(std::string_view name) const {
    auto v = row_.readNullableInt(key(name));
    return v ? std::optional<Tsid>(Tsid(*v)) : std::nullopt;
  }
  std::string text(std::string_view name) const { return row_.readString(key(name)); }
  bool flag(std::string_view name) const { return row_.readBool(key(name)); }
  std::optional<bool> optionalFlag(std::string_view name) const { return row_.readNullableBool(key(name)); }
  std::optional<std::int64_t> optionalInt(std::string_view name) const { return row_.readNullableInt(key(name)); }
  std::optional<std::string> optionalText(std::string_view name) const { return row_.readNullableString(key(name)); }
  std::optional<platform::sql::Blob> optionalBlob(std::string_view name) const {
    return row_.readNullableBlob(key(name));
  }
  core::DateTime dateTime(std::string_view name) const {
    return core::DateTime(std::chrono::microseconds(row_.readInt(key(name))));
  }
  template <class E>
  E enumValue(std::string_view name) const {
    return enumFromStored<E>(text(name));
  }

 private:
  const Row& row_;
  std::string_view prefix_;
};

}  // namespace

DynamicColumnProperty::DynamicColumnProperty(ColumnStatus columnStatus, DynamicColumnType columnType,
                                             core::DateTime creationDate, Tsid id, bool isNullable, bool isUnique,
                                             std::string name, bool system, Tsid tableId, Tsid tablePropertyId,
                                             std::optional<std::int64_t> multipleValues, std::optional<bool> transient)
    : DynamicColumn{id,         tablePropertyId, columnType,   system,    isUnique,
                    isNullable, multipleValues,  creationDate, transient, columnStatus},
      name(std::move(name)),
      tableId(tableId) {}

DynamicColumnProperty DynamicColumnProperty::fromDatabase(const Row& row, std::string_view prefix) {
  Reader r(row, prefix);
  return DynamicColumnProperty(r.enumValue<ColumnStatus>("column_status"),
                               r.enumValue<DynamicColumnType>("column_type"), r.dateTime("creation_date"), r.id("id"),
                               r.flag("is_nullable"), r.flag("is_unique"), r.text("name"), r.flag("system"),
                               r.id("table_id"), r.id("property"), r.optionalInt("multiple_values"),
                               r.optionalFlag("transient"));
}

DynamicTableProperty DynamicColumnProperty::toProperty() const {
  return DynamicTableProperty{tablePropertyId, name, tableId};
}

bool operator==(const DynamicColumnProperty& a, const DynamicColumnProperty& b) {
  return a.id == b.id && a.name == b.name && a.columnType == b.columnType && a.isNullable == b.isNullable &&
         a.isUnique == b.isUnique && a.tableId == b.tableId && a.multipleValues == b.multipleValues &&
         a.transient == b.transient;
}

std::size_t DynamicColumnProperty::hash() const {
  std::size_t h = hashOf(id);
  h = hashCombine(h, hashOf(name));
  h = hashCombine(h, static_cast<std::size_t>(columnType));
  h = hashCombine(h, isNullable);
  h = hashCombine(h, isUnique);
  h = hashCombine(h, hashOf(tableId));
  h = hashCombine(h, hashOf(multipleValues));
  h = hashCombine(h, hashOf(transient));
  return h;
}

DynamicRelationProperty::DynamicRelationProperty(DynamicRelation relation, std::string sourceName, Tsid sourceTableId,
                                                 std::string targetName, Tsid targetTableId, bool isNullable,
                                                 ColumnStatus status)
    : DynamicRelation(std::move(relation)),
      sourceName(std::move(sourceName)),
      sourceTableId(sourceTableId),
      targetName(std::move(targetName)),
      targetTableId(targetTableId),
      isNullable(isNullable),
      status(status) {}

DynamicRelationProperty DynamicRelationProperty::fromDatabase(const Row& row, std::string_view prefix) {
  Reader r(row, prefix);
  DynamicRelation relation{r.id("id"), r.id("source_property_id"), r.id("target_property_id"),
                           r.enumValue<RelationType>("relation_type"), r.dateTime("creation_date")};
  auto status = r.optionalText("status");
  return DynamicRelationProperty(std::move(relation), r.text("source_name"), r.id("source_table_id"),
                                 r.text("target_name"), r.id("target_table_id"),
                                 r.optionalFlag("is_nullable").value_or(true),
                                 status ? enumFromStored<ColumnStatus>(*status) : ColumnStatus::deleted);
}

DynamicRelationProperty DynamicRelationProperty::copyWith(const Changes& c) const {
  DynamicRelationProperty copy = *this;
  if (c.creationDate) copy.creationDate = *c.creationDate;
  if (c.id) copy.id = *c.id;
  if (c.isNullable) copy.isNullable = *c.isNullable;
  if (c.relationType) copy.relationType = *c.relationType;
  if (c.sourceName) copy.sourceName = *c.sourceName;
  if (c.sourcePropertyId) copy.sourcePropertyId = *c.sourcePropertyId;
  if (c.sourceTableId) copy.sourceTableId = *c.sourceTableId;
  if (c.targetName) copy.targetName = *c.targetName;
  if (c.targetPropertyId) copy.targetPropertyId = *c.targetPropertyId;
  if (c.targetTableId) copy.targetTableId = *c.targetTableId;
  return copy;
}

std::pair<DynamicTableProperty, DynamicTableProperty> DynamicRelationProperty::toProperties() const {
  return {DynamicTableProperty{sourcePropertyId, sourceName, sourceTableId},
          DynamicTableProperty{targetPropertyId, targetName, targetTableId}};
}

bool operator==(const DynamicRelationProperty& a, const DynamicRelationProperty& b) {
  return a.id == b.id && a.sourceTableId == b.sourceTableId && a.sourceName == b.sourceName &&
         a.relationType == b.relationType && a.targetName == b.targetName && a.targetTableId == b.targetTableId &&
         a.isNullable == b.isNullable && a.status == b.status;
}

std::size_t DynamicRelationProperty::hash() const {
  std::size_t h = hashOf(id);
  h = hashCombine(h, hashOf(sourceTableId));
  h = hashCombine(h, hashOf(sourceName));
  h = hashCombine(h, static_cast<std::size_t>(relationType));
  h = hashCombine(h, hashOf(targetName));
  h = hashCombine(h, hashOf(targetTableId));
  h = hashCombine(h, isNullable);
  h = hashCombine(h, static_cast<std::size_t>(status));
  return h;
}

DynamicColumnMultipleOption DynamicColumnMultipleOption::fromDatabase(const Row& row, std::string_view prefix) {
  Reader r(row, prefix);
  DynamicColumnMultipleOption out;
  out.optionsId = r.id("options_id");
  r.optionalText("options_name");
  out.sourceColumnId = r.optionalId("source_column_id");
  out.sourceMultipleOptionsReferenceId = r.optionalId("source_multiple_options_reference_id");
  out.sourceTableId = r.optionalId("source_table_id");
  if (auto blob = r.optionalBlob("options_list")) {
    out.optionsList = listingOptionsBinaryConverter().fromSql(platform::sql::SqlValue(*blob));
  }
  out.targetColumnId = r.optionalId("target_column_id");
  out.targetTableId = r.optionalId("target_table_id");
  if (auto type = r.optionalText("column_type")) out.columnType = enumFromStored<DynamicColumnType>(*type);
  return out;
}

namespace {
std::optional<Tsid> asTsid(const std::optional<std::int64_t>& v) {
  return v ? std::optional<Tsid>(Tsid(*v)) : std::nullopt;
}
}  // namespace

std::optional<Tsid> sourceColumnTsid(const DynamicColumnsWithForeignKey& row) { return asTsid(row.sourceColumnId); }
std::optional<Tsid> sourceTableTsid(const DynamicColumnsWithForeignKey& row) { return asTsid(row.sourceTableId); }
std::optional<Tsid> targetTableTsid(const DynamicColumnsWithForeignKey& row) { return asTsid(row.targetTableId); }

}  // namespace veltra::persistence
