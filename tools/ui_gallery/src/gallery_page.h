#pragma once
// One scrolling page with every shared view component, as a person sees them.

#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

namespace veltra::platform::ui {
class OverlayHost;
}

namespace veltra::ui_gallery {

class GalleryWindow : public Gtk::Window {
 public:
  GalleryWindow();
  ~GalleryWindow() override;
  platform::ui::OverlayHost& host();
  // The section titles, in page order.
  const std::vector<std::string>& sections() const;
  // Draws the whole page (not only the visible part) into a PNG file.
  bool snapshotPage(const std::string& path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace veltra::ui_gallery
