#include "veltra/match_analysis/tutorials/tutorials_dialog.h"

#include <gio/gio.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/modal_dialog.h"

namespace veltra::match_analysis {

UriOpener desktopUriOpener() {
  return [](std::string uri) {
    GError* error = nullptr;
    bool opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) {
      std::string message = error->message;
      g_error_free(error);
      return platform::async::Future<bool>::failWith(std::runtime_error(message));
    }
    return platform::async::Future<bool>::value(opened);
  };
}

TutorialsDialog::TutorialsDialog(std::shared_ptr<const MatchAnalysisLocalizations> texts, core::Locale locale,
                                 std::optional<std::string> site, bool doNotShowAgain,
                                 std::function<void(bool)> onChanged, UriOpener opener)
    : texts_(std::move(texts)),
      locale_(std::move(locale)),
      site_(std::move(site)),
      doNotShowAgain_(doNotShowAgain),
      onChanged_(std::move(onChanged)),
      opener_(std::move(opener)) {
  const auto& t = texts_->tutorials();
  set_name("tutorials_dialog");
  set_title(t.title);
  set_resizable(false);
  // A window of its own, so it does not inherit the dark page: it takes the dark theme itself, on the raised
  // surface (the modal frame's own light fill outranks the themes, this provider outranks it in turn).
  core::applyAltTheme(GTK_WIDGET(gobj()));
  static Glib::RefPtr<Gtk::CssProvider> fill = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("* { background-color: " + core::cssColor(core::altTheme().colorScheme.surfaceContainerHigh) +
                      "; }");
    return p;
  }();
  get_style_context()->add_provider(fill, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  auto* area = get_content_area();
  area->set_spacing(16);
  area->set_border_width(24);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<span size='x-large'>" + Glib::Markup::escape_text(t.title) + "</span>");
  title->set_xalign(0);
  area->pack_start(*title, false, false);
  auto* body = Gtk::make_managed<Gtk::Label>(t.body);
  body->set_xalign(0);
  body->set_line_wrap(true);
  body->set_max_width_chars(52);  // about 480 pixels
  area->pack_start(*body, false, false);
  // The whole row toggles, the box too.
  box_ = Gtk::make_managed<Gtk::CheckButton>(t.doNotShowAgain);
  box_->set_name("tutorials_do_not_show_again");
  box_->set_active(doNotShowAgain_);
  connectHandler(box_->signal_toggled(), [this] {
    if (!syncing_) toggleDoNotShowAgain();
  });
  area->pack_start(*box_, false, false);
  close_ = add_button(t.close, Gtk::RESPONSE_CLOSE);
  close_->set_name("tutorials_close");
  open_ = Gtk::make_managed<Gtk::Button>();
  open_->set_name("tutorials_open");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->pack_start(*Gtk::make_managed<core::IconLabel>(0xE89E, 18), false, false);  // open in new
  row->pack_start(*Gtk::make_managed<Gtk::Label>(t.openTutorials), false, false);
  open_->add(*row);
  open_->get_style_context()->add_class("suggested-action");
  open_->set_can_default(true);
  connectHandler(open_->signal_clicked(), [this] { openTutorials(); });
  get_action_area()->pack_end(*open_, false, false);
  // Enter opens the tutorials; Escape closes.
  set_default(*open_);
  show_all_children();
}

void TutorialsDialog::toggleDoNotShowAgain() {
  doNotShowAgain_ = !doNotShowAgain_;
  syncing_ = true;
  box_->set_active(doNotShowAgain_);
  syncing_ = false;
  // Stored only once the dialog closed.
  if (onChanged_) onChanged_(doNotShowAgain_);
}

