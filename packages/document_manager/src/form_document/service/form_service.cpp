#include "veltra/document_manager/form_document/service/form_service.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/document_manager/free_document/service/document_access.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace fds = persistence::data_sources;
using persistence::ArtifactPermissionType;

namespace {

// Thrown inside a deletion's transaction so that nothing of it stays.
struct FormDeletionRefused : std::runtime_error {
  FormDeletionRefused() : std::runtime_error("The form could not be deleted whole") {}
};

persistence::Size pageSizeOf(persistence::FormatType format) {
  FormDocument d;
  d.format = format;
  FormatDimensions dimensions = formatDimensions(format);
  d.height = static_cast<std::int64_t>(dimensions.height);
  d.width = static_cast<std::int64_t>(dimensions.width);
  d.units = dimensions.units;
  return d.computedLogicalPixelsSize();
}

}  // namespace

struct FormServiceSteps {
  using Self = std::shared_ptr<FormServiceImp>;
  using References = std::vector<artifacts_references::ArtifactReferenceDto>;
  // The awaited calls below take only named values: this compiler's coroutines destroy some temporaries of an
  // awaited expression twice.

  static Future<std::optional<Tsid>> coordinateOf(FormServiceImp* self, Tsid id, const char* type) {
    return self->getCoordinateIdByArtifactId(id, type);
  }

  // The form's data view: the stored view at the other end of one of the form's references.
  static Future<std::optional<FormDataViewToDelete>> dataViewOf(FormServiceImp* self, Tsid formId, const char* type,
                                                                const References* references) {
    std::optional<FormDataViewToDelete> found;
    if (!self->deps_.dataSources || references->empty()) co_return found;
    auto coordinate = co_await coordinateOf(self, formId, type);
    if (!coordinate) co_return found;
    for (const auto& [module, sources] : self->deps_.dataSources->getAllDataSources()) {
      for (const auto& source : sources) {
        for (const auto& r : *references) {
          // Older rows point from the view to the form: either end that is not the form.
          const Tsid other = r.sourceArtifactCoordinateId == *coordinate ? r.destinationArtifactCoordinateId
                                                                          : r.sourceArtifactCoordinateId;
          auto view = co_await source->getDataViewByCoordinateId(other, false);
          if (view && !found) found = FormDataViewToDelete{source, view->id};
        }
      }
    }
    co_return found;
  }

  static Future<References> referencesOf(FormServiceImp* self, Tsid id, const char* type) {
    return self->deps_.references->getReferencesByArtifactId(
        persistence::ArtifactCoordinateIdentity{id, type, kFormModule});
  }
  static std::vector<Tsid> idsOf(const References& references) {
    std::vector<Tsid> out;
    for (const auto& r : references) out.push_back(r.id);
    return out;
  }

  static Future<void> deleteDocumentInside(FormServiceImp* self, Tsid documentId) {
    const References references = co_await referencesOf(self, documentId, kFormInstanceArtifactType);
    const auto view = co_await dataViewOf(self, documentId, kFormInstanceArtifactType, &references);
    const std::vector<Tsid> ids = idsOf(references);
    const bool deleted = co_await self->deps_.repository->deleteFormDocument(view, documentId, ids);
    if (!deleted) throw FormDeletionRefused();
  }

  static Future<void> deleteTemplateInside(FormServiceImp* self, Tsid templateId) {
    const References references = co_await referencesOf(self, templateId, kFormTemplateArtifactType);
    const auto view = co_await dataViewOf(self, templateId, kFormTemplateArtifactType, &references);
    const std::vector<Tsid> ids = idsOf(references);
    const bool deleted = co_await self->deps_.repository->deleteFormTemplate(view, templateId, ids);
    if (!deleted) throw FormDeletionRefused();
    const auto document = co_await self->deps_.repository->getFormDocumentByTemplateId(templateId);
    // A document deleted before keeps its row; only a live one goes with its template.
    std::optional<Tsid> live;
    if (document) live = co_await self->deps_.repository->getTemplateIdFromInstanceId(document->id);
    if (live) co_await deleteDocumentInside(self, document->id);
  }

  static Future<bool> deleteTemplate(Self self, Tsid templateId) { return deleteTemplateOf(self, templateId); }
  // Holds the service until the transaction ends; the steps inside borrow it.
  static Future<bool> deleteTemplateOf(Self self, Tsid templateId) {
    FormServiceImp* raw = self.get();
    std::function<Future<void>()> body = [raw, templateId] { return deleteTemplateInside(raw, templateId); };
    bool deleted = true;
    try {
      co_await raw->deps_.repository->transaction<void>(body);
    } catch (const std::exception& e) {
      static const platform::logging::Logger logger("Form Service");
      logger.severe("Error deleting form template", e.what());
      deleted = false;
    }
    co_return deleted;
  }

