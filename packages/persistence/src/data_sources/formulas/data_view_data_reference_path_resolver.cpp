#include "veltra/persistence/data_sources/formulas/data_view_data_reference_path_resolver.h"

#include <veltra/platform/logging/logging.h>

#include <algorithm>
#include <stdexcept>

#include "veltra/persistence/data_sources/filters/filter_errors.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "path_resolver_support.h"

namespace veltra::persistence::data_sources {

using namespace resolver_detail;

// ---- shared pieces --------------------------------------------------------------------------------------------

std::string pathText(const Path& path) {
  std::string out = "[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += ", ";
    out += path[i] ? path[i]->toString() : std::string("null");
  }
  return out + "]";
}

void PathOverrides::add(core::PathComponentPtr id, NamedPathComponentPtr name) {
  for (const auto& [k, v] : entries_) {
    const bool sameId = k->equals(*id);
    const bool sameName = v->name() == name->name();
    if (sameId && sameName) return;
    if (sameId || sameName)
      throw PathArgumentError("value", "A mapping for this value already exists", name->toString());
  }
  entries_.emplace_back(std::move(id), std::move(name));
}

NamedPathComponentPtr PathOverrides::nameFor(const core::PathComponent& id) const {
  for (const auto& [k, v] : entries_)
    if (k->equals(id)) return v;
  return nullptr;
}

core::PathComponentPtr PathOverrides::idFor(const std::string& name) const {
  for (const auto& [k, v] : entries_)
    if (v->name() == name) return k;
  return nullptr;
}

namespace resolver_detail {

const platform::logging::Logger& resolverLog() {
  static const platform::logging::Logger log("DataViewDataReferencePathResolver");
  return log;
}

const TsidPathComponent* asId(const core::PathComponentPtr& c) { return dynamic_cast<const TsidPathComponent*>(c.get()); }
const IndexPathComponent* asIndex(const core::PathComponentPtr& c) {
  return dynamic_cast<const IndexPathComponent*>(c.get());
}
const NamedPathComponent* asNamed(const core::PathComponentPtr& c) {
  return dynamic_cast<const NamedPathComponent*>(c.get());
}
bool isPrefixWord(const std::string& name) {
  return name == DataViewDataReferencePathResolver::kEnglishPrefix ||
         name == DataViewDataReferencePathResolver::kPortuguesePrefix;
}
bool isPortuguese(const core::Locale& locale) { return core::asciiLower(locale.languageCode) == "pt"; }

PathArgumentError pathError(const Path& path, const std::string& message, const char* name) {
  return PathArgumentError(name, message, pathText(path));
}

std::optional<Tsid> firstId(const Path& path) {
  for (const auto& c : path)
    if (auto* id = asId(c)) return id->key();
  return std::nullopt;
}

ParsedTsidPath parseTsidPath(const DataViewDataReferencePathResolver& resolver, const Path& path) {
  ParsedTsidPath parsed;
  int ids = 0;
  int indexes = 0;
  for (const auto& c : path) {
    if (auto* id = asId(c)) {
      switch (ids++) {
        case 0: {
          auto view = resolver.viewIdOfCoordinate(id->key());
          if (!view) throw pathError(path, "DataView not found for artifact coordinate ID");
          parsed.dataViewId = *view;
          break;
        }
        case 1: parsed.tableId = id->key(); break;
        case 2: parsed.columnId = id->key(); break;
        default: throw pathError(path, "Invalid path");
      }
    } else if (auto* index = asIndex(c)) {
      if (index->index() < 0) throw pathError(path, "The row index must be greater than or equal to 0");
      switch (indexes++) {
        case 0: parsed.rowIndex = index->index(); break;
        case 1: parsed.valueIndex = index->index(); break;
        default: throw pathError(path, "Invalid path");
      }
    } else if (auto* named = asNamed(c)) {
      if (isPrefixWord(named->name())) continue;
      throw PathArgumentError("component", "NamedPathComponent is not supported in TSID path", named->toString());
    }
  }
  return parsed;
}

std::optional<DataViewFormulaContextMatch> contextView(const DataViewDataReferencePathResolver& resolver,
                                                       const FormulaContexts& contexts) {
  const auto& readable = resolver.scope().readableDataViewCoordinateIds;
  for (const auto& context : contexts) {
    if (!context) continue;
    auto view = resolver.viewIdOfCoordinate(context->artifactId);
    if (!view) continue;
    if (std::find(readable.begin(), readable.end(), context->artifactId) == readable.end()) continue;
    return DataViewFormulaContextMatch{context->artifactId, *view};
  }
  return std::nullopt;
}

}  // namespace resolver_detail

