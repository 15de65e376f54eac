#pragma once
// Data rows: a whole row selected, and a cell's reference, reference name and metadata changed.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {

struct SelectAllDataRow final : TemplateFormatEvent {
  std::string name() const override { return "SelectAllDataRow"; }
};

struct UpdateCellReference final : TemplateFormatEvent {
  Tsid cellId;
  Tsid artifactCoordinateId;
  std::optional<Tsid> tableId;
  std::optional<JsonObject> metadata;
  std::string name() const override { return "UpdateCellReference"; }
};

struct UpdateCellReferenceName final : TemplateFormatEvent {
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
