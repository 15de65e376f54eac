#include "veltra/document_manager/free_document/conditional_formatting/cf_formula_artifacts.h"

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_values.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

using platform::async::Future;

namespace {

const platform::logging::Logger& cfaLogger() {
  static const platform::logging::Logger logger("CfFormulaArtifactOperations");
  return logger;
}

}  // namespace

CfFormulaArtifactOperations::CfFormulaArtifactOperations(
    std::optional<Tsid> documentCoordinateId, std::shared_ptr<flows::FormulaService> formulaService,
    std::shared_ptr<artifacts_references::ReferencesService> references)
    : documentCoordinateId_(documentCoordinateId),
      formulaService_(std::move(formulaService)),
      references_(std::move(references)) {}

Future<std::optional<persistence::JsonObject>> CfFormulaArtifactOperations::remapAndCloneMetadata(
    std::optional<persistence::JsonObject> metadata, std::map<std::string, std::string> columnMapping,
    std::map<Tsid, Tsid> idMapping, std::string owner, bool dropCoordinateOnCloneFailure) {
  auto read = ConditionalFormattingRuleSet::fromMetadata(metadata, owner);
  if (!read) co_return metadata;
  auto set = read->remapColumnIds(columnMapping);
  std::vector<ConditionalFormattingRule> rules;
  for (const auto& rule : set.rules) {
    if (rule.type != ConditionalFormattingRuleType::formula || !rule.formulaArtifactCoordinateId) {
      rules.push_back(rule);
      continue;
    }
    std::optional<flows::FormulaDto> clone;
    std::exception_ptr cloneError;
    try {
      clone = co_await formulaService_->cloneFormula(*rule.formulaArtifactCoordinateId, idMapping);
    } catch (...) {
      cloneError = std::current_exception();
    }
    if (cloneError) {
      if (!dropCoordinateOnCloneFailure) {
        throw ErrorCreatingInstance("Could not clone the conditional-formatting formula artifact " +
                                    rule.formulaArtifactCoordinateId->toString() + " of rule " + rule.id + ": " +
                                    platform::logging::errorText(cloneError));
      }
      logCfFailure("cloneFormulaArtifact", cloneError);
      rules.push_back(rule.copyWith(std::nullopt, std::nullopt, std::optional<Tsid>()));
      continue;
    }
    auto rewrite = formulaService_->rewriteContextualReferencesSync(
        clone->formula, [&columnMapping](const flows::FormulaPath& path) -> flows::FormulaPath {
          if (!cfIsRowPath(path)) return path;
          auto it = columnMapping.find(*cfRowColName(path));
          if (it == columnMapping.end()) return path;
          return {path[0], std::make_shared<core::NamedPathComponent>(it->second)};
        });
    std::string text = clone->formula;
    if (!rewrite.success) {
      cfaLogger().warning("Could not rebase the conditional-formatting formula of rule " + rule.id +
                          "; it keeps the template's column references and will not match in the instance.");
    } else {
      text = rewrite.text;
    }
    auto cloneId = clone->artifactCoordinate.id;
    if (text != clone->formula) {
      auto stored = co_await formulaService_->updateFormula(cloneId, {}, text);
      if (!stored) {
        throw std::runtime_error("Could not store the rebased conditional-formatting formula of rule " + rule.id);
      }
    }
    co_await linkToOwningDocument(cloneId);
    rules.push_back(rule.copyWith(std::nullopt, std::optional<std::string>(text), std::optional<Tsid>(cloneId)));
  }
  set.rules = std::move(rules);
  co_return set.writeToMetadata(metadata);
}

Future<std::vector<ConditionalFormattingRule>> CfFormulaArtifactOperations::commit(
    std::vector<ConditionalFormattingRule> rules) {
  std::vector<ConditionalFormattingRule> out;
  for (auto& rule : rules) {
    if (rule.type != ConditionalFormattingRuleType::formula || !rule.formula) {
      out.push_back(std::move(rule));
      continue;
    }
    std::optional<flows::FormulaDto> stored;
    if (rule.formulaArtifactCoordinateId) {
      stored = co_await formulaService_->updateFormula(*rule.formulaArtifactCoordinateId, {}, *rule.formula);
    } else {
      stored = co_await formulaService_->createFormula({}, *rule.formula);
    }
    if (!stored) {
      throw std::runtime_error("FormulaService failed to persist the CF formula artifact (rule id: " + rule.id + ")");
    }
    auto id = stored->artifactCoordinate.id;
    co_await linkToOwningDocument(id);
    out.push_back(rule.copyWith(std::nullopt, std::nullopt, std::optional<Tsid>(id)));
  }
  co_return out;
}

Future<void> CfFormulaArtifactOperations::linkToOwningDocument(Tsid artifactId) {
  if (!documentCoordinateId_) {
    cfaLogger().warning("No document coordinate available; the conditional-formatting formula artifact " +
                        artifactId.toString() + " stays unreferenced.");
    co_return;
  }
  try {
    // The document owns the formula: it is the source, the formula the destination.
    (void)co_await references_->createReference(artifactId, *documentCoordinateId_, std::nullopt, false);
  } catch (const std::exception&) {
    cfaLogger().severe("Could not link the conditional-formatting formula artifact " + artifactId.toString() +
                           " to document " + documentCoordinateId_->toString() +
                           "; the artifact stays undiscoverable from the references graph. This did not stop the "
                           "operation in progress, which may still fail for its own reasons.",
                       platform::logging::errorText(std::current_exception()));
  }
}

}  // namespace veltra::document_manager
