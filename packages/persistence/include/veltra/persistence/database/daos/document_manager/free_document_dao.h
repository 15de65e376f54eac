#pragma once
// Free (page-layout) documents: templates and instances, the containers that lay out their pages, the elements
// placed in them, and each document's own data sources and data views.

#include <set>
#include <tuple>

#include "veltra/persistence/database/daos/common_forms.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_sources.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_views.h"
#include "veltra/persistence/tables/document_manager__free_doc_elements.h"
#include "veltra/persistence/tables/document_manager__free_documents.h"

namespace veltra::persistence {

struct DocumentCreationMetadata {
  DateTime creationDate;
  Tsid id;
  std::string name;
  friend bool operator==(const DocumentCreationMetadata&, const DocumentCreationMetadata&) = default;
};

// An active template as a list of templates shows it, with its artifact coordinate.
struct TemplateListing {
  Tsid id;
  std::string name;
  DateTime creationDate;
  // None for a template that has no coordinate of the asked type.
  std::optional<Tsid> coordinateId;
  friend bool operator==(const TemplateListing&, const TemplateListing&) = default;
};

struct OriginDocumentReference {
  Tsid id;
  std::optional<Tsid> originDocumentReferenceId;
  friend bool operator==(const OriginDocumentReference&, const OriginDocumentReference&) = default;
};

struct NewFreeDocument {
  FreeDocumentArtifactType artifactType{};
  FormatType format{};
  Tsid id;
  std::string name;
  std::optional<Tsid> originTemplateId;
  Tsid ownerId;
  Pages pages;
  Size size;
  Units units{};
};

// What a watched element shows: its configuration and the name formulas refer to it by.
struct ElementContent {
  std::optional<JsonObject> config;
  std::optional<std::string> referenceName;
  friend bool operator==(const ElementContent&, const ElementContent&) = default;
};

struct ReferenceableElement {
  Tsid id;
  std::optional<Tsid> artifactReferenceId;
  std::optional<std::string> referenceName;
  friend auto operator<=>(const ReferenceableElement& a, const ReferenceableElement& b) {
    return std::tie(a.id, a.artifactReferenceId, a.referenceName) <=>
           std::tie(b.id, b.artifactReferenceId, b.referenceName);
  }
  friend bool operator==(const ReferenceableElement&, const ReferenceableElement&) = default;
};

struct ElementArtifactAndMetadata {
  std::optional<Tsid> artifactReferenceId;
  ElementMetadata metadata;
};

struct NewDocElement {
  JsonObject config;
  Tsid containerId;
  std::optional<Tsid> dmDataViewId;
  Tsid id;
  ElementMetadata metadata;
  Rect rect;
  ElementType type{};
  std::optional<Tsid> artifactReferenceId;
  std::optional<Tsid> parentElement;
};

struct CellElementValues {
  std::optional<Tsid> artifactReferenceId;
  JsonObject config;
  Tsid containerId;
  std::optional<Tsid> dmDataViewId;
  Tsid id;
  ElementMetadata metadata;
  std::optional<Tsid> parentElement;
  Rect rect;
};

struct DocElementChanges {
  std::optional<JsonObject> config{};
  std::optional<Tsid> containerId{};
  std::optional<Tsid> dmDataViewId{};
  std::optional<Tsid> parentCellId{};
  std::optional<Rect> rect{};
};

struct DataSourceValues {
  Tsid documentId;
  Tsid id;
  Tsid mainTableId;
  std::string name;
  std::string sourceName;
  std::vector<Tsid> tablesIds;
};

struct DataViewValues {
  Tsid artifactReferenceId;
  Tsid dmDataSourceId;
  Tsid documentId;
  Tsid id;
  JsonObject metadata;
  std::map<std::int64_t, std::vector<Tsid>> selectedColumns;
  std::vector<Tsid> tablesList;
};

struct DocumentChanges {
  std::optional<std::string> name{};
  std::optional<std::string> status{};
  std::optional<Pages> pages{};
  std::optional<Tsid> originDocumentReferenceId{};
};

// A container's elements as the container's own reads list them.
struct ContainerElements {
  Tsid containerId;
  std::vector<FreeDocElement> cells;
  std::vector<FreeDocElement> tables;
};

// An element row of a load that could not be made into a value (its config not an object, a column unreadable).
struct UnreadableDocElement {
  Tsid id;
  Tsid containerId;
  std::string error;
  std::optional<Tsid> dmDataViewId;  // the data view it shows, still claimed by it
  bool table = false;                // a table's row: its cells go aside with it
  std::vector<Tsid> cellIds;         // the cells a table's row names, as far as they can be read
};

// Everything a load reads of one document, each part as its own query gives it.
struct FreeDocumentContents {
  std::optional<FreeDocument> document;
  std::optional<FreeDocContainer> root;
  std::vector<FreeDocContainer> containers;
  std::vector<ContainerElements> elements;  // in the order of `containers`
  // Rows of `elements` left out because they could not be read; the rest loads without them.
  std::vector<UnreadableDocElement> unreadableElements;
  std::vector<FreeDocDataSource> dataSources;
  std::vector<FreeDocDataView> dataViews;
};

class FreeDocumentDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  std::shared_ptr<const FreeDocumentsTable> freeDocuments() const { return tables().freeDocuments(); }
  std::shared_ptr<const FreeDocContainersTable> freeDocContainers() const { return tables().freeDocContainers(); }
  std::shared_ptr<const FreeDocElementsTable> freeDocElements() const { return tables().freeDocElements(); }
  std::shared_ptr<const FreeDocDataSourcesTable> freeDocDataSources() const { return tables().freeDocDataSources(); }
  std::shared_ptr<const FreeDocDataViewsTable> freeDocDataViews() const { return tables().freeDocDataViews(); }

