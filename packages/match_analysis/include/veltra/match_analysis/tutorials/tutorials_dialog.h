#pragma once
// The tutorials dialog: what the tutorials offer, "Do not show again", "Close" and "Open tutorials", which opens
// the page of the user's language in the desktop's browser and closes the dialog (a failure says so and keeps it).

#include <gtkmm/dialog.h>

#include <functional>
#include <memory>
#include <string>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/match_analysis/tutorials/tutorials.h"

namespace Gtk {
class CheckButton;
}

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::match_analysis {

class MatchAnalysisLocalizations;

// Opens an address in an outside application; completes with whether it could.
using UriOpener = std::function<platform::async::Future<bool>(std::string uri)>;
// The desktop's default application for the address, through GIO.
UriOpener desktopUriOpener();

class TutorialsDialog : public Gtk::Dialog {
 public:
  // `site` is the checked tutorials site (none: "Open tutorials" says it cannot open them).
  TutorialsDialog(std::shared_ptr<const MatchAnalysisLocalizations> texts, core::Locale locale,
                  std::optional<std::string> site, bool doNotShowAgain, std::function<void(bool)> onChanged,
                  UriOpener opener = desktopUriOpener());

  bool doNotShowAgain() const { return doNotShowAgain_; }
  Gtk::CheckButton& doNotShowAgainBox() { return *box_; }
  Gtk::Button& closeButton() { return *close_; }
  Gtk::Button& openButton() { return *open_; }
  void toggleDoNotShowAgain();
  void openTutorials();

 private:
  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  core::Locale locale_;
  std::optional<std::string> site_;
  bool doNotShowAgain_;
  std::function<void(bool)> onChanged_;
  UriOpener opener_;
  Gtk::CheckButton* box_ = nullptr;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* open_ = nullptr;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::logging::Logger logger_{"TutorialsDialog"};
};

// The tutorials over a page of the signed-in window: the user's choice, the configured site and the window's
// language from its locator (when `onlyIfAutoShow`, only while the user still wants them on opening).
platform::async::Future<void> presentMatchAnalysisTutorials(Gtk::Widget& context, platform::locator::Locator& mainLocator,
                                                            bool onlyIfAutoShow);

// The host that shows the dialog modally over `context` and completes with the final choice once it closed.
TutorialsDialogHost tutorialsDialogHost(Gtk::Widget& context, std::shared_ptr<const MatchAnalysisLocalizations> texts,
                                        core::Locale locale, std::optional<std::string> site,
                                        UriOpener opener = desktopUriOpener());

}  // namespace veltra::match_analysis
