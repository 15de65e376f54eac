#include "veltra/document_manager/free_document/repository/formula_artifact_claims.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"

namespace veltra::document_manager {

using platform::async::Future;
using platform::tsid::Tsid;

namespace {
constexpr std::chrono::seconds kRecentReference{60};
}  // namespace

FormulaArtifactClaims FormulaArtifactClaims::collect(const std::vector<std::optional<persistence::JsonObject>>& metadata,
                                                     const std::vector<Tsid>& referenceIds) {
  FormulaArtifactClaims out;
  for (const auto& m : metadata) {
    auto ids = ConditionalFormattingRuleSet::formulaArtifactCoordinateIdsIn(m);
    if (!ids) {
      out.complete = false;
      continue;
    }
    out.claimedCoordinateIds.insert(ids->begin(), ids->end());
  }
  out.claimedReferenceIds.insert(referenceIds.begin(), referenceIds.end());
  return out;
}

bool claims(const FormulaArtifactClaims& c, const FormulaArtifactCandidate& candidate) {
  if (c.claimedCoordinateIds.count(candidate.formulaCoordinateId)) return true;
  return std::any_of(candidate.referenceIds.begin(), candidate.referenceIds.end(),
                     [&](Tsid id) { return c.claimedReferenceIds.count(id) > 0; });
}

Future<std::vector<FormulaArtifactCandidate>> documentOwnedFormulaArtifacts(
    std::shared_ptr<artifacts_references::ReferencesService> references) {
  std::vector<Tsid> documents;
  for (const char* type : {"free_template", "free_instance"}) {
    auto coordinates = co_await references->getArtifactCoordinatesByModuleAndType(type, "document_manager");
    for (const auto& c : coordinates) documents.push_back(c.id);
  }
  if (documents.empty()) co_return std::vector<FormulaArtifactCandidate>{};
  auto owned = co_await references->getReferencesByArtifactCoordinateIdsAsSource(documents);
  if (owned.empty()) co_return std::vector<FormulaArtifactCandidate>{};
  const auto since = std::chrono::duration_cast<std::chrono::microseconds>(
                         (core::currentDateTime() - kRecentReference).time_since_epoch())
                         .count();
  std::set<Tsid> recent;
  for (const auto& r : owned) {
    if (r.creationDate >= since) recent.insert(r.destinationArtifactCoordinateId);
  }
  std::vector<Tsid> destinations;
  for (const auto& r : owned) {
    if (!recent.count(r.destinationArtifactCoordinateId) &&
        std::find(destinations.begin(), destinations.end(), r.destinationArtifactCoordinateId) == destinations.end()) {
      destinations.push_back(r.destinationArtifactCoordinateId);
    }
  }
  std::set<Tsid> formulas;
  if (!destinations.empty()) {
    auto coordinates = co_await references->getArtifactsCoordinatesByIds(destinations);
    for (const auto& c : coordinates) {
      if (c.module == "flows" && c.moduleArtifactType == "formula") formulas.insert(c.id);
    }
  }
  std::vector<FormulaArtifactCandidate> out;
  std::map<Tsid, std::size_t> at;
  for (const auto& r : owned) {
    const Tsid formula = r.destinationArtifactCoordinateId;
    if (recent.count(formula) || !formulas.count(formula)) continue;
    auto found = at.find(formula);
    if (found == at.end()) {
      at.emplace(formula, out.size());
      out.push_back(FormulaArtifactCandidate{formula, {r.id}});
    } else {
      out[found->second].referenceIds.push_back(r.id);
    }
  }
  co_return out;
}

Future<std::int64_t> countUnreachableFormulaArtifacts(FormulaArtifactCount deps, std::function<bool()> historyIsEmpty,
                                                      std::function<FormulaArtifactClaims()> clipboardClaims) {
  const platform::logging::Logger fallback(kFreeDocumentRepositoryLoggerName);
  const auto& log = deps.logger ? *deps.logger : fallback;
  if (!deps.developmentFlavour || !log.isLoggable(platform::logging::Level::INFO)) co_return 0;
  const FormulaArtifactClaims clipboard = clipboardClaims ? clipboardClaims() : FormulaArtifactClaims{};
  auto candidates = co_await documentOwnedFormulaArtifacts(deps.references);
  if (candidates.empty()) co_return 0;
  auto stored = co_await deps.repository->scanFormulaArtifactClaims();
  if (!stored.complete || !clipboard.complete) {
    log.warning("Skipping the formula-artifact count: a conditional-formatting payload could not be read, so the "
                "claims are unknown.");
    co_return 0;
  }
  if (historyIsEmpty && !historyIsEmpty()) {
    log.fine("Skipping the formula-artifact count: an edit landed while it was running, so a candidate may be "
             "undoable again.");
    co_return 0;
  }
  std::int64_t count = 0;
  for (const auto& c : candidates) {
    if (!claims(stored, c) && !claims(clipboard, c)) ++count;
  }
  if (count > 0) log.info("Left " + std::to_string(count) + " unreachable formula artifacts in place.");
  co_return count;
}

Future<FormulaArtifactClaims> FreeDocumentRepository::scanFormulaArtifactClaims() {
  using Rows = std::vector<persistence::ElementArtifactAndMetadata>;
  std::function<Future<Rows>(std::shared_ptr<persistence::DatabaseHandle>)> body =
      [](std::shared_ptr<persistence::DatabaseHandle> db) {
        return db->accessObject<persistence::FreeDocumentDao>()->getElementRowsWithArtifactOrMetadataKey();
      };
  return executor->select<Rows>(std::move(body)).then([](std::vector<persistence::ElementArtifactAndMetadata> rows) {
    std::vector<std::optional<persistence::JsonObject>> maps;
    std::vector<Tsid> references;
    for (const auto& row : rows) {
      maps.push_back(row.metadata.metadata);
      if (row.metadata.metadataByCellKey) {
        for (const auto& [key, m] : *row.metadata.metadataByCellKey) maps.push_back(m);
      }
      if (row.artifactReferenceId) references.push_back(*row.artifactReferenceId);
    }
    return FormulaArtifactClaims::collect(maps, references);
  });
}

}  // namespace veltra::document_manager
