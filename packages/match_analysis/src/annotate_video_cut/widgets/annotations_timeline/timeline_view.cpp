#include "annotate_video_cut/widgets/annotations_timeline/timeline_view.h"

#include <cairo.h>
#include <gdkmm/cursor.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <cmath>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_painters.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_time_format.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/frame_clock.h"

#include "annotate_video_cut/widgets/annotations_timeline/timeline_gtk.h"

namespace veltra::match_analysis::annotate {

namespace {

// Which item a row shows: an annotation and a group may share an id.
TimelineItemKey keyOf(const TimelineRowItem& row) { return {row.id, row.group}; }

// `top` laid over the opaque `under`.
Argb laidOver(Argb top, Argb under) {
  double a = ((top >> 24) & 0xff) / 255.0;
  auto channel = [&](int shift) {
    double v = ((top >> shift) & 0xff) * a + ((under >> shift) & 0xff) * (1 - a);
    return static_cast<Argb>(std::lround(v)) << shift;
  };
  return (under & 0xff000000u) | channel(16) | channel(8) | channel(0);
}

// Rows of the header column and the rename field take no height of the toolkit's own.
Glib::RefPtr<Gtk::CssProvider> fixedRowStyle() {
  static Glib::RefPtr<Gtk::CssProvider> style = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "row { padding: 0; min-height: 0; } entry { min-height: 0; padding: 0; border: none; box-shadow: none; "
        "background-color: transparent; background-image: none; }");
    return css;
  }();
  return style;
}

// A header's symbol: the glyph at 12 logical pixels, so a row keeps its height.
void setSymbol(Gtk::Label& label, const char* glyph, const char* family) {
  label.set_text(glyph);
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_family_new(family));
  pango_attr_list_insert(attrs, pango_attr_size_new_absolute(12 * PANGO_SCALE));
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
}

// How far a held press may wander before it is a drag rather than a long press.
constexpr double kLongPressSlop = 8;

const auto kPointerEvents = Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                                Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK;

TimelineScroll scrollOf(const GdkEventScroll* e) {
  TimelineScroll s;
  switch (e->direction) {
    case GDK_SCROLL_UP: s.dy = -1; break;
    case GDK_SCROLL_DOWN: s.dy = 1; break;
    case GDK_SCROLL_LEFT: s.dx = -1; break;
    case GDK_SCROLL_RIGHT: s.dx = 1; break;
    case GDK_SCROLL_SMOOTH:
      s.dx = e->delta_x;
      s.dy = e->delta_y;
      break;
  }
  s.dx *= kTimelinePixelsPerScrollUnit;
  s.dy *= kTimelinePixelsPerScrollUnit;
  s.control = (e->state & GDK_CONTROL_MASK) != 0;
  s.meta = (e->state & (GDK_META_MASK | GDK_SUPER_MASK)) != 0;
  s.shift = (e->state & GDK_SHIFT_MASK) != 0;
  return s;
}

}  // namespace

