#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"

#include "veltra/platform/sql/checked_columns.h"
#include "veltra/persistence/database/converters/stored_json.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "veltra/platform/sql/connection.h"

namespace veltra::persistence {

namespace {

constexpr const char* kDocuments = "document_manager__free_documents";

std::optional<Tsid> optionalTsid(const platform::sql::Row& r, const char* column) {
  auto v = r.readNullableInt(column);
  if (!v) return std::nullopt;
  return Tsid(*v);
}

// What decides whether a watched element's content changed: reference name, declared content type, config.
struct WatchedElement {
  std::optional<JsonObject> config;
  std::optional<std::string> referenceName;
  std::optional<Json> declaredContentType;

  friend bool operator==(const WatchedElement& a, const WatchedElement& b) {
    auto sameJson = [](const std::optional<Json>& x, const std::optional<Json>& y) {
      if (!x || !y) return x.has_value() == y.has_value();
      return json_model::jsonDeepEquals(*x, *y);
    };
    return a.referenceName == b.referenceName && sameJson(a.declaredContentType, b.declaredContentType) &&
           a.config == b.config;
  }
};

WatchedElement watchedElement(const std::optional<FreeDocElement>& e) {
  if (!e) return {};
  WatchedElement w{e->config, e->metadata.referenceName, std::nullopt};
  if (e->metadata.metadata) {
    const auto& m = e->metadata.metadata->value;
    if (auto it = m.find("declared_content_type"); it != m.end()) w.declaredContentType = *it;
  }
  return w;
}


FreeDocDataSourcesCompanion dataSourceRow(const DataSourceValues& v) {
  FreeDocDataSourcesCompanion row;
  row.id = v.id;
  row.documentId = v.documentId;
  row.mainTableId = v.mainTableId;
  row.name = v.name;
  row.sourceName = v.sourceName;
  row.tablesIds = TsidsList{v.tablesIds};
  return row;
}

FreeDocDataViewsCompanion dataViewRow(const DataViewValues& v) {
  FreeDocDataViewsCompanion row;
  row.id = v.id;
  row.artifactReferenceId = v.artifactReferenceId;
  row.dmDataSourceId = v.dmDataSourceId;
  row.documentId = v.documentId;
  row.metadata = v.metadata;
  row.selectedColumnsIds = TsidsMap{v.tablesList, v.selectedColumns};
  return row;
}

}  // namespace

// ---- documents -----------------------------------------------------------------------------------------------

Future<std::optional<FreeDocument>> FreeDocumentDao::getDocumentById(Tsid id) const {
  return singleOrNull(selectWhere(freeDocuments(), where("id = ?", id)));
}

namespace {

// The rows of an element query that make values; each other row is listed apart with why.
template <class Q>
auto readableElementRows(platform::sql::QueryExecutor& q, const Q& query, Tsid containerId,
                         std::vector<UnreadableDocElement>& unreadable,
                         const std::vector<FreeDocElement>* cellsOfContainer = nullptr) {
  const bool tables = cellsOfContainer != nullptr;
  auto rows = q.runSelect(query.sql, query.args);
  std::vector<FreeDocElement> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    try {
      out.push_back(query.map(r));
    } catch (const std::exception& e) {
      std::optional<Tsid> view;
      if (auto raw = r.readNullableInt("dm_data_view_id")) view = Tsid(*raw);
      UnreadableDocElement aside{Tsid(r.readInt("id")), containerId, e.what(), view, tables, {}};
      if (tables && !cellsOfContainer->empty()) {
        // Which of the container's cells it names, read from the stored bytes without decoding them, so they go
        // aside with it: the list may be past every bound, the container's cells are few.
        try {
          std::vector<std::string> decimals;
          decimals.reserve(cellsOfContainer->size());
          for (const auto& cell : *cellsOfContainer) decimals.push_back(cell.id.toDecimal());
          std::unordered_map<std::string_view, std::size_t> indexOf;
          for (std::size_t i = 0; i < decimals.size(); ++i) indexOf.emplace(decimals[i], i);
          std::vector<char> named(decimals.size(), 0);
          const platform::sql::Blob bytes = r.readBlob("metadata");
          for (std::string_view id : storedJsonbMemberTexts(bytes, "matrixIds")) {
            if (auto found = indexOf.find(id); found != indexOf.end()) named[found->second] = 1;
          }
          for (std::size_t i = 0; i < named.size(); ++i) {
            if (named[i]) aside.cellIds.push_back((*cellsOfContainer)[i].id);
          }
        } catch (const std::exception&) {
        }
      }
      unreadable.push_back(std::move(aside));
    }
  }
  return out;
}

}  // namespace

