#include "veltra/document_manager/document_setup/data_source_removal_check.h"

#include <algorithm>
#include <stdexcept>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_label.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace async = platform::async;

namespace {

constexpr std::size_t kReferenceBatch = 50;

const platform::logging::Logger& removalLogger() {
  static const platform::logging::Logger logger(kDataSourceRemovalCheckLogger);
  return logger;
}

std::string dsrTrimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\n\r\f\v") - begin + 1);
}

}  // namespace

async::Future<std::map<Tsid, Tsid>> candidateDocumentIds(
    std::set<Tsid> formulaIds, std::shared_ptr<artifacts_references::ReferencesService> references) {
  std::map<Tsid, Tsid> out;
  if (formulaIds.empty() || !references) co_return out;
  std::vector<persistence::ArtifactCoordinateIdentity> identities;
  for (Tsid id : formulaIds) identities.push_back({id, flows::kFormulaArtifactType, flows::kFlowsModule});
  auto reading = references->getArtifactCoordinates(identities);
  const auto coordinates = co_await reading;
  std::set<Tsid> coordinateIds;
  for (const auto& c : coordinates) coordinateIds.insert(c.id);
  if (coordinateIds.empty()) co_return out;
  std::set<Tsid> sources;
  for (std::size_t at = 0; at < identities.size(); at += kReferenceBatch) {
    std::vector<persistence::ArtifactCoordinateIdentity> batch(
        identities.begin() + static_cast<std::ptrdiff_t>(at),
        identities.begin() + static_cast<std::ptrdiff_t>(std::min(identities.size(), at + kReferenceBatch)));
    auto linking = references->getReferencesByArtifactsIds(batch);
    const auto linked = co_await linking;
    for (const auto& r : linked)
      if (r.type == core::ArtifactReferenceType::moduleInternalUsage && coordinateIds.count(r.destinationArtifactCoordinateId))
        sources.insert(r.sourceArtifactCoordinateId);
  }
  if (sources.empty()) co_return out;
  auto holding = references->getArtifactsCoordinatesByIds(std::vector<Tsid>(sources.begin(), sources.end()));
  const auto holders = co_await holding;
  for (const auto& c : holders)
    if (c.module == "document_manager" &&
        (c.moduleArtifactType == kFreeTemplateArtifactType || c.moduleArtifactType == kFreeInstanceArtifactType))
      out.emplace(c.artifactId, c.id);
  co_return out;
}

async::Future<std::vector<DependentFormulaDocument>> dependentFormulaDocuments(std::vector<DependentFormula> dependents,
                                                                             StillOnScreen alive,
                                                                             DataSourceRemovalServices services) {
  std::vector<DependentFormulaDocument> out;
  std::set<Tsid> ids;
  for (const auto& d : dependents) ids.insert(d.id);
  std::map<Tsid, Tsid> candidates;
  try {
    auto finding = candidateDocumentIds(ids, services.references);
    candidates = co_await finding;
  } catch (...) {
    removalLogger().warning("Could not find the documents holding the dependent formulas",
                            platform::logging::errorText(std::current_exception()));
    co_return out;
  }
  // Only documents the user may read are named.
  std::set<Tsid> readable;
  if (services.permissions && !candidates.empty()) {
    std::vector<Tsid> coordinates;
    for (const auto& [document, coordinate] : candidates) coordinates.push_back(coordinate);
    try {
      auto asking = services.permissions(coordinates);
      const auto granted = co_await asking;
      for (const auto& [document, coordinate] : candidates)
        if (auto g = granted.find(coordinate); g != granted.end() && allows(g->second, persistence::ArtifactPermissionType::view))
          readable.insert(document);
    } catch (...) {
      removalLogger().warning("Could not read the permissions of the documents holding the dependent formulas",
                              platform::logging::errorText(std::current_exception()));
    }
  }
  for (const auto& [document, coordinate] : candidates) {
    if (alive && !alive()) co_return std::vector<DependentFormulaDocument>{};
    if (!readable.count(document)) continue;
    try {
      auto loading = services.documents->getFormulaWarningModel(document);
      auto model = co_await loading;
      if (!model) continue;
      auto locating = dependentFormulaOwners(ids, *model, services.references);
      auto owners = co_await locating;
      if (owners.empty()) continue;
      DependentFormulaDocument holding;
      holding.documentId = document;
      holding.name = model->templateDocument.name.value_or("");
      holding.owners = std::move(owners);
      out.push_back(std::move(holding));
    } catch (...) {
      removalLogger().warning("Could not read where document " + document.toString() + " holds the dependent formulas",
                              platform::logging::errorText(std::current_exception()));
    }
  }
  co_return out;
}

