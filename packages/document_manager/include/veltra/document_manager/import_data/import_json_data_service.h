#pragma once
// GPS sessions written into a form record: for each player of the record whose number is in the file, the training
// load of the session's date (found or made) and one GPS-data row with the player's whole-session figures. The rows
// are made in the record's graph row and stored with the record's save.

#include <memory>
#include <vector>

#include "veltra/document_manager/form_document/main/form_bloc.h"
#include "veltra/document_manager/import_data/gps_import.h"
#include "veltra/persistence/data_sources/data_view.h"

namespace veltra::document_manager {

class ImportJsonDataService {
 public:
  virtual ~ImportJsonDataService() = default;
  // The file's players the record's team lacks are left out and named in the outcome.
  virtual Future<GpsImportOutcome> importDataToGraphRow(std::vector<DataSourceTablePtr> tables,
                                            std::vector<DataSourceRelation> relations,
                                            ds::DataViewGraphRowPtr graphRow, PlayerSessionsCollection sessions) = 0;
};

class ImportJsonDataServiceImpl final : public ImportJsonDataService {
 public:
  Future<GpsImportOutcome> importDataToGraphRow(std::vector<DataSourceTablePtr> tables, std::vector<DataSourceRelation> relations,
                                    ds::DataViewGraphRowPtr graphRow, PlayerSessionsCollection sessions) override;
};

// The import as the form's state container calls it: the tables of the form's path graph, in its order.
GpsSessionsImport gpsSessionsImportOf(std::shared_ptr<ImportJsonDataService> service);

}  // namespace veltra::document_manager
