#pragma once
// The free-document service: the one object through which the editor, the setup screens and other modules reach
// free documents. The private service (one per window) reads and writes through the repository, tells open screens
// of rows changed underneath them (four feature streams) and offers documents to other modules as artifacts with
// metadata and actions; the public facade forwards the module interface to it. What other modules are offered
// follows the signed-in user's permissions: instances and templates are offered with the view permission, deletion
// with the edit permission.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/interfaces/dynamic_table_readers.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/document_manager/free_document/models/format_bloc_model.h"
#include "veltra/document_manager/free_document/repository/free_document_repository.h"
#include "veltra/document_manager/free_document/service/document_access.h"
#include "veltra/document_manager/free_document/utils/objects_based_on_data_views.h"
#include "veltra/document_manager/free_document/utils/instance_actions.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/sync_controller/synchronization_event_listener_mixin.h"

namespace veltra::document_manager {

inline constexpr const char* kFreeDocumentServiceLoggerName = "Dirareda Rariroz Private Service";
inline constexpr std::uint32_t kTemplateIconCodePoint = 0xE89C;
inline constexpr std::uint32_t kInstanceIconCodePoint = 0xE873;

// One update on a feature stream; each feature fills only its own fields.
struct DocManagerSynchronizationUpdateEvent {
  std::set<Tsid> removedTemplateIds;
  std::map<Tsid, FreeDocument> templates;
  std::map<Tsid, OrderedMap<DMDataSource>> dmDataSourcesByDocumentId;
  std::optional<ElementContainer> container;
  std::vector<TemplateElementPtr> elements;
  std::vector<Tsid> removedElementIds;
  DocManagerUpdatedElement updatedElementType = DocManagerUpdatedElement::all;
};

// A loaded template or instance as the editor takes it: cells and elements with their references attached, tables
// cell maps refreshed. The data views are open and the caller's to close.
struct FreeDocumentTemplate {
  NestedElements cellElements;  // cells nested in tables or hidden
  std::map<Tsid, ElementContainer> containers;
  std::map<Tsid, persistence::data_sources::DataViewPtr> dataViewsByDMDataViewId;
  ElementContainer rootContainer;
  FreeDocument templateDocument;
  TopLevelElements templateElements;
  // The rows an instance's page cells are bound to, which the open document keeps.
  std::vector<std::shared_ptr<persistence::data_sources::DataViewRow>> pageRows{};
};

// A document's data view as the data-view selector lists it.
struct DocumentDataViewSelectorItem {
  DMDataView dmDataView;
  std::string name;
};

// A data-view row written or made for document cells, and every cell made or changed for it by element id.
struct DataViewRowCells {
  std::shared_ptr<persistence::data_sources::DataViewRow> dataViewRow;
  std::map<Tsid, CellElement> newCells;
};

// What one call of getArtifactsActions knows of a template.
struct TemplateInformation {
  bool exists = false;
  bool hasInstances = false;
  std::optional<std::string> name;
  std::optional<Tsid> templateCoordinateId;
};

using PermissionsByCoordinate = std::map<Tsid, std::set<persistence::ArtifactPermissionType>>;

class FreeDocumentServicePrivate final
    : public persistence::SynchronizationEventListenerMixin<DocManagerFeatures, DocManagerSynchronizationUpdateEvent>,
      public std::enable_shared_from_this<FreeDocumentServicePrivate> {
 public:
  static constexpr const char* serviceName = "service-document_manager";
  static constexpr const char* artifactsServiceName = "service_with_exported_artifacts-document_manager";
  static constexpr const char* actionsServiceName = "service_with_actions-document_manager";

  struct Dependencies {
    std::shared_ptr<FreeDocumentRepository> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<persistence::data_sources::DataSourceService> dataSources;
    std::shared_ptr<core::EventBroker> broker;
    // A new identifier from the window's generator, asked at each call.
    std::function<Future<Tsid>()> newId;
    // The signed-in user's permissions by coordinate id.
    FreeDocumentAccess::EffectivePermissions permissions;
    // What the actions handed out run with; none hands out no actions.
    FreeDocumentActionsDeps actions;
    // The application's configured locale; none means English (United Kingdom).
    std::function<std::optional<core::Locale>()> configuredLocale;
  };
  explicit FreeDocumentServicePrivate(Dependencies deps);
  ~FreeDocumentServicePrivate() override;

  // ---- module interface -------------------------------------------------------------------------------------
  std::string getModuleShortName(const core::Locale& locale) const;
  std::vector<std::string> handledArtifactTypes() const { return {kFreeTemplateArtifactType, kFreeInstanceArtifactType}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(persistence::ArtifactCoordinateDto c);
  // Fails with std::logic_error "Unknown type: <type>" for a coordinate that is neither template nor instance.
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates);
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds);
  // Only instances, and only those the user may view.
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules();
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds);
  Future<std::vector<core::ActionModel>> getModuleActions();

  // What a call reads or writes: documents named by id, or through their coordinates, containers, elements, DM
  // data sources or DM data views.
  struct AccessTargets {
    std::vector<Tsid> documents;
    std::vector<Tsid> coordinates;
    std::vector<Tsid> containers;
    std::vector<Tsid> elements;
    std::vector<Tsid> dmDataSources;
    std::vector<Tsid> dmDataViews;
  };
  // The one check of every read (view), write (edit) and share: fails with DocumentAccessDeniedException unless the
  // signed-in user holds `needed` on each document the targets name. An id with no row names none: what is not
  // stored has nothing to guard, and the call finds nothing as before.
  Future<void> requireOn(AccessTargets targets, persistence::ArtifactPermissionType needed);
  // The check, then `body`, started in the order the calls came (the service's own files define it).
  template <class F>
  auto ordered(AccessTargets targets, persistence::ArtifactPermissionType needed, F body);

  // Runs the action inside one transaction of the repository.
  template <class R>
  Future<R> transaction(std::function<Future<R>()> action) {
    return deps_.repository->transaction<R>(std::move(action));
  }

  // ---- identifiers and references ---------------------------------------------------------------------------
  Future<Tsid> getPersistenceId();
  Future<core::ArtifactMetadataById> getArtifactMetadataByArtifactCoordinateIds(std::vector<Tsid> coordinateIds);
  Future<std::optional<persistence::ArtifactCoordinateDto>> getCoordinateByArtifactCoordinateId(Tsid coordinateId);
  Future<std::optional<Tsid>> getCoordinateIdByArtifactId(Tsid documentId, std::string artifactType);
  Future<std::vector<Tsid>> getReferencesIdByTemplateId(Tsid documentId, std::string artifactType);
  Future<std::optional<artifacts_references::ArtifactReferenceDto>> createReference(Tsid referencedCoordinateId,
                                                                                  Tsid documentCoordinateId);

  // ---- templates --------------------------------------------------------------------------------------------
  Future<std::optional<Tsid>> createTemplate(ElementContainer root, FreeDocument document);
  Future<bool> updateTemplate(FreeDocument document);
  Future<bool> updateTemplateInfo(Tsid documentId, std::string name);
  // Needs the edit permission (DocumentAccessDeniedException); false for an id that names no document.
  Future<bool> deleteTemplate(Tsid documentId);
  Future<std::optional<FreeDocumentArtifactType>> getDocumentArtifactTypeById(Tsid documentId);
  Future<std::map<Tsid, DocumentCreation>> getAllTemplatesMetadata();
  // The templates and documents whose data sources read the user-defined table: the ones the user may view by
  // name, the others counted.
  Future<core::DynamicTableReaders::Readers> readersOfTable(Tsid tableId);
  Future<std::int64_t> getNextTemplateNumber(std::string prefix, std::optional<std::string> suffix = std::nullopt);
  Future<std::optional<std::string>> getTemplateNameById(Tsid documentId);
  // Failures other than the module's own become ErrorLoadingFile.
  Future<std::optional<FreeDocument>> getActiveFreeDocumentForSetupById(Tsid documentId);
  Future<std::vector<InstanceMetadata>> getInstancesMetadata(FreeDocument document);
  // The module's own errors pass; any other failure becomes ErrorLoadingFile.
  Future<FreeDocumentTemplate> getTemplateById(Tsid documentId);
  // The editor model of the stored layout for the formula warnings of the setup screen; none for a deleted document.
  Future<std::optional<FormatBlocModel>> getFormulaWarningModel(Tsid documentId);
  Future<std::optional<Tsid>> getSourceTemplateIdFromInstance(Tsid instanceId);
  // Both copies below read the source, its containers and their elements from the file by the document's id and
  // need the view permission on it (DocumentAccessDeniedException); the containers handed in are not used.
  // A duplicate of a template (never of an instance) under new ids, named "<name> (Copy n)"; gives its id. A
  // refusal becomes ErrorCloningTemplate.
  Future<Tsid> cloneTemplate(OrderedMap<ElementContainer> containers, ElementContainer rootContainer,
                             FreeDocument templateDocument);
  // A new instance of a template the user may view (DocumentAccessDeniedException otherwise), named
  // "<name> - n" after its n instances so far, then loaded. An instance or a refused copy: ErrorCreatingInstance.
  Future<FreeDocumentTemplate> instantiateTemplate(OrderedMap<ElementContainer> containers,
                                                   ElementContainer rootContainer, FreeDocument templateDocument);

  // ---- containers and elements ------------------------------------------------------------------------------
  Future<std::optional<ElementContainer>> getContainerById(Tsid id);
  Future<std::optional<std::vector<Tsid>>> getContainerOrderedList(Tsid containerId);
  Future<bool> updateOrderedList(Tsid containerId, std::vector<Tsid> ids);
  // The ids put at the end of the container's list in one write; false when the list did not change.
  Future<bool> appendToOrderedList(Tsid containerId, std::vector<Tsid> ids);
  Future<bool> removeFromOrderedList(Tsid containerId, std::vector<Tsid> ids);
  Future<std::optional<Tsid>> createCellElement(CellElement cell, bool addToOrderedList,
                                                std::optional<Tsid> parentId = std::nullopt);
  Future<std::optional<Tsid>> createTable(TableElement table);
  // The row first, then its artifact reference unless another element still holds it, in one transaction: a
  // reference never outlives its last cell, nor goes before it.
  Future<bool> deleteCellElement(CellElement cell, bool removeFromOrderedList);
  Future<bool> deleteTable(TableElement table);
  Future<std::optional<persistence::FreeDocElement>> getDocElementById(Tsid id);
  Future<std::vector<persistence::FreeDocElement>> getCellElementsByContainerId(Tsid containerId);
  Future<std::optional<persistence::ElementMetadata>> getMetadataByElementId(Tsid id);
  Future<bool> updateMetadata(Tsid elementId, persistence::ElementMetadata metadata,
                              std::optional<Tsid> dmDataViewId = std::nullopt);
  Future<bool> updateTemplateElement(TemplateElementPtr element, bool doNotUpdateCells = false);
  Future<bool> updateTextBoxes(std::vector<std::pair<Tsid, CellElement>> cells);

  // ---- data sources and data views --------------------------------------------------------------------------
  Future<bool> createDMDataSource(DMDataSource dataSource, Tsid documentId);
  Future<std::optional<Tsid>> updateDMDataSource(DMDataSource dataSource, Tsid documentId);
  // The repository takes the two the other way round.
  Future<bool> deleteDMDataSource(Tsid dataSourceId, Tsid containerId);
  Future<std::optional<OrderedMap<DMDataSource>>> getDMDataSourceByDocumentId(Tsid documentId);
  Future<std::optional<DMDataSourceWithDocument>> getDMDataSourceById(Tsid id);
  Future<OrderedMap<DMDataView>> getDMDataViewsByDMDataSourceId(Tsid dmDataSourceId);
  Future<bool> createOrUpdateDV(DMDataView dataView, Tsid dmDataSourceId, Tsid documentId);
  Future<bool> deleteDMDataView(Tsid dmDataViewId, Tsid artifactReferenceId);
  Future<std::optional<RemovedDataViews>> removeDMDataViewByDMDataSourceIdIfTablesMismatch(Tsid containerId,
                                                                                          DMDataSource dataSource);
  // The document's data view, deleted, and its live view soft-deleted through its data source; gives the cache of
  // data sources by DM data-source id to pass to the next call (none when `inputDataSource` was used or there was
  // no live view).
  using DataSourcesByDMDataSourceId = std::map<Tsid, persistence::data_sources::DataSourcePtr>;
  Future<std::optional<DataSourcesByDMDataSourceId>> deleteDMDataViewAndSoftDeleteDataView(
      std::map<Tsid, persistence::data_sources::DataViewPtr> dataViewsByDMDataViewId,
      std::map<Tsid, DMDataSource> dmDataSources, DMDataView dmDataView,
      std::optional<DataSourcesByDMDataSourceId> dataSourcesByDMDataSourceId = std::nullopt,
      persistence::data_sources::DataSourcePtr inputDataSource = nullptr);
  Future<void> softDeleteDataViewsForDMDataViewIds(
      std::map<Tsid, persistence::data_sources::DataViewPtr> dataViewsByDMDataViewId,
      std::map<Tsid, DMDataSource> dmDataSources, std::vector<Tsid> dmDataViewIds,
      std::map<Tsid, DMDataView> dmDataViews);
  // A view still referenced elsewhere stays (logged); other failures pass.
  Future<void> softDeleteDataView(persistence::data_sources::DataSourcePtr dataSource, Tsid dataViewId);
  Future<persistence::data_sources::DataViewPtr> getDataViewByDMDataViewId(Tsid dmDataViewId);
  Future<std::vector<DocumentDataViewSelectorItem>> loadDataViewSelectorItems(Tsid documentId);
  // Writes a bound cell's value into its live data-view cell; a member of a multi-value group writes the group's
  // whole list with the value at its index. Any failure becomes ErrorUpdatingValue.
  Future<void> updateValueInDataView(CellElement cell, std::shared_ptr<const FormatBlocModel> model,
                                     persistence::DynamicValue value);
  // A transient row is left alone; a failure becomes ErrorRemovingRowFromTable.
  Future<void> removeRowFromTableRelatedToDataView(std::shared_ptr<persistence::data_sources::DataViewRow> row);
  // Cells for a row of a data-view table (a new row of the table's source table when none is given); nothing is
  // stored. Any failure becomes ErrorAddingRowToTable.
  Future<DataViewRowCells> addRowToTableRelatedToDataView(
      persistence::data_sources::DataViewPtr dataView, DMDataView dmDataView, TableElement table,
      std::shared_ptr<persistence::data_sources::DataViewRow> dataViewRow = nullptr);
  // Copies of the template cells (by element id) bound to the row's cells, the given values written first; a row
  // that was given, or made under a given row id, is saved.
  Future<DataViewRowCells> createRowForTableInDataView(
      std::map<Tsid, CellElement> templateCells, persistence::data_sources::DataViewPtr dataView,
      std::shared_ptr<persistence::data_sources::DataViewRow> dataViewRow = nullptr,
      std::optional<std::string> rowId = std::nullopt,
      std::optional<std::map<Tsid, persistence::DynamicValue>> values = std::nullopt);
  // Binds the group of cells showing one row to another row of the view (the row of that id, the view's only row
  // when asked, or a new row): cells the new row needs are made at the offset, cells it does not need are deleted,
  // all written in one transaction. None when the group already shows the row.
  Future<std::optional<DataViewRowCells>> replaceRowByAnotherOne(
      std::map<Tsid, CellElement> cells, persistence::data_sources::DataViewPtr dataView, CellOffset offset,
      std::map<Tsid, CellElement> otherCells, std::optional<std::string> dataViewRowId = std::nullopt,
      bool getTheOnlyRow = false);
  // The current name of the bound column, read from the view's tables.
  Future<std::string> getDataViewColumnNameFromDB(
      DataViewDetails details, std::map<Tsid, persistence::data_sources::DataViewPtr> dataViewsByDMDataViewId);

  // ---- synchronisation ----------------------------------------------------------------------------------------
  Stream<DocManagerSynchronizationUpdateEvent> templateUIStream() const {
    return getFeatureStream(DocManagerFeatures::templates);
  }
  Stream<DocManagerSynchronizationUpdateEvent> dmDataSourceUIStream() const {
    return getFeatureStream(DocManagerFeatures::dmDataSources);
  }
  Stream<DocManagerSynchronizationUpdateEvent> docElementsUIStream() const {
    return getFeatureStream(DocManagerFeatures::docElements);
  }
  Stream<DocManagerSynchronizationUpdateEvent> containersUIStream() const {
    return getFeatureStream(DocManagerFeatures::containers);
  }

  const Dependencies& dependencies() const { return deps_; }
  const platform::logging::Logger& logger() const { return logger_; }
  bool portuguese() const;

 protected:
  std::string moduleName() const override { return "document_manager"; }
  Future<void> handleFeatureUpdate(DocManagerFeatures feature, DocManagerUpdatedElement type,
                                   std::optional<ArtifactCoordinateIds> ids,
                                   std::optional<persistence::TableUpdateEventData> data) override;

 private:
  friend struct ServiceSteps;
  friend struct AccessSteps;
  friend struct SyncSteps;
  friend struct DataViewSteps;
  friend struct DataViewRowSteps;
  friend struct CopySteps;
  Dependencies deps_;
  platform::logging::Logger logger_{kFreeDocumentServiceLoggerName};
  Future<void> gate_ = Future<void>::value();  // completes once the latest call's body has started
  // Where the checks found elements and containers, and each checked document's coordinate. None of these
  // changes while the rows live; the user's permissions are asked at every check.
  struct KnownPlaces {
    static constexpr std::size_t kMaxEntries = 100000;
    std::map<Tsid, Tsid> documentOfElement, documentOfContainer, coordinateOfDocument;
    void remember(std::map<Tsid, Tsid>& places, const std::map<Tsid, Tsid>& found) {
      if (places.size() + found.size() > kMaxEntries) places.clear();
      for (const auto& [id, place] : found) places.insert_or_assign(id, place);
    }
  };
  KnownPlaces known_;
};