AnnotationsTimelineView::AnnotationsTimelineView(CutTimeline stored, double zoom, TimelineTheme theme,
                                                 TimelineStrings strings, Callbacks callbacks,
                                                 std::optional<double> frameRate)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scene_(std::make_unique<TimelineScene>(std::move(stored), zoom)),
      theme_(std::move(theme)),
      strings_(std::move(strings)),
      callbacks_(std::move(callbacks)),
      frameRate_(frameRate),
      tracksZoomPan_(*scene_, true),
      overviewZoomPan_(*scene_, false) {
  const auto& m = theme_.metrics;
  override_background_color(timelineRgba(theme_.surface));
  set_margin_top(8);
  set_margin_bottom(8);

  writeBack_ = TimelineZoomWriteBack::create(*scene_, platform::ui::widgetFrameClock(GTK_WIDGET(gobj())), zoom,
                                             [this](double z) {
                                               if (callbacks_.zoomChanged) callbacks_.zoomChanged(z);
                                             });
  bool portuguese = strings_.texts && strings_.texts->localeName() == "pt";

  auto* headerRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  header_.set_text(portuguese ? "PARTIDA" : "MATCH");
  header_.set_xalign(0);
  header_.set_margin_start(8);
  header_.override_color(timelineRgba(theme_.textSecondary));
  {
    // Bold, spaced a little, at the ruler's size.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(0.8 * PANGO_SCALE)));
    pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(m.rulerFontSize * PANGO_SCALE)));
    gtk_label_set_attributes(header_.gobj(), attrs);
    pango_attr_list_unref(attrs);
  }
  // The label's margin stays inside the header's width, as the summary's does below: the strip starts where the
  // ruler and the tracks do, so a time sits at one x in all three.
  auto* headerColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  headerColumn->set_size_request(static_cast<int>(m.headerWidth), static_cast<int>(m.overviewHeight));
  headerColumn->pack_start(header_, true, true);
  overview_.set_name("timeline_overview");
  overview_.set_size_request(-1, static_cast<int>(m.overviewHeight));
  overview_.set_hexpand(true);
  overview_.add_events(kPointerEvents);
  headerRow->pack_start(*headerColumn, false, false);
  headerRow->pack_start(overview_, true, true);
  headerRow->set_margin_bottom(6);
  pack_start(*headerRow, false, false);

  auto* rulerRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  summary_ = std::make_unique<CutSummaryView>(
      *scene_, theme_,
      strings_.texts ? strings_.texts->annotationToolbars() : MatchAnalysisLocalizations::annotationToolbarsEnglish(),
      [this] {
        if (callbacks_.exitGroup) callbacks_.exitGroup();
      });
  // The summary's margins (they change while a group is open) stay inside the header's width: the ruler must start
  // where the tracks and the trim overlay do, or its presses miss the tabs painted over it.
  auto* summaryColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  summaryColumn->set_size_request(static_cast<int>(m.headerWidth), static_cast<int>(m.rulerHeight));
  summaryColumn->pack_start(*summary_, true, true);
  ruler_.set_name("timeline_ruler");
  ruler_.set_size_request(-1, static_cast<int>(m.rulerHeight));
  ruler_.set_hexpand(true);
  ruler_.add_events(kPointerEvents);
  rulerRow->pack_start(*summaryColumn, false, false);
  rulerRow->pack_start(ruler_, true, true);
  rulerRow->set_margin_bottom(2);
  tracksColumn_.pack_start(*rulerRow, false, false);

  names_.set_size_request(static_cast<int>(m.headerWidth), -1);
  names_.set_selection_mode(Gtk::SELECTION_NONE);
  names_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  names_.set_valign(Gtk::ALIGN_START);
  tracks_.set_name("timeline_tracks");
  tracks_.set_hexpand(true);
  tracks_.set_valign(Gtk::ALIGN_START);
  tracks_.add_events(kPointerEvents);
  tracks_.set_can_focus(true);
  rowsBox_.pack_start(names_, false, false);
  rowsBox_.pack_start(tracks_, true, true);
  rowsScroller_.add(rowsBox_);
  rowsScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  tracksColumn_.pack_start(rowsScroller_, true, true);

  tracksOverlay_.add(tracksColumn_);
  over_.set_margin_start(static_cast<int>(m.headerWidth));
  // Without a window of its own: the overlay's pass-through covers only the window it makes for the child, so a
  // drawing area's own window would still take the presses meant for the ruler and the bars under it.
  gtk_widget_set_has_window(GTK_WIDGET(over_.gobj()), false);
  tracksOverlay_.add_overlay(over_);
  tracksOverlay_.set_overlay_pass_through(over_, true);
  pack_start(tracksOverlay_, true, true);

  connectHandler(overview_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    TimelineOverviewPainter::paint(cr->cobj(), {double(overview_.get_allocated_width()), double(overview_.get_allocated_height())},
                                   *scene_, theme_, strings_);
    return true;
  });
  connectHandler(ruler_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    rulerPlayheadFlag_ = shownPlayheadFlag();
    TimelineRulerPainter::paint(cr->cobj(), {double(ruler_.get_allocated_width()), double(ruler_.get_allocated_height())},
                                *scene_, theme_, strings_, selectedPauses_, rulerPlayheadFlag_);
    return true;
  });
  connectHandler(tracks_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& context) {
    cairo_t* cr = context->cobj();
    double w = tracks_.get_allocated_width(), h = tracks_.get_allocated_height();
    TimelineRowsBackgroundPainter::paint(cr, {w, h}, *scene_, theme_, 0);
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    double rh = theme_.metrics.rowHeight;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const auto& row = rows_[i];
      double top = static_cast<double>(i) * rh;
      if (!row.span || top > y2 || top + rh < y1) continue;
      TimelineBarValues barValues;
      auto span = shownSpan(row);
      barValues.start = span.start;
      barValues.end = span.end;
      barValues.color = row.color;
      barValues.label = row.name;
      barValues.selected = row.selected;
      barValues.showHandles = !row.group;
      if (barDrag_ && barDrag_->row == i) {
        barValues.lifted = barDrag_->mode == BarDragMode::move;
        barValues.ghostSpan = barDrag_->stored;
        if (barDrag_->mode != BarDragMode::move) {
          barValues.tooltip = TimelineBarGeometry::edgeTooltip(scene_->timeline(), strings_, barDrag_->mode, span);
        }
      }
      cairo_save(cr);
      cairo_translate(cr, 0, top);
      TimelineBarPainter::paint(cr, {w, rh}, *scene_, theme_, barValues);
      cairo_restore(cr);
    }
    return true;
  });
  connectHandler(over_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    Vec2 size{double(over_.get_allocated_width()), double(over_.get_allocated_height())};
    TimelineTrimOverlayPainter::paint(cr->cobj(), size, *scene_, theme_, strings_);
    TimelinePlayheadPainter::paint(cr->cobj(), size, *scene_, theme_, strings_, playhead_);
    return true;
  });

  connectHandler(ruler_.signal_size_allocate(), [this](Gtk::Allocation& a) { scene_->setWidth(a.get_width()); });
  for (auto* area : {&ruler_, &tracks_}) {
    connectHandler(area->signal_scroll_event(), [this](GdkEventScroll* e) { return onScroll(e, true); }, false);
  }
  connectHandler(overview_.signal_scroll_event(), [this](GdkEventScroll* e) { return onScroll(e, false); }, false);
  for (auto* area : {&ruler_, &tracks_}) {
    auto pinch = Gtk::GestureZoom::create(*area);
    pinch->signal_begin().connect([this](GdkEventSequence*) { tracksZoomPan_.onPinchStart(); });
    pinch->signal_scale_changed().connect([this, pinch](double scale) {
      double x = 0, y = 0;
      if (!pinch->get_bounding_box_center(x, y)) x = scene_->width() / 2;
      tracksZoomPan_.onPinchUpdate(x, scale);
    });
    pinches_.push_back(pinch);
  }
  ruler_.signal_button_press_event().connect(sigc::mem_fun(*this, &AnnotationsTimelineView::onRulerPress), false);
  ruler_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &AnnotationsTimelineView::onRulerMotion), false);
  ruler_.signal_button_release_event().connect(sigc::mem_fun(*this, &AnnotationsTimelineView::onRulerRelease), false);
  tracks_.signal_button_press_event().connect(sigc::mem_fun(*this, &AnnotationsTimelineView::onTracksPress), false);
  tracks_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &AnnotationsTimelineView::onTracksMotion), false);
  tracks_.signal_button_release_event().connect(sigc::mem_fun(*this, &AnnotationsTimelineView::onTracksRelease), false);
  overview_.signal_button_press_event().connect(sigc::mem_fun(*this, &AnnotationsTimelineView::onOverviewPress), false);
  connectHandler(overview_.signal_motion_notify_event(),
      [this](GdkEventMotion* e) {
        if (!(e->state & GDK_BUTTON1_MASK)) return false;
        scene_->centreOn(timelineOverviewTimeAt(scene_->timeline(), e->x, overview_.get_allocated_width()));
        return true;
      },
      false);

  // While a name is edited the rows stay where they are.
  connectHandler(rowsScroller_.signal_scroll_event(), [this](GdkEventScroll*) { return renaming_.has_value(); }, false);
  // The strip is a place to click: the view centres where it is pressed.
  connectHandler(overview_.signal_realize(), [this] {
    if (auto window = overview_.get_window()) window->set_cursor(Gdk::Cursor::create(overview_.get_display(), "pointer"));
  });
  // A tap on a row's header selects as a tap on its bar does; the press that ends a long press is not one.
  connectHandler(names_.signal_button_press_event(),
      [this](GdkEventButton* e) {
        if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return false;
        headerTapTaken_ = false;
        if (renaming_ || !names_.get_window()) return false;
        // The press may come through a grip's own window: the row is found from the screen position.
        int ox = 0, oy = 0;
        names_.get_window()->get_origin(ox, oy);
        if (auto* row = names_.get_row_at_y(static_cast<int>(e->y_root - oy))) {
          startLongPress(static_cast<std::size_t>(row->get_index()), e->x_root, e->y_root, true);
        }
        return false;
      },
      false);
  connectHandler(names_.signal_motion_notify_event(),
      [this](GdkEventMotion* e) {
        if (longPress_.connected() && std::hypot(e->x_root - longPressX_, e->y_root - longPressY_) > kLongPressSlop) {
          endLongPress();
        }
        return false;
      },
      false);
  connectHandler(names_.signal_button_release_event(), [this](GdkEventButton*) {
    endLongPress();
    return false;
  }, false);
  connectHandler(names_.signal_row_activated(), [this](Gtk::ListBoxRow* row) {
    if (!row || headerTapTaken_) {
      headerTapTaken_ = false;
      return;
    }
    auto i = static_cast<std::size_t>(row->get_index());
    if (i < rows_.size() && callbacks_.tapped) callbacks_.tapped(rows_[i].id, rows_[i].group);
  });

  sceneListener_ = scene_->addListener([this] {
    overview_.queue_draw();
    ruler_.queue_draw();
    tracks_.queue_draw();
    over_.queue_draw();
  });
  layoutRows();
}

