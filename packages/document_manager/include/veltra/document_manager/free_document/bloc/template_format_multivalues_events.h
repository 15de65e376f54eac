#pragma once
// The value cells of a multi-value column: one added, one for each column, grouped into one cell and laid out
// again, and all cells of one index selected.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/models/dm_data_source.h"

namespace veltra::document_manager {

struct AddIndividualMultivalueCell final : TemplateFormatEvent, LayoutChange {
  explicit AddIndividualMultivalueCell(Tsid cellId) : cellId(cellId) {}
  Tsid cellId;
  std::string name() const override { return "AddIndividualMultivalueCell"; }
};

struct AddOneMultivalueForEachColumn final : TemplateFormatEvent, LayoutChange {
  AddOneMultivalueForEachColumn(DMDataView dmDataView, std::int64_t multivalueIndex)
      : dmDataView(std::move(dmDataView)), multivalueIndex(multivalueIndex) {}
  DMDataView dmDataView;
  std::int64_t multivalueIndex;
  std::string name() const override { return "AddOneMultivalueForEachColumn"; }
};

struct GroupMultivalues final : TemplateFormatEvent, LayoutChange {
  explicit GroupMultivalues(Tsid cellId) : cellId(cellId) {}
  Tsid cellId;
  std::string name() const override { return "GroupMultivalues"; }
};

struct UngroupMultivalues final : TemplateFormatEvent, LayoutChange {
  explicit UngroupMultivalues(Tsid cellId) : cellId(cellId) {}
  Tsid cellId;
  std::string name() const override { return "UngroupMultivalues"; }
};

// One value cell of a multi-value column with its label, as it is added or removed. `value` is what an addition
// puts into the column's list at the cell's index (none: the list stays as it is).
struct MultivalueCell {
  CellElementPtr cell;
  CellElementPtr header;  // none for a cell whose label is gone
  bool headerVisible = false;
  std::optional<persistence::DynamicValue> value{};
};

struct MultivalueChange;
// A removal of value cells and what takes it back.
struct MultivalueRemoval {
  std::shared_ptr<MultivalueChange> change;
  std::shared_ptr<MultivalueChange> inverse;
};

struct SelectAllMultivaluesByIndex final : TemplateFormatEvent {
  std::string name() const override { return "SelectAllMultivaluesByIndex"; }
};

}  // namespace veltra::document_manager
