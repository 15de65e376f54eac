#pragma once
// The applications grid: one tile per application of the session (its preview opens the module), with the
// heading only when there is a tile.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/navigation_entries.h"

namespace veltra::app {

inline constexpr int kApplicationTileWidth = 388;
inline constexpr int kApplicationPreviewHeight = 195;

class ApplicationPreview : public Gtk::EventBox {
 public:
  ApplicationPreview(std::function<void()> onTap, const std::optional<core::AssetImage>& image, const std::string& key);
  void tap();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_realize() override;

 private:
  std::function<void()> onTap_;
  Glib::RefPtr<Gdk::Pixbuf> image_;
};

class ApplicationsWidget : public Gtk::Box {
 public:
  // `entries` are the session's rail entries in display order; `open` goes to a route name.
  ApplicationsWidget(const std::vector<core::NavigationRailEntry>& entries, const std::string& heading,
                     std::function<void(const std::string&)> open);
  bool headingShown() const { return heading_ != nullptr; }
  const std::vector<std::string>& tileRoutes() const { return routes_; }
  ApplicationPreview* preview(const std::string& routeName) const;

 private:
  Gtk::Label* heading_ = nullptr;
  Gtk::FlowBox* tiles_ = nullptr;
  std::vector<std::string> routes_;
  std::vector<ApplicationPreview*> previews_;
};

}  // namespace veltra::app
