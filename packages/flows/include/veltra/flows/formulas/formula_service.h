#pragma once
// Stored formulas: each is an artifact (module "flows", type "formula") whose references to other artifacts are
// artifact references from its coordinate, with a formula-reference row beside each. The private service holds
// the operations; the public one, registered for other modules, forwards to it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/flows/formulas/formula_conversion.h"
#include "veltra/flows/formulas/formula_errors.h"
#include "veltra/flows/formulas/formula_resolution.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/persistence/database/daos/flows/formula_dao.h"
#include "veltra/persistence/database/repository/base_repository.h"

namespace veltra::persistence::data_sources {
class DataSourceService;
}

namespace veltra::flows {

inline constexpr const char* kFlowsModule = "flows";
inline constexpr const char* kFormulaArtifactType = "formula";
inline constexpr const char* kFormulaServiceName = "service-flows";
inline constexpr std::uint32_t kFormulaIconCodePoint = 0xF866;

core::IconData formulaIcon();

using persistence::ArtifactCoordinateDto;

struct FormulaReferenceDto {
  Tsid id;
  Tsid formulaId;
  Tsid artifactReferenceId;
  friend bool operator==(const FormulaReferenceDto&, const FormulaReferenceDto&) = default;
  static FormulaReferenceDto fromFormulaReference(const persistence::FormulaReference& row) {
    return FormulaReferenceDto{row.id, row.formulaId, row.artifactReferenceId};
  }
};

struct FormulaDto {
  Tsid id;
  std::string name;
  std::string formula;
  Tsid ownerId;
  core::DateTime creationDate;
  std::string status;
  ArtifactCoordinateDto artifactCoordinate;
  std::vector<FormulaReferenceDto> references;

  static FormulaDto fromFormula(const persistence::Formula& row, ArtifactCoordinateDto coordinate,
                                std::vector<FormulaReferenceDto> references);
  friend bool operator==(const FormulaDto&, const FormulaDto&) = default;

  // In the scope of the formula's own coordinate.
  Future<EvaluationOutcome> evaluate(FormulaResolutionOrchestrator& orchestrator) const;
  // Outcomes whose values differ only by missing or NaN list elements count as repeats.
  Stream<EvaluationOutcome> watchEvaluation(FormulaResolutionOrchestrator& orchestrator) const;
  Stream<std::string> watchHumanReadableFormula(FormulaResolutionOrchestrator& orchestrator,
                                                FormulaContexts contexts) const;
};

// Whether two outcomes tell the same: equal errors and values, list elements that are missing or NaN alike.
bool sameOutcome(const EvaluationOutcome& a, const EvaluationOutcome& b);

// The coordinate ids of every artifact-coordinate part of the references' paths, each once, first seen first.
std::vector<Tsid> extractDestinationTsids(const std::vector<DataReference>& references);

class FormulaRepository : public persistence::BaseRepository {
 public:
  using IdSource = std::function<Future<Tsid>()>;
  FormulaRepository(std::shared_ptr<persistence::DatabaseExecutor> executor, IdSource ids,
                    platform::locator::Locator* mainLocator);

  Future<std::optional<persistence::Formula>> getFormulaById(Tsid id);
  // Fails with "Formula not found: " and the name when no active formula has it.
  Future<std::vector<Tsid>> getFormulasIdsByName(std::string name);
  // The row with its artifact coordinate, both or neither.
  Future<persistence::Formula> createFormula(std::string formula, std::string name, Tsid ownerId);
  Future<persistence::Formula> updateFormula(Tsid id, std::optional<std::string> formula,
                                             std::optional<std::string> name);
  Future<std::vector<persistence::Formula>> getAllActiveFormulas();
  Stream<std::optional<persistence::Formula>> watchFormulaById(Tsid id);
  Future<std::vector<persistence::FormulaReference>> getFormulaReferencesByFormulaId(Tsid formulaId);
  Future<persistence::FormulaReference> createFormulaReference(Tsid artifactReferenceId, Tsid formulaId);
  Future<void> deleteFormulaReferenceById(Tsid id);
  Future<std::vector<persistence::ArtifactMetadataProperties>> getFormulasMetadataByIds(std::vector<Tsid> ids);
  // Soft delete, refused while a live artifact still references the formula.
  Future<void> deleteFormula(Tsid id);