// ---- construction and the prefix ----------------------------------------------------------------------------

std::shared_ptr<DataViewDataReferencePathResolver> DataViewDataReferencePathResolver::create(
    DataViewResolverScope scope, DataViewResolverServices services) {
  return std::make_shared<DataViewDataReferencePathResolver>(std::move(scope), std::move(services));
}

DataViewDataReferencePathResolver::DataViewDataReferencePathResolver(DataViewResolverScope scope,
                                                                     DataViewResolverServices services)
    : scope_(std::move(scope)),
      services_(std::move(services)),
      views_(
          [](DataViewPtr view) {
            if (view) view->close();
            return Future<void>::value();
          },
          [this](Tsid coordinate) -> Future<std::optional<DataViewPtr>> {
            return fetchByCoordinate(coordinate, false).then([](DataViewPtr view) -> std::optional<DataViewPtr> {
              if (!view) return std::nullopt;
              return view;
            });
          }) {}

DataViewDataReferencePathResolver::~DataViewDataReferencePathResolver() {
  for (auto& s : watchSubscriptions_) s.cancel().ignore();
  for (auto& c : watchControllers_) c.close().ignore();
  for (auto& v : watchedViews_)
    if (v) v->close();
}

std::string DataViewDataReferencePathResolver::referenceName(const core::Locale& locale) const {
  return isPortuguese(locale) ? kPortuguesePrefix : kEnglishPrefix;
}

NamedPathComponentPtr DataViewDataReferencePathResolver::getLocalizedFormOfPrefix(const core::Locale& locale) const {
  return std::make_shared<const NamedPathComponent>(referenceName(locale));
}

std::vector<NamedPathComponentPtr> DataViewDataReferencePathResolver::allSupportedLocalizedFormsOfPrefix() const {
  return {std::make_shared<const NamedPathComponent>(kEnglishPrefix),
          std::make_shared<const NamedPathComponent>(kPortuguesePrefix)};
}

Future<PathValue> DataViewDataReferencePathResolver::resolveAggregate(Path) {
  return Future<PathValue>::failWith(UnimplementedError("resolveAggregate is not implemented for data views"));
}

Future<bool> DataViewDataReferencePathResolver::supportsAggregate(Path) { return Future<bool>::value(false); }

// ---- id path to named path ----------------------------------------------------------------------------------

