#include "veltra/dossier/dossier_widgets.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/popover.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/dossier/dossier_service.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::dossier {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr int kMenuEntryHeight = 56;
constexpr int kEmptyStateHeight = 285;
constexpr int kMaxDividerNameLength = 70;

Gtk::Widget* entryLine(const DossierMenuOption& option) {
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  line->set_size_request(-1, kMenuEntryHeight);
  if (option.icon) line->pack_start(*Gtk::manage(new core::IconLabel(*option.icon, 20)), false, false);
  auto* label = Gtk::manage(new Gtk::Label(option.label));
  label->get_style_context()->add_class("body-large");
  line->pack_start(*label, false, false);
  return line;
}

}  // namespace

std::function<platform::async::Future<void>(Gtk::Widget*)> menuStep(std::function<void()> step) {
  return [step](Gtk::Widget*) {
    if (step) step();
    return platform::async::Future<void>::value();
  };
}

DossierMenuButton::DossierMenuButton(const std::string& key, std::function<std::vector<DossierMenuOption>()> options)
    : options_(std::move(options)) {
  set_name(key);
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  auto* dots = Gtk::manage(new core::IconLabel(icons::kMoreVert, 20));
  add(*dots);
  // The dots take the outline colour of the theme the button lies in, at half strength while it is disabled.
  auto paint = [this, dots] {
    bool alt = false;
    for (Gtk::Widget* w = this; w && !alt; w = w->get_parent()) {
      alt = w->get_style_context()->has_class(core::kAltThemeCssClass);
    }
    core::Color outline = (alt ? core::altTheme() : core::mainTheme()).colorScheme.outline;
    dots->setColor(is_sensitive() ? outline : core::withOpacityExt(outline, 0.5));
  };
  paint();
  connectHandler(signal_hierarchy_changed(), [paint](Gtk::Widget*) { paint(); });
  signal_state_flags_changed().connect([paint](Gtk::StateFlags) { paint(); });
  std::weak_ptr<bool> alive = alive_;
  connectHandler(signal_clicked(), [this, alive] {
    if (alive.lock()) toggle();
  });
}

DossierMenuButton::~DossierMenuButton() {
  *alive_ = false;
  if (subMenu_) {
    delete subMenu_;
    subMenu_ = nullptr;
  }
}

Gtk::Menu* DossierMenuButton::openMenu() const { return menu_ && menu_->get_visible() ? menu_ : nullptr; }

void DossierMenuButton::toggle() {
  if (openMenu()) {
    menu_->popdown();
    return;
  }
  std::vector<DossierMenuOption> shown;
  for (auto& option : options_ ? options_() : std::vector<DossierMenuOption>{}) {
    if (option.shown) shown.push_back(std::move(option));
  }
  if (shown.empty()) return;
  if (!menu_) {
    // One menu for the button's life, filled again from the options as they are at each opening.
    menu_ = Gtk::manage(new Gtk::Menu());
    menu_->get_style_context()->add_class("dossier-menu");
    menu_->attach_to_widget(*this);
  }
  // Managed entries go with their removal.
  for (auto* child : menu_->get_children()) menu_->remove(*child);
  std::weak_ptr<bool> alive = alive_;
  for (const auto& option : shown) {
    auto* item = Gtk::manage(new Gtk::MenuItem());
    item->add(*entryLine(option));
    if (!option.key.empty()) item->set_name(option.key);
    item->set_sensitive(option.enabled);
    connectHandler(item->signal_activate(), [this, alive, option] {
      if (!alive.lock()) return;
      // The menu closes before the action runs.
      onIdleOnce([this, alive, option] {
        if (alive.lock()) choose(option);
      });
    });
    menu_->append(*item);
  }
  menu_->show_all();
  menu_->popup_at_widget(this, Gdk::GRAVITY_SOUTH_EAST, Gdk::GRAVITY_NORTH_EAST, nullptr);
}

void DossierMenuButton::choose(const DossierMenuOption& option) {
  if (!option.enabled) return;
  if (openMenu()) menu_->popdown();
  if (option.subMenu) {
    openSub(option);
    return;
  }
  if (!option.action) return;
  std::weak_ptr<bool> alive = alive_;
  platform::async::Future<void> running;
  try {
    running = option.action(this);
  } catch (...) {
    running = platform::async::Future<void>::error(std::current_exception());
  }
  running.onComplete([this, alive](const platform::async::Future<void>& done) { tellActionFailure(*this, alive, done); });
}

void tellActionFailure(Gtk::Widget& near, const std::weak_ptr<bool>& nearAlive,
                       const platform::async::Future<void>& done) {
  if (!done.hasError()) return;
  auto error = done.errorPtr();
  try {
    std::rethrow_exception(error);
  } catch (const core::ActionException& e) {
    // Told even when the view has gone meanwhile.
    if (nearAlive.lock()) {
      core::showErrorSnackBar(near, e.message);
    } else {
      core::FloatingSnackBar::showWithTypeGlobal(e.message);
    }
  } catch (...) {
    platform::async::Zone::current()->reportError(error);
  }
}

