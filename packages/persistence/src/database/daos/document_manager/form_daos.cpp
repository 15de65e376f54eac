#include "veltra/persistence/database/daos/document_manager/form_daos.h"

namespace veltra::persistence {

namespace {

// Templates and form documents share their columns, so their reads and writes are one piece of code.

template <class Companion>
Companion newFormRow(const NewForm& v) {
  Companion row;
  row.id = v.id;
  row.name = v.name;
  row.ownerId = v.ownerId;
  row.dmDsName = v.dmDsName;
  row.dsName = v.dsName;
  row.format = v.format;
  row.mainTableId = v.mainTableId;
  row.tablesIds = TsidsList{v.tablesIds};
  row.uiConfigs = v.uiConfigs;
  // One reading of the clock: a new form was last modified when it was made.
  const auto created = v.creationDate.value_or(core::currentDateTime());
  row.creationDate = created;
  row.lastModificationDate = created;
  return row;
}

// The layout settings as stored, once at the start and then after every committed write to the table.
template <class Table>
Query<JsonObject> uiConfigsQuery(const std::shared_ptr<const Table>& table, Tsid id) {
  return Query<JsonObject>{"SELECT ui_configs FROM " + table->fromClause() + " WHERE id = ?", bound(id),
                           {table->actualTableName()},
                           [](SqlRowRef r) { return Table::converteruiConfigs().fromSql(r.at("ui_configs")); }};
}

platform::async::Stream<JsonObject> storedThenWatched(platform::async::Stream<JsonObject> watched) {
  // The first result goes out twice: the stored value, then the watch's own first emission.
  auto started = std::make_shared<bool>(false);
  return watched.template pipe<JsonObject>([started](platform::async::StreamController<JsonObject>& out, JsonObject v) {
    if (!*started) {
      *started = true;
      out.add(v);
    }
    out.add(std::move(v));
  });
}

}  // namespace

template <class Table, class Companion>
Future<std::optional<typename Table::RowType>> FormAccessBase::updateActive(std::shared_ptr<const Table> table, Tsid id,
                                                                            FormChanges changes,
                                                                            const char* message) const {
  Companion row;
  if (changes.name) row.name = *changes.name;
  if (changes.status) row.status = std::optional<std::string>(*changes.status);
  if (changes.uiConfigs) row.uiConfigs = *changes.uiConfigs;
  row.lastModificationDate = core::currentDateTime();
  using Row = typename Table::RowType;
  // One job, so a refused outcome is undone with it.
  return write<std::optional<Row>>([table, row = std::move(row), id, message](Executor& q) -> std::optional<Row> {
    auto rows = runUpdateReturning(q, table, row, where("status = 'ACTIVE' AND id = ?", id));
    if (rows.size() > 1) throw StateError(message);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  });
}

// ---- templates -----------------------------------------------------------------------------------------------

Future<std::optional<FormTemplate>> FormTemplateDao::getFormTemplate(Tsid id) const {
  return singleOrNull(selectWhere(formTemplates(), where("id = ? AND status = 'ACTIVE'", id)));
}

Future<FormatType> FormTemplateDao::getFormTemplateFormat(Tsid id) const {
  return single(query<FormatType>("SELECT format FROM " + formTemplates()->fromClause() + " WHERE id = ?", bound(id),
                                  {formTemplates()->actualTableName()},
                                  [](SqlRowRef r) { return FormTemplatesTable::converterformat().fromSql(r.at("format")); }));
}

Future<std::optional<std::string>> FormTemplateDao::getTemplateNameById(Tsid id) const {
  return singleOrNull(query<std::string>(
      "SELECT name FROM " + formTemplates()->fromClause() + " WHERE id = ? AND status = 'ACTIVE'", bound(id),
      {formTemplates()->actualTableName()}, [](SqlRowRef r) { return r.readString("name"); }));
}

Future<std::vector<std::string>> FormTemplateDao::getTemplatesNamesWithPrefix(std::string prefix) const {
  // The user's prefix matches literally; only the space and what follows it are a pattern.
  auto pattern = likePrefix(prefix);
  pattern.insert(pattern.size() - 1, " ");
  return list(query<std::string>("SELECT name FROM " + formTemplates()->fromClause() +
                                     " WHERE name LIKE ? ESCAPE '\\' AND status = 'ACTIVE' ORDER BY name",
                                 bound(pattern), {formTemplates()->actualTableName()},
                                 [](SqlRowRef r) { return r.readString("name"); }));
}

Future<std::map<Tsid, FormTemplateCreation>> FormTemplateDao::getActiveTemplatesMetadata() const {
  struct Entry {
    Tsid id;
    FormTemplateCreation creation;
  };
  return list(query<Entry>("SELECT id, name, creation_date FROM " + formTemplates()->fromClause() +
                               " WHERE status = 'ACTIVE'",
                           {}, {formTemplates()->actualTableName()},
                           [](SqlRowRef r) {
                             return Entry{Tsid(r.readInt("id")),
                                          {DateTime(std::chrono::microseconds(r.readInt("creation_date"))),
                                           r.readString("name")}};
                           }))
      .then([](std::vector<Entry> entries) {
        std::map<Tsid, FormTemplateCreation> out;
        for (auto& e : entries) out.emplace(e.id, std::move(e.creation));
        return out;
      });
}

platform::async::Stream<JsonObject> FormTemplateDao::watchFormTemplateUiConfigs(Tsid id) const {
  return storedThenWatched(watchSingle(uiConfigsQuery(formTemplates(), id)));
}

Future<FormTemplate> FormTemplateDao::insertFormTemplate(NewForm values) const {
  return insertReturning(formTemplates(), newFormRow<FormTemplatesCompanion>(values));
}

Future<std::optional<FormTemplate>> FormTemplateDao::updateFormTemplate(Tsid id, FormChanges changes) const {
  return updateActive<FormTemplatesTable, FormTemplatesCompanion>(
      formTemplates(), id, std::move(changes), "Expected to update one and only one form template");
}

Future<FormTemplateDataViewReference> FormTemplateDao::getFormTemplateDataViewReferenceByDocumentId(Tsid documentId) const {
  return single(selectWhere(formTemplateDataViewReferences(), where("document_id = ?", documentId)));
}

Future<FormTemplateDataViewReference> FormTemplateDao::insertFormTemplateDataViewReference(Tsid artifactReferenceId,
                                                                                           Tsid documentId, Tsid id) const {
  return insertReturning(formTemplateDataViewReferences(),
                         FormTemplateDataViewReferencesCompanion{id, artifactReferenceId, documentId});
}

Future<bool> FormTemplateDao::updateFormTemplateDataViewReferenceByDocumentId(Tsid documentId,
                                                                              Tsid artifactReferenceId) const {
  FormTemplateDataViewReferencesCompanion row;
  row.artifactReferenceId = artifactReferenceId;
  row.documentId = documentId;
  return update(formTemplateDataViewReferences(), std::move(row), where("document_id = ?", documentId))
      .then([](std::int64_t n) { return n == 1; });
}

Future<std::int64_t> FormTemplateDao::deleteFormTemplateDataViewReferenceByTemplateId(Tsid documentId) const {
  return remove(formTemplateDataViewReferences(), where("document_id = ?", documentId));
}

// ---- form documents ------------------------------------------------------------------------------------------

Future<std::optional<FormDocument>> FormDao::getForm(Tsid id) const {
  return singleOrNull(selectWhere(formDocuments(), where("id = ? AND status = 'ACTIVE'", id)));
}

Future<std::optional<FormDocument>> FormDao::getFormDocumentByTemplateId(Tsid templateId) const {
  return singleOrNull(selectWhere(formDocuments(), where("template_id = ?", templateId)));
}

Future<std::optional<Tsid>> FormDao::getTemplateIdFromInstanceId(Tsid id) const {
  return singleOrNull(query<Tsid>(
      "SELECT template_id FROM " + formDocuments()->fromClause() + " WHERE id = ? AND status = 'ACTIVE'", bound(id),
      {formDocuments()->actualTableName()}, [](SqlRowRef r) { return Tsid(r.readInt("template_id")); }));
}

Future<std::vector<ArtifactMetadataProperties>> FormDao::getFormDocumentsMetadata(std::vector<Tsid> ids) const {
  return metadataOf(formDocuments(), std::move(ids));
}

platform::async::Stream<JsonObject> FormDao::watchFormUiConfigs(Tsid id) const {
  return storedThenWatched(watchSingle(uiConfigsQuery(formDocuments(), id)));
}

Future<FormDocument> FormDao::insertFormDocument(NewForm values, Tsid templateId) const {
  auto row = newFormRow<FormDocumentsCompanion>(values);
  row.templateId = templateId;
  return insertReturning(formDocuments(), std::move(row));
}

Future<std::optional<FormDocument>> FormDao::updateFormDocument(Tsid id, FormChanges changes) const {
  return updateActive<FormDocumentsTable, FormDocumentsCompanion>(
      formDocuments(), id, std::move(changes), "Expected to update one and only one form document");
}

Future<FormDocumentDataViewReference> FormDao::getFormDocumentDataViewReferenceByDocumentId(Tsid documentId) const {
  return single(selectWhere(formDocumentDataViewReferences(), where("document_id = ?", documentId)));
}

Future<FormDocumentDataViewReference> FormDao::insertFormDocumentDataViewReference(Tsid artifactReferenceId,
                                                                                   Tsid documentId, Tsid id) const {
  return insertReturning(formDocumentDataViewReferences(),
                         FormDocumentDataViewReferencesCompanion{id, artifactReferenceId, documentId});
}

Future<std::int64_t> FormDao::deleteFormDataViewReferenceByDocumentId(Tsid documentId) const {
  return remove(formDocumentDataViewReferences(), where("document_id = ?", documentId));
}

}  // namespace veltra::persistence
