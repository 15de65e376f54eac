#include "veltra/document_manager/form_document/repository/form_repository.h"

#include <charconv>
#include <stdexcept>

namespace veltra::document_manager {

namespace {

using FormDb = std::shared_ptr<persistence::DatabaseHandle>;
using TemplateDao = std::shared_ptr<persistence::FormTemplateDao>;
using DocumentDao = std::shared_ptr<persistence::FormDao>;

// A deletion whose references could not all be deleted: thrown inside its transaction so that nothing of it stays.
class FormReferencesNotDeleted : public std::runtime_error {
 public:
  FormReferencesNotDeleted() : std::runtime_error("A reference of the deleted form could not be deleted") {}
};

template <class Row>
FormDocument convertFormRow(const Row& row, FormDocumentArtifactType type) {
  FormDocument d;
  d.id = row.id;
  d.ownerId = row.ownerId;
  d.name = row.name;
  d.format = row.format;
  d.creationDate = row.creationDate;
  FormatDimensions dimensions = formatDimensions(row.format);
  d.height = static_cast<std::int64_t>(dimensions.height);
  d.width = static_cast<std::int64_t>(dimensions.width);
  d.units = dimensions.units;
  d.logicalPixelsSize = d.computedLogicalPixelsSize();
  d.dmDataSource.id = row.id;
  d.dmDataSource.name = row.dmDsName;
  d.dmDataSource.tables = row.tablesIds.ids;
  d.dmDataSource.numberOfTables = static_cast<std::int64_t>(row.tablesIds.ids.size());
  d.dmDataSource.sourceName = row.dsName;
  d.dmDataSource.mainTable = row.mainTableId;
  auto layout = parseFormUiConfigs(row.uiConfigs);
  if (!layout) throw DocumentJsonError("FormUiConfigs", "ui_configs", "is empty: the form has no layout");
  d.uiConfigs = std::move(*layout);
  d.artifactType = type;
  return d;
}

persistence::NewForm newFormValues(const FormDocument& form, Tsid owner, persistence::JsonObject layout) {
  persistence::NewForm v;
  v.creationDate = form.creationDate;
  v.dmDsName = form.dmDataSource.name;
  v.dsName = form.dmDataSource.sourceName;
  v.format = form.format.value_or(persistence::FormatType::ipad11);
  v.id = form.id;
  v.mainTableId = form.dmDataSource.mainTable;
  v.name = form.name.value_or("");
  v.ownerId = owner;
  v.tablesIds = form.dmDataSource.tables;
  v.uiConfigs = std::move(layout);
  return v;
}

Stream<FormUiConfigs> layoutsOf(Stream<persistence::JsonObject> stored) {
  return stored.template pipe<FormUiConfigs>(
      [](platform::async::StreamController<FormUiConfigs>& out, persistence::JsonObject json) {
        try {
          auto layout = parseFormUiConfigs(json);
          if (!layout) throw DocumentJsonError("FormUiConfigs", "ui_configs", "is empty: the form has no layout");
          out.add(std::move(*layout));
        } catch (...) {
          out.addError(std::current_exception());
        }
      });
}

}  // namespace

std::optional<FormUiConfigs> parseFormUiConfigs(const persistence::JsonObject& stored) {
  if (stored.value.empty()) return std::nullopt;
  return FormUiConfigs::fromJson(stored.value);
}

std::int64_t nextFormTemplateNumber(const std::vector<std::string>& names, const std::string& prefix) {
  std::int64_t highest = 0;
  bool found = false;
  for (const auto& name : names) {
    if (name.size() <= prefix.size() + 1) continue;
    std::string_view rest = std::string_view(name).substr(prefix.size() + 1);
    std::int64_t number = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (ec != std::errc() || end != rest.data() + rest.size()) continue;
    highest = found ? std::max(highest, number) : number;
    found = true;
  }
  return found ? highest + 1 : 1;
}

FormDocument convertFormTemplateFromPersistence(const persistence::FormTemplate& row) {
  return convertFormRow(row, FormDocumentArtifactType::template_);
}

FormDocument convertFormDocumentFromPersistence(const persistence::FormDocument& row) {
  return convertFormRow(row, FormDocumentArtifactType::instance);
}

// The bodies of the operations that take several statements, each one coroutine.
struct FormRepositorySteps {
  using Self = std::shared_ptr<FormRepositoryImp>;
  static Future<void> storeTemplateLayout(TemplateDao dao, Tsid id, FormUiConfigs configs) {
    auto row = co_await dao->getFormTemplate(id);
    if (!row || row->status != std::optional<std::string>("ACTIVE")) co_return;
    auto old = parseFormUiConfigs(row->uiConfigs);
    FormUiConfigs stored = old ? old->mergeWith(configs) : std::move(configs);
    // Built before the await: GCC mishandles temporaries inside a co_await expression.
    persistence::FormChanges changes;
    changes.uiConfigs = persistence::JsonObject(stored.toJson());
    auto updated = co_await dao->updateFormTemplate(id, changes);
    if (!updated) throw std::runtime_error(kFailedToUpdateFormUiConfigs);
  }

