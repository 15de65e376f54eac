#pragma once
// The gallery's sections of the pickers, the eyedropper, the split view and the smaller controls.

#include <gtkmm/widget.h>

#include <string>
#include <vector>

namespace veltra::ui_gallery {

struct GallerySection {
  std::string title;
  Gtk::Widget* content;  // managed
};

// `anchor`: a widget of the page, below the window's overlay host.
std::vector<GallerySection> pickerSections(Gtk::Widget& anchor);

}  // namespace veltra::ui_gallery
