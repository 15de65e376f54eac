#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/form_document/models/form_path_graph.h"
#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/free_document/service/document_access.h"
#include "veltra/document_manager/models/document.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace fds = persistence::data_sources;

namespace {

const platform::logging::Logger& formServiceLogger() {
  static const platform::logging::Logger logger("Form Service");
  return logger;
}

persistence::Size formPageSizeOf(std::optional<persistence::FormatType> format) {
  FormDocument d;
  d.format = format;
  FormatDimensions dimensions = formatDimensions(format.value_or(persistence::FormatType::ipad11));
  d.height = static_cast<std::int64_t>(dimensions.height);
  d.width = static_cast<std::int64_t>(dimensions.width);
  d.units = dimensions.units;
  return d.computedLogicalPixelsSize();
}

// The view's shown columns (selected or formula) by table, tables in the order their first column comes.
FormColumnsByTable formColumnsByTableOf(const fds::DataView& view, const std::vector<DataSourceTablePtr>& tables) {
  FormColumnsByTable out;
  for (const auto& column : view.allColumns) {
    const bool shown = column->isVirtual || std::find(view.columnIds.begin(), view.columnIds.end(), column->id) !=
                                                view.columnIds.end();
    if (!shown) continue;
    auto entry = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first->id() == column->tableId; });
    if (entry == out.end()) {
      auto table = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t->id() == column->tableId; });
      if (table == tables.end()) continue;
      out.emplace_back(*table, std::vector<DataSourceColumnPtr>{});
      entry = std::prev(out.end());
    }
    entry->second.push_back(column);
  }
  return out;
}

// Each formula column of the old view with the one of the same table and name on its copy.
OrderedMap<Tsid> formCopiedFormulaColumns(const fds::DataView& from, const fds::DataView& to) {
  OrderedMap<Tsid> ids;
  for (const auto& old : from.allColumns) {
    if (!old->isVirtual) continue;
    for (const auto& fresh : to.allColumns) {
      if (fresh->isVirtual && fresh->tableId == old->tableId && fresh->name == old->name) {
        ids.put(old->id, fresh->id);
        break;
      }
    }
  }
  return ids;
}

bool formTextsArePortuguese(const std::function<std::optional<core::Locale>()>& configured) {
  if (!configured) return false;
  const auto locale = configured();
  return locale && lookupDocumentManagerLocalizations(*locale)->localeName == "pt";
}

}  // namespace

std::string formRelatedArtifactError(const std::optional<core::Locale>& configured) {
  return configured && lookupDocumentManagerLocalizations(*configured)->localeName == "pt"
             ? "Ocorreu um erro ao criar o artefacto relacionado."
             : "An error occurred while creating the related artifact.";
}

struct FormTemplateSteps {
  using Self = std::shared_ptr<FormServiceImp>;

  static std::string creatingError(FormServiceImp* self) {
    return formTextsArePortuguese(self->deps_.configuredLocale) ? "Ocorreu um erro a criar o documento."
                                                                : "An error occurred creating the document.";
  }
  static std::string relatedError(FormServiceImp* self) {
    return formRelatedArtifactError(self->deps_.configuredLocale ? self->deps_.configuredLocale() : std::nullopt);
  }

  static Future<Tsid> newId(FormServiceImp* self) {
    if (!self->deps_.newId) throw std::logic_error("No identifier source for forms");
    return self->deps_.newId();
  }

  static Future<void> grantOwner(FormServiceImp* self, Tsid coordinateId) {
    if (!self->deps_.grantOwner) return Future<void>::value();
    return self->deps_.grantOwner(coordinateId);
  }

  static Future<Tsid> newCoordinate(FormServiceImp* self, Tsid artifactId, const char* type) {
    std::string module = kFormModule;
    std::string artifactType = type;
    std::string path = "/";
    auto coordinate = co_await self->deps_.references->createArtifactCoordinate(artifactId, module, artifactType, path);
    co_await grantOwner(self, coordinate.id);
    co_return coordinate.id;
  }

  static Future<void> closing(fds::DataViewPtr view, std::function<Future<void>()> body) {
    try {
      co_await body();
    } catch (...) {
      view->close();
      throw;
    }
    view->close();
  }

