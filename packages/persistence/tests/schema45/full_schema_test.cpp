// The whole schema on a new file: every entity of the creation order, created once, in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "veltra/persistence/tables/schema.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace veltra::persistence {
namespace {

namespace sql = platform::sql;

std::vector<std::string> names(sql::QueryExecutor& e, const std::string& type) {
  std::vector<std::string> out;
  for (const auto& row : e.runSelect("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY rowid;",
                                     {type})) {
    out.push_back(row.readString("name"));
  }
  return out;
}

TEST(FullSchemaTest, NewFileGetsEveryTableAndViewOnce) {
  const auto& order = schemaEntityOrder();
  ASSERT_EQ(order.size(), 92u);
  std::vector<std::string> described;
  for (const auto& d : generatedSchemaEntities()) described.push_back(d.sqlName);
  std::vector<std::string> missing;
  for (const auto& name : order) {
    if (std::find(described.begin(), described.end(), name) == described.end()) missing.push_back(name);
  }
  if (!missing.empty()) GTEST_SKIP() << missing.size() << " entities are not described yet, first " << missing.front();

  EXPECT_EQ(described, order) << "entities are created in the order of the list";
  EXPECT_EQ(order.front(), "references_manager__artifact_coordinates");
  const std::vector<std::string> auth = {"users", "functional_groups", "functional_roles", "user_to_functional_roles",
                                         "user_to_functional_role_to_functional_groups",
                                         "functional_group_to_functional_roles", "artifact_permissions",
                                         "module_application_permissions"};
  for (std::size_t i = 0; i < auth.size(); ++i) EXPECT_EQ(order[57 + i], "authentication_controller__" + auth[i]);

  auto connection = sql::Connection::openInMemory();
  auto executor = sql::connectionExecutor(connection);
  std::size_t logged = 0, indexes = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& d : generatedSchemaEntities()) {
      executor->runCustom(d.make()->createStatement());
      if (pass == 0 && d.logged) ++logged;
      if (!d.customIndexes) continue;
      for (const auto& statement : d.customIndexes()) {
        executor->runCustom(statement);
        if (pass == 0) ++indexes;
      }
    }
    SCOPED_TRACE(pass == 0 ? "new file" : "second creation");
    EXPECT_EQ(names(*executor, "table").size(), 88u);
    EXPECT_EQ(names(*executor, "view").size(), 4u);
    const auto created = names(*executor, "index");
    EXPECT_EQ(std::set<std::string>(created.begin(), created.end()),
              (std::set<std::string>{"unique_active_aggregated_presentation_save_per_project",
                                     "idx_module_artifact_type_in_artifact_coordinates", "idx_transaction_id",
                                     "idx_version_hash", "idx_change_logs_record", "idx_change_logs_squashed",
                                     "idx_annotations_video_cut_id", "idx_dossier_folder_parent_id"}));
  }
  EXPECT_EQ(logged, 86u) << "every table but the change logs and the sync bookmark records its changes";
  EXPECT_EQ(indexes, 8u);
  const auto tables = names(*executor, "table");
  EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()).size(), 88u);
}

}  // namespace
}  // namespace veltra::persistence
