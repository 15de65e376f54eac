#include <veltra/platform/async/stream.h>

#include <algorithm>

#include "resolver_support.h"
#include "veltra/core/events_broker/event.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/document_manager/free_document/models/general_configs.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/platform/tsid/tsid_generator.h"

namespace veltra::document_manager {

using namespace resolver_support;
using platform::async::StreamController;
using platform::async::StreamSubscription;
namespace ds = persistence::data_sources;

namespace {

constexpr const char* kModule = "document_manager";
constexpr const char* kReferencesTableName = "references_manager__artifact_references";

const ReferenceableElement* byNameAmong(const ReferenceableElements& elements, const std::string& name) {
  const ReferenceableElement* first = nullptr;
  for (const auto& [id, element] : elements) {
    if (element.name != name) continue;
    if (element.artifactCoordinateId) return &element;  // a formula wins over a text box of the same name
    if (!first) first = &element;
  }
  return first;
}

std::optional<Tsid> idOfNamed(const ReferenceableElements& elements, const ReferenceableElement* found) {
  for (const auto& [id, element] : elements) {
    if (&element == found) return id;
  }
  return std::nullopt;
}


}  // namespace

DocumentDataReferencePathResolver::DocumentDataReferencePathResolver(std::optional<Tsid> owner,
                                                                     DocumentResolverServices services)
    : owner_(owner), services_(std::move(services)) {}

DocumentDataReferencePathResolver::~DocumentDataReferencePathResolver() {
  if (writeListener_) writeListener_->cancel().ignore();
  for (auto& [id, watch] : elementWatches_) watch.cancel().ignore();
}

std::shared_ptr<DocumentDataReferencePathResolver> DocumentDataReferencePathResolver::create(
    std::optional<Tsid> owner, DocumentResolverServices services) {
  std::shared_ptr<DocumentDataReferencePathResolver> self(
      new DocumentDataReferencePathResolver(owner, std::move(services)));
  std::weak_ptr<DocumentDataReferencePathResolver> weak = self;
  self->readableDataViews_ = std::make_unique<core::ResolverArtifactCache<ReadableDataViews>>(
      [](ReadableDataViews) { return Future<void>::value(); },
      [weak](Tsid id) -> Future<std::optional<ReadableDataViews>> {
        auto s = weak.lock();
        if (!s) return Future<std::optional<ReadableDataViews>>::value(std::nullopt);
        return s->loadReadableDataViews(id).then(
            [](ReadableDataViews views) { return std::optional<ReadableDataViews>(std::move(views)); });
      });
  using DataViewResolverPtr = std::shared_ptr<ds::DataReferencePathResolver>;
  self->dataViewResolvers_ = std::make_unique<core::ResolverArtifactCache<DataViewResolverPtr>>(
      [](DataViewResolverPtr resolver) {
        if (resolver) resolver->close();
        return Future<void>::value();
      },
      [weak](Tsid coordinateId) -> Future<std::optional<DataViewResolverPtr>> {
        auto s = weak.lock();
        if (!s) return Future<std::optional<DataViewResolverPtr>>::value(std::nullopt);
        // Built here, not in a lambda coroutine: the lambda does not outlive this call.
        struct Build {
          static Future<std::optional<DataViewResolverPtr>> run(std::shared_ptr<DocumentDataReferencePathResolver> s,
                                                                Tsid coordinateId) {
            auto document = co_await s->documentOfCoordinate(coordinateId);
            if (!document) {
              throw std::runtime_error("Document with coordinate id " + coordinateId.toDecimal() + " not found");
            }
            auto sources = co_await s->services_.repository->getDMDataSourceByDocumentId(*document);
            if (!sources || sources->empty()) co_return DataViewResolverPtr();
            auto readable = co_await s->readableDataViews(coordinateId);
            ds::DataViewResolverScope scope;
            scope.ownerArtifactCoordinateId = s->owner_;
            for (const auto& [viewCoordinate, columns] : readable) {
              scope.readableDataViewCoordinateIds.push_back(viewCoordinate);
            }
            scope.dataSourceName = sources->values().front().sourceName;
            co_return s->services_.dataViewResolver(std::move(scope));
          }
        };
        return Build::run(s, coordinateId);
      });
  using FormulaResolverPtr = std::shared_ptr<flows::DataReferencePathResolver>;
  self->formulaResolvers_ = std::make_unique<core::ResolverArtifactCache<FormulaResolverPtr>>(
      [](FormulaResolverPtr resolver) { return resolver ? resolver->close() : Future<void>::value(); },
      [weak](Tsid coordinateId) -> Future<std::optional<FormulaResolverPtr>> {
        auto s = weak.lock();
        if (!s) return Future<std::optional<FormulaResolverPtr>>::value(std::nullopt);
        return s->referenceableElements(coordinateId).then([s](ReferenceableElements elements) {
          std::vector<Tsid> formulas;
          for (const auto& [id, element] : elements) {
            if (element.artifactCoordinateId) formulas.push_back(*element.artifactCoordinateId);
          }
          return std::optional<FormulaResolverPtr>(s->services_.formulaResolver(std::move(formulas)));
        });
      });
  return self;
}

bool DocumentDataReferencePathResolver::portuguese() const {
  return services_.portuguese && services_.portuguese();
}

std::optional<Tsid> DocumentDataReferencePathResolver::contextDocument(const FormulaContexts& contexts) const {
  const std::string prefix = prefixText();
  std::optional<Tsid> found;
  int matches = 0;
  for (const auto& c : contexts) {
    if (c && c->name == prefix) {
      found = c->artifactId;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;
  return found;
}

// ---- scope and names -------------------------------------------------------------------------------------------

Future<DocumentDataReferencePathResolver::Snapshot> DocumentDataReferencePathResolver::snapshot() {
  if (snapshot_) return *snapshot_;
  struct Read {
    static Future<Snapshot> run(std::shared_ptr<DocumentDataReferencePathResolver> s) {
      auto& repository = *s->services_.repository;
      auto instances = co_await repository.getAllInstancesMetadata();
      auto templates = co_await repository.getAllTemplatesMetadata();
      Snapshot out;
      auto add = [&](const std::vector<persistence::ArtifactCoordinateDto>& coordinates) {
        for (const auto& c : coordinates) {
          out.scope.push_back(c.id);
          s->documentOf_.insert_or_assign(c.id, c.artifactId);
        }
      };
      std::vector<persistence::ArtifactCoordinateIdentity> identities;
      for (const auto& [id, creation] : instances) identities.push_back({id, kFreeInstanceArtifactType, kModule});
      if (!identities.empty()) add(co_await s->services_.references->getArtifactCoordinates(identities));
      identities.clear();
      for (const auto& [id, creation] : templates) identities.push_back({id, kFreeTemplateArtifactType, kModule});
      if (!identities.empty()) add(co_await s->services_.references->getArtifactCoordinates(identities));
      out.names = std::move(instances);
      for (auto& [id, creation] : templates) out.names.insert_or_assign(id, std::move(creation));
      co_return out;
    }
  };
  auto reading = Read::run(shared_from_this());
  snapshot_ = reading;
  std::weak_ptr<DocumentDataReferencePathResolver> weak = shared_from_this();
  reading.onComplete([weak](const Future<Snapshot>& done) {
    if (!done.hasError()) return;
    // A failed read is tried again at the next use.
    if (auto s = weak.lock()) s->snapshot_.reset();
  });
  return reading;
}

Future<std::vector<Tsid>> DocumentDataReferencePathResolver::scopeCoordinates() {
  auto self = shared_from_this();
  auto taken = co_await snapshot();
  co_return taken.scope;
}

Future<std::optional<Tsid>> DocumentDataReferencePathResolver::documentOfCoordinate(Tsid coordinateId) {
  auto self = shared_from_this();
  if (auto found = documentOf_.find(coordinateId); found != documentOf_.end()) co_return found->second;
  std::vector<Tsid> wanted(1, coordinateId);
  auto coordinates = co_await services_.references->getArtifactsCoordinatesByIds(std::move(wanted));
  for (const auto& c : coordinates) documentOf_.insert_or_assign(c.id, c.artifactId);
  if (auto found = documentOf_.find(coordinateId); found != documentOf_.end()) co_return found->second;
  co_return std::nullopt;
}

Future<std::vector<std::pair<Tsid, std::string>>> DocumentDataReferencePathResolver::documentNames() {
  auto self = shared_from_this();
  auto taken = co_await snapshot();
  std::vector<std::pair<Tsid, std::string>> out;
  for (Tsid coordinate : taken.scope) {
    auto document = co_await documentOfCoordinate(coordinate);
    if (!document) continue;
    auto name = taken.names.find(*document);
    if (name != taken.names.end()) out.emplace_back(coordinate, name->second.name);
  }
  co_return out;
}

Future<std::optional<Tsid>> DocumentDataReferencePathResolver::coordinateByDocumentName(std::string name) {
  auto self = shared_from_this();
  auto names = co_await documentNames();
  for (const auto& [coordinate, documentName] : names) {
    if (documentName == name) co_return coordinate;
  }
  co_return std::nullopt;
}

// ---- elements ----------------------------------------------------------------------------------------------------

Future<ReferenceableElements> DocumentDataReferencePathResolver::buildReferenceableElements(Tsid documentId) {
  auto self = shared_from_this();
  ReferenceableElements out;
  std::vector<std::pair<Tsid, Tsid>> formulaReferences;  // reference id -> element id
  auto containers = co_await services_.repository->getContainersByDocumentId(documentId);
  for (const auto& container : containers) {
    auto cells = co_await services_.repository->getCellElementsByContainerId(container.id);
    for (const auto& cell : cells) {
      const auto* inner = cell.metadata.metadata ? &cell.metadata.metadata->value : nullptr;
      if (cell.artifactReferenceId && inner) {
        auto type = inner->find("artifactType");
        if (type != inner->end() && type->is_string() && type->get<std::string>() == "formula") {
          formulaReferences.emplace_back(*cell.artifactReferenceId, cell.id);
          continue;
        }
      }
      if (cell.artifactReferenceId || cell.dmDataViewId) continue;
      if (!cell.metadata.dataViewColumnId && cell.metadata.referenceName && !cell.metadata.referenceName->empty()) {
        out.emplace_back(cell.id, ReferenceableElement{std::nullopt, *cell.metadata.referenceName});
      }
    }
  }
  if (formulaReferences.empty()) co_return out;

  std::vector<Tsid> referenceIds;
  for (const auto& [reference, element] : formulaReferences) referenceIds.push_back(reference);
  auto references = co_await services_.references->getReferences(referenceIds);
  std::map<Tsid, Tsid> elementOfCoordinate;
  std::vector<Tsid> coordinateIds;
  for (const auto& reference : references) {
    for (const auto& [referenceId, element] : formulaReferences) {
      if (referenceId != reference.id) continue;
      if (elementOfCoordinate.emplace(reference.destinationArtifactCoordinateId, element).second) {
        coordinateIds.push_back(reference.destinationArtifactCoordinateId);
      }
    }
  }
  if (coordinateIds.empty()) co_return out;
  auto coordinates = co_await services_.references->getArtifactsCoordinatesByIds(coordinateIds);
  std::vector<std::pair<std::string, std::vector<Tsid>>> byModule;
  for (const auto& c : coordinates) {
    auto group = std::find_if(byModule.begin(), byModule.end(), [&](const auto& g) { return g.first == c.module; });
    if (group == byModule.end()) group = byModule.insert(byModule.end(), {c.module, {}});
    group->second.push_back(c.id);
  }
  for (const auto& [module, ids] : byModule) {
    std::string failure;
    core::ArtifactMetadataById metadata;
    try {
      auto service = services_.moduleService ? services_.moduleService(module) : nullptr;
      if (!service) throw std::runtime_error("no service for module " + module);
      metadata = co_await service->getArtifactMetadataByCoordinatesIds(ids);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      std::string list;
      for (Tsid id : ids) list += (list.empty() ? "" : ", ") + id.toDecimal();
      logger_.warning("Failed to fetch metadata for module " + module + " coordinates: [" + list + "]", failure);
      continue;
    }
    for (const auto& [coordinate, meta] : metadata) {
      auto element = elementOfCoordinate.find(coordinate);
      if (element != elementOfCoordinate.end()) {
        out.emplace_back(element->second, ReferenceableElement{coordinate, meta.name()});
      }
    }
  }
  co_return out;
}

Future<ReferenceableElements> DocumentDataReferencePathResolver::referenceableElements(Tsid coordinateId) {
  auto self = shared_from_this();
  if (auto found = elements_.find(coordinateId); found != elements_.end()) co_return found->second;
  auto document = co_await documentOfCoordinate(coordinateId);
  if (!document) co_return ReferenceableElements{};
  auto built = co_await buildReferenceableElements(*document);
  elements_.insert_or_assign(coordinateId, built);
  if (!closed_ && !elementWatches_.count(coordinateId)) {
    std::weak_ptr<DocumentDataReferencePathResolver> weak = shared_from_this();
    auto seen = std::make_shared<bool>(false);
    const Tsid documentId = *document;
    elementWatches_.emplace(
        coordinateId,
        services_.repository->watchReferenceableElements(documentId)
            .listen([weak, seen, coordinateId, documentId](std::set<persistence::ReferenceableElement>) {
              // The first value is what was there at listening time.
              if (!*seen) {
                *seen = true;
                return;
              }
              if (auto s = weak.lock()) {
                s->elements_.erase(coordinateId);
                s->overriddenColumns_.erase(documentId);
              }
            }));
  }
  co_return built;
}

Future<OverriddenColumnNames> DocumentDataReferencePathResolver::overriddenColumnNames(Tsid documentId) {
  auto self = shared_from_this();
  if (auto found = overriddenColumns_.find(documentId); found != overriddenColumns_.end()) co_return found->second;
  OverriddenColumnNames out;
  auto containers = co_await services_.repository->getContainersByDocumentId(documentId);
  for (const auto& container : containers) {
    auto cells = co_await services_.repository->getCellElementsByContainerId(container.id);
    for (const auto& cell : cells) {
      if (!cell.metadata.dataViewColumnId || cell.metadata.overridden != true) continue;
      std::optional<std::string> text;
      try {
        text = extractStoredDeltaPlainText(GeneralConfigs::fromJson(cell.config.value).quillController,
                                           "overriddenColumnNames");
      } catch (const std::exception&) {
        text.reset();
      }
      if (!text) {
        logger_.warning("Failed to read overridden column name for element " + cell.id.toDecimal());
        continue;
      }
      const Tsid column = *cell.metadata.dataViewColumnId;
      auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == column; });
      if (same != out.end()) {
        same->second = *text;
      } else {
        out.emplace_back(column, *text);
      }
    }
  }
  overriddenColumns_.insert_or_assign(documentId, out);
  co_return out;
}

Future<ds::PathOverrides> DocumentDataReferencePathResolver::overridesForDataViews(
    Tsid coordinateId, std::shared_ptr<flows::PathOverrides> overrides) {
  auto self = shared_from_this();
  if (!overrides) overrides = std::make_shared<flows::PathOverrides>();
  if (auto document = co_await documentOfCoordinate(coordinateId)) {
    addOverriddenColumnNames(*overrides, co_await overriddenColumnNames(*document), logger_);
  }
  co_return toDataViewPathOverrides(*overrides, logger_);
}

// ---- readable data views -----------------------------------------------------------------------------------------

Future<ReadableDataViews> DocumentDataReferencePathResolver::loadReadableDataViews(Tsid coordinateId) {
  auto self = shared_from_this();
  reads_.insert_or_assign(coordinateId, std::nullopt);
  if (!closed_ && !writeListener_ && services_.broker) {
    std::weak_ptr<DocumentDataReferencePathResolver> weak = shared_from_this();
    const std::string subscriber = "readableDataViews" + platform::tsid::TsidGenerator().next().toDecimal();
    writeListener_ =
        services_.broker
            ->subscribe(kModule, subscriber, core::eventTypes<persistence::TableUpdateEvent, core::DatabaseUpdateEvent>())
            .listen([weak](core::EventPtr event) {
              auto s = weak.lock();
              if (!s) return;
              if (auto update = std::dynamic_pointer_cast<const persistence::TableUpdateEvent>(event)) {
                if (update->payload) s->onDataViewWrite(*update->payload);
                return;
              }
              std::vector<Tsid> read;
              for (const auto& [id, record] : s->reads_) read.push_back(id);
              for (Tsid id : read) s->dropReadableDataViews(id);
            });
  }
  auto document = co_await documentOfCoordinate(coordinateId);
  if (!document) throw std::runtime_error("Document with coordinate id " + coordinateId.toDecimal() + " not found");
  auto stored = co_await services_.repository->getDMDataViewsByDocumentId(*document);
  std::vector<DMDataView> views;
  if (stored) views = stored->values();
  auto coordinates = co_await dmDataViewCoordinateIds(views, services_.references);
  std::set<Tsid> seen;
  ReadableDataViews out;
  for (const auto& view : views) {
    seen.insert(view.id);
    seen.insert(view.artifactReferenceId);
    auto coordinate = coordinates.find(view.id);
    if (coordinate == coordinates.end()) continue;
    std::map<Tsid, std::vector<Tsid>> columns;
    for (Tsid table : view.selectedColumns.keys()) columns.emplace(table, view.selectedColumns.at(table));
    out.emplace_back(coordinate->second, std::move(columns));
  }
  // A write that came while this load ran has dropped the record: the next read loads again.
  if (auto record = reads_.find(coordinateId); record != reads_.end()) record->second = std::move(seen);
  co_return out;
}

void DocumentDataReferencePathResolver::onDataViewWrite(const persistence::TableUpdateEventData& update) {
  const bool views = update.tableName == kFreeDocDataViewsTable;
  if (!views && update.tableName != kReferencesTableName) return;
  std::vector<std::pair<Tsid, std::optional<std::set<Tsid>>>> records(reads_.begin(), reads_.end());
  if (views && update.action == persistence::TableUpdateAction::insert) {
    for (const auto& [id, record] : records) dropReadableDataViews(id);
    return;
  }
  auto written = update.primaryKey.find("id");
  for (const auto& [id, record] : records) {
    if (!record || (written != update.primaryKey.end() && record->count(written->second))) dropReadableDataViews(id);
  }
}

void DocumentDataReferencePathResolver::dropReadableDataViews(Tsid coordinateId) {
  readableDataViews_->evict(coordinateId);
  reads_.erase(coordinateId);
  if (auto channel = channels_.find(coordinateId); channel != channels_.end()) {
    channel->second.add(std::make_shared<core::UpdatedNamedPathEvent>());
    channel->second.add(std::make_shared<core::UpdatedValueEvent>());
  }
}

Future<ReadableDataViews> DocumentDataReferencePathResolver::readableDataViews(Tsid coordinateId) {
  auto self = shared_from_this();
  auto read = co_await readableDataViews_->get(coordinateId);
  if (!read) throw DocumentPathStateError("_readableDataViews: no read of " + coordinateId.toDecimal());
  co_return *read;
}

Future<std::optional<std::string>> DocumentDataReferencePathResolver::dataViewReadRefusal(Tsid coordinateId,
                                                                                         FormulaPath afterDocument) {
  auto self = shared_from_this();
  if (afterDocument.empty()) co_return std::nullopt;
  const auto* view = asAnyTsid(afterDocument.front());
  if (!view) co_return std::nullopt;
  auto readable = co_await readableDataViews(coordinateId);
  auto found = std::find_if(readable.begin(), readable.end(), [&](const auto& e) { return e.first == view->key(); });
  const bool pt = portuguese();
  if (found == readable.end()) {
    co_return std::string(pt ? "O documento já não tem esta fonte de dados" : "The document no longer has this data view");
  }
  auto read = dataViewReadAfter(tail(afterDocument, 1));
  if (read.readsRow && read.tableId) {
    const std::string refused = pt ? "A fonte de dados não mostra esta coluna" : "The data view does not show this column";
    auto columns = found->second.find(*read.tableId);
    if (columns == found->second.end()) co_return refused;
    if (read.columnId && std::find(columns->second.begin(), columns->second.end(), *read.columnId) == columns->second.end()) {
      co_return refused;
    }
  }
  co_return std::nullopt;
}

StreamController<PathResolverEventPtr>& DocumentDataReferencePathResolver::channelOf(Tsid coordinateId) {
  auto found = channels_.find(coordinateId);
  if (found == channels_.end()) {
    found = channels_.emplace(coordinateId, StreamController<PathResolverEventPtr>::broadcast()).first;
  }
  return found->second;
}

// ---- inner resolvers ---------------------------------------------------------------------------------------------

Future<std::shared_ptr<flows::DataReferencePathResolver>> DocumentDataReferencePathResolver::formulaResolverOf(
    Tsid coordinateId) {
  auto self = shared_from_this();
  auto resolver = co_await formulaResolvers_->get(coordinateId);
  if (!resolver || !*resolver) throw DocumentPathStateError("No formula resolver for " + coordinateId.toDecimal());
  co_return *resolver;
}

Future<std::shared_ptr<ds::DataReferencePathResolver>> DocumentDataReferencePathResolver::dataViewResolverOf(
    Tsid coordinateId) {
  auto self = shared_from_this();
  auto resolver = co_await dataViewResolvers_->get(coordinateId);
  co_return resolver ? *resolver : nullptr;
}

// ---- conversions -------------------------------------------------------------------------------------------------

Future<FormulaPath> DocumentDataReferencePathResolver::resolveToTsidPath(
    FormulaPath path, FormulaContexts contexts, bool, std::shared_ptr<flows::PathOverrides> overrides) {
  return toTsidPath(std::move(path), std::move(contexts), std::move(overrides));
}

Future<FormulaPath> DocumentDataReferencePathResolver::toTsidPath(FormulaPath path, FormulaContexts contexts,
                                                                  std::shared_ptr<flows::PathOverrides> overrides) {
  auto self = shared_from_this();
  if (path.empty()) throw argumentError("Empty path", path);
  const FormulaPath rest = withoutDocumentPrefixes(path);
  const bool hadPrefix = rest.size() < path.size();
  if (rest.empty()) throw argumentError("Incomplete path", path);
  FormulaPath out{namedPart(prefixText())};

  std::optional<Tsid> document;
  std::size_t consumed = 0;
  if (const auto* name = asNamed(rest.front())) {
    if (overrides) {
      if (auto shown = overrides->tsidByName.find(name->name()); shown != overrides->tsidByName.end()) {
        document = shown->second;
      }
    }
    if (!document) document = co_await coordinateByDocumentName(name->name());
    // A lone name without prefix names a text box of the context document before a document.
    if (document && !hadPrefix && rest.size() == 1) {
      if (auto context = contextDocument(contexts)) {
        auto elements = co_await referenceableElements(*context);
        const auto* found = byNameAmong(elements, name->name());
        if (found && !found->artifactCoordinateId) document.reset();
      }
    }
    if (document) consumed = 1;
  }
  if (!document && !contexts.empty()) document = contextDocument(contexts);
  if (!document) throw argumentError("Document not found in the context nor in the path", path);
  out.push_back(coordinatePart(*document));

  const FormulaPath after = tail(rest, consumed);
  if (after.empty()) co_return out;
  const auto* cellName = asNamed(after.front());
  if (!cellName) throw argumentError("Invalid cell component", path);
  auto elements = co_await referenceableElements(*document);
  if (const auto* found = byNameAmong(elements, cellName->name())) {
    if (!found->artifactCoordinateId) {
      if (after.size() > 1) throw StaticCellReferenceException(pathText(path), "Invalid static cell path");
      out.push_back(tsidPart(*idOfNamed(elements, found)));
      co_return out;
    }
    auto formulas = co_await formulaResolverOf(*document);
    auto sub = co_await formulas->resolveToTsidPath(after, contexts, false, overrides);
    out.insert(out.end(), sub.begin(), sub.end());
    co_return out;
  }
  auto dataViews = co_await dataViewResolverOf(*document);
  if (!dataViews) {
    if (after.size() == 1) throw StaticCellReferenceException(pathText(path), "Static cell not found");
    throw DocumentPathStateError("No inner resolver available");
  }
  auto dataViewOverrides = co_await overridesForDataViews(*document, overrides);
  auto sub = co_await dataViews->resolveToTsidPath(after, contexts, false, std::move(dataViewOverrides));
  out.insert(out.end(), sub.begin(), sub.end());
  co_return out;
}

Future<FormulaPath> DocumentDataReferencePathResolver::resolveFromTsidPath(
    FormulaPath path, FormulaContexts contexts, bool, std::shared_ptr<flows::PathOverrides> overrides) {
  return fromTsidPath(std::move(path), std::move(contexts), std::move(overrides));
}

Future<FormulaPath> DocumentDataReferencePathResolver::fromTsidPath(FormulaPath path, FormulaContexts contexts,
                                                                    std::shared_ptr<flows::PathOverrides> overrides) {
  auto self = shared_from_this();
  const FormulaPath rest = withoutDocumentPrefixes(path);
  if (rest.empty()) co_return FormulaPath{};
  const auto* documentPart = asCoordinate(rest.front());
  if (!documentPart) throw DocumentPathStateError("Expecting ArtifactCoordinatePathComponent for the second component onwards");
  const Tsid document = documentPart->key();
  FormulaPath out;
  const std::string prefix = prefixText();
  const auto matching = std::count_if(contexts.begin(), contexts.end(), [&](const auto& c) {
    return c && c->name == prefix && c->artifactId == document;
  });
  if (matching != 1) {
    auto documentId = co_await documentOfCoordinate(document);
    if (!documentId) throw argumentError("Document not found, is it included in the scope?", path);
    out.push_back(namedPart(prefix));
    std::shared_ptr<const core::NamedPathComponent> shown;
    if (overrides) {
      if (auto o = overrides->namedByTsid.find(document); o != overrides->namedByTsid.end()) shown = o->second;
    }
    if (shown) {
      out.push_back(shown);
    } else {
      auto name = co_await services_.repository->getTemplateNameById(*documentId);
      if (!name) throw argumentError("Document not found, is it included in the scope?", path);
      out.push_back(namedPart(*name));
    }
  }
  const FormulaPath after = tail(rest, 1);
  if (after.empty()) co_return out;
  if (const auto* cell = asPlainTsid(after.front())) {
    if (after.size() != 1) throw StaticCellReferenceException(pathText(path), "Invalid static cell path");
    auto elements = co_await referenceableElements(document);
    for (const auto& [id, element] : elements) {
      if (id == cell->key() && !element.artifactCoordinateId) {
        out.push_back(namedPart(element.name));
        co_return out;
      }
    }
    throw StaticCellReferenceException(pathText(path), "Static cell not found");
  }
  const auto* artifact = asCoordinate(after.front());
  if (!artifact) throw argumentError("Invalid cell component", path);
  auto elements = co_await referenceableElements(document);
  const bool formula = std::any_of(elements.begin(), elements.end(), [&](const auto& e) {
    return e.second.artifactCoordinateId == artifact->key();
  });
  if (formula) {
    auto formulas = co_await formulaResolverOf(document);
    auto sub = co_await formulas->resolveFromTsidPath(after, contexts, false, overrides);
    out.insert(out.end(), sub.begin(), sub.end());
    co_return out;
  }
  auto dataViews = co_await dataViewResolverOf(document);
  auto dataViewOverrides = co_await overridesForDataViews(document, overrides);
  if (!dataViews) throw DocumentDataViewReferenceException(pathText(path), "No inner resolver available");
  auto sub = co_await dataViews->resolveFromTsidPath(after, contexts, false, std::move(dataViewOverrides));
  out.insert(out.end(), sub.begin(), sub.end());
  co_return out;
}

Future<FormulaPath> DocumentDataReferencePathResolver::replaceTsidPathComponents(FormulaPath path,
                                                                                std::map<Tsid, Tsid> ids) {
  return replaced(std::move(path), std::move(ids));
}

Future<FormulaPath> DocumentDataReferencePathResolver::replaced(FormulaPath path, std::map<Tsid, Tsid> ids) {
  auto self = shared_from_this();
  // Where the components that are not prefixes stand in the path.
  std::vector<std::size_t> places;
  const FormulaPath kept = withoutDocumentPrefixes(path);
  for (std::size_t i = 0, k = 0; i < path.size() && k < kept.size(); ++i) {
    if (path[i] == kept[k]) {
      places.push_back(i);
      ++k;
    }
  }
  if (kept.empty()) throw argumentError("Empty path", path);
  const auto* documentPart = asCoordinate(kept.front());
  if (!documentPart) throw argumentError("First component should be a ArtifactCoordinatePathComponent", path);
  const Tsid document = documentPart->key();
  co_await documentOfCoordinate(document);
  auto replacement = [&](Tsid id) {
    auto found = ids.find(id);
    return found == ids.end() ? id : found->second;
  };
  FormulaPath copy = path;
  copy[places[0]] = coordinatePart(replacement(document));
  const FormulaPath after = tail(kept, 1);
  if (after.empty()) co_return copy;
  if (const auto* cell = asPlainTsid(after.front())) {
    if (after.size() != 1) throw StaticCellReferenceException(pathText(path), "Invalid static cell path");
    copy[places[1]] = tsidPart(replacement(cell->key()));
    co_return copy;
  }
  const auto* artifact = asCoordinate(after.front());
  if (!artifact) throw argumentError("Invalid cell component", path);
  auto elements = co_await referenceableElements(document);
  const bool formula = std::any_of(elements.begin(), elements.end(), [&](const auto& e) {
    return e.second.artifactCoordinateId == artifact->key();
  });
  copy.resize(places[0] + 1);
  FormulaPath sub;
  if (formula) {
    auto formulas = co_await formulaResolverOf(document);
    sub = co_await formulas->replaceTsidPathComponents(after, ids);
  } else {
    auto dataViews = co_await dataViewResolverOf(document);
    if (!dataViews) throw DocumentPathStateError("No inner resolver available");
    sub = co_await dataViews->replaceTsidPathComponents(after, ids);
  }
  copy.insert(copy.end(), sub.begin(), sub.end());
  co_return copy;
}

Future<std::optional<Tsid>> DocumentDataReferencePathResolver::getFormulaArtifactCoordinateIdForPath(FormulaPath path) {
  return formulaOfPath(std::move(path));
}

Future<std::optional<Tsid>> DocumentDataReferencePathResolver::formulaOfPath(FormulaPath path) {
  auto self = shared_from_this();
  const FormulaPath rest = withoutDocumentPrefixes(path);
  if (rest.empty()) throw argumentError("Empty path", path);
  if (rest.size() < 2) throw argumentError("Invalid path", path);
  const auto* documentPart = asCoordinate(rest.front());
  if (!documentPart) throw DocumentPathStateError("Expecting ArtifactCoordinatePathComponent for the second component onwards");
  const Tsid document = documentPart->key();
  const FormulaPath after = tail(rest, 1);
  if (asPlainTsid(after.front())) co_return std::nullopt;
  const auto* artifact = asCoordinate(after.front());
  if (!artifact) throw argumentError("Invalid cell component", path);
  auto elements = co_await referenceableElements(document);
  const bool formula = std::any_of(elements.begin(), elements.end(), [&](const auto& e) {
    return e.second.artifactCoordinateId == artifact->key();
  });
  if (formula) {
    auto formulas = co_await formulaResolverOf(document);
    co_return co_await formulas->getFormulaArtifactCoordinateIdForPath(after);
  }
  auto dataViews = co_await dataViewResolverOf(document);
  if (!dataViews) throw DocumentDataViewReferenceException(pathText(path), "No inner resolver available");
  co_return co_await dataViews->getFormulaArtifactCoordinateIdForPath(after);
}

// ---- prefix and closing ------------------------------------------------------------------------------------------

std::shared_ptr<const core::NamedPathComponent> DocumentDataReferencePathResolver::getLocalizedFormOfPrefix(
    const core::Locale& locale) {
  return std::make_shared<const core::NamedPathComponent>(referenceName(locale));
}

std::vector<std::shared_ptr<const core::NamedPathComponent>>
DocumentDataReferencePathResolver::allSupportedLocalizedFormsOfPrefix() {
  return {std::make_shared<const core::NamedPathComponent>(kDocumentPrefixEn),
          std::make_shared<const core::NamedPathComponent>(kDocumentPrefixPt)};
}

std::string DocumentDataReferencePathResolver::referenceName(const core::Locale& locale) {
  return locale.languageCode == "pt" ? kDocumentPrefixPt : kDocumentPrefixEn;
}

Future<void> DocumentDataReferencePathResolver::close() {
  closed_ = true;
  if (writeListener_) {
    writeListener_->cancel().ignore();
    writeListener_.reset();
  }
  readableDataViews_->disposeAll().ignore();
  reads_.clear();
  auto channels = std::move(channels_);
  channels_.clear();
  for (auto& [id, channel] : channels) channel.close().ignore();
  dataViewResolvers_->disposeAll().ignore();
  formulaResolvers_->disposeAll().ignore();
  for (auto& [id, watch] : elementWatches_) watch.cancel().ignore();
  elementWatches_.clear();
  overriddenColumns_.clear();
  elements_.clear();
  return Future<void>::value();
}

}  // namespace veltra::document_manager
