#pragma once
// Which formulas of the database would lose what they read when a removal goes through: formulas naming a removed
// element ("id:" and its decimal id) and formulas reading a DM data view the removal takes or narrows ("ac_id:" and
// the decimal id of the view's coordinate, then a table, a column and maybe a row index).

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/flows/formulas/formula_value.h"
#include "veltra/platform/async/future.h"

namespace veltra::artifacts_references {
class ReferencesService;
}

namespace veltra::document_manager {

using DependentFormula = flows::FormulaText;

// Whether the text names one of the ids as "id:<digits>" where the "id" does not follow a letter, a digit or "_"
// (so "ac_id:12" and "xid:12" never name element 12).
bool namesElementId(std::string_view formulaText, const std::set<std::string>& decimalIds);

// What a removal changes in one DM data view, for matching formula paths.
class DataViewRemovalRead {
 public:
  DataViewRemovalRead(Tsid coordinateId, bool whole, std::set<Tsid> droppedColumns, std::set<Tsid> deletedColumns,
                      const OrderedMap<std::vector<Tsid>>& selectedColumns);

  Tsid coordinateId() const { return coordinateId_; }
  const std::set<Tsid>& tablesTouched() const { return tablesTouched_; }
  const std::set<Tsid>& tablesEmptied() const { return tablesEmptied_; }
  // "ac_id:" and the coordinate id: a formula without it cannot read this view.
  const std::string& token() const { return token_; }
  // Whether a data reference with this path reads what the removal changes.
  bool isReadBy(const std::vector<core::PathComponentPtr>& path) const;

 private:
  Tsid coordinateId_;
  bool whole_;
  std::set<Tsid> droppedColumns_;
  std::set<Tsid> deletedColumns_;
  std::set<Tsid> tablesTouched_;
  std::set<Tsid> tablesEmptied_;
  std::string token_;
};

// The DM data views a scope changes: deleted ones, then those losing shown columns, then those losing columns
// altogether, each once. Throws std::logic_error when one is not among `dmDataViews`.
std::vector<Tsid> dmDataViewsChangedBy(const RemovalScope& scope, const OrderedMap<DMDataView>& dmDataViews);

// One read per changed view that has a coordinate (view id -> coordinate id); views without one are left out.
std::vector<DataViewRemovalRead> dataViewRemovalReads(const RemovalScope& scope,
                                                      const OrderedMap<DMDataView>& dmDataViews,
                                                      const std::map<Tsid, Tsid>& coordinateIdsByView);

using DataReferenceExtractor = std::function<platform::async::Future<std::vector<flows::DataReference>>(std::string)>;

// The dependents among `formulas`, in their order, each once by id. Only formulas holding a read's token are
// handed to `extract`.
platform::async::Future<std::vector<DependentFormula>> formulaDependentsAmong(
    std::vector<flows::FormulaText> formulas, std::set<std::string> removedDecimalIds,
    std::vector<DataViewRemovalRead> reads, DataReferenceExtractor extract);

// The whole question for a scope over the document's DM data views. Asks nothing when the scope removes no element
// and changes no view; without the formula or references service fails with GenericError.
platform::async::Future<std::vector<DependentFormula>> removalFormulaDependents(
    RemovalScope scope, OrderedMap<DMDataView> dmDataViews, std::shared_ptr<flows::FormulaService> formulas,
    std::shared_ptr<artifacts_references::ReferencesService> references);

}  // namespace veltra::document_manager
