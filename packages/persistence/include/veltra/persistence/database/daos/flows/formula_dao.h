#pragma once
// Stored formulas and the references that tie each to the artifacts its paths name.

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/tables/flows__formula_references.h"
#include "veltra/persistence/tables/flows__formulas.h"

namespace veltra::persistence {

class FormulaDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const FormulasTable> formulas() const { return tables().formulas(); }
  std::shared_ptr<const FormulaReferencesTable> formulaReferences() const { return tables().formulaReferences(); }

  // Formulas.
  Future<std::optional<Formula>> getFormulaById(Tsid id) const;
  // The active formula, again whenever its text changes (a formula that is gone counts as no text).
  platform::async::Stream<std::optional<Formula>> watchFormulaById(Tsid id) const;
  Future<std::vector<Formula>> getAllActiveFormulas() const;
  Future<std::vector<Tsid>> getFormulaIdsByName(std::string name) const;
  Future<std::optional<ArtifactMetadataProperties>> getFormulaMetadataById(Tsid id) const;
  Future<std::vector<ArtifactMetadataProperties>> getFormulasMetadataByIds(std::vector<Tsid> ids) const;
  Future<Formula> insertFormula(std::string formula, Tsid id, std::string name, Tsid ownerId) const;
  Future<Formula> updateFormula(Tsid id, std::optional<std::string> formula, std::optional<std::string> name) const;
  // Marks the formula deleted whatever its status; fails unless exactly one row is written.
  Future<Formula> deleteFormula(Tsid id) const;

  // Formula references.
  Future<std::vector<FormulaReference>> getFormulaReferencesByFormulaId(Tsid formulaId) const;
  Future<FormulaReference> insertFormulaReference(Tsid artifactReferenceId, Tsid formulaId, Tsid id) const;
  Future<std::optional<FormulaReference>> deleteFormulaReferenceById(Tsid id) const;
};

}  // namespace veltra::persistence
