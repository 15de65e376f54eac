#include "veltra/core/shared/widgets/selectable_lists.h"

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/separator.h>
#include <gtkmm/settings.h>
#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>

#include <cmath>

#include "veltra/core/shared/theme/dimensions.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;

using widget_parts::addClass;
using widget_parts::styledLabel;

void SelectableListState::reload(const std::vector<bool>& rowsSelected, bool showSelectAll, SelectionMode mode) {
  mode_ = mode;
  showCheckbox_ = showSelectAll && mode == SelectionMode::multiple;
  flags_.assign(rowsSelected.size() + 1, false);
  bool all = true;
  for (std::size_t i = 0; i < rowsSelected.size(); ++i) {
    flags_[i + 1] = rowsSelected[i];
    all = all && rowsSelected[i];
  }
  if (all) flags_[0] = true;
}

void SelectableListState::onCheckboxChanged(int entry, std::optional<bool> value, const Report& report) {
  const bool v = value.value_or(false);
  const int n = static_cast<int>(rowCount());
  if (entry < 0 || entry > n) return;
  if (entry == 0) {
    flags_[0] = v;
    for (int k = 1; k <= n; ++k) {
      flags_[static_cast<std::size_t>(k)] = v;
      report(k - 1, v);
    }
    return;
  }
  if (v) clearOtherSelectionsInSingleMode(entry, report);
  flags_[static_cast<std::size_t>(entry)] = v;
  report(entry - 1, v);
}

void SelectableListState::onRowTap(int entry, const Report& report) {
  if (entry <= 0 || entry > static_cast<int>(rowCount())) return;
  clearOtherSelectionsInSingleMode(entry, report);
  auto i = static_cast<std::size_t>(entry);
  flags_[i] = !flags_[i];
  report(entry - 1, flags_[i]);
}

void SelectableListState::clearOtherSelectionsInSingleMode(int entry, const Report& report) {
  if (!isSingleSelection()) return;
  for (int j = 1; j <= static_cast<int>(rowCount()); ++j) {
    auto k = static_cast<std::size_t>(j);
    if (j == entry || !flags_[k]) continue;
    report(j - 1, false);
    flags_[k] = false;
  }
}

SelectableListView::SelectableListView(SelectableListState::Report onSelectionChanged)
    : onSelectionChanged_(std::move(onSelectionChanged)) {
  addClass(*this, "selectable-list");
  set_selection_mode(Gtk::SELECTION_NONE);
  set_activate_on_single_click(true);
  // The only divider is the one below the head row.
  set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow*) {
    if (row->get_index() == 1) {
      if (!row->get_header()) row->set_header(*Gtk::manage(new Gtk::Separator()));
    } else if (row->get_header()) {
      row->unset_header();
    }
  });
  connectHandler(signal_row_activated(), [this](Gtk::ListBoxRow* row) {
    int entry = row->get_index();
    dispatch([this, entry] { state_.onRowTap(entry, onSelectionChanged_); });
  });
}

void SelectableListView::dispatch(const std::function<void()>& event) {
  dispatching_ = true;
  event();
  dispatching_ = false;
  refresh();
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& work : pending) work();
}

