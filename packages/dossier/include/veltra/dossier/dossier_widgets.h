#pragma once
// Pieces the dossier's screens share: the glyphs they draw, the "more" menu next to a divider, folder or artifact,
// the icon-title-subtitle panel shown when there is nothing to list, and the divider-name form of the divider
// sheets.

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/platform/async/future.h"

namespace Gtk {
class Box;
class Entry;
class Menu;
class Popover;
}  // namespace Gtk

namespace veltra::dossier {

class DossierLocalizations;

namespace icons {
constexpr std::uint32_t kFolder = 0xE2C7;
constexpr std::uint32_t kSearch = 0xE8B6;
constexpr std::uint32_t kNoArtifacts = 0xE66D;
constexpr std::uint32_t kChevronRight = 0xE5CC;
constexpr std::uint32_t kExpandMore = 0xE5CF;
constexpr std::uint32_t kArtifact = 0xE873;
constexpr std::uint32_t kDragIndicator = 0xE945;
constexpr std::uint32_t kMoreVert = 0xE5D4;
constexpr std::uint32_t kEdit = 0xF097;
constexpr std::uint32_t kShare = 0xE80D;
constexpr std::uint32_t kDelete = 0xE92E;
constexpr std::uint32_t kCreateNewFolder = 0xE2CC;
constexpr std::uint32_t kNewFolder = 0xE893;
constexpr std::uint32_t kRemoveFrom = 0xEB83;
constexpr std::uint32_t kAdd = 0xE145;
constexpr std::uint32_t kLabel = 0xE892;
}  // namespace icons

// One entry of a "more" menu, already bound to the object it acts on.
struct DossierMenuOption {
  std::string key;  // the entry's widget name; empty for none
  std::string label;
  std::optional<std::uint32_t> icon;
  bool shown = true;
  bool enabled = true;
  // Runs once the menu has closed, with the menu's button as context. An ActionException it fails with is shown as
  // an error snack bar (also when the button is gone by then); other failures go to the zone.
  std::function<platform::async::Future<void>(Gtk::Widget* context)> action;
  // A sub-menu entry: the view it opens instead of running an action.
  std::function<Gtk::Widget*()> subMenu;
};

// Tells the user of an action's refusal (an error snack bar over `near`, or a floating one when `near` is gone by
// then); other failures go to the zone.
void tellActionFailure(Gtk::Widget& near, const std::weak_ptr<bool>& nearAlive,
                       const platform::async::Future<void>& done);

// An option's action that runs a plain step and is done at once.
std::function<platform::async::Future<void>(Gtk::Widget*)> menuStep(std::function<void()> step);

// The vertical-dots button of a menu. The options are asked for each time the menu opens, so they follow the page;
// only the shown ones are listed, in order, the disabled ones greyed. Pressing the button while its menu is open
// closes it.
class DossierMenuButton : public Gtk::Button {
 public:
  DossierMenuButton(const std::string& key, std::function<std::vector<DossierMenuOption>()> options);
  ~DossierMenuButton() override;

  // The open menu, or none.
  Gtk::Menu* openMenu() const;
  // The open sub-menu view, or none.
  Gtk::Popover* openSubMenu() const { return subMenu_; }
  // Runs the option as choosing its entry does.
  void choose(const DossierMenuOption& option);

 private:
  void toggle();
  void openSub(const DossierMenuOption& option);

  std::function<std::vector<DossierMenuOption>()> options_;
  Gtk::Menu* menu_ = nullptr;
  Gtk::Popover* subMenu_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The panel shown where there is nothing to list: a centred column in a box 285 high.
struct EmptyState {
  std::uint32_t icon = 0;
  int iconSize = 48;
  std::string title;
  std::string subtitle;
  int gapAfterIcon = 8;
  int gapAfterTitle = 8;
  const char* titleStyle = "headline-small";
  const char* subtitleStyle = "body-large";
  std::string key;  // the panel's widget name
  std::optional<core::Color> iconColor = std::nullopt;      // the theme's primary colour when none
  std::optional<core::Color> subtitleColor = std::nullopt;  // the theme's secondary colour when none
  int subtitleSideSpacing = 0;
};
Gtk::Widget* emptyStatePanel(const EmptyState& state);

// A one-line label cut with an ellipsis that shows its whole text as a tooltip while, and only while, it is cut.
void tooltipWhileCut(Gtk::Label& label);

// The divider-name form of the divider sheets: the field (at most 70 characters, Enter submits), the mandatory
// note below it, and the confirm button that is enabled only while the trimmed name is not empty.
struct DividerNameForm {
  Gtk::Box* body = nullptr;      // label, field, what the sheet adds, note
  Gtk::Entry* entry = nullptr;
  Gtk::Box* extra = nullptr;     // between the field and the note, for the sheet's own controls
  Gtk::Button* confirm = nullptr;
};
// `submit` gets the trimmed name, never an empty one. Widget names: `<keyPrefix>_name`, `<keyPrefix>_save`.
DividerNameForm dividerNameForm(const DossierLocalizations& texts, const std::string& keyPrefix,
                                const std::string& name, const std::string& confirmLabel,
                                std::function<void(const std::string&)> submit);

}  // namespace veltra::dossier