Future<FreeDocumentContents> FreeDocumentDao::getDocumentContents(Tsid documentId) const {
  // The same queries as the single reads, in one job: a load otherwise waits on the worker once for each.
  return read<FreeDocumentContents>([documents = freeDocuments(), containers = freeDocContainers(),
                                     elements = freeDocElements(), sources = freeDocDataSources(),
                                     views = freeDocDataViews(), documentId](Executor& q) {
    FreeDocumentContents out;
    out.document = runSingleOrNull(q, selectWhere(documents, where("id = ?", documentId)));
    if (!out.document) return out;
    out.root = runSingleOrNull(q, selectWhere(containers, where("document_id = ? AND parent_container IS NULL", documentId)));
    out.containers = runList(q, selectWhere(containers, where("document_id = ?", documentId)));
    for (const auto& c : out.containers) {
      ContainerElements e;
      e.containerId = c.id;
      e.cells = readableElementRows(q, selectWhere(elements, where("container_id = ? AND type = ?", c.id, ElementType::cell)),
                                    c.id, out.unreadableElements);
      e.tables = readableElementRows(q, selectWhere(elements, where("container_id = ? AND type = ?", c.id, ElementType::table)),
                                     c.id, out.unreadableElements, &e.cells);
      out.elements.push_back(std::move(e));
    }
    out.dataSources = runList(q, selectWhere(sources, where("document_id = ?", documentId)));
    out.dataViews = runList(q, selectWhere(views, where("document_id = ?", documentId)));
    return out;
  });
}

Future<std::optional<ArtifactMetadataProperties>> FreeDocumentDao::getDocumentMetadataById(Tsid id) const {
  return metadataById(freeDocuments(), id);
}

Future<std::vector<ArtifactMetadataProperties>> FreeDocumentDao::getDocumentsMetadata(std::vector<Tsid> ids) const {
  if (ids.empty()) return Future<std::vector<ArtifactMetadataProperties>>::value({});
  if (ids.size() == 1) {
    return getDocumentMetadataById(ids.front()).then([](std::optional<ArtifactMetadataProperties> one) {
      return one ? std::vector<ArtifactMetadataProperties>{*one} : std::vector<ArtifactMetadataProperties>{};
    });
  }
  return metadataOf(freeDocuments(), std::move(ids));
}

Future<std::vector<DocumentCreationMetadata>> FreeDocumentDao::getAllDocumentsMetadata(
    FreeDocumentArtifactType artifactType, std::optional<std::vector<Tsid>> artifactReferencesIds) const {
  auto condition = where("status = 'ACTIVE' AND artifact_type = ?", artifactType);
  if (artifactReferencesIds) condition = condition && isIn("origin_document_reference_id", *artifactReferencesIds);
  return list(query<DocumentCreationMetadata>(
      "SELECT id, name, creation_date FROM " + freeDocuments()->fromClause() + " WHERE " + condition.sql,
      condition.args, {kDocuments}, [](SqlRowRef r) {
        return DocumentCreationMetadata{DateTime(std::chrono::microseconds(r.readInt("creation_date"))),
                                        Tsid(r.readInt("id")), r.readString("name")};
      }));
}

