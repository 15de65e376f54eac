#pragma once
// What an open form needs of the form services: renaming the form, replacing its template's data view, and the
// news of data views replaced for a form.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"

namespace veltra::document_manager {

struct FormDataViewUpdate {
  Tsid formId;
  persistence::data_sources::DataViewPtr dataView;
  std::shared_ptr<const FormPathGraph> graph;
  std::vector<DataSourceRelation> relations;
};

using FormColumnsByTable = std::vector<std::pair<DataSourceTablePtr, std::vector<DataSourceColumnPtr>>>;

class FormServicePrivate {
 public:
  virtual ~FormServicePrivate() = default;
  // True when the name was stored.
  virtual platform::async::Future<bool> updateFormName(Tsid formId, std::string name) = 0;
  // Broadcast.
  virtual platform::async::Stream<FormDataViewUpdate> dataViewUpdates() = 0;
  // The template's new data view; none when the template has no coordinate or no data-view reference.
  virtual platform::async::Future<std::optional<persistence::data_sources::DataViewPtr>> updateFormTemplateDataView(
      persistence::data_sources::DataViewPtr dataView, Tsid formId, Tsid rootTableId,
      FormColumnsByTable columnsByTable) = 0;
};

}  // namespace veltra::document_manager