DependentFormulasWarning dataSourceRemovalWarning(const std::vector<DependentFormula>& dependents,
                                                  std::vector<DependentFormulaDocument> documents,
                                                  const std::set<Tsid>& hidden, bool edit,
                                                  const DocumentManagerLocalizations& texts) {
  const bool pt = texts.localeName == "pt";
  DependentFormulasWarning warning;
  if (edit) {
    warning.title = pt ? "Atualizar fonte de dados" : "Update data source";
    warning.message = pt ? "Ao atualizar esta fonte de dados, as vistas de dados que utilizam tabelas removidas são "
                           "eliminadas e as seguintes fórmulas deixam de conseguir lê-las:"
                         : "Updating this data source deletes data views that use removed tables and prevents the "
                           "following formulas from reading them:";
  } else {
    warning.title = pt ? "Eliminar fonte de dados" : "Delete data source";
    warning.message = pt ? "Ao eliminar esta fonte de dados, as seguintes fórmulas deixam de conseguir ler as vistas de "
                           "dados associadas:"
                         : "Deleting this data source will prevent the following formulas from reading its associated "
                           "data views:";
  }
  warning.cancelLabel = pt ? "Cancelar" : "Cancel";
  warning.confirmLabel = pt ? "Confirmar" : "Confirm";
  std::map<Tsid, const DependentFormula*> byId;
  for (const auto& d : dependents) byId.emplace(d.id, &d);
  std::sort(documents.begin(), documents.end(), [](const auto& a, const auto& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.documentId.toLong() < b.documentId.toLong();
  });
  std::set<Tsid> placed;
  for (const auto& document : documents) {
    DependentFormulaSection section;
    section.heading = document.name;
    for (const auto& [formulaId, owner] : document.owners) {
      auto dependent = byId.find(formulaId);
      if (dependent == byId.end())
        throw std::logic_error("_showDependentFormulasWarning: document " + document.documentId.toString() + " holds " +
                               formulaId.toString() + ", which is not a dependent formula");
      std::string label = dependentFormulaLabel(owner, texts);
      if (const auto name = dsrTrimmed(dependent->second->name); !name.empty()) label = name + " — " + label;
      section.labels.push_back(std::move(label));
      placed.insert(formulaId);
    }
    warning.sections.push_back(std::move(section));
  }
  DependentFormulaSection unplaced;
  std::size_t counted = 0;
  for (const auto& d : dependents) {
    if (placed.count(d.id)) continue;
    if (hidden.count(d.id)) {
      ++counted;
      continue;
    }
    std::string label = (pt ? "Expressão: " : "Expression: ") + d.formula;
    if (const auto name = dsrTrimmed(d.name); !name.empty()) label = name + " — " + label;
    unplaced.labels.push_back(std::move(label));
  }
  if (!unplaced.labels.empty()) warning.sections.push_back(std::move(unplaced));
  if (counted) warning.sections.push_back({std::nullopt, {hiddenDependentsCountLabel(counted, pt)}});
  return warning;
}

async::Future<bool> checkDataSourceRemoval(DependentsWarning warn, Tsid dsId, Tsid templateId, StillOnScreen alive,
                                           DataSourceRemovalServices services,
                                           std::optional<std::vector<Tsid>> tablesAfterEdit) {
  if (!services.documents) throw std::logic_error("checkDataSourceRemoval: no free-document service");
  std::set<Tsid> acknowledged;
  const auto onScreen = [&alive] { return !alive || alive(); };
  while (true) {
    auto reading = services.documents->getDMDataSourceById(dsId);
    const auto record = co_await reading;
    if (!onScreen() || !record || record->documentId != templateId) co_return false;
    auto viewing = services.documents->getDMDataViewsByDMDataSourceId(dsId);
    const auto views = co_await viewing;
    if (!onScreen()) co_return false;
    RemovalScope scope;
    for (const auto& view : views.values()) {
      if (tablesAfterEdit) {
        const auto tables = view.tableIds();
        const bool kept = std::all_of(tables.begin(), tables.end(), [&](Tsid t) {
          return std::find(tablesAfterEdit->begin(), tablesAfterEdit->end(), t) != tablesAfterEdit->end();
        });
        if (kept) continue;
      }
      scope.affectedDMDataViewIds.insert(view.id);
      scope.dmDataViewIdsToDelete.insert(view.id);
    }
    auto finding = removalFormulaDependents(scope, views, services.formulas, services.references);
    const auto dependents = co_await finding;
    if (!onScreen()) co_return false;
    if (std::all_of(dependents.begin(), dependents.end(), [&](const auto& d) { return acknowledged.count(d.id) != 0; }))
      co_return true;
    auto locating = dependentFormulaDocuments(dependents, alive, services);
    const auto documents = co_await locating;
    if (!onScreen()) co_return false;
    std::set<Tsid> owned;
    for (const auto& document : documents)
      for (const auto& [formula, owner] : document.owners) owned.insert(formula);
    auto judging = unreadableDependentFormulas(dependents, owned, services.references, services.permissions);
    const auto hidden = co_await judging;
    if (!onScreen()) co_return false;
    auto asking = warn(dependents, documents, hidden);
    const bool confirmed = co_await asking;
    if (!confirmed) co_return false;
    for (const auto& d : dependents) acknowledged.insert(d.id);
  }
}

}  // namespace veltra::document_manager
