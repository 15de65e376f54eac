#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"

#include <gdkmm/cursor.h>
#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <glibmm/markup.h>

#include <cmath>
#include <cstdio>
#include <utility>

#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::document_manager {

namespace {

std::string tbsRgba(core::Color c, double alpha) {
  char out[48];
  std::snprintf(out, sizeof out, "rgba(%d,%d,%d,%.2f)", c.red(), c.green(), c.blue(), alpha);
  return out;
}

}  // namespace

std::string toolbarButtonCss(const core::ColorScheme& colours) {
  const auto fg = colours.onSurfaceVariantOrOnSurface();
  const std::string cls = std::string(".") + kToolbarButtonStyle;
  const std::string solid = tbsRgba(fg, fg.alpha() / 255.0);
  const std::string tint = tbsRgba(fg, 0.12);
  const std::string disabled = tbsRgba(colours.onSurface, 0.38);
  return cls + " { color: " + solid + "; background-image: none; background-color: transparent; border: none; "
         "box-shadow: none; border-radius: 4px; min-width: 36px; min-height: 36px; padding: 2px; }\n" +
         cls + ":hover, " + cls + "." + kToolbarButtonSelected + " { background-color: " + tint + "; color: " + solid +
         "; }\n" + cls + ":active { background-image: none; box-shadow: none; color: " + solid + "; }\n" + cls +
         " label { color: " + solid + "; }\n" +
         // Inert controls (several elements selected) draw their glyphs and texts in the disabled ink.
         cls + ":disabled, " + cls + ":disabled label { color: " + disabled + "; }\n";
}

void toolbarButtonStyle(Gtk::Button& button) {
  static bool installed = false;
  if (!installed) {
    auto screen = Gdk::Screen::get_default();
    if (screen) {
      auto provider = Gtk::CssProvider::create();
      provider->load_from_data(toolbarButtonCss(core::mainTheme().colorScheme));
      // Above the application theme, whichever of the two is installed first.
      Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
      installed = true;
    }
  }
  button.get_style_context()->add_class(kToolbarButtonStyle);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_focus_on_click(false);
}

void setToolbarButtonSelected(Gtk::Button& button, bool selected) {
  auto style = button.get_style_context();
  if (selected) {
    style->add_class(kToolbarButtonSelected);
  } else {
    style->remove_class(kToolbarButtonSelected);
  }
}

void showToolbarMenuHeader(Gtk::Label& label, const std::string& text) {
  label.get_style_context()->add_class("title-medium");
  const auto c = core::mainTheme().colorScheme.primary;
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", c.red(), c.green(), c.blue());
  label.set_markup("<span foreground=\"" + std::string(colour) + "\">" + Glib::Markup::escape_text(text).raw() +
                   "</span>");
}

CompactIconButton::CompactIconButton(std::function<void()> onTap, const core::IconData& icon,
                                     std::optional<core::Color> color, double size)
    : icon_(icon, color, size, static_cast<int>(std::lround(size))) {
  static bool installed = false;
  if (!installed) {
    if (auto screen = Gdk::Screen::get_default()) {
      auto provider = Gtk::CssProvider::create();
      provider->load_from_data(
          "button.dm-compact-icon, button.dm-compact-icon:hover, button.dm-compact-icon:active, "
          "button.dm-compact-icon:checked { padding: 0; margin: 0; border: none; box-shadow: none; "
          "background: none; min-width: 0; min-height: 0; outline: none; }\n");
      Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
      installed = true;
    }
  }
  get_style_context()->add_class("dm-compact-icon");
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  add(icon_);
  // A button draws no window of its own: the cursor goes on the window that takes its input.
  signal_realize().connect(
      [this] {
        if (GdkWindow* input = gtk_button_get_event_window(gobj()))
          gdk_window_set_cursor(input, Gdk::Cursor::create(get_display(), "pointer")->gobj());
      },
      true);
  signal_clicked().connect([onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

bool toolbarButtonSelected(Gtk::Button& button) { return button.get_style_context()->has_class(kToolbarButtonSelected); }

}  // namespace veltra::document_manager
