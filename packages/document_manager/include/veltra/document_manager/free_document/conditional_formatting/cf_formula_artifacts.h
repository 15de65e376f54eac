#pragma once
// Keeping the formula artifacts of formula rules in step when rules travel: a template's rules cloned for an
// instance, a pasted cell's rules given their own formulas. Each clone gets the new column ids in its row references
// and is linked from the owning document (the document the source, the formula the destination).

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/platform/async/future.h"

namespace veltra::flows {
class FormulaService;
}
namespace veltra::artifacts_references {
class ReferencesService;
}

namespace veltra::document_manager {

class CfFormulaArtifactOperations {
 public:
  CfFormulaArtifactOperations(std::optional<Tsid> documentCoordinateId,
                              std::shared_ptr<flows::FormulaService> formulaService,
                              std::shared_ptr<artifacts_references::ReferencesService> references);

  // The metadata with its rules' columns mapped and each formula rule on its own clone; the given metadata when it
  // holds no readable rule set. A failed clone fails the whole call with ErrorCreatingInstance, or with
  // dropCoordinateOnCloneFailure leaves that rule without artifact. Entries the reader kept stay as they were.
  platform::async::Future<std::optional<persistence::JsonObject>> remapAndCloneMetadata(
      std::optional<persistence::JsonObject> metadata, std::map<std::string, std::string> columnMapping,
      std::map<Tsid, Tsid> idMapping, std::string owner, bool dropCoordinateOnCloneFailure = false);
  // The rules in order, each formula rule's text stored as a formula of its own (created, or its artifact updated)
  // and linked from the document. Fails when the service stores nothing for a rule.
  platform::async::Future<std::vector<ConditionalFormattingRule>> commit(std::vector<ConditionalFormattingRule> rules);

 private:
  platform::async::Future<void> linkToOwningDocument(Tsid artifactId);

  std::optional<Tsid> documentCoordinateId_;
  std::shared_ptr<flows::FormulaService> formulaService_;
  std::shared_ptr<artifacts_references::ReferencesService> references_;
};

}  // namespace veltra::document_manager
