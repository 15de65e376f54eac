#pragma once
// The form services over the form repository: renaming, replacing a template's data view, and deleting forms.
// A form is tied to its data view by a reference whose source is the form's coordinate and whose destination is
// the view's.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/document_manager/models/formula_virtual_column.h"
#include "veltra/document_manager/form_document/service/form_document_actions.h"
#include "veltra/platform/async/lock.h"
#include "veltra/document_manager/form_document/repository/form_repository.h"
#include "veltra/document_manager/form_document/service/form_service_private.h"
#include "veltra/persistence/data_sources/virtual_columns.h"
#include "veltra/persistence/models/permissions/permission_types.h"

namespace veltra::document_manager {

inline constexpr const char* kFormModule = "document_manager";
inline constexpr const char* kFormTemplateArtifactType = "form_template";
inline constexpr const char* kFormInstanceArtifactType = "form_instance";

using platform::async::StreamController;
using FormPermissionsByCoordinate = std::map<Tsid, std::set<persistence::ArtifactPermissionType>>;

inline constexpr const char* kFormServiceName = "form_service-document_manager";
inline constexpr const char* kFormArtifactsServiceName = "form_service_with_exported_artifacts-document_manager";
inline constexpr const char* kFormActionsServiceName = "form_service_with_actions-document_manager";

// "An error occurred while creating the related artifact." in the configured language; none means English.
std::string formRelatedArtifactError(const std::optional<core::Locale>& configured);

using FormVirtualColumnsByTable = std::vector<std::pair<DataSourceTablePtr, std::vector<FormulaVirtualColumn>>>;

struct FormInstanceResult {
  std::optional<std::string> errorMessage;
  std::optional<Tsid> instanceId;
};
struct FormSetupResult {
  std::optional<FormDocument> document;
  std::optional<std::string> errorMessage;
};
struct FormVisualizationMode {
  Tsid formId;
  bool isPreview = false;
};

class FormServiceImp : public FormServicePrivate, public std::enable_shared_from_this<FormServiceImp> {
 public:
  struct Dependencies {
    std::shared_ptr<FormRepositoryImp> repository;
    std::shared_ptr<artifacts_references::ReferencesService> references;
    std::shared_ptr<persistence::data_sources::DataSourceService> dataSources;
    // The signed-in user's permissions by coordinate; without it nothing is held.
    std::function<Future<FormPermissionsByCoordinate>(std::vector<Tsid>)> permissions;
    // The resolver that serves a virtual column, by the name stored with it.
    std::function<std::shared_ptr<persistence::data_sources::VirtualColumnResolver>(const std::string&)> resolvers;
    // A new identifier from the window's generator.
    std::function<Future<Tsid>()> newId;
    // The signed-in user made owner of a new form's coordinate.
    std::function<Future<void>(Tsid coordinateId)> grantOwner;
    // A formula column made on the view with that coordinate (name, source name, view coordinate, formula, table).
    std::function<Future<void>(std::string, std::string, Tsid, std::string, Tsid)> createVirtualColumn;
    // Tells the place named `location` (module "-" type) that a document was made from one of its artifacts:
    // (location, metadata, action, document coordinate, trigger coordinate). Fails with core::ActionException
    // for a refusal the user should read.
    std::function<Future<void>(std::string, std::optional<core::MetadataMap>, std::string, Tsid, Tsid)>
        relatedArtifactCreated;
    // The application's configured locale; none means English.
    std::function<std::optional<core::Locale>()> configuredLocale;
    // What the actions handed out run with; none hands out no actions.
    FormActionsDeps actions;
  };
  static std::shared_ptr<FormServiceImp> create(Dependencies deps);

  Future<bool> updateFormName(Tsid formId, std::string name) override;
  Stream<FormDataViewUpdate> dataViewUpdates() override;
  // One transaction: the new view with the selection and the old view's formula columns on its tables, the
  // template's reference moved to it, the layout laid over the new columns, the old reference and view deleted.
  // Nothing happens without the template's coordinate or data-view reference.
  Future<std::optional<persistence::data_sources::DataViewPtr>> updateFormTemplateDataView(
      persistence::data_sources::DataViewPtr dataView, Tsid formId,
                                          Tsid rootTableId, FormColumnsByTable columnsByTable) override;

