// The data-view resolver's state: views by coordinate, tables and columns by view, the virtual-column decisions,
// the one shared watch per view, and the name suggestions built from them.

#include <algorithm>
#include <set>

#include "path_resolver_support.h"
#include "veltra/persistence/data_sources/filters/persistence_module_localizations.h"
#include "veltra/persistence/database/daos/references_manager/references_manager_dao.h"
#include "veltra/persistence/database/database_connection/database_executor.h"
#include "veltra/persistence/persistence_registration.h"

namespace veltra::persistence::data_sources {

using namespace resolver_detail;

namespace {

// A category label is asked for while a suggestion list is drawn: a locale without texts of its own reads the
// English ones, as the prefix word of data-view paths does, rather than failing the list.
const PersistenceModuleLocalizations& textsFor(const core::Locale& locale) {
  static const PersistenceModuleLocalizationsEn english;
  try {
    return *lookupPersistenceModuleLocalizations(locale);
  } catch (const std::exception&) {
    return english;
  }
}

core::CategoryLabel category(std::string (PersistenceModuleLocalizations::*text)() const) {
  return [text](const core::Locale& locale) { return (textsFor(locale).*text)(); };
}

}  // namespace

// ---- fetching views -----------------------------------------------------------------------------------------

Future<DataViewPtr> DataViewDataReferencePathResolver::fetchByCoordinate(Tsid coordinateId,
                                                                         bool initializeWatchingChanges) {
  DataSourcePtr source;
  try {
    source = services_.registry->getDataSource(scope_.dataSourceName);
  } catch (...) {
    return Future<DataViewPtr>::error(std::current_exception());
  }
  ++registryFetches_;
  std::weak_ptr<DataViewDataReferencePathResolver> weak = self();
  return source->getDataViewByCoordinateId(coordinateId, initializeWatchingChanges)
      .then([weak, coordinateId](DataViewPtr view) {
        if (view)
          if (auto s = weak.lock()) {
            s->viewByCoordinate_[coordinateId] = view->id;
            s->coordinateByView_[view->id] = coordinateId;
          }
        return view;
      });
}

Future<DataViewPtr> DataViewDataReferencePathResolver::fetchByViewId(Tsid dataViewId) {
  auto coordinate = coordinateOfViewId(dataViewId);
  if (!coordinate) return Future<DataViewPtr>::value(nullptr);
  return fetchByCoordinate(*coordinate, true);
}

Future<DataViewPtr> DataViewDataReferencePathResolver::pathView(const Path& path) {
  auto first = firstId(path);
  if (!first) return Future<DataViewPtr>::value(nullptr);
  return views_.get(*first).then([](std::optional<DataViewPtr> view) { return view ? *view : DataViewPtr(); });
}

namespace {

Future<std::vector<DataViewPtr>> scopeViewsOf(std::vector<Future<DataViewPtr>> pending) {
  std::vector<DataViewPtr> out;
  auto all = co_await platform::async::whenAll(std::move(pending));
  for (auto& v : all)
    if (v) out.push_back(std::move(v));
  co_return out;
}

}  // namespace

Future<std::vector<DataViewPtr>> DataViewDataReferencePathResolver::scopeViews() {
  std::vector<Future<DataViewPtr>> pending;
  for (Tsid coordinate : scope_.readableDataViewCoordinateIds)
    pending.push_back(pathView({std::make_shared<const ArtifactCoordinatePathComponent>(coordinate)}));
  return scopeViewsOf(std::move(pending));
}

std::optional<Tsid> DataViewDataReferencePathResolver::viewIdOfCoordinate(Tsid coordinateId) const {
  auto it = viewByCoordinate_.find(coordinateId);
  if (it == viewByCoordinate_.end()) return std::nullopt;
  return it->second;
}

std::optional<Tsid> DataViewDataReferencePathResolver::coordinateOfViewId(Tsid dataViewId) const {
  auto it = coordinateByView_.find(dataViewId);
  if (it == coordinateByView_.end()) return std::nullopt;
  return it->second;
}

// ---- tables and columns -------------------------------------------------------------------------------------

// Views are offered by id: two readable views may share a name (each artifact numbers its own), and refusing the
// second would leave the formula editor without any suggestion.
void DataViewDataReferencePathResolver::offerView(const DataView& view) {
  for (const auto& [id, option] : offeredViews_)
    if (id == view.id) return;
  offeredViews_.emplace_back(view.id, std::make_shared<const core::FormulaAutocompleteOptionDataViews>(
                                          view.name, std::make_shared<const NamedPathComponent>(view.name),
                                          category(&PersistenceModuleLocalizations::dataSources)));
}

namespace {

Future<DataViewDataReferencePathResolver::Tables> tablesOf(DataViewPtr view) {
  auto tables = co_await view->tablesSchema();
  DataViewDataReferencePathResolver::Tables out;
  out.reserve(tables.size());
  for (const auto& t : tables) out.push_back({t->id(), t->name()});
  co_return out;
}

DataViewDataReferencePathResolver::ColumnsByTableId columnsOf(const DataView& view) {
  DataViewDataReferencePathResolver::ColumnsByTableId out;
  for (const auto& c : view.allColumns)
    if (!c->isSystem) out[c->tableId].push_back({c->id, c->multipleValues.has_value(), c->name});
  return out;
}

// A failed computation is not kept: the next request computes again.
template <class T>
Future<T> forgetOnFailure(std::weak_ptr<DataViewDataReferencePathResolver> weak, Future<T> pending,
                          std::function<void(DataViewDataReferencePathResolver&)> forget) {
  try {
    co_return co_await pending;
  } catch (...) {
    if (auto s = weak.lock()) forget(*s);
    throw;
  }
}

Future<DataViewDataReferencePathResolver::TablesAndColumns> gatherOf(
    std::vector<Tsid> ids, std::vector<Future<DataViewDataReferencePathResolver::Tables>> tables,
    std::vector<Future<DataViewDataReferencePathResolver::ColumnsByTableId>> columns) {
  DataViewDataReferencePathResolver::TablesAndColumns out;
  for (std::size_t i = 0; i < ids.size(); ++i) out.tablesByDataViewId[ids[i]] = co_await tables[i];
  for (std::size_t i = 0; i < ids.size(); ++i) out.columnsByTableIdByDataViewId[ids[i]] = co_await columns[i];
  co_return out;
}

}  // namespace

Future<DataViewDataReferencePathResolver::TablesAndColumns> DataViewDataReferencePathResolver::tablesAndColumns(
    std::vector<DataViewPtr> views) {
  std::vector<Tsid> ids;
  std::vector<Future<Tables>> tables;
  std::vector<Future<ColumnsByTableId>> columns;
  std::weak_ptr<DataViewDataReferencePathResolver> weak = self();
  for (const auto& view : views) {
    offerView(*view);
    const Tsid id = view->id;
    ids.push_back(id);
    auto t = tables_.find(id);
    if (t == tables_.end()) {
      // Recorded before it is awaited, so that concurrent requests share it.
      auto pending = forgetOnFailure<Tables>(weak, tablesOf(view), [id](auto& s) { s.tables_.erase(id); });
      t = tables_.emplace(id, pending).first;
    }
    tables.push_back(t->second);
    auto c = columns_.find(id);
    if (c == columns_.end()) c = columns_.emplace(id, Future<ColumnsByTableId>::value(columnsOf(*view))).first;
    columns.push_back(c->second);
  }
  return gatherOf(std::move(ids), std::move(tables), std::move(columns));
}

void DataViewDataReferencePathResolver::clearSchemaCache() {
  tables_.clear();
  columns_.clear();
  virtualColumnDecisions_.clear();
}

// ---- virtual-column decision --------------------------------------------------------------------------------

namespace {

Future<bool> decisionOf(std::function<Future<std::vector<ArtifactReferenceLink>>(Tsid)> referencesOf, Tsid owner,
                        std::optional<Tsid> viewCoordinate) {
  auto references = co_await referencesOf(owner);
  const bool refersToOwner = viewCoordinate && std::any_of(references.begin(), references.end(), [&](const auto& r) {
                               return r.destinationArtifactCoordinateId == owner &&
                                      r.sourceArtifactCoordinateId == *viewCoordinate;
                             });
  co_return !refersToOwner;
}

}  // namespace

Future<bool> DataViewDataReferencePathResolver::virtualColumnDecision(Tsid dataViewId) {
  if (!scope_.ownerArtifactCoordinateId) return Future<bool>::value(true);
  if (auto it = virtualColumnDecisions_.find(dataViewId); it != virtualColumnDecisions_.end())
    return Future<bool>::value(it->second);
  std::weak_ptr<DataViewDataReferencePathResolver> weak = self();
  return decisionOf(services_.referencesOf, *scope_.ownerArtifactCoordinateId, coordinateOfViewId(dataViewId))
      .then([weak, dataViewId](bool decision) {
        if (auto s = weak.lock()) s->virtualColumnDecisions_[dataViewId] = decision;
        return decision;
      });
}

// ---- shared watches -----------------------------------------------------------------------------------------

Future<Stream<ResolverEventPtr>> startSharedWatch(std::shared_ptr<DataViewDataReferencePathResolver> self,
                                                  Tsid dataViewId) {
  auto view = co_await self->fetchByViewId(dataViewId);
  platform::async::StreamController<ResolverEventPtr> controller =
      platform::async::StreamController<ResolverEventPtr>::broadcast();
  if (!view) {
    self->watches_.erase(dataViewId);
    controller.close().ignore();
    co_return controller.stream();
  }
  std::weak_ptr<DataViewDataReferencePathResolver> weak = self;
  auto events = controller.weak();
  auto subscription = view->watch().listen(
      [weak, events](DataViewEventPtr event) {
        auto c = platform::async::StreamController<ResolverEventPtr>::lock(events);
        auto s = weak.lock();
        if (!c || !s) return;
        auto* viewUpdate = dynamic_cast<const DataViewUpdatedDataViewEvent*>(event.get());
        const bool tableName = dynamic_cast<const TableNameUpdatedDataViewEvent*>(event.get()) != nullptr;
        const bool nameOrColumns = viewUpdate && viewUpdate->changedAny({DataViewFieldKind::name, DataViewFieldKind::columns});
        if (tableName || nameOrColumns) s->clearSchemaCache();
        if (dynamic_cast<const RowsUpdatedDataViewEvent*>(event.get())) {
          c->add(std::make_shared<const core::UpdatedValueEvent>());
        } else if (tableName) {
          c->add(std::make_shared<const core::UpdatedNamedPathEvent>());
        } else if (viewUpdate && viewUpdate->changedAny({DataViewFieldKind::name, DataViewFieldKind::columns,
                                                         DataViewFieldKind::filter})) {
          if (nameOrColumns) c->add(std::make_shared<const core::UpdatedNamedPathEvent>());
          if (viewUpdate->changed(DataViewFieldKind::columns)) c->add(std::make_shared<const core::UpdatedValueEvent>());
          if (viewUpdate->changed(DataViewFieldKind::filter)) c->add(std::make_shared<const core::UpdatedValueEvent>());
        }
      },
      [events](std::exception_ptr e) {
        if (auto c = platform::async::StreamController<ResolverEventPtr>::lock(events)) c->addError(e);
      },
      [weak, events, dataViewId] {
        if (auto c = platform::async::StreamController<ResolverEventPtr>::lock(events)) c->close().ignore();
        if (auto s = weak.lock()) s->watches_.erase(dataViewId);
      });
  self->watchControllers_.push_back(controller);
  self->watchSubscriptions_.push_back(subscription);
  self->watchedViews_.push_back(view);
  co_return controller.stream();
}

Future<Stream<ResolverEventPtr>> DataViewDataReferencePathResolver::sharedWatch(Tsid dataViewId) {
  if (auto it = watches_.find(dataViewId); it != watches_.end()) return it->second;
  auto pending = startSharedWatch(self(), dataViewId);
  if (!pending.isCompleted() || !pending.hasError()) watches_.emplace(dataViewId, pending);
  return pending;
}

// ---- disposal -----------------------------------------------------------------------------------------------

void DataViewDataReferencePathResolver::close() {
  views_.disposeAll().ignore();
  for (auto& s : watchSubscriptions_) s.cancel().ignore();
  for (auto& c : watchControllers_) c.close().ignore();
  for (auto& v : watchedViews_) v->close();
  watchSubscriptions_.clear();
  watchControllers_.clear();
  watchedViews_.clear();
  watches_.clear();
  clearSchemaCache();
  viewByCoordinate_.clear();
  coordinateByView_.clear();
}

// ---- suggestions --------------------------------------------------------------------------------------------

namespace {

struct NamedPathData {
  std::optional<std::string> dataViewName;
  std::optional<std::string> tableName;
  std::optional<std::string> columnName;
  std::optional<std::int64_t> rowIndex;
  std::optional<std::int64_t> valueIndex;
};

bool startsWithNormalized(const std::string& text, const std::string& filter) {
  const auto t = core::normalize(text);
  const auto f = core::normalize(filter);
  return t.compare(0, f.size(), f) == 0;
}

}  // namespace

Future<std::vector<FormulaAutocompleteOptionPtr>> DataViewDataReferencePathResolver::supportedInitialPaths() {
  auto fill = [](std::shared_ptr<DataViewDataReferencePathResolver> self) -> Future<std::vector<FormulaAutocompleteOptionPtr>> {
    if (self->offeredViews_.empty()) {
      auto views = co_await self->scopeViews();
      for (const auto& v : views) self->offerView(*v);
    }
    std::vector<FormulaAutocompleteOptionPtr> out;
    for (const auto& [id, option] : self->offeredViews_) out.push_back(option);
    co_return out;
  };
  return fill(self());
}

namespace {

NamedPathData parseNamedPath(const Path& path, std::optional<std::string> contextViewName) {
  NamedPathData data;
  data.dataViewName = std::move(contextViewName);
  int indexes = 0;
  auto index = [&](std::int64_t i) {
    if (i < 0) throw pathError(path, "The row index must be greater than or equal to 0");
    switch (indexes++) {
      case 0: data.rowIndex = i; break;
      case 1: data.valueIndex = i; break;
      default: throw pathError(path, "Invalid path");
    }
  };
  const auto english = core::normalize(DataViewDataReferencePathResolver::kEnglishPrefix);
  const auto portuguese = core::normalize(DataViewDataReferencePathResolver::kPortuguesePrefix);
  for (const auto& c : path) {
    if (asId(c)) throw PathArgumentError("component", "TsidPathComponent is not supported in this path", c->toString());
    if (auto* i = asIndex(c)) {
      index(i->index());
    } else if (auto* named = asNamed(c)) {
      // A shown index ("[n]") stands for the index it was made from.
      if (auto* origin = asIndex(named->origin())) {
        index(origin->index());
        continue;
      }
      const auto normalized = core::normalize(named->name());
      if (normalized == english || normalized == portuguese) continue;
      if (!data.dataViewName) data.dataViewName = named->name();
      else if (!data.tableName) data.tableName = named->name();
      else if (!data.columnName) data.columnName = named->name();
      else throw pathError(path, "Invalid path");
    }
  }
  return data;
}

template <class Option>
FormulaAutocompleteOptionPtr nameOption(const PathOverrides& overrides, Tsid id, const std::string& name,
                                        core::CategoryLabel label) {
  if (auto o = overrides.nameFor(TsidPathComponent(id)))
    return std::make_shared<const Option>(o->name(), o, std::move(label));
  return std::make_shared<const Option>(name, std::make_shared<const NamedPathComponent>(name), std::move(label));
}

std::vector<FormulaAutocompleteOptionPtr> filtered(std::vector<FormulaAutocompleteOptionPtr> options,
                                                   const std::optional<std::string>& filter) {
  if (!filter) return options;
  std::vector<FormulaAutocompleteOptionPtr> out;
  for (auto& o : options)
    if (startsWithNormalized(o->text(), *filter)) out.push_back(std::move(o));
  return out;
}

}  // namespace

Future<std::vector<FormulaAutocompleteOptionPtr>> DataViewDataReferencePathResolver::supportedSubPathsForPath(
    Path path, FormulaContexts contexts, PathOverrides pathOverrides, bool useContext) {
  auto run = [](std::shared_ptr<DataViewDataReferencePathResolver> self, Path path, FormulaContexts contexts,
                PathOverrides overrides, bool useContext) -> Future<std::vector<FormulaAutocompleteOptionPtr>> {
    auto views = co_await self->scopeViews();
    auto names = co_await self->tablesAndColumns(views);

    std::optional<std::string> contextName;
    if (useContext) {
      if (auto context = contextView(*self, contexts)) {
        for (const auto& [id, option] : self->offeredViews_)
          if (id == context->dataViewId) contextName = option->text();
      }
    }
    auto data = parseNamedPath(path, contextName);

    std::vector<FormulaAutocompleteOptionPtr> viewOptions;
    for (const auto& [id, option] : self->offeredViews_) {
      auto coordinate = self->coordinateOfViewId(id);
      auto o = coordinate ? overrides.nameFor(ArtifactCoordinatePathComponent(*coordinate)) : nullptr;
      if (o) {
        viewOptions.push_back(std::make_shared<const core::FormulaAutocompleteOptionDataViews>(
            o->name(), o, category(&PersistenceModuleLocalizations::dataSources)));
      } else {
        viewOptions.push_back(option);
      }
    }
    if (!data.dataViewName) co_return viewOptions;
    // The first offered view of that exact name (two views may share one).
    std::optional<Tsid> viewId;
    for (const auto& [id, option] : self->offeredViews_) {
      if (option->text() == *data.dataViewName) {
        viewId = id;
        break;
      }
    }
    if (!viewId) co_return filtered(std::move(viewOptions), data.dataViewName);

    const auto& tables = names.tablesByDataViewId[*viewId];
    auto tableLabel = category(&PersistenceModuleLocalizations::tables);
    std::vector<FormulaAutocompleteOptionPtr> tableOptions;
    for (const auto& t : tables)
      tableOptions.push_back(nameOption<core::FormulaAutocompleteOptionTables>(overrides, t.id, t.name, tableLabel));
    if (!data.tableName) co_return tableOptions;
    const TableRecord* table = nullptr;
    for (std::size_t i = 0; i < tables.size(); ++i)
      if (tables[i].name == *data.tableName || tableOptions[i]->text() == *data.tableName) {
        table = &tables[i];
        break;
      }
    if (!table) co_return filtered(std::move(tableOptions), data.tableName);

    const auto& columnsByTable = names.columnsByTableIdByDataViewId[*viewId];
    auto columns = columnsByTable.find(table->id);
    if (columns == columnsByTable.end()) co_return std::vector<FormulaAutocompleteOptionPtr>{};
    auto rowIndexOption = std::make_shared<const core::FormulaAutocompleteOptionRowIndexes>(
        "1", std::make_shared<const IndexPathComponent>(1), category(&PersistenceModuleLocalizations::indexes));
    auto columnLabel = category(&PersistenceModuleLocalizations::columns);
    std::vector<FormulaAutocompleteOptionPtr> columnOptions;
    for (const auto& c : columns->second)
      columnOptions.push_back(nameOption<core::FormulaAutocompleteOptionColumns>(overrides, c.id, c.name, columnLabel));
    if (!data.columnName) {
      std::vector<FormulaAutocompleteOptionPtr> out;
      if (!data.rowIndex) out.push_back(rowIndexOption);
      out.insert(out.end(), columnOptions.begin(), columnOptions.end());
      co_return out;
    }
    const ColumnRecord* column = nullptr;
    for (std::size_t i = 0; i < columns->second.size(); ++i)
      if (columns->second[i].name == *data.columnName || columnOptions[i]->text() == *data.columnName) {
        column = &columns->second[i];
        break;
      }
    if (!column) co_return filtered(std::move(columnOptions), data.columnName);
    std::vector<FormulaAutocompleteOptionPtr> out;
    if (data.rowIndex && column->isMultiValue && !data.valueIndex) out.push_back(rowIndexOption);
    co_return out;
  };
  return run(self(), std::move(path), std::move(contexts), std::move(pathOverrides), useContext);
}

// ---- the window's services ----------------------------------------------------------------------------------

DataViewResolverServices dataViewResolverServicesFrom(platform::locator::Locator& mainLocator) {
  DataViewResolverServices services;
  services.registry = mainLocator.get<DataSourceService>();
  auto executor = std::make_shared<DatabaseExecutor>(false, locatorPersistence(mainLocator));
  services.referencesOf = [executor](Tsid coordinate) -> Future<std::vector<ArtifactReferenceLink>> {
    std::function<Future<std::vector<ArtifactReferenceLink>>(std::shared_ptr<DatabaseHandle>)> body =
        [coordinate](std::shared_ptr<DatabaseHandle> db) {
          return db->accessObject<ReferencesManagerDao>()->getReferencesByArtifactCoordinateId(coordinate).then(
              [](std::vector<ArtifactReference> references) {
                std::vector<ArtifactReferenceLink> out;
                out.reserve(references.size());
                for (const auto& r : references)
                  out.push_back({r.sourceArtifactCoordinateId, r.destinationArtifactCoordinateId});
                return out;
              });
        };
    return executor->select<std::vector<ArtifactReferenceLink>>(std::move(body));
  };
  return services;
}

}  // namespace veltra::persistence::data_sources
