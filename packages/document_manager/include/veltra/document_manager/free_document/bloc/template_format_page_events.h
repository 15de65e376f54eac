#pragma once
// What the editor's views ask of the document's pages: which page is selected, and the orientation and structure
// of one page or of all of them.

#include "veltra/document_manager/free_document/bloc/template_format_events.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {

struct ChangeSelectedPage final : TemplateFormatEvent {
  explicit ChangeSelectedPage(int index) : pageIndex(index) {}
  int pageIndex;
  std::string name() const override { return "ChangeSelectedPage"; }
};

// No view sends it: inserting handlers grow the pages themselves.
struct EnsurePageExists final : TemplateFormatEvent, LayoutChange {
  std::string name() const override { return "EnsurePageExists"; }
};

struct ChangePageOrientation final : TemplateFormatEvent, LayoutChange {
  ChangePageOrientation(OrientationValue o, bool all) : orientation(o), applyToAllPages(all) {}
  OrientationValue orientation;
  bool applyToAllPages;
  std::string name() const override { return "ChangePageOrientation"; }
};

// `applyToAllPages` is carried but every sender sets it false: the selected page decides.
struct ChangePageStructure final : TemplateFormatEvent, LayoutChange {
  ChangePageStructure(StructureValue s, bool all) : structure(s), applyToAllPages(all) {}
  StructureValue structure;
  bool applyToAllPages;
  std::string name() const override { return "ChangePageStructure"; }
};

}  // namespace veltra::document_manager