  Future<std::optional<Tsid>> getCoordinateIdByArtifactId(Tsid artifactId, std::string artifactType);
  // Whether the signed-in user may edit the form (the template, or the document, with this id).
  Future<bool> mayEdit(Tsid formId);
  // The one check of every read (view) and write (edit) of a form: fails with DocumentAccessDeniedException unless
  // the signed-in user holds `needed` on the form's coordinate. An id with no coordinate names no stored form.
  Future<void> requireOn(Tsid formId, persistence::ArtifactPermissionType needed);
  // A document's whole form goes with it. Refused (std::runtime_error) without edit permission.
  Future<bool> deleteForm(Tsid formId);
  // False, with nothing deleted, when any step fails; refused without the edit permission.
  Future<bool> deleteFormTemplate(Tsid templateId);
  Future<bool> deleteFormDocument(Tsid documentId);

  // ---- templates and their documents ------------------------------------------------------------------------
  // One transaction with foreign keys checked at its end: the row, its coordinate and owner, its view with the
  // formula columns, the reference to the view and the default layout. Fails, leaving nothing, on any step.
  Future<Tsid> createFormTemplate(FormDocument form, FormColumnsByTable selectedColumns,
                                  FormVirtualColumnsByTable virtualColumns);
  // The template's document over a copy of its view; none when the row was not written.
  Future<std::optional<Tsid>> instantiateFormTemplate(Tsid templateId);
  // A template gives its one document, made on first ask (asks are served one at a time); any other id is taken
  // as a document's.
  Future<FormInstanceResult> getOrCreateFormInstance(Tsid id, std::optional<core::MetadataMap> metadata,
                                                     std::optional<Tsid> sourceTriggerCoordinateId);
  Future<FormSetupResult> getActiveFormForSetupById(Tsid id, std::optional<core::MetadataMap> metadata,
                                                    bool shouldInstantiate,
                                                    std::optional<Tsid> sourceTriggerCoordinateId);
  // Only the templates the user may view.
  Future<std::map<Tsid, persistence::FormTemplateCreation>> getActiveTemplatesMetadata();
  Future<void> updateFormTemplateUiConfigs(Tsid templateId, FormUiConfigs configs);
  Future<std::int64_t> getNextTemplateNumber(std::string prefix);
  // A document's own layout for a document of a template, the template's layout otherwise.
  Stream<FormUiConfigs> watchFormUiConfigs(Tsid formId);
  // Broadcast; sent after the call returns.
  Stream<FormVisualizationMode> visualizationModeChanges();
  void updateVisualizationMode(Tsid formId, bool isPreview);

  // ---- what other modules see -------------------------------------------------------------------------------
  std::string getModuleShortName(const core::Locale& locale) const;
  // Documents only; template coordinates get no entry.
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> coordinates);
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(persistence::ArtifactCoordinateDto c);
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid> coordinateIds);
  Future<core::ArtifactMetadataById> getAvailableArtifactsForExternalModules();
  // Delete is among a document's actions only while the signed-in user may edit it.
  Future<core::ArtifactsActions> getArtifactsActions(std::optional<std::string> actionId,
                                                     std::vector<Tsid> coordinateIds);
  Future<std::vector<core::ActionModel>> getModuleActions();

 private:
  explicit FormServiceImp(Dependencies deps);
  friend struct FormServiceSteps;
  friend struct FormTemplateSteps;
  friend struct FormArtifactSteps;

  Dependencies deps_;
  StreamController<FormDataViewUpdate> updates_ = StreamController<FormDataViewUpdate>::broadcast();
  StreamController<FormVisualizationMode> modes_ = StreamController<FormVisualizationMode>::broadcast();
  platform::async::Lock instancing_;
  // Renames and layout writes run one after the other, each after its rights check: a later one never lands first.
  platform::async::Lock writing_;
};

// What other modules receive under the three form service names: every call goes to the one form service.
class FormServicePublic final : public core::BaseServiceWithArtifacts,
                                public core::ServiceWithArtifactsAvailableForExternalModules,
                                public core::ServiceWithActionsAvailableForExternalModules {
 public:
  explicit FormServicePublic(std::shared_ptr<FormServiceImp> service) : service_(std::move(service)) {}
  std::string moduleName() const override { return kFormModule; }
  std::string getModuleShortName(const core::Locale& locale) const override {
    return service_->getModuleShortName(locale);
  }
  std::vector<std::string> handledArtifactTypes() const override {
    return {kFormTemplateArtifactType, kFormInstanceArtifactType};
  }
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
  const std::shared_ptr<FormServiceImp>& service() const { return service_; }

 private:
  std::shared_ptr<FormServiceImp> service_;
};

}  // namespace veltra::document_manager
