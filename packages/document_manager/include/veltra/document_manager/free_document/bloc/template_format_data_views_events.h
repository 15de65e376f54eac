#pragma once
// A template's DM data views created over one of its data sources, renamed, and given other columns.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/document_manager/models/formula_virtual_column.h"
#include "veltra/document_manager/utils/page_geometry.h"
#include "veltra/persistence/data_sources/data_source_types.h"

namespace veltra::document_manager {

// Tables in the order chosen, each with its columns in order.
using SelectedColumnsByTable = std::vector<std::pair<persistence::data_sources::DataSourceTablePtr,
                                                     std::vector<persistence::data_sources::DataSourceColumnPtr>>>;
using VirtualColumnsByTable =
    std::vector<std::pair<persistence::data_sources::DataSourceTablePtr, std::vector<FormulaVirtualColumn>>>;

// A data-view change the editor does not make; its text is what the user is shown.
class DataViewRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DataViewSourceType { single, all };
enum class DataViewActionType { readOnly, readAndWrite };
enum class DataViewDisplayType { entry, list };

// A new view over `dataSource`, shown from `position` (editor coordinates) as entry cells or as a list table.
struct CreateDMDataView final : TemplateFormatEvent, LayoutChange {
  SelectedColumnsByTable selectedColumns;
  VirtualColumnsByTable virtualColumns;
  DataViewSourceType sourceType = DataViewSourceType::all;
  DataViewActionType actionType = DataViewActionType::readAndWrite;
  DMDataSource dataSource;
  DataViewDisplayType displayType = DataViewDisplayType::entry;
  Point position{};
  std::string name() const override { return "CreateDMDataView"; }
};

struct UpdateDataViewName final : TemplateFormatEvent, LayoutChange {
  UpdateDataViewName(platform::tsid::Tsid dmDataViewId, std::string newName)
      : dmDataViewId(dmDataViewId), newName(std::move(newName)) {}
  platform::tsid::Tsid dmDataViewId;
  std::string newName;
  std::string name() const override { return "UpdateDataViewName"; }
};

// The columns (plain and formula) a DM data view is to select once its elements exist. `checkedScope` is what the
// user confirmed of the columns the update drops, when the update comes from removing a cell.
struct UpdateDMDataView final : TemplateFormatEvent, LayoutChange {
  platform::tsid::Tsid dmDataViewId;
  SelectedColumnsByTable selectedColumns;
  VirtualColumnsByTable virtualColumns;
  bool selectUpdatedElements = true;
  std::optional<RemovalScope> checkedScope;
  std::string name() const override { return "UpdateDMDataView"; }
};

// What a data-view update changed, for its undo and redo.
struct DMDataViewUndoData {
  platform::tsid::Tsid dmDataViewId;
  OrderedMap<std::vector<platform::tsid::Tsid>> previousSelectedColumns;
  OrderedMap<std::vector<platform::tsid::Tsid>> newSelectedColumns;
  std::vector<TableElementPtr> removedTables;  // the view's tables the update took away, in model order
  std::vector<TableElementPtr> addedTables;    // tables made for newly selected tables, in creation order
};

}  // namespace veltra::document_manager
