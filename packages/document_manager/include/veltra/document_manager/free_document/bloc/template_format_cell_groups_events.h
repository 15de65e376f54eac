#pragma once
// Groups of cells stored and removed together, and the labels of data-row columns shown or hidden.

#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

struct ToggleVisibilityOfColumnLabel final : TemplateFormatEvent, LayoutChange {
  ToggleVisibilityOfColumnLabel(platform::tsid::Tsid headerId, bool visible) : headerId(headerId), visible(visible) {}
  platform::tsid::Tsid headerId;
  bool visible;
  std::string name() const override { return "ToggleVisibilityOfColumnLabel"; }
};

}  // namespace veltra::document_manager