using FreeDocumentServicePrivatePtr = std::shared_ptr<FreeDocumentServicePrivate>;

// What other modules receive: forwards every operation of the module interface to the shared private service.
class FreeDocumentServicePublic final : public core::BaseServiceWithArtifacts,
                                        public core::ServiceWithArtifactsAvailableForExternalModules,
                                        public core::ServiceWithActionsAvailableForExternalModules {
 public:
  explicit FreeDocumentServicePublic(FreeDocumentServicePrivatePtr service) : service_(std::move(service)) {}
  std::string moduleName() const override { return "document_manager"; }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return service_->getModuleShortName(locale);
  }
  std::vector<std::string> handledArtifactTypes() const override { return service_->handledArtifactTypes(); }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(
      persistence::ArtifactCoordinateDto coordinate) override {
    return service_->getArtifactMetadataByCoordinate(std::move(coordinate));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates) override {
    return service_->getArtifactMetadataByCoordinates(std::move(coordinates));
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> ids) override {
    return service_->getArtifactMetadataByCoordinatesIds(std::move(ids));
  }
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules() override {
    return service_->getAvailableArtifactsForExternalModules();
  }
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds) override {
    return service_->getArtifactsActions(std::move(actionId), std::move(coordinateIds));
  }
  Future<std::vector<core::ActionModel>> getModuleActions() override { return service_->getModuleActions(); }
  const FreeDocumentServicePrivatePtr& service() const { return service_; }

 private:
  FreeDocumentServicePrivatePtr service_;
};

// ---- cell helpers: pure, each gives a changed copy ---------------------------------------------------------------
// The cell with the reference (or without one): gaining one makes it a reference cell, losing one makes it
// `revertToType` (text when none); a bound cell's key counts as stored.
CellElement updateReference(const CellElement& cell, std::optional<artifacts_references::ArtifactReferenceDto> reference,
                            std::optional<CellType> revertToType = std::nullopt);
// Whether the metadata declares another content type than the cell's own, on a cell that may declare one.
bool redeclaredBy(const CellElement& cell, const std::optional<JsonObject>& metadata);
// The metadata replaced; the type follows a declared content type (text when none) when redeclaredBy holds.
CellElement updateMetadata(const CellElement& cell, std::optional<JsonObject> metadata);
// The cell's text without formatting; none when its stored content cannot be read.
std::optional<std::string> plainText(const CellElement& cell);

}  // namespace veltra::document_manager
