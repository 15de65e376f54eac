#include "veltra/match_analysis/project_setup/videos_table.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

constexpr std::uint32_t kSlideshowIcon = 0xE41B;
constexpr std::uint32_t kCancelIcon = 0xE5C9;

void roundCorners(Gtk::Widget& w) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data("box.videos-table { border-radius: 6px; border: 1px solid alpha(currentColor, 0.12); }");
  w.get_style_context()->add_class("videos-table");
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

VideoTableItem::VideoTableItem(std::string name, std::function<void()> onRemove)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  set_border_width(8);
  auto* icon = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kSlideshowIcon), 24,
                                                  core::lightColorScheme().primary);
  auto* label = Gtk::make_managed<Gtk::Label>(name);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  remove_.add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kCancelIcon), 20));
  remove_.set_relief(Gtk::RELIEF_NONE);
  connectHandler(remove_.signal_clicked(), [onRemove = std::move(onRemove)] {
    if (onRemove) onRemove();
  });
  pack_start(*icon, Gtk::PACK_SHRINK);
  pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  pack_end(remove_, Gtk::PACK_SHRINK);
}

VideosTable::VideosTable(std::vector<VideoData> videos, std::function<void(const VideoData&)> onRemove)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("videos-table");
  roundCorners(*this);
  for (std::size_t i = 0; i < videos.size(); ++i) {
    if (i > 0) {
      pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), Gtk::PACK_SHRINK);
      ++dividers_;
    }
    VideoData video = videos[i];
    auto* row = Gtk::make_managed<VideoTableItem>(video.asset.name, [onRemove, video] {
      if (onRemove) onRemove(video);
    });
    rows_.push_back(row);
    pack_start(*row, Gtk::PACK_SHRINK);
  }
}

}  // namespace veltra::match_analysis
