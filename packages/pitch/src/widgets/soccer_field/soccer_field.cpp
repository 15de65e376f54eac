#include "veltra/pitch/soccer_field.h"

#include <algorithm>
#include <cmath>

namespace veltra::pitch {

SoccerField::SoccerField(std::shared_ptr<const FieldLayoutConfiguration> configuration, bool showGoals, double inset)
    : configuration_(std::move(configuration)), showGoals_(showGoals), inset_(inset) {
  canvas_.set_hexpand(true);
  canvas_.set_vexpand(true);
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &SoccerField::onDraw), false);
  add(canvas_);
  signal_get_child_position().connect(sigc::mem_fun(*this, &SoccerField::onChildPosition), false);
  canvas_.show();
}

void SoccerField::setConfiguration(std::shared_ptr<const FieldLayoutConfiguration> configuration) {
  if (configuration == configuration_) return;
  configuration_ = std::move(configuration);
  canvas_.queue_draw();
  queue_resize();
}

void SoccerField::addChild(Gtk::Widget& child, bool passThrough, int overhang) {
  if (overhang > 0) overhangs_[&child] = overhang;
  add_overlay(child);
  set_overlay_pass_through(child, passThrough);
}

void SoccerField::addBackdrop(Gtk::Widget& child) {
  backdrops_.push_back(&child);
  add_overlay(child);
}

FieldLayout SoccerField::layout() const {
  const double w = std::max(0.0, get_allocated_width() - 2 * inset_);
  const double h = std::max(0.0, get_allocated_height() - 2 * inset_);
  FieldLayout l = calculateDimensions(*configuration_, showGoals_, w, h);
  l.originX += inset_;
  l.originY += inset_;
  return l;
}

bool SoccerField::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  ++paints_;
  const FieldLayout l = layout();
  if (l.totalWidth <= 0 || l.totalHeight <= 0) return true;
  cairo_t* c = cr->cobj();
  cairo_save(c);
  cairo_translate(c, l.originX, l.originY);
  if (showGoals_) paintGoals(c, *configuration_, l);
  cairo_translate(c, l.goalDepth, 0);
  paintField(c, *configuration_, l.fieldWidth, l.fieldHeight);
  cairo_restore(c);
  return true;
}

bool SoccerField::onChildPosition(Gtk::Widget* child, Gdk::Rectangle& allocation) {
  if (std::find(backdrops_.begin(), backdrops_.end(), child) != backdrops_.end()) {
    allocation.set_x(0);
    allocation.set_y(0);
    allocation.set_width(get_allocated_width());
    allocation.set_height(get_allocated_height());
    return true;
  }
  const FieldLayout l = layout();
  int minW = 0, natW = 0, minH = 0, natH = 0;
  child->get_preferred_width(minW, natW);
  child->get_preferred_height(minH, natH);
  const auto found = overhangs_.find(child);
  const int m = found == overhangs_.end() ? 0 : found->second;
  allocation.set_x(static_cast<int>(std::lround(l.pitchLeft())) - m);
  allocation.set_y(static_cast<int>(std::lround(l.pitchTop())) - m);
  allocation.set_width(std::max(minW, static_cast<int>(std::lround(l.fieldWidth)) + 2 * m));
  allocation.set_height(std::max(minH, static_cast<int>(std::lround(l.fieldHeight)) + 2 * m));
  return true;
}

}  // namespace veltra::pitch