  static Future<Tsid> createInside(Self self, FormDocument form, FormColumnsByTable selected,
                                   FormVirtualColumnsByTable virtuals) {
    auto& repository = *self->deps_.repository;
    const auto inserted = co_await repository.createFormTemplate(form);
    if (!inserted) throw std::runtime_error("Failed to create form template");
    const Tsid templateId = *inserted;
    const Tsid templateCoordinate = co_await newCoordinate(self.get(), form.id, kFormTemplateArtifactType);

    if (!self->deps_.dataSources) throw platform::async::StateError("No data sources to make the form's view in");
    const std::string sourceName = form.dmDataSource.sourceName;
    auto source = self->deps_.dataSources->getDataSource(sourceName);
    std::vector<Tsid> tableIds, columnIds;
    for (const auto& [table, columns] : selected) {
      tableIds.push_back(table->id());
      for (const auto& c : columns) columnIds.push_back(c->id);
    }
    const std::string prefix = form.dmDataSource.name;
    auto view = co_await source->createDataView(tableIds, columnIds, templateCoordinate, prefix, false, false);

    auto viewCoordinate = std::make_shared<std::optional<Tsid>>();
    auto schema = std::make_shared<std::shared_ptr<fds::TableGraph>>();
    std::function<Future<void>()> withView = [self, view, viewCoordinate, schema, sourceName,
                                              virtuals]() -> Future<void> {
      *viewCoordinate = co_await view->getArtifactCoordinateId();
      if (!*viewCoordinate) throw fds::DataSourceStateError("Failed to get coordinate ID for created DataView");
      *schema = co_await view->schemaGraph();
      // One after the other: each column is made in a transaction nested in the template's, and nested
      // transactions that interleave release each other's savepoints.
      for (const auto& [table, columns] : virtuals) {
        for (const auto& column : columns) {
          if (!self->deps_.createVirtualColumn) throw std::logic_error("No formula service to make formula columns");
          auto making = self->deps_.createVirtualColumn(column.name, sourceName, **viewCoordinate, column.formula,
                                                        table->id());
          co_await making;
        }
      }
    };
    co_await closing(view, withView);

    auto stored = co_await source->getDataViewByCoordinateId(**viewCoordinate, false);
    if (!stored) throw fds::DataSourceStateError("The form's new data view cannot be read back");
    auto grouped = std::make_shared<FormColumnsByTable>();
    std::function<Future<void>()> group = [source, stored, grouped]() -> Future<void> {
      auto tables = co_await source->getSchemaTables();
      *grouped = formColumnsByTableOf(*stored, tables);
    };
    co_await closing(stored, group);

    auto reference = co_await self->deps_.references->createReference(**viewCoordinate, templateCoordinate);
    const Tsid rowId = co_await newId(self.get());
    co_await repository.createFormTemplateDataViewReference(rowId, reference.id, templateId);

    const FormPathGraph graph = toFormPathGraph(**schema, form.dmDataSource.mainTable);
    const FormPathColumns paths = toFormPathColumns(*grouped, graph);
    const FormUiConfigs layout = FormUiConfigs::defaultValue(paths, formPageSizeOf(form.format));
    co_await repository.updateFormTemplateUiConfigs(templateId, layout);
    co_return templateId;
  }

  static Future<Tsid> create(Self self, FormDocument form, FormColumnsByTable selected,
                             FormVirtualColumnsByTable virtuals) {
    std::function<Future<Tsid>()> body = [self, form, selected, virtuals] {
      return createInside(self, form, selected, virtuals);
    };
    return self->deps_.repository->transactionWithoutForeignKeys<Tsid>(body);
  }

  static Future<std::optional<Tsid>> instantiateInside(Self self, Tsid templateId) {
    auto& repository = *self->deps_.repository;
    auto init = co_await repository.getFormBlocInitData(templateId);
    auto model = co_await repository.getActiveFormTemplateForSetupById(templateId);
    if (!model) {
      init.dataView->close();
      throw platform::async::StateError("No active form template " + templateId.toDecimal());
    }
    std::optional<Tsid> documentId;
    std::function<Future<void>()> body = [self, init, model, templateId, &documentId]() -> Future<void> {
      auto& repo = *self->deps_.repository;
      const Tsid id = co_await newId(self.get());
      FormDocument document;
      document.id = id;
      document.name = model->name;
      document.format = model->format;
      document.height = model->height;
      document.width = model->width;
      document.units = model->units;
      document.logicalPixelsSize = model->logicalPixelsSize;
      document.dmDataSource = model->dmDataSource;
      document.dmDataSource.id = id;
      document.uiConfigs = model->uiConfigs;
      document.creationDate = core::currentDateTime();
      document.artifactType = FormDocumentArtifactType::instance;
      auto inserted = co_await repo.createFormDocument(document, templateId);
      if (!inserted) co_return;
      const Tsid coordinate = co_await newCoordinate(self.get(), id, kFormInstanceArtifactType);
      std::map<Tsid, Tsid> noIds;
      std::string module = kFormModule;
      fds::DataViewCopyOptions options;
      auto copy = co_await init.dataView->copy(coordinate, module, noIds, options);
      std::optional<Tsid> copyCoordinate;
      OrderedMap<Tsid> renamed;
      try {
        copyCoordinate = co_await copy->getArtifactCoordinateId();
        renamed = formCopiedFormulaColumns(*init.dataView, *copy);
      } catch (...) {
        copy->close();
        throw;
      }
      copy->close();
      if (!copyCoordinate) throw fds::DataSourceStateError("Failed to get coordinate ID for copied DataView");
      auto reference = co_await self->deps_.references->createReference(*copyCoordinate, coordinate);
      const Tsid rowId = co_await newId(self.get());
      co_await repo.createFormDocumentDataViewReference(rowId, reference.id, id);
      const FormUiConfigs layout = model->uiConfigs.updateColumnsIds(renamed);
      co_await repo.updateFormDocumentUiConfigs(id, layout);
      documentId = id;
    };
    co_await closing(init.dataView, body);
    co_return documentId;
  }

