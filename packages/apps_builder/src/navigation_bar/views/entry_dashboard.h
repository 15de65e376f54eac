#pragma once
// The panel in which the user builds the bar's tree of entries: a header with the bar's placement and "+", the tree
// (tiles that fold and unfold submenus, add sub-entries, edit and delete through their menu) or a hint while the bar
// has no entries, and, from 800 wide, the live device preview beside it. Every change is an event of the editor.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "navigation_bar_form.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_bloc.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"

namespace veltra::platform::locator {
class Locator;
}
namespace veltra::core {
class ApplicationModes;
class EventBroker;
}

namespace veltra::apps_builder {

// The titled preview with its upright and lying segments; the device and the bar drawn from the draft.
class DashboardPreviewSection : public Gtk::Box {
 public:
  // The window's mode service and broker, when its locator has them, tell the connection tile what to show.
  DashboardPreviewSection(std::shared_ptr<NavigationBarBloc> bloc, const AppsBuilderLocalizations& texts,
                          platform::locator::Locator* locator);
  ~DashboardPreviewSection() override;
  void refresh(const NavigationBarBlocModel& model);

 private:
  DeviceGeometry device() const;
  // A point of the preview on the previewed page, the page's size, and the page drawn for a state of the bar.
  std::pair<double, double> pagePoint(double x, double y) const;
  std::pair<double, double> pageSize() const;
  BarPage pageFor(const BarViewState& state) const;
  // The route each entry opens: none in the editor's preview.
  static const EntryRoutes& entryRoutes() { return noEntryRoutes(); }
  std::shared_ptr<NavigationBarBloc> bloc_;
  std::weak_ptr<platform::router::Router> router_;
  ActiveEntryPath shownPath_;
  Gtk::ToggleButton* upright_ = nullptr;
  Gtk::ToggleButton* lying_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  Gtk::DrawingArea* preview_ = nullptr;
  std::optional<NavigationBarDto> dto_;
  BarViewState barState_;
  BarLabels labels_;
  std::string localeName_;
  std::shared_ptr<core::ApplicationModes> modes_;
  std::shared_ptr<core::EventBroker> broker_;
  std::string brokerName_;
  platform::async::StreamSubscription modeChanges_;
  std::string barEventsName_;
  platform::async::StreamSubscription barEvents_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool vertical_ = true;
  bool updating_ = false;
};

class EntryManagementDashboard : public Gtk::Box {
 public:
  EntryManagementDashboard(std::shared_ptr<NavigationBarBloc> bloc, platform::locator::Locator* locator,
                           const AppsBuilderLocalizations& texts, AddIcons addIcons);
  ~EntryManagementDashboard() override;
  void refresh(const NavigationBarBlocModel& model);
  void setSearch(std::string search);

 private:
  struct Pending;
  void rebuildTree();
  Gtk::Widget* tile(const struct EntryTreeRow& row);
  void openEntrySheet(std::optional<NavigationEntry> edited, std::optional<Tsid> parent);
  void deleteEntry(const NavigationEntry& entry);
  void placePreview(int width);

  std::shared_ptr<NavigationBarBloc> bloc_;
  platform::locator::Locator* locator_;
  const AppsBuilderLocalizations& texts_;
  AddIcons addIcons_;
  std::optional<NavigationBarBlocModel> model_;
  std::string search_;
  std::set<Tsid> unfolded_;
  std::optional<Tsid> selected_;
  Glib::RefPtr<Gtk::EntryBuffer> entryName_ = Gtk::EntryBuffer::create();
  Gtk::Label* title_ = nullptr;
  Gtk::Box* tree_ = nullptr;
  Gtk::Box* empty_ = nullptr;
  Gtk::Widget* previewDivider_ = nullptr;
  DashboardPreviewSection* preview_ = nullptr;
  int width_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::apps_builder
