#include "veltra/match_analysis/tutorials/tutorials.h"

#include <cctype>

#include "veltra/core/shared/l10n/localization.h"

namespace veltra::match_analysis {

namespace {

std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

platform::async::Future<bool> MatchAnalysisPreferences::shouldShowTutorialsOnOpen() {
  std::optional<bool> stored;
  std::exception_ptr failure;
  try {
    core::PreferenceOwner owner{std::nullopt, userId_()};
    stored = co_await preferences_->getBool(kScope, kTutorialsKey, owner);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logger_.warning("Could not read the tutorials preference", describe(failure));
    co_return true;
  }
  co_return stored.value_or(true);
}

platform::async::Future<void> MatchAnalysisPreferences::setShowTutorialsOnOpen(bool value) {
  std::exception_ptr failure;
  try {
    core::PreferenceOwner owner{std::nullopt, userId_()};
    co_await preferences_->setBool(kScope, kTutorialsKey, value, owner);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logger_.warning("Could not save the tutorials preference", describe(failure));
}

std::optional<std::string> tutorialsSite(const std::string& configured) {
  const std::string scheme = "https://";
  if (configured.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string host = configured.substr(scheme.size());
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty()) return std::nullopt;
  for (char c : host) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '.' || c == '-' || c == ':')) return std::nullopt;
  }
  if (host.front() == '.' || host.front() == '-' || host.front() == ':') return std::nullopt;
  return scheme + host;
}

std::string tutorialsUriFor(const std::string& site, const core::Locale& locale) {
  bool portuguese = core::canonicalLanguageCode(locale.languageCode) == "pt";
  return site + (portuguese ? "/pt/match-analysis/" : "/en/match-analysis/");
}

platform::async::Future<void> presentTutorials(std::shared_ptr<MatchAnalysisPreferences> preferences,
                                               TutorialsDialogHost host, bool onlyIfAutoShow) {
  bool shouldShow = co_await preferences->shouldShowTutorialsOnOpen();
  if (onlyIfAutoShow && !shouldShow) co_return;
  if (host.isMounted && !host.isMounted()) co_return;
  bool doNotShowAgain = co_await host.showDialog(!shouldShow);
  bool showOnOpen = !doNotShowAgain;
  if (showOnOpen != shouldShow) co_await preferences->setShowTutorialsOnOpen(showOnOpen);
}

}  // namespace veltra::match_analysis
