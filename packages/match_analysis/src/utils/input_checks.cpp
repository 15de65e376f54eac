#include "utils/input_checks.h"

namespace veltra::match_analysis {

bool isAcceptableName(const std::string& name) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > name.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) >> 6) != 0x2) return false;
    }
    if (length == 1 && (c < 0x20 || c == 0x7F)) return false;
    i += length;
    if (++characters > kMaxNameLength) return false;
  }
  return true;
}

namespace {
bool portuguese(const MatchAnalysisLocalizations& t) { return t.localeName() == "pt"; }
}  // namespace

void checkName(const std::string& name, const MatchAnalysisLocalizations& texts) {
  if (isAcceptableName(name)) return;
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en"))->invalidName();
  auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt"))->invalidName();
  throw InvalidMatchAnalysisInput(en, pt, portuguese(texts));
}

void checkCutTimes(Duration start, Duration end, const MatchAnalysisLocalizations& texts) {
  if (start.count() >= 0 && end >= start && end <= kMaxVideoTime) return;
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en"))->invalidCutTimes();
  auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt"))->invalidCutTimes();
  throw InvalidMatchAnalysisInput(en, pt, portuguese(texts));
}

void checkJerseyNumber(std::int64_t number, const MatchAnalysisLocalizations& texts) {
  if (number >= 0 && number <= kMaxJerseyNumber) return;
  auto en = lookupMatchAnalysisLocalizations(core::Locale("en"))->invalidJerseyNumber();
  auto pt = lookupMatchAnalysisLocalizations(core::Locale("pt"))->invalidJerseyNumber();
  throw InvalidMatchAnalysisInput(en, pt, portuguese(texts));
}

}  // namespace veltra::match_analysis
