#include "widgets/in_window_menu.h"

#include "veltra/platform/ui/keys.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include "l10n/veltra_localizations.h"
#include "multi_window/bridges.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widgets/shell_css.h"

namespace veltra::app {

using platform::ui::connectHandler;

namespace {

constexpr std::uint32_t kPushPin = 0xF10D;
constexpr std::uint32_t kOpenInNew = 0xE89E;

}  // namespace

std::vector<RouteHistoryEntry> popOutEntries(const RouteStack& history, const std::optional<std::string>& currentUri) {
  if (!history.empty()) return history;
  if (currentUri && !currentUri->empty()) return {RouteHistoryEntry{*currentUri, {}}};
  return {};
}

MenuBarPreference menuBarPreferenceOf(std::shared_ptr<WindowPreferences> preferences) {
  MenuBarPreference p;
  p.alwaysVisible = [preferences] { return preferences->menuBarAlwaysVisible(); };
  p.load = [preferences] { return preferences->loadMenuBarAlwaysVisible(); };
  p.setAlwaysVisible = [preferences](bool value) { return preferences->setMenuBarAlwaysVisible(value); };
  p.addListener = [preferences](std::function<void()> listener) { return preferences->addListener(std::move(listener)); };
  p.removeListener = [preferences](MenuBarPreference::ListenerId id) { preferences->removeListener(id); };
  return p;
}

MenuBarPreference inMemoryMenuBarPreference(bool alwaysVisible) {
  struct Kept {
    bool value;
    MenuBarPreference::ListenerId next = 1;
    std::vector<std::pair<MenuBarPreference::ListenerId, std::function<void()>>> listeners;
  };
  auto kept = std::make_shared<Kept>(Kept{alwaysVisible, 1, {}});
  MenuBarPreference p;
  p.alwaysVisible = [kept] { return kept->value; };
  p.load = [kept] { return platform::async::Future<bool>::value(kept->value); };
  p.setAlwaysVisible = [kept](bool value) {
    kept->value = value;
    auto listeners = kept->listeners;
    for (auto& [id, listener] : listeners) listener();
    return platform::async::Future<void>::value();
  };
  p.addListener = [kept](std::function<void()> listener) {
    kept->listeners.emplace_back(kept->next, std::move(listener));
    return kept->next++;
  };
  p.removeListener = [kept](MenuBarPreference::ListenerId id) {
    std::erase_if(kept->listeners, [id](const auto& entry) { return entry.first == id; });
  };
  return p;
}

InWindowMenuBar::InWindowMenuBar(Gtk::Widget* content, InWindowMenuOptions options)
    : options_(std::move(options)), content_(content) {
  set_name("veltra-in-window-menu");
  styleShellWidgets(*this);
  const auto& t = shownVeltraTexts(options_.locale);
  content_->set_hexpand(true);
  content_->set_vexpand(true);
  add(*content_);

  // The strip across the top holds the bar; in hover mode it follows the pointer.
  strip_.set_visible_window(false);
  strip_.set_valign(Gtk::ALIGN_START);
  strip_.set_size_request(-1, kMenuBarHeight);
  // The pointer crosses the strip's window and the revealer's, which lies over it: both follow it.
  for (Gtk::Widget* tracker : {static_cast<Gtk::Widget*>(&strip_), static_cast<Gtk::Widget*>(&revealer_)}) {
    tracker->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
    connectHandler(tracker->signal_enter_notify_event(), [this](GdkEventCrossing*) {
      if (!alwaysVisible_) setHovering(true);
      return false;
    });
    connectHandler(tracker->signal_leave_notify_event(), [this](GdkEventCrossing* e) {
      // Moving onto the bar's own buttons is no leaving.
      if (!alwaysVisible_ && e->detail != GDK_NOTIFY_INFERIOR) setHovering(false);
      return false;
    });
  }
  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer_.set_transition_duration(150);
  bar_.get_style_context()->add_class("veltra-menu-bar");
  bar_.set_size_request(-1, kMenuBarHeight);
  windowMenu_ = Gtk::make_managed<Gtk::Button>(t.windowMenu);
  windowMenu_->set_name("in_window_menu_window");
  windowMenu_->set_relief(Gtk::RELIEF_NONE);
  connectHandler(windowMenu_->signal_clicked(), [this] { toggleWindowMenu(); });
  bar_.pack_start(*windowMenu_, false, false);
  pin_ = Gtk::make_managed<Gtk::Button>();
  pin_->set_name("in_window_menu_pin");
  pin_->get_style_context()->add_class("veltra-pin");
  pin_->set_relief(Gtk::RELIEF_NONE);
  pin_->set_size_request(kMenuBarHeight, kMenuBarHeight);
  pin_->set_margin_end(16);
  connectHandler(pin_->signal_clicked(), [this] {
    if (options_.preference.setAlwaysVisible) {
      platform::async::unawaited(options_.preference.setAlwaysVisible(!alwaysVisible_));
    }
  });
  bar_.pack_end(*pin_, false, false);
  revealer_.add(bar_);
  strip_.add(revealer_);
  add_overlay(strip_);

  // The menu's one option: its icon at 18, label and shortcut hint.
  popover_ = Gtk::make_managed<Gtk::Popover>(*windowMenu_);
  popover_->set_position(Gtk::POS_BOTTOM);
  // A menu: the theme's menu fill and padding, not the toolkit's pop-over.
  popover_->get_style_context()->add_class("menu");
  openEntry_ = Gtk::make_managed<Gtk::Button>();
  openEntry_->set_name("in_window_menu_open_in_new_window");
  openEntry_->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kOpenInNew), 18), false, false);
  openLabel_ = Gtk::make_managed<Gtk::Label>(t.openInNewWindow);
  row->pack_start(*openLabel_, false, false);
  auto* hint = Gtk::make_managed<Gtk::Label>("Ctrl+Shift+N");
  hint->get_style_context()->add_class("muted");
  hint->set_margin_start(24);
  row->pack_end(*hint, false, false);
  openEntry_->add(*row);
  connectHandler(openEntry_->signal_clicked(), [this] {
    popover_->popdown();
    popOutCurrentRoute();
  });
  openEntry_->show_all();
  popover_->add(*openEntry_);

  add_events(Gdk::KEY_PRESS_MASK);
  connectHandler(signal_key_press_event(), [this](GdkEventKey* e) { return onKey(e); }, false);
  platform::ui::receiveWindowKeys(*this);

  apply();
  // The stored choice; every change (here, loaded, or from another window) rebuilds the bar.
  if (options_.preference.addListener) {
    std::weak_ptr<bool> alive = alive_;
    listener_ = options_.preference.addListener([this, alive] {
      if (alive.expired()) return;
      hovering_ = false;
      apply();
    });
  }
  if (options_.preference.load) platform::async::unawaited(loadPreference(alive_, this, options_.preference.load()));
}

