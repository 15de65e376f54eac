#include "veltra/document_manager/free_document/utils/dependent_formula_locations.h"

#include <string>
#include <utility>
#include <variant>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::document_manager {

namespace {

using OwnersByCoordinate = std::map<Tsid, DependentFormulaOwner>;
using CellPtr = std::shared_ptr<const CellElement>;
using TablePtr = std::shared_ptr<const TableElement>;

void collectRules(OwnersByCoordinate& out, const std::optional<JsonObject>& metadata, Tsid elementId,
                  const TablePtr& table, const CellPtr& cell) {
  auto rules = ConditionalFormattingRuleSet::fromMetadata(metadata, elementId.toDecimal());
  if (!rules) return;
  for (const auto& rule : rules->rules)
    if (rule.formulaArtifactCoordinateId) out[*rule.formulaArtifactCoordinateId] = {cell, table, true};
}

void collectCell(OwnersByCoordinate& out, const CellPtr& cell, const TablePtr& table) {
  if (auto coordinate = formulaCoordinateOf(*cell)) out[*coordinate] = {cell, table, false};
  collectRules(out, cell->metadata, cell->id, table, cell);
}

}  // namespace

std::optional<Tsid> formulaCoordinateOf(const CellElement& cell) {
  if (!cell.dataViewDetails || !cell.dataViewDetails->dataViewCell) {
    if (!cell.reference) return std::nullopt;
    return cell.reference->destinationArtifactCoordinateId;
  }
  const auto value = effectiveValue(*cell.dataViewDetails);
  if (const auto* plain = std::get_if<persistence::DynamicValue>(&value)) {
    if (plain->is<Tsid>()) return plain->get<Tsid>();
    return std::nullopt;
  }
  if (const auto* virtualValue = std::get_if<std::shared_ptr<const persistence::data_sources::VirtualColumnResult>>(&value)) {
    if (!*virtualValue) return std::nullopt;
    const auto* result = std::get_if<persistence::data_sources::VirtualColumnValue>(&(*virtualValue)->result);
    if (result && result->value.is<Tsid>()) return result->value.get<Tsid>();
  }
  return std::nullopt;
}

std::map<Tsid, DependentFormulaOwner> formulaOwnersByCoordinate(const FormatBlocModel& model) {
  OwnersByCoordinate out;
  std::set<Tsid> visited;
  for (const auto& element : model.topLevelElements.values()) {
    if (!element.ptr || !visited.insert(element->id).second) continue;
    if (auto cell = std::dynamic_pointer_cast<const CellElement>(element.ptr)) {
      collectCell(out, cell, nullptr);
      continue;
    }
    auto table = std::dynamic_pointer_cast<const TableElement>(element.ptr);
    if (!table) continue;
    collectRules(out, table->metadata, table->id, table, nullptr);
    for (const auto* cells : {&table->headersMap, &table->cellMap}) {
      for (const auto& held : cells->values()) {
        if (!held.get()) continue;
        visited.insert(held->id);
        collectCell(out, held.get(), table);
        // The hidden copy of a cell is the newer one.
        if (const auto* hidden = model.nestedOrHiddenElements.find(held->id); hidden && hidden->get())
          collectCell(out, hidden->get(), table);
      }
    }
  }
  for (const auto& cell : model.nestedOrHiddenElements.values()) {
    if (!cell.get() || !visited.insert(cell->id).second) continue;
    collectCell(out, cell.get(), nullptr);
  }
  return out;
}

platform::async::Future<std::map<Tsid, DependentFormulaOwner>> dependentFormulaOwners(
    std::set<Tsid> formulaIds, FormatBlocModel model,
    std::shared_ptr<artifacts_references::ReferencesService> references) {
  std::map<Tsid, DependentFormulaOwner> out;
  if (formulaIds.empty()) co_return out;
  auto byCoordinate = formulaOwnersByCoordinate(model);
  if (byCoordinate.empty()) co_return out;
  std::vector<Tsid> coordinateIds;
  for (const auto& [id, owner] : byCoordinate) coordinateIds.push_back(id);
  auto coordinates = co_await references->getArtifactsCoordinatesByIds(std::move(coordinateIds));
  for (const auto& coordinate : coordinates) {
    if (!formulaIds.count(coordinate.artifactId)) continue;
    if (auto owner = byCoordinate.find(coordinate.id); owner != byCoordinate.end())
      out[coordinate.artifactId] = owner->second;
  }
  co_return out;
}

}  // namespace veltra::document_manager