Future<std::vector<TemplateListing>> FreeDocumentDao::getActiveTemplatesWithCoordinates(std::string module,
                                                                                        std::string coordinateType) const {
  // Two ordered range reads merged here: the coordinates of the type come from their unique (module, type,
  // artifact) index alone, which costs less than a seek per template or a bound list of every id. Each row is
  // converted once, from the engine's values.
  std::string templates = "SELECT id, name, creation_date FROM " + freeDocuments()->fromClause() +
                          " WHERE status = 'ACTIVE' AND artifact_type = ? ORDER BY id";
  std::string coordinates =
      "SELECT artifact_id, id FROM references_manager__artifact_coordinates WHERE module = ? AND "
      "module_artifact_type = ? ORDER BY artifact_id";
  return read<std::vector<TemplateListing>>([templates = std::move(templates), coordinates = std::move(coordinates),
                                             templateArgs = bound(FreeDocumentArtifactType::template_),
                                             coordinateArgs = bound(std::move(module), std::move(coordinateType))](
                                                Executor& q) {
    using Cells = platform::sql::Connection::Cells;
    std::vector<TemplateListing> out;
    auto connection = q.connection();
    connection->each(templates, templateArgs, [&out](const Cells& cells) {
      TemplateListing t;
      t.id = Tsid(cells.integer(0));
      t.name = std::string(cells.text(1));
      t.creationDate = DateTime(std::chrono::microseconds(cells.integer(2)));
      out.push_back(std::move(t));
    });
    if (out.empty()) return out;
    auto next = out.begin();
    connection->each(coordinates, coordinateArgs, [&out, &next](const Cells& cells) {
      const std::int64_t artifact = cells.integer(0);
      while (next != out.end() && next->id.toLong() < artifact) ++next;
      if (next != out.end() && next->id.toLong() == artifact) next->coordinateId = Tsid(cells.integer(1));
    });
    return out;
  });
}

Future<std::optional<FreeDocumentArtifactType>> FreeDocumentDao::getDocumentArtifactTypesById(Tsid id) const {
  return singleOrNull(query<FreeDocumentArtifactType>(
      "SELECT artifact_type FROM " + freeDocuments()->fromClause() + " WHERE id = ? AND status = 'ACTIVE'", bound(id),
      {kDocuments}, [](SqlRowRef r) { return FreeDocumentsTable::converterartifactType().fromSql(r.at("artifact_type")); }));
}

Future<std::optional<std::string>> FreeDocumentDao::getTemplateNameById(Tsid id) const {
  return singleOrNull(query<std::string>(
      "SELECT name FROM " + freeDocuments()->fromClause() + " WHERE id = ? AND status = 'ACTIVE'", bound(id),
      {kDocuments}, [](SqlRowRef r) { return r.readString("name"); }));
}

Future<std::vector<std::string>> FreeDocumentDao::getTemplatesNamesWithPrefix(std::string prefix) const {
  // The prefix is the user's text: its wildcards match only themselves.
  return list(query<std::string>("SELECT name FROM " + freeDocuments()->fromClause() +
                                     " WHERE name LIKE ? ESCAPE '\\' AND artifact_type = ? ORDER BY name",
                                 bound(likePrefix(prefix), FreeDocumentArtifactType::template_), {kDocuments},
                                 [](SqlRowRef r) { return r.readString("name"); }));
}

Future<std::vector<OriginDocumentReference>> FreeDocumentDao::getOriginDocumentReferenceIdsByArtifactsIds(
    std::vector<Tsid> ids) const {
  auto condition = isIn("id", ids);
  return list(query<OriginDocumentReference>(
      "SELECT id, origin_document_reference_id FROM " + freeDocuments()->fromClause() + " WHERE " + condition.sql +
          " AND status = 'ACTIVE'",
      condition.args, {kDocuments}, [](SqlRowRef r) {
        return OriginDocumentReference{Tsid(r.readInt("id")), optionalTsid(r, "origin_document_reference_id")};
      }));
}