  static Future<bool> deleteDocument(Self self, Tsid documentId) {
    FormServiceImp* raw = self.get();
    std::function<Future<void>()> body = [raw, documentId] { return deleteDocumentInside(raw, documentId); };
    bool deleted = true;
    try {
      co_await self->deps_.repository->transaction<void>(body);
    } catch (const FormDeletionRefused&) {
      deleted = false;
    }
    co_return deleted;
  }

  // One co_return, after every await: this compiler's coroutines release the frame's copies twice otherwise.
  static Future<bool> deleteForm(Self self, Tsid formId) {
    const bool allowed = co_await mayEditOf(self, formId);
    bool deleted = false;
    if (allowed) {
      const auto name = co_await self->deps_.repository->getTemplateNameById(formId);
      Tsid templateId = formId;
      if (!name) {
        const auto ofDocument = co_await self->deps_.repository->getTemplateIdFromInstanceId(formId);
        templateId = ofDocument.value_or(formId);
      }
      deleted = co_await deleteTemplateOf(self, templateId);
    }
    co_return deleted;
  }

  static Future<bool> mayEdit(Self self, Tsid formId) { return mayEditOf(self, formId); }
  // Holds the service across its waits; one co_return, as deleteForm.
  static Future<bool> mayEditOf(Self self, Tsid formId) {
    bool may = false;
    if (self->deps_.permissions) {
      auto coordinate = co_await coordinateOf(self.get(), formId, kFormTemplateArtifactType);
      if (!coordinate) coordinate = co_await coordinateOf(self.get(), formId, kFormInstanceArtifactType);
      if (coordinate) {
        std::vector<Tsid> asked{*coordinate};
        FormPermissionsByCoordinate permissions = co_await self->deps_.permissions(asked);
        auto found = permissions.find(*coordinate);
        may = found != permissions.end() && found->second.count(ArtifactPermissionType::edit) > 0;
      }
    }
    co_return may;
  }

  static Future<void> requireOf(Self self, Tsid formId, ArtifactPermissionType needed) {
    auto coordinate = co_await coordinateOf(self.get(), formId, kFormTemplateArtifactType);
    if (!coordinate) coordinate = co_await coordinateOf(self.get(), formId, kFormInstanceArtifactType);
    if (!coordinate) co_return;
    bool may = false;
    if (self->deps_.permissions) {
      std::vector<Tsid> asked{*coordinate};
      FormPermissionsByCoordinate permissions = co_await self->deps_.permissions(asked);
      auto found = permissions.find(*coordinate);
      may = found != permissions.end() && allows(found->second, needed);
    }
    if (!may) throw DocumentAccessDeniedException(formId, needed);
  }

  struct Replaced {
    fds::DataViewPtr view;
    std::shared_ptr<const FormPathGraph> graph;
  };

  static Future<std::optional<Replaced>> replaceInside(Self self, fds::DataViewPtr current, Tsid templateId,
                                                       Tsid rootTableId, FormColumnsByTable selection) {
    auto& repository = *self->deps_.repository;
    auto coordinate = co_await coordinateOf(self.get(), templateId, kFormTemplateArtifactType);
    if (!coordinate) co_return std::nullopt;
    const Tsid oldReference = co_await repository.getFormTemplateDataViewReferenceId(templateId);
    auto source = current->dataSource();
    std::vector<Tsid> tableIds, columnIds;
    for (const auto& [table, columns] : selection) {
      tableIds.push_back(table->id());
      for (const auto& c : columns) columnIds.push_back(c->id);
    }
    const std::string prefix = source->dataSourceName();
    auto view = co_await source->createDataView(tableIds, columnIds, *coordinate, prefix, false, false);
    auto viewCoordinate = co_await view->getArtifactCoordinateId();
    if (!viewCoordinate) throw fds::DataSourceStateError("Failed to get coordinate ID for created DataView");

    // The formula columns of the selected tables are made again on the new view, each over a copy of its formula.
    core::OrderedMap<Tsid> renamed;
    for (const auto& column : current->allColumns) {
      auto formulaColumn = std::dynamic_pointer_cast<const fds::VirtualDataSourceColumn>(column);
      if (!formulaColumn || !formulaColumn->formulaArtifactCoordinateId) continue;
      auto entry = std::find_if(selection.begin(), selection.end(),
                                [&](const auto& e) { return e.first->id() == formulaColumn->tableId; });
      if (entry == selection.end()) continue;
      auto resolver = self->deps_.resolvers ? self->deps_.resolvers(formulaColumn->resolverName) : nullptr;
      if (!resolver) throw fds::DataSourceStateError("No virtual column resolver named " + formulaColumn->resolverName);
      std::map<Tsid, Tsid> noIds;
      const Tsid formula = co_await resolver->clone(*formulaColumn->formulaArtifactCoordinateId, noIds);
      // Named: a braced temporary inside the awaited call is freed twice by this compiler's coroutines.
      fds::VirtualColumnDefinition definition;
      definition.name = formulaColumn->name;
      definition.tableId = formulaColumn->tableId;
      definition.formulaArtifactCoordinateId = formula;
      definition.resolver = resolver;
      auto created = co_await view->createVirtualColumn(definition);
      entry->second.push_back(created);
      renamed.put(formulaColumn->id, created->id);
    }

    auto schema = co_await view->schemaGraph();
    auto graph = std::make_shared<const FormPathGraph>(toFormPathGraph(*schema, rootTableId));
    const FormPathColumns paths = toFormPathColumns(selection, *graph);

    auto reference = co_await self->deps_.references->createReference(*viewCoordinate, *coordinate);
    co_await repository.updateFormTemplateDataViewReference(templateId, reference.id);

    const persistence::FormatType format = co_await repository.getFormTemplateFormat(templateId);
    const persistence::Size page = pageSizeOf(format);
    auto stored = co_await repository.getFormTemplateUiConfigs(templateId);
    if (stored) stored = stored->updateColumnsIds(renamed);
    const FormUiConfigs layout = FormUiConfigs::updateForNewColumns(stored, paths, page);
    co_await repository.updateFormTemplateUiConfigs(templateId, layout);

    co_await self->deps_.references->deleteReferenceById(oldReference);
    co_await source->softDeleteDataView(current->id);
    co_return Replaced{view, graph};
  }

