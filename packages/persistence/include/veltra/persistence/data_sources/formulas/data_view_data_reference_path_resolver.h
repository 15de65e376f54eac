#pragma once
// The resolver of formula paths into data views. A path of ids names a view by its artifact coordinate, then a
// table, a column, a row index and an index inside a multi-valued cell; its named form shows the view's, table's and
// column's names and indexes counted from 1. One resolver serves one document (its scope): it fetches each view
// once, computes each view's tables and columns once until they change, and shares one watch per view among all
// the document's formulas.

#include <veltra/platform/locator/locator.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "veltra/core/shared/models/formulas/resolver_artifact_cache.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/data_sources/formulas/data_reference_path_resolver.h"
#include "veltra/persistence/data_sources/service.h"

namespace veltra::persistence::data_sources {

// Marks the data view a formula is evaluated in: paths inside it need not name it.
class DataViewFormulaContext : public core::FormulaContext {
 public:
  DataViewFormulaContext(Tsid dataViewCoordinateId, std::string name)
      : core::FormulaContext(dataViewCoordinateId, std::move(name)) {}
};

// What a document's formulas may read: the views of one data source.
struct DataViewResolverScope {
  std::optional<Tsid> ownerArtifactCoordinateId;
  std::vector<Tsid> readableDataViewCoordinateIds;
  std::string dataSourceName;
  friend bool operator==(const DataViewResolverScope&, const DataViewResolverScope&) = default;
};

// One artifact reference, by its two coordinates.
struct ArtifactReferenceLink {
  Tsid sourceArtifactCoordinateId;
  Tsid destinationArtifactCoordinateId;
};

struct DataViewResolverServices {
  std::shared_ptr<DataSourceService> registry;
  // The references that have the artifact coordinate at either end (on the offline database).
  std::function<Future<std::vector<ArtifactReferenceLink>>(Tsid)> referencesOf;
};

// The registry of the window's locator and the references of its offline database.
DataViewResolverServices dataViewResolverServicesFrom(platform::locator::Locator& mainLocator);


class DataViewDataReferencePathResolver : public DataReferencePathResolver,
                                          public std::enable_shared_from_this<DataViewDataReferencePathResolver> {
 public:
  static constexpr const char* kEnglishPrefix = "DataView";
  static constexpr const char* kPortuguesePrefix = "Vista de dados";

  static std::shared_ptr<DataViewDataReferencePathResolver> create(DataViewResolverScope scope,
                                                                   DataViewResolverServices services);
  DataViewDataReferencePathResolver(DataViewResolverScope scope, DataViewResolverServices services);
  ~DataViewDataReferencePathResolver() override;

  const DataViewResolverScope& scope() const { return scope_; }

  Future<Path> resolveFromTsidPath(Path path, FormulaContexts contexts, bool flag, PathOverrides pathOverrides) override;
  Future<Path> resolveToTsidPath(Path path, FormulaContexts contexts, bool flag, PathOverrides pathOverrides) override;
  Future<PathValue> getValueForPath(Path path) override;
  Future<std::optional<std::string>> validatePath(Path path, bool editing = false) override;
  Future<Path> replaceTsidPathComponents(Path path, std::map<Tsid, Tsid> ids) override;
  Future<std::optional<Tsid>> getFormulaArtifactCoordinateIdForPath(Path path) override;
  Stream<ResolverEventPtr> watchPathComponent(Path path) override;
  Future<PathValue> resolveAggregate(Path path) override;
  Future<bool> supportsAggregate(Path path) override;
  std::string referenceName(const core::Locale& locale) const override;
  NamedPathComponentPtr getLocalizedFormOfPrefix(const core::Locale& locale) const override;
  std::vector<NamedPathComponentPtr> allSupportedLocalizedFormsOfPrefix() const override;
  Future<std::vector<FormulaAutocompleteOptionPtr>> supportedInitialPaths() override;
  Future<std::vector<FormulaAutocompleteOptionPtr>> supportedSubPathsForPath(Path path, FormulaContexts contexts,
                                                                            PathOverrides pathOverrides,
                                                                            bool useContext = true) override;
  // Disposes the caches; the resolver may be used again afterwards.
  void close() override;

  // ---- the caching layer, shared by the operations above ------------------------------------------------------

  struct TableRecord {
    Tsid id;
    std::string name;
  };
  struct ColumnRecord {
    Tsid id;
    bool isMultiValue = false;
    std::string name;
  };
  using Tables = std::vector<TableRecord>;
  using ColumnsByTableId = std::map<Tsid, std::vector<ColumnRecord>>;
  struct TablesAndColumns {
    std::map<Tsid, ColumnsByTableId> columnsByTableIdByDataViewId;
    std::map<Tsid, Tables> tablesByDataViewId;
  };

  // Through the registry; records both coordinate maps for a view that comes back.
  Future<DataViewPtr> fetchByCoordinate(Tsid coordinateId, bool initializeWatchingChanges = false);
  // A separate, watching instance of a view already seen; null for a view id never fetched.
  Future<DataViewPtr> fetchByViewId(Tsid dataViewId);
  // The cached view of the path's first id component; null without one.
  Future<DataViewPtr> pathView(const Path& path);
  // The scope's readable views that exist, in scope order.
  Future<std::vector<DataViewPtr>> scopeViews();
  Future<TablesAndColumns> tablesAndColumns(std::vector<DataViewPtr> views);
  // Whether rows of the path's view carry virtual-column values: not while the view itself refers to the owner.
  Future<bool> virtualColumnDecision(Tsid dataViewId);
  Future<Stream<ResolverEventPtr>> sharedWatch(Tsid dataViewId);

  std::optional<Tsid> viewIdOfCoordinate(Tsid coordinateId) const;
  std::optional<Tsid> coordinateOfViewId(Tsid dataViewId) const;
  // How many views the cache fetched and how many shared watches run: for tests of the sharing.
  std::size_t registryFetches() const { return registryFetches_; }
  std::size_t runningWatches() const { return watchSubscriptions_.size(); }

 private:
  void offerView(const DataView& view);
  void clearSchemaCache();
  std::shared_ptr<DataViewDataReferencePathResolver> self() { return shared_from_this(); }

  DataViewResolverScope scope_;
  DataViewResolverServices services_;
  std::size_t registryFetches_ = 0;
  std::unordered_map<Tsid, Tsid> viewByCoordinate_;
  std::unordered_map<Tsid, Tsid> coordinateByView_;
  // Offered views by view id, in the order they were offered. Two views may share a name: both are offered.
  std::vector<std::pair<Tsid, std::shared_ptr<const core::FormulaAutocompleteOptionDataViews>>> offeredViews_;
  core::ResolverArtifactCache<DataViewPtr> views_;
  std::unordered_map<Tsid, Future<Tables>> tables_;
  std::unordered_map<Tsid, Future<ColumnsByTableId>> columns_;
  std::unordered_map<Tsid, bool> virtualColumnDecisions_;
  std::unordered_map<Tsid, Future<Stream<ResolverEventPtr>>> watches_;
  std::vector<platform::async::StreamController<ResolverEventPtr>> watchControllers_;
  std::vector<platform::async::StreamSubscription> watchSubscriptions_;
  std::vector<DataViewPtr> watchedViews_;

  friend Future<Stream<ResolverEventPtr>> startSharedWatch(std::shared_ptr<DataViewDataReferencePathResolver>, Tsid);
};

}  // namespace veltra::persistence::data_sources