platform::async::Stream<std::string> FreeDocumentDao::watchDocumentNameChanges(Tsid id) const {
  return watchSingle(query<std::string>(
                         "SELECT name FROM " + freeDocuments()->fromClause() + " WHERE id = ? AND status = 'ACTIVE'",
                         bound(id), {kDocuments}, [](SqlRowRef r) { return r.readString("name"); }))
      .distinct();
}

Future<FreeDocument> FreeDocumentDao::insertDocument(NewFreeDocument v) const {
  FreeDocumentsCompanion row;
  row.id = v.id;
  row.name = v.name;
  row.ownerId = v.ownerId;
  row.artifactType = v.artifactType;
  row.format = v.format;
  row.pages = v.pages;
  row.size = v.size;
  row.units = v.units;
  row.originTemplateId = v.originTemplateId;
  row.creationDate = core::currentDateTime();
  row.lastModificationDate = core::currentDateTime();
  return insertReturning(freeDocuments(), std::move(row));
}

Future<FreeDocument> FreeDocumentDao::updateDocument(Tsid id, DocumentChanges changes) const {
  FreeDocumentsCompanion row;
  if (changes.name) row.name = *changes.name;
  if (changes.status) row.status = std::optional<std::string>(*changes.status);
  if (changes.pages) row.pages = *changes.pages;
  if (changes.originDocumentReferenceId) row.originDocumentReferenceId = changes.originDocumentReferenceId;
  if (row == FreeDocumentsCompanion{}) {
    return Future<FreeDocument>::failWith(StateError(kSingleRowUpdateMessage));
  }
  // Every change of the document is a modification of it.
  row.lastModificationDate = core::currentDateTime();
  return updateSingle(freeDocuments(), std::move(row), where("status = 'ACTIVE' AND id = ?", id),
                      kSingleRowUpdateMessage);
}

// ---- containers ----------------------------------------------------------------------------------------------

Future<std::optional<FreeDocContainer>> FreeDocumentDao::getContainerById(Tsid id) const {
  return singleOrNull(selectWhere(freeDocContainers(), where("id = ?", id)));
}

Future<std::vector<FreeDocContainer>> FreeDocumentDao::getContainersByDocumentId(Tsid documentId) const {
  return list(selectWhere(freeDocContainers(), where("document_id = ?", documentId)));
}

Future<std::optional<FreeDocContainer>> FreeDocumentDao::getRootContainerByDocumentId(Tsid documentId) const {
  return singleOrNull(selectWhere(freeDocContainers(), where("document_id = ? AND parent_container IS NULL", documentId)));
}

Future<std::optional<std::vector<Tsid>>> FreeDocumentDao::getOrderedListByContainerId(Tsid containerId) const {
  return getContainerById(containerId).then([](std::optional<FreeDocContainer> c) -> std::optional<std::vector<Tsid>> {
    if (!c) return std::nullopt;
    return c->orderedIds.ids;
  });
}

Future<FreeDocContainer> FreeDocumentDao::insertContainer(Tsid documentId, Tsid id, std::vector<Tsid> orderedIds,
                                                          std::optional<Tsid> parentContainer,
                                                          std::optional<Rect> rect, ContainerType type) const {
  FreeDocContainersCompanion row;
  row.id = id;
  row.documentId = documentId;
  row.type = type;
  row.orderedIds = TsidsList{std::move(orderedIds)};
  row.rect = rect.value_or(Rect{});
  if (parentContainer) row.parentContainer = parentContainer;
  return insertReturning(freeDocContainers(), std::move(row));
}

Future<FreeDocContainer> FreeDocumentDao::insertRootContainer(Tsid documentId, Tsid id, ContainerType type) const {
  return insertContainer(documentId, id, {}, std::nullopt, std::nullopt, type);
}

