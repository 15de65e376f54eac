#pragma once
// Formulas serving other modules: values of virtual columns of data views, filter values computed by a formula,
// references to formulas inside other formulas ("Formula.<name>"), and the package's registration.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/formulas/resolver_artifact_cache.h"
#include "veltra/flows/formulas/formula_bloc.h"
#include "veltra/flows/formulas/formula_service.h"
#include "veltra/persistence/data_sources/filters/dynamic_filter_resolver.h"
#include "veltra/persistence/data_sources/virtual_columns.h"

namespace veltra::flows {

inline constexpr const char* kFormulaFilterResolverName = "formula_filter_resolver";
inline constexpr const char* kFormulaColumnTypeName = "flows__formula_formula";

namespace ds = persistence::data_sources;

// One error with the first error's message, else one value per element of a list result, else one value.
std::vector<ds::VirtualColumnResult> toVirtualColumnResults(const EvaluationOutcome& outcome);
persistence::DynamicValue toDynamicValue(const FormulaValue& value);

class FormulaVirtualColumnResolver final : public ds::VirtualColumnResolver {
 public:
  explicit FormulaVirtualColumnResolver(std::shared_ptr<FormulaService> service) : service_(std::move(service)) {}
  Future<std::vector<ds::VirtualColumnResult>> resolve(Tsid formulaArtifactCoordinateId) override;
  Stream<std::vector<ds::VirtualColumnResult>> watch(Tsid formulaArtifactCoordinateId) override;
  Future<Tsid> clone(Tsid formulaArtifactCoordinateId, std::map<Tsid, Tsid> idMap) override;

 private:
  std::shared_ptr<FormulaService> service_;
};

// The stored part of a formula filter value.
struct FormulaDynamicFilterMetadata {
  std::string formula;
  std::optional<Tsid> artifactCoordinateId;

  // The metadata's own identifier wins over the one in its map; no "formula" key reads as the empty formula.
  static FormulaDynamicFilterMetadata fromResolverMetadata(const ds::DynamicFilterResolverMetadata& metadata);
  ds::DynamicFilterResolverMetadata toResolverMetadata(bool isValid) const;
  persistence::Json toJson() const;
  friend bool operator==(const FormulaDynamicFilterMetadata&, const FormulaDynamicFilterMetadata&) = default;
};

// The outcome as a filter value of the expected type: dates and numbers adapted to the column, errors as results.
ds::DynamicFilterResolverResult toFilterResult(const EvaluationOutcome& outcome, persistence::ValueType expected,
                                               const FlowsLocalizations& texts);

class FormulaDynamicFilterResolver final : public ds::DynamicFilterResolver {
 public:
  // What the formula editors of filter values need; without it the resolver offers no editor.
  using EditorServices = std::function<FormulaBloc::Services()>;
  FormulaDynamicFilterResolver(std::shared_ptr<FormulaServicePrivate> service, TextsSource texts,
                               EditorServices editorServices = nullptr);

  Future<ds::DynamicFilterResolverResult> resolve(std::optional<Tsid> artifactCoordinateId,
                                                  persistence::ValueType expected) override;
  Stream<ds::DynamicFilterResolverResult> watch(std::optional<Tsid> artifactCoordinateId,
                                                persistence::ValueType expected) override;
  Future<void> delete_(std::optional<Tsid> artifactCoordinateId) override;
  Future<std::optional<Tsid>> clone(std::optional<Tsid> artifactCoordinateId, ds::TsidMap idMap) override;
  Future<Tsid> commitArtifactByResolverMetadata(ds::DynamicFilterResolverMetadata metadata) override;
  std::string localizedName(const core::Locale& locale) const override;
  // A FormulaFilterEditor seeded with the metadata's formula and coordinate.
  Gtk::Widget* editor(ds::FormulaContexts formulaContexts, std::optional<ds::DynamicFilterResolverMetadata> metadata,
                      EditorChanged onChanged) override;

 private:
  std::shared_ptr<FormulaServicePrivate> service_;
  TextsSource texts_;
  EditorServices editorServices_;
};

// Paths "Formula.<name>" (stored "Formula.ac_id:<coordinate>") to the formulas that a scope lists.
class FormulaDataReferencePathResolver final : public DataReferencePathResolver,
                                               public std::enable_shared_from_this<FormulaDataReferencePathResolver> {
 public:
  FormulaDataReferencePathResolver(std::shared_ptr<FormulaServicePrivate> service, std::vector<Tsid> scope,
                                   TextsSource texts);

  Future<AutocompleteOptions> supportedInitialPaths() override;
  Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath path, FormulaContexts contexts,
                                                       std::shared_ptr<PathOverrides> overrides,
                                                       bool useContext = false) override;
  Future<std::optional<std::string>> validatePath(FormulaPath path, bool editing = false) override;
  Future<FormulaPath> resolveToTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                        std::shared_ptr<PathOverrides> overrides) override;
  Future<FormulaPath> resolveFromTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                          std::shared_ptr<PathOverrides> overrides) override;
  Future<FormulaValue> getValueForPath(FormulaPath path) override;
  Future<FormulaValue> resolveAggregate(FormulaPath path) override;
  Future<bool> supportsAggregate(FormulaPath path) override;
  Stream<PathResolverEventPtr> watchPathComponent(FormulaPath path) override;
  Future<FormulaPath> replaceTsidPathComponents(FormulaPath path, std::map<Tsid, Tsid> ids) override;
  Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(FormulaPath path) override;
  std::shared_ptr<const core::NamedPathComponent> getLocalizedFormOfPrefix(const core::Locale& locale) override;
  std::vector<std::shared_ptr<const core::NamedPathComponent>> allSupportedLocalizedFormsOfPrefix() override;
  std::string referenceName(const core::Locale& locale) override;
  Future<void> close() override;

 private:
  Future<std::optional<FormulaDto>> cached(Tsid coordinateId);
  Future<FormulaDto> formulaOf(FormulaPath path);

  std::shared_ptr<FormulaServicePrivate> service_;
  std::vector<Tsid> scope_;
  TextsSource texts_;
  core::ResolverArtifactCache<FormulaDto> cache_;
};

// How another module offers the formulas it holds inside its own formulas: a resolver of the paths below its
// "Formula" prefix (the prefix taken off), over the formulas whose coordinates the scope lists. One per window, in
// the main locator.
struct FormulaPathResolverFactory {
  std::function<std::shared_ptr<DataReferencePathResolver>(std::vector<Tsid> scopeFormulaCoordinateIds)> create;
};

// The formula package in a window: its own locator (returned) for the repository, the private service and the
// orchestrator; in the main locator the public service ("service-flows", also the subtype resolver), the
// virtual-column resolver, the filter resolver and the formula path resolvers' factory. Needs the window's references service and current user.
std::shared_ptr<platform::locator::Locator> registerServices(platform::locator::Locator& mainLocator);
// The package's registration in a window: its texts (a core::Localization named "FlowsLocalizations") in the main
// locator, then registerServices, whose answer it gives.
std::shared_ptr<platform::locator::Locator> registerPackage(platform::locator::Locator& mainLocator);
// What a formula view of another module needs, from the module's own locator (the one registerServices answers);
// the preferred edit mode in the user's preferences unless other preferences are given.
FormulaBloc::Services formulaViewServices(platform::locator::Locator& flows,
                                          std::shared_ptr<FormulaPreferencesManager> preferences = nullptr);
// The package's own locator, made on first use and kept in the main locator.
std::shared_ptr<platform::locator::Locator> flowsLocator(platform::locator::Locator& mainLocator);

}  // namespace veltra::flows
