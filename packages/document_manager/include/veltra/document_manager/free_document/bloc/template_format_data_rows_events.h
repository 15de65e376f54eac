#pragma once
// Data rows: duplicated over a new data view, bound to another record, selected whole, one cell removed, and a cell's reference, reference name and metadata changed.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/models/dm_data_source.h"

namespace veltra::document_manager {

// Copies the selected data row over a new data view of its own.
struct DuplicateDMDataRow final : TemplateFormatEvent, LayoutChange {
  DuplicateDMDataRow(DMDataSource dmDataSource, DMDataView dmDataView)
      : dmDataSource(std::move(dmDataSource)), dmDataView(std::move(dmDataView)) {}
  DMDataSource dmDataSource;
  DMDataView dmDataView;
  std::string name() const override { return "DuplicateDMDataRow"; }
};

// Binds the data row of the DM data view to the record with that row id.
struct UpdateDataRowWithRecord final : TemplateFormatEvent {
  UpdateDataRowWithRecord(std::string rowId, Tsid dmDataViewId) : rowId(std::move(rowId)), dmDataViewId(dmDataViewId) {}
  std::string rowId;
  Tsid dmDataViewId;
  std::string name() const override { return "UpdateDataRowWithRecord"; }
};

struct SelectAllDataRow final : TemplateFormatEvent {
  std::string name() const override { return "SelectAllDataRow"; }
};

// A value of a multi-value column goes alone; any other cell drops its column from the data view, within what the
// user confirmed (`removalScope`; without one the dependent formulas are asked about first).
struct RemoveIndividualCell final : TemplateFormatEvent, LayoutChange {
  explicit RemoveIndividualCell(Tsid cellId, std::optional<RemovalScope> removalScope = std::nullopt)
      : cellId(cellId), removalScope(std::move(removalScope)) {}
  Tsid cellId;
  std::optional<RemovalScope> removalScope;
  std::string name() const override { return "RemoveIndividualCell"; }
};

struct UpdateCellReference final : TemplateFormatEvent {
  Tsid cellId;
  Tsid artifactCoordinateId;
  std::optional<Tsid> tableId;
  std::optional<JsonObject> metadata;
  std::string name() const override { return "UpdateCellReference"; }
};

struct UpdateCellReferenceName final : TemplateFormatEvent, LayoutChange {
  UpdateCellReferenceName(Tsid cellId, std::string referenceName)
      : cellId(cellId), referenceName(std::move(referenceName)) {}
  Tsid cellId;
  std::string referenceName;
  std::string name() const override { return "UpdateCellReferenceName"; }
};

struct UpdateCellMetadata final : TemplateFormatEvent {
  Tsid cellId;
  std::optional<JsonObject> metadata;
  std::optional<Tsid> tableId;
  // Not given: left alone; given without a value: cleared.
  std::optional<std::optional<std::int64_t>> decimalPlaces;
  std::optional<ConditionalFormattingRuleSet> conditionalFormatting;
  std::string name() const override { return "UpdateCellMetadata"; }
};

}  // namespace veltra::document_manager