namespace {

const DataViewDataReferencePathResolver::TableRecord* findTable(const DataViewDataReferencePathResolver::Tables& tables,
                                                                Tsid id) {
  for (const auto& t : tables)
    if (t.id == id) return &t;
  return nullptr;
}

const DataViewDataReferencePathResolver::ColumnRecord* findColumn(
    const DataViewDataReferencePathResolver::ColumnsByTableId& columns, Tsid tableId, Tsid id) {
  auto list = columns.find(tableId);
  if (list == columns.end()) return nullptr;
  for (const auto& c : list->second)
    if (c.id == id) return &c;
  return nullptr;
}

core::PathComponentPtr nameOrOverride(const PathOverrides& overrides, const core::PathComponentPtr& id,
                                      const std::string& name) {
  if (auto o = overrides.nameFor(*id)) return o;
  return std::make_shared<const NamedPathComponent>(name);
}

Future<Path> fromTsidOf(std::shared_ptr<DataViewDataReferencePathResolver> self, Path path, FormulaContexts contexts,
                        PathOverrides overrides) {
  auto view = co_await self->pathView(path);
  DataViewDataReferencePathResolver::TablesAndColumns names;
  if (view) {
    std::vector<DataViewPtr> one;
    one.push_back(view);
    names = co_await self->tablesAndColumns(std::move(one));
  }

  std::optional<Tsid> rememberedCoordinate;
  std::optional<Tsid> resolvedView;
  // The context view is left out only when the path is into that very view.
  const auto context = contextView(*self, contexts);
  if (context && firstId(path) == context->coordinateId) {
    rememberedCoordinate = context->coordinateId;
    resolvedView = context->dataViewId;
  }
  std::optional<Tsid> resolvedTable;
  Path out;
  for (const auto& c : path) {
    if (auto* id = asId(c)) {
      if (rememberedCoordinate && id->key() == *rememberedCoordinate) continue;
      if (resolvedTable && id->key() == *resolvedTable) continue;
      if (!resolvedView) {
        auto viewId = self->viewIdOfCoordinate(id->key());
        if (!viewId) throw pathError(path, "DataView not found for artifact coordinate ID");
        if (!view || view->id != *viewId) throw pathError(path, "DataView not found");
        out.push_back(nameOrOverride(overrides, c, view->name));
        rememberedCoordinate = id->key();
        resolvedView = *viewId;
      } else if (!resolvedTable) {
        const auto* table = findTable(names.tablesByDataViewId[*resolvedView], id->key());
        if (!table) throw pathError(path, "Table not found");
        out.push_back(nameOrOverride(overrides, c, table->name));
        resolvedTable = table->id;
      } else {
        const auto* column = findColumn(names.columnsByTableIdByDataViewId[*resolvedView], *resolvedTable, id->key());
        if (!column) throw pathError(path, "Column not found");
        out.push_back(nameOrOverride(overrides, c, column->name));
      }
    } else if (auto* index = asIndex(c)) {
      out.push_back(NamedPathComponent::displayNameOf(std::static_pointer_cast<const IndexPathComponent>(c)));
      (void)index;
    } else if (asNamed(c)) {
      out.push_back(c);
    }
  }
  co_return out;
}

// ---- named path to id path ----------------------------------------------------------------------------------

struct NamedConversion {
  std::shared_ptr<DataViewDataReferencePathResolver> self;
  const Path& path;
  const PathOverrides& overrides;
  const DataViewDataReferencePathResolver::TablesAndColumns& names;

