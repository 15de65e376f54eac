#include "veltra/persistence/database/daos/dynamic_database/data_views_dao.h"

#include "veltra/persistence/database/daos/persistence/derived_data_view_dao.h"

namespace veltra::persistence {

namespace {

// The two kinds of saved views share their reads and their export and delete writes.
template <class Table>
Query<DataViewNameAndCreator> activeNames(const std::shared_ptr<const Table>& table) {
  return Query<DataViewNameAndCreator>{
      "SELECT name, created_by_artifact_coordinate_id FROM " + table->fromClause() + " WHERE status = 'ACTIVE'",
      {},
      {table->actualTableName()},
      [](SqlRowRef r) {
        return DataViewNameAndCreator{Tsid(r.readInt("created_by_artifact_coordinate_id")), r.readString("name")};
      }};
}

template <class Companion>
Companion exported() {
  Companion values;
  values.isExported = true;
  values.isExportedByModule = std::optional<std::string>(kExportingModule);
  return values;
}

template <class Companion>
Companion softDeleted() {
  Companion values;
  values.status = std::optional<std::string>("DELETED");
  return values;
}

// The columns both kinds write on create and update; nulls become present nulls.
template <class Companion, class Values>
void writeCommon(Companion& row, const Values& v) {
  row.name = v.name;
  row.ownerId = v.ownerId;
  row.createdByArtifactCoordinateId = v.createdByArtifactCoordinateId;
  row.filterByCreatedByArtifactCoordinateId = v.filterByCreatedByArtifactCoordinateId;
  row.readOnly = v.readOnly;
  row.isExported = v.isExported;
  row.columns = TsidsList{v.columns};
  row.filterExpression = v.filterExpression;
  row.isExportedByModule = v.isExportedByModule;
}

}  // namespace

// ---- views over the user-defined tables ----------------------------------------------------------------------

Future<std::optional<DynamicTableDataView>> DataViewsDao::getDynamicTableDataView(Tsid id) const {
  return singleOrNull(selectWhere(dynamicTableDataViews(), where("id = ?", id)));
}

Future<std::vector<DynamicTableDataView>> DataViewsDao::getExportedDataViews() const {
  return list(selectWhere(dynamicTableDataViews(), where("is_exported = 1")));
}

Future<std::vector<DataViewNameAndCreator>> DataViewsDao::getDynamicTableDataViewNamesAndCreatedByArtifactCoordinateId()
    const {
  return list(activeNames(dynamicTableDataViews()));
}

Future<DynamicTableDataView> DataViewsDao::createDynamicTableDataView(Tsid id, DynamicDataViewValues values) const {
  DynamicTableDataViewsCompanion row;
  row.id = id;
  writeCommon(row, values);
  row.relationIds = TsidsList{values.relationIds};
  // Left out when not given, so the defaults apply.
  if (!values.filterExpression) row.filterExpression = decltype(row.filterExpression)::absent();
  if (!values.isExportedByModule) row.isExportedByModule = decltype(row.isExportedByModule)::absent();
  if (values.cloneMetadata) row.cloneMetadata = values.cloneMetadata;
  return insertReturning(dynamicTableDataViews(), std::move(row));
}

Future<std::int64_t> DataViewsDao::updateDynamicDataView(Tsid id, DynamicDataViewValues values) const {
  DynamicTableDataViewsCompanion row;
  writeCommon(row, values);
  row.relationIds = TsidsList{values.relationIds};
  row.cloneMetadata = values.cloneMetadata;
  return update(dynamicTableDataViews(), std::move(row), where("id = ?", id));
}

Future<void> DataViewsDao::exportDynamicDataView(Tsid id) const {
  return updateReturning(dynamicTableDataViews(), exported<DynamicTableDataViewsCompanion>(), where("id = ?", id))
      .then([](std::vector<DynamicTableDataView>) {});
}

Future<void> DataViewsDao::softDeleteDynamicTableDataView(Tsid id) const {
  return updateReturning(dynamicTableDataViews(), softDeleted<DynamicTableDataViewsCompanion>(), where("id = ?", id))
      .then([](std::vector<DynamicTableDataView>) {});
}

// ---- derived views -------------------------------------------------------------------------------------------

Future<std::optional<DerivedDataView>> DerivedDataViewDao::getDerivedDataView(Tsid id) const {
  return singleOrNull(selectWhere(derivedDataViews(), where("id = ?", id)));
}

Future<std::vector<DerivedDataView>> DerivedDataViewDao::getExportedDataViews() const {
  return list(selectWhere(derivedDataViews(), where("is_exported = 1")));
}

Future<std::vector<DataViewNameAndCreator>> DerivedDataViewDao::getDerivedDataViewNamesAndCreatedByArtifactCoordinateId()
    const {
  return list(activeNames(derivedDataViews()));
}

Future<DerivedDataView> DerivedDataViewDao::createDerivedDataView(Tsid id, DerivedDataViewValues values) const {
  DerivedDataViewsCompanion row;
  row.id = id;
  writeCommon(row, values);
  row.baseDataViewArtifactCoordinateId = values.baseDataViewArtifactCoordinateId;
  if (!values.filterExpression) row.filterExpression = decltype(row.filterExpression)::absent();
  if (!values.isExportedByModule) row.isExportedByModule = decltype(row.isExportedByModule)::absent();
  return insertReturning(derivedDataViews(), std::move(row));
}

Future<std::int64_t> DerivedDataViewDao::updateDataView(Tsid id, DerivedDataViewValues values) const {
  DerivedDataViewsCompanion row;
  writeCommon(row, values);
  row.baseDataViewArtifactCoordinateId = values.baseDataViewArtifactCoordinateId;
  return update(derivedDataViews(), std::move(row), where("id = ?", id));
}

Future<std::int64_t> DerivedDataViewDao::exportDataViewById(Tsid id) const {
  return update(derivedDataViews(), exported<DerivedDataViewsCompanion>(), where("id = ?", id));
}

Future<std::int64_t> DerivedDataViewDao::softDeleteDataView(Tsid id) const {
  return update(derivedDataViews(), softDeleted<DerivedDataViewsCompanion>(), where("id = ?", id));
}

}  // namespace veltra::persistence