  static Future<std::optional<Tsid>> instantiate(Self self, Tsid templateId) {
    std::function<Future<std::optional<Tsid>>()> body = [self, templateId] {
      return instantiateInside(self, templateId);
    };
    return self->deps_.repository->transaction<std::optional<Tsid>>(body);
  }

  static Future<FormInstanceResult> getOrCreateInside(Self self, Tsid id, std::optional<core::MetadataMap> metadata,
                                                      std::optional<Tsid> trigger) {
    auto& repository = *self->deps_.repository;
    const auto& logger = formServiceLogger();
    Tsid documentId = id;
    const auto templateModel = co_await repository.getTemplateNameById(id);
    if (templateModel) {
      const auto existing = co_await repository.getFormDocumentByTemplateId(id);
      std::optional<Tsid> made;
      if (existing) {
        made = existing->id;
      } else {
        made = co_await instantiate(self, id);
      }
      if (!made) {
        logger.severe("Failed to instantiate FormDocument template");
        co_return FormInstanceResult{creatingError(self.get()), std::nullopt};
      }
      documentId = *made;
    }
    if (!trigger) co_return FormInstanceResult{std::nullopt, documentId};

    std::string type = kFormInstanceArtifactType;
    auto coordinate = co_await self->getCoordinateIdByArtifactId(documentId, type);
    if (!coordinate) {
      logger.severe("Failed to get artifact coordinate for form instance");
      co_return FormInstanceResult{relatedError(self.get()), documentId};
    }
    const Tsid triggerId = *trigger;
    auto source = co_await self->deps_.references->getArtifactCoordinateById(triggerId);
    if (!source) {
      logger.severe("Failed to get source artifact coordinate");
      co_return FormInstanceResult{relatedError(self.get()), documentId};
    }
    if (!self->deps_.relatedArtifactCreated) co_return FormInstanceResult{relatedError(self.get()), documentId};
    const std::string location =
        core::LocationThatSupportsActionsForRelatedArtifacts::getLocatorInstanceName(source->module,
                                                                                      source->moduleArtifactType);
    std::string action = "open";
    std::optional<std::string> refused;
    try {
      co_await self->deps_.relatedArtifactCreated(location, metadata, action, *coordinate, triggerId);
    } catch (const core::ActionException& e) {
      logger.warning(std::string("Could not create related artifact for form document: ") + e.message);
      refused = e.message;
    }
    co_return FormInstanceResult{refused, documentId};
  }

  // Asks are served one at a time, so two asks for a template that has no document yet make one.
  static Future<FormInstanceResult> getOrCreate(Self self, Tsid id, std::optional<core::MetadataMap> metadata,
                                                std::optional<Tsid> trigger) {
    std::function<Future<FormInstanceResult>()> body = [self, id, metadata, trigger] {
      return getOrCreateInside(self, id, metadata, trigger);
    };
    return self->instancing_.synchronized(body);
  }

  static Future<std::map<Tsid, persistence::FormTemplateCreation>> viewableTemplates(Self self) {
    auto all = co_await self->deps_.repository->getActiveTemplatesMetadata();
    std::map<Tsid, persistence::FormTemplateCreation> out;
    if (all.empty() || !self->deps_.permissions) co_return out;
    std::map<Tsid, Tsid> coordinateOf;
    std::vector<Tsid> coordinates;
    for (const auto& [id, m] : all) {
      std::string type = kFormTemplateArtifactType;
      auto coordinate = co_await self->getCoordinateIdByArtifactId(id, type);
      if (!coordinate) continue;
      coordinateOf[id] = *coordinate;
      coordinates.push_back(*coordinate);
    }
    auto held = co_await self->deps_.permissions(coordinates);
    for (const auto& [id, m] : all) {
      auto c = coordinateOf.find(id);
      if (c == coordinateOf.end()) continue;
      auto h = held.find(c->second);
      if (h != held.end() && allows(h->second, persistence::ArtifactPermissionType::view)) out.insert_or_assign(id, m);
    }
    co_return out;
  }

