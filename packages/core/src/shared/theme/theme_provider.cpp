#include "veltra/core/shared/theme/theme_provider.h"

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

#include <cstdio>

#include <utility>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/widgets_css.h"

namespace veltra::core {
namespace {

void onParsingError(GtkCssProvider*, GtkCssSection* section, GError* error, gpointer data) {
  auto* errors = static_cast<std::vector<std::string>*>(data);
  std::string where = section ? std::to_string(gtk_css_section_get_start_line(section) + 1) + ": " : std::string();
  errors->push_back(where + (error ? error->message : "unknown error"));
}

}  // namespace

ThemeProvider::ThemeProvider(ThemeProvider&& other) noexcept
    : provider(std::exchange(other.provider, nullptr)), parseErrors(std::move(other.parseErrors)) {}

ThemeProvider::~ThemeProvider() {
  if (provider) g_object_unref(provider);
}

namespace {

ThemeProvider providerFor(const std::string& css) {
  ThemeProvider result;
  result.provider = gtk_css_provider_new();
  gulong handler = g_signal_connect(result.provider, "parsing-error", G_CALLBACK(onParsingError), &result.parseErrors);
  GError* error = nullptr;
  gtk_css_provider_load_from_data(result.provider, css.c_str(), static_cast<gssize>(css.size()), &error);
  if (error) g_error_free(error);
  g_signal_handler_disconnect(result.provider, handler);
  return result;
}

// A pop-over is styled as a child of its window, not of the widget it points at: one popped up from a subtree
// under the alternative theme takes the theme's class itself, as dialogs do, or a dark screen's menu shows light.
gboolean followAnchorTheme(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (!GTK_IS_POPOVER(widget)) return TRUE;
  GtkWidget* w = gtk_popover_get_relative_to(GTK_POPOVER(widget));
  while (w) {
    if (gtk_style_context_has_class(gtk_widget_get_style_context(w), kAltThemeCssClass)) {
      applyAltTheme(widget);
      break;
    }
    w = GTK_IS_POPOVER(w) ? gtk_popover_get_relative_to(GTK_POPOVER(w)) : gtk_widget_get_parent(w);
  }
  return TRUE;
}

}  // namespace

ThemeProvider makeThemeProvider() { return providerFor(applicationCss()); }

ThemeProvider makeSharedWidgetsThemeProvider() {
  return providerFor(sharedWidgetsCss(mainTheme()) + sharedWidgetsCss(altTheme(), kAltThemeCssClass));
}

void installTheme(GdkScreen* screen) {
  ThemeProvider theme = makeThemeProvider();
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(theme.provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  ThemeProvider widgets = makeSharedWidgetsThemeProvider();
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(widgets.provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  static const bool hooked = [] {
    g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, followAnchorTheme, nullptr, nullptr);
    return true;
  }();
  (void)hooked;
}

void applyAltTheme(GtkWidget* widget) {
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), kAltThemeCssClass);
}

void addWidgetCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::string cssHex(std::uint32_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
  return text;
}

}  // namespace veltra::core