  static Future<bool> rename(FormDb db, Tsid id, std::string name) {
    persistence::FormChanges changes;
    changes.name = name;
    auto templates = db->accessObject<persistence::FormTemplateDao>();
    auto renamed = co_await templates->updateFormTemplate(id, changes);
    if (renamed) co_return true;
    auto documents = db->accessObject<persistence::FormDao>();
    auto document = co_await documents->updateFormDocument(id, changes);
    co_return document.has_value();
  }

  static Future<bool> deleteReferences(Self self, std::vector<Tsid> ids, bool stopAtFailure) {
    bool ok = true;
    for (Tsid id : ids) {
      auto deleted = co_await self->references_->deleteReferenceById(id);
      if (!deleted) {
        ok = false;
        if (stopAtFailure) break;
      }
    }
    co_return ok;
  }

  static Future<bool> deleteTemplate(Self self, FormDb db, std::optional<FormDataViewToDelete> view,
                                     Tsid id, std::vector<Tsid> references) {
    auto dao = db->accessObject<persistence::FormTemplateDao>();
    bool ok = true;
    if (view) ok = co_await dao->deleteFormTemplateDataViewReferenceByTemplateId(id) == 1;
    if (ok && !co_await deleteReferences(self, references, true)) throw FormReferencesNotDeleted();
    if (view) co_await view->dataSource->softDeleteDataView(view->dataViewId);
    persistence::FormChanges deleted;
    deleted.status = "DELETED";
    auto marked = co_await dao->updateFormTemplate(id, deleted);
    co_return ok && marked.has_value();
  }

  static Future<bool> deleteDocument(Self self, FormDb db, std::optional<FormDataViewToDelete> view,
                                     Tsid id, std::vector<Tsid> references) {
    auto dao = db->accessObject<persistence::FormDao>();
    bool ok = true;
    if (view) ok = co_await dao->deleteFormDataViewReferenceByDocumentId(id) == 1;
    co_await deleteReferences(self, references, false);
    if (view) co_await view->dataSource->softDeleteDataView(view->dataViewId);
    persistence::FormChanges deleted;
    deleted.status = "DELETED";
    auto marked = co_await dao->updateFormDocument(id, deleted);
    co_return ok && marked.has_value();
  }

