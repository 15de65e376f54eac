#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "veltra/platform/ui/wrap_box.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr const char* kActionsKey = "veltra-intent-actions";
constexpr const char* kCoreOwner = "Core";

Gtk::Widget* parentOf(Gtk::Widget* w) {
  if (auto* popover = dynamic_cast<Gtk::Popover*>(w)) return popover->get_relative_to();
  return w->get_parent();
}

bool isInside(Gtk::Widget* widget, Gtk::Widget* container) {
  for (Gtk::Widget* w = widget; w; w = parentOf(w)) {
    if (w == container) return true;
  }
  return false;
}

void noop() {}

constexpr int kShortcutHelpWidth = 560;

}  // namespace

KeyEvent keyEventFrom(const GdkEventKey& event, bool repeat) {
  KeyEvent e;
  e.key = gdk_keyval_to_lower(event.keyval);
  gunichar c = gdk_keyval_to_unicode(event.keyval);
  if (c) e.character = static_cast<char32_t>(c);
  e.kind = event.type == GDK_KEY_RELEASE ? KeyEventKind::up : (repeat ? KeyEventKind::repeat : KeyEventKind::down);
  e.modifiers.control = (event.state & GDK_CONTROL_MASK) != 0;
  e.modifiers.shift = (event.state & GDK_SHIFT_MASK) != 0;
  e.modifiers.alt = (event.state & GDK_MOD1_MASK) != 0;
  e.modifiers.meta = (event.state & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;
  e.modifiers.numLock = (event.state & GDK_MOD2_MASK) != 0;
  e.timestampUs = static_cast<std::int64_t>(event.time) * 1000;
  return e;
}

bool isUserTyping(Gtk::Widget* focus) {
  for (Gtk::Widget* w = focus; w; w = parentOf(w)) {
    if (GTK_IS_ENTRY(w->gobj()) || GTK_IS_TEXT_VIEW(w->gobj())) return true;
  }
  return false;
}

void setIntentActions(Gtk::Widget& widget, IntentActions actions) {
  g_object_set_data_full(G_OBJECT(widget.gobj()), kActionsKey, new IntentActions(std::move(actions)),
                         [](gpointer p) { delete static_cast<IntentActions*>(p); });
}

const ShortcutAction* findIntentAction(Gtk::Widget* from, std::type_index type) {
  for (Gtk::Widget* w = from; w; w = parentOf(w)) {
    auto* actions = static_cast<IntentActions*>(g_object_get_data(G_OBJECT(w->gobj()), kActionsKey));
    if (!actions) continue;
    auto it = actions->find(type);
    if (it != actions->end() && it->second) return &it->second;
  }
  return nullptr;
}

void registerCoreShortcuts(KeyboardShortcutsService& service, std::function<void()> showHelp) {
  IntentActions actions{
      {typeid(HelpIntent), std::move(showHelp)},
      {typeid(DeleteSelectionIntent), noop},
      {typeid(ConfirmIntent), noop},
      // Pop-overs and menus close on Escape by themselves; dialogs and side sheets take it first.
      {typeid(CancelIntent), noop},
      {typeid(CopyIntent), noop},
      {typeid(PasteIntent), noop},
      {typeid(DuplicateIntent), noop},
  };
  ShortcutList shortcuts{
      {activator<UniversalHelpActivator>(), intent<HelpIntent>()},
      {activator<UniversalHelpCharacterActivator>(), intent<HelpIntent>()},
      {activator<UniversalDeleteActivator>(), intent<DeleteSelectionIntent>()},
      {activator<UniversalConfirmActivator>(), intent<ConfirmIntent>()},
      {activator<UniversalCancelActivator>(), intent<CancelIntent>()},
      {activator<UniversalCopyActivator>(), intent<CopyIntent>()},
      {activator<UniversalPasteActivator>(), intent<PasteIntent>()},
      {activator<UniversalDuplicateActivator>(), intent<DuplicateIntent>()},
  };
  service.registerModule(actions, kCoreOwner, shortcuts);
}

// Provider

KeyboardShortcutsProvider::KeyboardShortcutsProvider(std::shared_ptr<KeyboardShortcutsService> service,
                                                     std::shared_ptr<const LoadedLocalizations> texts,
                                                     std::shared_ptr<platform::ui::FrameClock> clock)
    : service_(std::move(service)), texts_(std::move(texts)), clock_(std::move(clock)) {
  if (!clock_) clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  set_visible_window(false);
  get_style_context()->add_class("keyboard-shortcuts-provider");
  std::weak_ptr<bool> alive = alive_;
  listener_ = service_->addListener([this, alive] {
    clock_->addPostFrameCallback([this, alive] {
      if (alive.lock()) syncWindowEntry();
    });
  });
  registerCoreShortcuts(*service_, [this] { showHelpDialog(); });

  connectHandler(signal_key_press_event(), [this](GdkEventKey* e) { return onKey(e, false); }, false);
  connectHandler(signal_key_release_event(),
      [this](GdkEventKey* e) {
        std::erase(held_, e->hardware_keycode);
        return false;
      },
      false);
  // Also emitted while the toolkit takes the widget apart, after the members are gone.
  connectHandler(signal_hierarchy_changed(), [this, alive](Gtk::Widget*) {
    auto living = alive.lock();
    if (!living || !*living) return;
    clock_->addPostFrameCallback([this, alive] {
      if (alive.lock()) syncWindowEntry();
    });
  });
}

KeyboardShortcutsProvider::~KeyboardShortcutsProvider() {
  *alive_ = false;
  // Its own listener first: it would schedule work for a widget that is going.
  service_->removeListener(listener_);
  service_->unregisterModule(kCoreOwner);
  windowEntry_.disconnect();
  if (helpDialog_) helpDialog_->hide();
}

KeyboardShortcutsProvider* KeyboardShortcutsProvider::providerOf(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = parentOf(w)) {
    if (auto* p = dynamic_cast<KeyboardShortcutsProvider*>(w)) return p;
  }
  return nullptr;
}