void SelectableListView::reload(Rows r) {
  if (dispatching_) {
    auto shared = std::make_shared<Rows>(std::move(r));
    afterDispatch([this, shared] { reload(std::move(*shared)); });
    return;
  }
  for (Gtk::Widget* child : get_children()) remove(*child);
  rows_.clear();
  checks_.clear();
  state_.reload(r.selected, r.showSelectAll, r.selectionMode);
  const double scale = widget_parts::textScale(*this);

  auto makeRow = [&](Gtk::Widget& leading, Gtk::Widget& body, Gtk::Widget& trailing, bool activatable) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, static_cast<int>(gap.m)));
    line->set_margin_start(static_cast<int>(padding.m));
    line->set_margin_end(static_cast<int>(padding.m));
    line->set_margin_top(static_cast<int>(padding.xs));
    line->set_margin_bottom(static_cast<int>(padding.xs));
    leading.set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(leading, false, false);
    line->pack_start(body, true, true);
    line->pack_start(trailing, false, false);
    auto* row = Gtk::manage(new Gtk::ListBoxRow());
    row->set_activatable(activatable);
    row->set_selectable(false);
    row->add(*line);
    append(*row);
    rows_.push_back(row);
  };
  auto columns = [&](const std::vector<std::string>& texts, double width, const char* style) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    for (std::size_t i = 1; i < texts.size(); ++i) {
      auto* label = styledLabel(texts[i], style);
      label->set_size_request(static_cast<int>(std::lround(width * scale)), -1);
      label->set_ellipsize(Pango::ELLIPSIZE_END);
      label->set_margin_start(static_cast<int>(gap.xs));
      box->pack_start(*label, false, false);
    }
    return box;
  };
  auto checkFor = [&](int entry) {
    auto* check = Gtk::manage(new Gtk::CheckButton());
    check->set_name(entry == 0 ? "selectable_list_select_all" : "selectable_list_check_" + std::to_string(entry - 1));
    connectHandler(check->signal_toggled(), [this, check, entry] {
      if (syncing_) return;
      bool value = check->get_active();
      dispatch([this, entry, value] { state_.onCheckboxChanged(entry, value, onSelectionChanged_); });
    });
    checks_.push_back(check);
    return check;
  };

  // Head row.
  Gtk::Widget* headLeading;
  if (state_.showHeadCheckbox()) {
    headLeading = checkFor(0);
  } else {
    headLeading = Gtk::manage(new Gtk::Box());
    checks_.push_back(nullptr);
  }
  auto* headTitle = styledLabel(r.headers.empty() ? std::string() : r.headers.front(), "title-medium");
  headTitle->set_hexpand(true);
  makeRow(*headLeading, *headTitle, *columns(r.headers, kHeadColumnWidth, "title-medium"), false);

  for (std::size_t i = 0; i < r.rows.size(); ++i) {
    const auto& texts = r.rows[i];
    auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, static_cast<int>(gap.xs)));
    body->set_margin_top(static_cast<int>(padding.xxs));
    body->set_margin_bottom(static_cast<int>(padding.xxs));
    if (i < r.leadings.size() && r.leadings[i]) {
      r.leadings[i]->set_valign(Gtk::ALIGN_CENTER);
      body->pack_start(*r.leadings[i], false, false);
      r.leadings[i] = nullptr;
    }
    auto* main = styledLabel(texts.empty() ? std::string() : texts.front(), "body-large");
    main->set_ellipsize(Pango::ELLIPSIZE_END);
    main->set_hexpand(true);
    body->pack_start(*main, true, true);
    makeRow(*checkFor(static_cast<int>(i) + 1), *body, *columns(texts, kRowColumnWidth, "body-large"), true);
  }
  // Leading views of rows that are not there.
  for (Gtk::Widget* extra : r.leadings) delete extra;
  refresh();
  show_all();
}

void SelectableListView::refresh() {
  syncing_ = true;
  const auto& flags = state_.selectedFlags();
  for (std::size_t i = 0; i < checks_.size() && i < flags.size(); ++i) {
    if (checks_[i] && checks_[i]->get_active() != flags[i]) checks_[i]->set_active(flags[i]);
  }
  syncing_ = false;
}

Gtk::CheckButton* SelectableListView::checkbox(int entry) const {
  return entry >= 0 && entry < static_cast<int>(checks_.size()) ? checks_[static_cast<std::size_t>(entry)] : nullptr;
}

Gtk::ListBoxRow* SelectableListView::entryRow(int entry) const {
  return entry >= 0 && entry < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(entry)] : nullptr;
}

ReorderableListView::ReorderableListView(Gtk::Orientation scrollDirection, int padding, DropHandler onDrop)
    : direction_(scrollDirection), onDrop_(std::move(onDrop)) {
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  addClass(*this, "reorderable-list");
  addClass(*this, scrollDirection == Gtk::ORIENTATION_VERTICAL ? "reorder-vertical" : "reorder-horizontal");
  box_ = Gtk::manage(new Gtk::Box(scrollDirection, 0));
  box_->set_border_width(static_cast<guint>(std::max(0, padding)));
  // Shrink-wrapped: as large as its entries along the scroll direction.
  if (scrollDirection == Gtk::ORIENTATION_VERTICAL) {
    box_->set_valign(Gtk::ALIGN_START);
  } else {
    box_->set_halign(Gtk::ALIGN_START);
  }
  add(*box_);
  // The entries start drags themselves: the whole entry is the handle. Captured before the entries' own
  // buttons, claimed only once the pointer has moved past the drag threshold, so clicks still reach them.
  gesture_ = Gtk::GestureDrag::create(*this);
  gesture_->set_button(GDK_BUTTON_PRIMARY);
  gesture_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  connectHandler(gesture_->signal_drag_begin(), [this](double x, double y) { onDragBegin(x, y); });
  connectHandler(gesture_->signal_drag_update(), [this](double dx, double dy) { onDragUpdate(dx, dy); });
  connectHandler(gesture_->signal_drag_end(), [this](double dx, double dy) { onDragEnd(dx, dy); });
}

ReorderableListView::~ReorderableListView() = default;

void ReorderableListView::rebuild(int count, const EntryBuilder& builder) {
  for (Gtk::Widget* child : box_->get_children()) box_->remove(*child);
  entries_.clear();
  marked_ = -1;
  for (int i = 0; i < count; ++i) {
    auto* holder = Gtk::manage(new Gtk::Box(direction_, 0));
    addClass(*holder, "reorder-entry");
    if (Gtk::Widget* view = builder(i)) holder->pack_start(*view, true, true);
    box_->pack_start(*holder, false, false);
    entries_.push_back(holder);
  }
  show_all();
}

