#pragma once
// The cuts library's texts that depend on values: a cut row's name, the rename dialog's check, the draft card's
// count and the question asked before the draft's cuts are deleted.

#include <optional>
#include <string>
#include <vector>

#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis {

// The cut's name, followed by its player's in brackets where the row names one (team sections).
std::string cutDisplayName(const std::string& name, const std::optional<std::string>& playerName);
// Looks at the text without its surrounding spaces: at least 3 characters, none of \ / : * ? " < >, no final dot.
std::optional<std::string> cutNameValidator(const std::string& text,
                                            const MatchAnalysisLocalizations::CutsLibraryTexts& texts);
// "1 video selected", "3 videos selected".
std::string draftCount(std::size_t count, const MatchAnalysisLocalizations::CutsLibraryTexts& texts);
// One cut by its name; more by the first 10 names and how many others there are.
std::string deleteCutsQuestion(const std::vector<std::string>& names,
                               const MatchAnalysisLocalizations::CutsLibraryTexts& texts);

}  // namespace veltra::match_analysis