void TutorialsDialog::openTutorials() {
  std::weak_ptr<bool> alive = alive_;
  auto failed = [this, alive] {
    if (!alive.lock() || !get_visible()) return;
    try {
      core::FloatingSnackBar::showWithType(*this, texts_->tutorials().unableToOpen, core::SnackBarType::error);
    } catch (const std::logic_error&) {
      // No message host over the dialog: the dialog stays for another try.
    }
  };
  if (!site_) {
    failed();
    return;
  }
  std::string uri = tutorialsUriFor(*site_, locale_);
  platform::async::Future<bool> opened = platform::async::Future<bool>::value(false);
  try {
    opened = opener_(uri);
  } catch (...) {
    opened = platform::async::Future<bool>::failWith(std::current_exception());
  }
  opened.onComplete([this, alive, uri, failed](const platform::async::Future<bool>& done) {
    if (!alive.lock()) return;
    bool ok = !done.hasError() && done.result();
    if (done.hasError()) {
      try {
        std::rethrow_exception(done.errorPtr());
      } catch (const std::exception& e) {
        logger_.warning("Could not open the tutorials at " + uri, std::string(e.what()));
      }
    }
    if (!get_visible()) return;
    if (ok) {
      response(Gtk::RESPONSE_CLOSE);
    } else {
      failed();
    }
  });
}

platform::async::Future<void> presentMatchAnalysisTutorials(Gtk::Widget& context, platform::locator::Locator& mainLocator,
                                                            bool onlyIfAutoShow) {
  auto* locator = &mainLocator;
  core::Locale locale("en", "GB");
  if (locator->isRegistered<core::AppConfigurations>()) {
    if (auto configured = locator->get<core::AppConfigurations>()->locale()) locale = *configured;
  }
  // Only an https host is taken from the configuration.
  std::optional<std::string> site;
  if (locator->isRegistered<core::ConfigurationsService>()) {
    auto configurations = locator->get<core::ConfigurationsService>();
    if (configurations->hasConfig("matchAnalysis")) {
      const auto& entry = configurations->getConfigs("matchAnalysis");
      if (entry.is_object() && entry.contains("tutorialsSite") && entry["tutorialsSite"].is_string()) {
        site = tutorialsSite(entry["tutorialsSite"].get<std::string>());
      }
    }
  }
  auto store = locator->isRegistered<core::UserPreferences>() ? locator->get<core::UserPreferences>()
                                                               : std::make_shared<core::UserPreferences>();
  auto preferences = std::make_shared<MatchAnalysisPreferences>(store, [locator] { return core::currentUserIdFrom(*locator); });
  return presentTutorials(preferences,
                          tutorialsDialogHost(context, lookupMatchAnalysisLocalizations(locale), locale, site),
                          onlyIfAutoShow);
}

TutorialsDialogHost tutorialsDialogHost(Gtk::Widget& context, std::shared_ptr<const MatchAnalysisLocalizations> texts,
                                        core::Locale locale, std::optional<std::string> site, UriOpener opener) {
  Gtk::Widget* anchor = &context;
  TutorialsDialogHost host;
  host.isMounted = [anchor] { return anchor->get_mapped(); };
  host.showDialog = [anchor, texts, locale, site, opener](bool doNotShowAgain) {
    platform::async::Completer<bool> closed;
    auto choice = std::make_shared<bool>(doNotShowAgain);
    auto dialog = std::make_shared<TutorialsDialog>(texts, locale, site, doNotShowAgain,
                                                    [choice](bool value) { *choice = value; }, opener);
    // The dialog keeps itself until it closed; then it is let go after its signal returned.
    auto holder = std::make_shared<std::shared_ptr<TutorialsDialog>>(dialog);
    TutorialsDialog* raw = dialog.get();
    auto done = std::make_shared<bool>(false);
    connectHandler(raw->signal_response(), [raw, holder, choice, closed, done](int) mutable {
      if (*done) return;
      *done = true;
      raw->hide();
      closed.complete(*choice);
      onIdleOnce([holder] { holder->reset(); });
    });
    platform::ui::presentModalDialog(*raw, anchor, &raw->openButton());
    raw->show();
    return closed.future();
  };
  return host;
}

}  // namespace veltra::match_analysis
