#pragma once
// The editor's own clipboard: one per window, shared by every editor opened in it, never stored. It holds the
// copied elements as values, so a copy outlives later edits of its originals and can be pasted into another
// document opened later in the same window.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/document_manager/free_document/repository/formula_artifact_claims.h"
#include "veltra/document_manager/utils/page_geometry.h"

namespace veltra::document_manager {

struct InternalTemplateClipboard {
  // As they were when copied, in the order of the selection.
  std::vector<TemplateElementPtr> copiedElements;
  // Where the pointer was at the previous paste; none after a copy.
  std::optional<Point> lastPastePosition;
  // Pastes in a row at `lastPastePosition`.
  std::int64_t pasteRepeatCount = 0;

  // Replaces the content; an empty list leaves the clipboard as it was.
  void copy(std::vector<TemplateElementPtr> elements);
  // The extra drift of a paste at `pointer`: each paste without moving the pointer goes 20 px further right and
  // down; a moved pointer starts again.
  Point nextPasteDrift(std::optional<Point> pointer);
  // What the copies still point at: references and the formulas of their rules, tables' cells included.
  FormulaArtifactClaims claims() const;
};

// The longest reference name a duplicate gets, its " (n)" suffix included.
inline constexpr std::size_t kMaxReferenceNameLength = 75;

// A free name for a copy of `name`: its base with " (n)", n one more than the number it ends in (2 when none),
// raised until the result is not taken; the base is cut so that the whole stays within the limit.
std::string uniqueDuplicateReferenceName(const std::string& name, const std::set<std::string>& taken);

}  // namespace veltra::document_manager
