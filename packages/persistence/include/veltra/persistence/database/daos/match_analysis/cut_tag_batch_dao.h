#pragma once
// Many new project cut-tag rows written as one job on the database worker: a template copied into a project
// inserts a row per tag, and one job per row costs a round trip and a returned row decoded and thrown away.

#include <vector>

#include "veltra/persistence/database/daos/match_analysis/match_analysis_cut_tags.h"

namespace veltra::persistence {

// The values `MatchAnalysisCutTagsMixin::insertMAProjectVideoCutTag` takes, for one row.
struct NewProjectCutTag {
  Tsid id;
  bool allowCuts = false;
  std::int64_t colorRGB = 0;
  std::optional<Tsid> inverseTag;
  Duration preTime{};
  Duration postTime{};
  Tsid tagArtifactReferenceId;
  MAVideoCutTagMetadata tagMetadata;
  Tsid videoCutTagHierarchyId;
};

class MatchAnalysisCutTagBatchDao : public DatabaseAccessor {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  // Inserts the rows in their order, as one savepoint inside the caller's transaction: a row that fails (a
  // duplicate id, a missing hierarchy or reference) fails the call and leaves none of them stored.
  Future<void> insertMAProjectVideoCutTags(std::vector<NewProjectCutTag> rows) const;
};

}  // namespace veltra::persistence
