#pragma once
// Teams, players and team configurations of the match-analysis access object.

#include "veltra/persistence/database/daos/match_analysis/match_analysis_dao_base.h"

namespace veltra::persistence {

class MatchAnalysisTeamsMixin : public virtual MatchAnalysisDaoBase {
 public:
};

}  // namespace veltra::persistence
