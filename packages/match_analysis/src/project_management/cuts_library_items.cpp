#include "veltra/match_analysis/project_management/cuts_library_items.h"

#include <algorithm>

namespace veltra::match_analysis {

namespace {

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Characters, not bytes: a continuation byte of UTF-8 starts none.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string cutDisplayName(const std::string& name, const std::optional<std::string>& playerName) {
  return playerName ? name + " (" + *playerName + ")" : name;
}

std::optional<std::string> cutNameValidator(const std::string& text,
                                            const MatchAnalysisLocalizations::CutsLibraryTexts& texts) {
  auto name = trimmed(text);
  if (characters(name) < 3) return texts.minimumCharacters;
  if (name.find_first_of("\\/:*?\"<>") != std::string::npos) return texts.forbiddenCharacters;
  if (name.back() == '.') return texts.endsWithDot;
  return std::nullopt;
}

std::string draftCount(std::size_t count, const MatchAnalysisLocalizations::CutsLibraryTexts& texts) {
  return (count == 1 ? texts.oneVideo : std::to_string(count) + texts.videos) + texts.selected;
}

std::string deleteCutsQuestion(const std::vector<std::string>& names,
                               const MatchAnalysisLocalizations::CutsLibraryTexts& texts) {
  std::string listed;
  if (names.size() == 1) {
    listed = names.front();
  } else {
    for (std::size_t i = 0; i < names.size() && i < 10; ++i) listed += (i ? ", " : "") + names[i];
    if (names.size() > 10) listed += "... +" + std::to_string(names.size() - 10);
  }
  return texts.deleteCutBefore + listed + texts.deleteCutAfter;
}

}  // namespace veltra::match_analysis
