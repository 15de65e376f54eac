#include "annotate_video_cut/widgets/annotations_timeline/timeline_split_view.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <gdkmm/cursor.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_gtk.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

namespace {

// The shared dimensions' spacing: beside the touch grip's bar, and around the desktop pill.
constexpr double kGripSpacing = 8;

}  // namespace

TimelineResizeSplitView::TimelineResizeSplitView(Gtk::Widget& band, Gtk::Widget& stage, TimelineTheme theme,
                                                 std::string localeName, std::function<void(double)> commit,
                                                 std::function<void(double)> rowsChanged)
    : theme_(std::move(theme)),
      portuguese_(localeName == "pt"),
      rowsChanged_(std::move(rowsChanged)),
      state_(localeName, std::move(commit)),
      band_(band),
      stage_(stage) {
  const auto& m = theme_.metrics;
  hoverDelay_.clock = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  bandHolder_.pack_start(band_, true, true);
  column_.pack_start(bandHolder_, false, false);
  column_.pack_start(stage_, true, true);
  add(column_);

  if (m.isTouch()) {
    // The touch grip: a tab hanging from the edge at its centre, two spacings wider than its bar.
    edge_.set_size_request(static_cast<int>(2 * kGripSpacing + m.gripWidth), static_cast<int>(m.resizeHitHeight));
    edge_.set_halign(Gtk::ALIGN_CENTER);
    edge_.set_name("timelineResizeGrip");
  } else {
    edge_.set_size_request(-1, static_cast<int>(m.resizeHitHeight));
    edge_.set_name("timelineResizeHighlight");
  }
  // Drawn on the edge's own window, so the pointer's crossings reach the edge itself.
  edge_.signal_draw().connect(sigc::mem_fun(*this, &TimelineResizeSplitView::drawHandle));
  edge_.set_visible_window(true);
  edge_.set_above_child(false);
  edge_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                   Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  // The sash lights up once the pointer has rested on it; leaving puts it out at once.
  connectHandler(edge_.signal_enter_notify_event(), [this](GdkEventCrossing*) {
    if (theme_.metrics.isTouch()) return false;
    cancelHover();
    hoverDelay_.id = hoverDelay_.clock->addTimeout(kHoverDelayMs, [this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      hoverDelay_.id = 0;
      hovered_ = true;
      edge_.queue_draw();
    });
    return false;
  });
  connectHandler(edge_.signal_leave_notify_event(), [this](GdkEventCrossing* e) {
    if (e->detail == GDK_NOTIFY_INFERIOR) return false;
    cancelHover();
    hovered_ = false;
    edge_.queue_draw();
    return false;
  });
  edge_.override_background_color(Gdk::RGBA("rgba(0,0,0,0)"));
  connectHandler(edge_.signal_realize(), [this] {
    edge_.get_window()->set_cursor(Gdk::Cursor::create(get_display(), "row-resize"));
  });
  connectHandler(edge_.signal_button_press_event(),
      [this](GdkEventButton* e) {
        if (e->button != 1) return false;
        if (e->type == GDK_2BUTTON_PRESS) {
          state_.dragCancel();
          state_.reset();
          relayout();
          return true;
        }
        if (e->type != GDK_BUTTON_PRESS) return false;
        dragStartY_ = dragLastY_ = e->y_root;
        state_.dragStart(theme_.metrics, height_);
        relayout();
        return true;
      },
      false);
  connectHandler(edge_.signal_motion_notify_event(),
      [this](GdkEventMotion* e) {
        if (!state_.dragging()) return false;
        double dy = e->y_root - dragLastY_;
        dragLastY_ = e->y_root;
        if (state_.dragUpdate(dy)) relayout();
        else refreshEdge();
        return true;
      },
      false);
  connectHandler(edge_.signal_button_release_event(),
      [this](GdkEventButton* e) {
        if (e->button != 1 || !state_.dragging()) return false;
        double dy = e->y_root - dragLastY_;
        state_.dragUpdate(dy);
        state_.dragEnd();
        relayout();
        return true;
      },
      false);

  // Exactly their size: the toolkit's button padding and least size would make them larger.
  auto buttonStyle = Gtk::CssProvider::create();
  buttonStyle->load_from_data("button { padding: 0; min-width: 0; min-height: 0; }");
  for (auto* b : {&maximize_, &reset_}) {
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_size_request(static_cast<int>(m.edgeButtonSize), static_cast<int>(m.edgeButtonSize));
    b->get_style_context()->add_provider(buttonStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  reset_.add(resetIcon_);
  reset_.set_name("timelineResetHeightButton");
  reset_.set_tooltip_text(portuguese_ ? "Repor a altura predefinida" : "Reset to the default height");
  maximize_.add(maximizeIcon_);
  maximize_.set_name("timelineMaximizeButton");
  connectHandler(maximize_.signal_clicked(), [this] {
    state_.toggleMaximize(theme_.metrics, height_);
    relayout();
  });
  connectHandler(reset_.signal_clicked(), [this] {
    state_.reset();
    relayout();
  });
  // The pill is for desktops only.
  pill_.set_no_show_all(m.isTouch());
  pill_.pack_start(maximize_, false, false);
  pill_.pack_start(reset_, false, false);
  pill_.set_halign(Gtk::ALIGN_END);
  pill_.set_margin_end(static_cast<int>(kGripSpacing));
  // One spacing below the handle.
  pill_.set_margin_top(static_cast<int>(kGripSpacing));
  // A rounded pill on the grip colours; the readout a rounded box of its own.
  auto pillStyle = Gtk::CssProvider::create();
  pillStyle->load_from_data("box { background-color: " + timelineRgba(theme_.gripFill).to_string() +
                            "; border: 1px solid " + timelineRgba(theme_.gripBorder).to_string() +
                            "; border-radius: 8px; }");
  pill_.get_style_context()->add_provider(pillStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto readoutStyle = Gtk::CssProvider::create();
  readoutStyle->load_from_data("label { background-color: " + timelineRgba(theme_.resizeReadoutBackground).to_string() +
                               "; border-radius: 6px; padding: 2px 8px; }");
  readout_.get_style_context()->add_provider(readoutStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  readout_.override_color(timelineRgba(theme_.resizeReadoutText));
  readout_.set_halign(Gtk::ALIGN_CENTER);
  {
    // The bar labels' size in logical pixels, semibold, on one line.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
    pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(m.barLabelFontSize * PANGO_SCALE)));
    gtk_label_set_attributes(readout_.gobj(), attrs);
    pango_attr_list_unref(attrs);
    readout_.set_single_line_mode(true);
  }
  readout_.set_no_show_all(true);

  auto* row = Gtk::make_managed<Gtk::Overlay>();
  row->add(pill_);
  row->add_overlay(readout_);
  row->set_overlay_pass_through(readout_, true);
  edgeColumn_.pack_start(edge_, false, false);
  edgeColumn_.pack_start(*row, false, false);
  edgeColumn_.set_valign(Gtk::ALIGN_START);
  add_overlay(edgeColumn_);
  // The edge straddles the band's lower line as allocated: the band may need more than its rows' height, and a
  // place worked out from the rows alone put the edge and its buttons over the tracks. Off screen until the
  // first allocation (before it, it would sit at the top, its buttons over the ruler).
  edgeColumn_.set_child_visible(false);
  signal_get_child_position().connect(
      [this](Gtk::Widget* child, Gdk::Rectangle& place) {
        if (child != &edgeColumn_) return false;
        int minimum = 0, natural = 0;
        edgeColumn_.get_preferred_height(minimum, natural);
        double top = std::max(0.0, bandHolder_.get_allocated_height() - theme_.metrics.resizeHitAboveEdge());
        place.set_x(0);
        place.set_y(static_cast<int>(std::round(top)));
        place.set_width(get_allocated_width());
        place.set_height(std::max(minimum, 1));
        return true;
      },
      false);
  refreshEdge();
}

void TimelineResizeSplitView::setHoverClock(std::shared_ptr<platform::ui::FrameClock> clock) {
  hoverDelay_.cancel();
  hoverDelay_.clock = std::move(clock);
}

void TimelineResizeSplitView::cancelHover() { hoverDelay_.cancel(); }

bool TimelineResizeSplitView::drawHandle(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  const auto& m = theme_.metrics;
  double w = edge_.get_allocated_width(), h = edge_.get_allocated_height();
  auto source = [cr](Argb c, double alpha = 1) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0,
                          ((c >> 24) & 0xff) / 255.0 * alpha);
  };
  if (!m.isTouch()) {
    if (!highlightShown()) return true;
    double y = (h - m.sashLineThickness) / 2;
    // The glow: bands fading out over the blur's reach.
    int steps = std::max(1, static_cast<int>(m.sashGlowBlur));
    for (int i = steps; i >= 1; --i) {
      source(theme_.gripIdle, 0.5 * (1.0 - static_cast<double>(i) / (steps + 1)));
      cairo_rectangle(cr, 0, y - i, w, m.sashLineThickness + 2 * i);
      cairo_fill(cr);
    }
    source(theme_.gripActive);
    cairo_rectangle(cr, 0, y, w, m.sashLineThickness);
    cairo_fill(cr);
    return true;
  }
  // The tab: filled, bordered left, right and below, rounded at its bottom corners.
  double r = std::min(8.0, h / 2);
  cairo_new_path(cr);
  cairo_move_to(cr, 0.5, 0);
  cairo_line_to(cr, 0.5, h - r);
  cairo_arc_negative(cr, r + 0.5, h - r - 0.5, r, M_PI, M_PI / 2);
  cairo_line_to(cr, w - r - 0.5, h - 0.5);
  cairo_arc_negative(cr, w - r - 0.5, h - r - 0.5, r, M_PI / 2, 0);
  cairo_line_to(cr, w - 0.5, 0);
  source(theme_.gripFill);
  cairo_fill_preserve(cr);
  source(theme_.gripBorder);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  source(gripBarColour());
  double bw = m.gripWidth, bh = m.gripThickness;
  double bx = (w - bw) / 2, by = (h - bh) / 2, br = bh / 2;
  cairo_new_path(cr);
  cairo_arc(cr, bx + br, by + br, br, M_PI / 2, 3 * M_PI / 2);
  cairo_arc(cr, bx + bw - br, by + br, br, -M_PI / 2, M_PI / 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  return true;
}

void TimelineResizeSplitView::setVisibleRows(double rows) {
  state_.setVisibleRows(rows);
  relayout();
}

void TimelineResizeSplitView::setShowsTimeline(bool shows) {
  showsTimeline_ = shows;
  relayout();
}

void TimelineResizeSplitView::on_size_allocate(Gtk::Allocation& allocation) {
  height_ = allocation.get_height();
  Gtk::Overlay::on_size_allocate(allocation);
  edgeColumn_.set_child_visible(height_ > 0);
  // The band's height depends on the split's: asked for again once the split knows it. Only a new request calls
  // for it; a band whose content needs more than it is given never matches, and would lay out without end.
  auto layout = layoutTimelineSplit(theme_.metrics, state_.currentRows(), showsTimeline_, allocation.get_width(),
                                    height_, bandHolder_.get_allocated_height());
  int requestedWidth = -1, requestedHeight = -1;
  bandHolder_.get_size_request(requestedWidth, requestedHeight);
  if (showsTimeline_ && requestedHeight != static_cast<int>(std::round(layout.band.height))) {
    if (!pendingRelayout_.connected()) {
      pendingRelayout_ = Glib::signal_idle().connect([this] {
        relayout();
        return false;
      });
    }
  }
}

void TimelineResizeSplitView::relayout() {
  const auto& m = theme_.metrics;
  double rows = state_.currentRows();
  auto layout = layoutTimelineSplit(m, rows, showsTimeline_, get_allocated_width(), height_);
  bandHolder_.set_size_request(-1, showsTimeline_ ? static_cast<int>(std::round(layout.band.height)) : -1);
  edgeColumn_.set_visible(showsTimeline_ && layout.edge.has_value());
  if (rows != lastRows_) {
    lastRows_ = rows;
    if (rowsChanged_) rowsChanged_(TimelineHeightModel{m, height_}.effectiveRows(rows));
  }
  refreshEdge();
}

void TimelineResizeSplitView::refreshEdge() {
  bool maximized = state_.maximized();
  maximizeIcon_.setIcon(core::outlinedIcon(maximized ? 0xEACF : 0xEAD0));
  maximize_.set_tooltip_text(maximized ? (portuguese_ ? "Repor a altura anterior" : "Restore the earlier height")
                                       : (portuguese_ ? "Maximizar a timeline" : "Maximize the timeline"));
  maximizeIcon_.override_color(timelineRgba(maximized ? theme_.gripActive : theme_.textSecondary));
  // Selected (maximized) shows on its own background; otherwise the button stays flat.
  if (maximized) maximize_.override_background_color(timelineRgba(theme_.gripIdle));
  else maximize_.unset_background_color();
  resetIcon_.override_color(timelineRgba(theme_.textSecondary));
  edge_.queue_draw();
  auto text = state_.readout();
  if (text) {
    readout_.set_text(*text);
    readout_.show();
  } else {
    readout_.hide();
  }
}

}  // namespace veltra::match_analysis::annotate
