#pragma once
// What a reference cell needs of the window to show or change the artifact it points at: the artifact's coordinate,
// the subtype its module gives it, the column type the module registered for it and the selection dialog. The
// window's locator holds the modules' registrations; the references come from the editor's free-document service.

#include <memory>
#include <optional>

#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/free_document/models/template_element.h"

namespace veltra::document_manager {
class TemplateFormatBloc;
}
namespace veltra::artifacts_references {
class ReferencesService;
}
namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager::working_area {

// Every lookup the editor's window can make; a lookup it cannot make answers none.
CellReferenceServices referenceServicesOf(TemplateFormatBloc& editor);
// The same over a window's references and its locator (which must outlive what the services reach): no references,
// no coordinates; no locator, no subtypes nor column types. The chooser speaks the user's language.
CellReferenceServices referenceServicesOf(std::shared_ptr<artifacts_references::ReferencesService> references,
                                          platform::locator::Locator* main, bool portuguese = false);

// The artifact a reference cell points at now: a bound cell's current value (an id, or a formula's value that is
// one), else the destination of the cell's own reference; none when it points at nothing.
std::optional<Tsid> referencedArtifactOf(const CellElement& cell);

}  // namespace veltra::document_manager::working_area