KeyboardShortcutsService& KeyboardShortcutsProvider::of(Gtk::Widget& widget) {
  auto* provider = providerOf(widget);
  if (!provider) throw std::logic_error("No KeyboardShortcutsProvider above this view");
  return provider->service();
}

platform::ui::FrameClock& KeyboardShortcutsProvider::clock() { return *clock_; }

Gtk::Widget* KeyboardShortcutsProvider::focusWidget() const {
  auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel());
  return window ? const_cast<Gtk::Widget*>(window->get_focus()) : nullptr;
}

void KeyboardShortcutsProvider::syncWindowEntry() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!get_realized() && !get_visible()) window = nullptr;
  if (window != entryWindow_ || service_->shortcutMap().empty()) {
    windowEntry_.disconnect();
    entryWindow_ = nullptr;
  }
  if (!window || service_->shortcutMap().empty() || windowEntry_.connected()) return;
  entryWindow_ = window;
  // After the window's own handling: keys that nothing inside took, also from widgets outside the provider.
  windowEntry_ = connectHandler(
      window->signal_key_press_event(), [this](GdkEventKey* e) { return onKey(e, true); }, true);
}

bool KeyboardShortcutsProvider::onKey(GdkEventKey* event, bool fromWindow) {
  Gtk::Widget* focus = focusWidget();
  // Keys from inside the provider were offered to it on their way up already.
  if (fromWindow && focus && isInside(focus, this)) return false;
  bool repeat = std::find(held_.begin(), held_.end(), event->hardware_keycode) != held_.end();
  if (!repeat) held_.push_back(event->hardware_keycode);
  return handleKey(keyEventFrom(*event, repeat), focus);
}

bool KeyboardShortcutsProvider::handleKey(const KeyEvent& event, Gtk::Widget* focus) {
  KeyboardState state{isUserTyping(focus)};
  IntentPtr matched;
  for (const auto& [activator, intent] : service_->shortcutMap()) {
    if (activator->accepts(event, state)) {
      matched = intent;
      break;
    }
  }
  if (!matched) return false;
  if (const ShortcutAction* nearer = findIntentAction(focus, matched->type())) {
    (*nearer)();
    return true;
  }
  // The window-wide action: does nothing, and leaves the key alone, while the user types.
  if (state.userIsTyping) return false;
  service_->dispatchGlobalIntent(*matched);
  auto actions = service_->rawActionMap();
  auto it = actions.find(matched->type());
  if (it != actions.end() && it->second) it->second();
  return true;
}