  static Future<std::optional<fds::DataViewPtr>> replace(Self self, fds::DataViewPtr current, Tsid templateId,
                                                         Tsid rootTableId, FormColumnsByTable selection) {
    std::function<Future<std::optional<Replaced>>()> body = [=] {
      return replaceInside(self, current, templateId, rootTableId, selection);
    };
    auto replaced = co_await self->deps_.repository->transaction<std::optional<Replaced>>(body);
    std::optional<fds::DataViewPtr> out;
    if (replaced) {
      const auto source = current->dataSource();
      auto relations = co_await source->schemaRelations();
      self->updates_.add(FormDataViewUpdate{templateId, replaced->view, replaced->graph, std::move(relations)});
      out = replaced->view;
    }
    co_return out;
  }
};

std::shared_ptr<FormServiceImp> FormServiceImp::create(Dependencies deps) {
  return std::shared_ptr<FormServiceImp>(new FormServiceImp(std::move(deps)));
}

FormServiceImp::FormServiceImp(Dependencies deps) : deps_(std::move(deps)) {}

Future<void> FormServiceImp::requireOn(Tsid formId, ArtifactPermissionType needed) {
  return FormServiceSteps::requireOf(shared_from_this(), formId, needed);
}

Future<bool> FormServiceImp::updateFormName(Tsid formId, std::string name) {
  auto self = shared_from_this();
  std::function<Future<bool>()> body = [self, formId, name = std::move(name)] {
    return self->requireOn(formId, ArtifactPermissionType::edit).then([self, formId, name] {
      return self->deps_.repository->updateFormName(formId, name);
    });
  };
  return writing_.synchronized(body);
}

Stream<FormDataViewUpdate> FormServiceImp::dataViewUpdates() { return updates_.stream(); }

Future<std::optional<fds::DataViewPtr>> FormServiceImp::updateFormTemplateDataView(fds::DataViewPtr dataView, Tsid formId,
                                                                                  Tsid rootTableId,
                                                                                  FormColumnsByTable columnsByTable) {
  return requireOn(formId, ArtifactPermissionType::edit)
      .then([self = shared_from_this(), dataView = std::move(dataView), formId, rootTableId,
             columns = std::move(columnsByTable)] {
        return FormServiceSteps::replace(self, dataView, formId, rootTableId, columns);
      });
}

Future<std::optional<Tsid>> FormServiceImp::getCoordinateIdByArtifactId(Tsid artifactId, std::string artifactType) {
  return deps_.references
      ->getArtifactCoordinate(persistence::ArtifactCoordinateIdentity{artifactId, std::move(artifactType), kFormModule})
      .then([](std::optional<persistence::ArtifactCoordinateDto> c) -> std::optional<Tsid> {
        if (!c) return std::nullopt;
        return c->id;
      });
}

Future<bool> FormServiceImp::mayEdit(Tsid formId) { return FormServiceSteps::mayEdit(shared_from_this(), formId); }

Future<bool> FormServiceImp::deleteForm(Tsid formId) {
  return FormServiceSteps::deleteForm(shared_from_this(), formId);
}

Future<bool> FormServiceImp::deleteFormTemplate(Tsid templateId) {
  return requireOn(templateId, ArtifactPermissionType::edit).then([self = shared_from_this(), templateId] {
    return FormServiceSteps::deleteTemplate(self, templateId);
  });
}

Future<bool> FormServiceImp::deleteFormDocument(Tsid documentId) {
  return requireOn(documentId, ArtifactPermissionType::edit).then([self = shared_from_this(), documentId] {
    return FormServiceSteps::deleteDocument(self, documentId);
  });
}

}  // namespace veltra::document_manager
