#include "widgets/shell_css.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::app {

using platform::ui::onIdleOnce;

namespace {

std::string shellCss() {
  const auto& s = core::lightColorScheme();
  std::string css;
  // A barrier of black at 54 % under modal views.
  css += ".veltra-barrier { background-color: rgba(0, 0, 0, 0.54); }\n";
  css += ".veltra-alert { background-color: " + core::cssColor(s.surfaceContainerHigh) +
         "; border-radius: 28px; padding: 24px; color: " + core::cssColor(s.onSurface) + "; }\n";
  // A dialog's window is opaque: rounded corners inside it would show the window's white behind them.
  css += ".veltra-modal-dialog .veltra-alert { border-radius: 0; }\n";
  css += ".veltra-alert .muted { color: " + core::cssColor(s.onSurfaceVariantOrOnSurface()) + "; }\n";
  css += ".veltra-menu-bar { background-color: " + core::cssColor(s.surfaceContainerHighest) +
         "; transition: background-color 200ms; }\n";
  css += ".veltra-menu-bar button { min-height: 28px; min-width: 28px; padding: 0 8px; border-radius: 4px; }\n";
  css += ".veltra-menu-bar button.veltra-pin { padding: 0; }\n";
  css += ".veltra-warning-icon { color: #ED6C02; }\n";
  return css;
}

}  // namespace

void styleShellWidgets(Gtk::Widget& widget) {
  static Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data(shellCss());
    return p;
  }();
  Gtk::StyleContext::add_provider_for_screen(widget.get_screen(), provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace veltra::app

namespace veltra::app {

void discardWidget(Gtk::Widget* widget) {
  if (!widget) return;
  GtkWidget* raw = GTK_WIDGET(g_object_ref(widget->gobj()));
  if (auto* parent = widget->get_parent()) parent->remove(*widget);
  onIdleOnce([raw] {
    // The wrapper owns the widget once it has no parent; deleting it destroys both.
    delete Glib::wrap(raw, false);
    g_object_unref(raw);
  });
}

}  // namespace veltra::app