  Tsid table(Tsid viewId, const std::string& name) const {
    const auto& tables = names.tablesByDataViewId.count(viewId) ? names.tablesByDataViewId.at(viewId)
                                                                 : DataViewDataReferencePathResolver::Tables{};
    if (auto id = overrides.idFor(name)) {
      if (auto* key = asId(id))
        if (const auto* t = findTable(tables, key->key())) return t->id;
      throw pathError(path, "Table not found");
    }
    for (const auto& t : tables)
      if (t.name == name) return t.id;
    throw pathError(path, "Table not found");
  }
  Tsid column(Tsid viewId, Tsid tableId, const std::string& name) const {
    if (auto id = overrides.idFor(name)) {
      if (auto* key = asId(id)) return key->key();
      throw pathError(path, "Column not found");
    }
    auto byView = names.columnsByTableIdByDataViewId.find(viewId);
    if (byView != names.columnsByTableIdByDataViewId.end()) {
      auto list = byView->second.find(tableId);
      if (list != byView->second.end())
        for (const auto& c : list->second)
          if (c.name == name) return c.id;
    }
    throw pathError(path, "Column not found");
  }
  // The first name after the view is its table, every later one a column of that table.
  core::PathComponentPtr tableOrColumn(Tsid viewId, std::optional<Tsid>& resolvedTable, const std::string& name) const {
    if (!resolvedTable) {
      resolvedTable = table(viewId, name);
      return std::make_shared<const TsidPathComponent>(*resolvedTable);
    }
    return std::make_shared<const TsidPathComponent>(column(viewId, *resolvedTable, name));
  }
  // Index components count from 1 here; a shown index ("[n]") carries the index it was made from.
  static core::PathComponentPtr indexOf(const core::PathComponentPtr& c) {
    if (auto* named = asNamed(c))
      if (auto* origin = asIndex(named->origin())) return std::make_shared<const IndexPathComponent>(origin->index());
    if (auto* index = asIndex(c)) return std::make_shared<const IndexPathComponent>(index->index() - 1);
    return nullptr;
  }
};

const DataView* viewNamed(const std::vector<DataViewPtr>& views, const std::string& name) {
  for (const auto& v : views)
    if (v->name == name) return v.get();
  return nullptr;
}

Future<Path> toTsidOf(std::shared_ptr<DataViewDataReferencePathResolver> self, Path path, FormulaContexts contexts,
                      PathOverrides overrides) {
  auto views = co_await self->scopeViews();
  auto names = co_await self->tablesAndColumns(views);
  NamedConversion convert{self, path, overrides, names};
  Path out;
  auto context = contextView(*self, contexts);
  if (context) {
    auto viewId = self->viewIdOfCoordinate(context->coordinateId);
    if (!viewId) throw pathError(path, "DataView ID not found for artifact coordinate in context");
    auto coordinate = self->coordinateOfViewId(*viewId);
    if (!coordinate) throw pathError(path, "Artifact coordinate ID not found for DataView");
    std::string viewName;
    for (const auto& v : views)
      if (v->id == *viewId) viewName = v->name;
    out.push_back(std::make_shared<const ArtifactCoordinatePathComponent>(*coordinate));
    std::optional<Tsid> table;
    for (const auto& c : path) {
      if (auto index = NamedConversion::indexOf(c)) {
        out.push_back(index);
      } else if (auto* named = asNamed(c)) {
        if (isPrefixWord(named->name()) || named->name() == viewName) continue;
        out.push_back(convert.tableOrColumn(*viewId, table, named->name()));
      } else if (asId(c)) {
        out.push_back(c);
      }
    }
    co_return out;
  }

  const NamedPathComponent* first = nullptr;
  for (const auto& c : path) {
    auto* named = asNamed(c);
    if (named && isPrefixWord(named->name())) continue;
    first = named;
    break;
  }
  if (path.empty()) throw pathError(path, "DataView not found in context and path is empty");
  if (!first) throw pathError(path, "DataView not found in context and path does not start with artifact coordinate");
  if (!viewNamed(views, first->name()) && !overrides.idFor(first->name()))
    throw pathError(path, "DataView artifact coordinate ID not found in path");

  std::optional<Tsid> viewId;
  std::optional<Tsid> table;
  for (const auto& c : path) {
    if (auto index = NamedConversion::indexOf(c)) {
      out.push_back(index);
    } else if (auto* named = asNamed(c)) {
      if (isPrefixWord(named->name())) continue;
      if (!viewId) {
        if (auto id = overrides.idFor(named->name())) {
          auto* key = asId(id);
          auto mapped = key ? self->viewIdOfCoordinate(key->key()) : std::nullopt;
          if (!mapped || std::none_of(views.begin(), views.end(), [&](const auto& v) { return v->id == *mapped; }))
            throw pathError(path, "DataView not found");
          viewId = *mapped;
        } else {
          const DataView* view = viewNamed(views, named->name());
          if (!view) throw pathError(path, "DataView not found");
          viewId = view->id;
        }
        auto coordinate = self->coordinateOfViewId(*viewId);
        if (!coordinate) throw pathError(path, "Artifact coordinate ID not found for DataView");
        out.push_back(std::make_shared<const ArtifactCoordinatePathComponent>(*coordinate));
      } else {
        out.push_back(convert.tableOrColumn(*viewId, table, named->name()));
      }
    } else if (asId(c)) {
      out.push_back(c);
    }
  }
  co_return out;
}

}  // namespace

