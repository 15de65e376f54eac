#pragma once
// The navigation bar's settings form (type, behaviour, name in the menu, four colours, icon) that the creation and
// settings side sheets show; the choice list of selectable cards it uses; the sheets' confirm button, enabled while a
// watched text has an allowed length and, when given, a watched form differs from its start.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/apps_builder/apps_builder_localizations.h"
#include "veltra/apps_builder/navigation_bar/navigation_models.h"

namespace veltra::apps_builder {

// A value a sheet edits, with the value it started from; listeners hear of every replacement.
template <class T>
class SheetForm {
 public:
  explicit SheetForm(T initial, std::function<std::optional<bool>(const T&)> isChanged = {})
      : initial_(initial), value_(std::move(initial)), isChanged_(std::move(isChanged)) {}
  const T& initial() const { return initial_; }
  const T& value() const { return value_; }
  void setValue(T value) {
    value_ = std::move(value);
    for (const auto& l : listeners_) l();
  }
  bool changed() const {
    if (isChanged_) {
      if (auto answer = isChanged_(value_)) return *answer;
    }
    return !(value_ == initial_);
  }
  void listen(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 private:
  T initial_;
  T value_;
  std::function<std::optional<bool>(const T&)> isChanged_;
  std::vector<std::function<void()>> listeners_;
};

using BarSettings = std::pair<NavigationBarConfigurations, std::optional<Tsid>>;

struct ListSelectionEntry {
  std::string title;
  std::string description;
  std::string picture;  // an SVG of the package's assets, none when empty
};

// A titled list of selectable cards; it keeps no selection of its own: the owner sets it.
class ListSelection : public Gtk::Box {
 public:
  ListSelection(const std::string& title, int selected, std::vector<ListSelectionEntry> entries,
                std::function<void(int)> onTapped, const std::string& key);
  void setSelected(int index);
  int selected() const { return selected_; }

 private:
  std::vector<Gtk::Button*> cards_;
  int selected_ = -1;
};

// Enabled while the watched text's length lies within [minimum, maximum] and, with a form, the form has changed.
class SheetConfirmButton : public Gtk::Button {
 public:
  SheetConfirmButton(Glib::RefPtr<Gtk::EntryBuffer> text, const std::string& label, std::function<void()> action,
                     double minimum, double maximum, std::shared_ptr<SheetForm<BarSettings>> form = nullptr);
  bool active() const { return active_; }

 private:
  void updateActive();
  Glib::RefPtr<Gtk::EntryBuffer> text_;
  double minimum_, maximum_;
  std::shared_ptr<SheetForm<BarSettings>> form_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool active_ = false;
};

struct NavigationBarFormInputs {
  std::optional<Tsid> currentIcon;
  std::function<void(NavigationBarConfigurations)> onConfigurations;
  std::function<void(std::optional<Tsid>)> onIcon;
  std::optional<NavigationBarConfigurations> initial;  // none while the bar is being created
  Glib::RefPtr<Gtk::EntryBuffer> name;                  // the host's, also watched by its confirm button
  // Lets the user pick an icon of the asset library; answers with the chosen one (none: nothing chosen).
  std::function<void(std::function<void(std::optional<Tsid>, std::string)>)> pickIcon;
  std::string currentIconName;
};

// The colours shown while a field is absent.
inline constexpr std::uint32_t kBarBackgroundDefault = 0xFFF4F3FA;
inline constexpr std::uint32_t kBarTextDefault = 0xFF45464F;
inline constexpr std::uint32_t kBarHoverBackgroundDefault = 0x141D1B20;  // 0xFF1D1B20 at alpha 20
inline constexpr std::uint32_t kBarHoverTextDefault = 0xFF45464F;

class NavigationBarForm : public Gtk::ScrolledWindow {
 public:
  NavigationBarForm(NavigationBarFormInputs inputs, const AppsBuilderLocalizations& texts);
  const NavigationBarConfigurations& configurations() const { return configurations_; }

 private:
  void report(NavigationBarConfigurations next);
  void highlight();

  NavigationBarFormInputs inputs_;
  bool stored_;
  bool building_ = true;
  NavigationBarConfigurations configurations_;
  int typeIndex_ = 0;
  int behaviorIndex_ = 0;
  ListSelection* types_ = nullptr;
  ListSelection* behaviors_ = nullptr;
  Gtk::Label* iconName_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::apps_builder
