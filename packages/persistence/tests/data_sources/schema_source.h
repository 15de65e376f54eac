#pragma once
// A data source that only knows a schema (tables and relations), for the queries every source shares and for
// the registry; every other operation is refused.

#include "veltra/persistence/data_sources/data_source.h"

namespace veltra::persistence::data_sources::testing {

class SchemaSource : public BaseDataSource {
 public:
  SchemaSource(std::string name = "schemaSource", std::string module = "tests") : name_(std::move(name)), module_(std::move(module)) {}

  std::vector<DataSourceTablePtr> tables;
  std::vector<DataSourceRelation> relations;
  int relationReads = 0;
  // The category every table is listed under; none: the unnamed group.
  std::optional<std::string> category;

  Stream<DataSourceEventPtr> watch() override { return events_.stream(); }
  Future<std::optional<QueryDataResult>> queryDataFromText(std::string) override { return refuse<std::optional<QueryDataResult>>(); }
  Future<std::vector<ExportedDataViewMetadata>> getExportedDataViewsMetadata() override { return refuse<std::vector<ExportedDataViewMetadata>>(); }
  Future<CategorizedTables> categorizedSchemaTables() override {
    return Future<CategorizedTables>::value(CategorizedTables{{category, tables}});
  }
  Future<std::vector<DisplayableConditionalFilterPtr>> getDisplayableFiltersForDataView(Tsid) override {
    return refuse<std::vector<DisplayableConditionalFilterPtr>>();
  }
  Future<std::vector<ConditionalFilterExpressionPtr>> createFiltersFromText(std::string, std::vector<DataSourceColumnPtr>) override {
    return refuse<std::vector<ConditionalFilterExpressionPtr>>();
  }
  Future<std::vector<DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid>) override { return refuse<std::vector<DataSourceColumnPtr>>(); }
  Future<std::vector<DataSourceTablePtr>> getMandatoryRelationships(DataSourceTablePtr) override {
    return refuse<std::vector<DataSourceTablePtr>>();
  }
  Future<std::vector<FlatDataViewColumn>> getFlatColumns(Tsid, std::optional<std::vector<Tsid>>) override {
    return refuse<std::vector<FlatDataViewColumn>>();
  }
  Future<std::vector<Tsid>> getTablesIdsReachableFrom(Tsid) override { return refuse<std::vector<Tsid>>(); }
  Future<void> softDeleteDataView(Tsid) override { return refuse<void>(); }
  std::string moduleName() const override { return module_; }
  Future<DataViewPtr> createDataView(std::vector<Tsid>, std::vector<Tsid>, Tsid, std::string, bool, bool) override {
    return refuse<DataViewPtr>();
  }
  Future<std::vector<DataSourceRelation>> schemaRelations() override {
    ++relationReads;
    return Future<std::vector<DataSourceRelation>>::value(relations);
  }
  Future<std::vector<DataSourceTablePtr>> getSchemaTables() override {
    return Future<std::vector<DataSourceTablePtr>>::value(tables);
  }
  Future<DataViewPtr> getDataViewByCoordinateId(Tsid, bool) override { return refuse<DataViewPtr>(); }
  std::string dataSourceName() const override { return name_; }

 private:
  template <class T>
  static Future<T> refuse() {
    return Future<T>::failWith(UnimplementedError("not offered by the schema-only source"));
  }
  std::string name_;
  std::string module_;
  platform::async::StreamController<DataSourceEventPtr> events_ = platform::async::StreamController<DataSourceEventPtr>::broadcast();
};

inline DataSourceColumnPtr column(std::int64_t id, std::int64_t table, std::string name, bool nullable = true,
                                  bool system = false, ColumnType type = ColumnType::text) {
  return std::make_shared<DataSourceColumn>(Tsid(id), Tsid(table), DataSourceColumnType{type, {}, std::nullopt},
                                            std::move(name), nullable, std::nullopt, system);
}

inline DataSourceTablePtr table(std::int64_t id, std::string name, std::vector<DataSourceColumnPtr> columns = {},
                                std::string status = kActiveStatus) {
  return std::make_shared<PlainDataSourceTable>(Tsid(id), std::move(name), std::move(columns), std::move(status));
}

inline DataSourceRelation relation(std::int64_t id, std::int64_t source, std::int64_t target) {
  DataSourceRelation r;
  r.id = Tsid(id);
  r.sourceTableId = Tsid(source);
  r.targetTableId = Tsid(target);
  r.sourceName = "s" + std::to_string(id);
  r.targetName = "t" + std::to_string(id);
  return r;
}

}  // namespace veltra::persistence::data_sources::testing