Future<FreeDocContainer> FreeDocumentDao::updateOrderedList(Tsid containerId, std::vector<Tsid> ids) const {
  FreeDocContainersCompanion row;
  row.orderedIds = TsidsList{std::move(ids)};
  return updateSingle(freeDocContainers(), std::move(row), where("id = ?", containerId), kSingleRowUpdateMessage);
}

Future<bool> FreeDocumentDao::addToOrRemoveFromOrderedList(Tsid containerId, bool add, std::vector<Tsid> ids) const {
  auto table = freeDocContainers();
  // Read and write in one job, so they see and change one state of the container.
  return write<bool>([table, containerId, add, ids = std::move(ids)](Executor& q) {
    auto stored = runSingleOrNull(q, selectWhere(table, where("id = ?", containerId)));
    std::vector<Tsid> list = stored ? stored->orderedIds.ids : std::vector<Tsid>{};
    bool changed = false;
    for (const auto& id : ids) {
      auto it = std::find(list.begin(), list.end(), id);
      if (add && it == list.end()) {
        list.push_back(id);
        changed = true;
      } else if (!add && it != list.end()) {
        list.erase(it);
        changed = true;
      }
    }
    if (!changed) return false;
    FreeDocContainersCompanion row;
    row.orderedIds = TsidsList{std::move(list)};
    runUpdateSingle(q, table, row, where("id = ?", containerId), fixedMessage(kSingleRowUpdateMessage));
    return true;
  });
}

// ---- elements ------------------------------------------------------------------------------------------------

Future<std::optional<FreeDocElement>> FreeDocumentDao::getDocElementById(Tsid id) const {
  return singleOrNull(selectWhere(freeDocElements(), where("id = ?", id)));
}

Future<std::vector<FreeDocElement>> FreeDocumentDao::getCellElementsByContainerId(Tsid containerId) const {
  return list(selectWhere(freeDocElements(), where("container_id = ? AND type = ?", containerId, ElementType::cell)));
}

Future<std::vector<FreeDocElement>> FreeDocumentDao::getTableElementsByContainerId(Tsid containerId) const {
  return list(selectWhere(freeDocElements(), where("container_id = ? AND type = ?", containerId, ElementType::table)));
}

platform::async::Stream<ElementContent> FreeDocumentDao::watchElementContent(Tsid id) const {
  return watchSingleOrNull(selectWhere(freeDocElements(), where("id = ?", id)))
      .map([](std::optional<FreeDocElement> e) { return watchedElement(e); })
      .distinct()
      .map([](WatchedElement w) { return ElementContent{std::move(w.config), std::move(w.referenceName)}; });
}

platform::async::Stream<std::set<ReferenceableElement>> FreeDocumentDao::watchReferenceableElements(Tsid documentId) const {
  auto elements = freeDocElements();
  auto sql = "SELECT e.* FROM " + elements->actualTableName() + " AS e INNER JOIN " +
             freeDocContainers()->actualTableName() +
             " AS c ON c.id = e.container_id AND c.document_id = ? WHERE e.type = ?";
  auto cells = query<ReferenceableElement>(
      std::move(sql), bound(documentId, ElementType::cell),
      {elements->actualTableName(), freeDocContainers()->actualTableName()}, [elements](SqlRowRef r) {
        auto e = elements->map(r);
        return ReferenceableElement{e.id, e.artifactReferenceId, e.metadata.referenceName};
      });
  return watchList(std::move(cells))
      .map([](std::vector<ReferenceableElement> v) { return std::set<ReferenceableElement>(v.begin(), v.end()); })
      .distinct();
}

