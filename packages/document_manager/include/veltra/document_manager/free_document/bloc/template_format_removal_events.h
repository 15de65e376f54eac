#pragma once
// Removing the selected elements of the open document, with what they take along, as one history entry.

#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/free_document/models/removal_scope.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

struct RemoveSelectedElements final : TemplateFormatEvent, LayoutChange {
  explicit RemoveSelectedElements(std::vector<platform::tsid::Tsid> elementIds,
                                  std::optional<RemovalScope> checkedScope = std::nullopt)
      : elementIds(std::move(elementIds)), checkedScope(std::move(checkedScope)) {}
  // In selection order.
  std::vector<platform::tsid::Tsid> elementIds;
  // What the user confirmed against dependent formulas; a removal taking more is refused.
  std::optional<RemovalScope> checkedScope;
  std::string name() const override { return "RemoveSelectedElements"; }
};

}  // namespace veltra::document_manager