AnnotationsTimelineView::~AnnotationsTimelineView() {
  pendingSubmit_.disconnect();
  longPress_.disconnect();
  writeBack_->dispose();
  if (playheadTick_ && clock_) clock_->removeTick(playheadTick_);
  scene_->removeListener(sceneListener_);
}

void AnnotationsTimelineView::setShowingGroup(bool showing) { summary_->setShowingGroup(showing); }

void AnnotationsTimelineView::setRows(std::vector<TimelineRowItem> rows) {
  // A bar keeps its dragged span until its stored times change.
  for (const auto& row : rows) {
    auto it = liveSpans_.find(row.id);
    if (it == liveSpans_.end()) continue;
    auto old = std::find_if(rows_.begin(), rows_.end(), [&](const TimelineRowItem& r) { return r.id == row.id; });
    if (old == rows_.end() || old->span != row.span) liveSpans_.erase(it);
  }
  bool namesChanged = rows.size() != rows_.size();
  for (std::size_t i = 0; !namesChanged && i < rows.size(); ++i) {
    namesChanged = rows[i].name != rows_[i].name || rows[i].id != rows_[i].id || rows[i].selected != rows_[i].selected;
  }
  rows_ = std::move(rows);
  std::vector<TimelineSpan> classes;
  for (const auto& row : rows_) classes.push_back(classOf(row));
  if (classes != rowClasses_) namesChanged = true;
  if (namesChanged) rebuildNames();
  layoutRows();
  tracks_.queue_draw();
}

