#pragma once
// The storage of free documents, templates and the instances made from them: the five document tables read and
// written through the change-logged offline executor, the data views a document binds to opened through the
// registered data sources, and shared watches of names and element contents. Compound writes run in one
// transaction (joining the caller's), so a failure leaves nothing behind.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/utils/helpers/shared_replay_latest_stream.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/repository/formula_artifact_claims.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"
#include "veltra/persistence/database/repository/base_repository.h"
#include "veltra/persistence/sync_controller/table_update_event.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::flows {
class FormulaService;
}

namespace veltra::document_manager {

using platform::async::Future;
using platform::async::Stream;

inline constexpr const char* kFreeDocumentRepositoryLoggerName = "Dirareda Rariroz Repository";
inline constexpr const char* kFreeTemplateArtifactType = "free_template";
inline constexpr const char* kFreeInstanceArtifactType = "free_instance";
inline constexpr const char* kFreeDocDataViewsTable = "document_manager__free_doc_data_views";

// A data view of a document, open, with the data source that serves it.
struct OpenedDataView {
  persistence::data_sources::DataSourcePtr dataSource;
  persistence::data_sources::DataViewPtr dataView;
};

// A document's data view looked up while loading: open, known to be gone (its reference or coordinate is missing,
// or its data source has no live view there), or not openable for another reason, which must not be taken for gone.
struct DataViewLookup {
  enum class Outcome { opened, gone, failed };
  Outcome outcome = Outcome::failed;
  std::optional<OpenedDataView> opened;
  std::string failure;  // why, for a failed lookup
};

struct DocumentCreation {
  core::DateTime creationDate;
  std::string name;
  friend bool operator==(const DocumentCreation&, const DocumentCreation&) = default;
};

struct InstanceMetadata {
  Tsid id;
  std::string name;
  friend bool operator==(const InstanceMetadata&, const InstanceMetadata&) = default;
};

struct DMDataSourceWithDocument {
  DMDataSource dmDataSource;
  Tsid documentId;
};

// What removing the data views that no longer fit their edited data source took away.
struct RemovedDataViews {
  std::vector<Tsid> deletedDMDataViewIds;
  std::map<Tsid, std::vector<Tsid>> deletedElementIds;  // container id -> element ids
};

// A document's layout as stored, tables reduced to their column headers: what formula warnings are worked out on,
// without opening a data view or repairing anything.
struct FormulaWarningLayout {
  std::map<Tsid, Tsid> artifactReferences;  // static cell id -> artifact reference id
  std::map<Tsid, ElementContainer> containers;
  std::map<Tsid, CellElementPtr> nestedOrHiddenElements;
  std::vector<Tsid> orderedIds;
  Tsid rootId;
  FreeDocument templateDocument;
  std::map<Tsid, TemplateElementPtr> topLevelElements;
};

// A stored template or instance as the editor works on it. The data views are open; the caller owns them from
// the moment the record is returned and closes them.
struct TemplateRecord {
  std::map<Tsid, Tsid> artifactReferences;  // static cell id -> artifact reference id
  std::map<Tsid, ElementContainer> containers;
  std::map<Tsid, persistence::data_sources::DataViewPtr> dataViewsByDMDataViewId;
  std::map<Tsid, CellElementPtr> nestedOrHiddenElements;  // cells of tables, bound cells not on the root's list
  ElementContainer rootContainer;
  FreeDocument templateDocument;
  std::map<Tsid, TemplateElementPtr> topLevelElements;
  // The rows an instance's page cells are bound to: their cells hold them only weakly.
  std::vector<std::shared_ptr<persistence::data_sources::DataViewRow>> pageRows;
};

class FreeDocumentRepository;
using RepositoryPtr = std::shared_ptr<FreeDocumentRepository>;

// Always made by make_shared: an operation holds the repository until its last step, so one still waiting on the
// file when its owner lets go (an editor closed, a window gone) ends as if nothing had happened.
class FreeDocumentRepository : public persistence::BaseRepository,
                               public std::enable_shared_from_this<FreeDocumentRepository> {
 public:
  struct Dependencies {
    std::shared_ptr<persistence::DatabaseExecutor> executor;  // change-logged, offline
    platform::locator::Locator* mainLocator = nullptr;        // "currentUserId", coordinates and permissions
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<persistence::data_sources::DataSourceService> dataSources;
    std::shared_ptr<core::EventBroker> broker;
    std::optional<core::Locale> locale;  // English (United Kingdom) when none
    // Identifiers of cells made while loading an instance; the device's own generator when none.
    std::function<Future<Tsid>()> newId{};
    // Clones the formulas of copied formula cells and rules; copies of documents holding none need none.
    std::shared_ptr<flows::FormulaService> formulas{};
  };
  explicit FreeDocumentRepository(Dependencies deps);
  ~FreeDocumentRepository() override;

  // ---- documents for setup and data views -------------------------------------------------------------------
  // None for a soft-deleted document; ErrorLoadingFile when there is no row or no root.
  Future<std::optional<FreeDocument>> getActiveFreeDocumentForSetupById(Tsid id);
  // Never fails: none, logged, when the view cannot be opened.
  Future<std::optional<OpenedDataView>> getDataView(Tsid coordinateId, persistence::FreeDocDataSource dataSourceRow,
                                                    persistence::data_sources::DataSourcePtr existentDataSource = {},
                                                    bool initializeWatchingChanges = true);
  Future<std::optional<OpenedDataView>> getDataViewFromDMDataView(
      std::map<std::string, persistence::data_sources::DataSourcePtr> dataSources,
      persistence::FreeDocDataSource dataSourceRow, persistence::FreeDocDataView dataViewRow);
  // Fails when the reference is unknown.
  Future<Tsid> getDestinationCoordinateIdFromArtifactReferenceId(Tsid referenceId);
  // The view behind a DM data-view row, telling a view that is gone from one that could not be opened: only the
  // first may be repaired away.
  Future<DataViewLookup> lookUpDataView(std::map<std::string, persistence::data_sources::DataSourcePtr> dataSources,
                                        persistence::FreeDocDataSource dataSourceRow,
                                        persistence::FreeDocDataView dataViewRow);

  // The document with its elements and open data views, repaired: a table or data view whose data view is known
  // gone is deleted with the load; any other failure fails the whole load with ErrorLoadingFile, writing nothing
  // and closing the views it opened.
  Future<TemplateRecord> getTemplateById(Tsid documentId);

  // ---- copies (one transaction each: a failure leaves no row of the copy) ----------------------------------
  // newContainers: new container id -> the new container (the root without parent); sourceContainers: new
  // container id -> the container it copies.
  Future<bool> cloneTemplate(OrderedMap<ElementContainer> newContainers, FreeDocument newDocument,
                             OrderedMap<Tsid> sourceContainers, Tsid sourceTemplateId);
  Future<bool> instantiateTemplate(OrderedMap<Tsid> sourceContainers, FreeDocument newDocument,
                                   OrderedMap<ElementContainer> newContainers, Tsid templateId);

  // ---- document metadata ------------------------------------------------------------------------------------
  Future<std::vector<persistence::ArtifactMetadataProperties>> getDocumentsMetadata(std::vector<Tsid> ids);
  Future<std::map<Tsid, DocumentCreation>> getAllTemplatesMetadata();
  // The active templates by increasing id, each with its artifact coordinate, in one read.
  Future<std::vector<persistence::TemplateListing>> getAllTemplatesWithCoordinates();
  Future<std::map<Tsid, DocumentCreation>> getAllInstancesMetadata();
  Future<std::vector<InstanceMetadata>> getInstancesMetadataByReferencesIds(std::vector<Tsid> referenceIds);
  Future<std::optional<std::string>> getTemplateNameById(Tsid id);
  Future<std::optional<FreeDocumentArtifactType>> getDocumentArtifactTypeById(Tsid id);
  Future<std::optional<Tsid>> getSourceTemplateIdFromInstance(Tsid id);
  Future<std::map<Tsid, std::optional<Tsid>>> getOriginDocumentReferenceIdsByArtifactsIds(std::vector<Tsid> ids);
  Future<std::int64_t> getNextTemplateNumber(std::string prefix, std::optional<std::string> suffix = std::nullopt);

  // ---- containers and element rows --------------------------------------------------------------------------
  Future<std::vector<ElementContainer>> getContainersByDocumentId(Tsid documentId);
  Future<std::optional<ElementContainer>> getContainerById(Tsid id);
  Future<std::vector<persistence::FreeDocElement>> getCellElementsByContainerId(Tsid containerId);
  Future<std::optional<std::vector<Tsid>>> getOrderedListByContainerId(Tsid containerId);
  Future<std::optional<persistence::FreeDocElement>> getDocElementById(Tsid id);
  Future<std::optional<persistence::ElementMetadata>> getMetadatByElementId(Tsid id);
  // The document a container belongs to, or an element through its container; none when there is no such row.
  Future<std::optional<Tsid>> getDocumentIdOfContainer(Tsid containerId);
  Future<std::optional<Tsid>> getDocumentIdOfElement(Tsid elementId);

  // ---- data sources and data views --------------------------------------------------------------------------
  Future<std::optional<DMDataSourceWithDocument>> getDMDataSourceById(Tsid id);
  Future<std::optional<persistence::FreeDocDataSource>> getFreeDocDataSourceById(Tsid id);
  Future<std::optional<persistence::FreeDocDataView>> getFreeDocDataViewById(Tsid id);
  Future<std::optional<OrderedMap<DMDataSource>>> getDMDataSourceByDocumentId(Tsid documentId);
  Future<std::optional<OrderedMap<DMDataView>>> getDMDataViewsByDocumentId(Tsid documentId);
  Future<OrderedMap<DMDataView>> getDMDataViewsByDMDataSourceId(Tsid dmDataSourceId);
  // Fails for a name no data source is registered under.
  persistence::data_sources::DataSourcePtr getDataSourceFromDataSourceName(const std::string& sourceName) const;
  // Source column id -> the target's column of the same name and table; both views are closed on every path.
  Future<std::map<Tsid, Tsid>> buildDataViewColumnMapping(Tsid sourceDMDataViewId, Tsid targetDMDataViewId);

  // None for a soft-deleted document; the failures of getActiveFreeDocumentForSetupById.
  Future<std::optional<FormulaWarningLayout>> getFormulaWarningLayout(Tsid documentId);

  // ---- watches (one shared database watch per id) -----------------------------------------------------------
  Stream<persistence::ElementContent> watchElementContent(Tsid elementId);
  Stream<std::string> watchDocumentNameChanges(Tsid documentId);
  Stream<std::set<persistence::ReferenceableElement>> watchReferenceableElements(Tsid documentId);

  // ---- documents, containers and elements -------------------------------------------------------------------
  Future<std::optional<Tsid>> createTemplate(FreeDocument document, ElementContainer root,
                                             std::optional<Tsid> id = std::nullopt,
                                             std::optional<Tsid> originTemplateId = std::nullopt);
  Future<std::optional<Tsid>> createCellElement(CellElement cell, bool addToOrderedList,
                                                std::optional<Tsid> parentId = std::nullopt);
  Future<std::optional<Tsid>> createTable(TableElement table);
  Future<bool> createContainer(ElementContainer container, Tsid documentId);
  Future<bool> updateTemplate(FreeDocument document);
  Future<bool> updateTemplateName(Tsid documentId, std::string name);
  Future<bool> updateOriginReferenceId(Tsid documentId, Tsid artifactReferenceId);
  Future<bool> updateTemplateElement(TemplateElementPtr element, bool doNotUpdateCells);
  Future<bool> updateCellElement(std::vector<std::pair<Tsid, CellElement>> cells);
  Future<bool> updateMetadata(Tsid elementId, std::optional<Tsid> dmDataViewId, persistence::ElementMetadata metadata);
  Future<bool> updateOrderedList(Tsid containerId, std::vector<Tsid> ids);
  // The ids put at the end of the container's list in one write; false when the list did not change.
  Future<bool> appendToOrderedList(Tsid containerId, std::vector<Tsid> ids);
  Future<bool> removeFromOrderedList(Tsid containerId, std::vector<Tsid> ids);
  Future<bool> deleteTemplate(Tsid documentId, std::vector<Tsid> artifactReferenceIds);
  Future<bool> deleteDocElement(Tsid elementId, bool removeFromOrderedList,
                                std::optional<Tsid> containerId = std::nullopt);
  // Whether an element still holds the artifact reference (read where the writes go, so inside a transaction too).
  Future<bool> isArtifactReferenceHeld(Tsid artifactReferenceId);
  // What the stored elements of every document claim: their references and their rules' formulas.
  Future<FormulaArtifactClaims> scanFormulaArtifactClaims();

  // ---- DM data sources and data views -----------------------------------------------------------------------
  Future<bool> createDMDataSource(DMDataSource dataSource, Tsid documentId);
  Future<std::optional<Tsid>> updateDMDataSource(DMDataSource dataSource, Tsid documentId);
  Future<bool> deleteDMDataSource(Tsid containerId, Tsid dataSourceId);
  Future<std::optional<RemovedDataViews>> removeDMDataViewByDMDataSourceIdIfTablesMismatch(Tsid containerId,
                                                                                          DMDataSource dataSource);
  Future<bool> createOrUpdateDMDataView(DMDataView dataView, Tsid documentId, Tsid dmDataSourceId);
  // The row, then its artifact reference, in one transaction.
  Future<bool> deleteDMDataView(Tsid dataViewId, Tsid artifactReferenceId);
  // Refused while something alive still references the data view.
  Future<bool> deleteDMDataViewRow(Tsid dataViewId);

  const platform::logging::Logger& logger() const { return logger_; }
  bool portuguese() const { return portuguese_; }

 private:
  friend struct RepositorySteps;
  friend struct TemplateLoading;
  friend struct TemplateCopy;
  template <class R, class F>
  Future<R> read(F f);
  template <class R, class F>
  Future<R> write(F f);
  void notifyDataViewWrite(persistence::TableUpdateAction action, Tsid dataViewId) const;

  platform::logging::Logger logger_{kFreeDocumentRepositoryLoggerName};
  std::shared_ptr<artifacts_references::ReferencesService> references_;
  std::shared_ptr<persistence::data_sources::DataSourceService> dataSources_;
  std::shared_ptr<core::EventBroker> broker_;
  bool portuguese_ = false;
  std::function<Future<Tsid>()> newId_;
  std::shared_ptr<flows::FormulaService> formulas_;
  // The given formula service, else the window's: the formulas package registers after this one.
  std::shared_ptr<flows::FormulaService> formulas() const;
  std::map<Tsid, std::shared_ptr<core::SharedReplayLatestStream<std::string>>> documentNameStreams_;
  std::map<Tsid, std::shared_ptr<core::SharedReplayLatestStream<std::set<persistence::ReferenceableElement>>>>
      referenceableElementStreams_;
  std::map<Tsid, std::shared_ptr<core::SharedReplayLatestStream<persistence::ElementContent>>> elementContentStreams_;
};

// A grouped cell given its grouped cells and the text of its header: the header's own text when the user changed
// it, else the name of the header's column. Without a header, or a header with neither, `onNoColumnName` runs and
// only the grouped ids change.
CellElement groupedCellWithHeaderApplied(std::vector<Tsid> groupedIds, const std::optional<CellElement>& header,
                                         const CellElement& grouped, const std::function<void()>& onNoColumnName);

// The number that follows `prefix` in each name (up to `suffix` when given), the largest plus one; 1 for none.
std::int64_t nextTemplateNumber(const std::vector<std::string>& names, const std::string& prefix,
                                const std::optional<std::string>& suffix);

}  // namespace veltra::document_manager
