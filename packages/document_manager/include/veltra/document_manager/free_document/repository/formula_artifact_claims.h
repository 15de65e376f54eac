#pragma once
// Formula artifacts that documents own but nothing in any document points at any more: counted for diagnosis,
// never deleted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "veltra/persistence/models/json_object.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::artifacts_references {
class ReferencesService;
}

namespace veltra::document_manager {

class FreeDocumentRepository;

// What a set of elements points at: the references they hold and the formulas their rules name.
struct FormulaArtifactClaims {
  std::set<platform::tsid::Tsid> claimedReferenceIds;
  std::set<platform::tsid::Tsid> claimedCoordinateIds;
  bool complete = true;  // false when some rule payload could not be read

  static FormulaArtifactClaims collect(const std::vector<std::optional<persistence::JsonObject>>& metadata,
                                       const std::vector<platform::tsid::Tsid>& referenceIds);
};

// A formula a document owns, with the document references that point at it.
struct FormulaArtifactCandidate {
  platform::tsid::Tsid formulaCoordinateId;
  std::vector<platform::tsid::Tsid> referenceIds;
};

bool claims(const FormulaArtifactClaims& claims, const FormulaArtifactCandidate& candidate);

// The formulas documents reference, but none referenced within the last minute (it may be mid-edit).
platform::async::Future<std::vector<FormulaArtifactCandidate>> documentOwnedFormulaArtifacts(
    std::shared_ptr<artifacts_references::ReferencesService> references);

struct FormulaArtifactCount {
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentRepository> repository;
  bool developmentFlavour = false;
  const platform::logging::Logger* logger = nullptr;
};

// 0 outside the development flavour, below info logging, when claims are unknown, or when an edit landed meanwhile.
platform::async::Future<std::int64_t> countUnreachableFormulaArtifacts(FormulaArtifactCount deps,
                                                                       std::function<bool()> historyIsEmpty,
                                                                       std::function<FormulaArtifactClaims()> clipboardClaims);

}  // namespace veltra::document_manager