void KeyboardShortcutsProvider::showHelpDialog() {
  if (helpDialog_ || !focusWidget()) return;
  helpDialog_ = std::make_unique<ShortcutsHelpDialog>(service_->groupedShortcutMap(), *texts_);
  // In the theme of the part of the page the user was in.
  widget_parts::takeThemeOf(*focusWidget(), *helpDialog_);
  platform::ui::presentModalDialog(*helpDialog_, this);
  std::weak_ptr<bool> alive = alive_;
  connectHandler(helpDialog_->signal_response(), [this, alive](int) {
    helpDialog_->hide();
    // Freed once its signal has returned.
    onIdleOnce([this, alive] {
      if (alive.lock() && helpDialog_ && !helpDialog_->get_visible()) helpDialog_.reset();
    });
  });
  helpDialog_->show_all();
}

// Scope

namespace {
std::atomic<std::uint64_t> nextScope{1};
}

KeyboardShortcutsScope::KeyboardShortcutsScope(ShortcutList shortcuts, IntentActions actions, bool isGlobal,
                                               bool autofocus)
    : shortcuts_(std::move(shortcuts)),
      actions_(std::move(actions)),
      isGlobal_(isGlobal),
      autofocus_(autofocus),
      scopeId_("scope_" + std::to_string(nextScope++)) {
  set_visible_window(false);
  get_style_context()->add_class("keyboard-shortcuts-scope");
  // Also emitted while the toolkit takes the widget apart, after the members are gone.
  connectHandler(signal_hierarchy_changed(), [this, alive = std::weak_ptr<bool>(alive_)](Gtk::Widget*) {
    auto living = alive.lock();
    if (living && *living) attach();
  });
  if (!isGlobal_) {
    add_events(Gdk::BUTTON_PRESS_MASK);
    connectHandler(signal_button_press_event(),
        [this](GdkEventButton*) {
          // A tap anywhere in the area gives it the focus, unless something inside holds it already.
          auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
          Gtk::Widget* focus = window ? window->get_focus() : nullptr;
          if (!focus || !isInside(focus, this)) {
            set_can_focus(true);
            grab_focus();
          }
          return false;
        },
        true);
  }
}

KeyboardShortcutsScope::~KeyboardShortcutsScope() {
  *alive_ = false;
  focusConnection_.disconnect();
  if (registered_ && service_) service_->unregisterModule(scopeId_);
}

void KeyboardShortcutsScope::attach() {
  auto* provider = KeyboardShortcutsProvider::providerOf(*this);
  if (provider == provider_) return;
  if (registered_ && service_) {
    service_->unregisterModule(scopeId_);
    registered_ = false;
  }
  focusConnection_.disconnect();
  provider_ = provider;
  service_.reset();
  if (!provider_) return;
  service_ = provider_->sharedService();
  if (isGlobal_) {
    registerBindings();
  } else if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    focusConnection_ = connectHandler(
        window->signal_set_focus(), [this](Gtk::Widget* focus) { onFocusChanged(focus); }, true);
    onFocusChanged(window->get_focus());
  }
  if (autofocus_ && !autofocused_) {
    autofocused_ = true;
    std::weak_ptr<bool> alive = alive_;
    provider_->clock().addPostFrameCallback([this, alive] {
      if (!alive.lock() || !get_mapped()) return;
      auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
      if (window && window->get_focus() && isInside(window->get_focus(), this)) return;
      if (!child_focus(Gtk::DIR_TAB_FORWARD)) {
        set_can_focus(true);
        grab_focus();
      }
    });
  }
}

void KeyboardShortcutsScope::onFocusChanged(Gtk::Widget* focus) {
  if (isGlobal_) return;
  if (focus && isInside(focus, this)) {
    registerBindings();
  } else {
    unregisterBindings();
  }
}

// At once, not after the next frame: a busy machine handles the click that moved the focus and the key after it
// before it draws, and that key belongs to the scope the focus is in now.
void KeyboardShortcutsScope::registerBindings() {
  if (registered_ || !provider_ || !service_) return;
  service_->registerModule(actions_, scopeId_, shortcuts_);
  registered_ = true;
}

void KeyboardShortcutsScope::unregisterBindings() {
  if (!registered_ || !service_) return;
  registered_ = false;
  service_->unregisterModule(scopeId_);
}

// Dialog shortcuts