TimelineSpan AnnotationsTimelineView::classOf(const TimelineRowItem& row) const {
  if (!row.span) return TimelineSpan::inside;
  return scene_->timeline().classify(row.span->start, row.span->end);
}

void AnnotationsTimelineView::rebuildNames() {
  renameEntry_ = nullptr;
  rowClasses_.clear();
  for (const auto& row : rows_) rowClasses_.push_back(classOf(row));
  const bool pt = strings_.texts && strings_.texts->localeName() == "pt";
  for (auto* child : names_.get_children()) names_.remove(*child);
  const auto& m = theme_.metrics;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const auto& row = rows_[i];
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* gripLabel = Gtk::make_managed<Gtk::Label>();
    // The drag grip, U+E945, at 12 px; rows are reordered from it only, and not while a name is edited.
    setSymbol(*gripLabel, "\xee\xa5\x85", "Symbols Outlined");
    gripLabel->override_color(timelineRgba(theme_.textSecondary));
    auto* grip = Gtk::make_managed<Gtk::EventBox>();
    grip->add(*gripLabel);
    grip->set_size_request(static_cast<int>(0.8 * m.rowHeight), static_cast<int>(m.rowHeight));
    grip->set_name("timeline_row_grip");
    connectHandler(grip->signal_realize(), [grip] {
      if (auto window = grip->get_window()) window->set_cursor(Gdk::Cursor::create(grip->get_display(), "grab"));
    });
    std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry("veltra/timeline-row", Gtk::TARGET_SAME_APP, 0)};
    if (!renaming_) {
      grip->drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE);
      grip->signal_drag_data_get().connect(
          [i](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint, guint) {
            std::string index = std::to_string(i);
            data.set("veltra/timeline-row", 8, reinterpret_cast<const guint8*>(index.data()),
                     static_cast<int>(index.size()));
          });
    }
    box->pack_start(*grip, false, false);
    const TimelineSpan place = rowClasses_[i];
    const bool outside = place == TimelineSpan::outside;
    // The type chip: a group's icon (hollow outside the cut), or an annotation's small chip (dashed outside it).
    Gtk::Widget* chip = nullptr;
    if (row.group) {
      auto* icon = Gtk::make_managed<Gtk::Label>();
      setSymbol(*icon, "\xee\x8b\x87", outside ? "Symbols Outlined" : "Symbols Filled");  // U+E2C7
      icon->override_color(timelineRgba(row.color));
      chip = icon;
    } else {
      auto* area = Gtk::make_managed<Gtk::DrawingArea>();
      area->set_size_request(8, 8);
      area->set_valign(Gtk::ALIGN_CENTER);
      const Argb colour = row.color;
      area->signal_draw().connect([colour, outside](const Cairo::RefPtr<Cairo::Context>& cr) {
        TimelineTypeChipPainter::paint(cr->cobj(), {8, 8}, colour, outside);
        return true;
      });
      chip = area;
    }
    chip->set_name(outside ? "timeline_row_chip_outside" : "timeline_row_chip");
    chip->set_margin_end(2);  // 6 px with the row's spacing
    box->pack_start(*chip, false, false);
    // The name in the timeline's own font, at the bars' label size; bold when selected.
    PangoAttrList* nameStyle = pango_attr_list_new();
    pango_attr_list_insert(nameStyle, pango_attr_weight_new(row.selected ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_MEDIUM));
    pango_attr_list_insert(nameStyle,
                           pango_attr_size_new_absolute(static_cast<int>(m.barLabelFontSize * PANGO_SCALE)));
    if (theme_.fontFamily) pango_attr_list_insert(nameStyle, pango_attr_family_new(theme_.fontFamily->c_str()));
    if (renaming_ && keyOf(row) == *renaming_) {
      auto* entry = Gtk::make_managed<Gtk::Entry>();
      gtk_entry_set_attributes(entry->gobj(), nameStyle);
      // No border, no inset, no fill of its own: the row keeps its height while the name is edited.
      entry->get_style_context()->add_provider(fixedRowStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      entry->override_color(timelineRgba(outside ? theme_.textSecondary : theme_.textPrimary));
      entry->set_max_length(kMaxNameLength);
      entry->set_text(row.name);
      entry->set_has_frame(false);
      entry->set_width_chars(1);
      connectHandler(entry->signal_activate(), [this] { submitRename(); });
      connectHandler(entry->signal_focus_out_event(), [this](GdkEventFocus*) {
        // Clicking elsewhere commits the rename.
        pendingSubmit_.disconnect();
        pendingSubmit_ = Glib::signal_idle().connect([this] {
          submitRename();
          return false;
        });
        return false;
      });
      renameEntry_ = entry;
      box->pack_start(*entry, true, true);
    } else {
      auto* name = Gtk::make_managed<Gtk::Label>(row.name);
      name->set_name("timeline_row_name");
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      name->set_xalign(0);
      name->override_color(timelineRgba(outside ? theme_.textSecondary : theme_.textPrimary));
      gtk_label_set_attributes(name->gobj(), nameStyle);
      box->pack_start(*name, true, true);
    }
    pango_attr_list_unref(nameStyle);
    // Where the row lies against the cut: nothing inside it, a mark and its reason partly or wholly outside.
    if (place != TimelineSpan::inside) {
      auto* mark = Gtk::make_managed<Gtk::Label>();
      setSymbol(*mark, place == TimelineSpan::partial ? "\xee\xac\xb7" : "\xee\xa3\xb5", "Symbols Outlined");  // EB37, E8F5
      mark->override_color(timelineRgba(theme_.textSecondary));
      mark->set_name(place == TimelineSpan::partial ? "timeline_row_partly_outside" : "timeline_row_outside");
      mark->set_tooltip_text(place == TimelineSpan::partial
                                 ? (pt ? "Parcialmente fora do corte" : "Partly outside the cut")
                                 : (pt ? "Fora do corte: n\u00e3o reproduz nem exporta"
                                       : "Outside the cut: doesn't play or export"));
      box->pack_end(*mark, false, false);
    }
    auto* item = Gtk::make_managed<Gtk::ListBoxRow>();
    item->add(*box);
    item->drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE);
    item->signal_drag_data_received().connect(
        [this, i](const Glib::RefPtr<Gdk::DragContext>& context, int, int y, const Gtk::SelectionData& data, guint,
                  guint time) {
          std::string text = data.get_data_as_string();
          context->drag_finish(true, false, time);
          if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return;
          // Dropped on the lower half of a row: after it.
          auto to = static_cast<std::int64_t>(i) + (y > theme_.metrics.rowHeight / 2 ? 1 : 0);
          auto from = static_cast<std::int64_t>(std::stoll(text));
          // After the drop is done with the row, which the answer may rebuild.
          std::weak_ptr<bool> alive = alive_;
          onIdleOnce([this, alive, from, to] {
            if (alive.lock()) dropRow(from, to);
          });
        });
    item->set_size_request(static_cast<int>(m.headerWidth), static_cast<int>(m.rowHeight));
    // Exactly one row high, in line with its track.
    item->get_style_context()->add_provider(fixedRowStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    box->set_margin_end(4);
    // A selected row's header takes a faint wash of the selection colour over its stripe.
    Argb stripe = i % 2 ? theme_.rowAlternateBackground : theme_.rowBackground;
    item->override_background_color(
        timelineRgba(row.selected ? laidOver(platform::scene::withAlpha(theme_.selectionOutline, 0.06), stripe)
                                  : stripe));
    names_.append(*item);
  }
  names_.show_all();
}