 private:
  IdSource ids_;
};

struct FormulaText {
  std::string formula;
  Tsid id;
  std::string name;
  friend bool operator==(const FormulaText&, const FormulaText&) = default;
};

struct ClonedFormula {
  FormulaDto formula;
  Tsid oldArtifactCoordinateId;
};

// A virtual column of a data view and the formula that computes it.
struct VirtualColumnWithFormula {
  persistence::data_sources::VirtualDataSourceColumnPtr column;
  FormulaDto formula;
};

// What other modules may ask of formulas.
class FormulaService : public core::BaseServiceWithArtifacts, public core::ArtifactSubtypeResolver {
 public:
  static std::string serviceName() { return kFormulaServiceName; }

  // Storage.
  virtual Future<std::optional<FormulaDto>> createFormula(FormulaContexts contexts, std::string text) = 0;
  virtual Future<std::optional<FormulaDto>> updateFormula(Tsid coordinateId, FormulaContexts contexts,
                                                          std::string text) = 0;
  virtual Future<std::optional<FormulaDto>> renameFormula(Tsid coordinateId, std::string name) = 0;
  virtual Future<std::optional<FormulaDto>> getFormulaByArtifactCoordinateId(Tsid coordinateId) = 0;
  virtual Stream<FormulaDto> watchFormulaByCoordinateId(Tsid coordinateId) = 0;
  virtual Future<std::vector<FormulaText>> getActiveFormulaTexts() = 0;
  // The active formulas whose text holds at least one of `fragments` (matched as plain text), in the order
  // getActiveFormulaTexts gives them; none for no fragments. Searches that test each text further ask this first,
  // so that the rest of the texts never leave the file.
  virtual Future<std::vector<FormulaText>> getActiveFormulaTextsHolding(std::vector<std::string> fragments);
  virtual Future<FormulaDto> cloneFormula(Tsid coordinateId, std::map<Tsid, Tsid> idMap) = 0;
  virtual Future<std::vector<ClonedFormula>> cloneFormulas(std::vector<Tsid> coordinateIds,
                                                           std::map<Tsid, Tsid> idMap) = 0;
  virtual Future<void> updateFormulasDataReferencesIds(std::vector<Tsid> coordinateIds,
                                                       std::map<Tsid, Tsid> idMap) = 0;

  // Virtual columns of the data view with that coordinate in the named data source; the view is held only for
  // the call. The formula is named after the column; its writes and the view's share one transaction.
  virtual Future<VirtualColumnWithFormula> createVirtualColumn(std::string columnName, std::string dataSourceName,
                                                               Tsid dataViewCoordinateId, std::string formula,
                                                               Tsid tableId) = 0;
  // Renames the column (the formula keeps its name) and replaces its formula when one is given; a formula that
  // does not parse fails the call and changes nothing.
  virtual Future<void> updateVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId, std::string dataSourceName,
                                           std::string newName, std::optional<std::string> formula) = 0;
  // The column and its formula, or neither (the formula is refused while something live references it).
  virtual Future<void> deleteVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId, std::string dataSourceName) = 0;

  // Texts and evaluation in a one-off scope.
  virtual Future<std::optional<std::string>> convertToTsid(std::string text, FormulaContexts contexts) = 0;
  virtual Future<std::string> toHumanReadable(std::string text, FormulaContexts contexts) = 0;
  virtual Future<std::vector<DataReference>> extractDataReferences(std::string text) = 0;
  virtual Future<EvaluationOutcome> evaluate(std::string text, std::vector<FormulaAlias> aliases) = 0;
  virtual Future<FormulaReferenceScan> scanFormulaReferences(std::string text) = 0;
  virtual ContextualRewrite rewriteContextualReferencesSync(
      std::string text, std::function<FormulaPath(const FormulaPath&)> rewrite) = 0;
  virtual Future<void> cleanFormulaCachesByParentCoordinateId(Tsid coordinateId) = 0;

  virtual Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinateId(Tsid coordinateId) = 0;
  // The window's orchestrator, for stored formulas to evaluate themselves.
  virtual std::shared_ptr<FormulaResolutionOrchestrator> orchestrator() = 0;
};

