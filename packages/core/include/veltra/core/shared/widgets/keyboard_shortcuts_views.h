#pragma once
// The keyboard-shortcut layer of a window: the provider near the window's root turns the registry's bindings
// into key handling; scopes push their bindings while focus is inside them (or always, when global); actions
// layers (dialogs) handle intents nearer to the focus than the provider; the help dialog lists what is in force.

#include <gtkmm/dialog.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/services/keyboard_shortcuts_service.h"
#include "veltra/core/shared/widgets/shortcut_activators.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::core {

// The key event as the activators see it. `repeat` is whether the key was already held.
KeyEvent keyEventFrom(const GdkEventKey& event, bool repeat);
// Whether the user is typing: the focused widget is a text field or a text view, or lies inside one.
bool isUserTyping(Gtk::Widget* focus);

// Actions bound to intent types on a widget: the nearest to the focused widget wins over the provider's.
void setIntentActions(Gtk::Widget& widget, IntentActions actions);
// The nearest action for the type from the widget upwards (through pop-overs to their anchors), or null.
const ShortcutAction* findIntentAction(Gtk::Widget* from, std::type_index type);

// The window-wide bindings under the owner "Core": help (Ctrl+I and "?"), delete, confirm, cancel, copy, paste,
// duplicate; all but help do nothing themselves and reach the screens through the event broker.
void registerCoreShortcuts(KeyboardShortcutsService& service, std::function<void()> showHelp);

class KeyboardShortcutsProvider : public Gtk::EventBox {
 public:
  KeyboardShortcutsProvider(std::shared_ptr<KeyboardShortcutsService> service,
                            std::shared_ptr<const LoadedLocalizations> texts,
                            std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~KeyboardShortcutsProvider() override;

  // The service of the nearest provider above the widget; throws std::logic_error when there is none.
  static KeyboardShortcutsService& of(Gtk::Widget& widget);
  static KeyboardShortcutsProvider* providerOf(Gtk::Widget& widget);

  KeyboardShortcutsService& service() { return *service_; }
  std::shared_ptr<KeyboardShortcutsService> sharedService() const { return service_; }
  platform::ui::FrameClock& clock();

  // One key press as the window delivered it; answers whether it was consumed.
  bool handleKey(const KeyEvent& event, Gtk::Widget* focus);
  // Opens the shortcut help unless it is open already or nothing holds the focus.
  void showHelpDialog();
  Gtk::Dialog* helpDialog() const { return helpDialog_.get(); }
  // Whether the window-wide copy of the bindings (for widgets outside the provider) is in place.
  bool hasWindowEntry() const { return windowEntry_.connected(); }

 private:
  void syncWindowEntry();
  bool onKey(GdkEventKey* event, bool fromWindow);
  Gtk::Widget* focusWidget() const;

  std::shared_ptr<KeyboardShortcutsService> service_;
  std::shared_ptr<const LoadedLocalizations> texts_;
  std::shared_ptr<platform::ui::FrameClock> clock_;
  KeyboardShortcutsService::ListenerId listener_ = 0;
  sigc::connection windowEntry_;
  Gtk::Window* entryWindow_ = nullptr;
  std::unique_ptr<Gtk::Dialog> helpDialog_;
  std::vector<guint16> held_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class KeyboardShortcutsScope : public Gtk::EventBox {
 public:
  KeyboardShortcutsScope(ShortcutList shortcuts, IntentActions actions, bool isGlobal = false, bool autofocus = false);
  ~KeyboardShortcutsScope() override;

  const std::string& scopeId() const { return scopeId_; }
  bool isRegistered() const { return registered_; }

 private:
  void attach();
  void onFocusChanged(Gtk::Widget* focus);
  void registerBindings();
  void unregisterBindings();

  ShortcutList shortcuts_;
  IntentActions actions_;
  bool isGlobal_;
  bool autofocus_;
  std::string scopeId_;
  bool registered_ = false;
  bool autofocused_ = false;
  KeyboardShortcutsProvider* provider_ = nullptr;
  std::shared_ptr<KeyboardShortcutsService> service_;
  sigc::connection focusConnection_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A dialog's content: Enter runs onConfirm (the dialog stays open), Escape runs onCancel and then closes the
// dialog through `close` unless onCancel already did. Both keys go to a focused text field instead.
class AppDialogShortcuts : public Gtk::EventBox {
 public:
  AppDialogShortcuts(std::function<void()> onConfirm, std::function<void()> onCancel, std::function<void()> close,
                     std::function<bool()> isOpen);

 private:
  void cancel();
  std::function<void()> onConfirm_;
  std::function<void()> onCancel_;
  std::function<void()> close_;
  std::function<bool()> isOpen_;
};

// One key as a small key cap.
class KeyboardKeyChip : public Gtk::Label {
 public:
  explicit KeyboardKeyChip(const std::string& label);
};

// Lists the shortcuts in force when it was opened: one row per intent with its keys.
class ShortcutsHelpDialog : public Gtk::Dialog {
 public:
  ShortcutsHelpDialog(const std::vector<std::pair<IntentPtr, std::vector<KeyActivatorPtr>>>& grouped,
                      const LoadedLocalizations& texts);
  std::vector<std::string> rowTitles() const { return titles_; }

 private:
  std::vector<std::string> titles_;
};

}  // namespace veltra::core
