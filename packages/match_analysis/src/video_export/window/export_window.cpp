#include "video_export/window/export_window.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/video_export_window.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis::video_export {

namespace async = platform::async;

VideoExportProgressScreen::VideoExportProgressScreen(std::shared_ptr<VideoExportProgressController> controller)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), controller_(std::move(controller)) {
  set_name("video-export-progress");
  set_border_width(24);
  const auto& t = controller_->texts();
  heading_.set_text(t.title);
  heading_.set_xalign(0);
  heading_.get_style_context()->add_class("title");
  auto attrs = Pango::AttrList();
  auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attrs.insert(bold);
  heading_.set_attributes(attrs);
  fileName_.set_text(controller_->fileName());
  fileName_.set_xalign(0);
  fileName_.set_ellipsize(Pango::ELLIPSIZE_END);
  fileName_.set_single_line_mode(true);
  fileName_.get_style_context()->add_class("dim-label");
  status_.set_xalign(0);
  cancel_.set_label(t.cancel);
  cancel_.set_halign(Gtk::ALIGN_END);
  connectHandler(cancel_.signal_clicked(), [this] { controller_->requestCancel(); });
  progress_.pack_start(heading_, Gtk::PACK_SHRINK);
  progress_.pack_start(fileName_, Gtk::PACK_SHRINK);
  progress_.pack_start(bar_, Gtk::PACK_SHRINK);
  progress_.pack_start(status_, Gtk::PACK_SHRINK);
  progress_.pack_start(cancel_, Gtk::PACK_SHRINK);
  progress_.set_valign(Gtk::ALIGN_CENTER);

  errorIcon_.set_from_icon_name("dialog-error", Gtk::ICON_SIZE_DIALOG);
  errorIcon_.set_pixel_size(40);
  errorTitle_.set_text(t.errorTitle);
  errorTitle_.set_attributes(attrs);
  errorText_.set_justify(Gtk::JUSTIFY_CENTER);
  errorText_.set_line_wrap(true);
  errorText_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  errorText_.set_lines(4);
  errorText_.set_ellipsize(Pango::ELLIPSIZE_END);
  errorText_.set_max_width_chars(50);
  close_.set_label(t.close);
  close_.get_style_context()->add_class("suggested-action");
  close_.set_halign(Gtk::ALIGN_CENTER);
  connectHandler(close_.signal_clicked(), [this] { async::unawaited(controller_->closeWindow()); });
  error_.pack_start(errorIcon_, Gtk::PACK_SHRINK);
  error_.pack_start(errorTitle_, Gtk::PACK_SHRINK);
  error_.pack_start(errorText_, Gtk::PACK_SHRINK);
  error_.pack_start(close_, Gtk::PACK_SHRINK);
  error_.set_valign(Gtk::ALIGN_CENTER);

  stack_.add(progress_, "progress");
  stack_.add(error_, "error");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  // Escape is the window's close request: it asks to cancel, and closes while cancelling or on an error.
  add_events(Gdk::KEY_PRESS_MASK);
  connectHandler(signal_key_press_event(),
      [this](GdkEventKey* e) {
        if (e->keyval != GDK_KEY_Escape) return false;
        controller_->onWindowClose();
        return true;
      },
      false);
  connectHandler(signal_map(), [this] { cancel_.grab_focus(); });
  controller_->setOnChange([this] { refresh(); });
  pulsing_ = Glib::signal_timeout().connect([this] { return pulse(); }, 100);
  refresh();
}

VideoExportProgressScreen::~VideoExportProgressScreen() {
  pulsing_.disconnect();
  controller_->setOnChange({});
  controller_->unmount();
}

bool VideoExportProgressScreen::pulse() {
  // No value yet: the bar runs without one.
  if (controller_->state().fraction == 0.0 && !controller_->state().errorText) bar_.pulse();
  return true;
}

void VideoExportProgressScreen::refresh() {
  const auto& s = controller_->state();
  if (s.fraction > 0) bar_.set_fraction(std::clamp(s.fraction, 0.0, 1.0));
  status_.set_text(controller_->statusText());
  cancel_.set_sensitive(!s.cancelling && !s.closing);
  if (s.errorText) {
    errorText_.set_text(*s.errorText);
    stack_.set_visible_child("error");
  } else {
    stack_.set_visible_child("progress");
  }
}

}  // namespace veltra::match_analysis::video_export

namespace veltra::match_analysis {

using video_export::ExportErrorMessage;
using video_export::ExportMessageRouter;

namespace {

bool desktopSpeaksPortuguese() {
  const gchar* const* names = g_get_language_names();
  return names && names[0] && std::string(names[0]).rfind("pt", 0) == 0;
}

}  // namespace

bool isVideoExportArgument(const std::string& argument) {
  try {
    auto json = nlohmann::json::parse(argument);
    return json.is_object() && json.value("type", std::string()) == "videoExport";
  } catch (...) {
    return false;
  }
}

platform::async::Future<void> VideoExportWindowApp::run(VideoExportWindowEnvironment env) {
  platform::logging::Logger logger("VideoExportWindowApp");
  auto asking = env.windows->ownId();
  std::string ownId = co_await asking;
  std::optional<std::string> mainId;
  video_export::VideoExportLaunch launch;
  std::optional<std::string> unreadable;
  try {
    launch = video_export::readVideoExportArgument(env.argument, mainId);
  } catch (const std::exception& e) {
    unreadable = e.what();
  }
  if (unreadable) {
    // The window was never shown: it closes, and the launching window learns why when it is known.
    logger.severe("The export window's argument could not be read", *unreadable);
    if (mainId) {
      auto telling = env.windows->call(*mainId, video_export::kExportMessageMethod,
                                       ExportMessageRouter::wrap(ownId, ExportErrorMessage{*unreadable}));
      try {
        co_await telling;
      } catch (const std::exception& e) {
        logger.warning("failed to notify main window: " + std::string(e.what()));
      }
    }
    auto closing = env.chrome->close();
    co_await closing;
    co_return;
  }
  video_export::VideoExportProgressController::Options options;
  options.launch = std::move(launch);
  options.ownWindowId = ownId;
  options.windows = env.windows;
  options.chrome = env.chrome;
  options.portuguese = env.portuguese.value_or(desktopSpeaksPortuguese());
  auto controller = video_export::VideoExportProgressController::create(std::move(options));
  auto* screen = Gtk::make_managed<video_export::VideoExportProgressScreen>(controller);
  env.show(screen);
  platform::async::unawaited(env.chrome->showWhenReady(460, 228, true, controller->texts().title));
  controller->start();
}

}  // namespace veltra::match_analysis