platform::async::Future<void> InWindowMenuBar::loadPreference(std::weak_ptr<bool> alive, InWindowMenuBar* self,
                                                              platform::async::Future<bool> loading) {
  try {
    co_await loading;
  } catch (const std::exception& e) {
    // The bar keeps the value it has (always visible at first).
    platform::logging::Logger("InWindowMenuBar").warning("Could not read the menu bar preference", e.what());
  }
  if (alive.expired()) co_return;
  self->hovering_ = false;
  self->apply();
}

InWindowMenuBar::~InWindowMenuBar() {
  alive_.reset();
  if (listener_ && options_.preference.removeListener) options_.preference.removeListener(*listener_);
}

bool InWindowMenuBar::barShown() const { return alwaysVisible_ || hovering_; }

void InWindowMenuBar::apply() {
  if (options_.preference.alwaysVisible) alwaysVisible_ = options_.preference.alwaysVisible();
  const auto& t = shownVeltraTexts(options_.locale);
  content_->set_margin_top(alwaysVisible_ ? kMenuBarHeight : 0);
  revealer_.set_reveal_child(barShown());
  core::IconData icon{kPushPin, alwaysVisible_ ? core::kFilledSymbolsFont : core::kOutlinedSymbolsFont, std::nullopt};
  if (pin_->get_child()) pin_->remove();
  auto* glyph = Gtk::make_managed<core::IconLabel>(icon, 16);
  glyph->show();
  pin_->add(*glyph);
  pin_->set_tooltip_text(alwaysVisible_ ? t.showOnHover : t.alwaysVisible);
  refreshAvailability();
  // Only the bar's own widgets: the content decides what of it is shown.
  strip_.show_all();
  revealer_.set_reveal_child(barShown());
}

void InWindowMenuBar::setLocale(const core::Locale& locale) {
  options_.locale = locale;
  const auto& t = shownVeltraTexts(locale);
  windowMenu_->set_label(t.windowMenu);
  openLabel_->set_text(t.openInNewWindow);
  pin_->set_tooltip_text(alwaysVisible_ ? t.showOnHover : t.alwaysVisible);
}

void InWindowMenuBar::refreshAvailability() {
  openEntry_->set_sensitive(options_.popOutAvailable && options_.popOutAvailable());
}

void InWindowMenuBar::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  revealer_.set_reveal_child(barShown());
}

void InWindowMenuBar::toggleWindowMenu() {
  if (popover_->get_visible()) {
    popover_->popdown();
    return;
  }
  refreshAvailability();
  popover_->popup();
  // The pop-over focuses its entry as it opens. Opened with the pointer, the entry shows no keyboard focus ring, as
  // a menu's first item does not; the next key pressed brings the ring back.
  if (GdkEvent* event = gtk_get_current_event()) {
    const GdkEventType type = event->type;
    gdk_event_free(event);
    const bool pointer = type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE || type == GDK_TOUCH_END;
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); pointer && window) window->set_focus_visible(false);
  }
}

void InWindowMenuBar::popOutCurrentRoute() {
  if (!options_.popOutAvailable || !options_.popOutAvailable() || !options_.popOut) return;
  options_.popOut();
}

bool InWindowMenuBar::onKey(GdkEventKey* event) {
  auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  bool n = event->keyval == GDK_KEY_N || event->keyval == GDK_KEY_n;
  if (n && mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
    popOutCurrentRoute();
    return true;
  }
  return false;
}

}  // namespace veltra::app
