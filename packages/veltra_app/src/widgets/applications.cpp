#include "widgets/applications.h"

#include <gdkmm/general.h>
#include <gtkmm/cssprovider.h>
#include <glibmm/markup.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <cmath>

#include "routes/rail_entries.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::app {

using platform::ui::connectHandler;

namespace {

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  platform::ui::roundedRectPath(cr->cobj(), x, y, w, h, r);
}

// The picture of a module's asset: "assets/images/x.png" of the package, installed below data/packages/<package>.
std::string imageFile(const core::AssetImage& image) {
  std::string path = image.assetName;
  if (image.package) {
    std::string relative = path.rfind("assets/", 0) == 0 ? path.substr(7) : path;
    return core::assetFile("packages/" + *image.package + "/assets/" + relative);
  }
  return core::assetFile(path);
}

}  // namespace

ApplicationPreview::ApplicationPreview(std::function<void()> onTap, const std::optional<core::AssetImage>& image,
                                       const std::string& key)
    : onTap_(std::move(onTap)) {
  set_name(key);
  set_size_request(kApplicationTileWidth, kApplicationPreviewHeight);
  set_app_paintable(true);
  set_visible_window(true);
  add_events(Gdk::BUTTON_RELEASE_MASK);
  connectHandler(signal_button_release_event(), [this](GdkEventButton* e) {
    if (e->button != 1) return false;
    tap();
    return true;
  });
  if (image) {
    try {
      image_ = Gdk::Pixbuf::create_from_file(imageFile(*image), 180, 140, false);
    } catch (const Glib::Error& e) {
      platform::logging::Logger("ApplicationsWidget").warning("No preview image " + image->assetName, std::string(e.what()));
    }
  }
}

void ApplicationPreview::tap() {
  if (onTap_) onTap_();
}

void ApplicationPreview::on_realize() {
  Gtk::EventBox::on_realize();
  if (auto window = get_window()) window->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

bool ApplicationPreview::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 12);
  const core::Color fill = core::mainTheme().colorScheme.surfaceContainer;
  cr->set_source_rgb(fill.red() / 255.0, fill.green() / 255.0, fill.blue() / 255.0);
  cr->fill_preserve();
  cr->set_source_rgb(0xEF / 255.0, 0xEF / 255.0, 0xEF / 255.0);
  cr->set_line_width(1);
  cr->stroke();
  if (image_) {
    double x = (w - 180) / 2, y = (h - 140) / 2;
    cr->save();
    roundedRect(cr, x, y, 180, 140, 4);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, image_, x, y);
    cr->paint();
    cr->restore();
  }
  return Gtk::EventBox::on_draw(cr);
}

ApplicationsWidget::ApplicationsWidget(const std::vector<core::NavigationRailEntry>& entries, const std::string& heading,
                                       std::function<void(const std::string&)> open,
                                       std::function<Gtk::Widget*(const std::string& key)> accessButton)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("veltra-applications");
  set_margin_start(30);
  set_margin_end(30);
  set_margin_top(30);
  set_margin_bottom(30);
  std::vector<core::NavigationRailEntry> tiles;
  for (const auto& e : entries) {
    if (isApplicationEntry(e)) tiles.push_back(e);
  }
  if (tiles.empty()) return;
  heading_ = Gtk::make_managed<Gtk::Label>();
  heading_->set_markup("<span size='22000'>" + Glib::Markup::escape_text(heading) + "</span>");
  heading_->set_halign(Gtk::ALIGN_START);
  heading_->set_margin_bottom(32);
  pack_start(*heading_, false, false);

  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  tiles_ = Gtk::make_managed<Gtk::FlowBox>();
  tiles_->set_selection_mode(Gtk::SELECTION_NONE);
  tiles_->set_column_spacing(50);
  tiles_->set_row_spacing(50);
  tiles_->set_homogeneous(false);
  tiles_->set_valign(Gtk::ALIGN_START);
  tiles_->set_halign(Gtk::ALIGN_FILL);
  tiles_->set_hexpand(true);
  tiles_->set_max_children_per_line(64);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("flowboxchild { padding: 0; margin: 0; }");
  for (const auto& e : tiles) {
    auto* tile = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    tile->set_size_request(kApplicationTileWidth, -1);
    std::string route = e.routeName;
    auto* preview = Gtk::make_managed<ApplicationPreview>([open, route] { if (open) open(route); }, e.image, "app_card_" + route);
    auto* card = Gtk::make_managed<Gtk::Overlay>();
    card->add(*preview);
    Gtk::Widget* access = accessButton ? accessButton("app_card_share:" + route) : nullptr;
    if (access) {
      access->set_halign(Gtk::ALIGN_END);
      access->set_valign(Gtk::ALIGN_START);
      access->set_margin_top(4);
      access->set_margin_end(4);
      card->add_overlay(*access);
    }
    tile->pack_start(*card, false, false);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_markup("<span size='22000'>" + Glib::Markup::escape_text(e.title.value_or("")) + "</span>");
    title->set_halign(Gtk::ALIGN_START);
    tile->pack_start(*title, false, false);
    auto* description = Gtk::make_managed<Gtk::Label>(e.description.value_or(""));
    description->set_line_wrap(true);
    description->set_max_width_chars(30);
    description->set_xalign(0);
    description->set_halign(Gtk::ALIGN_START);
    tile->pack_start(*description, false, false);
    tiles_->add(*tile);
    // Each tile keeps its own width; the rest of a row stays empty.
    if (auto* child = tile->get_parent()) {
      child->set_halign(Gtk::ALIGN_START);
      child->set_hexpand(false);
      child->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    routes_.push_back(route);
    previews_.push_back(preview);
    accessButtons_.push_back(access);
  }
  scroll->add(*tiles_);
  pack_start(*scroll, true, true);
}

ApplicationPreview* ApplicationsWidget::preview(const std::string& routeName) const {
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i] == routeName) return previews_[i];
  }
  return nullptr;
}

Gtk::Widget* ApplicationsWidget::accessButton(const std::string& routeName) const {
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i] == routeName) return accessButtons_[i];
  }
  return nullptr;
}

}  // namespace veltra::app
