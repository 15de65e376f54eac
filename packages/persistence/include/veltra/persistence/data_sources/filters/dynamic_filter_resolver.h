#pragma once
// Values computed when a filter is used: the resolver contract (one implementation per resolver name, in the
// window's service locator), its results, the references from data views to resolver artifacts, and how a resolved
// value finds them.

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/persistence/data_sources/filters/filter_raw_value.h"
#include "veltra/persistence/data_sources/filters/value_type.h"
#include "veltra/persistence/database/converters/json.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class FormulaContext;
}
namespace Gtk {
class Widget;
}

namespace veltra::persistence::data_sources {

using TsidMap = std::map<platform::tsid::Tsid, platform::tsid::Tsid>;
// The same list the data-view path resolvers take.
using FormulaContexts = std::vector<std::shared_ptr<const core::FormulaContext>>;

struct DynamicFilterResolverValue {
  FilterRawValue value;
  friend bool operator==(const DynamicFilterResolverValue&, const DynamicFilterResolverValue&) = default;
};

struct DynamicFilterResolverError {
  std::string message;
  friend bool operator==(const DynamicFilterResolverError&, const DynamicFilterResolverError&) = default;
};

class DynamicFilterResolverResult {
 public:
  DynamicFilterResolverResult(DynamicFilterResolverValue v) : v_(std::move(v)) {}
  DynamicFilterResolverResult(DynamicFilterResolverError e) : v_(std::move(e)) {}

  bool isValue() const { return std::holds_alternative<DynamicFilterResolverValue>(v_); }
  bool isError() const { return !isValue(); }
  const FilterRawValue& value() const { return std::get<DynamicFilterResolverValue>(v_).value; }
  const std::string& errorMessage() const { return std::get<DynamicFilterResolverError>(v_).message; }

  friend bool operator==(const DynamicFilterResolverResult&, const DynamicFilterResolverResult&) = default;

 private:
  std::variant<DynamicFilterResolverValue, DynamicFilterResolverError> v_;
};

// What a filter editor hands a resolver to create or update its artifact.
struct DynamicFilterResolverMetadata {
  std::string resolverName;
  Json data;  // the resolver's own description of the artifact (an object)
  bool isValid = false;
  std::optional<platform::tsid::Tsid> artifactCoordinateId;

  friend bool operator==(const DynamicFilterResolverMetadata&, const DynamicFilterResolverMetadata&) = default;
};

class DynamicFilterResolver {
 public:
  virtual ~DynamicFilterResolver() = default;

  virtual platform::async::Future<DynamicFilterResolverResult> resolve(
      std::optional<platform::tsid::Tsid> artifactCoordinateId, ValueType expected) = 0;
  // One result per change of the artifact's result.
  virtual platform::async::Stream<DynamicFilterResolverResult> watch(
      std::optional<platform::tsid::Tsid> artifactCoordinateId, ValueType expected) = 0;
  // Deletes the artifact; nothing when the id is absent.
  virtual platform::async::Future<void> delete_(std::optional<platform::tsid::Tsid> artifactCoordinateId) = 0;
  // The new artifact's coordinate id; absent when there was nothing to clone.
  virtual platform::async::Future<std::optional<platform::tsid::Tsid>> clone(
      std::optional<platform::tsid::Tsid> artifactCoordinateId, TsidMap idMap) = 0;
  virtual platform::async::Future<platform::tsid::Tsid> commitArtifactByResolverMetadata(
      DynamicFilterResolverMetadata metadata) = 0;
  virtual std::string localizedName(const core::Locale& locale) const = 0;
  // The resolver's own editor of a value (a managed widget for the caller to place), seeded with the metadata (none:
  // an empty value); every change is reported. Null for a resolver that has no editor.
  using EditorChanged = std::function<void(DynamicFilterResolverMetadata)>;
  virtual Gtk::Widget* editor(FormulaContexts formulaContexts, std::optional<DynamicFilterResolverMetadata> metadata,
                              EditorChanged onChanged) {
    (void)formulaContexts;
    (void)metadata;
    (void)onChanged;
    return nullptr;
  }
};

// References from a data view's artifact coordinate to the artifacts its resolved values use.
class DynamicFilterReferenceResolver {
 public:
  virtual ~DynamicFilterReferenceResolver() = default;
  // The existing module-internal reference between the two coordinates, else a new one.
  virtual platform::async::Future<platform::tsid::Tsid> createReference(platform::tsid::Tsid destinationCoordinateId,
                                                                        platform::tsid::Tsid sourceCoordinateId,
                                                                        bool requiresIdentity = true) = 0;
  virtual platform::async::Future<void> deleteReference(platform::tsid::Tsid referenceId) = 0;
  virtual platform::async::Future<std::optional<platform::tsid::Tsid>> destinyCoordinateByReferenceId(
      platform::tsid::Tsid referenceId) = 0;
};

// The window's locator that resolved values look their resolvers up in, one per event loop: a value read from
// stored JSON knows no window, but it is always used on its window's loop.
class FilterValueServices {
 public:
  // For the current loop, until uninstall() or the loop's end.
  static void install(std::shared_ptr<platform::locator::Locator> locator);
  static void uninstall();
  // Throws FilterStateError when nothing was installed for the current loop.
  static std::shared_ptr<platform::locator::Locator> locator();
  // The resolver registered under the name; the locator's lookup failure when there is none.
  static std::shared_ptr<DynamicFilterResolver> resolver(const std::string& name);
  static std::shared_ptr<DynamicFilterReferenceResolver> referenceResolver();
};

}  // namespace veltra::persistence::data_sources