  static Future<bool> undoneOnFailedReferences(Future<bool> deletion) {
    try {
      co_return co_await std::move(deletion);
    } catch (const FormReferencesNotDeleted&) {
      co_return false;
    }
  }
};

FormRepositoryImp::FormRepositoryImp(Dependencies deps)
    : BaseRepository(std::move(deps.executor), {}, deps.mainLocator),
      references_(std::move(deps.references)),
      dataSources_(std::move(deps.dataSources)) {}

Tsid FormRepositoryImp::currentUserId() const {
  if (!mainLocator_) throw std::logic_error("FormRepositoryImp: no signed-in user");
  return *mainLocator_->get<Tsid>("currentUserId");
}

Stream<FormUiConfigs> FormRepositoryImp::watchFormTemplateUiConfigs(Tsid id) {
  return layoutsOf(watchSelect<persistence::JsonObject>(
      [id](FormDb db) { return db->accessObject<persistence::FormTemplateDao>()->watchFormTemplateUiConfigs(id); }));
}

Stream<FormUiConfigs> FormRepositoryImp::watchFormDocumentUiConfigs(Tsid id) {
  return layoutsOf(watchSelect<persistence::JsonObject>(
      [id](FormDb db) { return db->accessObject<persistence::FormDao>()->watchFormUiConfigs(id); }));
}

Future<std::optional<FormUiConfigs>> FormRepositoryImp::getFormTemplateUiConfigs(Tsid id) {
  return select<std::optional<persistence::FormTemplate>>([id](FormDb db) {
           return db->accessObject<persistence::FormTemplateDao>()->getFormTemplate(id);
         }).then([](std::optional<persistence::FormTemplate> row) -> std::optional<FormUiConfigs> {
    if (!row || row->status != std::optional<std::string>("ACTIVE")) return std::nullopt;
    return parseFormUiConfigs(row->uiConfigs);
  });
}

Future<void> FormRepositoryImp::updateFormTemplateUiConfigs(Tsid id, FormUiConfigs configs) {
  return update<void>([id, configs](FormDb db) {
    return FormRepositorySteps::storeTemplateLayout(db->accessObject<persistence::FormTemplateDao>(), id, configs);
  });
}

Future<void> FormRepositoryImp::updateFormDocumentUiConfigs(Tsid id, FormUiConfigs configs) {
  persistence::JsonObject layout(configs.toJson());
  return update<std::optional<persistence::FormDocument>>([id, layout](FormDb db) {
           return db->accessObject<persistence::FormDao>()->updateFormDocument(
               id, persistence::FormChanges{.uiConfigs = layout});
         }).then([](std::optional<persistence::FormDocument> row) {
    if (!row) throw std::runtime_error(kFailedToUpdateFormDocumentUiConfigs);
  });
}

Future<std::optional<Tsid>> FormRepositoryImp::createFormTemplate(FormDocument form) {
  auto values = newFormValues(form, currentUserId(), persistence::JsonObject());
  return insert<persistence::FormTemplate>([values](FormDb db) {
           return db->accessObject<persistence::FormTemplateDao>()->insertFormTemplate(values);
         }).then([](persistence::FormTemplate row) { return std::optional<Tsid>(row.id); });
}

Future<std::optional<Tsid>> FormRepositoryImp::createFormDocument(FormDocument form, Tsid templateId) {
  auto values = newFormValues(form, currentUserId(), persistence::JsonObject(form.uiConfigs.toJson()));
  return insert<persistence::FormDocument>([values, templateId](FormDb db) {
           return db->accessObject<persistence::FormDao>()->insertFormDocument(values, templateId);
         }).then([](persistence::FormDocument row) { return std::optional<Tsid>(row.id); });
}

Future<std::optional<FormDocument>> FormRepositoryImp::getActiveFormTemplateForSetupById(Tsid id) {
  return select<std::optional<persistence::FormTemplate>>([id](FormDb db) {
           return db->accessObject<persistence::FormTemplateDao>()->getFormTemplate(id);
         }).then([](std::optional<persistence::FormTemplate> row) -> std::optional<FormDocument> {
    if (!row || row->status != std::optional<std::string>("ACTIVE")) return std::nullopt;
    return convertFormTemplateFromPersistence(*row);
  });
}

Future<std::optional<FormDocument>> FormRepositoryImp::getActiveFormDocumentForSetupById(Tsid id) {
  return select<std::optional<persistence::FormDocument>>([id](FormDb db) {
           return db->accessObject<persistence::FormDao>()->getForm(id);
         }).then([](std::optional<persistence::FormDocument> row) -> std::optional<FormDocument> {
    if (!row || row->status != std::optional<std::string>("ACTIVE")) return std::nullopt;
    return convertFormDocumentFromPersistence(*row);
  });
}

Future<std::optional<FormDocument>> FormRepositoryImp::getFormDocumentByTemplateId(Tsid templateId) {
  return select<std::optional<persistence::FormDocument>>([templateId](FormDb db) {
           return db->accessObject<persistence::FormDao>()->getFormDocumentByTemplateId(templateId);
         }).then([](std::optional<persistence::FormDocument> row) -> std::optional<FormDocument> {
    if (!row) return std::nullopt;
    return convertFormDocumentFromPersistence(*row);
  });
}

Future<std::optional<Tsid>> FormRepositoryImp::getTemplateIdFromInstanceId(Tsid id) {
  return select<std::optional<Tsid>>(
      [id](FormDb db) { return db->accessObject<persistence::FormDao>()->getTemplateIdFromInstanceId(id); });
}

Future<persistence::FormatType> FormRepositoryImp::getFormTemplateFormat(Tsid id) {
  return select<persistence::FormatType>(
      [id](FormDb db) { return db->accessObject<persistence::FormTemplateDao>()->getFormTemplateFormat(id); });
}

Future<std::optional<std::string>> FormRepositoryImp::getTemplateNameById(Tsid id) {
  return select<std::optional<std::string>>(
      [id](FormDb db) { return db->accessObject<persistence::FormTemplateDao>()->getTemplateNameById(id); });
}

Future<bool> FormRepositoryImp::updateFormName(Tsid id, std::string name) {
  return update<bool>([id, name](FormDb db) { return FormRepositorySteps::rename(db, id, name); });
}

Future<std::int64_t> FormRepositoryImp::getNextTemplateNumber(std::string prefix) {
  return select<std::vector<std::string>>([prefix](FormDb db) {
           return db->accessObject<persistence::FormTemplateDao>()->getTemplatesNamesWithPrefix(prefix);
         }).then([prefix](std::vector<std::string> names) { return nextFormTemplateNumber(names, prefix); });
}

Future<std::map<Tsid, persistence::FormTemplateCreation>> FormRepositoryImp::getActiveTemplatesMetadata() {
  return select<std::map<Tsid, persistence::FormTemplateCreation>>(
      [](FormDb db) { return db->accessObject<persistence::FormTemplateDao>()->getActiveTemplatesMetadata(); });
}

Future<std::vector<persistence::ArtifactMetadataProperties>> FormRepositoryImp::getFormDocumentsMetadata(
    std::vector<Tsid> ids) {
  if (ids.empty()) return Future<std::vector<persistence::ArtifactMetadataProperties>>::value({});
  return select<std::vector<persistence::ArtifactMetadataProperties>>(
      [ids](FormDb db) { return db->accessObject<persistence::FormDao>()->getFormDocumentsMetadata(ids); });
}

Future<std::optional<Tsid>> FormRepositoryImp::createFormTemplateDataViewReference(Tsid id, Tsid referenceId,
                                                                                   Tsid templateId) {
  return insert<persistence::FormTemplateDataViewReference>([=](FormDb db) {
           return db->accessObject<persistence::FormTemplateDao>()->insertFormTemplateDataViewReference(referenceId,
                                                                                                        templateId, id);
         }).then([](persistence::FormTemplateDataViewReference row) { return std::optional<Tsid>(row.id); });
}

Future<std::optional<Tsid>> FormRepositoryImp::createFormDocumentDataViewReference(Tsid id, Tsid referenceId,
                                                                                   Tsid documentId) {
  return insert<persistence::FormDocumentDataViewReference>([=](FormDb db) {
           return db->accessObject<persistence::FormDao>()->insertFormDocumentDataViewReference(referenceId, documentId,
                                                                                                id);
         }).then([](persistence::FormDocumentDataViewReference row) { return std::optional<Tsid>(row.id); });
}

Future<Tsid> FormRepositoryImp::getFormTemplateDataViewReferenceId(Tsid templateId) {
  return select<persistence::FormTemplateDataViewReference>([templateId](FormDb db) {
           return db->accessObject<persistence::FormTemplateDao>()->getFormTemplateDataViewReferenceByDocumentId(
               templateId);
         }).then([](persistence::FormTemplateDataViewReference row) { return row.artifactReferenceId; });
}

Future<bool> FormRepositoryImp::updateFormTemplateDataViewReference(Tsid templateId, Tsid referenceId) {
  return update<bool>([templateId, referenceId](FormDb db) {
    return db->accessObject<persistence::FormTemplateDao>()->updateFormTemplateDataViewReferenceByDocumentId(
        templateId, referenceId);
  });
}

Future<bool> FormRepositoryImp::deleteFormTemplate(std::optional<FormDataViewToDelete> view, Tsid id,
                                                   std::vector<Tsid> references) {
  auto deleting = update<bool>([self = shared_from_this(), view, id, references](FormDb db) {
    return FormRepositorySteps::deleteTemplate(self, db, view, id, references);
  });
  return FormRepositorySteps::undoneOnFailedReferences(std::move(deleting));
}

Future<bool> FormRepositoryImp::deleteFormDocument(std::optional<FormDataViewToDelete> view, Tsid id,
                                                   std::vector<Tsid> references) {
  return update<bool>([self = shared_from_this(), view, id, references](FormDb db) {
    return FormRepositorySteps::deleteDocument(self, db, view, id, references);
  });
}

}  // namespace veltra::document_manager
