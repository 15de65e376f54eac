#pragma once
// Fixture rows the module access objects' tests share: artifact coordinates and the references between them
// (the targets of many reference columns), written without change logging.

#include "veltra/persistence/testing/dao_test_support.h"
#include "veltra/test_support/failure_of.h"

namespace veltra::persistence::testing {

class ModuleDaoTest : public DaoTest {
 protected:
  // An artifact reference with the given identifier between two fresh coordinates.
  void addReference(std::int64_t id) {
    addCoordinate(id * 10 + 1);
    addCoordinate(id * 10 + 2);
    sql("INSERT INTO references_manager__artifact_references (id, creation_date, source_artifact_coordinate_id, "
        "destination_artifact_coordinate_id, type) VALUES (?, 0, ?, ?, 'ASSOCIATION')",
        sqlArgs(id, id * 10 + 1, id * 10 + 2));
  }
  void addCoordinate(std::int64_t id) {
    sql("INSERT INTO references_manager__artifact_coordinates (id, creation_date, path, module, "
        "module_artifact_type, type, artifact_id) VALUES (?, 0, '', 'm', 't', 'MODULE', ?)",
        sqlArgs(id, id));
  }
  std::vector<std::string> kinds(const std::string& table) {
    std::vector<std::string> out;
    for (const auto& l : changeLogs(table)) out.push_back(l.kind);
    return out;
  }
};

// What a call throws, for the module tests.
using test_support::failureOf;

}  // namespace veltra::persistence::testing
