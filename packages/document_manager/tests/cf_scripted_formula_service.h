#pragma once
// A formula service for the evaluator's tests: evaluations run on the real formula engine (no data references),
// counted, optionally held until released or made to throw; stored formulas come from a map.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/flows/formulas/formula_conversion.h"
#include "veltra/flows/formulas/formula_evaluation.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/async/async.h"

namespace veltra::document_manager::cf_testing {

using platform::async::Future;
using platform::tsid::Tsid;

class ScriptedFormulaService final : public flows::FormulaService {
 public:
  int evaluations = 0;
  int loads = 0;
  bool throwOnEvaluate = false;
  bool hold = false;  // evaluations wait in `held` until release()
  bool record = true;  // keep every call in `calls`
  std::map<Tsid, std::string> stored;
  // The formulas renamed, with their new names, in order.
  std::vector<std::pair<Tsid, std::string>> renamed;
  // The formulas' names, as their metadata gives them; a rename changes them.
  std::map<Tsid, std::string> names;
  bool rewrites = false;  // contextual references rewritten by the real formula language
  // Formulas whose data references are stored by identifier, with their readable form.
  std::map<std::string, std::string> readable;
  // Formulas with their references by identifier (none: the formula does not convert); any other fails.
  std::map<std::string, std::optional<std::string>> identified;
  int conversions = 0;
  std::vector<std::pair<std::string, std::vector<flows::FormulaAlias>>> calls;
  // What orchestrator() gives; stored formulas evaluate through it.
  std::shared_ptr<flows::FormulaResolutionOrchestrator> evaluationOrchestrator;
  // Every watch asked for: the current formula first, then each change made through changeFormula.
  std::vector<std::pair<Tsid, platform::async::StreamController<flows::FormulaDto>>> formulaWatches;

  void changeFormula(Tsid id, std::string text) {
    stored[id] = std::move(text);
    for (const auto& [watched, controller] : formulaWatches) {
      if (watched == id) controller.add(dtoOf(id));
    }
  }
  std::size_t listenedWatches() const {
    std::size_t n = 0;
    for (const auto& w : formulaWatches) n += w.second.hasListener();
    return n;
  }

  void release() {
    auto pending = std::move(held);
    held.clear();
    for (auto& [text, aliases, promise] : pending) promise->complete(run(text, aliases));
  }

