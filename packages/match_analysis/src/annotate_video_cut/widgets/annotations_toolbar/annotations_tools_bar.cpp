#include "annotate_video_cut/widgets/annotations_toolbar/annotations_tools_bar.h"

#include <glibmm/main.h>

#include <algorithm>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

AnnotationsToolsBar::~AnnotationsToolsBar() {
  alive_.reset();
  if (wheel_) g_object_unref(wheel_);
}

namespace {
constexpr std::uint32_t kToolsBackGlyph = 0xE5CB;
constexpr std::uint32_t kToolsMoreGlyph = 0xE5CC;
constexpr int kArrowWidth = 28;
}  // namespace

void AnnotationsToolsBar::page(bool forward) {
  auto adjustment = scroller_.get_hadjustment();
  const double last = adjustment->get_upper() - adjustment->get_page_size();
  const double step = std::max(kHeight * 1.0, adjustment->get_page_size() * 0.8);
  adjustment->set_value(std::clamp(adjustment->get_value() + (forward ? step : -step), adjustment->get_lower(), last));
}

void AnnotationsToolsBar::scheduleOverflow() {
  // Showing an arrow changes the band's room, so it waits for the layout that asked for it to end.
  if (overflowQueued_) return;
  overflowQueued_ = true;
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (alive.expired()) return;
    overflowQueued_ = false;
    followOverflow();
  });
}

void AnnotationsToolsBar::followOverflow() {
  auto adjustment = scroller_.get_hadjustment();
  // The room the tools would have without the arrows decides whether they are needed at all.
  const double room = adjustment->get_page_size() + (more_.get_visible() ? 2 * kArrowWidth : 0);
  const bool overflow = adjustment->get_upper() > room + 0.5;
  back_.set_visible(overflow);
  more_.set_visible(overflow);
  const double value = adjustment->get_value();
  back_.set_sensitive(overflow && value > adjustment->get_lower() + 0.5);
  more_.set_sensitive(overflow && value + adjustment->get_page_size() < adjustment->get_upper() - 0.5);
}

void AnnotationsToolsBar::wheel(double steps) {
  auto adjustment = scroller_.get_hadjustment();
  double last = adjustment->get_upper() - adjustment->get_page_size();
  adjustment->set_value(std::clamp(adjustment->get_value() + steps * kHeight, adjustment->get_lower(), last));
}

AnnotationsToolsBar::AnnotationsToolsBar(const core::ColorScheme& scheme, const ToolbarTexts& texts,
                                         EditorToolbarsEvents events, ToolsBandState initial)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), events_(std::move(events)), state_(initial) {
  set_name("annotations_tools_bar");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  // 48 high with 4 inside; ends fully rounded.
  set_size_request(-1, kHeight);
  setToolbarCss(*this, "box#annotations_tools_bar { background-color: " +
                           toolbarCssColour(scheme.surfaceContainerHigh) + "; border-radius: 24px; padding: 4px; }");
  // Narrower than its tools, the band scrolls sideways.
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller_.set_propagate_natural_width(true);
  scroller_.set_min_content_width(0);
  scroller_.set_hexpand(true);
  scroller_.add(row_);
  // A tool reached with the keyboard is scrolled into sight.
  row_.set_focus_hadjustment(scroller_.get_hadjustment());
  for (auto [arrow, glyph, key] : {std::tuple{&back_, kToolsBackGlyph, "annotations_tools_back"},
                                   std::tuple{&more_, kToolsMoreGlyph, "annotations_tools_more"}}) {
    arrow->set_name(key);
    arrow->add(*Gtk::make_managed<core::IconLabel>(glyph, 22, scheme.onSurface));
    arrow->set_relief(Gtk::RELIEF_NONE);
    arrow->set_focus_on_click(false);
    arrow->set_can_focus(false);
    arrow->set_valign(Gtk::ALIGN_CENTER);
    arrow->set_size_request(kArrowWidth, 40);
    setToolbarCss(*arrow, "button { background-image: none; border: none; box-shadow: none; border-radius: 20px; "
                          "min-width: 0; min-height: 0; padding: 0; }");
    arrow->show_all();
    arrow->set_no_show_all(true);
    arrow->hide();
  }
  connectHandler(back_.signal_clicked(), [this] { page(false); });
  connectHandler(more_.signal_clicked(), [this] { page(true); });
  pack_start(back_, false, false);
  pack_start(scroller_, true, true);
  pack_start(more_, false, false);
  auto adjustment = scroller_.get_hadjustment();
  connectHandler(adjustment->signal_changed(), [this] { scheduleOverflow(); });
  connectHandler(adjustment->signal_value_changed(), [this] { scheduleOverflow(); });
  // A plain mouse wheel only turns up and down: over the band that scrolls the tools sideways, or the tools past
  // the band's end could not be reached. The band takes the wheel before its scroller, which would drop it.
  wheel_ = gtk_event_controller_scroll_new(GTK_WIDGET(gobj()), GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(wheel_, GTK_PHASE_CAPTURE);
  g_signal_connect(wheel_, "scroll", G_CALLBACK(+[](GtkEventControllerScroll*, double, double dy, gpointer self) {
                     static_cast<AnnotationsToolsBar*>(self)->wheel(dy);
                   }), this);

  for (const auto& item : toolbarItems()) {
    switch (item.kind) {
      case ToolbarItem::Kind::gap: {
        auto* gap = Gtk::make_managed<Gtk::Box>();
        gap->set_size_request(8, -1);
        row_.pack_start(*gap, false, false);
        break;
      }
      case ToolbarItem::Kind::divider: row_.pack_start(*toolbarVerticalDivider(scheme), false, false); break;
      case ToolbarItem::Kind::tool: {
        ToolbarTool tool = item.tool;
        ToolBarButton* button;
        if (tool == ToolbarTool::autoTracking) {
          autoTracking_ = Gtk::make_managed<ToolBarButtonWithProgress>(
              toolTooltip(tool, texts), scheme, [this](ToolPress what) { press(ToolbarTool::autoTracking, what); });
          button = autoTracking_;
        } else {
          button = Gtk::make_managed<ToolBarButton>(toolIcon(tool), toolTooltip(tool, texts), scheme,
                                                    [this, tool] { press(tool, toolPress(tool, state_)); });
        }
        button->set_name(std::string("tool_") + std::to_string(static_cast<int>(tool)));
        buttons_[tool] = button;
        row_.pack_start(*button, false, false);
        break;
      }
    }
  }
  setState(initial);
  show_all_children();
}

void AnnotationsToolsBar::setState(const ToolsBandState& state) {
  state_ = state;
  for (auto& [tool, button] : buttons_) {
    if (tool != ToolbarTool::autoTracking) button->setSelected(toolSelected(tool, state_));
  }
  autoTracking_->setState(state_);
}

void AnnotationsToolsBar::press(ToolbarTool tool, ToolPress what) {
  switch (what) {
    case ToolPress::none: break;
    case ToolPress::cancelCreation: sendToolbarEvent(events_.cancelCreation); break;
    case ToolPress::startCreation:
      if (auto kind = toolKind(tool)) sendToolbarEvent(events_.startCreation, *kind);
      break;
    case ToolPress::addPause: sendToolbarEvent(events_.addPause); break;
    case ToolPress::showAutoTracking: sendToolbarEvent(events_.showAutoTracking); break;
    case ToolPress::cancelTracking: sendToolbarEvent(events_.cancelTracking); break;
  }
}

}  // namespace veltra::match_analysis::annotate