void AnnotationsTimelineView::startRename(TimelineItemKey item) {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const TimelineRowItem& r) { return keyOf(r) == item; });
  if (it == rows_.end()) return;
  renaming_ = item;
  rebuildNames();
  if (renameEntry_) {
    renameEntry_->grab_focus();
    renameEntry_->select_region(0, -1);
  }
}

void AnnotationsTimelineView::submitRename() {
  pendingSubmit_.disconnect();
  if (!renaming_ || !renameEntry_) return;
  std::string text = renameEntry_->get_text();
  const TimelineItemKey item = *renaming_;
  renaming_.reset();
  renameEntry_ = nullptr;
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const TimelineRowItem& r) { return keyOf(r) == item; });
  if (it != rows_.end() && !text.empty() && text != it->name) {
    if (callbacks_.renamed) callbacks_.renamed(item.id, text);
  } else if (callbacks_.renameStopped) {
    callbacks_.renameStopped();
  }
  rebuildNames();
}

void AnnotationsTimelineView::layoutRows() {
  const auto& m = theme_.metrics;
  tracks_.set_size_request(-1, static_cast<int>(std::ceil(m.rowHeight * static_cast<double>(rows_.size()))));
  rowsScroller_.set_size_request(-1, static_cast<int>(std::round(m.rowHeight * visibleRows_)));
}

void AnnotationsTimelineView::dropRow(std::int64_t oldIndex, std::int64_t newIndex) {
  std::vector<TimelineItemKey> keys;
  for (const auto& r : rows_) keys.push_back(keyOf(r));
  auto items = visibleItems_.empty() ? keys : visibleItems_;
  auto index = timelineReorderIndex(keys, items, oldIndex, newIndex);
  if (!index || !callbacks_.reordered) return;
  const auto& moved = rows_[static_cast<std::size_t>(oldIndex)];
  callbacks_.reordered(moved.id, moved.group, *index);
}

