#pragma once
// How formulas reach data: the resolver of one scope (an artifact coordinate id, or a fresh identifier for a
// one-off call) hands each path to the path resolver whose prefix names its first part; the window's orchestrator
// keeps one resolver per scope and shares evaluations under way.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/flows/formulas/data_reference_path_resolver.h"
#include "veltra/flows/formulas/evaluation_result.h"
#include "veltra/flows/formulas/flows_localizations.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class EventBroker;
}

namespace veltra::flows {

// A resolver that also serves the editor and watches.
class ScopedDataReferenceResolver : public DataReferenceResolver {
 public:
  virtual Tsid scopeId() const = 0;
  virtual Stream<PathResolverEventPtr> watchPathComponent(DataReference reference) = 0;
  virtual Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath path, FormulaContexts contexts) = 0;
  virtual Future<bool> isReferenceResolvable(DataReference reference, FormulaContexts contexts) = 0;
  virtual Future<AutocompleteOptions> localizedInitialPaths(core::Locale locale) = 0;
  virtual Future<void> close() = 0;
};

// The path resolvers of a scope, in the order they serve.
using PathResolversFetch = std::function<std::vector<std::shared_ptr<DataReferencePathResolver>>(Tsid scopeId)>;
// Every DataReferencePathResolverFactory of the locator (which outlives the resolvers), made for the scope.
PathResolversFetch pathResolversFromLocator(platform::locator::Locator* locator);

// Reads the stored formula behind a coordinate id when checking for cycles: its text, or none when it is gone.
using StoredFormulaText = std::function<Future<std::optional<std::string>>(Tsid coordinateId)>;

// The messages follow `texts` at the moment each is made.
using TextsSource = std::function<const FlowsLocalizations&()>;

std::shared_ptr<ScopedDataReferenceResolver> makeDataReferenceResolver(Tsid scopeId, PathResolversFetch fetch,
                                                                       StoredFormulaText storedFormula,
                                                                       TextsSource texts);

// The list form of a path in messages: "[NamedPathComponent(a), TsidPathComponent(5)]".
std::string pathListForm(const FormulaPath& path);

// The data references of a text, in text order; none for a text that does not parse.
Future<std::vector<DataReference>> extractDataReferences(std::string text,
                                                         std::shared_ptr<DataReferenceResolver> resolver);

// Evaluates again whenever a referenced value changes; the first outcome comes at once. A reference whose watch
// fails adds "The referenced value could not be read" to every later outcome.
Stream<EvaluationOutcome> watchEvaluation(std::string text, std::shared_ptr<ScopedDataReferenceResolver> resolver,
                                          TextsSource texts);

class FormulaResolutionOrchestrator : public std::enable_shared_from_this<FormulaResolutionOrchestrator> {
 public:
  using ResolverFactory = std::function<std::shared_ptr<ScopedDataReferenceResolver>(Tsid scopeId)>;

  // With a broker, every sign-out drops all scopes.
  static std::shared_ptr<FormulaResolutionOrchestrator> create(ResolverFactory factory, TextsSource texts,
                                                               std::shared_ptr<core::EventBroker> broker = nullptr);
  ~FormulaResolutionOrchestrator();

  std::shared_ptr<ScopedDataReferenceResolver> resolverFor(Tsid scopeId);
  // Concurrent callers for one scope and text share one evaluation.
  Future<EvaluationOutcome> evaluate(std::string text, Tsid scopeId);
  // One live watch per scope and text, shared by its listeners; a new listener gets the latest outcome first.
  Stream<EvaluationOutcome> watchEvaluation(std::string text, Tsid scopeId);
  // Starts with the readable form, again whenever a reference reports a changed name.
  Stream<std::string> watchHumanReadableFormula(std::string text, FormulaContexts contexts, Tsid scopeId);

  // Closes the scope's watches and resolver.
  Future<void> cleanScope(Tsid scopeId);
  std::size_t openScopes() const { return resolvers_.size(); }
  bool hasScope(Tsid scopeId) const { return resolvers_.count(scopeId) > 0; }
  Future<void> clearAllCaches();
  Future<void> dispose();

 private:
  struct SharedWatch;
  FormulaResolutionOrchestrator(ResolverFactory factory, TextsSource texts);

  ResolverFactory factory_;
  TextsSource texts_;
  std::map<std::pair<Tsid, std::string>, Future<EvaluationOutcome>> pending_;
  std::map<Tsid, std::shared_ptr<ScopedDataReferenceResolver>> resolvers_;
  std::map<std::pair<Tsid, std::string>, std::shared_ptr<SharedWatch>> watches_;
  platform::async::StreamSubscription logout_;
};

}  // namespace veltra::flows