  static Future<FormSetupResult> setup(Self self, Tsid id, std::optional<core::MetadataMap> metadata,
                                       bool shouldInstantiate, std::optional<Tsid> trigger) {
    auto& repository = *self->deps_.repository;
    FormSetupResult out;
    if (shouldInstantiate) {
      const auto made = co_await getOrCreate(self, id, metadata, trigger);
      out.errorMessage = made.errorMessage;
      if (made.instanceId) {
        const Tsid documentId = *made.instanceId;
        out.document = co_await repository.getActiveFormDocumentForSetupById(documentId);
      }
      co_return out;
    }
    out.document = co_await repository.getActiveFormDocumentForSetupById(id);
    if (!out.document) out.document = co_await repository.getActiveFormTemplateForSetupById(id);
    co_return out;
  }
};

Future<Tsid> FormServiceImp::createFormTemplate(FormDocument form, FormColumnsByTable selectedColumns,
                                                FormVirtualColumnsByTable virtualColumns) {
  return FormTemplateSteps::create(shared_from_this(), std::move(form), std::move(selectedColumns),
                                   std::move(virtualColumns));
}

Future<std::optional<Tsid>> FormServiceImp::instantiateFormTemplate(Tsid templateId) {
  return requireOn(templateId, persistence::ArtifactPermissionType::view).then([self = shared_from_this(), templateId] {
    return FormTemplateSteps::instantiate(self, templateId);
  });
}

Future<FormInstanceResult> FormServiceImp::getOrCreateFormInstance(Tsid id, std::optional<core::MetadataMap> metadata,
                                                                   std::optional<Tsid> sourceTriggerCoordinateId) {
  return requireOn(id, persistence::ArtifactPermissionType::view)
      .then([self = shared_from_this(), id, metadata = std::move(metadata), sourceTriggerCoordinateId] {
        return FormTemplateSteps::getOrCreate(self, id, metadata, sourceTriggerCoordinateId);
      });
}

Future<FormSetupResult> FormServiceImp::getActiveFormForSetupById(Tsid id, std::optional<core::MetadataMap> metadata,
                                                                  bool shouldInstantiate,
                                                                  std::optional<Tsid> sourceTriggerCoordinateId) {
  return requireOn(id, persistence::ArtifactPermissionType::view)
      .then([self = shared_from_this(), id, metadata = std::move(metadata), shouldInstantiate, sourceTriggerCoordinateId] {
        return FormTemplateSteps::setup(self, id, metadata, shouldInstantiate, sourceTriggerCoordinateId);
      });
}

Future<std::map<Tsid, persistence::FormTemplateCreation>> FormServiceImp::getActiveTemplatesMetadata() {
  return FormTemplateSteps::viewableTemplates(shared_from_this());
}

Future<void> FormServiceImp::updateFormTemplateUiConfigs(Tsid templateId, FormUiConfigs configs) {
  auto self = shared_from_this();
  std::function<Future<void>()> body = [self, templateId, configs = std::move(configs)] {
    return self->requireOn(templateId, persistence::ArtifactPermissionType::edit).then([self, templateId, configs] {
      return self->deps_.repository->updateFormTemplateUiConfigs(templateId, configs);
    });
  };
  return writing_.synchronized(body);
}

Future<std::int64_t> FormServiceImp::getNextTemplateNumber(std::string prefix) {
  return deps_.repository->getNextTemplateNumber(std::move(prefix));
}

Stream<FormUiConfigs> FormServiceImp::watchFormUiConfigs(Tsid formId) {
  // Which layout is only known once the row is read: a one-value stream of that answer, expanded.
  StreamController<bool> ofDocument;
  auto repository = deps_.repository;
  repository->getTemplateIdFromInstanceId(formId).onComplete([ofDocument](const Future<std::optional<Tsid>>& f) {
    try {
      ofDocument.add(f.result().has_value());
    } catch (...) {
      ofDocument.addError(std::current_exception());
    }
    ofDocument.close().ignore();
  });
  return ofDocument.stream().asyncExpand<FormUiConfigs>([repository, formId](bool document) {
    return document ? repository->watchFormDocumentUiConfigs(formId) : repository->watchFormTemplateUiConfigs(formId);
  });
}

Stream<FormVisualizationMode> FormServiceImp::visualizationModeChanges() { return modes_.stream(); }

void FormServiceImp::updateVisualizationMode(Tsid formId, bool isPreview) {
  modes_.add(FormVisualizationMode{formId, isPreview});
}

}  // namespace veltra::document_manager
