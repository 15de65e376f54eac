#pragma once
// The application's common frame: a full-screen statement with an action, the guard of screens that need a
// wide window, the landing layout of a module (side panel and main area), and the language menu.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/platform/async/future.h"

namespace Gtk {
class Label;
class Popover;
}
namespace veltra::platform::locator {
class Locator;
}

namespace veltra::core {

class AppConfigurations;
class ColoredSvg;
class TextController;

// The lines of a message that show: the first, and the last of two or more (a hint).
struct MessageLines {
  std::string first;
  std::optional<std::string> last;
  friend bool operator==(const MessageLines&, const MessageLines&) = default;
};
MessageLines messageLines(const std::string& message);

// The side panel's width for the page's width: none when hidden, else what the main area leaves, within 252..388.
double sidePanelWidth(double pageWidth, bool hideSidePanel, std::optional<double> contentMinWidth);

class UnsupportedScreen : public Gtk::Box {
 public:
  explicit UnsupportedScreen(const LoadedLocalizations& texts);
};

// Shows the child while the window is at least `minWidth` wide, else the unsupported screen.
class AdaptiveScreenSupport : public Gtk::Stack {
 public:
  AdaptiveScreenSupport(double minWidth, Gtk::Widget* child, const LoadedLocalizations& texts);
  ~AdaptiveScreenSupport() override;
  bool showsChild() const { return get_visible_child_name() == "child"; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  // The guarded screen never holds the window wider than the unsupported screen needs.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  void check();
  // The narrow window's screen, built the first time the window is too narrow.
  void ensureUnsupported();
  double minWidth_;
  LoadedLocalizations texts_;
  Gtk::Widget* child_ = nullptr;
  Gtk::Widget* unsupported_ = nullptr;
  sigc::connection pending_;
};

struct GenericMessageScreenOptions {
  // Out of line: many views fill one in, and its members' code is then compiled once.
  GenericMessageScreenOptions();
  GenericMessageScreenOptions(const GenericMessageScreenOptions&);
  GenericMessageScreenOptions(GenericMessageScreenOptions&&) noexcept;
  GenericMessageScreenOptions& operator=(const GenericMessageScreenOptions&);
  GenericMessageScreenOptions& operator=(GenericMessageScreenOptions&&) noexcept;
  ~GenericMessageScreenOptions();

  std::string title;
  std::string message;
  std::optional<std::string> actionLabel;
  std::string actionKey;
  std::function<void()> onAction;
  bool isLoading = false;
  // Closes the current route after the action, when the navigator can go back (none: it cannot).
  std::function<void()> closeRoute;
};

class GenericMessageScreen : public Gtk::Box {
 public:
  static constexpr const char* kIllustration = "assets/generic_message_info.svg";
  GenericMessageScreen(GenericMessageScreenOptions options, const LoadedLocalizations& texts);
  Gtk::Button* actionButton() const { return action_; }
  Gtk::Widget* busyIndicator() const { return busy_; }
  Gtk::Label& firstLine() { return *first_; }
  Gtk::Label* hintLine() const { return hint_; }
  AdaptiveScreenSupport& guard() { return *guard_; }
  // The filled area behind the statement, and its picture (none when the picture could not be loaded).
  Gtk::Widget& area() { return *area_; }
  ColoredSvg* illustration() const { return illustration_; }

 private:
  GenericMessageScreenOptions options_;
  Gtk::Widget* area_ = nullptr;
  ColoredSvg* illustration_ = nullptr;
  Gtk::Button* action_ = nullptr;
  Gtk::Widget* busy_ = nullptr;
  Gtk::Label* first_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  AdaptiveScreenSupport* guard_ = nullptr;
};

struct ModuleInitialPageOptions {
  Gtk::Widget* leading = nullptr;
  std::string title;
  std::optional<std::string> createTooltip;
  std::function<platform::async::Future<void>()> onCreate;
  std::string createButtonKey;
  std::shared_ptr<TextController> searchController;
  std::string searchFieldKey;
  Gtk::Widget* sidePanelContent = nullptr;
  Gtk::Widget* content = nullptr;
  bool hideSidePanel = false;
  std::optional<double> contentMinWidth;
};

class ModuleInitialPage : public Gtk::Box {
 public:
  ModuleInitialPage(ModuleInitialPageOptions options, const LoadedLocalizations& texts);
  Gtk::Widget& sidePanel() { return *panel_; }
  Gtk::Widget& mainArea() { return *main_; }
  Gtk::Button* createButton() const { return create_; }
  Gtk::Label& title() { return *title_; }
  // Collapses the side panel to no width, or brings it back, after the page was made.
  void setSidePanelHidden(bool hidden);
  bool sidePanelHidden() const { return options_.hideSidePanel; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  ModuleInitialPageOptions options_;
  Gtk::Box* panel_;
  Gtk::Box* main_;
  Gtk::Button* create_ = nullptr;
  Gtk::Label* title_ = nullptr;
};

// The language button and its menu; it follows the window's configured locale.
class LocaleSelector : public Gtk::Button {
 public:
  explicit LocaleSelector(platform::locator::Locator& locator);
  ~LocaleSelector() override;
  // The locale shown: the configured one resolved to a supported one, English (United Kingdom) when none.
  Locale currentLocale() const;
  bool menuOpen() const { return menu_ != nullptr; }
  // While the menu is open: the entry of a language tag ("pt-PT").
  Gtk::Button* menuEntry(const std::string& tag) const;

 private:
  void rebuild();
  void openMenu();
  platform::locator::Locator* locator_;
  std::shared_ptr<AppConfigurations> configurations_;
  std::uint64_t listener_ = 0;
  Gtk::Popover* menu_ = nullptr;
  std::vector<std::pair<std::string, Gtk::Button*>> entries_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::core