void DossierMenuButton::openSub(const DossierMenuOption& option) {
  if (subMenu_) {
    delete subMenu_;
    subMenu_ = nullptr;
  }
  auto* content = option.subMenu();
  if (!content) return;
  // Made bare and then pointed at this widget: made pointing at it, the widget's hold took the reference
  // our delete releases.
  auto* popover = new Gtk::Popover();
  popover->set_relative_to(*this);
  popover->set_name(option.key.empty() ? std::string("dossier_sub_menu") : option.key + "_sub_menu");
  popover->set_position(Gtk::POS_LEFT);
  popover->add(*content);
  popover->get_style_context()->add_class("menu");
  std::weak_ptr<bool> alive = alive_;
  connectHandler(popover->signal_closed(), [this, alive, popover] {
    if (!alive.lock() || subMenu_ != popover) return;
    // A field inside it stops receiving keys.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
    subMenu_ = nullptr;
    // Dropped if the pop-over went with its widget before the idle turn (its wrapper is then already freed).
    Glib::signal_idle().connect_once(sigc::track_obj([popover] { delete popover; }, *popover));
  });
  subMenu_ = popover;
  popover->show_all();
  popover->popup();
}

Gtk::Widget* emptyStatePanel(const EmptyState& state) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  if (!state.key.empty()) box->set_name(state.key);
  box->set_size_request(-1, kEmptyStateHeight);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_vexpand(true);
  const auto& scheme = core::mainTheme().colorScheme;
  auto* icon = Gtk::manage(new core::IconLabel(state.icon, state.iconSize, state.iconColor.value_or(scheme.primary)));
  column->pack_start(*icon, false, false);
  auto* title = core::styledText(state.title, state.titleStyle);
  title->set_xalign(0.5);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_margin_top(state.gapAfterIcon);
  column->pack_start(*title, false, false);
  auto* subtitle = core::styledText(state.subtitle, state.subtitleStyle);
  subtitle->set_xalign(0.5);
  subtitle->set_justify(Gtk::JUSTIFY_CENTER);
  // Wrapped within the panel instead of widening it.
  subtitle->set_max_width_chars(48);
  subtitle->set_margin_top(state.gapAfterTitle);
  subtitle->set_margin_start(state.subtitleSideSpacing);
  subtitle->set_margin_end(state.subtitleSideSpacing);
  auto subtitleCss = Gtk::CssProvider::create();
  subtitleCss->load_from_data("label { color: " + core::cssColor(state.subtitleColor.value_or(scheme.secondary)) + "; }");
  subtitle->get_style_context()->add_provider(subtitleCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  column->pack_start(*subtitle, false, false);
  box->pack_start(*column, true, true);
  return box;
}

void tooltipWhileCut(Gtk::Label& label) {
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_has_tooltip(true);
  Gtk::Label* shown = &label;
  label.signal_query_tooltip().connect([shown](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    auto layout = shown->get_layout();
    if (!layout || !layout->is_ellipsized()) return false;
    tooltip->set_text(shown->get_text());
    return true;
  });
}

DividerNameForm dividerNameForm(const DossierLocalizations& texts, const std::string& keyPrefix,
                                const std::string& name, const std::string& confirmLabel,
                                std::function<void(const std::string&)> submit) {
  DividerNameForm form;
  form.body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  form.body->set_margin_start(24);
  form.body->set_margin_end(24);
  form.body->pack_start(*core::styledText(texts.dividerName() + "*", "body-medium"), false, false);
  form.entry = Gtk::manage(new Gtk::Entry());
  form.entry->set_name(keyPrefix + "_name");
  form.entry->set_max_length(kMaxDividerNameLength);
  form.entry->set_text(name);
  form.body->pack_start(*form.entry, false, false);
  form.extra = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  form.body->pack_start(*form.extra, false, false);
  form.body->pack_start(*core::styledText("* " + texts.mandatoryFields(), "body-small"), false, false);

  auto* confirm = Gtk::manage(new core::PrimaryButton(confirmLabel));
  confirm->set_name(keyPrefix + "_save");
  form.confirm = confirm;
  auto* entry = form.entry;
  auto send = [entry, submit] {
    std::string trimmed = core::trimmedName(entry->get_text());
    if (!trimmed.empty() && submit) submit(trimmed);
  };
  auto refresh = [entry, confirm, send] {
    confirm->setOnPressed(core::trimmedName(entry->get_text()).empty() ? std::function<void()>{} : send);
  };
  entry->signal_changed().connect(refresh);
  entry->signal_activate().connect(send);
  refresh();
  return form;
}

}  // namespace veltra::dossier