class FormulaServicePrivate final : public FormulaService, public std::enable_shared_from_this<FormulaServicePrivate> {
 public:
  struct Dependencies {
    std::shared_ptr<FormulaRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<FormulaResolutionOrchestrator> orchestrator;
    std::function<Tsid()> currentUserId;
    // Fresh identifiers for one-off resolver scopes.
    std::function<Tsid()> scopeIds;
    TextsSource texts;
    // The window's data sources, for virtual columns.
    std::function<std::shared_ptr<persistence::data_sources::DataSourceService>()> dataSources;
    // The resolver that computes a new virtual column, and the one registered for formula columns.
    std::function<std::shared_ptr<persistence::data_sources::VirtualColumnResolver>()> newColumnResolver;
    std::function<std::shared_ptr<persistence::data_sources::VirtualColumnResolver>()> registeredColumnResolver;
  };
  explicit FormulaServicePrivate(Dependencies deps);

  std::string moduleName() const override { return kFlowsModule; }
  std::string getModuleShortName(const core::Locale& locale) const override;
  std::vector<std::string> handledArtifactTypes() const override { return {kFormulaArtifactType}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto c) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> cs) override;
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override;
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinateId(Tsid coordinateId) override;
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid coordinateId) override;

  Future<std::optional<FormulaDto>> createFormula(FormulaContexts contexts, std::string text) override;
  Future<std::optional<FormulaDto>> createNamedFormula(FormulaContexts contexts, std::string text, std::string name);
  Future<std::optional<FormulaDto>> updateFormula(Tsid coordinateId, FormulaContexts contexts,
                                                  std::string text) override;
  Future<std::optional<FormulaDto>> renameFormula(Tsid coordinateId, std::string name) override;
  Future<std::optional<FormulaDto>> getFormulaById(Tsid id);
  Future<std::optional<FormulaDto>> getFormulaByArtifactCoordinateId(Tsid coordinateId) override;
  Future<std::vector<FormulaDto>> getAllFormulasByName(std::string name);
  Stream<FormulaDto> watchFormulaByCoordinateId(Tsid coordinateId) override;
  Future<std::vector<FormulaText>> getActiveFormulaTexts() override;
  Future<std::vector<FormulaText>> getActiveFormulaTextsHolding(std::vector<std::string> fragments) override;
  Future<FormulaDto> cloneFormula(Tsid coordinateId, std::map<Tsid, Tsid> idMap) override;
  Future<std::vector<ClonedFormula>> cloneFormulas(std::vector<Tsid> coordinateIds,
                                                   std::map<Tsid, Tsid> idMap) override;
  Future<void> updateFormulasDataReferencesIds(std::vector<Tsid> coordinateIds, std::map<Tsid, Tsid> idMap) override;
  Future<std::vector<FormulaReferenceDto>> getFormulaReferencesByFormulaId(Tsid formulaId);
  // Removes the formula's references, then marks it deleted; refused while something live references it.
  Future<void> deleteFormula(Tsid coordinateId);
  // For the coordinates that are formulas with a live row.
  Future<std::map<Tsid, FormulaDto>> getArtifactsByCoordinatesIds(std::vector<Tsid> coordinateIds);

  Future<VirtualColumnWithFormula> createVirtualColumn(std::string columnName, std::string dataSourceName,
                                                       Tsid dataViewCoordinateId, std::string formula,
                                                       Tsid tableId) override;
  Future<void> updateVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId, std::string dataSourceName,
                                   std::string newName, std::optional<std::string> formula) override;
  Future<void> deleteVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId, std::string dataSourceName) override;

  Future<std::optional<std::string>> convertToTsid(std::string text, FormulaContexts contexts) override;
  Future<std::string> toHumanReadable(std::string text, FormulaContexts contexts) override;
  Future<std::vector<DataReference>> extractDataReferences(std::string text) override;
  Future<EvaluationOutcome> evaluate(std::string text, std::vector<FormulaAlias> aliases) override;
  Future<FormulaReferenceScan> scanFormulaReferences(std::string text) override;
  ContextualRewrite rewriteContextualReferencesSync(std::string text,
                                                    std::function<FormulaPath(const FormulaPath&)> rewrite) override;
  Future<void> cleanFormulaCachesByParentCoordinateId(Tsid coordinateId) override;

  std::shared_ptr<FormulaResolutionOrchestrator> orchestrator() override { return deps_.orchestrator; }
  const std::shared_ptr<FormulaRepository>& repository() const { return deps_.repository; }

 private:
  template <class R>
  Future<R> withAdhocResolver(std::function<Future<R>(std::shared_ptr<ScopedDataReferenceResolver>)> action);
  Future<void> storeReferences(persistence::Formula row, std::vector<DataReference> references);
  Future<persistence::Formula> rewriteStored(Tsid coordinateId, Tsid formulaId, std::string text,
                                             std::vector<DataReference> references);
  // The bodies of the transactions above.
  Future<persistence::Formula> createBody(std::vector<DataReference> references, std::string text, std::string name,
                                          Tsid ownerId);
  Future<std::optional<persistence::Formula>> decodeAndStore(std::shared_ptr<ScopedDataReferenceResolver> resolver,
                                                             FormulaContexts contexts, std::string text,
                                                             std::string name, Tsid ownerId);
  Future<persistence::Formula> rewriteBody(Tsid coordinateId, Tsid formulaId, std::string text,
                                           std::vector<DataReference> references);
  Future<void> deleteBody(Tsid formulaId);
  Future<persistence::Formula> createFormulaWithoutParsing(std::vector<DataReference> references, std::string text,
                                                           std::string name, Tsid ownerId);
  Future<FormulaDto> buildFormulaDto(persistence::Formula row);
  // Destination coordinate id to (artifact reference id, formula reference id), in the rows' order.
  using Destinations = std::vector<std::pair<Tsid, std::pair<Tsid, Tsid>>>;
  Future<Destinations> getExistingDestinations(Tsid formulaId);
  Future<void> reconcileReferences(Destinations existing, Tsid formulaId,
                                   std::vector<Tsid> destinations, Tsid sourceCoordinateId);
  Future<std::optional<ArtifactCoordinateDto>> formulaCoordinate(Tsid coordinateId);
  // The view with that coordinate in the named data source, without starting its change watching; fails with
  // "DataView not found: " and the coordinate.
  Future<std::shared_ptr<persistence::data_sources::DataView>> findDataView(std::string dataSourceName,
                                                                            Tsid dataViewCoordinateId);
  Future<VirtualColumnWithFormula> createColumnBody(std::shared_ptr<persistence::data_sources::DataView> view,
                                                    std::string columnName, std::string formula, Tsid tableId);
  Future<void> updateColumnBody(std::shared_ptr<persistence::data_sources::DataView> view, Tsid columnId,
                                std::string newName, std::optional<std::string> formula);
  Future<void> deleteColumnBody(std::shared_ptr<persistence::data_sources::DataView> view, Tsid columnId);

  Dependencies deps_;
};

