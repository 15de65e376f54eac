#pragma once
// Refusals of input that would be stored broken: over-long names or names with control characters, cut times
// outside a day or ending before they start, jersey numbers no shirt carries.

#include <string>

#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/models.h"

namespace veltra::match_analysis {

inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::int64_t kMaxJerseyNumber = 9999;
inline constexpr Duration kMaxVideoTime = std::chrono::hours(24);

// Characters, not bytes; a broken UTF-8 sequence counts as a control character.
bool isAcceptableName(const std::string& name);

void checkName(const std::string& name, const MatchAnalysisLocalizations& texts);
void checkCutTimes(Duration start, Duration end, const MatchAnalysisLocalizations& texts);
void checkJerseyNumber(std::int64_t number, const MatchAnalysisLocalizations& texts);

}  // namespace veltra::match_analysis