void AnnotationsTimelineView::dropPreviews() {
  liveSpans_.clear();
  if (!trimDragging_) scene_->resetTrim();
  if (!pauseDrag_ && scene_->pausePreview()) scene_->clearPausePreview();
  tracks_.queue_draw();
}

void AnnotationsTimelineView::setVisibleRows(double rows) {
  if (!std::isfinite(rows) || rows < 1) rows = 1;
  visibleRows_ = rows;
  layoutRows();
}

void AnnotationsTimelineView::setPlayhead(std::chrono::microseconds position, bool playing) {
  if (!clock_) clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(over_.gobj()));
  playheadMotion_.onValue(position, playing, clock_->nowUs());
  if (playing && !playheadTick_) {
    std::weak_ptr<bool> alive = alive_;
    playheadTick_ = clock_->addTick([this, alive](std::int64_t nowUs) {
      if (alive.expired()) return false;
      if (!playheadMotion_.playing()) {
        playheadTick_ = 0;
        return false;
      }
      showPlayhead(playheadMotion_.at(nowUs));
      return true;
    });
  }
  showPlayhead(position);
}

void AnnotationsTimelineView::showPlayhead(std::chrono::microseconds position) {
  playhead_ = position;
  over_.queue_draw();
  // The ruler's labels keep clear of the flag: written again when the flag stands elsewhere.
  if (shownPlayheadFlag() != rulerPlayheadFlag_) ruler_.queue_draw();
}

std::optional<Rect> AnnotationsTimelineView::shownPlayheadFlag() const {
  const double x = scene_->xOf(std::chrono::duration<double>(playhead_).count());
  // As the playhead painter decides: nothing is drawn that far off the track area.
  if (!(x >= -100 && x <= over_.get_allocated_width() + 100)) return std::nullopt;
  return TimelinePlayheadPainter::flagRect(*scene_, theme_, strings_, playhead_);
}

void AnnotationsTimelineView::setZoomConfigured(double zoom) { writeBack_->onZoomConfigured(zoom); }

void AnnotationsTimelineView::setSelectedPauseIds(std::unordered_set<platform::tsid::Tsid> ids) {
  selectedPauses_ = std::move(ids);
  ruler_.queue_draw();
}

bool AnnotationsTimelineView::onScroll(GdkEventScroll* event, bool anchorAtPointer) {
  auto& zp = anchorAtPointer ? tracksZoomPan_ : overviewZoomPan_;
  // Unclaimed vertical wheels reach the rows' scrolled window.
  return zp.onScroll(event->x, scrollOf(event));
}

bool AnnotationsTimelineView::onRulerPress(GdkEventButton* event) {
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  rulerPressed_ = true;
  rulerMoved_ = false;
  TimelineRulerGeometry g(*scene_, theme_, strings_);
  if (auto edge = g.trimEdgeAt({event->x, event->y})) {
    trimDragging_ = true;
    const auto& t = scene_->timeline();
    double edgeTime = *edge == TrimEdge::trimIn ? t.anchorTimeOf(t.inPoint()) : t.anchorOut();
    trimGrabOffset_ = scene_->timeAtX(event->x) - edgeTime;
    scene_->startTrimDrag(*edge);
    return true;
  }
  if (auto hit = g.pauseAt({event->x, event->y})) {
    pauseDrag_ = PauseDrag{hit->pause, scene_->timeAtX(event->x), hit->atEnd};
  }
  return true;
}

void AnnotationsTimelineView::hoverRuler(double x, double y) {
  RulerCursor cursor = rulerCursorAt(TimelineRulerGeometry(*scene_, theme_, strings_), {x, y});
  if (cursor == rulerCursor_) return;
  rulerCursor_ = cursor;
  auto window = ruler_.get_window();
  if (!window) return;
  switch (cursor) {
    case RulerCursor::columnResize: window->set_cursor(Gdk::Cursor::create(ruler_.get_display(), "col-resize")); break;
    case RulerCursor::click: window->set_cursor(Gdk::Cursor::create(ruler_.get_display(), "pointer")); break;
    case RulerCursor::basic: window->set_cursor(); break;
  }
}

bool AnnotationsTimelineView::onRulerMotion(GdkEventMotion* event) {
  if (!rulerPressed_) {
    hoverRuler(event->x, event->y);
    return false;
  }
  rulerMoved_ = true;
  if (trimDragging_ && scene_->trimDrag()) {
    updateTrimAt(event->x);
  } else if (pauseDrag_) {
    auto step = pauseDragStep(*scene_, *pauseDrag_, scene_->timeAtX(event->x) - pauseDrag_->grabTime);
    scene_->previewPause(step.preview, step.othersRemap);
    scene_->setReadout(step.readout);
  } else if (callbacks_.scrub) {
    callbacks_.scrub(scene_->timeAtX(event->x));
  } else if (callbacks_.seek) {
    callbacks_.seek(scene_->timeAtX(event->x));
  }
  return true;
}