AppDialogShortcuts::AppDialogShortcuts(std::function<void()> onConfirm, std::function<void()> onCancel,
                                       std::function<void()> close, std::function<bool()> isOpen)
    : onConfirm_(std::move(onConfirm)),
      onCancel_(std::move(onCancel)),
      close_(std::move(close)),
      isOpen_(std::move(isOpen)) {
  set_visible_window(false);
  setIntentActions(*this, {{typeid(ConfirmIntent),
                            [this] {
                              if (onConfirm_) onConfirm_();
                            }},
                           {typeid(CancelIntent), [this] { cancel(); }}});
  connectHandler(signal_key_press_event(),
      [this](GdkEventKey* e) {
        auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
        KeyEvent event = keyEventFrom(*e, false);
        KeyboardState state{isUserTyping(window ? window->get_focus() : nullptr)};
        if (activator<UniversalConfirmActivator>()->accepts(event, state)) {
          if (onConfirm_) onConfirm_();
          return true;
        }
        if (activator<UniversalCancelActivator>()->accepts(event, state)) {
          cancel();
          return true;
        }
        return false;
      },
      false);
}

void AppDialogShortcuts::cancel() {
  if (onCancel_) onCancel_();
  if (close_ && (!isOpen_ || isOpen_())) close_();
}

// Help dialog

KeyboardKeyChip::KeyboardKeyChip(const std::string& label) : Gtk::Label(label) {
  get_style_context()->add_class("key-chip");
  set_margin_start(2);
  set_margin_end(2);
  set_valign(Gtk::ALIGN_CENTER);
}

ShortcutsHelpDialog::ShortcutsHelpDialog(
    const std::vector<std::pair<IntentPtr, std::vector<KeyActivatorPtr>>>& grouped, const LoadedLocalizations& texts) {
  const CoreLocalizations& t = l10n(texts);
  set_title(t.keyboardShortcuts());
  set_modal(true);
  get_style_context()->add_class("shortcuts-help-dialog");
  auto* area = get_content_area();
  auto* title = Gtk::manage(new Gtk::Label(t.keyboardShortcuts()));
  title->get_style_context()->add_class("headline-small");
  title->set_halign(Gtk::ALIGN_START);
  title->set_margin_bottom(16);
  area->pack_start(*title, false, false);
  auto* list = Gtk::manage(new widget_parts::FixedWidthBox(kShortcutHelpWidth, Gtk::ORIENTATION_VERTICAL));
  list->get_style_context()->add_class("shortcut-help-list");
  bool firstRow = true;
  for (const auto& entry : shortcutHelpEntries(grouped, texts)) {
    if (!firstRow) list->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    firstRow = false;
    titles_.push_back(entry.title);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    auto* name = Gtk::manage(new Gtk::Label());
    name->set_markup("<b>" + Glib::Markup::escape_text(entry.title) + "</b>");
    name->set_halign(Gtk::ALIGN_START);
    row->pack_start(*name, true, true);
    // Beside the name; onto more lines when they do not fit there.
    auto* keysBox = Gtk::manage(new platform::ui::WrapBox(2, 4));
    keysBox->get_style_context()->add_class("shortcut-keys");
    keysBox->set_halign(Gtk::ALIGN_END);
    keysBox->set_valign(Gtk::ALIGN_CENTER);
    for (std::size_t a = 0; a < entry.activators.size(); ++a) {
      if (a > 0) {
        auto* orLabel = Gtk::manage(new Gtk::Label(t.or_()));
        orLabel->get_style_context()->add_class("body-small");
        orLabel->set_margin_start(4);
        orLabel->set_margin_end(4);
        keysBox->add(*orLabel);
      }
      for (std::size_t k = 0; k < entry.activators[a].size(); ++k) {
        if (k > 0) {
          auto* plus = Gtk::manage(new Gtk::Label());
          plus->set_markup("<b>+</b>");
          keysBox->add(*plus);
        }
        keysBox->add(*Gtk::manage(new KeyboardKeyChip(entry.activators[a][k])));
      }
    }
    row->pack_end(*keysBox, false, false);
    list->pack_start(*row, false, false);
  }
  area->pack_start(*list, true, true);
  area->set_margin_start(24);
  area->set_margin_end(24);
  area->set_margin_top(24);
  add_button(t.close(), Gtk::RESPONSE_CLOSE);
}

}  // namespace veltra::core
