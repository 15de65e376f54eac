#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/document_manager/form_document/repository/form_repository.h"

namespace veltra::document_manager {

namespace fds = persistence::data_sources;

namespace {

// What the form's row says of its data view, whichever kind of form it is.
struct FormRowSource {
  std::string dsName;
  std::string dmDsName;
  Tsid mainTableId;
  std::vector<Tsid> tablesIds;
  Tsid artifactReferenceId;
};

template <class Row>
FormRowSource formRowSourceOf(const Row& row, Tsid artifactReferenceId) {
  return FormRowSource{row.dsName, row.dmDsName, row.mainTableId, row.tablesIds.ids, artifactReferenceId};
}

bool activeFormRow(const auto& row) { return row && row->status == std::optional<std::string>("ACTIVE"); }

}  // namespace

struct FormInitialDataSteps {
  using Db = std::shared_ptr<persistence::DatabaseHandle>;

  // The document's row first: a document and a template that share the id give the document.
  static Future<FormRowSource> rowSource(Db db, Tsid id) {
    auto documents = db->accessObject<persistence::FormDao>();
    auto document = co_await documents->getForm(id);
    if (activeFormRow(document)) {
      auto reference = co_await documents->getFormDocumentDataViewReferenceByDocumentId(id);
      co_return formRowSourceOf(*document, reference.artifactReferenceId);
    }
    auto templates = db->accessObject<persistence::FormTemplateDao>();
    auto row = co_await templates->getFormTemplate(id);
    if (!activeFormRow(row)) throw platform::async::StateError(kNotATemplateNorADocument);
    auto reference = co_await templates->getFormTemplateDataViewReferenceByDocumentId(id);
    co_return formRowSourceOf(*row, reference.artifactReferenceId);
  }

  static Future<FormBlocInitData> read(std::shared_ptr<FormRepositoryImp> self, Tsid formId) {
    std::function<Future<FormRowSource>(Db)> readRow = [formId](Db db) { return rowSource(db, formId); };
    const FormRowSource row = co_await self->select<FormRowSource>(readRow);
    std::vector<Tsid> asked{row.artifactReferenceId};
    const auto found = co_await self->references_->getReferences(asked);
    if (found.empty()) throw std::runtime_error("No artifact reference " + row.artifactReferenceId.toDecimal());
    const auto& reference = found.front();
    if (!self->dataSources_) throw platform::async::StateError("No data sources to open the form's view with");
    fds::DataSourcePtr source;
    for (const auto& [module, sources] : self->dataSources_->getAllDataSources()) {
      for (const auto& s : sources) {
        if (!source && s->dataSourceName() == row.dsName) source = s;
      }
    }
    if (!source) throw std::runtime_error("No data source named " + row.dsName);
    // The view is the reference's destination; rows written before the ends were settled hold it as the source.
    fds::DataViewPtr view = co_await source->getDataViewByCoordinateId(reference.destinationArtifactCoordinateId);
    if (!view) view = co_await source->getDataViewByCoordinateId(reference.sourceArtifactCoordinateId);
    if (!view) throw std::runtime_error("No data view for the form " + formId.toDecimal());
    FormBlocInitData data;
    data.dataSourceName = row.dsName;
    data.dmDataSourceName = row.dmDsName;
    data.formId = formId;
    data.rootTableId = row.mainTableId;
    data.tableIds = row.tablesIds;
    data.dataView = view;
    try {
      auto schema = co_await view->schemaGraph();
      data.graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, row.mainTableId));
      data.dataSourceRelations = co_await source->schemaRelations();
    } catch (...) {
      // Nobody else holds the view yet.
      view->close();
      throw;
    }
    co_return data;
  }
};

Future<FormBlocInitData> FormRepositoryImp::getFormBlocInitData(Tsid formId) {
  return FormInitialDataSteps::read(shared_from_this(), formId);
}

}  // namespace veltra::document_manager
