#include "annotate_video_cut/widgets/annotations_toolbar/annotations_tools_bar.h"

#include <algorithm>

namespace veltra::match_analysis::annotate {

AnnotationsToolsBar::~AnnotationsToolsBar() {
  if (wheel_) g_object_unref(wheel_);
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
  pack_start(scroller_, true, true);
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