Future<std::vector<ElementArtifactAndMetadata>> FreeDocumentDao::getElementRowsWithArtifactOrMetadataKey() const {
  // Metadata is stored wrapped with its digest ("$.value") or plain ("$"); a "cf" key counts whatever its
  // value, per-cell metadata only when present and not null.
  std::string condition;
  for (std::string prefix : {"$.value", "$"}) {
    condition += " OR json_type(metadata, '" + prefix + ".metadata.\"cf\"') IS NOT NULL";
    condition += " OR NOT (json_type(metadata, '" + prefix + ".metadataByCellKey') = 'null')";
  }
  return list(query<ElementArtifactAndMetadata>(
      "SELECT artifact_reference_id, metadata FROM " + freeDocElements()->fromClause() +
          " WHERE artifact_reference_id IS NOT NULL" + condition,
      {}, {freeDocElements()->actualTableName()}, [](SqlRowRef r) {
        return ElementArtifactAndMetadata{optionalTsid(r, "artifact_reference_id"),
                                          FreeDocElementsTable::elementMetadataBinaryConverter().fromSql(r.at("metadata"))};
      }));
}

Future<bool> FreeDocumentDao::isArtifactReferenceHeld(Tsid artifactReferenceId) const {
  return list(query<std::int64_t>("SELECT 1 AS held FROM " + freeDocElements()->fromClause() +
                                      " WHERE artifact_reference_id = ? LIMIT 1",
                                  bound(artifactReferenceId), {freeDocElements()->actualTableName()},
                                  [](SqlRowRef r) { return r.readInt("held"); }))
      .then([](std::vector<std::int64_t> rows) { return !rows.empty(); });
}

Future<FreeDocElement> FreeDocumentDao::insertDocElement(NewDocElement v) const {
  FreeDocElementsCompanion row;
  row.id = v.id;
  row.config = v.config;
  row.containerId = v.containerId;
  row.metadata = v.metadata;
  row.rect = v.rect;
  row.type = v.type;
  if (v.dmDataViewId) row.dmDataViewId = v.dmDataViewId;
  if (v.artifactReferenceId) row.artifactReferenceId = v.artifactReferenceId;
  if (v.parentElement) row.parentElement = v.parentElement;
  return insertReturning(freeDocElements(), std::move(row));
}

Future<std::int64_t> FreeDocumentDao::insertOnConflictUpdateCellElement(CellElementValues v) const {
  FreeDocElementsCompanion row;
  row.id = v.id;
  row.type = ElementType::cell;
  row.config = v.config;
  row.containerId = v.containerId;
  row.metadata = v.metadata;
  row.rect = v.rect;
  // Left out when null, so an existing row keeps them.
  if (v.artifactReferenceId) row.artifactReferenceId = v.artifactReferenceId;
  if (v.dmDataViewId) row.dmDataViewId = v.dmDataViewId;
  if (v.parentElement) row.parentElement = v.parentElement;
  return insertOrUpdate(freeDocElements(), std::move(row));
}

namespace {
FreeDocElementsCompanion elementChanges(ElementMetadata metadata, DocElementChanges c) {
  FreeDocElementsCompanion row;
  row.metadata = std::move(metadata);
  if (c.config) row.config = *c.config;
  if (c.containerId) row.containerId = *c.containerId;
  if (c.dmDataViewId) row.dmDataViewId = c.dmDataViewId;
  if (c.parentCellId) row.parentElement = c.parentCellId;
  if (c.rect) row.rect = *c.rect;
  return row;
}
}  // namespace

Future<FreeDocElement> FreeDocumentDao::updateDocElement(Tsid id, ElementMetadata metadata, DocElementChanges c) const {
  return updateSingle(freeDocElements(), elementChanges(std::move(metadata), std::move(c)), where("id = ?", id),
                      kSingleRowUpdateMessage);
}

Future<void> FreeDocumentDao::writeDocElement(Tsid id, ElementMetadata metadata, DocElementChanges c) const {
  auto table = freeDocElements();
  return write<void>([table, row = elementChanges(std::move(metadata), std::move(c)), id](Executor& q) {
    const auto columns = platform::sql::checkedColumns(*table, row, false);
    platform::sql::Args args;
    const auto statement = detail::updateStatement(*table, columns, where("id = ?", id), false, args);
    // Other counts fail as updateDocElement does; the caller's transaction undoes them.
    if (q.runUpdate(statement, args) != 1) throw StateError(kSingleRowUpdateMessage);
  });
}

