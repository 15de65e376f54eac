#include "veltra/platform/ui/direct_viewport.h"

#include <gdkmm/window.h>

#include <algorithm>

namespace veltra::platform::ui {

DirectViewport::DirectViewport() { set_name("direct_viewport"); }

void DirectViewport::hold(Gtk::Widget& child) {
  if (&child == child_) return;
  release();
  child_ = &child;
  put(child, 0, 0);
}

void DirectViewport::release() {
  if (child_) remove(*child_);
}

void DirectViewport::on_remove(Gtk::Widget* child) {
  if (child == child_) child_ = nullptr;
  Gtk::Layout::on_remove(child);
}

namespace {

bool shown(const Gtk::Widget* child) { return child && child->get_visible(); }

}  // namespace

Gtk::SizeRequestMode DirectViewport::get_request_mode_vfunc() const {
  return shown(child_) ? child_->get_request_mode() : Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void DirectViewport::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (shown(child_)) child_->get_preferred_width(minimum, natural);
}

void DirectViewport::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (shown(child_)) child_->get_preferred_height(minimum, natural);
}

void DirectViewport::get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (shown(child_)) child_->get_preferred_width_for_height(height, minimum, natural);
}

void DirectViewport::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = 0;
  if (shown(child_)) child_->get_preferred_height_for_width(width, minimum, natural);
}

void DirectViewport::on_size_allocate(Gtk::Allocation& allocation) {
  // The layout's own allocation, with the held widget given what the toolkit's viewport gives it: at least its
  // least size, and at least the size shown.
  set_allocation(allocation);
  if (get_realized())
    get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
  int width = allocation.get_width(), height = allocation.get_height();
  if (shown(child_)) {
    int minimum = 0, natural = 0;
    child_->get_preferred_width(minimum, natural);
    width = std::max(width, minimum);
    child_->get_preferred_height_for_width(width, minimum, natural);
    height = std::max(height, minimum);
  }
  // The extent the scroll bars reach; the adjustments follow it.
  set_size(static_cast<guint>(width), static_cast<guint>(height));
  if (shown(child_)) {
    Gtk::Allocation inside(0, 0, width, height);
    child_->size_allocate(inside);
  }
}

}  // namespace veltra::platform::ui
