#pragma once
// Sections of the gallery page that live in their own sources.

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Box;
class Label;
class Widget;
}
namespace veltra::platform::ui {
class OverlayHost;
}
namespace veltra::core {
class LoadedLocalizations;
}

namespace veltra::ui_gallery {

struct GallerySectionContext {
  platform::ui::OverlayHost& host;
  std::shared_ptr<const core::LoadedLocalizations> texts;
  // Adds a titled section at the end of the page.
  std::function<void(const std::string& title, Gtk::Widget& content)> section;
};

// A small muted line under a section's content.
Gtk::Label* galleryCaption(const std::string& text);
// A row of samples, starting at the left.
Gtk::Box* galleryRow(int spacing = 16);

// Lists, value filters and the small shared views.
void addCollectionSections(GallerySectionContext& context);
// Step rings, the drawer stack, connectivity, the language menu and the screen frame.
void addFrameSections(GallerySectionContext& context);
// The match-analysis editor's annotation kinds, idle and in edit mode.
void addAnnotationSections(GallerySectionContext& context);

}  // namespace veltra::ui_gallery
