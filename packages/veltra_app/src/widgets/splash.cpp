#include "widgets/splash.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::app {

SvgView::SvgView(const std::string& assetPath, int width, int height) {
  set_size_request(width, height);
  try {
    picture_ = platform::ui::SvgPicture::fromFile(core::assetFile(assetPath));
  } catch (const std::exception& e) {
    platform::logging::Logger("SvgView").warning("Could not read the picture " + assetPath, e.what());
  }
}

bool SvgView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (picture_) picture_->draw(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height());
  return true;
}

namespace {

void addCss(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

SplashScreen::SplashScreen() {
  set_name("veltra-splash");
  set_direction(Gtk::TEXT_DIR_LTR);
  set_visible_window(true);
  addCss(*this, "eventbox { background-color: #FAF8FF; }");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 24);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  icon_ = Gtk::make_managed<SvgView>(kIconAsset, 80, 80);
  icon_->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*icon_, false, false);
  progress_.set_size_request(229, -1);
  progress_.set_halign(Gtk::ALIGN_CENTER);
  addCss(progress_,
         "progressbar trough { background-color: #FFFFFF; min-height: 4px; border: none; }"
         "progressbar progress { background-color: #003292; min-height: 4px; border: none; }");
  progress_.set_pulse_step(0.08);
  column->pack_start(progress_, false, false);
  notice_.set_name("veltra-splash-notice");
  notice_.set_line_wrap(true);
  notice_.set_justify(Gtk::JUSTIFY_CENTER);
  notice_.set_width_chars(40);
  notice_.set_max_width_chars(64);
  notice_.set_no_show_all(true);
  addCss(notice_, "label { color: #44474F; font-size: 14px; }");
  column->pack_start(notice_, false, false);
  add(*column);
  // Indeterminate: the bar moves for as long as the screen is there.
  pulse_ = Glib::signal_timeout().connect([this] {
    progress_.pulse();
    return true;
  }, 60);
  show_all();
}

void SplashScreen::setNotice(const std::string& text) {
  notice_.set_text(text);
  notice_.set_visible(!text.empty());
}

SplashScreen::~SplashScreen() { pulse_.disconnect(); }

}  // namespace veltra::app
