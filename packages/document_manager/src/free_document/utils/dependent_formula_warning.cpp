#include "veltra/document_manager/free_document/utils/dependent_formula_warning.h"

#include <algorithm>
#include <utility>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/utils/dependent_formula_label.h"

namespace veltra::document_manager {

namespace {

std::string warningTrimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\n\r\f\v");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\n\r\f\v") - begin + 1);
}

}  // namespace

std::string hiddenDependentsCountLabel(std::size_t count, bool pt) {
  const auto n = std::to_string(count);
  if (pt)
    return count == 1 ? "Mais 1 fórmula num documento que não pode abrir"
                      : "Mais " + n + " fórmulas em documentos que não pode abrir";
  return count == 1 ? "1 more formula in a document you cannot open"
                    : n + " more formulas in documents you cannot open";
}

std::string dependentFormulaLabelsBody(const std::string& message, const std::vector<DependentFormulaSection>& sections) {
  std::string body = message;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::vector<std::string> labels = sections[i].labels;
    std::sort(labels.begin(), labels.end());
    std::string text;
    if (sections[i].heading) text = *sections[i].heading;
    for (const auto& label : labels) {
      if (!text.empty()) text += '\n';
      text += "• " + label;
    }
    body += "\n\n" + text;
  }
  return body;
}

DependentFormulasWarning dependentFormulasWarning(const std::vector<DependentFormula>& dependents,
                                                  const std::map<Tsid, DependentFormulaOwner>& owners,
                                                  const std::set<Tsid>& hidden,
                                                  const DocumentManagerLocalizations& texts) {
  const bool pt = texts.localeName == "pt";
  DependentFormulasWarning warning;
  warning.title = pt ? "Remover elementos" : "Remove elements";
  warning.message = pt ? "Ao remover, as seguintes fórmulas deixam de conseguir ler o que está a ser removido:"
                       : "By removing this, the following formulas will no longer be able to read it:";
  warning.cancelLabel = pt ? "Cancelar" : "Cancel";
  warning.confirmLabel = pt ? "Confirmar" : "Confirm";
  DependentFormulaSection shown;
  std::set<Tsid> counted;
  for (const auto& dependent : dependents) {
    if (hidden.count(dependent.id)) {
      counted.insert(dependent.id);
      continue;
    }
    std::string label;
    if (auto owner = owners.find(dependent.id); owner != owners.end())
      label = dependentFormulaLabel(owner->second, texts);
    else
      label = (pt ? "Expressão: " : "Expression: ") + dependent.formula;
    if (const auto name = warningTrimmed(dependent.name); !name.empty()) label = name + " — " + label;
    shown.labels.push_back(std::move(label));
  }
  warning.sections.push_back(std::move(shown));
  // A section of its own, so that sorting keeps it last.
  if (!counted.empty()) warning.sections.push_back({std::nullopt, {hiddenDependentsCountLabel(counted.size(), pt)}});
  return warning;
}

platform::async::Future<std::set<Tsid>> unreadableDependentFormulas(
    std::vector<DependentFormula> dependents, std::set<Tsid> ownedInDocument,
    std::shared_ptr<artifacts_references::ReferencesService> references,
    FreeDocumentAccess::EffectivePermissions permissions) {
  std::set<Tsid> unreadable;
  std::vector<Tsid> outside;
  for (const auto& dependent : dependents)
    if (!ownedInDocument.count(dependent.id)) outside.push_back(dependent.id);
  if (outside.empty()) co_return unreadable;
  // Without a way to ask, nothing outside the open document is shown.
  if (!references || !permissions) co_return std::set<Tsid>(outside.begin(), outside.end());
  auto lookup = references->getArtifactCoordinateIdsOfArtifacts(flows::kFlowsModule, flows::kFormulaArtifactType,
                                                                  outside);
  auto coordinates = co_await lookup;
  std::map<Tsid, std::vector<Tsid>> holders;  // formula id -> coordinates that hold it
  std::vector<Tsid> asked;
  for (Tsid formula : outside) {
    auto coordinate = coordinates.find(formula);
    if (coordinate == coordinates.end()) continue;
    auto read = references->getReferencesByArtifactCoordinateId(coordinate->second);
    auto linked = co_await read;
    auto& held = holders[formula];
    for (const auto& reference : linked)
      if (reference.destinationArtifactCoordinateId == coordinate->second)
        held.push_back(reference.sourceArtifactCoordinateId);
    if (held.empty()) held.push_back(coordinate->second);
    asked.insert(asked.end(), held.begin(), held.end());
  }
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::map<Tsid, std::set<persistence::ArtifactPermissionType>> granted;
  if (!asked.empty()) {
    auto held = permissions(asked);
    granted = co_await held;
  }
  for (Tsid formula : outside) {
    bool readable = false;
    if (auto held = holders.find(formula); held != holders.end()) {
      for (Tsid coordinate : held->second) {
        auto found = granted.find(coordinate);
        readable = readable || (found != granted.end() && allows(found->second, persistence::ArtifactPermissionType::view));
      }
    }
    if (!readable) unreadable.insert(formula);
  }
  co_return unreadable;
}

}  // namespace veltra::document_manager