void AnnotationsTimelineView::updateTrimAt(double x) {
  TrimEdge edge = scene_->trimDrag()->edge;
  double video = scene_->timeline().videoTimeAt(scene_->timeAtX(x) - trimGrabOffset_);
  scene_->updateTrim(edge, frameRate_, video);
  // The moved edge stays in view.
  const auto& trimmed = scene_->timeline();
  scene_->reveal(edge == TrimEdge::trimIn ? trimmed.anchorTimeOf(trimmed.inPoint()) : trimmed.anchorOut());
  if (!edgeFrames_) {
    edgeFrames_ = std::make_unique<TrimFrameThrottle>([this] {
      if (!scene_->trimDrag() || !callbacks_.edgeFrame) return;
      const auto& t = scene_->timeline();
      // The last frame inside the cut for the out edge; one frame is 1/25 s until the rate is known.
      double frame = frameRate_ && *frameRate_ > 0 ? 1 / *frameRate_ : 1.0 / 25;
      double v = scene_->trimDrag()->edge == TrimEdge::trimIn ? t.inPoint() : t.outPoint() - frame;
      callbacks_.edgeFrame(v, t.anchorTimeOf(v));
    });
  }
  edgeFrames_->request();
}

bool AnnotationsTimelineView::onRulerRelease(GdkEventButton* event) {
  if (event->button != 1 || !rulerPressed_) return false;
  rulerPressed_ = false;
  if (trimDragging_ && scene_->trimDrag()) {
    updateTrimAt(event->x);
    TrimEdge edge = scene_->trimDrag()->edge;
    trimDragging_ = false;
    if (edgeFrames_) edgeFrames_->cancel();
    scene_->endTrimDrag();
    // Released where it started: nothing to store.
    if (!scene_->isTrimmed()) {
      scene_->resetTrim();
      if (callbacks_.trimUnchanged) callbacks_.trimUnchanged();
      return true;
    }
    const auto& t = scene_->timeline();
    double point = edge == TrimEdge::trimIn ? t.inPoint() : t.outPoint();
    if (callbacks_.trimmed) callbacks_.trimmed(edge, point);
    return true;
  }
  trimDragging_ = false;
  auto drag = pauseDrag_;
  pauseDrag_.reset();
  if (!rulerMoved_) {
    if (drag && drag->pause->id()) {
      if (callbacks_.pauseTapped) callbacks_.pauseTapped(*drag->pause->id());
    } else if (!drag && callbacks_.seek) {
      callbacks_.seek(scene_->timeAtX(event->x));
    }
    return true;
  }
  if (drag) {
    scene_->setReadout(std::nullopt);
    const auto& preview = scene_->pausePreview();
    if (preview && drag->pause->id() && pauseDragChangesTimes(scene_->stored(), *drag->pause, *preview)) {
      // The preview stays until the editor's new cut comes back (or it refuses).
      if (callbacks_.pauseEdited) {
        callbacks_.pauseEdited(*drag->pause->id(), TimelineBarGeometry::millisecondsOf(preview->start()),
                               TimelineBarGeometry::millisecondsOf(preview->end()));
      }
    } else {
      scene_->clearPausePreview();
    }
  }
  return true;
}

std::optional<std::size_t> AnnotationsTimelineView::rowAt(double y) const {
  if (y < 0) return std::nullopt;
  auto i = static_cast<std::size_t>(y / theme_.metrics.rowHeight);
  if (i >= rows_.size()) return std::nullopt;
  return i;
}

TimelineSpanValue AnnotationsTimelineView::shownSpan(const TimelineRowItem& row) const {
  if (barDrag_ && barDrag_->live && rows_[barDrag_->row].id == row.id) return *barDrag_->live;
  if (auto it = liveSpans_.find(row.id); it != liveSpans_.end()) return it->second;
  return row.span.value_or(TimelineSpanValue{0, 0});
}

std::optional<TimelineSpanValue> AnnotationsTimelineView::shownSpanOf(std::int64_t id) const {
  auto it = std::find_if(rows_.begin(), rows_.end(), [&](const TimelineRowItem& r) { return r.id == id; });
  if (it == rows_.end() || !it->span) return std::nullopt;
  return shownSpan(*it);
}

std::optional<BarDragMode> AnnotationsTimelineView::trackHitAt(std::size_t i, double x) const {
  if (i >= rows_.size()) return std::nullopt;
  const auto& row = rows_[i];
  // A group's whole track answers taps and long presses, with a bar or without one; it is never dragged.
  if (row.group) return BarDragMode::move;
  if (!row.span) return std::nullopt;
  auto span = shownSpan(row);
  return TimelineBarGeometry::hitMode(x, scene_->xOf(span.start), scene_->xOf(span.end), row.selected, theme_.metrics);
}