Future<Path> DataViewDataReferencePathResolver::resolveFromTsidPath(Path path, FormulaContexts contexts, bool,
                                                                    PathOverrides pathOverrides) {
  return fromTsidOf(self(), std::move(path), std::move(contexts), std::move(pathOverrides));
}

Future<Path> DataViewDataReferencePathResolver::resolveToTsidPath(Path path, FormulaContexts contexts, bool,
                                                                  PathOverrides pathOverrides) {
  return toTsidOf(self(), std::move(path), std::move(contexts), std::move(pathOverrides));
}

// ---- values -------------------------------------------------------------------------------------------------

namespace {

// Option entries become their labels: one label for a single choice, a list of them for a multiple choice.
PathValue extract(const CellValue& value, std::optional<ColumnType> type) {
  if (auto* plain = std::get_if<DynamicValue>(&value)) {
    if (plain->isNull()) return std::nullopt;
    return *plain;
  }
  if (auto* options = std::get_if<std::vector<MultipleOptionEntry>>(&value)) {
    if (type == ColumnType::multiSelect) {
      DynamicList labels;
      for (const auto& o : *options) labels.emplace_back(o.value);
      return DynamicValue(std::move(labels));
    }
    if (options->empty()) return std::nullopt;
    return DynamicValue(options->front().value);
  }
  const auto& result = std::get<std::shared_ptr<const VirtualColumnResult>>(value);
  if (!result) return std::nullopt;
  if (auto* ok = std::get_if<VirtualColumnValue>(&result->result)) {
    if (ok->value.isNull()) return std::nullopt;
    return ok->value;
  }
  return std::nullopt;
}

std::optional<ColumnType> typeOf(const DataView& view, Tsid columnId) {
  for (const auto& c : view.allColumns)
    if (c->id == columnId) return c->type.columnType;
  return std::nullopt;
}

Future<PathValue> valueOf(std::shared_ptr<DataViewDataReferencePathResolver> self, Path path) {
  auto view = co_await self->pathView(path);
  auto parsed = parseTsidPath(*self, path);
  if (!parsed.isComplete()) co_return std::nullopt;

  if (parsed.columnId && !parsed.rowIndex) {
    if (!view) co_return std::nullopt;
    std::vector<CellValue> values;
    try {
      values = co_await view->fetchColumnValues(*parsed.columnId);
    } catch (const InvalidDynamicFilterErrorException&) {
      resolverLog().warning("Invalid dynamic filter detected", platform::logging::errorText(std::current_exception()));
      co_return DynamicValue(DynamicList{});
    }
    const auto type = typeOf(*view, *parsed.columnId);
    DynamicList out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(extract(v, type).value_or(DynamicValue()));
    co_return DynamicValue(std::move(out));
  }

  DataViewTableRowPtr row;
  if (view && parsed.tableId) {
    const bool enrich = co_await self->virtualColumnDecision(*parsed.dataViewId);
    try {
      row = co_await view->getTableDataRowByIndex(*parsed.tableId, *parsed.rowIndex, enrich);
    } catch (const InvalidDynamicFilterErrorException&) {
      resolverLog().warning("Invalid dynamic filter detected", platform::logging::errorText(std::current_exception()));
    }
  }
  if (!row) co_return std::nullopt;
  auto cells = row->cells();

  if (parsed.columnId) {
    DataViewCellPtr cell;
    for (const auto& c : cells) {
      if (c->columnId() != *parsed.columnId) continue;
      if (cell) co_return std::nullopt;  // more than one: which one is meant is unknown
      cell = c;
    }
    if (!cell) co_return std::nullopt;
    auto value = extract(cell->value(), typeOf(*view, *parsed.columnId));
    if (!value) co_return std::nullopt;
    if (!parsed.valueIndex) co_return value;
    if (!value->is<DynamicList>()) co_return std::nullopt;
    const auto& list = value->get<DynamicList>();
    if (*parsed.valueIndex >= static_cast<std::int64_t>(list.size()))
      throw std::out_of_range("Index out of range: " + std::to_string(*parsed.valueIndex) + " of " +
                              std::to_string(list.size()) + " values");
    co_return list[static_cast<std::size_t>(*parsed.valueIndex)];
  }

  DynamicList out;
  out.reserve(cells.size());
  for (const auto& c : cells) out.push_back(extract(c->value(), typeOf(*view, c->columnId())).value_or(DynamicValue()));
  co_return DynamicValue(std::move(out));
}

Future<std::optional<std::string>> validateOf(std::shared_ptr<DataViewDataReferencePathResolver> self, Path path,
                                              bool editing) {
  using Answer = std::optional<std::string>;
  if (editing) {
    const auto& readable = self->scope().readableDataViewCoordinateIds;
    auto first = firstId(path);
    if (!first || std::find(readable.begin(), readable.end(), *first) == readable.end())
      co_return Answer("DataView not found in the scope");
  }
  auto view = co_await self->pathView(path);
  ParsedTsidPath parsed;
  try {
    parsed = parseTsidPath(*self, path);
  } catch (const std::invalid_argument& e) {
    co_return Answer(std::string(e.what()).empty() ? "Invalid path" : e.what());
  } catch (const DataSourceArgumentError& e) {
    co_return Answer(std::string(e.what()).empty() ? "Invalid path" : e.what());
  }
  if (!parsed.isComplete()) co_return Answer("Path is not complete");
  if (!view) co_return Answer("DataView not found");
  auto tables = co_await view->tablesSchema();
  if (std::none_of(tables.begin(), tables.end(), [&](const auto& t) { return t->id() == *parsed.tableId; }))
    co_return Answer("Table not found");
  if (parsed.columnId) {
    const bool found = std::any_of(view->allColumns.begin(), view->allColumns.end(), [&](const auto& c) {
      return !c->isSystem && c->tableId == *parsed.tableId && c->id == *parsed.columnId;
    });
    if (!found) co_return Answer("Column not found");
  }
  co_return std::nullopt;
}

Future<Path> replaceOf(std::shared_ptr<DataViewDataReferencePathResolver> self, Path path, std::map<Tsid, Tsid> ids) {
  if (path.empty()) throw pathError(path, "Path is empty");
  co_await self->pathView(path);
  auto parsed = parseTsidPath(*self, path);
  if (!parsed.isComplete()) throw pathError(path, "Path is not complete");
  auto mapped = [&](Tsid id) {
    auto it = ids.find(id);
    return it == ids.end() ? id : it->second;
  };
  auto coordinate = self->coordinateOfViewId(*parsed.dataViewId);
  Path out = path;
  auto at = std::find_if(out.begin(), out.end(), [&](const core::PathComponentPtr& c) {
    auto* ac = dynamic_cast<const ArtifactCoordinatePathComponent*>(c.get());
    return ac && coordinate && ac->key() == *coordinate;
  });
  if (at == out.end()) throw pathError(path, "DataView not found in the path");
  *at = std::make_shared<const ArtifactCoordinatePathComponent>(mapped(*coordinate));
  if (parsed.columnId) {
    auto column = std::find_if(out.begin(), out.end(), [&](const core::PathComponentPtr& c) {
      if (!c) return false;
      const auto& component = *c;
      return typeid(component) == typeid(TsidPathComponent) && asId(c)->key() == *parsed.columnId;
    });
    if (column == out.end()) throw pathError(path, "Column not found in the path");
    *column = std::make_shared<const TsidPathComponent>(mapped(*parsed.columnId));
  }
  co_return out;
}

Future<std::optional<Tsid>> formulaCoordinateOf(std::shared_ptr<DataViewDataReferencePathResolver> self, Path path) {
  auto view = co_await self->pathView(path);
  auto parsed = parseTsidPath(*self, path);
  if (!parsed.isComplete() || !parsed.columnId || !view) co_return std::nullopt;
  auto column = std::find_if(view->allColumns.begin(), view->allColumns.end(),
                             [&](const auto& c) { return c->id == *parsed.columnId; });
  if (column == view->allColumns.end())
    throw NoSuchElementError("No column " + parsed.columnId->toDecimal() + " in data view " + view->id.toDecimal());
  if (auto* virtualColumn = dynamic_cast<const VirtualDataSourceColumn*>(column->get()))
    co_return virtualColumn->formulaArtifactCoordinateId;
  co_return std::nullopt;
}

}  // namespace

