#pragma once
// Many new element rows written as one job on the database worker: a document copy inserts hundreds of rows,
// and one job per row costs a round trip, a returned row decoded and thrown away, and a text form of the row made
// for a message that is never shown.

#include <vector>

#include "veltra/persistence/database/daos/document_manager/free_document_dao.h"

namespace veltra::persistence {

class FreeDocElementBatchDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  // Inserts the rows in their order, as one savepoint inside the caller's transaction: a row that fails (its
  // integrity refused, a duplicate id, a missing container) fails the call and leaves none of them stored.
  Future<void> insertDocElements(std::vector<NewDocElement> rows) const;
};

}  // namespace veltra::persistence
