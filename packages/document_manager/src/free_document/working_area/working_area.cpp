#include "veltra/document_manager/free_document/working_area/working_area.h"

#include "veltra/document_manager/free_document/bloc/data_view_refresh_follower.h"

#include <algorithm>
#include <exception>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/free_document/widgets/create_dv_dialogs/ds_dialog.h"
#include "veltra/document_manager/free_document/widgets/right_side_panel/right_side_panel.h"

namespace veltra::document_manager::working_area {

namespace {

WorkingArea*& mountedSlot() {
  static WorkingArea* slot = nullptr;
  return slot;
}

// The plain text of a stored delta; none when it does not read.
std::optional<std::string> plainTextOf(const std::string& delta) {
  try {
    return getTextFromControllerInString(delta);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// ---- panel state ----

void PanelStateManager::initialize(bool showSettings) {
  if (initialized_) return;
  showSettings_ = showSettings;
  collapsed_ = false;
  initialized_ = true;
  notify();
}

void PanelStateManager::updateFromTemplateState(bool hasSelectedCell, bool isTable, bool isFormatting) {
  showSettings_ = isFormatting && (hasSelectedCell || isTable);
  notify();
}

void PanelStateManager::toggleCollapsed() {
  collapsed_ = !collapsed_;
  notify();
}

std::uint64_t PanelStateManager::addListener(std::function<void()> listener) {
  listeners_.emplace(next_, std::move(listener));
  return next_++;
}

void PanelStateManager::removeListener(std::uint64_t id) { listeners_.erase(id); }

void PanelStateManager::notify() {
  // A listener may remove itself.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener();
}

SelectionPanels selectionPanelsOf(const TemplateFormatState& state) {
  if (!state.isEditing()) return {};
  SelectionPanels panels;
  const auto current = state.currentTemplateElement();
  panels.isTable = current && current->kind() == ElementKind::table;
  if (state.isFormatting() && state.hasDataRowCellSelected()) {
    panels.hasSelectedCell = true;
  } else if (auto id = state.selectedElementId()) {
    const auto* element = state.model().topLevelElements.find(*id);
    if (element && element->ptr && element->ptr->kind() == ElementKind::cell) {
      const auto& cell = static_cast<const CellElement&>(*element->ptr);
      panels.hasSelectedCell = cell.dataViewDetails.has_value() && cell.type != CellType::chart;
    }
  }
  return panels;
}

std::optional<std::string> controllerTextToLoad(bool sameElement, const std::optional<std::string>& storedText,
                                                const std::optional<std::string>& lastSelectedText,
                                                const std::string& controllerText) {
  if (!storedText) return std::nullopt;
  if (!sameElement) return storedText;
  if (!lastSelectedText || *storedText == *lastSelectedText || *storedText == controllerText) return std::nullopt;
  // A new stored text of the same element (a formatting change) reaches the controller only while the controller
  // still shows the text that element had: otherwise the user is typing.
  const auto typed = plainTextOf(controllerText);
  const auto last = plainTextOf(*lastSelectedText);
  if (!typed || !last || *typed != *last) return std::nullopt;
  return storedText;
}

// ---- working area ----

WorkingArea::WorkingArea(TemplateFormatBloc& editor, std::shared_ptr<ExportPdfWindowService> exportPdf)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), editor_(editor) {
  ScrollableArea::Options options;
  options.exportPdf = std::move(exportPdf);
  options.clock = overlay_.sharedClock();
  // A move carries the controller's text only for the element it was loaded from.
  options.editedText = [this](Tsid id) -> std::optional<std::string> {
    if (lastSelected_ != id || !lastSelectedText_) return std::nullopt;
    return toJsonString(controller_);
  };
  // The area is destroyed before the controller it shares (members go in reverse order), so it owns nothing here.
  options.textController = std::shared_ptr<platform::ui::rich_text::RichTextController>(
      std::shared_ptr<void>(), static_cast<platform::ui::rich_text::RichTextController*>(&controller_));
  area_ = std::make_unique<ScrollableArea>(editor_, std::move(options));
  follower_ = std::make_unique<DataViewRefreshFollower>(editor_);
  area_->set_hexpand(true);
  area_->set_vexpand(true);
  overlay_.add(*area_);
  overlay_.set_hexpand(true);
  overlay_.set_vexpand(true);
  pack_start(overlay_, true, true);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("box.free-document-working-area { background-color: #FBFBFC; }");
  get_style_context()->add_class("free-document-working-area");
  get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  mountedSlot() = this;

  auto alive = std::weak_ptr<bool>(alive_);
  subscription_ = editor_.stream().listen([this, alive](TemplateFormatState state) {
    if (alive.lock()) onState(state);
  });
}

WorkingArea::~WorkingArea() {
  alive_.reset();
  subscription_.cancel().ignore();
  if (mountedSlot() == this) mountedSlot() = nullptr;
  overlay_.remove();
}

WorkingArea* WorkingArea::mounted() { return mountedSlot(); }

std::optional<Point> WorkingArea::getVisibleCenter() {
  auto* area = mounted();
  return area ? area->area_->visibleCenter() : std::nullopt;
}

void WorkingArea::handleExternalDragUpdate(Point viewportPosition, PageExtent size) {
  if (auto* area = mounted()) area->area_->handleExternalDragUpdate(viewportPosition, size);
}

void WorkingArea::onState(const TemplateFormatState& state) {
  // A message shows once, through this area's own host, and is then cleared in the editor.
  if (state.snackbarMessage() != lastMessage_) {
    lastMessage_ = state.snackbarMessage();
    if (state.isEditing() && lastMessage_) {
      core::FloatingSnackBar::showOn(overlay_, lastMessage_->text, lastMessage_->type);
      editor_.add<ClearSnackbarMessage>();
    }
  }
  const WorkingAreaSelectionState before = selection_;
  selection_ = selection_.followed(state);
  if (!state.isEditing()) {
    lastSelected_.reset();
    lastSelectedText_.reset();
    return;
  }
  const auto id = state.selectedElementId();
  std::optional<std::string> stored;
  if (id) {
    if (const auto* element = state.model().topLevelElements.find(*id); element && element->ptr) {
      stored = element->ptr->configs.quillController;
      const auto cellId = state.selectedCellElementId();
      if (cellId && element->ptr->kind() == ElementKind::table) {
        const auto& table = static_cast<const TableElement&>(*element->ptr);
        const CellElement* cell = nullptr;
        if (const auto* nested = state.model().nestedOrHiddenElements.find(*cellId); nested && nested->get())
          cell = nested->get().get();
        if (const auto* own = table.cellMap.find(*cellId); !cell && own && own->get()) cell = own->get().get();
        if (const auto* header = table.headersMap.find(*cellId); !cell && header && header->get()) cell = header->get().get();
        // The cell's editor shares the controller and loads the cell's text itself: the table's own text never goes
        // there over what the cell holds or what is typed into it.
        if (cell) {
          lastSelected_ = cellId;
          lastSelectedText_ = cell->configs.quillController;
          return;
        }
      }
    }
  }
  // The same element, with no cell of it chosen or left meanwhile: only a new text of its own may reach the
  // controller.
  const bool same = id.has_value() && id == before.selectedElementId &&
                    before.selectedCellElementId == selection_.selectedCellElementId && id == lastSelected_;
  if (auto text = controllerTextToLoad(same, stored, lastSelectedText_, toJsonString(controller_))) {
    try {
      fromJsonString(controller_, *text);
    } catch (const std::exception& error) {
      // A stored text that does not read is not loaded; nothing is sent back for it.
      logger_.warning(std::string("Stored text of the selected element does not read: ") + error.what());
      lastSelected_ = id;
      lastSelectedText_.reset();
      return;
    }
  }
  lastSelected_ = id;
  lastSelectedText_ = stored;
}

// ---- frame ----

FreeDocumentWorkingArea::FreeDocumentWorkingArea(TemplateFormatBloc& editor, WorkingAreaPanels panels)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), editor_(editor), panels_(std::move(panels)),
      divider_(Gtk::ORIENTATION_VERTICAL), workingArea_(editor, panels_.exportPdf) {
  if (panels_.leftPanel) {
    leftContent_ = panels_.leftPanel();
  } else {
    dsPanel_ = new DsSidePanel(editor_, panels_.sidePanel);
    leftContent_ = dsPanel_;
  }
  if (leftContent_) left_.pack_start(*Gtk::manage(leftContent_), true, true);
  if (!panels_.settingsPanel) {
    // The template's settings panel, in the document's units.
    panels_.settingsPanel = [this]() -> Gtk::Widget* {
      const auto& state = editor_.state();
      const auto units = state.isEditing() ? state.model().templateDocument.units.value_or(persistence::Units::px)
                                           : persistence::Units::px;
      const bool pt = editor_.locale() && editor_.locale()->languageCode == "pt";
      auto service = editor_.freeDocumentService();
      DsDialogServices services;
      services.dataSources = service ? service->dependencies().dataSources : nullptr;
      services.references = service ? service->dependencies().references : nullptr;
      services.formulas = editor_.formulaService();
      services.portuguese = pt;
      return new TemplateFormatRightSidePanel(editor_, units, pt, dataSourceEditorOf(editor_, std::move(services)));
    };
  }
  row_.pack_start(left_, false, false);
  row_.pack_start(divider_, false, false);
  row_.pack_start(workingArea_, true, true);
  stack_.add(row_);
  // The collapse button straddles the panel's edge, 44 from the top, above the row.
  collapse_.set_name("dm_left_panel_collapse");
  collapse_.get_style_context()->add_class("panel-collapse");
  collapse_.set_halign(Gtk::ALIGN_START);
  collapse_.set_valign(Gtk::ALIGN_START);
  collapse_.set_size_request(24, 24);
  collapse_.set_margin_top(44);
  collapse_.set_focus_on_click(false);
  // The theme's lowest surface under the chevron in its outline colour, so that it follows the theme in use.
  const auto& collapseColours = core::mainTheme().colorScheme;
  collapse_.add(*Gtk::manage(new core::IconLabel(core::outlinedIcon(0xE5CB), 18, collapseColours.outline)));
  {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("button.panel-collapse { min-width: 24px; min-height: 24px; padding: 0; border-radius: 12px;"
                        " background: " + core::cssColor(collapseColours.surfaceContainerLowest) +
                        "; border: 1px solid " + core::cssColor(collapseColours.outlineVariant) +
                        "; box-shadow: none; }");
    collapse_.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  collapse_.signal_clicked().connect([this] { panelState_.toggleCollapsed(); });
  stack_.add_overlay(collapse_);
  stack_.set_overlay_pass_through(collapse_, false);
  pack_start(stack_, true, true);
  slide_ = platform::ui::AnimationController::create(platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), 300,
                                                     platform::ui::curves::easeInOut);
  slide_->addListener([this](double t) { showLeftWidth(slideFrom_ + (slideTo_ - slideFrom_) * t); });
  panelState_.addListener([this] { applyPanels(); });
  applyPanels();
  auto alive = std::weak_ptr<bool>(alive_);
  subscription_ = editor_.stream().listen([this, alive](TemplateFormatState state) {
    if (alive.lock()) onState(state);
  });
}

FreeDocumentWorkingArea::~FreeDocumentWorkingArea() {
  alive_.reset();
  if (slide_) slide_->stop();
  subscription_.cancel().ignore();
}

void FreeDocumentWorkingArea::onState(const TemplateFormatState& state) {
  // The data sources are a template's: an instance shown has no left panel.
  left_.set_visible(!state.isPresentation());
  divider_.set_visible(!state.isPresentation());
  collapse_.set_visible(!state.isPresentation());
  if (!state.isEditing()) {
    lastSelection_.reset();
    return;
  }
  const auto& selection = state.selectedElementIds();
  if (lastSelection_ && *lastSelection_ == selection) return;
  const bool first = !lastSelection_;
  lastSelection_ = selection;
  if (first) return;
  panelState_.initialize(false);
  const SelectionPanels wanted = selectionPanelsOf(state);
  panelState_.updateFromTemplateState(wanted.hasSelectedCell, wanted.isTable, state.isFormatting());
}

// The panel's box and the button on its edge at `width`.
void FreeDocumentWorkingArea::showLeftWidth(double width) {
  shownWidth_ = width;
  left_.set_size_request(static_cast<int>(std::lround(width)), -1);
  collapse_.set_margin_start(std::max(0, static_cast<int>(std::lround(width)) - 12));
}

void FreeDocumentWorkingArea::applyPanels() {
  const double target = panelState_.leftPanelWidth();
  if (target != slideTo_) {
    // The width changes over 300 ms, from where it stands; the content takes its width at once.
    slideFrom_ = shownWidth_;
    slideTo_ = target;
    slide_->setProgress(0);
    if (get_mapped()) slide_->forward();
    else slide_->setProgress(1);
    static_cast<core::IconLabel*>(collapse_.get_child())
        ->setIcon(core::outlinedIcon(panelState_.isCollapsed() ? 0xE5CC : 0xE5CB));
  } else if (!slide_->isAnimating()) {
    showLeftWidth(target);
  }
  if (dsPanel_) dsPanel_->setWidth(panelState_.leftPanelWidth());
  else if (leftContent_) leftContent_->set_visible(!panelState_.isCollapsed());
  if (panelState_.showSettings() && !settings_ && panels_.settingsPanel) {
    settings_ = panels_.settingsPanel();
    if (settings_) {
      settings_->set_size_request(static_cast<int>(PanelStateManager::kRightWidth), -1);
      row_.pack_start(*Gtk::manage(settings_), false, false);
      settings_->show_all();
      workingArea_.scrollableArea().setReservedWidth(PanelStateManager::kRightWidth);
    }
  } else if (!panelState_.showSettings() && settings_) {
    row_.remove(*settings_);
    settings_ = nullptr;
    workingArea_.scrollableArea().setReservedWidth(0);
  }
}

}  // namespace veltra::document_manager::working_area
