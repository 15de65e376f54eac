#include "veltra/persistence/database/daos/flows/formula_dao.h"

namespace veltra::persistence {

Future<std::optional<Formula>> FormulaDao::getFormulaById(Tsid id) const {
  return singleOrNull(selectWhere(formulas(), where("id = ? AND status = 'ACTIVE'", id)));
}

platform::async::Stream<std::optional<Formula>> FormulaDao::watchFormulaById(Tsid id) const {
  return watchSingleOrNull(selectWhere(formulas(), where("id = ? AND status = 'ACTIVE'", id)))
      .distinct([](const std::optional<Formula>& a, const std::optional<Formula>& b) {
        auto text = [](const std::optional<Formula>& f) { return f ? std::optional<std::string>(f->formula) : std::nullopt; };
        return text(a) == text(b);
      });
}

Future<std::vector<Formula>> FormulaDao::getAllActiveFormulas() const {
  return list(selectWhere(formulas(), where("status = 'ACTIVE'")));
}

Future<std::vector<Tsid>> FormulaDao::getFormulaIdsByName(std::string name) const {
  return list(query<Tsid>("SELECT id FROM " + formulas()->fromClause() + " WHERE name = ? AND status = 'ACTIVE'",
                          bound(std::move(name)), {formulas()->actualTableName()},
                          [](SqlRowRef r) { return Tsid(r.readInt("id")); }));
}

Future<std::optional<ArtifactMetadataProperties>> FormulaDao::getFormulaMetadataById(Tsid id) const {
  return metadataById(formulas(), id);
}

Future<std::vector<ArtifactMetadataProperties>> FormulaDao::getFormulasMetadataByIds(std::vector<Tsid> ids) const {
  if (ids.empty()) return Future<std::vector<ArtifactMetadataProperties>>::value({});
  return metadataOf(formulas(), std::move(ids));
}

Future<Formula> FormulaDao::insertFormula(std::string formula, Tsid id, std::string name, Tsid ownerId) const {
  FormulasCompanion row;
  row.id = id;
  row.formula = std::move(formula);
  row.name = std::move(name);
  row.ownerId = ownerId;
  row.creationDate = core::currentDateTime();
  return insertReturning(formulas(), std::move(row));
}

Future<Formula> FormulaDao::updateFormula(Tsid id, std::optional<std::string> formula, std::optional<std::string> name) const {
  FormulasCompanion row;
  if (formula) row.formula = *formula;
  if (name) row.name = *name;
  return updateSingle(formulas(), std::move(row), where("id = ? AND status = 'ACTIVE'", id), kSingleRowUpdateMessage);
}

Future<Formula> FormulaDao::deleteFormula(Tsid id) const {
  FormulasCompanion row;
  row.status = std::string("DELETED");
  return updateReturning(formulas(), std::move(row), where("id = ?", id)).then(onlyElement<Formula>);
}

Future<std::vector<FormulaReference>> FormulaDao::getFormulaReferencesByFormulaId(Tsid formulaId) const {
  return list(selectWhere(formulaReferences(), where("formula_id = ?", formulaId)));
}

Future<FormulaReference> FormulaDao::insertFormulaReference(Tsid artifactReferenceId, Tsid formulaId, Tsid id) const {
  return insertReturning(formulaReferences(), FormulaReferencesCompanion{id, formulaId, artifactReferenceId});
}

Future<std::optional<FormulaReference>> FormulaDao::deleteFormulaReferenceById(Tsid id) const {
  return firstOf(removeReturning(formulaReferences(), where("id = ?", id)));
}

}  // namespace veltra::persistence
