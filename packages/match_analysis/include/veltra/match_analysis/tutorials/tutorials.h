#pragma once
// The module's tutorials: the per-user choice to be shown them when a project opens, the page for a locale on
// the configured site, and the dialog's steps without its widgets.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/configs/user_preferences.h"
#include "veltra/core/shared/l10n/locale.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {

class MatchAnalysisPreferences {
 public:
  static constexpr const char* kScope = "match_analysis";
  static constexpr const char* kTutorialsKey = "tutorials_dialog_auto_show";

  // The signed-in user's id at each use.
  MatchAnalysisPreferences(std::shared_ptr<core::UserPreferences> preferences, std::function<platform::tsid::Tsid()> userId)
      : preferences_(std::move(preferences)), userId_(std::move(userId)) {}

  // True when nothing is stored, and when reading fails (logged).
  platform::async::Future<bool> shouldShowTutorialsOnOpen();
  // A failure to store is logged; the call still completes.
  platform::async::Future<void> setShowTutorialsOnOpen(bool value);

 private:
  std::shared_ptr<core::UserPreferences> preferences_;
  std::function<platform::tsid::Tsid()> userId_;
  platform::logging::Logger logger_{"MatchAnalysisPreferences"};
};

// The site holding the tutorials pages, as configured: only an https address of a host, nothing else (no user
// part, query or fragment), so a setting cannot point the browser elsewhere. None when refused.
std::optional<std::string> tutorialsSite(const std::string& configured);
// The page for the locale: Portuguese for any Portuguese locale, English otherwise.
std::string tutorialsUriFor(const std::string& site, const core::Locale& locale);

// What the dialog needs of its surroundings.
struct TutorialsDialogHost {
  std::function<bool()> isMounted;
  // Shows the dialog with the initial do-not-show-again value; completes with the final value once it closed.
  std::function<platform::async::Future<bool>(bool doNotShowAgain)> showDialog;
};

// Shows the dialog (when `onlyIfAutoShow`, only while the user still wants it on opening) and stores a changed
// choice once it closed.
platform::async::Future<void> presentTutorials(std::shared_ptr<MatchAnalysisPreferences> preferences,
                                               TutorialsDialogHost host, bool onlyIfAutoShow);

}  // namespace veltra::match_analysis
