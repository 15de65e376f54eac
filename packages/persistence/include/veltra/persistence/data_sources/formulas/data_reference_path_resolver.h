#pragma once
// What formulas ask of the data behind a path: a resolver turns paths of ids into paths of names and back, reads
// and watches what a path points to, and suggests how a partly typed path may go on. The formula language calls
// resolvers through this interface; data views implement it below the formula language, so that they need nothing
// of it.

#include <veltra/platform/async/future.h>
#include <veltra/platform/async/stream.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/formulas/formula_autocomplete.h"
#include "veltra/core/shared/models/formulas/formula_values.h"
#include "veltra/core/shared/models/formulas/path_component.h"
#include "veltra/persistence/data_sources/exceptions.h"
#include "veltra/persistence/database/dynamic_database_manager/dynamic_table_row.h"

namespace veltra::persistence::data_sources {

using Path = std::vector<core::PathComponentPtr>;
using NamedPathComponentPtr = std::shared_ptr<const core::NamedPathComponent>;
using FormulaContextPtr = std::shared_ptr<const core::FormulaContext>;
using FormulaContexts = std::vector<FormulaContextPtr>;
using FormulaAutocompleteOptionPtr = std::shared_ptr<const core::FormulaAutocompleteOption>;
using ResolverEventPtr = std::shared_ptr<const core::DataReferencePathResolverEvent>;
// What a path points to: nothing, one value, or a list (a DynamicList) whose missing entries are null values.
using PathValue = std::optional<DynamicValue>;

// "[TsidPathComponent(1), IndexPathComponent(0)]": a path in messages.
std::string pathText(const Path& path);

// A bad argument: what() is the message alone; name tells which argument and invalidValue shows it.
class PathArgumentError : public DataSourceArgumentError {
 public:
  PathArgumentError(std::string name, const std::string& message, std::string invalidValue)
      : DataSourceArgumentError(message), name_(std::move(name)), invalidValue_(std::move(invalidValue)) {}
  const std::string& name() const { return name_; }
  const std::string& invalidValue() const { return invalidValue_; }

 private:
  std::string name_;
  std::string invalidValue_;
};

// Names the caller wants shown for some id components, and read back as those ids: one-to-one both ways.
class PathOverrides {
 public:
  // Fails with PathArgumentError when the id or the name is already mapped to something else.
  void add(core::PathComponentPtr id, NamedPathComponentPtr name);
  // The name shown for an id component; null when it has none.
  NamedPathComponentPtr nameFor(const core::PathComponent& id) const;
  // The id component a name stands for; null when none.
  core::PathComponentPtr idFor(const std::string& name) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<core::PathComponentPtr, NamedPathComponentPtr>> entries_;
};

class DataReferencePathResolver {
 public:
  virtual ~DataReferencePathResolver() = default;

  // The flag is the formula language's own; resolvers may ignore it.
  virtual platform::async::Future<Path> resolveFromTsidPath(Path path, FormulaContexts contexts, bool flag,
                                                            PathOverrides pathOverrides) = 0;
  virtual platform::async::Future<Path> resolveToTsidPath(Path path, FormulaContexts contexts, bool flag,
                                                          PathOverrides pathOverrides) = 0;
  virtual platform::async::Future<PathValue> getValueForPath(Path path) = 0;
  // An error text, or none when the path is valid.
  virtual platform::async::Future<std::optional<std::string>> validatePath(Path path, bool editing = false) = 0;
  virtual platform::async::Future<Path> replaceTsidPathComponents(Path path, std::map<platform::tsid::Tsid,
                                                                                     platform::tsid::Tsid> ids) = 0;
  virtual platform::async::Future<std::optional<platform::tsid::Tsid>> getFormulaArtifactCoordinateIdForPath(
      Path path) = 0;
  virtual platform::async::Stream<ResolverEventPtr> watchPathComponent(Path path) = 0;
  virtual platform::async::Future<PathValue> resolveAggregate(Path path) = 0;
  virtual platform::async::Future<bool> supportsAggregate(Path path) = 0;
  virtual std::string referenceName(const core::Locale& locale) const = 0;
  virtual NamedPathComponentPtr getLocalizedFormOfPrefix(const core::Locale& locale) const = 0;
  virtual std::vector<NamedPathComponentPtr> allSupportedLocalizedFormsOfPrefix() const = 0;
  virtual platform::async::Future<std::vector<FormulaAutocompleteOptionPtr>> supportedInitialPaths() = 0;
  virtual platform::async::Future<std::vector<FormulaAutocompleteOptionPtr>> supportedSubPathsForPath(
      Path path, FormulaContexts contexts, PathOverrides pathOverrides, bool useContext = true) = 0;
  virtual void close() = 0;
};

}  // namespace veltra::persistence::data_sources
