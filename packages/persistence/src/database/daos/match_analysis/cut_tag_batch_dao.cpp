#include "veltra/persistence/database/daos/match_analysis/cut_tag_batch_dao.h"

#include "veltra/platform/sql/checked_columns.h"

#include <utility>

namespace veltra::persistence {

namespace {

// The same columns `MatchAnalysisCutTagsMixin::insertMAProjectVideoCutTag` writes.
MAProjectVideoCutTagsCompanion companionOf(NewProjectCutTag v) {
  auto row = MAProjectVideoCutTagsCompanion::insert(v.preTime, v.postTime, v.tagArtifactReferenceId,
                                                    v.videoCutTagHierarchyId, std::move(v.tagMetadata), v.colorRGB);
  row.id = v.id;
  row.allowCuts = v.allowCuts;
  row.inverseTag = v.inverseTag;
  return row;
}

}  // namespace

Future<void> MatchAnalysisCutTagBatchDao::insertMAProjectVideoCutTags(std::vector<NewProjectCutTag> rows) const {
  std::vector<MAProjectVideoCutTagsCompanion> companions;
  companions.reserve(rows.size());
  for (auto& v : rows) companions.push_back(companionOf(std::move(v)));
  auto table = tables().mAProjectVideoCutTags();
  return write<void>([table, companions = std::move(companions)](Executor& q) {
    for (const auto& row : companions) {
      const auto columns = platform::sql::checkedColumns(*table, row, true);
      platform::sql::insertValues(q, *table, columns, platform::sql::InsertMode::insert);
    }
  });
}

}  // namespace veltra::persistence