void AnnotationsTimelineView::startLongPress(std::size_t row, double x, double y, bool header) {
  endLongPress();
  longPressX_ = x;
  longPressY_ = y;
  int ms = 500;
  if (auto settings = Gtk::Settings::get_default()) {
    int configured = settings->property_gtk_long_press_time().get_value();
    if (configured > 0) ms = configured;
  }
  std::weak_ptr<bool> alive = alive_;
  longPress_ = Glib::signal_timeout().connect(
      [this, alive, row, header] {
        if (!alive.lock()) return false;
        longPress_.disconnect();
        if (row >= rows_.size()) return false;
        // Held: neither the release (a tap) nor a move (a drag) follows from this press.
        if (header) {
          headerTapTaken_ = true;
        } else {
          barDrag_.reset();
          scene_->setReadout(std::nullopt);
          tracks_.queue_draw();
        }
        if (callbacks_.longPressed) callbacks_.longPressed(rows_[row].id, rows_[row].group);
        return false;
      },
      ms);
}

void AnnotationsTimelineView::endLongPress() { longPress_.disconnect(); }

bool AnnotationsTimelineView::onTracksPress(GdkEventButton* event) {
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  // Taking the focus ends a rename in progress.
  tracks_.grab_focus();
  auto i = rowAt(event->y);
  if (!i) return false;
  auto mode = trackHitAt(*i, event->x);
  if (!mode) return false;
  const auto& row = rows_[*i];
  barDrag_ = BarDrag{*i, *mode, scene_->timeAtX(event->x), shownSpan(row), std::nullopt};
  startLongPress(*i, event->x_root, event->y_root, false);
  return true;
}

void AnnotationsTimelineView::hoverTracks(double x, double y) {
  RulerCursor cursor = RulerCursor::basic;
  if (auto i = rowAt(y)) {
    const auto& row = rows_[*i];
    if (row.group) {
      if (row.span) cursor = RulerCursor::click;
    } else if (auto mode = trackHitAt(*i, x)) {
      cursor = *mode == BarDragMode::move ? RulerCursor::click : RulerCursor::columnResize;
    }
  }
  if (cursor == tracksCursor_) return;
  tracksCursor_ = cursor;
  auto window = tracks_.get_window();
  if (!window) return;
  switch (cursor) {
    case RulerCursor::columnResize: window->set_cursor(Gdk::Cursor::create(tracks_.get_display(), "col-resize")); break;
    case RulerCursor::click: window->set_cursor(Gdk::Cursor::create(tracks_.get_display(), "pointer")); break;
    case RulerCursor::basic: window->set_cursor(); break;
  }
}

bool AnnotationsTimelineView::onTracksMotion(GdkEventMotion* event) {
  if (!barDrag_) {
    hoverTracks(event->x, event->y);
    return false;
  }
  const auto& row = rows_[barDrag_->row];
  if (row.group) {
    // A group's track is only tapped or held: moving away ends the hold.
    if (std::hypot(event->x_root - longPressX_, event->y_root - longPressY_) > kLongPressSlop) {
      endLongPress();
      barDrag_->wandered = true;
    }
    return true;
  }
  // A bar that moves is dragged, not held.
  endLongPress();
  double delta = scene_->timeAtX(event->x) - barDrag_->grabTime;
  auto span = TimelineBarGeometry::dragged(barDrag_->mode, barDrag_->stored, delta);
  barDrag_->live = span;
  if (barDrag_->mode == BarDragMode::move) {
    scene_->setReadout(TimelineBarGeometry::moveReadout(scene_->timeline(), strings_, barDrag_->stored, span));
  }
  if (callbacks_.barPreview) {
    callbacks_.barPreview(row.id, TimelineBarGeometry::millisecondsOf(span.start),
                          TimelineBarGeometry::millisecondsOf(span.end));
  }
  tracks_.queue_draw();
  return true;
}

bool AnnotationsTimelineView::onTracksRelease(GdkEventButton* event) {
  endLongPress();
  if (!barDrag_) return false;
  auto drag = *barDrag_;
  barDrag_.reset();
  scene_->setReadout(std::nullopt);
  const auto& row = rows_[drag.row];
  if (!drag.live) {
    // A press and release without a move is a tap.
    if (!drag.wandered && callbacks_.tapped) callbacks_.tapped(row.id, row.group);
    tracks_.queue_draw();
    return true;
  }
  (void)event;
  if (!row.group) {
    liveSpans_[row.id] = *drag.live;
    if (callbacks_.barUpdated) {
      callbacks_.barUpdated(row.id, TimelineBarGeometry::millisecondsOf(drag.live->start),
                            TimelineBarGeometry::millisecondsOf(drag.live->end));
    }
  }
  tracks_.queue_draw();
  return true;
}

bool AnnotationsTimelineView::onOverviewPress(GdkEventButton* event) {
  if (event->button != 1) return false;
  scene_->centreOn(timelineOverviewTimeAt(scene_->timeline(), event->x, overview_.get_allocated_width()));
  return true;
}

}  // namespace veltra::match_analysis::annotate