  Future<flows::EvaluationOutcome> evaluate(std::string text, std::vector<flows::FormulaAlias> aliases) override {
    ++evaluations;
    if (record) calls.emplace_back(text, aliases);
    if (throwOnEvaluate) return Future<flows::EvaluationOutcome>::failWith(std::runtime_error("engine down"));
    if (hold) {
      auto completer = std::make_shared<platform::async::Completer<flows::EvaluationOutcome>>();
      held.push_back({text, aliases, completer});
      return completer->future();
    }
    return Future<flows::EvaluationOutcome>::value(run(text, aliases));
  }
  Future<flows::FormulaReferenceScan> scanFormulaReferences(std::string text) override {
    // Enough of a scan for these tests: the two local references, "Data" for anything else.
    flows::FormulaReferenceScan scan;
    scan.parses = text.find("((") == std::string::npos;
    if (!scan.parses) return Future<flows::FormulaReferenceScan>::value(scan);
    auto named = [](std::string n) { return std::make_shared<const core::NamedPathComponent>(std::move(n)); };
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1)) {
      if (text.compare(at, 6, "$value") == 0) scan.contextualReferences.push_back({named("value")});
      if (text.compare(at, 5, "$row.") == 0) {
        auto end = text.find_first_of(" )=<>", at + 5);
        scan.contextualReferences.push_back({named("row"), named(text.substr(at + 5, end - at - 5))});
      }
    }
    if (text.find("Data") != std::string::npos) scan.dataReferences.push_back({{named("Data")}});
    if (readable.count(text)) {
      scan.dataReferences.push_back({{std::make_shared<const core::TsidPathComponent>(Tsid(4711))}});
    }
    return Future<flows::FormulaReferenceScan>::value(scan);
  }
  // Called once a stored formula has been read, before the reader has it: an edit made meanwhile elsewhere.
  std::function<void(Tsid)> afterLoad;
  Future<std::optional<flows::FormulaDto>> getFormulaByArtifactCoordinateId(Tsid id) override {
    ++loads;
    if (!stored.count(id)) return Future<std::optional<flows::FormulaDto>>::value(std::nullopt);
    auto dto = dtoOf(id);
    if (afterLoad) afterLoad(id);
    return Future<std::optional<flows::FormulaDto>>::value(std::move(dto));
  }
  flows::FormulaDto dtoOf(Tsid id) const {
    flows::ArtifactCoordinateDto coordinate(id, "flows", "formula", "/");
    coordinate.id = id;
    return flows::FormulaDto{id, "Formula", stored.at(id), Tsid(1), {}, "ACTIVE", coordinate, {}};
  }

  template <class T>
  static Future<T> unused() {
    return Future<T>::failWith(std::logic_error("not used by the evaluator"));
  }
  std::string moduleName() const override { return "flows"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Formulas"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"formula"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(flows::ArtifactCoordinateDto) override {
    return unused<std::optional<core::ArtifactMetadata>>();
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(std::vector<flows::ArtifactCoordinateDto>) override {
    return unused<core::ArtifactMetadataById>();
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return unused<core::ArtifactMetadataById>();
  }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinateId(Tsid id) override {
    auto found = names.find(id);
    if (found == names.end()) return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
    return Future<std::optional<core::ArtifactMetadata>>::value(
        core::ArtifactMetadata(id, found->second, "flows", core::IconData{}));
  }
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid) override {
    return unused<std::optional<std::string>>();
  }
  Future<std::optional<flows::FormulaDto>> createFormula(flows::FormulaContexts, std::string) override {
    return unused<std::optional<flows::FormulaDto>>();
  }
  Future<std::optional<flows::FormulaDto>> updateFormula(Tsid, flows::FormulaContexts, std::string) override {
    return unused<std::optional<flows::FormulaDto>>();
  }
  Future<std::optional<flows::FormulaDto>> renameFormula(Tsid id, std::string name) override {
    names[id] = name;
    renamed.emplace_back(id, std::move(name));
    return Future<std::optional<flows::FormulaDto>>::value(std::nullopt);
  }
  platform::async::Stream<flows::FormulaDto> watchFormulaByCoordinateId(Tsid id) override {
    platform::async::StreamController<flows::FormulaDto> controller;
    if (stored.count(id)) controller.add(dtoOf(id));
    formulaWatches.emplace_back(id, controller);
    return controller.stream();
  }
  Future<std::vector<flows::FormulaText>> getActiveFormulaTexts() override {
    if (textsFailWith) return Future<std::vector<flows::FormulaText>>::failWith(std::runtime_error(*textsFailWith));
    std::vector<flows::FormulaText> out;
    for (const auto& [id, text] : stored) out.push_back({text, id, ""});
    return Future<std::vector<flows::FormulaText>>::value(std::move(out));
  }
  // One formula copied (a copied element's rule): unused unless a test gives it.
  std::function<Future<flows::FormulaDto>(Tsid, std::map<Tsid, Tsid>)> onCloneFormula;
  Future<flows::FormulaDto> cloneFormula(Tsid id, std::map<Tsid, Tsid> map) override {
    if (onCloneFormula) return onCloneFormula(id, std::move(map));
    return unused<flows::FormulaDto>();
  }
  // Copies of documents: unused unless a test gives them.
  std::function<Future<std::vector<flows::ClonedFormula>>(std::vector<Tsid>, std::map<Tsid, Tsid>)> onCloneFormulas;
  std::function<Future<void>(std::vector<Tsid>, std::map<Tsid, Tsid>)> onUpdateFormulasDataReferencesIds;
  Future<std::vector<flows::ClonedFormula>> cloneFormulas(std::vector<Tsid> ids, std::map<Tsid, Tsid> map) override {
    if (onCloneFormulas) return onCloneFormulas(std::move(ids), std::move(map));
    return unused<std::vector<flows::ClonedFormula>>();
  }
  Future<void> updateFormulasDataReferencesIds(std::vector<Tsid> ids, std::map<Tsid, Tsid> map) override {
    if (onUpdateFormulasDataReferencesIds) return onUpdateFormulasDataReferencesIds(std::move(ids), std::move(map));
    return unused<void>();
  }
  // Virtual columns: unused unless a test gives them (name, data source, view coordinate, formula, table).
  std::function<Future<flows::VirtualColumnWithFormula>(std::string, std::string, Tsid, std::string, Tsid)>
      onCreateVirtualColumn;
  std::function<Future<void>(Tsid, Tsid, std::string, std::string, std::optional<std::string>)> onUpdateVirtualColumn;
  std::function<Future<void>(Tsid, Tsid, std::string)> onDeleteVirtualColumn;
  Future<flows::VirtualColumnWithFormula> createVirtualColumn(std::string name, std::string source, Tsid view,
                                                              std::string formula, Tsid table) override {
    if (onCreateVirtualColumn) return onCreateVirtualColumn(std::move(name), std::move(source), view, std::move(formula), table);
    return unused<flows::VirtualColumnWithFormula>();
  }
  Future<void> updateVirtualColumn(Tsid view, Tsid column, std::string source, std::string name,
                                   std::optional<std::string> formula) override {
    if (onUpdateVirtualColumn) return onUpdateVirtualColumn(view, column, std::move(source), std::move(name), std::move(formula));
    return unused<void>();
  }
  Future<void> deleteVirtualColumn(Tsid view, Tsid column, std::string source) override {
    if (onDeleteVirtualColumn) return onDeleteVirtualColumn(view, column, std::move(source));
    return unused<void>();
  }
  Future<std::optional<std::string>> convertToTsid(std::string text, flows::FormulaContexts) override {
    ++conversions;
    auto it = identified.find(text);
    if (it == identified.end()) return unused<std::optional<std::string>>();
    return Future<std::optional<std::string>>::value(it->second);
  }
  Future<std::string> toHumanReadable(std::string text, flows::FormulaContexts) override {
    auto it = readable.find(text);
    if (it == readable.end()) return unused<std::string>();
    return Future<std::string>::value(it->second);
  }
  Future<std::vector<flows::DataReference>> extractDataReferences(std::string) override {
    return unused<std::vector<flows::DataReference>>();
  }
  flows::ContextualRewrite rewriteContextualReferencesSync(
      std::string text, std::function<flows::FormulaPath(const flows::FormulaPath&)> rewrite) override {
    if (rewrites) return flows::rewriteContextualReferencesSync(text, rewrite);
    return {text, false};
  }
  Future<void> cleanFormulaCachesByParentCoordinateId(Tsid parent) override {
    cleanedCaches.push_back(parent);
    return Future<void>::value();
  }
  // When set, reading the active formulas fails with this text.
  std::optional<std::string> textsFailWith;
  // The parents whose formula caches were cleaned, in order.
  std::vector<Tsid> cleanedCaches;
  std::shared_ptr<flows::FormulaResolutionOrchestrator> orchestrator() override { return evaluationOrchestrator; }

 private:
  static flows::EvaluationOutcome run(const std::string& text, const std::vector<flows::FormulaAlias>& aliases) {
    flows::EvaluationOptions options;
    options.aliases = aliases;
    auto f = flows::evaluateFormula(text, std::move(options));
    if (!f.isCompleted()) throw std::logic_error("the scripted engine evaluates only formulas without data");
    return f.result();
  }
  struct Held {
    std::string text;
    std::vector<flows::FormulaAlias> aliases;
    std::shared_ptr<platform::async::Completer<flows::EvaluationOutcome>> promise;
  };
  std::deque<Held> held;
};

}  // namespace veltra::document_manager::cf_testing
