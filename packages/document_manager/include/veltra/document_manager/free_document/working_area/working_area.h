#pragma once
// The screen of an open free document below the shell's header: a left side panel, the working area proper (the
// page canvas in its own overlay host, where its pop-ups and the editor's messages show) and, while an element
// with settings is selected, a settings panel on the right. The panels' contents come from their owners.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/working_area/panel_state.h"
#include "veltra/document_manager/free_document/working_area/scrollable_area.h"
#include "veltra/document_manager/free_document/working_area/side_panels.h"
#include "veltra/document_manager/utils/filtered_quill_controller.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::document_manager {
class DataViewRefreshFollower;
}

namespace veltra::document_manager::working_area {

// The working area proper: the canvas inside its overlay host, the editor's messages shown there once each, and the
// rich-text controller the toolbar and text boxes share, kept on the selected element's text.
class WorkingArea : public Gtk::Box {
 public:
  // `exportPdf`: the window's PDF export, with which the pages register; none: they are not exported.
  explicit WorkingArea(TemplateFormatBloc& editor, std::shared_ptr<ExportPdfWindowService> exportPdf = nullptr);
  ~WorkingArea() override;
  WorkingArea(const WorkingArea&) = delete;
  WorkingArea& operator=(const WorkingArea&) = delete;

  // The one mounted last, for the insert menus and the side panels' drags; none when none is mounted.
  static WorkingArea* mounted();
  // The middle of the visible canvas (layout coordinates); none before the first allocation.
  static std::optional<Point> getVisibleCenter();
  static void handleExternalDragUpdate(Point viewportPosition, PageExtent size);

  ScrollableArea& scrollableArea() { return *area_; }
  platform::ui::OverlayHost& overlayHost() { return overlay_; }
  FilteredQuillController& controller() { return controller_; }
  // Hands every event of the document's live data views to the editor while the area shows it.
  DataViewRefreshFollower& dataViewFollower() { return *follower_; }
  // The part of the selection the area last reacted to.
  const WorkingAreaSelectionState& selection() const { return selection_; }

 private:
  void onState(const TemplateFormatState& state);

  TemplateFormatBloc& editor_;
  FilteredQuillController controller_;
  platform::ui::OverlayHost overlay_;
  std::unique_ptr<ScrollableArea> area_;
  std::unique_ptr<DataViewRefreshFollower> follower_;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<SnackbarMessage> lastMessage_;
  WorkingAreaSelectionState selection_;
  std::optional<Tsid> lastSelected_;  // the element whose text the controller was last given
  std::optional<std::string> lastSelectedText_;
  platform::logging::Logger logger_{"WorkingArea"};
};

// The whole frame: left panel, divider, working area and the settings panel while it shows.
struct WorkingAreaPanels {
  // Each builds its panel for the frame (the frame owns it); none: the data-source panel on the left, nothing on
  // the right.
  std::function<Gtk::Widget*()> leftPanel{};
  SidePanelHooks sidePanel{};
  std::function<Gtk::Widget*()> settingsPanel{};
  // The window's PDF export for the working area's pages; none: they are not exported.
  std::shared_ptr<ExportPdfWindowService> exportPdf{};
};

class FreeDocumentWorkingArea : public Gtk::Box {
 public:
  FreeDocumentWorkingArea(TemplateFormatBloc& editor, WorkingAreaPanels panels);
  ~FreeDocumentWorkingArea() override;

  PanelStateManager& panelState() { return panelState_; }
  WorkingArea& workingArea() { return workingArea_; }
  bool settingsShown() const { return settings_ != nullptr; }
  bool leftPanelShown() const { return left_.get_visible(); }
  Gtk::Widget& leftPanel() { return left_; }
  // The round button on the left panel's edge that collapses and expands it; it moves with the panel's edge.
  Gtk::Button& collapseButton() { return collapse_; }
  // The left panel's width as drawn now, while its 300 ms change runs too.
  double shownLeftPanelWidth() const { return shownWidth_; }
  // The data-source panel when the frame made its own; none otherwise.
  DsSidePanel* dataSourcePanel() { return dsPanel_; }

 private:
  void onState(const TemplateFormatState& state);
  void applyPanels();
  void showLeftWidth(double width);

  TemplateFormatBloc& editor_;
  WorkingAreaPanels panels_;
  PanelStateManager panelState_;
  Gtk::Overlay stack_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button collapse_;
  std::shared_ptr<platform::ui::AnimationController> slide_;
  double shownWidth_ = PanelStateManager::kLeftWidth;
  double slideFrom_ = PanelStateManager::kLeftWidth;
  double slideTo_ = PanelStateManager::kLeftWidth;
  Gtk::Box left_;
  Gtk::Separator divider_;
  WorkingArea workingArea_;
  Gtk::Widget* leftContent_ = nullptr;
  DsSidePanel* dsPanel_ = nullptr;
  Gtk::Widget* settings_ = nullptr;
  std::optional<std::vector<Tsid>> lastSelection_;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager::working_area
