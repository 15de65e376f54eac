#pragma once
// The theme as the toolkit applies it: one CSS provider with the application's style sheet for every window,
// and the alternative theme for the subtrees that carry its class.

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _GdkScreen GdkScreen;
typedef struct _GtkWidget GtkWidget;
namespace Gtk {
class Widget;
}

namespace veltra::core {

// Owns its provider.
struct ThemeProvider {
  GtkCssProvider* provider = nullptr;
  std::vector<std::string> parseErrors;

  ThemeProvider() = default;
  ThemeProvider(ThemeProvider&& other) noexcept;
  ThemeProvider& operator=(ThemeProvider&&) = delete;
  ThemeProvider(const ThemeProvider&) = delete;
  ~ThemeProvider();
};

// Parses applicationCss(); needs no display.
ThemeProvider makeThemeProvider();
// The style sheet of the shared view components (both themes).
ThemeProvider makeSharedWidgetsThemeProvider();
// Installs the style sheets for every window of the screen.
void installTheme(GdkScreen* screen);
// Shows the widget and its children under the alternative theme.
void applyAltTheme(GtkWidget* widget);

// A style sheet of the widget's own, over the application's.
void addWidgetCss(Gtk::Widget& widget, const std::string& css);
// "#RRGGBB" of a colour held as 0xAARRGGBB; its alpha is left out.
std::string cssHex(std::uint32_t argb);

}  // namespace veltra::core
