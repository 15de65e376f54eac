#pragma once
// The navigation bar's settings form (type, behaviour, name in the menu, four colours, icon) that the creation and
// settings side sheets show; the choice list of selectable cards it uses; the sheets' confirm button, enabled while a
// watched text has an allowed length and, when given, a watched form differs from its start.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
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
class NavigationBarBloc;
// Opens the asset chooser; the chosen icons join the editor's icons; `refused` hears why one cannot serve.
using AddIcons = std::function<void(Gtk::Widget& context, std::function<void(std::string)> refused)>;
}  // namespace veltra::apps_builder

namespace veltra::apps_builder {

// What a confirm button watches of a sheet's form: whether it changed, and each replacement of its value.
class SheetFormBase {
 public:
  virtual ~SheetFormBase() = default;
  virtual bool changed() const = 0;
  virtual void listen(std::function<void()> listener) = 0;
};

// A value a sheet edits, with the value it started from; listeners hear of every replacement.
template <class T>
class SheetForm final : public SheetFormBase {
 public:
  explicit SheetForm(T initial, std::function<std::optional<bool>(const T&)> isChanged = {})
      : initial_(initial), value_(std::move(initial)), isChanged_(std::move(isChanged)) {}
  const T& initial() const { return initial_; }
  const T& value() const { return value_; }
  void setValue(T value) {
    value_ = std::move(value);
    for (const auto& l : listeners_) l();
  }
  bool changed() const override {
    if (isChanged_) {
      if (auto answer = isChanged_(value_)) return *answer;
    }
    return !(value_ == initial_);
  }
  void listen(std::function<void()> listener) override { listeners_.push_back(std::move(listener)); }

 private:
  T initial_;
  T value_;
  std::function<std::optional<bool>(const T&)> isChanged_;
  std::vector<std::function<void()>> listeners_;
};

using BarSettings = std::pair<NavigationBarConfigurations, std::optional<Tsid>>;

struct ListSelectionEntry {
  ListSelectionEntry(std::string title, std::string description, std::string picture = {})
      : title(std::move(title)), description(std::move(description)), picture(std::move(picture)) {}
  std::string title;
  std::string description;
  std::string picture;                  // an SVG of the package's assets drawn at the right, none when empty
  std::optional<std::uint32_t> symbol;  // an outlined symbol drawn at the right instead
  bool showDetailsWhenSelected = false;
  Gtk::Widget* details = nullptr;       // not owned: shown under the selected card, taken out when it is not
  bool disabled = false;
};

// A titled list of selectable cards; it keeps no selection of its own: the owner sets it.
class ListSelection : public Gtk::Box {
 public:
  ListSelection(const std::string& title, int selected, std::vector<ListSelectionEntry> entries,
                std::function<void(int)> onTapped, const std::string& key);
  ~ListSelection() override;
  void setSelected(int index);
  // Takes the owner's details out of the cards and forgets them; the owner calls it before its details go.
  void releaseDetails();
  int selected() const { return selected_; }

 private:
  std::vector<ListSelectionEntry> entries_;
  std::vector<Gtk::Box*> frames_;
  std::vector<Gtk::Button*> cards_;
  std::vector<Gtk::Box*> detailAreas_;
  int selected_ = -1;
};

// Enabled while the watched text's length lies within [minimum, maximum] and, with a form, the form has changed.
class SheetConfirmButton : public Gtk::Button {
 public:
  SheetConfirmButton(Glib::RefPtr<Gtk::EntryBuffer> text, const std::string& label, std::function<void()> action,
                     double minimum, double maximum, std::shared_ptr<SheetFormBase> form = nullptr);
  bool active() const { return active_; }

 private:
  void updateActive();
  Glib::RefPtr<Gtk::EntryBuffer> text_;
  double minimum_, maximum_;
  std::shared_ptr<SheetFormBase> form_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool active_ = false;
};

struct NavigationBarFormInputs {
  std::optional<Tsid> currentIcon;
  std::function<void(NavigationBarConfigurations)> onConfigurations;
  std::function<void(std::optional<Tsid>)> onIcon;
  std::optional<NavigationBarConfigurations> initial;  // none while the bar is being created
  Glib::RefPtr<Gtk::EntryBuffer> name;                  // the host's, also watched by its confirm button
  std::shared_ptr<NavigationBarBloc> bloc;  // its icons fill the icon grid
  AddIcons addIcons;
};

// The colours shown while a field is absent.
inline constexpr std::uint32_t kBarBackgroundDefault = 0xFFF4F3FA;
inline constexpr std::uint32_t kBarTextDefault = 0xFF45464F;
inline constexpr std::uint32_t kBarHoverBackgroundDefault = 0x141D1B20;  // 0xFF1D1B20 at alpha 20
inline constexpr std::uint32_t kBarHoverTextDefault = 0xFF45464F;

// Draws its child in the bar's colours (the scheme of navigationBarScheme): the surface and the text on it.
class NavigationBarThemeWrapper : public Gtk::Box {
 public:
  explicit NavigationBarThemeWrapper(const NavigationBarConfigurations& confs);
  ~NavigationBarThemeWrapper() override;
  void setConfigurations(const NavigationBarConfigurations& confs);

 private:
  std::string scope_;
  Glib::RefPtr<Gtk::CssProvider> css_;
};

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
};

}  // namespace veltra::apps_builder
