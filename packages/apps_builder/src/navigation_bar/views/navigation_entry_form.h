#pragma once
// The body of the sheets that add or edit a navigation entry (its name, whether it opens a screen or a document
// and which, its icon), and the icon grid it shares with the bar's settings form. Both only report to their host.

#include <gtkmm/box.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "navigation_bar_form.h"
#include "veltra/apps_builder/navigation_bar/entry_tree.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_bloc.h"
#include "veltra/apps_builder/screens/screens_service.h"
#include "veltra/platform/async/stream.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class EventBroker;
}

namespace veltra::apps_builder {

// The editor's icons, six square cells a row in a box 200 high; a tap selects a cell or clears the selected one.
// "+" (only while the editor is loaded) adds icons from the asset library and never changes the selection.
class IconSelection : public Gtk::Box {
 public:
  IconSelection(std::optional<std::string> description, std::function<void(std::optional<Tsid>)> onChanged,
                std::optional<Tsid> initial, std::shared_ptr<NavigationBarBloc> bloc, AddIcons addIcons,
                const AppsBuilderLocalizations& texts);
  ~IconSelection() override;
  std::optional<Tsid> selectedIcon() const { return selected_; }

 private:
  void refresh();
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void tapped(double x, double y);

  std::function<void(std::optional<Tsid>)> onChanged_;
  std::optional<Tsid> selected_;
  std::shared_ptr<NavigationBarBloc> bloc_;
  AddIcons addIcons_;
  const IconMap* icons_ = nullptr;
  IconMap iconsCopy_;
  Gtk::Button* add_ = nullptr;
  Gtk::DrawingArea* grid_ = nullptr;
  Gtk::Label* error_ = nullptr;
  int gridWidth_ = 0;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};


struct NavigationEntryFormInputs {
  std::function<void(std::optional<ActionType>)> onKind;
  std::function<void(std::string)> onName;
  std::function<void(ActionWithCoordinate)> onAction;
  std::function<void(std::optional<Tsid>)> onIcon;
  std::optional<EntryForm> start;  // the entry edited; none when adding
  std::shared_ptr<NavigationBarBloc> bloc;
  bool kindsDisabled = false;  // the edited entry has sub-entries
  Glib::RefPtr<Gtk::EntryBuffer> name;  // the host's, also watched by its confirm button
  platform::locator::Locator* locator = nullptr;
  AddIcons addIcons;
};

class NavigationEntryForm : public Gtk::Box {
 public:
  NavigationEntryForm(NavigationEntryFormInputs inputs, const AppsBuilderLocalizations& texts);
  ~NavigationEntryForm() override;

 private:
  void validate();
  void tappedKind(int index);
  void loadScreens();
  void showScreens(const std::vector<ScreenDto>& screens);
  void showDocuments();
  std::optional<Tsid> startTarget(ActionType kind) const;

  NavigationEntryFormInputs inputs_;
  const AppsBuilderLocalizations& texts_;
  std::optional<ActionType> actionType_;
  ListSelection* kinds_ = nullptr;
  Gtk::Label* nameError_ = nullptr;
  // The cards' details, kept while the other card is chosen.
  Gtk::Box screenDetails_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Box documentDetails_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::ComboBoxText* screenChoice_ = nullptr;
  Gtk::ComboBoxText* documentChoice_ = nullptr;
  Gtk::Spinner* screensLoading_ = nullptr;
  Gtk::Spinner* documentsLoading_ = nullptr;
  Gtk::Label* documentsFailed_ = nullptr;
  std::vector<ScreenDto> screens_;
  std::optional<std::vector<NavigationDocument>> documents_;
  bool documentsFailedToLoad_ = false;
  bool filling_ = false;
  int screensRequest_ = 0;
  std::shared_ptr<core::EventBroker> broker_;
  std::string brokerName_;
  platform::async::StreamSubscription tables_;
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
};

}  // namespace veltra::apps_builder
