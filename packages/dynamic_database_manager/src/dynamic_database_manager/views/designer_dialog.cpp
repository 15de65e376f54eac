#include "designer_dialog.h"

#include <cstdio>

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <veltra/core/shared/theme/app_theme.h>
#include <veltra/core/shared/widgets/keyboard_shortcuts_views.h>
#include "veltra/platform/ui/modal_dialog.h"

namespace veltra::dynamic_database_manager {

DesignerDialog::DesignerDialog(Gtk::Widget& context, const std::string& title, const std::string& bodyKey) {
  set_title(title);
  set_resizable(false);
  get_style_context()->add_class("designer-dialog");
  // Its lists grow with what the user adds (an options list): past the window's room they scroll inside it.
  platform::ui::keepInsideParent(*this, true);
  platform::ui::presentModalDialog(*this, &context);
  signal_delete_event().connect([this](GdkEventAny*) {
    leave();
    return true;
  });
  auto* shortcuts = Gtk::manage(new core::AppDialogShortcuts([this] { confirm(); }, [this] { leave(); }, {},
                                                             [this] { return !finished_; }));
  body_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  body_->set_name(bodyKey);
  body_->set_border_width(24);
  auto* heading = dialogLabel(title, "headline-small");
  body_->pack_start(*heading, false, false);
  shortcuts->add(*body_);
  get_content_area()->pack_start(*shortcuts, true, true);
  // The dialog's own area holds the focus at first, so Enter and Escape reach its shortcuts.
  shortcuts->set_can_focus(true);
  signal_show().connect([shortcuts] { shortcuts->grab_focus(); });
}

void DesignerDialog::addActions(const std::string& cancelLabel, const std::string& cancelKey,
                                const std::string& confirmLabel, const std::string& confirmKey) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  row->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::manage(new Gtk::Button(cancelLabel));
  cancel->set_name(cancelKey);
  cancel->get_style_context()->add_class("text-button");
  cancel->signal_clicked().connect([this] { leave(); });
  confirm_ = Gtk::manage(new Gtk::Button(confirmLabel));
  confirm_->set_name(confirmKey);
  confirm_->get_style_context()->add_class("primary-button");
  confirm_->get_style_context()->add_class("suggested-action");
  confirm_->signal_clicked().connect([this] { confirm(); });
  row->pack_start(*cancel, false, false);
  row->pack_start(*confirm_, false, false);
  body_->pack_end(*row, false, false);
}

void DesignerDialog::confirmOnActivate(Gtk::Entry& entry) {
  entry.signal_activate().connect([this] { confirm(); });
}

void DesignerDialog::confirm() {
  if (finished_ || (confirm_ && !confirm_->get_sensitive())) return;
  confirmed();
}

void DesignerDialog::leave() {
  if (finished_) return;
  left();
}

void DesignerDialog::finish() {
  if (finished_) return;
  finished_ = true;
  hide();
  Glib::signal_idle().connect_once([this] { delete this; });
}

Gtk::Label* dialogLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_halign(Gtk::ALIGN_START);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->get_style_context()->add_class(cssClass);
  return label;
}

void tintWithPrimary(Gtk::Widget& widget) {
  const auto primary = core::mainTheme().colorScheme.primary;
  char css[160];
  std::snprintf(css, sizeof css, "* { background-color: rgba(%d, %d, %d, 0.03); border-radius: 12px; padding: 12px; }",
                primary.red(), primary.green(), primary.blue());
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace veltra::dynamic_database_manager
