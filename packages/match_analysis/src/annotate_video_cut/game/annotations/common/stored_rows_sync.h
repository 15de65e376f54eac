#pragma once
// Stored rows that changed elsewhere (another device, another window) applied to the annotations already drawn,
// without building the scene again.

#include <vector>

#include "annotate_video_cut/game/annotations/common/game_annotation.h"

namespace veltra::match_analysis::game {

// Re-applies each row whose name, times or metadata differ from its drawn annotation; rows of annotations not in the
// game, pauses and labelled boxes (kept by their own layer) are left alone, and a row that cannot be read is skipped
// with a warning. Gives the ids of the annotations that changed.
std::vector<Tsid> updateAnnotationsFromRows(AnalysisGame& game, const std::vector<persistence::Annotation>& rows);

}  // namespace veltra::match_analysis::game