Gtk::Widget* ReorderableListView::entry(int index) const {
  return index >= 0 && index < count() ? entries_[static_cast<std::size_t>(index)] : nullptr;
}

int ReorderableListView::entryAt(double x, double y) const {
  for (int i = 0; i < count(); ++i) {
    Gtk::Widget* e = entries_[static_cast<std::size_t>(i)];
    int ex = 0, ey = 0;
    if (!e->translate_coordinates(const_cast<ReorderableListView&>(*this), 0, 0, ex, ey)) continue;
    if (x >= ex && x < ex + e->get_allocated_width() && y >= ey && y < ey + e->get_allocated_height()) return i;
  }
  return -1;
}

int ReorderableListView::insertionAt(double x, double y) const {
  std::vector<std::pair<double, double>> spans;
  for (Gtk::Widget* e : entries_) {
    int ex = 0, ey = 0;
    e->translate_coordinates(const_cast<ReorderableListView&>(*this), 0, 0, ex, ey);
    if (direction_ == Gtk::ORIENTATION_VERTICAL) {
      spans.emplace_back(ey, e->get_allocated_height());
    } else {
      spans.emplace_back(ex, e->get_allocated_width());
    }
  }
  return platform::ui::insertionIndex(spans, direction_ == Gtk::ORIENTATION_VERTICAL ? y : x);
}

void ReorderableListView::markDrop(int insertion) {
  if (insertion == marked_) return;
  for (Gtk::Widget* e : entries_) {
    e->get_style_context()->remove_class("drop-before");
    e->get_style_context()->remove_class("drop-after");
  }
  marked_ = insertion;
  if (insertion < 0 || entries_.empty()) return;
  if (insertion < count()) {
    addClass(*entries_[static_cast<std::size_t>(insertion)], "drop-before");
  } else {
    addClass(*entries_.back(), "drop-after");
  }
}

void ReorderableListView::onDragBegin(double x, double y) {
  startX_ = x;
  startY_ = y;
  pressed_ = entryAt(x, y);
  dragged_ = -1;
  if (pressed_ < 0) return;
  Gtk::Widget* e = entries_[static_cast<std::size_t>(pressed_)];
  int ex = 0, ey = 0;
  e->translate_coordinates(*this, 0, 0, ex, ey);
  grabX_ = x - ex;
  grabY_ = y - ey;
  // A press outside the entry's handle leaves the gesture to the entry's own widgets.
  if (dragStart_ && !dragStart_(pressed_, *e, grabX_, grabY_)) {
    pressed_ = -1;
    gesture_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
  }
}

void ReorderableListView::takeDragImage(int index) {
  Gtk::Widget* e = entries_[static_cast<std::size_t>(index)];
  const int w = std::max(1, e->get_allocated_width());
  const int h = std::max(1, e->get_allocated_height());
  dragImage_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(dragImage_);
  gtk_widget_draw(e->gobj(), cr->cobj());
  dragImage_->flush();
}

void ReorderableListView::dropDragImage() {
  if (!dragImage_) return;
  dragImage_.clear();
  queue_draw();
}

bool ReorderableListView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool handled = Gtk::EventBox::on_draw(cr);
  if (dragImage_) {
    cr->save();
    cr->set_source(dragImage_, imageX_, imageY_);
    cr->paint_with_alpha(0.85);
    cr->restore();
  }
  return handled;
}

void ReorderableListView::onDragUpdate(double dx, double dy) {
  if (pressed_ < 0) return;
  if (dragged_ < 0) {
    int threshold = 8;
    if (auto settings = get_settings()) threshold = settings->property_gtk_dnd_drag_threshold().get_value();
    if (std::hypot(dx, dy) < threshold) return;
    dragged_ = pressed_;
    gesture_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    // Taken before the entry is marked, so the picture shows it as it looked.
    takeDragImage(dragged_);
    addClass(*entries_[static_cast<std::size_t>(dragged_)], "dragging");
  }
  imageX_ = startX_ + dx - grabX_;
  imageY_ = startY_ + dy - grabY_;
  queue_draw();
  markDrop(insertionAt(startX_ + dx, startY_ + dy));
}

void ReorderableListView::onDragEnd(double dx, double dy) {
  int from = dragged_;
  pressed_ = -1;
  dragged_ = -1;
  dropDragImage();
  if (from < 0) return;
  int to = insertionAt(startX_ + dx, startY_ + dy);
  markDrop(-1);
  if (from < count()) entries_[static_cast<std::size_t>(from)]->get_style_context()->remove_class("dragging");
  // The release that ends the drag is still on its way down to the entry under the pointer, and the drop may
  // rebuild the entries: it runs once that event is delivered, before the next frame.
  Glib::signal_idle().connect_once(sigc::track_obj([this, from, to] { onDrop_(from, to); }, *this),
                                   Glib::PRIORITY_HIGH_IDLE);
}

}  // namespace veltra::core
