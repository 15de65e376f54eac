#include "veltra/persistence/database/daos/document_manager/free_doc_element_batch_dao.h"

#include "veltra/platform/sql/checked_columns.h"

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
      const auto columns = platform::sql::checkedColumns(*table, row, true);
      platform::sql::insertValues(q, *table, columns, platform::sql::InsertMode::insert);
    }
  });
}

}  // namespace veltra::persistence
