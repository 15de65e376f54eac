#include "veltra/persistence/database/daos/document_manager/free_doc_element_batch_dao.h"

#include <utility>

namespace veltra::persistence {

namespace {

// The same columns `FreeDocumentDao::insertDocElement` writes.
FreeDocElementsCompanion companionOf(NewDocElement v) {
  FreeDocElementsCompanion row;
  row.id = v.id;
  row.config = std::move(v.config);
  row.containerId = v.containerId;
  row.metadata = std::move(v.metadata);
  row.rect = v.rect;
  row.type = v.type;
  if (v.dmDataViewId) row.dmDataViewId = v.dmDataViewId;
  if (v.artifactReferenceId) row.artifactReferenceId = v.artifactReferenceId;
  if (v.parentElement) row.parentElement = v.parentElement;
  return row;
}

}  // namespace

Future<void> FreeDocElementBatchDao::insertDocElements(std::vector<NewDocElement> rows) const {
  std::vector<FreeDocElementsCompanion> companions;
  companions.reserve(rows.size());
  for (auto& v : rows) companions.push_back(companionOf(std::move(v)));
  auto table = tables().freeDocElements();
  return write<void>([table, companions = std::move(companions)](Executor& q) {
    for (const auto& row : companions) {
      // Converted once; the row's text form, which converts it again, only for a refusal's message.
      const auto columns = row.toColumns();
      try {
        platform::sql::validateIntegrity(*table, columns, true, std::string());
      } catch (const platform::sql::InvalidDataError&) {
        platform::sql::validateIntegrity(*table, columns, true, row.toString());
        throw;
      }
      platform::sql::insertValues(q, *table, columns, platform::sql::InsertMode::insert);
    }
  });
}

}  // namespace veltra::persistence
