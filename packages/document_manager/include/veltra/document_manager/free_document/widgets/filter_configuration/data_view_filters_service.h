#pragma once
// Fetches the data view the filter dialog configures and decides which tables it offers: the document data
// source's tables (or, without one, the view's own), then their direct and indirect neighbours.

#include <memory>
#include <optional>
#include <vector>

#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

class DataViewFiltersService {
 public:
  using DataSourcePtr = persistence::data_sources::DataSourcePtr;
  using DataViewPtr = persistence::data_sources::DataViewPtr;
  using TablePtr = persistence::data_sources::DataSourceTablePtr;

  DataViewFiltersService() : logger_("DataViewFiltersService") {}
  virtual ~DataViewFiltersService() = default;

  // The source whose tables the document data source uses; its failure reaches the caller.
  virtual platform::async::Future<DataSourcePtr> dataSource() const = 0;
  virtual const std::optional<DMDataSource>& dmDataSource() const = 0;
  // The registry the AI filter menu looks sources up in.
  virtual std::shared_ptr<persistence::data_sources::DataSourceService> dataSourceService() const = 0;

  // Null when the source is missing or holds no view with the coordinate.
  platform::async::Future<DataViewPtr> getDataView(platform::tsid::Tsid dataViewCoordinateId) const;
  // Start tables in order, then neighbours in order of discovery, each once; ids the schema lacks are logged
  // and left out.
  platform::async::Future<std::vector<TablePtr>> getRelatedTables(DataViewPtr dataView) const;
  // The same over a source already at hand.
  platform::async::Future<std::vector<TablePtr>> getRelatedTables(DataSourcePtr source, DataViewPtr dataView) const;

 protected:
  const platform::logging::Logger& logger() const { return logger_; }

 private:
  platform::logging::Logger logger_;
};

// The one implementation: the floating actions make it for the selected table element.
class DocumentManagerServiceDataViewFiltersServiceAdapter final : public DataViewFiltersService {
 public:
  DocumentManagerServiceDataViewFiltersServiceAdapter(
      platform::async::Future<DataSourcePtr> dataSource, std::optional<DMDataSource> dmDataSource,
      std::shared_ptr<persistence::data_sources::DataSourceService> dataSourceService)
      : dataSource_(std::move(dataSource)),
        dmDataSource_(std::move(dmDataSource)),
        dataSourceService_(std::move(dataSourceService)) {}

  platform::async::Future<DataSourcePtr> dataSource() const override { return dataSource_; }
  const std::optional<DMDataSource>& dmDataSource() const override { return dmDataSource_; }
  std::shared_ptr<persistence::data_sources::DataSourceService> dataSourceService() const override {
    return dataSourceService_;
  }

 private:
  platform::async::Future<DataSourcePtr> dataSource_;
  std::optional<DMDataSource> dmDataSource_;
  std::shared_ptr<persistence::data_sources::DataSourceService> dataSourceService_;
};

}  // namespace veltra::document_manager