Future<PathValue> DataViewDataReferencePathResolver::getValueForPath(Path path) {
  return valueOf(self(), std::move(path));
}

Future<std::optional<std::string>> DataViewDataReferencePathResolver::validatePath(Path path, bool editing) {
  return validateOf(self(), std::move(path), editing);
}

Future<Path> DataViewDataReferencePathResolver::replaceTsidPathComponents(Path path, std::map<Tsid, Tsid> ids) {
  return replaceOf(self(), std::move(path), std::move(ids));
}

Future<std::optional<Tsid>> DataViewDataReferencePathResolver::getFormulaArtifactCoordinateIdForPath(Path path) {
  return formulaCoordinateOf(self(), std::move(path));
}

// ---- watching -----------------------------------------------------------------------------------------------

namespace {

// What a path's watch holds; the stream's controller is reached weakly, so that nothing holds itself.
struct PathWatch {
  std::optional<platform::async::StreamSubscription> inner;
  bool cancelled = false;
};
using ResolverEvents = platform::async::StreamController<ResolverEventPtr>;

Future<void> startPathWatch(std::shared_ptr<DataViewDataReferencePathResolver> self, Path path,
                            std::shared_ptr<PathWatch> watch, ResolverEvents::Weak events) {
  try {
    co_await self->pathView(path);
    auto parsed = parseTsidPath(*self, path);
    if (!parsed.isComplete()) throw PathArgumentError("pathComponent", "Path is not complete", pathText(path));
    auto shared = co_await self->sharedWatch(*parsed.dataViewId);
    if (watch->cancelled) co_return;
    watch->inner = shared.listen(
        [events](ResolverEventPtr e) {
          if (auto c = ResolverEvents::lock(events)) c->add(std::move(e));
        },
        [events](std::exception_ptr e) {
          if (auto c = ResolverEvents::lock(events)) c->addError(e);
        },
        [events] {
          if (auto c = ResolverEvents::lock(events)) c->close().ignore();
        });
  } catch (...) {
    if (auto c = ResolverEvents::lock(events)) {
      c->addError(std::current_exception());
      c->close().ignore();
    }
  }
}

}  // namespace

Stream<ResolverEventPtr> DataViewDataReferencePathResolver::watchPathComponent(Path path) {
  ResolverEvents controller;
  auto watch = std::make_shared<PathWatch>();
  std::weak_ptr<DataViewDataReferencePathResolver> weakSelf = self();
  ResolverEvents::Weak events = controller.weak();
  // Started by the listener, as a task of its own.
  controller.setOnListen([weakSelf, watch, path, events] {
    if (auto s = weakSelf.lock()) startPathWatch(s, path, watch, events).ignore();
  });
  controller.setOnCancel([watch] {
    watch->cancelled = true;
    if (watch->inner) watch->inner->cancel().ignore();
    watch->inner.reset();
  });
  return controller.stream();
}

// ---- the window's services ----------------------------------------------------------------------------------

}  // namespace veltra::persistence::data_sources
