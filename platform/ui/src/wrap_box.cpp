#include "veltra/platform/ui/wrap_box.h"

#include <algorithm>

namespace veltra::platform::ui {

std::vector<WrapPlace> wrapLayout(const std::vector<WrapItem>& items, int lineWidth, int spacing, int runSpacing) {
  std::vector<WrapPlace> out;
  out.reserve(items.size());
  const int width = std::max(lineWidth, 0);
  std::size_t lineStart = 0;
  int x = 0, y = 0, lineHeight = 0;
  // Centres the finished line's items on its height.
  auto closeLine = [&](std::size_t end) {
    for (std::size_t i = lineStart; i < end; ++i) out[i].y = y + (lineHeight - out[i].height) / 2;
  };
  for (const auto& item : items) {
    const int w = std::min(item.width, width);
    if (out.size() > lineStart && x + spacing + w > width) {
      closeLine(out.size());
      y += lineHeight + runSpacing;
      lineStart = out.size();
      x = 0;
      lineHeight = 0;
    }
    if (out.size() > lineStart) x += spacing;
    out.push_back(WrapPlace{x, y, w, item.height});
    x += w;
    lineHeight = std::max(lineHeight, item.height);
  }
  closeLine(out.size());
  return out;
}

int wrapHeight(const std::vector<WrapItem>& items, int lineWidth, int spacing, int runSpacing) {
  int bottom = 0;
  for (const auto& place : wrapLayout(items, lineWidth, spacing, runSpacing)) bottom = std::max(bottom, place.y + place.height);
  return bottom;
}

WrapBox::WrapBox(int spacing, int runSpacing) : spacing_(spacing), runSpacing_(runSpacing) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

WrapBox::~WrapBox() {
  // Each child leaves its parent before the parent goes (a managed one goes with it).
  const auto copy = children_;
  children_.clear();
  for (auto* child : copy) child->unparent();
}

void WrapBox::setNaturalWidthLimit(int width) {
  naturalWidthLimit_ = width;
  queue_resize();
}

void WrapBox::on_add(Gtk::Widget* child) {
  if (!child) return;
  children_.push_back(child);
  child->set_parent(*this);
}

void WrapBox::on_remove(Gtk::Widget* child) {
  auto found = std::find(children_.begin(), children_.end(), child);
  if (found == children_.end()) return;
  const bool wasVisible = child->get_visible();
  children_.erase(found);
  child->unparent();
  if (wasVisible && get_visible()) queue_resize();
}

void WrapBox::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the child it is given.
  const auto copy = children_;
  for (auto* child : copy) callback(child->gobj(), data);
}

GType WrapBox::child_type_vfunc() const { return Gtk::Widget::get_type(); }

Gtk::SizeRequestMode WrapBox::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

std::vector<Gtk::Widget*> WrapBox::shown() const {
  std::vector<Gtk::Widget*> out;
  for (auto* child : children_)
    if (child->get_visible()) out.push_back(child);
  return out;
}

std::vector<WrapItem> WrapBox::itemsFor(const std::vector<Gtk::Widget*>& widgets, int lineWidth) const {
  std::vector<WrapItem> items;
  for (auto* child : widgets) {
    int minimumWidth = 0, naturalWidth = 0;
    child->get_preferred_width(minimumWidth, naturalWidth);
    const int width = std::max(minimumWidth, std::min(naturalWidth, lineWidth));
    int minimumHeight = 0, naturalHeight = 0;
    child->get_preferred_height_for_width(width, minimumHeight, naturalHeight);
    items.push_back(WrapItem{width, naturalHeight});
  }
  return items;
}

void WrapBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  bool first = true;
  for (auto* child : shown()) {
    int m = 0, n = 0;
    child->get_preferred_width(m, n);
    minimum = std::max(minimum, m);
    natural += n + (first ? 0 : spacing_);
    first = false;
  }
  if (naturalWidthLimit_ >= 0) natural = std::max(minimum, std::min(natural, naturalWidthLimit_));
}

void WrapBox::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minimumWidth = 0, naturalWidth = 0;
  get_preferred_width_vfunc(minimumWidth, naturalWidth);
  get_preferred_height_for_width_vfunc(naturalWidth, minimum, natural);
}

void WrapBox::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void WrapBox::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  const auto widgets = shown();
  minimum = natural = wrapHeight(itemsFor(widgets, width), width, spacing_, runSpacing_);
}

void WrapBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  const auto widgets = shown();
  const auto places = wrapLayout(itemsFor(widgets, allocation.get_width()), allocation.get_width(), spacing_, runSpacing_);
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    Gtk::Allocation child(allocation.get_x() + places[i].x, allocation.get_y() + places[i].y, places[i].width,
                          places[i].height);
    widgets[i]->size_allocate(child);
  }
}

}  // namespace veltra::platform::ui