Future<std::optional<FreeDocElement>> FreeDocumentDao::deleteDocElement(Tsid id) const {
  return firstOf(removeReturning(freeDocElements(), where("id = ?", id)));
}

Future<std::vector<FreeDocElement>> FreeDocumentDao::deleteDocElementByDMDataViewId(Tsid dmDataViewId) const {
  return removeReturning(freeDocElements(), where("dm_data_view_id = ?", dmDataViewId));
}

// ---- data sources and data views -----------------------------------------------------------------------------

namespace {

// Reads by key, then inserts the row or rewrites every column of it.
template <class Table, class Companion, class Rewrite>
typename Table::RowType insertOrRewrite(platform::sql::QueryExecutor& q, const std::shared_ptr<const Table>& table,
                                        Tsid id, const Companion& row, Rewrite rewrite) {
  auto stored = q.runSelect("SELECT 1 FROM " + table->fromClause() + " WHERE id = ?", bound(id));
  if (stored.empty()) return table->insertReturning(q, row);
  auto rows = rewrite(row);
  if (rows.size() != 1) throw StateError(kSingleRowUpdateMessage);
  return std::move(rows.front());
}

}  // namespace

Future<std::optional<FreeDocDataSource>> FreeDocumentDao::getDataSourceById(Tsid id) const {
  return singleOrNull(selectWhere(freeDocDataSources(), where("id = ?", id)));
}

Future<std::vector<FreeDocDataSource>> FreeDocumentDao::getDataSourceByDocumentId(Tsid documentId) const {
  return list(selectWhere(freeDocDataSources(), where("document_id = ?", documentId)));
}

Future<FreeDocDataSource> FreeDocumentDao::insertOrUpdateDS(DataSourceValues values) const {
  auto table = freeDocDataSources();
  return write<FreeDocDataSource>([table, values = std::move(values)](Executor& q) {
    auto rewrite = [&](const FreeDocDataSourcesCompanion& row) { return runUpdateReturning(q, table, row, where("id = ?", values.id)); };
    return insertOrRewrite(q, table, values.id, dataSourceRow(values), rewrite);
  });
}

Future<std::int64_t> FreeDocumentDao::deleteDMDataSource(Tsid id) const {
  return remove(freeDocDataSources(), where("id = ?", id));
}

Future<std::optional<FreeDocDataView>> FreeDocumentDao::getDataViewById(Tsid id) const {
  return singleOrNull(selectWhere(freeDocDataViews(), where("id = ?", id)));
}

Future<std::vector<FreeDocDataView>> FreeDocumentDao::getDataViewByDocumentId(Tsid documentId) const {
  return list(selectWhere(freeDocDataViews(), where("document_id = ?", documentId)));
}

Future<std::vector<FreeDocDataView>> FreeDocumentDao::getDMDataViewsByDMDataSourceId(Tsid dmDataSourceId) const {
  return list(selectWhere(freeDocDataViews(), where("dm_data_source_id = ?", dmDataSourceId)));
}

Future<FreeDocDataView> FreeDocumentDao::insertDV(DataViewValues values) const {
  return insertReturning(freeDocDataViews(), dataViewRow(values));
}

Future<FreeDocDataView> FreeDocumentDao::insertOrUpdateDV(DataViewValues values) const {
  auto table = freeDocDataViews();
  return write<FreeDocDataView>([table, values = std::move(values)](Executor& q) {
    auto rewrite = [&](const FreeDocDataViewsCompanion& row) { return runUpdateReturning(q, table, row, where("id = ?", values.id)); };
    return insertOrRewrite(q, table, values.id, dataViewRow(values), rewrite);
  });
}

Future<std::int64_t> FreeDocumentDao::deleteDMDataView(Tsid id) const {
  return remove(freeDocDataViews(), where("id = ?", id));
}

}  // namespace veltra::persistence