  // Documents.
  Future<std::optional<FreeDocument>> getDocumentById(Tsid id) const;
  Future<std::optional<ArtifactMetadataProperties>> getDocumentMetadataById(Tsid id) const;
  Future<std::vector<ArtifactMetadataProperties>> getDocumentsMetadata(std::vector<Tsid> ids) const;
  Future<std::vector<DocumentCreationMetadata>> getAllDocumentsMetadata(
      FreeDocumentArtifactType artifactType, std::optional<std::vector<Tsid>> artifactReferencesIds = {}) const;
  // Every active template by increasing id, each with its coordinate of `coordinateType` in `module`, read in one
  // job on the worker.
  Future<std::vector<TemplateListing>> getActiveTemplatesWithCoordinates(std::string module,
                                                                         std::string coordinateType) const;
  Future<std::optional<FreeDocumentArtifactType>> getDocumentArtifactTypesById(Tsid id) const;
  Future<std::optional<std::string>> getTemplateNameById(Tsid id) const;
  // Template names that begin with `prefix` taken literally, deleted templates included, ascending.
  Future<std::vector<std::string>> getTemplatesNamesWithPrefix(std::string prefix) const;
  Future<std::vector<OriginDocumentReference>> getOriginDocumentReferenceIdsByArtifactsIds(std::vector<Tsid> ids) const;
  // The active document's name, again on each change; fails when the document is gone.
  platform::async::Stream<std::string> watchDocumentNameChanges(Tsid id) const;
  Future<FreeDocument> insertDocument(NewFreeDocument values) const;
  // The given columns and the modification date, on the active document; fails unless exactly one row changed.
  Future<FreeDocument> updateDocument(Tsid id, DocumentChanges changes) const;

  // The document, its containers and elements, data sources and data views, read in one job.
  Future<FreeDocumentContents> getDocumentContents(Tsid documentId) const;

  // Containers.
  Future<std::optional<FreeDocContainer>> getContainerById(Tsid id) const;
  Future<std::vector<FreeDocContainer>> getContainersByDocumentId(Tsid documentId) const;
  Future<std::optional<FreeDocContainer>> getRootContainerByDocumentId(Tsid documentId) const;
  Future<std::optional<std::vector<Tsid>>> getOrderedListByContainerId(Tsid containerId) const;
  Future<FreeDocContainer> insertContainer(Tsid documentId, Tsid id, std::vector<Tsid> orderedIds,
                                           std::optional<Tsid> parentContainer, std::optional<Rect> rect,
                                           ContainerType type) const;
  Future<FreeDocContainer> insertRootContainer(Tsid documentId, Tsid id, ContainerType type) const;
  Future<FreeDocContainer> updateOrderedList(Tsid containerId, std::vector<Tsid> ids) const;
  // Whether the list changed (and so was written).
  Future<bool> addToOrRemoveFromOrderedList(Tsid containerId, bool add, std::vector<Tsid> ids) const;

  // Elements.
  Future<std::optional<FreeDocElement>> getDocElementById(Tsid id) const;
  Future<std::vector<FreeDocElement>> getCellElementsByContainerId(Tsid containerId) const;
  Future<std::vector<FreeDocElement>> getTableElementsByContainerId(Tsid containerId) const;
  platform::async::Stream<ElementContent> watchElementContent(Tsid id) const;
  platform::async::Stream<std::set<ReferenceableElement>> watchReferenceableElements(Tsid documentId) const;
  Future<std::vector<ElementArtifactAndMetadata>> getElementRowsWithArtifactOrMetadataKey() const;
  // Whether any element still holds the artifact reference.
  Future<bool> isArtifactReferenceHeld(Tsid artifactReferenceId) const;
  Future<FreeDocElement> insertDocElement(NewDocElement values) const;
  Future<std::int64_t> insertOnConflictUpdateCellElement(CellElementValues values) const;
  Future<FreeDocElement> updateDocElement(Tsid id, ElementMetadata metadata, DocElementChanges changes = {}) const;
  // The same write, failing the same way, without reading the row back (an editor saves on every move).
  Future<void> writeDocElement(Tsid id, ElementMetadata metadata, DocElementChanges changes = {}) const;
  Future<std::optional<FreeDocElement>> deleteDocElement(Tsid id) const;
  Future<std::vector<FreeDocElement>> deleteDocElementByDMDataViewId(Tsid dmDataViewId) const;

  // Data sources.
  Future<std::optional<FreeDocDataSource>> getDataSourceById(Tsid id) const;
  Future<std::vector<FreeDocDataSource>> getDataSourceByDocumentId(Tsid documentId) const;
  Future<FreeDocDataSource> insertOrUpdateDS(DataSourceValues values) const;
  Future<std::int64_t> deleteDMDataSource(Tsid id) const;

  // Data views.
  Future<std::optional<FreeDocDataView>> getDataViewById(Tsid id) const;
  Future<std::vector<FreeDocDataView>> getDataViewByDocumentId(Tsid documentId) const;
  Future<std::vector<FreeDocDataView>> getDMDataViewsByDMDataSourceId(Tsid dmDataSourceId) const;
  Future<FreeDocDataView> insertDV(DataViewValues values) const;
  Future<FreeDocDataView> insertOrUpdateDV(DataViewValues values) const;
  Future<std::int64_t> deleteDMDataView(Tsid id) const;
};


}  // namespace veltra::persistence
