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
  };
  static std::shared_ptr<FormServiceImp> create(Dependencies deps);

  Future<bool> updateFormName(Tsid formId, std::string name) override;
  Stream<FormDataViewUpdate> dataViewUpdates() override;
  // One transaction: the new view with the selection and the old view's formula columns on its tables, the
  // template's reference moved to it, the layout laid over the new columns, the old reference and view deleted.
  // Nothing happens without the template's coordinate or data-view reference.
  Future<void> updateFormTemplateDataView(persistence::data_sources::DataViewPtr dataView, Tsid formId,
                                          Tsid rootTableId, FormColumnsByTable columnsByTable) override;

  Future<std::optional<Tsid>> getCoordinateIdByArtifactId(Tsid artifactId, std::string artifactType);
  // Whether the signed-in user may edit the form (the template, or the document, with this id).
  Future<bool> mayEdit(Tsid formId);
  // A document's whole form goes with it. Refused (std::runtime_error) without edit permission.
  Future<bool> deleteForm(Tsid formId);
  // False, with nothing deleted, when any step fails.
  Future<bool> deleteFormTemplate(Tsid templateId);
  Future<bool> deleteFormDocument(Tsid documentId);

 private:
  explicit FormServiceImp(Dependencies deps);
  friend struct FormServiceSteps;

  Dependencies deps_;
  StreamController<FormDataViewUpdate> updates_ = StreamController<FormDataViewUpdate>::broadcast();
};

}  // namespace veltra::document_manager