// What other modules get: forwards every operation to the private service.
class FormulaServicePublic final : public FormulaService {
 public:
  explicit FormulaServicePublic(std::shared_ptr<FormulaServicePrivate> inner) : inner_(std::move(inner)) {}

  std::string moduleName() const override { return inner_->moduleName(); }
  std::string getModuleShortName(const core::Locale& l) const override { return inner_->getModuleShortName(l); }
  std::vector<std::string> handledArtifactTypes() const override { return inner_->handledArtifactTypes(); }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(ArtifactCoordinateDto c) override {
    return inner_->getArtifactMetadataByCoordinate(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<ArtifactCoordinateDto> c) override {
    return inner_->getArtifactMetadataByCoordinates(std::move(c));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    return inner_->getArtifactMetadataByCoordinatesIds(std::move(ids));
  }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinateId(Tsid id) override {
    return inner_->getArtifactMetadataByCoordinateId(id);
  }
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid id) override {
    return inner_->getArtifactSubtypeByArtifactCoordinateId(id);
  }
  Future<std::optional<FormulaDto>> createFormula(FormulaContexts contexts, std::string text) override {
    return inner_->createFormula(std::move(contexts), std::move(text));
  }
  Future<std::optional<FormulaDto>> updateFormula(Tsid id, FormulaContexts contexts, std::string text) override {
    return inner_->updateFormula(id, std::move(contexts), std::move(text));
  }
  Future<std::optional<FormulaDto>> renameFormula(Tsid id, std::string name) override {
    return inner_->renameFormula(id, std::move(name));
  }
  Future<std::optional<FormulaDto>> getFormulaByArtifactCoordinateId(Tsid id) override {
    return inner_->getFormulaByArtifactCoordinateId(id);
  }
  Stream<FormulaDto> watchFormulaByCoordinateId(Tsid id) override { return inner_->watchFormulaByCoordinateId(id); }
  Future<std::vector<FormulaText>> getActiveFormulaTexts() override { return inner_->getActiveFormulaTexts(); }
  Future<std::vector<FormulaText>> getActiveFormulaTextsHolding(std::vector<std::string> fragments) override {
    return inner_->getActiveFormulaTextsHolding(std::move(fragments));
  }
  Future<FormulaDto> cloneFormula(Tsid id, std::map<Tsid, Tsid> idMap) override {
    return inner_->cloneFormula(id, std::move(idMap));
  }
  Future<std::vector<ClonedFormula>> cloneFormulas(std::vector<Tsid> ids, std::map<Tsid, Tsid> idMap) override {
    return inner_->cloneFormulas(std::move(ids), std::move(idMap));
  }
  Future<void> updateFormulasDataReferencesIds(std::vector<Tsid> ids, std::map<Tsid, Tsid> idMap) override {
    return inner_->updateFormulasDataReferencesIds(std::move(ids), std::move(idMap));
  }
  Future<VirtualColumnWithFormula> createVirtualColumn(std::string columnName, std::string dataSourceName,
                                                       Tsid dataViewCoordinateId, std::string formula,
                                                       Tsid tableId) override {
    return inner_->createVirtualColumn(std::move(columnName), std::move(dataSourceName), dataViewCoordinateId,
                                       std::move(formula), tableId);
  }
  Future<void> updateVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId, std::string dataSourceName,
                                   std::string newName, std::optional<std::string> formula) override {
    return inner_->updateVirtualColumn(dataViewCoordinateId, columnId, std::move(dataSourceName), std::move(newName),
                                       std::move(formula));
  }
  Future<void> deleteVirtualColumn(Tsid dataViewCoordinateId, Tsid columnId, std::string dataSourceName) override {
    return inner_->deleteVirtualColumn(dataViewCoordinateId, columnId, std::move(dataSourceName));
  }
  Future<std::optional<std::string>> convertToTsid(std::string text, FormulaContexts contexts) override {
    return inner_->convertToTsid(std::move(text), std::move(contexts));
  }
  Future<std::string> toHumanReadable(std::string text, FormulaContexts contexts) override {
    return inner_->toHumanReadable(std::move(text), std::move(contexts));
  }
  Future<std::vector<DataReference>> extractDataReferences(std::string text) override {
    return inner_->extractDataReferences(std::move(text));
  }
  Future<EvaluationOutcome> evaluate(std::string text, std::vector<FormulaAlias> aliases) override {
    return inner_->evaluate(std::move(text), std::move(aliases));
  }
  Future<FormulaReferenceScan> scanFormulaReferences(std::string text) override {
    return inner_->scanFormulaReferences(std::move(text));
  }
  ContextualRewrite rewriteContextualReferencesSync(std::string text,
                                                    std::function<FormulaPath(const FormulaPath&)> rewrite) override {
    return inner_->rewriteContextualReferencesSync(std::move(text), std::move(rewrite));
  }
  Future<void> cleanFormulaCachesByParentCoordinateId(Tsid id) override {
    return inner_->cleanFormulaCachesByParentCoordinateId(id);
  }
  std::shared_ptr<FormulaResolutionOrchestrator> orchestrator() override { return inner_->orchestrator(); }

 private:
  std::shared_ptr<FormulaServicePrivate> inner_;
};

}  // namespace veltra::flows
