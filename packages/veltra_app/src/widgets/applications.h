#pragma once
// The applications grid: one tile per application of the session (its preview opens the module, the button over
// it manages access to the module), with the heading only when there is a tile.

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
  // `entries` are the session's rail entries in display order; `open` goes to a route name; `accessButton` makes
  // the button over a preview's top-end corner that manages access to the module, given the button's key.
  ApplicationsWidget(const std::vector<core::NavigationRailEntry>& entries, const std::string& heading,
                     std::function<void(const std::string&)> open,
                     std::function<Gtk::Widget*(const std::string& key)> accessButton = {});
  bool headingShown() const { return heading_ != nullptr; }
  const std::vector<std::string>& tileRoutes() const { return routes_; }
  ApplicationPreview* preview(const std::string& routeName) const;
  Gtk::Widget* accessButton(const std::string& routeName) const;

 private:
  Gtk::Label* heading_ = nullptr;
  Gtk::FlowBox* tiles_ = nullptr;
  std::vector<std::string> routes_;
  std::vector<ApplicationPreview*> previews_;
  std::vector<Gtk::Widget*> accessButtons_;
};

}  // namespace veltra::app
