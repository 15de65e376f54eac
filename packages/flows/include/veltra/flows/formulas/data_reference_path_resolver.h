#pragma once
// What a feature (documents, text boxes, data views, formulas) offers to formulas whose references begin with its
// prefix. Each feature registers one DataReferencePathResolverFactory in the window's locator; a scope's resolver
// makes one path resolver per factory, in registration order, for its scope.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/formulas/formula_autocomplete.h"
#include "veltra/flows/formulas/data_reference_resolver.h"
#include "veltra/platform/async/stream.h"

namespace veltra::flows {

template <class T>
using Stream = platform::async::Stream<T>;

using PathResolverEventPtr = std::shared_ptr<const core::DataReferencePathResolverEvent>;
using AutocompleteOptions = std::vector<std::shared_ptr<const core::FormulaAutocompleteOption>>;

// Display names that replace stored names, both ways; filled by path resolvers during one conversion.
struct PathOverrides {
  std::map<Tsid, std::shared_ptr<const core::NamedPathComponent>> namedByTsid;
  std::map<std::string, Tsid> tsidByName;
};

class DataReferencePathResolver {
 public:
  virtual ~DataReferencePathResolver() = default;

  virtual Future<AutocompleteOptions> supportedInitialPaths() = 0;
  virtual Future<AutocompleteOptions> supportedSubPathsForPath(FormulaPath path, FormulaContexts contexts,
                                                               std::shared_ptr<PathOverrides> overrides,
                                                               bool useContext = false) = 0;
  // An error text in the user's language, or none.
  virtual Future<std::optional<std::string>> validatePath(FormulaPath path, bool editing = false) = 0;
  virtual Future<FormulaPath> resolveToTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                                std::shared_ptr<PathOverrides> overrides) = 0;
  virtual Future<FormulaPath> resolveFromTsidPath(FormulaPath path, FormulaContexts contexts, bool topLevel,
                                                  std::shared_ptr<PathOverrides> overrides) = 0;
  virtual Future<FormulaValue> getValueForPath(FormulaPath path) = 0;
  virtual Future<FormulaValue> resolveAggregate(FormulaPath path) = 0;
  virtual Future<bool> supportsAggregate(FormulaPath path) = 0;
  virtual Stream<PathResolverEventPtr> watchPathComponent(FormulaPath path) = 0;
  virtual Future<FormulaPath> replaceTsidPathComponents(FormulaPath path, std::map<Tsid, Tsid> ids) = 0;
  // The coordinate id of the formula the path points to, or none when it names no formula.
  virtual Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(FormulaPath path) = 0;
  virtual std::shared_ptr<const core::NamedPathComponent> getLocalizedFormOfPrefix(const core::Locale& locale) = 0;
  // The feature's prefix, one component per supported language.
  virtual std::vector<std::shared_ptr<const core::NamedPathComponent>> allSupportedLocalizedFormsOfPrefix() = 0;
  virtual std::string referenceName(const core::Locale& locale) = 0;
  virtual Future<void> close() = 0;
};

// One per feature in the window's locator (registered unnamed or under the feature's name).
struct DataReferencePathResolverFactory {
  std::function<std::shared_ptr<DataReferencePathResolver>(Tsid scopeId)> create;
};

}  // namespace veltra::flows
