#pragma once
// The access object of the match-analysis module: one class over its tables, its operations grouped by concern.

#include "veltra/persistence/database/daos/match_analysis/match_analysis_annotations.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_cut_tags.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_fields.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_presentations.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_projects.h"
#include "veltra/persistence/database/daos/match_analysis/match_analysis_teams.h"

namespace veltra::persistence {

class MatchAnalysisDao final : public MatchAnalysisProjectsMixin,
                               public MatchAnalysisAnnotationsMixin,
                               public MatchAnalysisCutTagsMixin,
                               public MatchAnalysisTeamsMixin,
                               public MatchAnalysisFieldsMixin,
                               public MatchAnalysisPresentationsMixin {
 public:
  explicit MatchAnalysisDao(const std::shared_ptr<DatabaseHandle>& attachedDatabase)
      : DatabaseAccessor(attachedDatabase) {}
};

}  // namespace veltra::persistence
