#pragma once
// Small pieces of other modules' screens made from the shared views: the table chooser of a relation, the two
// action-type cards of the data-source dialog, the delayed highlight of the timeline's resize edge, the segments
// of the project onboarding stepper, and a holder that releases a text controller with its form.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::core {

class CoreLocalizations;
class LoadedLocalizations;
class SearchBarWidget;
class TextController;

// --- table chooser of a relation ------------------------------------------------------------------------------

struct TableChoice {
  Tsid id;
  std::string name;
  friend bool operator==(const TableChoice&, const TableChoice&) = default;
};

class SelectTableDropdown : public Gtk::Button {
 public:
  // `tableMissing`: the relation's other table no longer exists (the button is then disabled, in red).
  SelectTableDropdown(std::optional<Tsid> selectedId, std::vector<TableChoice> offered, std::vector<TableChoice> allTables,
                      std::function<void(Tsid)> onChanged, bool tableMissing);
  ~SelectTableDropdown() override;
  // A new selection from the owner: the shown table is looked up again.
  void setSelectedId(std::optional<Tsid> id);
  std::string shownName() const { return name_.get_text(); }
  bool menuOpen() const { return menu_ && menu_->get_visible(); }
  Gtk::Popover* menu() const { return menu_; }

 private:
  void toggleMenu();
  void refresh();

  std::optional<Tsid> selectedId_;
  std::vector<TableChoice> offered_;
  std::vector<TableChoice> all_;
  std::function<void(Tsid)> onChanged_;
  bool missing_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label name_;
  Gtk::Popover* menu_ = nullptr;
};

// --- action-type cards of the data-source dialog --------------------------------------------------------------

enum class DataSourceDisplayType { single, list };
// "Columns" for a single entry, "List" for a list (Portuguese "Colunas", "Listagem").
std::string columnsStepTitle(DataSourceDisplayType displayType, const CoreLocalizations& texts);

struct ActionTypeCardTexts {
  std::string title;
  std::string description;
};
// The write card first, then the view card, in the language of `texts`.
std::vector<ActionTypeCardTexts> actionTypeCardTexts(const CoreLocalizations& texts);
// Each card's width for the header's width: the two side by side, 24 apart.
inline double actionTypeCardWidth(double headerWidth) { return (headerWidth - 24) / 2; }

class ActionTypeCards : public Gtk::Box {
 public:
  ActionTypeCards(double headerWidth, const CoreLocalizations& texts);
  const std::vector<Gtk::Widget*>& cards() const { return cards_; }

 private:
  std::vector<Gtk::Widget*> cards_;
};

// --- delayed highlight of a resize edge -----------------------------------------------------------------------

// Highlights 300 ms after the pointer entered (one pending timer, restarted on each entry); leaving cancels it and
// clears the highlight at once; disposing cancels it for good.
class HoverSashState {
 public:
  static constexpr int kDelayMs = 300;
  HoverSashState(std::shared_ptr<platform::ui::FrameClock> clock, std::function<void(bool)> onHighlight);
  ~HoverSashState();
  HoverSashState(const HoverSashState&) = delete;
  HoverSashState& operator=(const HoverSashState&) = delete;
  void onEnter();
  void onExit();
  void dispose();
  bool highlighted() const { return highlighted_; }

 private:
  void cancel();
  std::shared_ptr<platform::ui::FrameClock> clock_;
  std::function<void(bool)> onHighlight_;
  platform::ui::TimeoutId pending_ = 0;
  bool highlighted_ = false;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- onboarding stepper segments ------------------------------------------------------------------------------

struct OnboardingStepSegment {
  std::string label;
  bool reached = false;
};
// Which outer ends of segment `index` of `count` the track rounds: the first's left, the last's right.
struct SegmentRounding {
  bool left = false;
  bool right = false;
  friend bool operator==(const SegmentRounding&, const SegmentRounding&) = default;
};
SegmentRounding segmentTrackRounding(std::size_t index, std::size_t count);

class OnboardingStepperSegments : public Gtk::Box {
 public:
  // `nodeBuilder` makes the step's node drawn over the track; none: no node.
  OnboardingStepperSegments(std::vector<OnboardingStepSegment> steps,
                            std::function<Gtk::Widget*(const OnboardingStepSegment&, std::size_t)> nodeBuilder = {});
  const std::vector<Gtk::Label*>& labels() const { return labels_; }

 private:
  std::vector<Gtk::Label*> labels_;
};

// --- headers with a search bar -------------------------------------------------------------------------------

// The dossier's header: its title, the search bar (at most 500 wide) in the middle and the create-divider button;
// while the dossier is not loaded the search bar takes no pointer input.
class DossierHeader : public Gtk::Box {
 public:
  DossierHeader(std::shared_ptr<TextController> search, std::shared_ptr<const LoadedLocalizations> texts,
                Gtk::Widget* createDividerButton, bool loaded);
  void setLoaded(bool loaded);
  bool loaded() const { return loaded_; }
  SearchBarWidget& searchBar() { return *search_; }

 private:
  bool loaded_;
  Gtk::EventBox* guard_;
  SearchBarWidget* search_;
};

// The navigation-bar editor's header: with no bar chosen only its title; otherwise the title, the search bar and
// the editor's unsaved-changes actions, a gap and the settings button. The editor is told when the header becomes
// narrower than 1200 or wider again, so that its actions turn compact.
class NavigationBarViewHeader : public Gtk::Box {
 public:
  static constexpr int kCompactBelow = 1200;
  NavigationBarViewHeader(bool hasNavigationBar, SearchBarWidget* searchBar, std::vector<Gtk::Widget*> unsavedChangesActions,
                          std::function<void(bool compact)> onCompactChanged, std::function<void()> onSettings,
                          const CoreLocalizations& texts);
  bool compact() const { return compact_; }
  Gtk::Button* settingsButton() const { return settings_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::function<void(bool)> onCompactChanged_;
  Gtk::Button* settings_ = nullptr;
  bool compact_ = false;
  bool hasBar_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- a controller released with its form ----------------------------------------------------------------------

// Shows its child unchanged and releases the text controller when it leaves the screen for good.
class DisposeControllerOnUnmount : public Gtk::Box {
 public:
  DisposeControllerOnUnmount(std::shared_ptr<TextController> controller, Gtk::Widget& child);
  ~DisposeControllerOnUnmount() override;
  const std::shared_ptr<TextController>& controller() const { return controller_; }

 private:
  std::shared_ptr<TextController> controller_;
};

}  // namespace veltra::core
