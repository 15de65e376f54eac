#include "veltra/document_manager/free_document/utils/static_cell_formula_dependents.h"

#include <cctype>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/models/formulas/path_component.h"
#include "veltra/document_manager/free_document/service/document_data_reference_resolver.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {

namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

std::set<Tsid> columnsOfView(const std::set<ColumnOfView>& columns, Tsid viewId) {
  std::set<Tsid> out;
  for (const auto& [column, view] : columns)
    if (view == viewId) out.insert(column);
  return out;
}

}  // namespace

bool namesElementId(std::string_view text, const std::set<std::string>& decimalIds) {
  if (decimalIds.empty()) return false;
  // Every "id:" is looked at, so one after "ac_" or a letter does not hide a later one.
  for (auto at = text.find("id:"); at != std::string_view::npos; at = text.find("id:", at + 1)) {
    if (at > 0 && isWordChar(text[at - 1])) continue;
    auto begin = at + 3;
    auto end = begin;
    while (end < text.size() && isDigitChar(text[end])) ++end;
    if (end > begin && decimalIds.count(std::string(text.substr(begin, end - begin)))) return true;
  }
  return false;
}

DataViewRemovalRead::DataViewRemovalRead(Tsid coordinateId, bool whole, std::set<Tsid> droppedColumns,
                                         std::set<Tsid> deletedColumns,
                                         const OrderedMap<std::vector<Tsid>>& selectedColumns)
    : coordinateId_(coordinateId),
      whole_(whole),
      droppedColumns_(std::move(droppedColumns)),
      deletedColumns_(std::move(deletedColumns)),
      token_("ac_id:" + coordinateId.toDecimal()) {
  for (Tsid table : selectedColumns.keys()) {
    const auto& columns = selectedColumns.at(table);
    std::size_t dropped = 0;
    for (Tsid column : columns) dropped += droppedColumns_.count(column);
    if (dropped > 0) tablesTouched_.insert(table);
    if (!columns.empty() && dropped == columns.size()) tablesEmptied_.insert(table);
  }
}

bool DataViewRemovalRead::isReadBy(const std::vector<core::PathComponentPtr>& path) const {
  auto at = path.begin();
  for (; at != path.end(); ++at) {
    const auto* coordinate = dynamic_cast<const core::ArtifactCoordinatePathComponent*>(at->get());
    if (coordinate && coordinate->key() == coordinateId_) break;
  }
  if (at == path.end()) return false;
  if (whole_) return true;
  const auto read = dataViewReadAfter(flows::FormulaPath(std::next(at), path.end()));
  if (read.tableId && tablesEmptied_.count(*read.tableId)) return true;
  if (read.columnId && deletedColumns_.count(*read.columnId)) return true;
  // A whole column or table still reads what is left of it; a row of it reads the shown columns.
  if (!read.readsRow) return false;
  if (!read.columnId) return read.tableId && tablesTouched_.count(*read.tableId) > 0;
  return droppedColumns_.count(*read.columnId) > 0;
}

std::vector<Tsid> dmDataViewsChangedBy(const RemovalScope& scope, const OrderedMap<DMDataView>& dmDataViews) {
  std::vector<Tsid> out;
  std::set<Tsid> seen;
  auto add = [&](Tsid id) {
    if (!dmDataViews.contains(id))
      throw std::logic_error("removalFormulaDependents: the scope names a data view it was not given");
    if (seen.insert(id).second) out.push_back(id);
  };
  for (Tsid id : scope.dmDataViewIdsToDelete) add(id);
  for (const auto& [column, view] : scope.droppedColumns) add(view);
  for (const auto& [column, view] : scope.deletedColumns) add(view);
  return out;
}

std::vector<DataViewRemovalRead> dataViewRemovalReads(const RemovalScope& scope,
                                                      const OrderedMap<DMDataView>& dmDataViews,
                                                      const std::map<Tsid, Tsid>& coordinateIdsByView) {
  std::vector<DataViewRemovalRead> out;
  for (Tsid id : dmDataViewsChangedBy(scope, dmDataViews)) {
    auto coordinate = coordinateIdsByView.find(id);
    if (coordinate == coordinateIdsByView.end()) continue;
    out.emplace_back(coordinate->second, scope.dmDataViewIdsToDelete.count(id) > 0,
                     columnsOfView(scope.droppedColumns, id), columnsOfView(scope.deletedColumns, id),
                     dmDataViews.at(id).selectedColumns);
  }
  return out;
}

platform::async::Future<std::vector<DependentFormula>> formulaDependentsAmong(
    std::vector<flows::FormulaText> formulas, std::set<std::string> removedDecimalIds,
    std::vector<DataViewRemovalRead> reads, DataReferenceExtractor extract) {
  std::vector<DependentFormula> out;
  std::set<Tsid> found;
  for (auto& formula : formulas) {
    if (found.count(formula.id)) continue;
    bool dependent = namesElementId(formula.formula, removedDecimalIds);
    if (!dependent) {
      std::vector<const DataViewRemovalRead*> candidates;
      for (const auto& read : reads)
        if (formula.formula.find(read.token()) != std::string::npos) candidates.push_back(&read);
      if (!candidates.empty()) {
        auto references = co_await extract(formula.formula);
        for (const auto& reference : references) {
          for (const auto* read : candidates) dependent = dependent || read->isReadBy(reference.path);
          if (dependent) break;
        }
      }
    }
    if (dependent) {
      found.insert(formula.id);
      out.push_back(std::move(formula));
    }
  }
  co_return out;
}

platform::async::Future<std::vector<DependentFormula>> removalFormulaDependents(
    RemovalScope scope, OrderedMap<DMDataView> dmDataViews, std::shared_ptr<flows::FormulaService> formulas,
    std::shared_ptr<artifacts_references::ReferencesService> references) {
  std::set<std::string> removedIds;
  for (Tsid id : scope.elementIds) removedIds.insert(id.toDecimal());
  const auto changed = dmDataViewsChangedBy(scope, dmDataViews);
  if (removedIds.empty() && changed.empty()) co_return std::vector<DependentFormula>{};
  if (!formulas || !references) throw GenericError();
  std::map<Tsid, Tsid> coordinates;
  if (!changed.empty()) {
    std::vector<DMDataView> views;
    for (Tsid id : changed) views.push_back(dmDataViews.at(id));
    coordinates = co_await dmDataViewCoordinateIds(std::move(views), references);
  }
  auto reads = dataViewRemovalReads(scope, dmDataViews, coordinates);
  // Only texts holding an element's "id:" or a view's token can depend on the removal: the file finds those, and
  // each is tested exactly below.
  std::vector<std::string> fragments;
  for (const auto& id : removedIds) fragments.push_back("id:" + id);
  for (const auto& read : reads) fragments.push_back(read.token());
  auto reading = formulas->getActiveFormulaTextsHolding(std::move(fragments));
  auto texts = co_await reading;
  // Named, not a temporary of the awaited call: the compiler destroys such temporaries twice in a coroutine.
  DataReferenceExtractor extract = [formulas](std::string text) {
    return formulas->extractDataReferences(std::move(text));
  };
  auto found = co_await formulaDependentsAmong(std::move(texts), std::move(removedIds), std::move(reads),
                                               std::move(extract));
  co_return found;
}

}  // namespace veltra::document_manager
